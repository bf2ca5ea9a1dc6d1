/*
 * Shortens texts so that a message box can hold them. One function turns a list of names into a
 * few lines and writes the whole list to the run log when it is cut; the other keeps the start and
 * end of a text with too many lines.
 */
#include "services/MessageList.h"

#include "math/Strings.h"
#include "math/Trace.h"

#include <ostream>


std::string messageList(const std::vector<std::string>& items, const std::string& heading)
{
    std::string shown;
    for (std::size_t i = 0; i < items.size() && i < messageListShown; ++i)
        shown += "\n" + items[i];
    // Exactly 12 items are all shown and nothing is logged; 13 give 12 lines and a count of 1.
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
        // A text of 41 lines keeps 32 at the start and 6 at the end, counting 3 between: 39 lines
        // in all.
        const std::size_t tail = 6;
        shown.assign(lines.begin(), lines.begin() + std::ptrdiff_t(head));
        shown.push_back("... " + countWithCommas(lines.size() - head - tail) + " more lines, in the run log ...");
        shown.insert(shown.end(), lines.end() - std::ptrdiff_t(tail), lines.end());
    }
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i)
            out += '\n';
        out += shown[i];
    }
    return out;
}
