/*
 * Reads a restricted form of XML in one forward pass into flat lists of nodes, attributes and text
 * pieces, and refuses the whole document at the first thing it does not handle. parse() resets the
 * lists and runs a Parser, whose cursor moves through the kept bytes while nodes are linked by
 * index to parent and siblings. Names, values and texts are views, either into the source bytes
 * or, where something had to be decoded, into one buffer reserved up front. An Element is only a
 * document pointer and a node index, so Elements and views must not outlive the document or its
 * next parse.
 */
#include "model/scenetree/LightXmlDocument.h"

#include <cstring>

namespace {

bool isXmlSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A character XML allows in a document.
bool isXmlChar(char32_t c)
{
    // Leaves out the surrogates D800 to DFFF, FFFE, FFFF and most control characters, so a
    // reference to character 0 is refused.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Only a is raised to capitals, so b must be written in capitals: "utf-8" matches "UTF-8", but a
// lower-case b would match nothing.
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

} // namespace

// Each method starts at p and moves it past what it accepted. After a false result p may stand
// anywhere; there is no stepping back, so callers must give up as well.
class LightXmlDocument::Parser {
public:
    // Takes raw pointers into document.source, which must be set before the parser is built and
    // stay unchanged while it runs.
    Parser(LightXmlDocument& document, int depthLimit)
        : doc(document)
        , p(document.source.constData())
        , end(p + document.source.size())
        , depthLimit(depthLimit)
    {
    }

    bool run()
    {
        if (!declaration() || !misc())
            return false;
        if (p == end || *p != '<' || !rootAndContent())
            return false;
        // After the document element: white space and comments only.
        return misc() && p == end;
    }

private:
    // Looks ahead without moving p; the length test comes first so that memcmp never reads past
    // the end.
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
        // Tells whether there was any white space, which callers need where XML demands it, as
        // between two attributes.
        return p != from;
    }

