/*
 * Cuts and joins path strings by their separators, keeping no state between calls;
 * findInFolderIgnoringCase alone touches the disk. The helpers that take a path apart find its
 * last separator through lastSeparator and return what lies before or after it, while
 * relativeFolder compares two paths from the front. A part that does not exist comes back as an
 * empty string or as the unchanged path.
 */
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>

#include <dirent.h>
#include <sys/stat.h>

namespace orv::platform {

namespace {

// A set of characters for the find calls, not a sequence to match. It must name the same
// characters as isSeparator, since functions here mix the two.
const char* const separators = "\\/";

std::string::size_type lastSeparator(const std::string& path) { return path.find_last_of(separators); }

bool isNetworkPath(const std::string& p) { return p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1]); }

// Expects a path that isNetworkPath accepts: the search starts at index 2, behind the two leading
// separators, so "\\srv\data" gives "srv".
std::string serverName(const std::string& p)
{
    const auto end = p.find_first_of(separators, 2);
    return end == std::string::npos ? p.substr(2) : p.substr(2, end - 2);
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    // The size test comes first because this form of std::equal reads as many characters from b as
    // a has. The casts keep bytes above 127 from reaching tolower as negative numbers, which it
    // does not allow.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string toForwardSlashes(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string toBackslashes(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::string shownPath(const std::string& path) { return toForwardSlashes(path); }

bool samePath(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return x == y || (isSeparator(x) && isSeparator(y));
    });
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

std::string baseName(const std::string& path)
{
    // Cutting to the last component first keeps a dot in a folder name out of the search. A name
    // that starts with its sole dot, such as ".cfg", gives an empty base name.
    const std::string name = lastComponent(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string extensionOf(const std::string& path)
{
    const std::string name = lastComponent(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string changeExtension(const std::string& path, const std::string& extension)
{
    const auto dot = path.rfind('.');
    const auto sep = lastSeparator(path);
    // A dot in front of the last separator belongs to a folder. In "D:\d.x\scan" the dot is at 4
    // and the separator at 6, so the extension is appended.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return path + extension;
    return path.substr(0, dot) + extension;
}

std::string parentFolder(const std::string& path)
{
    const auto last = lastSeparator(path);
    // With the separator at index 0, last - 1 would wrap round to npos and the search below would
    // find that same separator again.
    if (last == std::string::npos || last == 0)
        return std::string();
    const auto previous = path.find_last_of(separators, last - 1);
    if (previous == std::string::npos)
        return std::string();
    return path.substr(0, previous + 1);
}

std::string folderAndFileName(const std::string& path)
{
    const auto last = lastSeparator(path);
    if (last == std::string::npos)
        return std::string();
    std::string text = path;
    // For a lone leading separator the whole path stays in text; last - 1 would wrap round here
    // too.
    if (last > 0) {
        const auto previous = path.find_last_of(separators, last - 1);
        if (previous != std::string::npos)
            text = path.substr(previous + 1);
    }
    // A colon is left in text when the drive stands directly before the file name: "D:\s01.qjc"
    // has one separator, so nothing was cut off and the part from index 2 follows the dot.
    const auto colon = text.find(':');
    if (colon != std::string::npos)
        return "." + text.substr(colon + 1);
    return text;
}

std::string lastPathComponent(const std::string& path)
{
    std::string t = path;
    if (!t.empty() && isSeparator(t.back()))
        t.pop_back();
    return lastComponent(t);
}

std::string withoutTrailingSeparator(const std::string& path)
{
    if (path.size() > 1 && isSeparator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

std::string relativeFolder(const std::string& base, const std::string& target)
{
    const bool baseDrive = base.find(':') != std::string::npos;
    const bool targetDrive = target.find(':') != std::string::npos;
    if (baseDrive != targetDrive)
        return std::string();
    if (baseDrive && base[0] != target[0])
        return std::string();
    if (!baseDrive && isNetworkPath(base) && isNetworkPath(target) && serverName(base) != serverName(target))
        return std::string();

    // Longest common prefix, '\' and '/' counting as the same character, cut
    // after its last separator.
    std::string::size_type common = 0;
    const auto shorter = std::min(base.size(), target.size());
    while (common < shorter
           && (base[common] == target[common] || (isSeparator(base[common]) && isSeparator(target[common]))))
        ++common;
    // The common prefix may end inside a name: "D:\ab\x" and "D:\ac\y" share "D:\a", but the cut
    // goes back to 3, just after "D:\".
    std::string::size_type cut = 0;
    for (std::string::size_type i = 0; i < common; ++i)
        if (isSeparator(base[i]))
            cut = i + 1;

    // Each separator left in base is one folder to climb out of. For "D:\a\b\x.ovr" and
    // "D:\a\c\d\y.qjc" the cut is 5, "b\x.ovr" holds one separator, and "../" plus "c\d\y.qjc"
    // loses its file name to become "../c/d/".
    int up = 0;
    for (std::string::size_type i = cut; i < base.size(); ++i)
        if (isSeparator(base[i]))
            ++up;
    std::string result;
    for (int i = 0; i < up; ++i)
        result += "../";
    result += target.substr(cut);
    return toForwardSlashes(folderPart(result));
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
    if (name.empty())
        return std::string();
    // This spelling serves the system calls, for which '\' is an ordinary character. The answers
    // are joined to dir as the caller wrote it, so an empty dir gives a bare name rather than
    // "./name".
    const std::string folder = dir.empty() ? std::string(".") : toForwardSlashes(dir);
    struct stat info {};
    if (::stat(joinPath(folder, name).c_str(), &info) == 0)
        return joinPath(dir, name);
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return std::string();
    // The listing comes in no particular order: of several spellings the
    // first by name is taken, so the answer does not change between runs.
    std::string best;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != ".." && sameIgnoringCase(entryName, name)
            && (best.empty() || entryName < best))
            best = entryName;
    }
    ::closedir(listing);
    return best.empty() ? std::string() : joinPath(dir, best);
}

} // namespace orv::platform
