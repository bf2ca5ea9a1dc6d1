#pragma once
// Who runs the program, on which machine and system: the names written to
// the console and the log at start-up.

#include <string>

namespace orv::platform {

// The login name: USER, then LOGNAME, then the user database's entry for the
// real user. Empty when none of them gives one.
std::string loginName();

// The machine's network name (uname's node name). Empty when unknown.
std::string hostName();

// One line naming the operating system: sysname, release, version and
// machine of uname, separated by blanks. Empty when uname fails.
std::string systemDescription();

} // namespace orv::platform