    bool name(std::string_view& out)
    {
        // An ASCII name with at most one colon, neither first nor last.
        const char* from = p;
        if (p == end || !isNameStart(static_cast<unsigned char>(*p)))
            return false;
        ++p;
        bool colon = false;
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (isNameChar(c)) {
                ++p;
            } else if (c == ':' && !colon && p + 1 < end && isNameStart(static_cast<unsigned char>(p[1]))) {
                // Takes the colon together with the character after it, already checked as a name
                // start. In "a:b:c" the name ends at "a:b" and the second colon is left for the
                // caller to refuse.
                colon = true;
                p += 2;
            } else {
                break;
            }
        }
        out = std::string_view(from, std::size_t(p - from));
        return true;
    }

    // A quoted value of the declaration.
    bool declarationValue(std::string_view& out)
    {
        skipSpace();
        if (p == end || *p != '=')
            return false;
        ++p;
        skipSpace();
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        const char* from = p;
        while (p < end && *p != quote)
            ++p;
        if (p == end)
            return false;
        out = std::string_view(from, std::size_t(p - from));
        ++p;
        return true;
    }

    // The XML declaration, when the document starts with one; it sets the
    // encoding. Without one the document is UTF-8, taken on here only as
    // ASCII.
    bool declaration()
    {
        if (!startsWith("<?xml"))
            return true;
        p += 5;
        std::string_view key;
        std::string_view value;
        // The version must come first and be exactly 1.0. The blank demanded before it also
        // refuses a longer target that merely begins with the same five characters.
        if (!skipSpace() || !name(key) || key != "version" || !declarationValue(value) || value != "1.0")
            return false;
        bool sawEncoding = false;
        bool sawStandalone = false;
        for (;;) {
            const bool space = skipSpace();
            if (startsWith("?>")) {
                p += 2;
                return true;
            }
            if (!space || !name(key) || !declarationValue(value))
                return false;
            // Order and repetition are checked together: encoding is taken once and only before
            // standalone, standalone once.
            if (key == "encoding" && !sawEncoding && !sawStandalone) {
                sawEncoding = true;
                // Declaring UTF-8 changes nothing: bytes from 0x80 up are still refused. Only
                // ISO-8859-1 lets them through, to be decoded one byte to one character.
                if (equalNoCase(value, "ISO-8859-1"))
                    latin1 = true;
                else if (!equalNoCase(value, "UTF-8"))
                    return false;
            } else if (key == "standalone" && !sawStandalone && (value == "yes" || value == "no")) {
                sawStandalone = true;
            } else {
                return false;
            }
        }
    }

    // A comment, at "<!--".
    bool comment()
    {
        p += 4;
        for (; p < end; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '-' && p + 1 < end && p[1] == '-') {
                if (p + 2 < end && p[2] == '>') {
                    p += 3;
                    return true;
                }
                // Two hyphens may stand only directly before the closing bracket, so a comment
                // that ends in three hyphens is refused too.
                return false;
            }
            if ((c < 0x20 && !isXmlSpace(c)) || (c >= 0x80 && !latin1))
                return false;
        }
        return false;
    }

    // White space and comments outside the document element.
    bool misc()
    {
        for (;;) {
            skipSpace();
            if (p == end || !startsWith("<!--"))
                return true;
            if (!comment())
                return false;
        }
    }

    // A reference after its '&': one of the five entities or a character.
    bool reference(char32_t& c)
    {
        // Each text includes its semicolon, so a name without one, or a longer name with the same
        // beginning, does not match.
        static const struct {
            const char* text;
            char32_t value;
        } entities[] = { { "lt;", '<' }, { "gt;", '>' }, { "amp;", '&' }, { "apos;", '\'' }, { "quot;", '"' } };
        for (const auto& e : entities)
            if (startsWith(e.text)) {
                p += std::strlen(e.text);
                c = e.value;
                return true;
            }
        if (p == end || *p != '#')
            return false;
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
                return false;
            // Testing the limit after every digit keeps c small enough that the next step cannot
            // overflow: 0x10FFFF * 16 + 15 still fits 32 bits, however many digits follow. For
            // "#x41;" c goes 4, then 0x41, the letter A.
            c = c * (hex ? 16 : 10) + char32_t(v);
            if (c > 0x10FFFF)
                return false;
        }
        if (p == end || digits == 0 || !isXmlChar(c))
            return false;
        ++p;
        return true;
    }

    // Appends c as UTF-8, so decoded text is UTF-8 even when the source is ISO-8859-1. The byte
    // 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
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

    // Whether the bytes from p to stop can be taken as they are: no
    // reference, line end to normalise or byte to decode.
    static bool plain(const char* from, const char* stop, bool attribute)
    {
        // Tabs and line ends count as not plain, so even indentation goes the decoding way. For
        // text no '<' test is needed, since the caller stops at the first one.
        for (const char* q = from; q < stop; ++q) {
            const unsigned char c = static_cast<unsigned char>(*q);
            if (c < 0x20 || c >= 0x80 || c == '&' || (attribute && c == '<'))
                return false;
        }
        return true;
    }

    // An attribute value between its quotes, normalised as XML does: every
    // line end, tab and line feed of the text becomes a blank.
    bool attributeValue(std::string_view& out)
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        const char* close = static_cast<const char*>(std::memchr(p, quote, std::size_t(end - p)));
        if (!close)
            return false;
        // The usual case: the value is a view of the source and nothing is copied.
        if (plain(p, close, true)) {
            out = std::string_view(p, std::size_t(close - p));
            p = close + 1;
            return true;
        }
        const std::size_t from = doc.decoded.size();
        while (p < close) {
            const unsigned char c = static_cast<unsigned char>(*p++);
            if (c == '&') {
                char32_t r;
                // The reference is read against the end of the document, not of the value, so its
                // end is compared with close here.
                if (!reference(r) || p > close)
                    return false;
                // A referenced character goes in unchanged: a line feed written as a reference
                // stays a line feed, while a literal one becomes a blank below.
                put(r);
            } else if (c == '<') {
                return false;
            } else if (c == '\r') {
                // A carriage return and line feed pair gives one blank, not two.
                if (p < close && *p == '\n')
                    ++p;
                put(' ');
            } else if (c == '\n' || c == '\t') {
                put(' ');
            } else if (c < 0x20 || (c >= 0x80 && !latin1)) {
                return false;
            } else {
                put(c);
            }
        }
        p = close + 1;
        out = std::string_view(doc.decoded.data() + from, doc.decoded.size() - from);
        return true;
    }

    // The character data up to the next markup. A piece that is only white
    // space is left out, as the document model leaves it out.
    bool text()
    {
        // Text is read only inside an open element, whose end tag must still follow, so running
        // out of '<' is an error.
        const char* stop = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        if (!stop)
            return false;
        bool content = false; // a character that is no white space
        bool wide = false; // a character beyond ASCII
        std::string_view piece;
        if (plain(p, stop, false)) {
            for (const char* q = p; q < stop && !content; ++q)
                content = !isXmlSpace(static_cast<unsigned char>(*q));
            piece = std::string_view(p, std::size_t(stop - p));
            p = stop;
        } else {
            const std::size_t from = doc.decoded.size();
            while (p < stop) {
                const unsigned char c = static_cast<unsigned char>(*p++);
                char32_t out = c;
                if (c == '&') {
                    if (!reference(out) || p > stop)
                        return false;
                } else if (c == '\r') {
                    if (p < stop && *p == '\n')
                        ++p;
                    out = '\n';
                } else if ((c < 0x20 && !isXmlSpace(c)) || (c >= 0x80 && !latin1)) {
                    return false;
                } else if (c == ']' && stop - p >= 2 && p[0] == ']' && p[1] == '>') {
                    return false;
                }
                if (out >= 0x80)
                    wide = true;
                else if (!isXmlSpace(static_cast<unsigned char>(out)))
                    content = true;
                put(out);
            }
            piece = std::string_view(doc.decoded.data() + from, doc.decoded.size() - from);
        }
        // Searched in the decoded piece, so the sequence is refused also when its last character
        // was written as a reference.
        if (piece.find("]]>") != std::string_view::npos)
            return false;
        // Which characters beyond ASCII count as white space is the full
        // parser's to say.
        if (!content && wide)
            return false;
        if (content)
            doc.texts.push_back(piece);
        return true;
    }

    // A start tag after its '<'; opened tells whether the element has
    // content (no "/>").
    bool startTag(int parent, int& index, bool& opened)
    {
        std::string_view tag;
        if (!name(tag))
            return false;
        // The node's place in the list is its identity. Appending may move the list, so references
        // to nodes hold only until the next start tag, while indexes stay good.
        index = static_cast<int>(doc.nodes.size());
        doc.nodes.emplace_back();
        Node& node = doc.nodes.back();
        node.name = tag;
        node.firstAttribute = static_cast<int>(doc.attributes.size());
        if (parent >= 0) {
            Node& up = doc.nodes[std::size_t(parent)];
            // lastChild lets a new element be appended without walking its siblings: the first
            // child is entered in the parent, each later one in the sibling before it, which keeps
            // document order.
            if (up.lastChild >= 0)
                doc.nodes[std::size_t(up.lastChild)].nextSibling = index;
            else
                up.firstChild = index;
            up.lastChild = index;
        }
        for (;;) {
            const bool space = skipSpace();
            if (p == end)
                return false;
            if (*p == '>') {
                ++p;
                opened = true;
                break;
            }
            if (*p == '/') {
                if (p + 1 == end || p[1] != '>')
                    return false;
                p += 2;
                opened = false;
                break;
            }
            std::string_view key;
            std::string_view value;
            if (!space || !name(key))
                return false;
            skipSpace();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (!attributeValue(value))
                return false;
            Node& self = doc.nodes[std::size_t(index)];
            // An element's attributes lie side by side in the list, because no other tag starts
            // before this one ends. That makes the range from firstAttribute enough, and a
            // repeated name is refused.
            for (int a = self.firstAttribute; a < self.firstAttribute + self.attributeCount; ++a)
                if (doc.attributes[std::size_t(a)].name == key)
                    return false;
            doc.attributes.push_back({ key, value });
            ++self.attributeCount;
        }
        Node& self = doc.nodes[std::size_t(index)];
        // The text range starts out empty and stays so for an element without content; for the
        // others the end tag sets endText. Pieces of inner elements are added in between and so
        // fall into the outer range as well.
        self.firstText = self.endText = static_cast<int>(doc.texts.size());
        return true;
    }

    bool rootAndContent()
    {
        // Indexes of the elements still open, innermost last. The explicit stack replaces
        // recursion, so deep nesting does not use up the call stack.
        std::vector<int> open;
        // Passes the '<' that run() has checked.
        ++p;
        if (depthLimit < 1)
            return false;
        int index = -1;
        bool opened = false;
        if (!startTag(-1, index, opened))
            return false;
        if (opened)
            open.push_back(index);
        while (!open.empty()) {
            if (p == end)
                return false;
            if (*p != '<') {
                if (!text())
                    return false;
                continue;
            }
            if (startsWith("</")) {
                p += 2;
                std::string_view tag;
                if (!name(tag))
                    return false;
                skipSpace();
                if (p == end || *p != '>')
                    return false;
                ++p;
                // An end tag must name the innermost open element; crossed tags end the parse.
                Node& node = doc.nodes[std::size_t(open.back())];
                if (tag != node.name)
                    return false;
                node.endText = static_cast<int>(doc.texts.size());
                open.pop_back();
            } else if (startsWith("<!--")) {
                if (!comment())
                    return false;
            } else if (startsWith("<!") || startsWith("<?")) {
                // Comments were taken by the branch above, which must stay before this one. What
                // arrives here is a CDATA section, a document type or a processing instruction.
                return false;
            } else {
                ++p;
                // open.size() is the parent's depth, the root being 1. With a limit of 2 a child
                // of the root passes (1 < 2) and a grandchild is refused (2 >= 2), even one
                // without content.
                if (open.size() >= std::size_t(depthLimit))
                    return false; // this element would lie deeper than the limit
                if (!startTag(open.back(), index, opened))
                    return false;
                if (opened)
                    open.push_back(index);
            }
        }
        return true;
    }

    LightXmlDocument& doc;
    const char* p;
    // Set from p in the constructor, so it must stay declared after p.
    const char* end;
    const int depthLimit;
    bool latin1 = false;
};

