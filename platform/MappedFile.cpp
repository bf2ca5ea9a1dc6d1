/*
 * Holds one file descriptor and does the work on it: opening in several ways, locking byte ranges,
 * reading and replacing text, sizing, and mapping parts into memory. Each way of opening first
 * closes the file held before. Methods that lock or change the file need both fd and writable.
 * Views live apart from the descriptor: close does not unmap them, and sync and unmap need only an
 * address and a length.
 */
#include "platform/MappedFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::platform {

MappedFile::~MappedFile() { close(); }

// Always answers false, so that a caller can record the error and return in one statement. A later
// success does not clear what is recorded.
bool MappedFile::fail(int code, const std::string& what)
{
    errorCode = code;
    errorText = what + ": " + std::strerror(code);
    return false;
}

// The old file is closed first, so a failed open leaves none. Existing contents are kept, as
// O_TRUNC is not given.
bool MappedFile::open(const std::string& path, bool forWriting, bool create)
{
    close();
    filePath = path;
    int flags = forWriting ? O_RDWR : O_RDONLY;
    if (create)
        flags |= O_CREAT;
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno, "open " + path);
    writable = forWriting;
    return true;
}

bool MappedFile::createNew(const std::string& path)
{
    close();
    filePath = path;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno, "create " + path);
    writable = true;
    return true;
}

bool MappedFile::createPrivate(const std::string& path)
{
    close();
    filePath = path;
    // O_EXCL with O_CREAT fails on any existing name, a dangling link
    // included; O_NOFOLLOW says the same of links once more.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(errno, "create " + path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        close();
        return fail(EPERM, "create " + path);
    }
    writable = true;
    return true;
}

// Tries to make the file, then to open the one that is there, then to open that for reading only.
// In the last case lockedElsewhere still works, while tryLockRange fails with EBADF.
bool MappedFile::openLockFile(const std::string& path)
{
    close();
    filePath = path;
    // O_NONBLOCK keeps the open from waiting on a named pipe, which the S_ISREG test then refuses.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    writable = true;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, 0666);
    if (fd >= 0) {
        // Made here: every user who opens the document locks the same file.
        ::fchmod(fd, 0666);
    } else if (errno == EEXIST) {
        fd = ::open(path.c_str(), O_RDWR | flags);
        if (fd < 0 && errno == EACCES) {
            // Another user's file that this one may not change: its locks
            // can still be seen.
            fd = ::open(path.c_str(), O_RDONLY | flags);
            writable = false;
        }
    }
    if (fd < 0) {
        writable = false;
        return fail(errno, "open " + path);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        writable = false;
        return fail(EINVAL, "open " + path);
    }
    return true;
}

bool MappedFile::tryLockExclusive() { return tryLockRange(0, 0); }

namespace {

    struct flock rangeOf(short type, long long start, long long length)
    {
        struct flock lock { };
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(start);
        lock.l_len = static_cast<off_t>(length); // 0: to the end, however long the file grows
        // The F_OFD commands demand 0 here and fail with EINVAL otherwise.
        lock.l_pid = 0;
        return lock;
    }

} // namespace

// Does not wait: a range locked by another fails at once. The lock belongs to the open file and
// not to the process, so two MappedFile objects on one file shut each other out even within one
// program.
bool MappedFile::tryLockRange(long long start, long long length)
{
    if (fd < 0 || !writable)
        return fail(EBADF, "lock " + filePath);
    struct flock lock = rangeOf(F_WRLCK, start, length);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0)
        return fail(errno, "lock " + filePath);
    return true;
}

