#include "model/report/LightXmlDocument.h"

#include "platform/LargeBuffer.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool isXmlSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A character XML allows in a document.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

bool equalNoCase(std::string_view a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (x != b[i])
            return false;
    }
    return true;
}

// FNV-1a over the bytes of a name.
std::uint32_t hashOf(std::string_view name)
{
    std::uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

} // namespace

class LightXmlDocument::Parser {
public:
    Parser(LightXmlDocument& document, const Limits& limits, Taker* taker)
        : doc(document)
        , begin(document.source.constData())
        , p(begin)
        , end(begin + document.source.size())
        , limits(limits)
        , taker(taker)
    {
    }

    bool run()
    {
        if (end - begin >= 2
            && ((begin[0] == '\xfe' && begin[1] == '\xff') || (begin[0] == '\xff' && begin[1] == '\xfe')
                || begin[0] == 0 || begin[1] == 0))
            return refuse(begin, "it is UTF-16 or UTF-32 text; a model report is ISO-8859-1 or UTF-8");
        bool byteOrderMark = false;
        if (startsWith("\xef\xbb\xbf")) {
            p += 3;
            byteOrderMark = true;
        }
        if (!declaration(byteOrderMark) || !misc())
            return false;
        if (p == end)
            return fail(p, "the document holds no element");
        if (*p != '<')
            return fail(p, "text outside the document element");
        if (!rootAndContent())
            return false;
        // After the document element: white space, comments and processing
        // instructions only.
        if (!misc())
            return false;
        if (p == end)
            return true;
        return fail(p, *p == '<' ? "a second document element" : "text after the document element");
    }

private:
    bool fail(const char* at, const std::string& message)
    {
        setError(at, message, false);
        return false;
    }

    bool refuse(const char* at, const std::string& message)
    {
        setError(at, message, true);
        return false;
    }

    void setError(const char* at, const std::string& message, bool refused)
    {
        Error& e = doc.failure;
        if (!e.message.empty())
            return; // the first fault found is the one to report
        e.message = message;
        e.refused = refused;
        doc.position(std::size_t(std::min(at, end) - begin), e.line, e.column);
    }

    bool startsWith(const char* text) const
    {
        const std::size_t n = std::strlen(text);
        return std::size_t(end - p) >= n && std::memcmp(p, text, n) == 0;
    }

    bool skipSpace()
    {
        const char* from = p;
        while (p < end && isXmlSpace(static_cast<unsigned char>(*p)))
            ++p;
        return p != from;
    }

    Span sourceSpan(const char* from, const char* to) const
    {
        return Span { std::uint32_t(from - begin), std::uint32_t(to - from), false };
    }