// Keeps its own hold on the bytes, since the views point into them. On failure the nodes are
// cleared, so documentElement() gives a null Element and no half-read tree can be reached.
bool LightXmlDocument::parse(const QByteArray& bytes, int depthLimit)
{
    source = bytes;
    decoded.clear();
    // Decoding never makes a text longer than twice its bytes: the room is
    // reserved once and views of it stay valid.
    decoded.reserve(std::size_t(bytes.size()) * 2 + 16);
    nodes.clear();
    attributes.clear();
    texts.clear();
    Parser parser(*this, depthLimit);
    if (!parser.run() || decoded.size() > decoded.capacity()) {
        nodes.clear();
        return false;
    }
    return !nodes.empty();
}

LightXmlDocument::Element LightXmlDocument::documentElement() const
{
    // Node 0 is the root, because its start tag is the first one read.
    return nodes.empty() ? Element() : Element(this, 0);
}

// The name is given as written, with any prefix and colon.
std::string_view LightXmlDocument::Element::tagName() const
{
    return doc ? doc->nodes[std::size_t(index)].name : std::string_view();
}

// Tells a missing attribute from an empty one; attribute() returns an empty view for both.
bool LightXmlDocument::Element::hasAttribute(std::string_view name) const
{
    if (!doc)
        return false;
    const Node& node = doc->nodes[std::size_t(index)];
    for (int a = node.firstAttribute; a < node.firstAttribute + node.attributeCount; ++a)
        if (doc->attributes[std::size_t(a)].name == name)
            return true;
    return false;
}

