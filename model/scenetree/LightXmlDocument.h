#pragma once
// A quick reader for the plain XML the program writes itself: elements with
// attributes, text, comments, the five predefined entities and character
// references, in ISO-8859-1 (or ASCII). It builds a small read-only tree of
// elements with what a document model gives: tag names as written (no
// namespace processing), attributes normalised as XML does, and the text of
// an element without the text pieces that are only white space.
//
// It checks everything it takes on and gives up on anything else (a
// document type, CDATA, processing instructions, other encodings, names
// beyond ASCII, any error): its parse is then false, and the caller reads
// the bytes with a full XML parser, which also says what is wrong. A parse
// that succeeds gives what the full parser's document model would give.

#include <QByteArray>

#include <climits>

#include <string>
#include <string_view>
#include <vector>

class LightXmlDocument {
public:
    // An element of the tree; a null one stands for "none".
    class Element {
    public:
        Element() = default;
        bool isNull() const { return doc == nullptr; }
        std::string_view tagName() const;
        bool hasAttribute(std::string_view name) const;
        // The attribute's value, empty when there is none.
        std::string_view attribute(std::string_view name) const;
        Element firstChildElement() const;
        Element firstChildElement(std::string_view tagName) const;
        Element nextSiblingElement() const;
        // The text of the element and all its descendants (UTF-8).
        std::string text() const;

    private:
        friend class LightXmlDocument;
        Element(const LightXmlDocument* document, int at)
            : doc(document)
            , index(at)
        {
        }
        const LightXmlDocument* doc = nullptr;
        int index = -1;
    };

    // False when the bytes hold anything this reader does not take on, or an
    // element more than depthLimit levels deep (the root is level 1).
    bool parse(const QByteArray& bytes, int depthLimit = INT_MAX);
    Element documentElement() const;

private:
    struct Node {
        std::string_view name;
        int firstAttribute = 0;
        int attributeCount = 0;
        int firstChild = -1;
        int lastChild = -1;
        int nextSibling = -1;
        // The text pieces between the start and the end tag.
        int firstText = 0;
        int endText = 0;
    };
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };

    class Parser;

    QByteArray source;
    // Decoded values and texts; its room is reserved once, so that views of
    // it stay valid.
    std::string decoded;
    std::vector<Node> nodes;
    std::vector<Attribute> attributes;
    std::vector<std::string_view> texts;
};
