#pragma once
// Large files that cost the disk little, for the tests of what a save does
// with a file too large to read: data at both ends and a hole between.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

#include <sys/stat.h>

namespace orvtest {

// A file of size bytes whose first and last dataBytes hold the byte fill,
// the rest a hole. False when it could not be written.
inline bool writeSparseFile(const std::string& path, long long size, int dataBytes, char fill)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(size))
        return false;
    const QByteArray data(dataBytes, fill);
    return file.seek(0) && file.write(data) == data.size() && file.seek(size - data.size())
        && file.write(data) == data.size();
}

// What the file at path takes of the disk, in bytes; -1 when there is none.
inline long long diskBytesOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_blocks) * 512 : -1;
}

} // namespace orvtest
