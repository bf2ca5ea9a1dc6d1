#pragma once

// Whether a scan's columns sweep one turn of the head, rather than two half
// turns with the second face upside down. The scan file implements it; a
// scan that does not is taken to be of two half turns.
class RevolutionLayout {
public:
    virtual ~RevolutionLayout();
    virtual bool isSingleRevolution() const = 0;
};
