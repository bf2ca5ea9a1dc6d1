#pragma once
// Path helpers used wherever a file name is taken apart or put together.
// Names may come from files written on Windows machines, so both '\' and '/'
// are read as separators; everything we build is joined with '/'.

#include <string>

namespace orv::platform {

// True for '\' and '/'.
bool isSeparator(char c);

// The same path with every '\' turned into '/'.
std::string toForwardSlashes(const std::string& path);

// The last component: "C:\scans\a.qjc" and "/scans/a.qjc" both give "a.qjc".
std::string lastComponent(const std::string& path);

// Everything before the last component, with its trailing separator kept
// ("" when the path has no folder part).
std::string folderPart(const std::string& path);

// dir + '/' + name, without doubling a separator that is already there.
// An empty dir gives name unchanged.
std::string joinPath(const std::string& dir, const std::string& name);

// Looks for an entry called `name` in `dir`, first exactly, then without
// regard to case. Answers the full path of the entry found, or "" when
// there is none.
std::string findInFolderIgnoringCase(const std::string& dir, const std::string& name);

} // namespace orv::platform
