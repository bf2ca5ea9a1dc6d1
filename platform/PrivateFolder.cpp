/*
 * Prepares a folder and files that other users cannot open, for temporary data.
 * privateTemporaryFolder makes or reuses one folder per effective user id and preparePrivateFile
 * does the like for a single file; both check what is really there before reporting success.
 * Failures come back as an empty string or false, with a text in problem when the caller passed
 * one.
 */
#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orv::platform {

namespace {

    void setProblem(std::string* problem, const std::string& text)
    {
        if (problem)
            *problem = text;
    }

    std::string systemError(const std::string& what, const std::string& path)
    {
        // Reads errno, so it must run before another system call can change it.
        return what + " " + path + ": " + std::strerror(errno);
    }

} // namespace

std::string temporaryLocation()
{
    for (const char* name : { "TEMP", "TMPDIR" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "/tmp";
}

std::string privateTemporaryFolder(std::string* problem, const std::string& base)
{
    std::string folder = base.empty() ? temporaryLocation() : base;
    // Strips trailing separators but keeps a lone "/", so that the base is never emptied.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    folder += "/orvNT-" + std::to_string(static_cast<unsigned long>(geteuid()));

    // An existing name is accepted at this point because the folder is reused between runs; the
    // checks below decide whether it may be.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        setProblem(problem, systemError("cannot create", folder));
        return std::string();
    }
    struct stat info { };
    // lstat examines a link itself rather than its target, so a link to a directory fails the
    // S_ISDIR test.
    if (lstat(folder.c_str(), &info) != 0) {
        setProblem(problem, systemError("cannot examine", folder));
        return std::string();
    }
    if (!S_ISDIR(info.st_mode)) {
        setProblem(problem, folder + " is not a directory (a link or a file has taken its name)");
        return std::string();
    }
    if (info.st_uid != geteuid()) {
        setProblem(problem, folder + " belongs to another user");
        return std::string();
    }
    // Runs after the type and owner checks because chmod follows links. The mask picks the group
    // and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0.
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        setProblem(problem, systemError("cannot make private", folder));
        return std::string();
    }
    return folder + "/";
}

bool preparePrivateFile(const std::string& path, std::string* problem)
{
    // O_NOFOLLOW makes the open fail when the last component is a link. The mode 0600 applies only
    // to a file made by this call.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        setProblem(problem, systemError("cannot create", path));
        return false;
    }
    struct stat info { };
    // Asks about the open descriptor, so the answer concerns the file just opened even if path is
    // renamed meanwhile.
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
    // A file that existed already kept its old mode, so group and other access is removed here.
    if (ok && (info.st_mode & 077) != 0)
        ok = fchmod(fd, 0600) == 0;
    if (!ok)
        setProblem(problem, path + " is not a private file of this user");
    close(fd);
    return ok;
}

} // namespace orv::platform
