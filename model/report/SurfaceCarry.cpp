#include "model/report/SurfaceCarry.h"

#include "fitting/Mesh.h"
#include "platform/FileStamp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A second name for the open file in in at staged: made under a name of
// the form a writer's temporary of the staged file has (so that what a
// program that dies here leaves is cleared with the save's other
// left-overs), then renamed over the staged file. The link is made to the
// open file itself, not to a name that another file may take meanwhile.
bool linkOpenFile(int in, const std::string& path, const orv::platform::FileStamp& stamp, const std::string& staged)
{
    const std::string opened = "/proc/self/fd/" + std::to_string(in);
    for (int n = 0; n < 100; ++n) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "link%02d", n);
        const std::string temporary = staged + "." + tag;
        bool made = ::linkat(AT_FDCWD, opened.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!made && errno == ENOENT)
            // No /proc: the name, checked below to still be the file.
            made = ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!made) {
            if (errno == EEXIST)
                continue;
            return false; // another file system, or one without links
        }
        if (orv::platform::stampOf(temporary) != stamp || ::rename(temporary.c_str(), staged.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
        return true;
    }
    return false;
}

} // namespace

SurfaceCarrier::SurfaceCarrier(std::vector<std::string> replaced)
    : replacedFiles(std::move(replaced))
{
}

bool SurfaceCarrier::isReplaced(const orv::platform::FileIdentity& file)
{
    if (!known) {
        for (const std::string& path : replacedFiles)
            if (const orv::platform::FileIdentity id = orv::platform::identityOf(path); id.known)
                replaced.push_back(id);
        known = true;
    }
    return std::find(replaced.begin(), replaced.end(), file) != replaced.end();
}

SurfaceCarrier::Carried SurfaceCarrier::carry(const Mesh& mesh, const std::string& staged)
{
    if (staged.empty())
        return Carried::No;
    for (const Mesh::SurfaceFile* file : mesh.unchangedSurfaceFiles())
        if (const Carried carried = carryFile(*file, staged); carried != Carried::No)
            return carried;
    return Carried::No;
}

SurfaceCarrier::Carried SurfaceCarrier::carryFile(const Mesh::SurfaceFile& file, const std::string& staged)
{
    // Never waits on a FIFO put in the file's place: it is not the file.
    const int in = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return Carried::No;
    Carried carried = Carried::No;
    if (orv::platform::stampOfOpen(in) == file.stamp) {
        orv::platform::FileIdentity id;
        id.device = file.stamp.device;
        id.inode = file.stamp.inode;
        id.known = true;
        if (isReplaced(id) && linkOpenFile(in, file.path, file.stamp, staged)) {
            carried = Carried::Linked;
        } else if (const int out = ::open(staged.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); out >= 0) {
            ::fcntl(in, F_SETFL, 0); // a regular file: plain reads
            bool cloned = false;
            const bool copied = orv::platform::cloneOrCopy(in, out, nullptr, nullptr, &cloned);
            // The copy is what the file was: it did not change meanwhile.
            const bool same = copied && orv::platform::stampOfOpen(in) == file.stamp;
            if (::close(out) == 0 && same)
                carried = cloned ? Carried::Cloned : Carried::Copied;
        }
    }
    ::close(in);
    return carried;
}
