#pragma once
// The steps in which a save puts new files where a document's files are.
// A file is replaced by a rename, which the system makes in one step: there
// is never a moment without a file of that name, and a program that dies on
// the way leaves the old file or the new one. A file the save adds is put
// in place only where no file of that name is, so that a file of another
// program is never taken. And what a save put in place is known by the file
// itself (its identity), not by its name: another program may have put its
// own file under that name since.

#include <string>

namespace orv::platform {

// The file a name stands for: its device and inode. Two names with the same
// identity name one file.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool known = false;
    bool operator==(const FileIdentity& other) const
    {
        return known && other.known && device == other.device && inode == other.inode;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of what path names itself (a link is not followed); unknown
// when there is nothing of that name.
FileIdentity identityOf(const std::string& path);

// Gives the file staged the name target when nothing (no file, no link) has
// that name, in one step; a name taken meanwhile is never replaced. False,
// with the system's error code (EEXIST for a name taken), otherwise.
bool placeNewFile(const std::string& staged, const std::string& target, int* errorCode = nullptr);

// Replaces whatever target names by the file staged, in one step. False,
// with the system's error code, when it could not be done (target as it
// was).
bool replaceFile(const std::string& staged, const std::string& target, int* errorCode = nullptr);

// Gives the file path a second name, aside, which must be free: the file's
// contents stay there when path is replaced. False, with the system's error
// code, when that is not possible (a folder that holds no second names).
bool keepSecondName(const std::string& path, const std::string& aside, int* errorCode = nullptr);

} // namespace orv::platform
