#pragma once
// Where a save puts back what a model keeps unread. The report writer
// builds the report's text of the elements it writes (ISO-8859-1); what is
// kept goes in afterwards, byte for byte in its own encoding, at the places
// found in that text: attributes at the end of their element's start tag,
// kept elements and comments among the element's children where the report
// had them (UnreadPlace), after the object they followed or before the one
// they preceded, wherever those are now.

#include "model/report/UnreadMarkup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// An element of the writer's text, as written: where its start tag ends
// (its '>', or the '/' of "/>"), where each child element starts (the start
// of its line when the child opens it, else its '<'), and where its end tag
// starts (its line likewise; the end of the text when it is not written
// yet).
struct WrittenElement {
    std::size_t tagEnd = 0;
    bool empty = false; // "<tag .../>"
    std::vector<std::size_t> children;
    std::vector<std::size_t> childTags; // the '<' of each child
    std::size_t end = 0;
    std::string indent; // of its children: its own line's and three blanks
    // The names of its attributes as written.
    std::vector<std::string> attributes;
};
WrittenElement scanWrittenElement(const std::string& text, std::size_t start);

// The child of the element before which each piece goes (children.size():
// after the last), by its place: right after the object it followed when
// that is one of the children, else right before the one it preceded, else
// after as many children as the report had before it. objectAt gives, for
// each object written as a child, its serial and where its '<' is.
std::vector<std::size_t> unreadPositions(const std::vector<const UnreadElement*>& pieces, const WrittenElement& element,
    const std::vector<std::pair<std::size_t, std::uint64_t>>& objectAt);

// What goes into the writer's text once it is done: bytes at an offset of
// that text, in their own encoding, in the order given where several go at
// one offset.
class UnreadText {
public:
    void insert(std::size_t at, std::string bytes, bool utf8);
    bool empty() const { return pieces.empty(); }
    // The report: text (ISO-8859-1) with the pieces put in, all in UTF-8
    // when utf8 (ISO-8859-1 bytes taken over as UTF-8), else as they are.
    std::string finish(std::string&& text, bool utf8) const;

private:
    struct Piece {
        std::size_t at;
        std::string bytes;
        bool utf8;
    };
    std::vector<Piece> pieces;
};

// Whether any byte is beyond ASCII.
bool beyondAscii(const std::string& bytes);

// What the report writer asks of what keeps the pieces it writes: the
// element from start in out (its end tag written or not yet), at level (the
// model element is level 1), takes what kept holds; what its parent keeps
// beside it lies after or before anchor (0: none). The scan-file part of a
// scan node calls it for each target element it writes.
class UnreadWriter {
public:
    virtual ~UnreadWriter() = default;
    virtual void elementWritten(
        const std::string& out, std::size_t start, int level, UnreadMarkup* kept, std::uint64_t anchor) = 0;
};
