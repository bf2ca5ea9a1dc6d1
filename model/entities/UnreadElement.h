#pragma once
// An object a model report held that the program could not read (its
// values faulty, its mesh's file not to be read), kept as the report has
// it: it stays the model's own. Its names are taken before any new object
// is named, the files it names before any new file is chosen, and a save
// writes it back byte for byte, naming its files from the new report
// (Save As carries them along).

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
    // The names of the objects it holds (UTF-8).
    std::vector<std::string> names;
    // The mesh files it names, as it names them (UTF-8).
    std::vector<std::string> files;
};
