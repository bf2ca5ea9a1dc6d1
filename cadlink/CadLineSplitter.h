#pragma once
// The lines of one connection's byte stream, as they arrive in pieces of
// any size: each complete line (up to and including its newline, a carriage
// return before it kept) is handed on in order; bytes after the last newline
// wait for the rest of their line. A line longer than maxCadLineLength is
// handed on as over-long, by its start, as soon as it is known to be too
// long; the rest of it is thrown away as it comes, up to its newline, so
// that a peer that never sends a newline cannot make the buffer grow
// without end.

#include "cadlink/CadCommands.h"

#include <QByteArray>

#include <functional>
#include <string>

class CadLineSplitter {
public:
    // The most of an over-long line kept to name it by.
    static constexpr qsizetype overlongStartKept = 256;

    using LineFunction = std::function<void(std::string text)>;
    // Takes the bytes that arrived: line gets each complete line, overlong
    // the start of each line found too long, in the order they came.
    void take(const QByteArray& bytes, const LineFunction& line, const LineFunction& overlong);
    // The bytes of the line begun and not ended.
    qsizetype pendingBytes() const { return pending.size(); }
    void clear()
    {
        pending.clear();
        discarding = false;
    }

private:
    QByteArray pending;
    // The line begun is too long: thrown away up to its newline.
    bool discarding = false;
};
