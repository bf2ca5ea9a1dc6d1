#pragma once
// Small functions on std::string: printf-style message formatting, taking file
// paths apart, splitting text lines into fields, XML escaping, time stamps and
// number texts.
//
// Paths: the file-name functions forward to the program's one set of path
// helpers (platform/Paths.h): both '\' and '/' are read as separators, a dot in
// a folder name is never taken for an extension, and what is built is joined
// with '/'. To join a folder and a file name use orv::platform::joinPath.
//
// All functions take their arguments by value or const reference and return a
// new string; only the message buffers keep state (GUI thread only).

#include "platform/Paths.h"

#include <string>
#include <string_view>
#include <vector>

// Size of each message buffer, terminating zero included.
constexpr int messageBufferSize = 2560;

// printf-style formatting into one static buffer of messageBufferSize
// characters, returned. Each call overwrites the previous text: copy it before
// the next call. A text longer than the buffer is cut to fit.
char* formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Separator texts: one backslash, one slash, two backslashes.
extern const std::string backslashStr;
extern const std::string slashStr;
extern const std::string doubleBackslashStr;

// ---- paths ----
// The path functions are the program's one set in platform/Paths.h under the
// names this module has always had; see there for what each one answers.

// p up to and including its last separator; "" when it has none.
inline std::string getDirectory(const std::string& p) { return orv::platform::folderPart(p); }
// The part after the last separator; all of p when it has none.
inline std::string getFileName(const std::string& p) { return orv::platform::lastComponent(p); }
// getFileName(p) without the part from its last "."; the whole name when it has
// no ".".
inline std::string getBaseName(const std::string& p) { return orv::platform::baseName(p); }
// The part of the file name after its last "." ("" when the file name has no
// "."; a dot in a folder name does not count).
inline std::string getExtension(const std::string& p) { return orv::platform::extensionOf(p); }
// p with the file name's extension replaced by e (given with its dot, ".qjc");
// e appended when the file name has no ".".
inline std::string changeExtension(const std::string& p, const std::string& e)
{
    return orv::platform::changeExtension(p, e);
}
// Every "/" replaced by a backslash.
inline std::string convertToBackslashes(const std::string& p) { return orv::platform::toBackslashes(p); }
inline std::string convertToBackslashes(const char* p) // null or empty gives ""
{
    return p ? orv::platform::toBackslashes(p) : std::string();
}
// The folder above the file's folder, with its trailing separator
// (D:\a\b\f.txt gives D:\a\); "" when p has fewer than two separators.
inline std::string getParentDirectory(const std::string& p) { return orv::platform::parentFolder(p); }
// The file's folder name, a separator and the file name (D:\scans\site1\s01.qjc
// gives site1\s01.qjc); for a file in a drive's root "." and the part after the
// colon (D:\s01.qjc gives .\s01.qjc); all of p when it has one separator and no
// colon; "" when it has no separator.
inline std::string getFolderAndFileName(const std::string& p) { return orv::platform::folderAndFileName(p); }
// Another name callers know getFolderAndFileName by.
inline std::string getFolderName(const std::string& p) { return getFolderAndFileName(p); }
// The part after the last separator, a single trailing separator ignored
// (a\b\ and a\b both give b); all of p when it has none.
inline std::string getLastPathComponent(const std::string& p) { return orv::platform::lastPathComponent(p); }
// The folder of target written relative to the folder of base ("../c/d/" for
// base D:\a\b\x.ovr and target D:\a\c\d\y.qjc), "" for two files in one folder
// and when no relative path exists (different drives, different servers, one
// path with a drive and one without).
inline std::string relativeDirectory(const std::string& base, const std::string& target)
{
    return orv::platform::relativeFolder(base, target);
}
// True when text ends with suffix, ignoring case; an empty suffix matches.
bool endsWithNoCase(const std::string& text, const std::string& suffix);

// ---- text ----

// Cuts text (after stripCarriageReturn) at every character of separators into
// fields; empty fields are kept ("a,,b" gives a, "", b; "" gives one empty field).
void splitString(std::vector<std::string>& fields, const std::string& text, const std::string& separators);
// As splitString (without stripping a carriage return), but a separator right
// after the escape character does not cut, and such escape characters are
// removed from the fields ("a\,b,c" with "," and '\' gives "a,b" and "c").
void splitStringEscaped(
    std::vector<std::string>& fields, const std::string& text, const std::string& separators, char escape);
// The text as one field of such a list: the escape character put before
// every character of separators in it.
std::string escapeSeparators(const std::string& text, const std::string& separators, char escape);
// text without everything from its last carriage return on.
std::string stripCarriageReturn(const std::string& text);
// Every character of chars replaced by replacement.
std::string replaceAllOf(const std::string& text, const std::string& chars, const std::string& replacement);
// Every blank replaced by "_".
std::string spacesToUnderscores(const std::string& text);
// Each character of text found at index k of keys replaced by replacements[k].
std::string replaceChars(const std::string& text, const std::string& keys, const std::string* replacements);
// & ' " < > as &amp; &apos; &quot; &lt; &gt;
std::string escapeXml(const std::string& text);
// Whether the bytes are UTF-8 as the standard has it: no overlong forms, no
// surrogates, nothing past U+10FFFF, no sequence cut short.
bool isValidUtf8(std::string_view text);
// The text as UTF-8, the encoding the program keeps its texts in: valid
// UTF-8 as it stands, anything else read as Latin-1 (the encoding older
// programs wrote some of their texts in), so that no byte is lost.
std::string utf8OrLatin1ToUtf8(std::string_view text);
// ISO-8859-1 bytes as UTF-8, whatever they are.
std::string latin1ToUtf8(std::string_view text);
// Occurrences of c.
int countChar(const char* text, char c);
int countChar(const std::string& text, char c);
// Decimal text of an int.
std::string intToString(int value);
// A count as a reader reads it, its digits grouped by threes ("30,000").
std::string countWithCommas(unsigned long long count);
// Fixed notation with the given number of decimals, independent of the locale
// (1.0/3 with 3 gives "0.333").
std::string formatFixed(double value, int decimals);
// Local time now as "%d-%B-%Y %H:%M:%S".
std::string getTimeStamp();

// The second set used by the scan-image, scan-file and registration code: the
// same behaviour with a message buffer of its own, so a text formatted by one
// set is not overwritten by calls of the other.
namespace scanStrings {
char* formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
extern const std::string backslashStr;
extern const std::string slashStr;
extern const std::string doubleBackslashStr;
inline std::string getFileName(const std::string& p) { return ::getFileName(p); }
inline std::string convertToBackslashes(const std::string& p) { return ::convertToBackslashes(p); }
inline std::string getFolderAndFileName(const std::string& p) { return ::getFolderAndFileName(p); }
} // namespace scanStrings
