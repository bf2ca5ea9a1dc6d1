#pragma once
// The reader of the model report's XML: elements with attributes, text,
// CDATA sections, comments and processing instructions (kept as the
// document has them, for what reads an element to keep), the five
// predefined entities and character references, in ISO-8859-1 or UTF-8. It
// builds a small read-only tree of elements with what a document model
// gives: tag names as written (no namespace processing), attributes
// normalised as XML does, and the text of an element without the text
// pieces that are only white space.
//
// Every cost is bounded before it is paid. A document type declaration is
// refused (a report never has one, and its entities could make a few bytes
// expand without end), as is any name beyond ASCII or another encoding. The
// limits below bound the nesting, the attributes of one element (their
// duplicates are found in linear time) and the elements and attributes of
// the whole document; a document past one is refused with the limit named.
// What the tree holds costs a fixed amount per element, attribute and text
// piece on top of the bytes themselves.
//
// A reader may take elements as they end (Taker): what it takes is read
// while the document streams past, and the tree keeps of it only its tag
// and place, so that the many small elements of a large document never make
// a tree all at once.

#include <QByteArray>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LightXmlDocument {
public:
    struct Limits {
        int depth = INT_MAX; // the root is level 1
        int attributesPerElement = INT_MAX;
        long long elements = LLONG_MAX;
        long long attributes = LLONG_MAX;
        long long texts = LLONG_MAX; // pieces of text and CDATA sections kept
    };

    // Why a parse failed: what is wrong and where (line and column from 1,
    // the column counted in characters). refused is set when the document
    // passes a limit or holds a form this reader never takes on (a document
    // type, another encoding), rather than being no well-formed XML.
    struct Error {
        std::string message;
        int line = 0;
        int column = 0;
        bool refused = false;
    };

    // An element of the tree; a null one stands for "none".
    class Element {
    public:
        Element() = default;
        bool isNull() const { return doc == nullptr; }
        // Whether a Taker took it: the tree keeps its tag and place (tagName,
        // offset, bytes, line), none of its attributes or what it holds.
        bool taken() const;
        std::string_view tagName() const;
        bool hasAttribute(std::string_view name) const;
        // The attribute's value, empty when there is none.
        std::string_view attribute(std::string_view name) const;
        // Its attributes in their order: the name, the value as attribute()
        // gives it, and the attribute as the document has it, from its name
        // to its closing quote.
        int attributeCount() const;
        std::string_view attributeName(int i) const;
        std::string_view attributeValue(int i) const;
        std::string_view attributeSource(int i) const;
        // The comments and processing instructions between its children, as
        // the document has them, each with the number of child elements
        // before it.
        struct Markup {
            std::string_view bytes;
            int elementsBefore = 0;
        };
        std::vector<Markup> markup() const;
        // How many levels of elements it is, itself counted: 1 for an
        // element without child elements.
        int depth() const;
        Element firstChildElement() const;
        Element firstChildElement(std::string_view tagName) const;
        Element nextSiblingElement() const;
        // The text of the element and all its descendants (UTF-8).
        std::string text() const;
        // The same, as a view of the document where it is one piece of text
        // (or none), else of room, which then holds it.
        std::string_view textView(std::string& room) const;
        // The element as the document has it, from its start tag to its
        // end, in UTF-8.
        std::string source() const;
        // The same as the document's bytes have it, in its encoding: what a
        // reader keeps of an element it cannot read; where they begin.
        std::string_view bytes() const;
        std::size_t offset() const;
        // Whether the document is UTF-8 (else ISO-8859-1).
        bool utf8() const;
        // Where the element's content lies in bytes(): from just past its
        // start tag to its end tag (both at the end for an empty element).
        std::pair<std::size_t, std::size_t> contentRange() const;
        // Where its start tag begins.
        int line() const;
        int column() const;

    private:
        friend class LightXmlDocument;
        std::pair<int, int> position() const; // line and column
        Element(const LightXmlDocument* document, int at)
            : doc(document)
            , index(at)
        {
        }
        const LightXmlDocument* doc = nullptr;
        int index = -1;
    };

    // What reads elements while the document is parsed: told of each
    // element once its start tag is read (its attributes there, nothing it
    // holds) and once it ends (all of it there, depth counting the root as
    // 1). closed returns true when it has taken the element: the tree drops
    // its attributes and all it holds. An element is read whole at closed,
    // through the same Element calls as the finished tree's.
    class Taker {
    public:
        virtual ~Taker() = default;
        virtual void opened(const Element& element, int depth) = 0;
        virtual bool closed(const Element& element, const Element& parent, int depth) = 0;
    };

    // Where the tag that starts at at ('<') in text ends: its '>', the
    // first outside its quoted values; text's size when it has none.
    static std::size_t tagClose(std::string_view text, std::size_t at);

    // False, with error() saying why, when the bytes are no well-formed XML
    // this reader takes on or pass a limit.
    bool parse(const QByteArray& bytes, const Limits& limits, Taker* taker = nullptr);
    bool parse(const QByteArray& bytes) { return parse(bytes, Limits()); }
    const Error& error() const { return failure; }
    Element documentElement() const;

private:
    // A stretch of text: of the source bytes, or of the decoded texts when
    // it had to be decoded.
    struct Span {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
        bool decoded = false;
    };
    struct Node {
        Span name;
        std::uint32_t offset = 0; // of the '<' of its start tag
        std::uint32_t end = 0; // just past its end tag
        int firstAttribute = 0;
        int attributeCount = 0;
        int firstChild = -1;
        int lastChild = -1;
        int nextSibling = -1;
        // The text pieces between the start and the end tag.
        int firstText = 0;
        int endText = 0;
        // Its comments and processing instructions, in order, and how many
        // child elements it has.
        int firstMarkup = -1;
        int lastMarkup = -1;
        int childCount = 0;
        bool taken = false;
    };
    struct Attribute {
        Span name;
        Span value;
        std::uint32_t sourceAt = 0; // its name's first byte
        std::uint32_t sourceEnd = 0; // just past its closing quote
    };
    struct MarkupPiece {
        std::uint32_t at = 0;
        std::uint32_t end = 0;
        int elementsBefore = 0;
        int next = -1;
    };

    class Parser;

    // Room for the tables of the whole tree at once, from a count of what
    // the bytes could hold, so that they are not copied at every doubling.
    void reserveTables();

    std::string_view view(const Span& span) const;
    // Line and column of a byte offset of the source.
    void position(std::size_t offset, int& line, int& column) const;

    QByteArray source;
    bool latin1 = false;
    std::string decoded; // UTF-8
    std::vector<Node> nodes;
    std::vector<Attribute> attributes;
    std::vector<Span> texts;
    std::vector<MarkupPiece> markupPieces;
    Error failure;
};
