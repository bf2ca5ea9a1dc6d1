/*
 * Reads the environment, the user database and uname anew on each call, keeping no state and
 * reporting failure as empty text.
 */
#include "platform/SystemInfo.h"

#include "platform/UserHome.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace orv::platform {

namespace {

    std::string environmentText(const char* name)
    {
        // An unset variable gives a null pointer, which std::string must not be built from; as
        // empty text it lets loginName try its next source.
        const char* value = std::getenv(name);
        return value ? std::string(value) : std::string();
    }

} // namespace

std::string loginName()
{
    std::string name = environmentText("USER");
    if (name.empty())
        name = environmentText("LOGNAME");
    return name.empty() ? userDatabaseLoginName() : name;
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
