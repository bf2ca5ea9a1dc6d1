#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace orv::platform {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string toForwardSlashes(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

static std::string::size_type lastSeparator(const std::string& path)
{
    return path.find_last_of("\\/");
}

std::string lastComponent(const std::string& path)
{
    const auto pos = lastSeparator(path);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string folderPart(const std::string& path)
{
    const auto pos = lastSeparator(path);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string joinPath(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    if (isSeparator(dir.back()))
        return dir + name;
    return dir + '/' + name;
}

std::string findInFolderIgnoringCase(const std::string& dir, const std::string& name)
{
    const QString qdir = QString::fromStdString(toForwardSlashes(dir));
    const QString qname = QString::fromStdString(name);
    const QFileInfo exact(QDir(qdir), qname);
    if (exact.exists())
        return joinPath(dir, name);
    const QStringList entries = QDir(qdir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(qname, Qt::CaseInsensitive) == 0)
            return joinPath(dir, entry.toStdString());
    return std::string();
}

} // namespace orv::platform
