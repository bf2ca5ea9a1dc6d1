#include "cadlink/CadLineSplitter.h"

void CadLineSplitter::take(const QByteArray& bytes, const LineFunction& line, const LineFunction& overlong)
{
    pending.append(bytes);
    // Lines are taken from the front by an offset, the rest kept once: a
    // megabyte may hold a hundred thousand lines.
    qsizetype from = 0;
    const auto start
        = [this, &from] { return std::string(pending.constData() + from, std::size_t(overlongStartKept)); };
    for (;;) {
        const qsizetype end = pending.indexOf('\n', from);
        if (discarding) {
            if (end < 0) {
                from = pending.size();
                break;
            }
            from = end + 1;
            discarding = false;
            continue;
        }
        if (end < 0) {
            // No newline yet, and already too long: refused now, the rest
            // thrown away as it comes.
            if (pending.size() - from > maxCadLineLength) {
                overlong(start());
                from = pending.size();
                discarding = true;
            }
            break;
        }
        const qsizetype length = end + 1 - from;
        // A carriage return before the newline is part of the line end: a
        // line ended by both is as long as the one ended by the newline.
        const bool crLf = length >= 2 && pending.at(end - 1) == '\r';
        if (length - (crLf ? 1 : 0) > maxCadLineLength)
            overlong(start());
        else
            // One byte per character: the line as the peer sent it.
            line(std::string(pending.constData() + from, std::size_t(length)));
        from = end + 1;
    }
    pending.remove(0, from);
}