    // An ASCII name with at most one colon, neither first nor last.
    bool name(Span& out)
    {
        const char* from = p;
        if (p == end || !isNameStart(static_cast<unsigned char>(*p))) {
            if (p < end && static_cast<unsigned char>(*p) >= 0x80)
                return refuse(p, "it has a name beyond ASCII, which no model report has");
            return fail(p, "a name was expected");
        }
        ++p;
        bool colon = false;
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (isNameChar(c)) {
                ++p;
            } else if (c == ':' && !colon && p + 1 < end && isNameStart(static_cast<unsigned char>(p[1]))) {
                colon = true;
                p += 2;
            } else if (c >= 0x80) {
                return refuse(p, "it has a name beyond ASCII, which no model report has");
            } else if (c == ':') {
                return refuse(p, "it has a name of colons no model report has");
            } else {
                break;
            }
        }
        out = sourceSpan(from, p);
        return true;
    }

    std::string_view nameText(const Span& s) const { return std::string_view(begin + s.at, s.size); }

    // One character of the document at p, decoded, with p moved past it;
    // false (and the error set) for a byte sequence that is no character.
    bool character(char32_t& c)
    {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b < 0x80 || latin1) {
            c = b;
            ++p;
        } else {
            int more = 0;
            char32_t least = 0;
            if (b >= 0xC2 && b <= 0xDF) {
                more = 1;
                c = b & 0x1F;
                least = 0x80;
            } else if (b >= 0xE0 && b <= 0xEF) {
                more = 2;
                c = b & 0x0F;
                least = 0x800;
            } else if (b >= 0xF0 && b <= 0xF4) {
                more = 3;
                c = b & 0x07;
                least = 0x10000;
            } else {
                return fail(p, "a byte that is no UTF-8");
            }
            if (end - p <= more)
                return fail(p, "a byte that is no UTF-8");
            for (int k = 1; k <= more; ++k) {
                const unsigned char n = static_cast<unsigned char>(p[k]);
                if ((n & 0xC0) != 0x80)
                    return fail(p, "a byte that is no UTF-8");
                c = (c << 6) | (n & 0x3F);
            }
            if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                return fail(p, "a byte that is no UTF-8");
            p += more + 1;
        }
        if (!isXmlChar(c))
            return fail(p - 1, "a character that XML does not allow");
        return true;
    }

    // A quoted value of the declaration.
    bool declarationValue(std::string_view& out)
    {
        skipSpace();
        if (p == end || *p != '=')
            return fail(p, "'=' was expected in the XML declaration");
        ++p;
        skipSpace();
        if (p == end || (*p != '"' && *p != '\''))
            return fail(p, "a quoted value was expected in the XML declaration");
        const char quote = *p++;
        const char* from = p;
        while (p < end && *p != quote && *p != '<' && *p != '>')
            ++p;
        if (p == end || *p != quote)
            return fail(p, "the XML declaration is not closed");
        out = std::string_view(from, std::size_t(p - from));
        ++p;
        return true;
    }

    // The XML declaration, when the document starts with one; it sets the
    // encoding. Without one the document is UTF-8.
    bool declaration(bool byteOrderMark)
    {
        if (!startsWith("<?xml") || p + 5 == end || !(isXmlSpace(static_cast<unsigned char>(p[5])) || p[5] == '?'))
            return true;
        p += 5;
        Span key;
        std::string_view value;
        if (!skipSpace() || !name(key) || nameText(key) != "version")
            return fail(p, "the XML declaration has no version");
        if (!declarationValue(value))
            return false;
        if (value != "1.0")
            return refuse(p, "it is XML version " + std::string(value) + "; a model report is XML 1.0");
        bool sawEncoding = false;
        bool sawStandalone = false;
        for (;;) {
            const bool space = skipSpace();
            if (startsWith("?>")) {
                p += 2;
                return true;
            }
            const char* at = p;
            if (!space || !name(key))
                return fail(at, "the XML declaration is not closed");
            if (!declarationValue(value))
                return false;
            const std::string_view k = nameText(key);
            if (k == "encoding" && !sawEncoding && !sawStandalone) {
                sawEncoding = true;
                if (equalNoCase(value, "ISO-8859-1") && !byteOrderMark)
                    latin1 = true;
                else if (!equalNoCase(value, "UTF-8"))
                    return refuse(
                        at, "it is in the encoding " + std::string(value) + "; a model report is ISO-8859-1 or UTF-8");
            } else if (k == "standalone" && !sawStandalone && (value == "yes" || value == "no")) {
                sawStandalone = true;
            } else {
                return fail(at, "the XML declaration holds " + std::string(k));
            }
        }
    }

    // A comment, at "<!--".
    bool comment()
    {
        const char* start = p;
        p += 4;
        while (p < end) {
            if (*p == '-' && p + 1 < end && p[1] == '-') {
                if (p + 2 < end && p[2] == '>') {
                    p += 3;
                    return true;
                }
                return fail(p, "\"--\" inside a comment");
            }
            char32_t c;
            if (!character(c))
                return false;
        }
        return fail(start, "a comment that is not closed");
    }

    // A processing instruction, at "<?": passed over.
    bool processingInstruction()
    {
        const char* start = p;
        p += 2;
        Span target;
        if (!name(target))
            return false;
        if (equalNoCase(nameText(target), "XML"))
            return fail(start, "an XML declaration that is not at the start of the file");
        if (nameText(target).find(':') != std::string_view::npos)
            return fail(start, "a processing instruction whose target has a colon");
        if (!startsWith("?>") && !skipSpace())
            return fail(p, "a processing instruction whose target is not followed by a blank");
        while (p < end) {
            if (startsWith("?>")) {
                p += 2;
                return true;
            }
            char32_t c;
            if (!character(c))
                return false;
        }
        return fail(start, "a processing instruction that is not closed");
    }

    // White space, comments and processing instructions outside the
    // document element; a document type is refused.
    bool misc()
    {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!comment())
                    return false;
            } else if (startsWith("<?")) {
                if (!processingInstruction())
                    return false;
            } else if (startsWith("<!DOCTYPE")) {
                return refuse(p,
                    "it has a document type declaration, whose entities could make a file any size once read; no "
                    "model report has one");
            } else if (startsWith("<!")) {
                return fail(p, "markup that is no element, comment or processing instruction");
            } else {
                return true;
            }
        }
    }

    // A reference after its '&': one of the five entities or a character.
    bool reference(char32_t& c)
    {
        static const struct {
            const char* text;
            char32_t value;
        } entities[] = { { "lt;", '<' }, { "gt;", '>' }, { "amp;", '&' }, { "apos;", '\'' }, { "quot;", '"' } };
        const char* at = p - 1;
        for (const auto& e : entities)
            if (startsWith(e.text)) {
                p += std::strlen(e.text);
                c = e.value;
                return true;
            }
        if (p == end || *p != '#') {
            const char* from = p;
            while (p < end && p - from < 40 && *p != ';' && !isXmlSpace(static_cast<unsigned char>(*p)))
                ++p;
            return fail(at, "the entity &" + std::string(from, std::size_t(p - from)) + "; is not declared");
        }
        ++p;
        const bool hex = p < end && *p == 'x';
        if (hex)
            ++p;
        c = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits) {
            const char d = *p;
            int v;
            if (d >= '0' && d <= '9')
                v = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                v = d - 'A' + 10;
            else
                return fail(at, "a character reference that is no number");
            c = c * (hex ? 16 : 10) + char32_t(v);
            if (c > 0x10FFFF)
                return fail(at, "a character reference beyond Unicode");
        }
        if (p == end || digits == 0)
            return fail(at, "a character reference that is not closed");
        if (!isXmlChar(c))
            return fail(at, "a character reference to a character that XML does not allow");
        ++p;
        return true;
    }

    void put(char32_t c)
    {
        std::string& out = doc.decoded;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    Span decodedFrom(std::size_t from) const
    {
        return Span { std::uint32_t(from), std::uint32_t(doc.decoded.size() - from), true };
    }

    // Whether the bytes from p to stop can be taken as they are: no
    // reference, line end to normalise or byte to decode.
    static bool plain(const char* from, const char* stop, bool attribute)
    {
        for (const char* q = from; q < stop; ++q) {
            const unsigned char c = static_cast<unsigned char>(*q);
            if (c < 0x20 || c >= 0x80 || c == '&' || (attribute && c == '<'))
                return false;
        }
        return true;
    }

    // An attribute value between its quotes, normalised as XML does: every
    // line end, tab and line feed of the text becomes a blank.
    bool attributeValue(Span& out)
    {
        if (p == end || (*p != '"' && *p != '\''))
            return fail(p, "an attribute value was expected");
        const char quote = *p++;
        const char* close = static_cast<const char*>(std::memchr(p, quote, std::size_t(end - p)));
        if (!close)
            return fail(p - 1, "an attribute value that is not closed");
        if (plain(p, close, true)) {
            out = sourceSpan(p, close);
            p = close + 1;
            return true;
        }
        const std::size_t from = doc.decoded.size();
        bool content = false;
        if (!decodeUpTo(close, true, content))
            return false;
        p = close + 1;
        out = decodedFrom(from);
        return true;
    }

    // Decodes the bytes from p up to stop (the closing quote of an
    // attribute value, or the markup after a text) into the decoded texts:
    // references resolved, a line end read as a line feed, or, in an
    // attribute value, every line end, tab and line feed as a blank.
    // content is set when a character is no white space (as Qt counts it).
    bool decodeUpTo(const char* stop, bool attribute, bool& content)
    {
        while (p < stop) {
            const unsigned char b = static_cast<unsigned char>(*p);
            char32_t c;
            if (b == '&') {
                ++p;
                if (!reference(c))
                    return false;
                if (p > stop)
                    return fail(
                        stop, attribute ? "an attribute value that is not closed" : "a reference that is not closed");
            } else if (b == '<') { // in an attribute value: a text stops at it
                return fail(p, "'<' in an attribute value");
            } else if (b == '\r') {
                ++p;
                if (p < stop && *p == '\n')
                    ++p;
                c = attribute ? ' ' : '\n';
            } else if (attribute && (b == '\n' || b == '\t')) {
                ++p;
                c = ' ';
            } else if (!attribute && b == ']' && stop - p >= 3 && p[1] == ']' && p[2] == '>') {
                return fail(p, "\"]]>\" in text");
            } else if (!character(c)) {
                return false;
            } else if (p > stop) {
                return fail(
                    stop, attribute ? "an attribute value that is not closed" : "a character cut short by markup");
            }
            if (!content)
                content = !QChar::isSpace(c);
            put(c);
        }
        return true;
    }

    // Keeps a text piece as the document model keeps it: a piece that is
    // only white space (as Qt counts white space) is left out.
    bool keepText(const Span& piece, bool content)
    {
        if (!content)
            return true;
        if (pieces >= limits.texts)
            return refuse(p,
                "it holds more than " + std::to_string(limits.texts)
                    + " pieces of text, the most one model report may hold");
        doc.texts.push_back(piece);
        ++pieces;
        return true;
    }

    // The character data up to the next markup.
    bool text()
    {
        const char* stop = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        if (!stop)
            return fail(end, "the file ends inside an element");
        // The line ends and indents between elements (most pieces of a
        // report): only white space, which is not kept, so nothing of it is
        // decoded.
        const char* blank = p;
        while (blank < stop && isXmlSpace(static_cast<unsigned char>(*blank)))
            ++blank;
        if (blank == stop) {
            p = stop;
            return true;
        }
        bool content = false; // a character that is no white space
        if (plain(p, stop, false)) {
            if (std::string_view(p, std::size_t(stop - p)).find("]]>") != std::string_view::npos)
                return fail(p, "\"]]>\" in text");
            for (const char* q = p; q < stop && !content; ++q)
                content = !isXmlSpace(static_cast<unsigned char>(*q));
            const char* from = p;
            p = stop;
            return keepText(sourceSpan(from, stop), content);
        }
        const std::size_t from = doc.decoded.size();
        if (!decodeUpTo(stop, false, content))
            return false;
        return keepText(decodedFrom(from), content);
    }

    // A CDATA section, at "<![CDATA[": its text is kept whatever it holds.
    bool cdata()
    {
        const char* start = p;
        p += 9;
        const std::size_t from = doc.decoded.size();
        while (p < end) {
            if (startsWith("]]>")) {
                p += 3;
                return keepText(decodedFrom(from), true);
            }
            char32_t c;
            if (*p == '\r') {
                ++p;
                if (p < end && *p == '\n')
                    ++p;
                c = '\n';
            } else if (!character(c)) {
                return false;
            }
            put(c);
        }
        return fail(start, "a CDATA section that is not closed");
    }

    // Finds a repeated attribute name among the element's attributes, in
    // time linear in their number: each name goes into a table of hashes
    // that a new element empties by a new generation.
    bool repeatedAttribute(int first, int count)
    {
        const Attribute& added = doc.attributes[std::size_t(first + count - 1)];
        const std::string_view name = nameText(added.name);
        if (std::size_t(count) * 2 > seen.size()) {
            // Grown: the element's earlier attributes go into the new table.
            seen.assign(std::max<std::size_t>(64, seen.size() * 2), Seen());
            ++generation;
            for (int a = first; a < first + count - 1; ++a)
                insert(a, nameText(doc.attributes[std::size_t(a)].name));
        }
        return !insert(first + count - 1, name);
    }

    // False when the name is there already.
    bool insert(int index, std::string_view name)
    {
        const std::size_t mask = seen.size() - 1;
        for (std::size_t slot = hashOf(name) & mask;; slot = (slot + 1) & mask) {
            Seen& s = seen[slot];
            if (s.generation != generation) {
                s.generation = generation;
                s.index = index;
                return true;
            }
            if (nameText(doc.attributes[std::size_t(s.index)].name) == name)
                return false;
        }
    }

    // A comment or processing instruction of an element's content, from
    // from to p: kept, counted as a piece of text is.
    bool keepMarkup(int parent, const char* from)
    {
        if (pieces >= limits.texts)
            return refuse(from,
                "it holds more than " + std::to_string(limits.texts)
                    + " pieces of text, the most one model report may hold");
        Node& node = doc.nodes[std::size_t(parent)];
        const int index = static_cast<int>(doc.markupPieces.size());
        doc.markupPieces.push_back({ std::uint32_t(from - begin), std::uint32_t(p - begin), node.childCount, -1 });
        ++pieces;
        if (node.lastMarkup >= 0)
            doc.markupPieces[std::size_t(node.lastMarkup)].next = index;
        else
            node.firstMarkup = index;
        node.lastMarkup = index;
        return true;
    }

    // A start tag after its '<'; opened tells whether the element has
    // content (no "/>").
    bool startTag(int parent, int& index, bool& opened)
    {
        const char* start = p - 1;
        if (elements >= limits.elements)
            return refuse(start,
                "it holds more than " + std::to_string(limits.elements)
                    + " elements, the most one model report may hold");
        Span tag;
        if (!name(tag))
            return false;
        index = static_cast<int>(doc.nodes.size());
        doc.nodes.emplace_back();
        ++elements;
        {
            Node& node = doc.nodes.back();
            node.name = tag;
            node.offset = std::uint32_t(start - begin);
            node.firstAttribute = static_cast<int>(doc.attributes.size());
        }
        if (parent >= 0) {
            Node& up = doc.nodes[std::size_t(parent)];
            ++up.childCount;
            if (up.lastChild >= 0)
                doc.nodes[std::size_t(up.lastChild)].nextSibling = index;
            else
                up.firstChild = index;
            up.lastChild = index;
        }
        ++generation;
        for (;;) {
            const bool space = skipSpace();
            if (p == end)
                return fail(start, "a start tag that is not closed");
            if (*p == '>') {
                ++p;
                opened = true;
                break;
            }
            if (*p == '/') {
                if (p + 1 == end || p[1] != '>')
                    return fail(p, "'/' not followed by '>' in a start tag");
                p += 2;
                opened = false;
                doc.nodes[std::size_t(index)].end = std::uint32_t(p - begin);
                break;
            }
            const char* at = p;
            if (!space)
                return fail(p, "an attribute not set apart by a blank");
            Node& self = doc.nodes[std::size_t(index)];
            if (self.attributeCount >= limits.attributesPerElement)
                return refuse(at,
                    "the element <" + std::string(nameText(self.name)) + "> has more than "
                        + std::to_string(limits.attributesPerElement)
                        + " attributes, the most one element of a model report may have");
            if (attributeTotal >= limits.attributes)
                return refuse(at,
                    "it holds more than " + std::to_string(limits.attributes)
                        + " attributes, the most one model report may hold");
            Span key;
            Span value;
            if (!name(key))
                return false;
            skipSpace();
            if (p == end || *p != '=')
                return fail(p, "'=' was expected after an attribute name");
            ++p;
            skipSpace();
            if (!attributeValue(value))
                return false;
            doc.attributes.push_back({ key, value, std::uint32_t(at - begin), std::uint32_t(p - begin) });
            ++attributeTotal;
            Node& updated = doc.nodes[std::size_t(index)];
            ++updated.attributeCount;
            if (repeatedAttribute(updated.firstAttribute, updated.attributeCount))
                return fail(at, "the attribute " + std::string(nameText(key)) + " is repeated");
        }
        Node& self = doc.nodes[std::size_t(index)];
        self.firstText = self.endText = static_cast<int>(doc.texts.size());
        return true;
    }

    // An element open while its content is read, with what the tables held
    // before it began: a Taker that takes it drops all it added.
    struct Open {
        int index = -1;
        std::size_t markupAt = 0;
        std::size_t decodedAt = 0;
    };

    // A start tag after its '<' read into the tree, the element told to the
    // taker; an empty element ends there. False when it is no sound start
    // tag.
    bool element(std::vector<Open>& open)
    {
        const int parent = open.empty() ? -1 : open.back().index;
        const Open at { -1, doc.markupPieces.size(), doc.decoded.size() };
        int index = -1;
        bool opened = false;
        if (!startTag(parent, index, opened))
            return false;
        const int depth = static_cast<int>(open.size()) + 1;
        if (taker)
            taker->opened(Element(&doc, index), depth);
        if (opened)
            open.push_back({ index, at.markupAt, at.decodedAt });
        else
            close({ index, at.markupAt, at.decodedAt }, parent, depth);
        return true;
    }

    // An element ended: told to the taker, and when taken, all it added to
    // the tables dropped but itself (the last things they hold).
    void close(const Open& closing, int parent, int depth)
    {
        if (!taker
            || !taker->closed(Element(&doc, closing.index), parent >= 0 ? Element(&doc, parent) : Element(), depth))
            return;
        Node& node = doc.nodes[std::size_t(closing.index)];
        doc.nodes.resize(std::size_t(closing.index) + 1);
        doc.attributes.resize(std::size_t(node.firstAttribute));
        doc.texts.resize(std::size_t(node.firstText));
        doc.markupPieces.resize(closing.markupAt);
        doc.decoded.resize(closing.decodedAt);
        node.attributeCount = 0;
        node.firstChild = node.lastChild = -1;
        node.childCount = 0;
        node.endText = node.firstText;
        node.firstMarkup = node.lastMarkup = -1;
        node.taken = true;
    }

    bool rootAndContent()
    {
        std::vector<Open> open;
        ++p;
        if (limits.depth < 1)
            return refuse(p - 1, "elements nested more than " + std::to_string(limits.depth) + " deep");
        if (!element(open))
            return false;
        while (!open.empty()) {
            if (p == end)
                return fail(end,
                    "the file ends inside the element <"
                        + std::string(nameText(doc.nodes[std::size_t(open.back().index)].name)) + ">");
            if (*p != '<') {
                if (!text())
                    return false;
                continue;
            }
            if (startsWith("</")) {
                const char* at = p;
                p += 2;
                Span tag;
                if (!name(tag))
                    return false;
                skipSpace();
                if (p == end || *p != '>')
                    return fail(p, "an end tag that is not closed");
                ++p;
                Node& node = doc.nodes[std::size_t(open.back().index)];
                if (nameText(tag) != nameText(node.name))
                    return fail(at,
                        "the end tag </" + std::string(nameText(tag)) + "> where </" + std::string(nameText(node.name))
                            + "> was expected");
                node.endText = static_cast<int>(doc.texts.size());
                node.end = std::uint32_t(p - begin);
                const Open closing = open.back();
                open.pop_back();
                close(closing, open.empty() ? -1 : open.back().index, static_cast<int>(open.size()) + 1);
            } else if (startsWith("<!--")) {
                const char* from = p;
                if (!comment() || !keepMarkup(open.back().index, from))
                    return false;
            } else if (startsWith("<![CDATA[")) {
                if (!cdata())
                    return false;
            } else if (startsWith("<?")) {
                const char* from = p;
                if (!processingInstruction() || !keepMarkup(open.back().index, from))
                    return false;
            } else if (startsWith("<!")) {
                return fail(p, "markup that is no element, comment or CDATA section");
            } else {
                ++p;
                if (open.size() >= std::size_t(limits.depth))
                    return refuse(p - 1, "elements nested more than " + std::to_string(limits.depth) + " deep");
                if (!element(open))
                    return false;
            }
        }
        return true;
    }

    struct Seen {
        std::uint32_t generation = 0;
        int index = 0;
    };

    LightXmlDocument& doc;
    const char* const begin;
    const char* p;
    const char* const end;
    const Limits& limits;
    Taker* const taker;
    // What the whole document held, taken elements too, against the limits.
    long long elements = 0;
    long long attributeTotal = 0;
    long long pieces = 0;
    bool& latin1 = doc.latin1;
    std::vector<Seen> seen = std::vector<Seen>(64);
    std::uint32_t generation = 0;
};

