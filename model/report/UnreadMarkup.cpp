#include "model/report/UnreadMarkup.h"

#include "math/Strings.h"

namespace {

// A comment as one short line: it may run over many.
std::string commentLine(const std::string& bytes)
{
    constexpr std::size_t longest = 60;
    std::string line = bytes.substr(0, bytes.find_first_of("\r\n"));
    if (line.size() > longest) {
        // Never inside a character of several bytes.
        std::size_t cut = longest;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line = line.substr(0, cut) + " ...";
    } else if (line.size() < bytes.size()) {
        line += " ...";
    }
    return line;
}

} // namespace

std::vector<std::string> unreadPartTexts(const UnreadMarkup& kept, const std::string& whose)
{
    const std::string of = whose.empty() ? std::string() : " of " + whose;
    // The user reads UTF-8; a report of ISO-8859-1 keeps its own bytes.
    const auto shown = [](const std::string& bytes, bool utf8) { return utf8 ? bytes : latin1ToUtf8(bytes); };
    std::vector<std::string> texts;
    for (const std::string& attribute : kept.attributes)
        texts.push_back("the attribute " + shown(attribute, kept.utf8) + of);
    for (const UnreadElement& element : kept.elements)
        texts.push_back(unreadElementText(element));
    for (const UnreadElement& comment : kept.comments)
        texts.push_back("the comment " + commentLine(shown(comment.bytes, comment.utf8)) + of);
    return texts;
}
