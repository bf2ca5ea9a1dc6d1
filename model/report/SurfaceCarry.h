#pragma once
// A save carries the surface of an unchanged mesh as the bytes of the file
// that holds it (the file it was read from, or the one the last save wrote
// it to), checked first to be the file as the mesh knew it, instead of
// writing the mesh again: a second name for that file where it is one of
// the report's own surfaces that this save replaces, else a clone of its
// blocks where the file system gives one, else a copy in large pieces.
//
// Why a second name (a hard link) is safe there: the two names share one
// file, so a write into either would change both. This program never writes
// into a surface file: every save writes new files under new names and puts
// them in place by a rename, and its clean-up only removes names. The file
// is one of the report being replaced, whose name this save removes once
// the new report is in place (and whose report a failed save keeps, with
// the file untouched, while the new name goes). A file from elsewhere (a
// mesh the user read in, another report's surfaces at a Save As) is never
// linked: another program may write into it in place, and the model's
// surface must not change with it.

#include "fitting/Mesh.h"
#include "platform/FileReplace.h"

#include <string>
#include <vector>

class SurfaceCarrier {
public:
    // replaced: the surface files of the report this save replaces.
    explicit SurfaceCarrier(std::vector<std::string> replaced);

    enum class Carried { No, Linked, Cloned, Copied };
    // Makes staged (a file the save staged, empty) hold the bytes of a
    // file that holds mesh, the newest first. No (staged as it was or partly written; the mesh
    // is then to be written) when the mesh has changed, was never held by an
    // SMF file, the file is no longer as the mesh knew it, or the bytes could
    // not be carried.
    Carried carry(const Mesh& mesh, const std::string& staged);

private:
    Carried carryFile(const Mesh::SurfaceFile& file, const std::string& staged);
    bool isReplaced(const orv::platform::FileIdentity& file);

    std::vector<std::string> replacedFiles;
    std::vector<orv::platform::FileIdentity> replaced; // made at the first question
    bool known = false;
};
