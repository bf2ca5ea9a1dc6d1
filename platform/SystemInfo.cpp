#include "platform/SystemInfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orv::platform {

namespace {

    std::string environmentText(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::string(value) : std::string();
    }

} // namespace

std::string loginName()
{
    std::string name = environmentText("USER");
    if (name.empty())
        name = environmentText("LOGNAME");
    if (!name.empty())
        return name;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size < 1024)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::string();
}

std::string hostName()
{
    utsname info {};
    if (uname(&info) != 0)
        return std::string();
    return info.nodename;
}

std::string systemDescription()
{
    utsname info {};
    if (uname(&info) != 0)
        return std::string();
    return std::string(info.sysname) + " " + info.release + " " + info.version + " " + info.machine;
}

} // namespace orv::platform
