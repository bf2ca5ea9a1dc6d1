#pragma once
// A folder of the user's own under the temporary location, for files that
// must not be readable or replaceable by other users of the machine (the run
// logs, workspace files that cannot be written beside their scan).
//
// The shared temporary folder is writable by everybody, so a name there can
// be taken in advance by someone else, as a file or as a link to one of the
// user's files. The folder is therefore made with mode 0700, checked to be a
// real directory owned by the user (a link is refused, not followed), and
// files in it are created with mode 0600.

#include <string>

namespace orv::platform {

// The temporary location: TEMP when it is set and not empty, else TMPDIR,
// else "/tmp". Never the root folder.
std::string temporaryLocation();

// The user's private folder under base (the temporary location when base is
// empty), created when missing, with a trailing "/". Empty when it cannot be
// made safe; problem then says why.
std::string privateTemporaryFolder(std::string* problem = nullptr, const std::string& base = std::string());

// Creates path (or empties it) as a file readable and writable by the user
// only, without following a link at that name. The caller then opens it by
// name. False with problem set when that is not possible.
bool preparePrivateFile(const std::string& path, std::string* problem = nullptr);

} // namespace orv::platform
