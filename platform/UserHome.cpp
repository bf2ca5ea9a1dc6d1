#include "platform/UserHome.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace orv::platform {

std::string userHomeFolder()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size < 1024)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] != '\0')
        return found->pw_dir;
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QDir::rootPath())
        return std::string();
    return home.toStdString();
}

} // namespace orv::platform
