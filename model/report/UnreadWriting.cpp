/*
 * Finds the places in finished report text where kept pieces belong and splices them in.
 * scanWrittenElement measures one element, unreadPositions turns each piece's remembered
 * neighbours into an index among that element's children, and UnreadText collects bytes by offset
 * until finish merges them. All offsets refer to the text before any insertion, so pieces can be
 * collected in any order without shifting one another.
 */
#include "model/report/UnreadWriting.h"

#include "math/Strings.h"
#include "model/report/LightXmlDocument.h"

#include <algorithm>
#include <map>

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The start of the line of the '<' at at when only blanks come before it
// there, else at itself.
std::size_t lineStartOf(const std::string& text, std::size_t at)
{
    // For "\n   <a>" with the '<' at 4, k walks back to 1, just after the line break, and 1 is
    // returned. For "x <a>" with the '<' at 2 it stops behind the x, so 2 itself is returned.
    std::size_t k = at;
    while (k > 0 && blank(text[k - 1]))
        --k;
    return k == 0 || text[k - 1] == '\n' ? k : at;
}

std::size_t tagClose(const std::string& text, std::size_t at) { return LightXmlDocument::tagClose(text, at); }

// The names of the attributes of the start tag from at to close.
std::vector<std::string> attributeNames(const std::string& text, std::size_t at, std::size_t close)
{
    std::vector<std::string> names;
    std::size_t k = at + 1;
    while (k < close && !blank(text[k]) && text[k] != '\n' && text[k] != '\r' && text[k] != '/')
        ++k; // the tag's name
    while (k < close) {
        while (k < close && (blank(text[k]) || text[k] == '\n' || text[k] == '\r'))
            ++k;
        const std::size_t from = k;
        while (k < close && text[k] != '=' && !blank(text[k]) && text[k] != '\n' && text[k] != '\r' && text[k] != '/')
            ++k;
        if (k > from)
            names.push_back(text.substr(from, k - from));
        while (k < close && text[k] != '"' && text[k] != '\'')
            ++k;
        if (k >= close)
            break;
        // The whole quoted value is stepped over at once, so blanks, '=' or '/' inside it are not
        // taken for names: x="1 b=2" y='3' gives x and y. A value without its closing quote ends
        // the scan.
        const std::size_t quote = text.find(text[k], k + 1);
        k = quote == std::string::npos ? close : quote + 1;
    }
    return names;
}

} // namespace

WrittenElement scanWrittenElement(const std::string& text, std::size_t start)
{
    WrittenElement e;
    const std::size_t line = lineStartOf(text, start);
    // When other text comes before the tag on its line, line equals start and the indent is just
    // the three blanks.
    e.indent = text.substr(line, start - line) + "   ";
    const std::size_t close = tagClose(text, start);
    e.attributes = attributeNames(text, start, close);
    e.empty = close > start && close < text.size() && text[close - 1] == '/';
    // Attributes go in at tagEnd, so for "<a/>" at 0 that is 2, before the '/', and for "<a>" it
    // is 2 as well, before the '>'.
    e.tagEnd = e.empty ? close - 1 : close;
    if (e.empty || close >= text.size()) {
        e.end = std::min(close + 1, text.size());
        return e;
    }
    // Counts the elements open below this one. In "<a><b/><c><d/></c></a>" the children are found
    // at 3 and 7; d is met at depth 1 and left out, and the end tag at 18 is met at depth 0 again.
    int depth = 0;
    for (std::size_t p = close + 1;;) {
        const std::size_t at = text.find('<', p);
        if (at == std::string::npos) {
            e.end = text.size(); // its end tag is still to come
            return e;
        }
        // Comments and processing instructions are passed over whole, so a '<' inside them opens
        // nothing and they do not count as children. One that is not closed moves p to the end,
        // where the next search stops the loop.
        if (text.compare(at, 4, "<!--") == 0) {
            const std::size_t to = text.find("-->", at + 4);
            p = to == std::string::npos ? text.size() : to + 3;
            continue;
        }
        if (text.compare(at, 2, "<?") == 0) {
            const std::size_t to = text.find("?>", at + 2);
            p = to == std::string::npos ? text.size() : to + 2;
            continue;
        }
        if (text.compare(at, 2, "</") == 0) {
            if (depth == 0) {
                e.end = lineStartOf(text, at);
                return e;
            }
            --depth;
            p = tagClose(text, at) + 1;
            continue;
        }
        // Both lists grow together, so one index means the same child in each, and childTags comes
        // out in ascending order.
        if (depth == 0) {
            e.childTags.push_back(at);
            e.children.push_back(lineStartOf(text, at));
        }
        const std::size_t to = tagClose(text, at);
        if (!(to < text.size() && text[to - 1] == '/'))
            ++depth;
        p = to + 1;
    }
}

std::vector<std::size_t> unreadPositions(const std::vector<const UnreadElement*>& pieces, const WrittenElement& element,
    const std::vector<std::pair<std::size_t, std::uint64_t>>& objectAt)
{
    std::map<std::uint64_t, std::size_t> childOf; // serial: child index
    for (const auto& [at, serial] : objectAt) {
        // The binary search relies on childTags being ascending. An object whose '<' is not that
        // of a direct child, such as a nested one, is left out of the map.
        const auto found = std::lower_bound(element.childTags.begin(), element.childTags.end(), at);
        if (found != element.childTags.end() && *found == at)
            childOf[serial] = std::size_t(found - element.childTags.begin());
    }
    const std::size_t n = element.children.size();
    std::vector<std::size_t> positions;
    for (const UnreadElement* piece : pieces) {
        const UnreadPlace& place = piece->place;
        // A serial of 0 means no neighbour and is not looked up. Following child 2 gives position
        // 3; preceding child 2 gives position 2. With neither among the children, the old index is
        // used, capped at n so that it means after the last child at most. The result runs
        // parallel to pieces.
        if (const auto after = place.after ? childOf.find(place.after) : childOf.end(); after != childOf.end())
            positions.push_back(after->second + 1);
        else if (const auto before = place.before ? childOf.find(place.before) : childOf.end(); before != childOf.end())
            positions.push_back(before->second);
        else
            positions.push_back(std::min<std::size_t>(place.index, n));
    }
    return positions;
}

void UnreadText::insert(std::size_t at, std::string bytes, bool utf8)
{
    pieces.push_back({ at, std::move(bytes), utf8 });
}

std::string UnreadText::finish(std::string&& text, bool utf8) const
{
    if (pieces.empty() && !utf8)
        return std::move(text);
    std::vector<const Piece*> order;
    for (const Piece& piece : pieces)
        order.push_back(&piece);
    // The sort has to be stable: pieces at the same offset must keep the order in which they were
    // inserted.
    std::stable_sort(order.begin(), order.end(), [](const Piece* a, const Piece* b) { return a->at < b->at; });
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t from = 0;
    // Each stretch is converted as it is copied, since converting the whole text first would shift
    // the offsets. ISO-8859-1 has one byte per character, so a cut never splits one.
    const auto own = [utf8](const std::string& bytes) { return utf8 ? latin1ToUtf8(bytes) : bytes; };
    for (const Piece* piece : order) {
        // An offset beyond the text is treated as its end.
        const std::size_t at = std::min(piece->at, text.size());
        out += own(text.substr(from, at - from));
        out += utf8 && !piece->utf8 ? latin1ToUtf8(piece->bytes) : piece->bytes;
        from = at;
    }
    out += own(text.substr(from));
    return out;
}

bool beyondAscii(const std::string& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
}
