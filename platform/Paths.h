#pragma once
// The program's one set of path helpers: every file name the program takes
// apart, puts together or compares goes through these.
//
// Names may come from files written on Windows machines, so both '\' and '/'
// are read as separators, and a letter followed by a colon is a drive. Taking
// a name apart keeps its separators as they are; what we build ourselves is
// joined with '/'. Two names that differ only in their separators are the
// same name ("site1\s01.qjc" and "site1/s01.qjc").
//
// Plain string work, no Qt: the geometry library uses these too.

#include <string>

namespace orv::platform {

// True for '\' and '/'.
bool isSeparator(char c);

// The same path with every '\' turned into '/'.
std::string toForwardSlashes(const std::string& path);
// The same path with every '/' turned into '\', for the stored texts whose
// format writes backslashes.
std::string toBackslashes(const std::string& path);

// The path as the user is shown it: every separator the one this system
// writes ('/'). Names stored in the program's own files keep the separators
// their format has; only what the user reads is spelt this way.
std::string shownPath(const std::string& path);

// True when the two names are equal, '\' and '/' counting as the same
// character (letter case counts).
bool samePath(const std::string& a, const std::string& b);

// The last component: "C:\scans\a.qjc" and "/scans/a.qjc" both give "a.qjc";
// all of the path when it has no separator.
std::string lastComponent(const std::string& path);

// Everything before the last component, with its trailing separator kept
// ("" when the path has no folder part).
std::string folderPart(const std::string& path);

// The last component without the part from its last "." on ("scan.old.qjc"
// gives "scan.old"); the whole component when it has no ".".
std::string baseName(const std::string& path);

// The text after the last "." of the last component ("" when it has none):
// a dot in a folder name is never taken for an extension.
std::string extensionOf(const std::string& path);

// The path with the extension of its last component replaced by extension
// (given with its dot, ".qjc"), or extension appended when the last component
// has none: "D:\d.x\scan" gives "D:\d.x\scan.qjc", never "D:\d.qjc".
std::string changeExtension(const std::string& path, const std::string& extension);

// The folder above the file's folder with its trailing separator
// ("D:\a\b\f.txt" gives "D:\a\"); "" when the path has fewer than two
// separators.
std::string parentFolder(const std::string& path);

// The file's folder name, a separator and the file name, as the path spells
// them ("D:\scans\site1\s01.qjc" gives "site1\s01.qjc"); for a file in a
// drive's root "." and the part after the colon ("D:\s01.qjc" gives
// ".\s01.qjc"); all of the path when it has one separator and no drive; ""
// when it has no separator.
std::string folderAndFileName(const std::string& path);

// The last component, one trailing separator ignored ("a\b\" and "a\b" both
// give "b"); all of the path when it has no separator.
std::string lastPathComponent(const std::string& path);

// The path without one trailing separator (a lone separator, the root, is
// kept).
std::string withoutTrailingSeparator(const std::string& path);

// The folder of target written relative to the folder of base, joined with
// '/' ("../c/d/" for base "D:\a\b\x.ovr" and target "D:\a\c\d\y.qjc"); "" for
// two files in one folder and when no relative path exists (different drives,
// different servers, one path with a drive and one without).
std::string relativeFolder(const std::string& base, const std::string& target);

// dir + '/' + name, without doubling a separator that is already there.
// An empty dir gives name unchanged.
std::string joinPath(const std::string& dir, const std::string& name);

// Looks for an entry called `name` in `dir`, first exactly, then without
// regard to case (ASCII letters). Answers the full path of the entry found,
// or "" when there is none.
std::string findInFolderIgnoringCase(const std::string& dir, const std::string& name);

} // namespace orv::platform
