#pragma once
// What a model report held in an element the program reads (a pipe, a
// target, a plan, a mask, a scan node, the model itself) that the program
// does not: attributes of names it does not know (a later program's
// insulation="50 mm" on a pipe), elements of kinds it does not know where
// it reads none (inside a target or a plan), and the comments between its
// elements. Kept with what was read, as the report has it, and written back
// byte for byte in its place; the names and files it holds stay the
// model's own, as those of an unread element do (UnreadElement.h).
//
// The elements kept where objects lie (inside groups, pipes, nodes) are the
// unread children of the object or node itself; those here lie where no
// object does.

#include "model/report/UnreadElement.h"

#include <memory>
#include <string>
#include <vector>

struct UnreadMarkup {
    // The attributes as the report has them (name="value"), in their
    // order, and in which encoding (UTF-8, else ISO-8859-1).
    std::vector<std::string> attributes;
    bool utf8 = false;
    // The texts of those attributes' values (UTF-8, without the blanks
    // round them): reserved as an unread element's mentions are.
    std::vector<std::string> mentions;
    // Elements of kinds the program does not know, each in its place.
    std::vector<UnreadElement> elements;
    // Comments and processing instructions (markupOnly), each in its place.
    std::vector<UnreadElement> comments;
    // The folder of the report it was read from, from which the names its
    // attributes hold lead.
    std::string folder;

    bool empty() const { return attributes.empty() && elements.empty() && comments.empty(); }
};

// Each part of what one holds, in words for the user: "the attribute
// insulation=\"50 mm\"", an element as the opening named it, "the comment
// <!-- ... -->" (its first line, cut short). whose (when not empty) follows
// each attribute and comment ("of the target \"T1\""); an element's own
// words say where it lies.
std::vector<std::string> unreadPartTexts(const UnreadMarkup& kept, const std::string& whose = std::string());

// A copy of what one holds, for the object a copy is made of: null for
// none.
inline std::unique_ptr<UnreadMarkup> copyOf(const std::unique_ptr<UnreadMarkup>& kept)
{
    return kept ? std::make_unique<UnreadMarkup>(*kept) : nullptr;
}
