#pragma once
// Files mapped into memory: the small layer under the scan cache views and
// the shared maps of the CAD link. A MappedFile is an open file; views of it
// are mapped shared, so every process that maps the same file sees the same
// bytes.

#include <string>

namespace orv::platform {

// View offsets must be multiples of this (the granularity callers of the
// mapping layer have always had to respect).
constexpr long long mapGranularity = 65536;

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens path for reading, or for reading and writing; with create a
    // missing file is made (an existing one is kept as it is).
    bool open(const std::string& path, bool writable, bool create);
    // Makes a new, empty file for reading and writing; fails with EEXIST
    // (lastErrorCode) when path exists already, so that of two makers only
    // one succeeds.
    bool createNew(const std::string& path);
    // As createNew, for a file that only this user may open (mode 0600): a
    // link at path is never followed (EEXIST, as for any existing name), and
    // the file made must be a regular file of this user.
    bool createPrivate(const std::string& path);
    // Opens path for reading and writing as a lock file, made when missing
    // (for every user to open and lock): a link at path is never followed
    // (ELOOP), and what is there must be a regular file. Another user's file
    // that this one may not write is opened for reading only (isWritable
    // false): its locks can be seen (lockedElsewhere), not taken.
    bool openLockFile(const std::string& path);
    void close();
    bool isOpen() const { return fd >= 0; }
    bool isWritable() const { return writable; }
    const std::string& path() const { return filePath; }

    // Current length of the file, -1 when it is not open.
    long long size() const;
    // Makes the file at least length bytes long with its blocks allocated,
    // so that writing through a view can never meet a full disk (that would
    // kill the process instead of failing a call). False when the disk has
    // no room or the file is read-only.
    bool reserve(long long length);
    // Sets the length exactly (grows or shrinks).
    bool resize(long long length);

    // Maps length bytes from offset (length 0: to the end of the file).
    // Refuses an offset that is not a multiple of mapGranularity and a view
    // that reaches beyond the end of the file. Null on failure.
    void* map(long long offset, long long length, bool writableView);
    // The length the last successful map gave its view.
    long long lastMappedLength() const { return mappedLength; }
    static bool unmap(void* address, long long length);
    // Writes what was written into a view to its file and waits for it.
    static bool sync(void* address, long long length);

    // An exclusive lock on the whole file, held until the file is closed.
    // It belongs to this open file alone: another MappedFile of the same
    // file, in this process or another, cannot take it meanwhile, and closing
    // some other descriptor of the file does not drop it. False when someone
    // holds it (lastErrorCode EAGAIN or EACCES) or the file is not writable.
    bool tryLockExclusive();
    // The same for the bytes [start, start + length) alone (length 0: to
    // the end of the file, however long it grows), so that one file can
    // hold several locks that different holders take. Taking a range this
    // object holds already, or one that overlaps it, never conflicts with
    // itself.
    bool tryLockRange(long long start, long long length);
    // Lets go of the bytes [start, start + length) of what this object holds.
    void unlockRange(long long start, long long length);
    // Whether an open file other than this one (in any process) holds a lock
    // on some of the bytes [start, start + length) now.
    bool lockedElsewhere(long long start, long long length) const;
    // Up to limit bytes from the start of the file ("" when none can be
    // read).
    std::string readText(long long limit) const;
    // The file's contents become text (written from the start, then cut to
    // its length). False when it could not be written.
    bool replaceText(const std::string& text);
    // True when path still names the file this object has open (it has not
    // been deleted or replaced since it was opened).
    bool isStillAt(const std::string& path) const;

    // The system error code and a text of the last failure.
    int lastErrorCode() const { return errorCode; }
    const std::string& lastError() const { return errorText; }

private:
    bool fail(int code, const std::string& what);

    int fd = -1;
    bool writable = false;
    std::string filePath;
    long long mappedLength = 0;
    int errorCode = 0;
    std::string errorText;
};

} // namespace orv::platform
