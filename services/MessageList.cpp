#include "services/MessageList.h"

#include "math/Strings.h"
#include "math/Trace.h"

#include <ostream>

namespace {

// Whether the byte starts a character of UTF-8 (or is one of Latin-1).
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The start of text up to at most n bytes, ending on a character's start.
std::size_t cutBefore(const std::string& text, std::size_t n)
{
    if (n >= text.size())
        return text.size();
    while (n > 0 && !startsCharacter(text[n]))
        --n;
    return n;
}

// The line as a box shows it: its start and its end when it is long.
std::string boundedLine(const std::string& line)
{
    std::size_t characters = 0;
    for (char c : line)
        characters += startsCharacter(c) ? 1 : 0;
    if (characters <= messageLineCharacters)
        return line;
    const std::size_t half = messageLineCharacters / 2;
    // Characters counted from either end.
    std::size_t head = 0;
    for (std::size_t seen = 0; head < line.size(); ++head)
        if (startsCharacter(line[head]) && seen++ == half)
            break;
    std::size_t tail = line.size();
    for (std::size_t seen = 0; tail > head;) {
        --tail;
        if (startsCharacter(line[tail]) && ++seen == half)
            break;
    }
    return line.substr(0, cutBefore(line, head)) + " ... " + line.substr(tail);
}

} // namespace

std::string messageList(const std::vector<std::string>& items, const std::string& heading)
{
    std::string shown;
    for (std::size_t i = 0; i < items.size() && i < messageListShown; ++i)
        shown += "\n" + items[i];
    if (items.size() > messageListShown) {
        shown += "\nand " + countWithCommas(items.size() - messageListShown) + " more, named in the run log.";
        // The whole list, where the user can read it at leisure.
        std::ostream& log = logStream();
        log << "messageList ==> " << heading << " (" << countWithCommas(items.size()) << ")\n";
        for (const std::string& item : items)
            log << "    " << item << '\n';
        log.flush();
    }
    return shown;
}

std::string boundedMessageText(const std::string& text)
{
    std::vector<std::string> lines;
    splitString(lines, text, "\n");
    std::vector<std::string> shown;
    if (lines.size() <= messageLines) {
        shown = std::move(lines);
    } else {
        // The start says what it is about, the end what it asks.
        const std::size_t head = messageLines - 8;
        const std::size_t tail = 6;
        shown.assign(lines.begin(), lines.begin() + std::ptrdiff_t(head));
        shown.push_back("... " + countWithCommas(lines.size() - head - tail) + " more lines, in the run log ...");
        shown.insert(shown.end(), lines.end() - std::ptrdiff_t(tail), lines.end());
    }
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i)
            out += '\n';
        out += boundedLine(shown[i]);
    }
    return out;
}
