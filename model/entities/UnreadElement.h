#pragma once
// An object a model report held that the program could not read (its
// values faulty, its mesh's file not to be read, an element of a kind the
// program does not know), kept as the report has it: it stays the model's
// own. Its names are taken before any new object
// is named, the files it names before any new file is chosen, and a save
// writes it back byte for byte, naming its files from the new report
// (Save As carries them along).

#include <memory>
#include <string>
#include <vector>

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
    // The surface files it names, as it names them (UTF-8).
    std::vector<std::string> files;
    // The report it was last saved in where that save named its files
    // anew (Save As carried them into its own surfaces, or gave a missing
    // one a place there), and the element as that save wrote it: the next
    // save of the same report writes it so again, rather than carry its
    // files or name them anew each time.
    std::string savedIn;
    std::shared_ptr<const UnreadElement> savedForm;
};
