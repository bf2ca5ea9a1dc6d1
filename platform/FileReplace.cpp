#include "platform/FileReplace.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::platform {

namespace {

    bool failed(int* errorCode, int code)
    {
        if (errorCode)
            *errorCode = code;
        return false;
    }

} // namespace

FileIdentity identityOf(const std::string& path)
{
    FileIdentity identity;
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return identity;
    identity.device = static_cast<unsigned long long>(st.st_dev);
    identity.inode = static_cast<unsigned long long>(st.st_ino);
    identity.known = true;
    return identity;
}

bool placeNewFile(const std::string& staged, const std::string& target, int* errorCode)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return failed(errorCode, errno);
#endif
    // A file system without the one-step form: a second name for the new
    // file is made only where none is, and its staged name then goes.
    if (::link(staged.c_str(), target.c_str()) == 0) {
        ::unlink(staged.c_str());
        return true;
    }
    if (errno == EEXIST)
        return failed(errorCode, errno);
    // No second names at all: the name is checked just before the rename.
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0)
        return failed(errorCode, EEXIST);
    if (::rename(staged.c_str(), target.c_str()) != 0)
        return failed(errorCode, errno);
    return true;
}

bool replaceFile(const std::string& staged, const std::string& target, int* errorCode)
{
    if (::rename(staged.c_str(), target.c_str()) != 0)
        return failed(errorCode, errno);
    return true;
}

bool keepSecondName(const std::string& path, const std::string& aside, int* errorCode)
{
    if (::link(path.c_str(), aside.c_str()) != 0)
        return failed(errorCode, errno);
    return true;
}

} // namespace orv::platform