bool LightXmlDocument::parse(const QByteArray& bytes, const Limits& limits, Taker* taker)
{
    source = bytes;
    latin1 = false;
    decoded.clear();
    nodes.clear();
    attributes.clear();
    texts.clear();
    markupPieces.clear();
    failure = Error();
    // Offsets are 32 bits; no report comes near.
    if (bytes.size() >= 0x7fffffff) {
        failure.message = "it is larger than any model report";
        failure.refused = true;
        return false;
    }
    if (!taker) {
        reserveTables();
    } else {
        // What a taker takes leaves an element in the tree (a plant's
        // report holds hundreds of thousands), and little else: room for
        // the elements there are at most, so that the table is not copied
        // at every doubling (a copy beside a full table is more than a
        // document of the most elements may cost). Room asked for and not
        // filled is never touched.
        std::size_t startTags = 0;
        const char* const first = bytes.constData();
        const char* const last = first + bytes.size();
        for (const char* at = first; (at = static_cast<const char*>(std::memchr(at, '<', std::size_t(last - at))));) {
            if (++at == last)
                break;
            startTags += *at != '/' && *at != '!' && *at != '?';
        }
        try {
            nodes.reserve(std::min(startTags, std::size_t(bytes.size()) / 4));
        } catch (const std::bad_alloc&) {
            // The table grows as it is filled.
        }
    }
    Parser parser(*this, limits, taker);
    if (!parser.run()) {
        nodes.clear();
        attributes.clear();
        texts.clear();
        markupPieces.clear();
        std::string().swap(decoded);
        return false;
    }
    return true;
}

