#pragma once
// An object a model report held that the program could not read (its
// values faulty, its mesh's file not to be read, an element of a kind the
// program does not know), kept as the report has it: it stays the model's
// own. Its names are taken before any new object
// is named, the files it names before any new file is chosen, and a save
// writes it back byte for byte, naming its files from the new report
// (Save As carries them along).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where something kept unread lies among the elements beside it that the
// program reads and writes, so that a save puts it back there: after index
// of them as the report had them; beside model objects, right after the
// object whose serial is after, or else right before the one whose serial
// is before, wherever those objects are now (0: what lay beside it is no
// object, or there is none); order keeps the order of what is kept at one
// place.
struct UnreadPlace {
    std::uint32_t index = 0;
    std::uint32_t order = 0;
    std::uint64_t after = 0;
    std::uint64_t before = 0;
};

// A number that no object's serial nor any other such number has: what is
// kept beside an element that is no model object (a viewpoint, a scan
// node, a target, a plan) is placed after or before the number that
// element holds, as beside an object's serial.
std::uint64_t newUnreadAnchor();

struct UnreadElement {
    // The element as the report has it, from its start tag to its end, in
    // the report's encoding.
    std::string bytes;
    // The report's encoding: UTF-8, else ISO-8859-1.
    bool utf8 = false;
    // The folder of the report it was read from, from which its relative
    // file names lead.
    std::string folder;
    // Its tag and its own name (UTF-8; empty without one).
    std::string tag;
    std::string name;
    // What it is and why it was not read, as the opening said it: "the mesh
    // \"tank\": its file ... does not exist" (UTF-8).
    std::string description;
    // The names of the objects it holds, its own among them (UTF-8).
    std::vector<std::string> names;
    // The surface files it names, as it names them (UTF-8): the text of
    // every <Model:file> in it, without the blanks round it.
    std::vector<std::string> files;
    // Every other text and attribute value it holds that could name a file
    // (UTF-8, without the blanks round them): no new file takes one.
    std::vector<std::string> mentions;
    // Where it lies beside what the program reads.
    UnreadPlace place;
    // How many levels of elements it is (1: none inside it): where a save
    // writes it, it counts against the depth a report may have.
    int depth = 1;
    // A comment or processing instruction: it names nothing and is no
    // object, only kept in its place.
    bool markupOnly = false;
    // The report it was last saved in where that save named its files
    // anew (Save As carried them into its own surfaces, or gave a missing
    // one a place there), and the element as that save wrote it: the next
    // save of the same report writes it so again, rather than carry its
    // files or name them anew each time.
    std::string savedIn;
    std::shared_ptr<const UnreadElement> savedForm;
};

// How the user is told of it wherever it is named after the opening: as the
// opening named it, else by its tag and name.
inline std::string unreadElementText(const UnreadElement& element)
{
    if (!element.description.empty())
        return element.description;
    return "<" + element.tag + ">" + (element.name.empty() ? "" : " \"" + element.name + "\"");
}
