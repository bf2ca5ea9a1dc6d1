#include "math/Strings.h"

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <ctime>

// ---- message formatting ----

static char messageBuffer[messageBufferSize];

// vsnprintf never writes past the buffer: a text that does not fit is cut
// (and stays zero-terminated) instead of overrunning whatever follows.
static char* formatInto(char* buffer, const char* format, va_list args)
{
    if (!format) {
        buffer[0] = '\0';
        return buffer;
    }
    const int written = std::vsnprintf(buffer, messageBufferSize, format, args);
    if (written < 0)
        buffer[0] = '\0';
    return buffer;
}

char* formatMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* result = formatInto(messageBuffer, format, args);
    va_end(args);
    return result;
}

const std::string backslashStr = "\\";
const std::string slashStr = "/";
const std::string doubleBackslashStr = "\\\\";

// ---- paths ----

namespace {

const char* const separators = "\\/";

bool isSep(char c) { return c == '\\' || c == '/'; }

std::string::size_type lastSeparator(const std::string& p) { return p.find_last_of(separators); }

} // namespace

std::string getDirectory(const std::string& p)
{
    const auto pos = lastSeparator(p);
    return pos == std::string::npos ? std::string() : p.substr(0, pos + 1);
}

std::string getFileName(const std::string& p)
{
    const auto pos = lastSeparator(p);
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

std::string getBaseName(const std::string& p)
{
    const std::string name = getFileName(p);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string getExtension(const std::string& p)
{
    // Only the file name is searched: a dot in a folder name is not an
    // extension (D:\x.y\z has none).
    const std::string name = getFileName(p);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string changeExtension(const std::string& p, const std::string& e)
{
    const auto dot = p.rfind('.');
    if (dot == std::string::npos)
        return p + e;
    const auto sep = lastSeparator(p);
    if (sep == std::string::npos || dot > sep)
        return p.substr(0, dot) + e;
    return p + e;
}

std::string convertToBackslashes(const std::string& p)
{
    std::string out = p;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

std::string convertToBackslashes(const char* p)
{
    if (!p || !*p)
        return std::string();
    return convertToBackslashes(std::string(p));
}

std::string getParentDirectory(const std::string& p)
{
    const auto last = lastSeparator(p);
    if (last == std::string::npos || last == 0)
        return std::string();
    const auto previous = p.find_last_of(separators, last - 1);
    if (previous == std::string::npos)
        return std::string();
    return p.substr(0, previous + 1);
}

std::string getFolderAndFileName(const std::string& p)
{
    const auto last = lastSeparator(p);
    if (last == std::string::npos)
        return std::string();
    std::string text = p;
    if (last > 0) {
        const auto previous = p.find_last_of(separators, last - 1);
        if (previous != std::string::npos)
            text = p.substr(previous + 1);
    }
    const auto colon = text.find(':');
    if (colon != std::string::npos)
        return "." + text.substr(colon + 1);
    return text;
}

std::string getLastPathComponent(const std::string& p)
{
    std::string t = p;
    if (!t.empty() && isSep(t.back()))
        t.pop_back();
    const auto pos = lastSeparator(t);
    return pos == std::string::npos ? t : t.substr(pos + 1);
}

static bool isNetworkPath(const std::string& p) { return p.size() >= 2 && isSep(p[0]) && isSep(p[1]); }

static std::string serverName(const std::string& p)
{
    const auto end = p.find_first_of(separators, 2);
    return end == std::string::npos ? p.substr(2) : p.substr(2, end - 2);
}

std::string relativeDirectory(const std::string& base, const std::string& target)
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
    while (common < shorter && (base[common] == target[common] || (isSep(base[common]) && isSep(target[common]))))
        ++common;
    std::string::size_type cut = 0;
    for (std::string::size_type i = 0; i < common; ++i)
        if (isSep(base[i]))
            cut = i + 1;

    int up = 0;
    for (std::string::size_type i = cut; i < base.size(); ++i)
        if (isSep(base[i]))
            ++up;
    std::string result;
    for (int i = 0; i < up; ++i)
        result += "../";
    result += target.substr(cut);
    result = getDirectory(result);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    if (suffix.size() > text.size())
        return false;
    const auto offset = text.size() - suffix.size();
    for (std::string::size_type i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[offset + i]))
            != std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

// ---- text ----

void splitString(std::vector<std::string>& fields, const std::string& text, const std::string& separatorSet)
{
    fields.clear();
    const std::string t = stripCarriageReturn(text);
    std::string::size_type start = 0;
    auto pos = t.find_first_of(separatorSet);
    for (;;) {
        if (pos == std::string::npos) {
            fields.push_back(t.substr(start));
            break;
        }
        fields.push_back(t.substr(start, pos - start));
        start = pos + 1;
        pos = t.find_first_of(separatorSet, start);
    }
}

void splitStringEscaped(
    std::vector<std::string>& fields, const std::string& text, const std::string& separatorSet, char escape)
{
    fields.clear();
    const auto isSeparatorChar = [&separatorSet](char c) { return separatorSet.find(c) != std::string::npos; };
    std::string field;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isSeparatorChar(c)) {
            if (i > 0 && text[i - 1] == escape && !field.empty() && field.back() == escape) {
                field.back() = c; // the escape character goes, the separator stays
                continue;
            }
            fields.push_back(field);
            field.clear();
            continue;
        }
        field += c;
    }
    fields.push_back(field);
}

std::string stripCarriageReturn(const std::string& text)
{
    const auto pos = text.rfind('\r');
    return pos == std::string::npos ? text : text.substr(0, pos);
}

std::string replaceAllOf(const std::string& text, const std::string& chars, const std::string& replacement)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (chars.find(c) != std::string::npos)
            out += replacement;
        else
            out += c;
    }
    return out;
}

