#include "platform/UserHome.h"

#include "platform/Paths.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace orv::platform {

namespace {

    // One text field of the real user's entry in the user database; empty when
    // there is no entry or the field is empty.
    std::string userDatabaseField(char* passwd::*field)
    {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        if (size < 1024)
            size = 16384;
        std::vector<char> buffer(static_cast<size_t>(size));
        passwd entry {};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->*field)
            return found->*field;
        return std::string();
    }

} // namespace

std::string userDatabaseLoginName() { return userDatabaseField(&passwd::pw_name); }

std::string userHomeFolder()
{
    const std::string fromDatabase = userDatabaseField(&passwd::pw_dir);
    if (!fromDatabase.empty())
        return fromDatabase;
    // No entry in the password database: the environment's idea of it, but
    // never the root folder, which is what a missing home comes down to.
    const char* home = std::getenv("HOME");
    const std::string folder = home ? withoutTrailingSeparator(home) : std::string();
    return folder == "/" ? std::string() : folder;
}

} // namespace orv::platform
