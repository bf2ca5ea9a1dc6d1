#pragma once
// Reading what a model report holds that the program keeps without reading
// it: elements of kinds it does not know, attributes it does not know on
// the elements it reads, and the comments between elements, each with its
// place among the elements beside it that the program reads, its names,
// the files it names, every other text it holds that could name one, and
// how deep it is. What is kept is written back by the report writer
// (UnreadWriting.h) where it lay.

#include "model/report/LightXmlDocument.h"
#include "model/report/UnreadMarkup.h"

#include <QDomElement>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Whether the program reads the attribute on an element of the tag, so that
// a save writes it itself; any other is kept as the report has it.
bool readsAttribute(std::string_view tag, std::string_view attribute);

// Whether the program reads a child element of the tag under an element of
// the tag parent (objects where objects lie, and the parts of each
// element); any other child is kept.
bool readsChild(std::string_view parent, std::string_view child);

// Whether a comment of an element of the tag is one the report writer
// writes itself ("No details available for Image node ..." of an image):
// it is written anew, not kept.
bool writerComment(std::string_view tag, std::string_view comment);

// Tells, child by child in the order of an element's children, whether
// the program reads it: every object where objects lie and every element
// of the kinds it reads there, but of the parts it reads once (a name, a
// file, an end of a pipe) only the first; any other child is kept.
class ChildrenRead {
public:
    // parent stays as long as this.
    explicit ChildrenRead(std::string_view parent);
    bool operator()(std::string_view child);

private:
    const struct ReadChildrenRule* read; // what parent reads; null: nothing
    std::uint32_t partsSeen = 0; // a bit a part
};

// The element kept as the report has it: its bytes, tag, name, the names
// of what it holds, the files it names (the text of every <Model:file> in
// it), its other texts and attribute values as mentions, and its depth.
UnreadElement unreadElementOf(const LightXmlDocument::Element& element, const std::string& description);

// The same of an element's bytes alone, as a report of the encoding has
// them (the bytes alone, without names, when they are no element).
UnreadElement unreadElementOfBytes(const std::string& bytes, bool utf8, const std::string& description);

// The places of what an element holds among its child elements: each
// child's order among its children and comments, and for each child how
// many children the program reads come before it. reads(child) tells
// whether the program reads a child element.
class ChildPlaces {
public:
    template <class Element, class Reads> ChildPlaces(const Element& parent, const Reads& reads)
    {
        // Counted first, so that what is kept of each child is one
        // allocation, not one for every doubling (a plant has millions of
        // elements, most with a few children).
        int k = 0;
        for (Element child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            ++k;
        children = std::uint32_t(k);
        knownBefore.reserve(std::size_t(k) + 1);
        for (Element child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            knownBefore.push_back(known);
            if (reads(child))
                ++known;
        }
        knownBefore.push_back(known);
        markup = markupOf(parent);
        if (markup.empty())
            return; // the order of child k is k
        markupAt.reserve(markup.size());
        for (std::size_t m = 0; m < markup.size(); ++m)
            markupAt.push_back(std::uint32_t(markup[m].elementsBefore) + std::uint32_t(m));
        // The order of child k is k plus the comments before it.
        elementOrder.reserve(std::size_t(k));
        std::size_t m = 0;
        for (int c = 0; c < k; ++c) {
            while (m < markup.size() && markup[m].elementsBefore <= c)
                ++m;
            elementOrder.push_back(std::uint32_t(c) + std::uint32_t(m));
        }
    }

    // The place of child element k, kept.
    UnreadPlace ofElement(int k) const;
    // How many children the program reads come before child k, and its
    // order.
    std::uint32_t readBefore(int k) const { return knownBefore[std::size_t(k)]; }
    std::uint32_t orderOf(int k) const { return elementOrder.empty() ? std::uint32_t(k) : elementOrder[std::size_t(k)]; }
    // How many children the program reads, how many there are, and how
    // many comments and processing instructions lie among them.
    std::uint32_t readCount() const { return known; }
    std::uint32_t childCount() const { return children; }
    std::size_t commentCount() const { return markup.size(); }
    // The element's comments and processing instructions, each in its
    // place; those the writer writes itself left out.
    std::vector<UnreadElement> comments(std::string_view tag, bool utf8) const;

private:
    static std::vector<LightXmlDocument::Element::Markup> markupOf(const LightXmlDocument::Element& e)
    {
        return e.markup();
    }
    // Qt's document model, read for the reader's checks only, keeps none.
    static std::vector<LightXmlDocument::Element::Markup> markupOf(const QDomElement&) { return {}; }

    std::uint32_t known = 0;
    std::uint32_t children = 0;
    std::vector<std::uint32_t> knownBefore;
    std::vector<std::uint32_t> elementOrder;
    std::vector<LightXmlDocument::Element::Markup> markup;
    std::vector<std::uint32_t> markupAt;
};

// What an element the program reads holds that it does not read: the
// attributes it does not know, its comments, and (keepElements) the child
// elements it does not read, each in its place, named in skipped with
// whose words ("in the target \"T1\""). Null when it holds none of them.
// What its parts (a pipe's end, a viewpoint's name) hold besides their
// values is not kept: it is named in notKept (when given), with whose
// words. whose is asked only for what is named: most elements name nothing.
std::shared_ptr<UnreadMarkup> unreadMarkupOf(const LightXmlDocument::Element& element, const ChildPlaces& places,
    bool keepElements, std::vector<std::string>* skipped, const std::function<std::string()>& whose,
    std::vector<std::string>* notKept = nullptr);
// Qt's document model, read for the reader's checks only, keeps none.
inline std::shared_ptr<UnreadMarkup> unreadMarkupOf(const QDomElement&, const ChildPlaces&, bool,
    std::vector<std::string>*, const std::function<std::string()>&, std::vector<std::string>* = nullptr)
{
    return nullptr;
}

// The after of a place, while an opening makes the model, of an element
// the program read and then kept unread (a faulty pipe, a mesh whose file
// cannot be read): what lies beside it is placed again once the model's
// objects are made, and it counts among what the program reads no more.
inline constexpr std::uint64_t readThenUnread = ~std::uint64_t(0);

// How an opening names an element of a kind this program does not know:
// its tag and its name.
std::string unknownElementText(std::string_view tag, std::string_view name);

// A text of the report without the blanks round it.
std::string trimmedText(std::string_view text);