std::string spacesToUnderscores(const std::string& text) { return replaceAllOf(text, " ", "_"); }

std::string replaceChars(const std::string& text, const std::string& keys, const std::string* replacements)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto k = keys.find(c);
        if (k != std::string::npos && replacements)
            out += replacements[k];
        else
            out += c;
    }
    return out;
}

std::string escapeXml(const std::string& text)
{
    static const std::string replacements[5] = { "&amp;", "&apos;", "&quot;", "&lt;", "&gt;" };
    return replaceChars(text, "&'\"<>", replacements);
}

int countChar(const char* text, char c)
{
    int n = 0;
    if (text)
        for (; *text; ++text)
            if (*text == c)
                ++n;
    return n;
}

int countChar(const std::string& text, char c)
{
    int n = 0;
    for (char ch : text)
        if (ch == c)
            ++n;
    return n;
}

std::string intToString(int value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string formatFixed(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 600)
        decimals = 600;
    char buffer[1024]; // 309 integer digits, a sign, a point and 600 decimals fit
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

std::string getTimeStamp()
{
    // Month names are written in English whatever the user's locale, so the
    // stamps in logs and files read the same on every machine.
    static const char* const months[12] = { "January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December" };
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buffer[80];
    std::snprintf(buffer, sizeof(buffer), "%02d-%s-%04d %02d:%02d:%02d", local.tm_mday,
        months[(local.tm_mon % 12 + 12) % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

// ---- the second set ----

namespace scanStrings {

static char messageBuffer[messageBufferSize];

char* formatMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* result = formatInto(messageBuffer, format, args);
    va_end(args);
    return result;
}

const std::string backslashStr = "\\";
const std::string slashStr = "/";
const std::string doubleBackslashStr = "\\\\";

std::string getFileName(const std::string& p) { return ::getFileName(p); }

std::string convertToBackslashes(const std::string& p) { return ::convertToBackslashes(p); }

std::string getFolderAndFileName(const std::string& p) { return ::getFolderAndFileName(p); }

} // namespace scanStrings
