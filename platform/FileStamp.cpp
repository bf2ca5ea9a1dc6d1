/*
 * Turns the system's file data into a FileStamp and fills a new file with the bytes of another.
 * Both stamp functions end in stampFrom, and a failure on the way gives an unknown stamp, which
 * equals nothing, not even itself. cloneOrCopy tries a clone first and hands over to
 * copyKeepingHoles when there is none.
 */
#include "platform/FileStamp.h"

#include "platform/SparseCopy.h"

#include <cerrno>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace orv::platform {

namespace {

FileStamp stampFrom(const struct stat& st)
{
    FileStamp s;
    // Folders, devices and pipes stay unknown.
    if (!S_ISREG(st.st_mode))
        return s;
    s.device = static_cast<unsigned long long>(st.st_dev);
    s.inode = static_cast<unsigned long long>(st.st_ino);
    s.size = static_cast<long long>(st.st_size);
    s.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.known = true;
    return s;
}

} // namespace

FileStamp stampOf(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return FileStamp();
    return stampFrom(st);
}

FileStamp stampOfOpen(int descriptor)
{
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        return FileStamp();
    return stampFrom(st);
}

bool cloneOrCopy(int in, int out, const std::function<bool(long long bytes)>& copied, int* errorCode, bool* cloned)
{
    if (cloned)
        *cloned = false;
#ifdef FICLONE
    if (::ioctl(out, FICLONE, in) == 0) {
        if (cloned)
            *cloned = true;
        const FileStamp s = stampOfOpen(in);
        // A clone comes all at once, so copied is told a single time, with the whole size.
        if (copied && !copied(s.size)) {
            if (errorCode)
                *errorCode = 0;
            return false;
        }
        return true;
    }
#endif
    // No clones here (another file system, or the files on two): a copy.
    return copyKeepingHoles(in, out, copied, errorCode);
}

} // namespace orv::platform