void LightXmlDocument::reserveTables()
{
    const QByteArray& bytes = source;
    // Decoding makes a text longer only where a byte beyond ASCII of
    // ISO-8859-1 becomes two: room for that much is made once, so the
    // decoded texts never take more than it.
    std::size_t wide = 0;
    // And room for the elements and attributes there are at most, so that
    // the tables are not copied at every doubling: a start tag is a '<'
    // before a name, an attribute an '=' before a quote (blanks between). What only looks
    // like one (in a comment, say) is not counted beyond the number the
    // bytes could hold; room asked for and not filled is never touched.
    std::size_t startTags = 0, valueStarts = 0;
    const std::string_view all(bytes.constData(), std::size_t(bytes.size()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(all[i]);
        wide += c >> 7;
        if (c == '<' && i + 1 < all.size()) {
            const char next = all[i + 1];
            startTags += next != '/' && next != '!' && next != '?';
        } else if (c == '=') {
            // Blanks may stand on either side of the '='.
            std::size_t j = i + 1;
            while (j < all.size() && j < i + 16 && isXmlSpace(static_cast<unsigned char>(all[j])))
                ++j;
            valueStarts += j < all.size() && (all[j] == '"' || all[j] == '\'');
        }
    }
    decoded.reserve(std::size_t(bytes.size()) + wide);
    try {
        // An empty element takes 4 bytes ("<a/>"), an attribute 5 (" a=''"),
        // and a piece of text lies between two tags.
        nodes.reserve(std::min(startTags, all.size() / 4));
        attributes.reserve(std::min(valueStarts, all.size() / 5));
        texts.reserve(std::min(startTags, all.size() / 4));
    } catch (const std::bad_alloc&) {
        // Only room made early: the tables grow as they are filled.
    }
    // The tables of a plant's report run to a hundred megabytes, each page
    // touched once: in huge pages their first touches cost a fault every
    // 2 MB rather than every 4 KB.
    orv::platform::adviseLargePages(decoded.data(), decoded.capacity());
    orv::platform::adviseLargePages(nodes.data(), nodes.capacity() * sizeof(Node));
    orv::platform::adviseLargePages(attributes.data(), attributes.capacity() * sizeof(Attribute));
    orv::platform::adviseLargePages(texts.data(), texts.capacity() * sizeof(Span));
}

LightXmlDocument::Element LightXmlDocument::documentElement() const
{
    return nodes.empty() ? Element() : Element(this, 0);
}

std::string_view LightXmlDocument::view(const Span& span) const
{
    const char* base = span.decoded ? decoded.data() : source.constData();
    return std::string_view(base + span.at, span.size);
}

void LightXmlDocument::position(std::size_t offset, int& line, int& column) const
{
    const char* p = source.constData();
    const char* stop = p + std::min<std::size_t>(offset, std::size_t(source.size()));
    line = 1;
    column = 1;
    for (; p < stop; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n' || (c == '\r' && (p + 1 == stop || p[1] != '\n'))) {
            ++line;
            column = 1;
        } else if (c != '\r' && (latin1 || (c & 0xC0) != 0x80)) {
            ++column; // a UTF-8 continuation byte is part of the character before
        }
    }
}

