#pragma once
// The places a save meets that take no file, made for a test and undone when
// the test's object goes:
// - WriteProtection: a file or folder that may not be written, as a user's
//   protection or a read-only share leaves it. Permissions do not stop root,
//   so for root the file system's immutable flag stands in for them.
// - FullDisk: a folder on a small file system of its own that is full. Only
//   root may mount one; elsewhere ready() is false.
// A test skips the case when its barrier is not ready on this system.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class WriteProtection {
public:
    explicit WriteProtection(const QString& path)
        : name(QFile::encodeName(path))
    {
        if (geteuid() == 0)
            flagged = setImmutable(true);
        else if (stat(name.constData(), &before) == 0)
            chmodded = chmod(name.constData(), before.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    }
    ~WriteProtection()
    {
        if (flagged)
            setImmutable(false);
        if (chmodded)
            chmod(name.constData(), before.st_mode);
    }
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;

    // Whether the place really takes no write now.
    bool ready() const { return (flagged || chmodded) && access(name.constData(), W_OK) != 0; }

private:
    bool setImmutable(bool on)
    {
        const int fd = open(name.constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return done;
    }

    QByteArray name;
    struct stat before {};
    bool flagged = false;
    bool chmodded = false;
};

class FullDisk {
public:
    // folder must be there and empty. Without fillNow the file system is
    // mounted empty, for a test to put its files there first; fill() fills
    // it then.
    explicit FullDisk(const QString& folder, bool fillNow = true)
        : name(QFile::encodeName(folder))
        , fillerPath(folder + QStringLiteral("/filler"))
    {
        if (geteuid() != 0 || mount("tmpfs", name.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            return;
        mounted = true;
        if (fillNow)
            fill();
    }
    ~FullDisk()
    {
        if (mounted)
            umount2(name.constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Fills it to the last byte.
    void fill()
    {
        if (!mounted)
            return;
        QFile filler(fillerPath);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) > 0) {
        }
        // The last bytes a block would not take.
        while (filler.write("x", 1) > 0) {
        }
        full = true;
    }
    // Makes room again.
    void release()
    {
        if (full)
            QFile::remove(fillerPath);
        full = false;
    }

    bool mountedHere() const { return mounted; }
    bool ready() const { return mounted && full; }

private:
    QByteArray name;
    QString fillerPath;
    bool mounted = false;
    bool full = false;
};