void MappedFile::unlockRange(long long start, long long length)
{
    if (fd < 0)
        return;
    struct flock lock = rangeOf(F_UNLCK, start, length);
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool MappedFile::lockedElsewhere(long long start, long long length) const
{
    if (fd < 0)
        return false;
    // A lock this file holds itself is never reported.
    struct flock lock = rangeOf(F_WRLCK, start, length);
    // The call overwrites lock with one that stands in the way, or sets its type to F_UNLCK when
    // there is none.
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return false;
    return lock.l_type != F_UNLCK;
}

// Reads from the start of the file. Room for the whole limit is made first and then cut to what
// came, so a large limit costs memory even for a small file; a read error ends the text early and
// is not recorded.
std::string MappedFile::readText(long long limit) const
{
    std::string text;
    if (fd < 0 || limit <= 0)
        return text;
    text.resize(static_cast<size_t>(limit));
    long long got = 0;
    while (got < limit) {
        const ssize_t n
            = ::pread(fd, &text[static_cast<size_t>(got)], static_cast<size_t>(limit - got), static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    text.resize(static_cast<size_t>(got));
    return text;
}

bool MappedFile::replaceText(const std::string& text)
{
    if (fd < 0 || !writable)
        return fail(EBADF, "write " + filePath);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so EIO is given; going on could loop forever.
        if (n <= 0)
            return fail(n < 0 ? errno : EIO, "write " + filePath);
        done += static_cast<size_t>(n);
    }
    // Cut after writing: when 5 bytes replace 12, the last 7 old ones would otherwise stay.
    if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0)
        return fail(errno, "write " + filePath);
    return true;
}

// False once the path is gone or another file was renamed onto it, even if the contents are the
// same.
bool MappedFile::isStillAt(const std::string& path) const
{
    struct stat mine;
    struct stat named;
    if (fd < 0 || ::fstat(fd, &mine) != 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

// Locks taken through this open file go with its last descriptor.
void MappedFile::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

long long MappedFile::size() const
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return -1;
    return st.st_size;
}

bool MappedFile::reserve(long long length)
{
    if (fd < 0)
        return fail(EBADF, "reserve " + filePath);
    if (!writable)
        return fail(EBADF, "reserve " + filePath);
    if (length <= 0)
        return true;
    // The error code is the return value here, not errno. The range gets real disk blocks; a
    // shorter file grows to length, a longer one is never cut.
    const int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(length));
    if (rc != 0)
        return fail(rc, "reserve " + filePath);
    return true;
}

bool MappedFile::resize(long long length)
{
    if (fd < 0 || !writable)
        return fail(EBADF, "resize " + filePath);
    // Growing this way only leaves a hole that reads as zeros. After a cut, touching a view's
    // pages beyond the new end raises SIGBUS.
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0)
        return fail(errno, "resize " + filePath);
    return true;
}

void* MappedFile::map(long long offset, long long length, bool writableView)
{
    if (fd < 0) {
        fail(EBADF, "map " + filePath);
        return nullptr;
    }
    if (offset < 0 || length < 0 || offset % mapGranularity != 0) {
        fail(EINVAL, "map " + filePath);
        return nullptr;
    }
    if (writableView && !writable) {
        fail(EACCES, "map " + filePath);
        return nullptr;
    }
    const long long fileLength = size();
    // Length 0 asks for all up to the end. An offset at or past the end gives 0 or less and is
    // refused below, as is a size of -1.
    if (length == 0)
        length = fileLength - offset;
    // Touching a page beyond the end of the file raises SIGBUS: such a view
    // is refused here instead.
    if (length <= 0 || offset + length > fileLength) {
        fail(EINVAL, "map " + filePath);
        return nullptr;
    }
    void* address = ::mmap(nullptr, static_cast<size_t>(length), writableView ? PROT_READ | PROT_WRITE : PROT_READ,
        MAP_SHARED, fd, static_cast<off_t>(offset));
    if (address == MAP_FAILED) {
        fail(errno, "map " + filePath);
        return nullptr;
    }
    // Keeps the length worked out for a request of 0, since sync and unmap refuse 0. The next
    // successful map overwrites it.
    mappedLength = length;
    return address;
}

bool MappedFile::sync(void* address, long long length)
{
    if (!address || length <= 0)
        return false;
    // MS_SYNC waits until the changed pages are written out. A failure is told only by the answer,
    // not through fail.
    return ::msync(address, static_cast<size_t>(length), MS_SYNC) == 0;
}

bool MappedFile::unmap(void* address, long long length)
{
    if (!address || length <= 0)
        return false;
    return ::munmap(address, static_cast<size_t>(length)) == 0;
}

} // namespace orv::platform