bool LightXmlDocument::Element::taken() const { return doc && doc->nodes[std::size_t(index)].taken; }

std::string_view LightXmlDocument::Element::tagName() const
{
    return doc ? doc->view(doc->nodes[std::size_t(index)].name) : std::string_view();
}

bool LightXmlDocument::Element::hasAttribute(std::string_view name) const
{
    if (!doc)
        return false;
    const Node& node = doc->nodes[std::size_t(index)];
    for (int a = node.firstAttribute; a < node.firstAttribute + node.attributeCount; ++a)
        if (doc->view(doc->attributes[std::size_t(a)].name) == name)
            return true;
    return false;
}

std::string_view LightXmlDocument::Element::attribute(std::string_view name) const
{
    if (!doc)
        return {};
    const Node& node = doc->nodes[std::size_t(index)];
    for (int a = node.firstAttribute; a < node.firstAttribute + node.attributeCount; ++a)
        if (doc->view(doc->attributes[std::size_t(a)].name) == name)
            return doc->view(doc->attributes[std::size_t(a)].value);
    return {};
}

int LightXmlDocument::Element::attributeCount() const
{
    return doc ? doc->nodes[std::size_t(index)].attributeCount : 0;
}

std::string_view LightXmlDocument::Element::attributeName(int i) const
{
    const Node& node = doc->nodes[std::size_t(index)];
    return doc->view(doc->attributes[std::size_t(node.firstAttribute + i)].name);
}