std::string_view LightXmlDocument::Element::attribute(std::string_view name) const
{
    if (!doc)
        return {};
    const Node& node = doc->nodes[std::size_t(index)];
    for (int a = node.firstAttribute; a < node.firstAttribute + node.attributeCount; ++a)
        if (doc->attributes[std::size_t(a)].name == name)
            return doc->attributes[std::size_t(a)].value;
    return {};
}

// Only elements are nodes, so text and comments never turn up among the children.
LightXmlDocument::Element LightXmlDocument::Element::firstChildElement() const
{
    if (!doc || doc->nodes[std::size_t(index)].firstChild < 0)
        return {};
    return Element(doc, doc->nodes[std::size_t(index)].firstChild);
}

// Searches direct children in document order and gives the first match; further ones have to be
// reached through nextSiblingElement().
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

// Joins the pieces of this element and of everything inside it, in document order. If it holds x,
// a child with y, and then z, the pieces 0 to 2 give "xyz", while the child alone gives "y".
// Pieces of pure white space were dropped while parsing and are missing here.
std::string LightXmlDocument::Element::text() const
{
    std::string out;
    if (!doc)
        return out;
    const Node& node = doc->nodes[std::size_t(index)];
    for (int t = node.firstText; t < node.endText; ++t)
        out.append(doc->texts[std::size_t(t)]);
    return out;
}
