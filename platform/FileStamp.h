#pragma once
// What a file is at one moment, so that a program that holds what it read
// from a file can tell later whether the file still holds those bytes: the
// file itself (device and inode), its size and the time its contents last
// changed. Writers that go through a new file and a rename give the name a
// new inode; one that writes in place changes the time. Only a program that
// writes in place and then sets the time back goes unseen.
//
// And the carrying of a file's bytes into a new file: shared blocks where
// the file system clones files, else a copy in large pieces.

#include <functional>
#include <string>

namespace orv::platform {

struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0; // contents last changed, nanoseconds since the epoch
    bool known = false;
    bool operator==(const FileStamp& o) const
    {
        return known && o.known && device == o.device && inode == o.inode && size == o.size
            && modifiedNs == o.modifiedNs;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// The stamp of the file path leads to (links followed); unknown when there
// is none.
FileStamp stampOf(const std::string& path);
// The stamp of an open file.
FileStamp stampOfOpen(int descriptor);

// Makes the empty file behind out hold the bytes of the file behind in:
// a clone that shares its blocks where the file system gives one (until
// either is written, when it gets its own), else a copy in large pieces that
// keeps holes (copyKeepingHoles). copied(n) is told as the copy goes and
// ends it when it answers false. False with the system's error code (0 when
// copied ended it); cloned tells which way it went.
bool cloneOrCopy(int in, int out, const std::function<bool(long long bytes)>& copied, int* errorCode = nullptr,
    bool* cloned = nullptr);

} // namespace orv::platform