std::string_view LightXmlDocument::Element::attributeValue(int i) const
{
    const Node& node = doc->nodes[std::size_t(index)];
    return doc->view(doc->attributes[std::size_t(node.firstAttribute + i)].value);
}

std::string_view LightXmlDocument::Element::attributeSource(int i) const
{
    const Node& node = doc->nodes[std::size_t(index)];
    const Attribute& a = doc->attributes[std::size_t(node.firstAttribute + i)];
    return std::string_view(doc->source.constData() + a.sourceAt, a.sourceEnd - a.sourceAt);
}

std::vector<LightXmlDocument::Element::Markup> LightXmlDocument::Element::markup() const
{
    std::vector<Markup> out;
    if (!doc)
        return out;
    for (int m = doc->nodes[std::size_t(index)].firstMarkup; m >= 0; m = doc->markupPieces[std::size_t(m)].next) {
        const MarkupPiece& piece = doc->markupPieces[std::size_t(m)];
        out.push_back({ std::string_view(doc->source.constData() + piece.at, piece.end - piece.at),
            piece.elementsBefore });
    }
    return out;
}

int LightXmlDocument::Element::depth() const
{
    if (!doc)
        return 0;
    // Walked without recursion: the elements below are a tree the parser
    // bounded in depth, each visited once.
    int deepest = 0;
    std::vector<std::pair<int, int>> open { { index, 1 } };
    while (!open.empty()) {
        const auto [at, level] = open.back();
        open.pop_back();
        deepest = std::max(deepest, level);
        for (int child = doc->nodes[std::size_t(at)].firstChild; child >= 0;
             child = doc->nodes[std::size_t(child)].nextSibling)
            open.emplace_back(child, level + 1);
    }
    return deepest;
}

