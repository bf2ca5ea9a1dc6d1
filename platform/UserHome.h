#pragma once
// The user's home folder as the system's user database knows it, for when
// the HOME variable is not set.

#include <string>

namespace orv::platform {

// The home folder of the user running the program, without a trailing
// separator: the password database's entry first, then the HOME
// variable. Empty only when neither knows one (or HOME is the root folder).
std::string userHomeFolder();

// The login name the user database gives the real user; empty when it has
// none.
std::string userDatabaseLoginName();

} // namespace orv::platform