LightXmlDocument::Element LightXmlDocument::Element::firstChildElement() const
{
    if (!doc || doc->nodes[std::size_t(index)].firstChild < 0)
        return {};
    return Element(doc, doc->nodes[std::size_t(index)].firstChild);
}

LightXmlDocument::Element LightXmlDocument::Element::firstChildElement(std::string_view tagName) const
{
    for (Element child = firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (child.tagName() == tagName)
            return child;
    return {};
}

LightXmlDocument::Element LightXmlDocument::Element::nextSiblingElement() const
{
    if (!doc || doc->nodes[std::size_t(index)].nextSibling < 0)
        return {};
    return Element(doc, doc->nodes[std::size_t(index)].nextSibling);
}

std::string LightXmlDocument::Element::text() const
{
    std::string out;
    if (!doc)
        return out;
    const Node& node = doc->nodes[std::size_t(index)];
    for (int t = node.firstText; t < node.endText; ++t)
        out.append(doc->view(doc->texts[std::size_t(t)]));
    return out;
}

std::string_view LightXmlDocument::Element::textView(std::string& room) const
{
    if (!doc)
        return {};
    const Node& node = doc->nodes[std::size_t(index)];
    if (node.endText - node.firstText > 1) {
        room = text();
        return room;
    }
    return node.endText > node.firstText ? doc->view(doc->texts[std::size_t(node.firstText)]) : std::string_view();
}

std::string LightXmlDocument::Element::source() const
{
    const Node& node = doc->nodes[std::size_t(index)];
    const char* from = doc->source.constData() + node.offset;
    const std::size_t size = node.end > node.offset ? node.end - node.offset : 0;
    if (!doc->latin1)
        return std::string(from, size);
    std::string out;
    out.reserve(size);
    for (std::size_t k = 0; k < size; ++k) {
        const unsigned char c = static_cast<unsigned char>(from[k]);
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string_view LightXmlDocument::Element::bytes() const
{
    if (!doc)
        return {};
    const Node& node = doc->nodes[std::size_t(index)];
    const std::size_t size = node.end > node.offset ? node.end - node.offset : 0;
    return std::string_view(doc->source.constData() + node.offset, size);
}

std::size_t LightXmlDocument::Element::offset() const
{
    return doc ? doc->nodes[std::size_t(index)].offset : 0;
}

bool LightXmlDocument::Element::utf8() const { return doc && !doc->latin1; }

std::pair<std::size_t, std::size_t> LightXmlDocument::Element::contentRange() const
{
    const std::string_view all = bytes();
    const std::size_t k = all.empty() ? 0 : tagClose(all, 0);
    if (k >= all.size() || (k > 0 && all[k - 1] == '/'))
        return { all.size(), all.size() };
    // Its end tag is the last one in it: its content holds none after it.
    const std::size_t endTag = all.rfind("</");
    if (endTag == std::string_view::npos || endTag <= k)
        return { all.size(), all.size() };
    return { k + 1, endTag };
}

std::size_t LightXmlDocument::tagClose(std::string_view text, std::size_t at)
{
    char quote = 0;
    for (std::size_t k = at + 1; k < text.size(); ++k) {
        const char c = text[k];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return k;
        }
    }
    return text.size();
}

int LightXmlDocument::Element::line() const { return position().first; }

int LightXmlDocument::Element::column() const { return position().second; }

std::pair<int, int> LightXmlDocument::Element::position() const
{
    std::pair<int, int> at { 0, 0 };
    if (doc)
        doc->position(doc->nodes[std::size_t(index)].offset, at.first, at.second);
    return at;
}
