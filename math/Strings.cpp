/*
 * Formats messages, cuts and rewrites text, checks and converts encodings, and turns numbers and
 * the clock into text. The two formatMessage functions share formatInto but write into separate
 * static buffers, so a result lasts until the next call of the same function. splitString passes
 * its text through stripCarriageReturn before cutting, and utf8OrLatin1ToUtf8 lets isValidUtf8
 * decide whether latin1ToUtf8 has to run.
 */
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
    // The return value is the length the full text would have had, so a cut text is not an error;
    // only a failed conversion is negative. Any buffer passed in must hold messageBufferSize
    // characters.
    const int written = std::vsnprintf(buffer, messageBufferSize, format, args);
    if (written < 0)
        buffer[0] = '\0';
    return buffer;
}

// An argument must not point into the buffer being written, so the result of one call cannot be an
// argument of the next.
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

bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    // Also keeps the unsigned subtraction below from wrapping round to a huge offset.
    if (suffix.size() > text.size())
        return false;
    const auto offset = text.size() - suffix.size();
    // tolower is undefined for negative values other than EOF, so bytes from 0x80 up are cast to
    // unsigned char first.
    for (std::string::size_type i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[offset + i]))
            != std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

// ---- text ----

void splitString(std::vector<std::string>& fields, const std::string& text, const std::string& separatorSet)
{
    // Emptied before text is read, so text must not be an element of fields.
    fields.clear();
    const std::string t = stripCarriageReturn(text);
    std::string::size_type start = 0;
    auto pos = t.find_first_of(separatorSet);
    // For "a,,b" start goes 0, 2, 3. After a trailing separator start equals t.size(), which
    // substr accepts, giving a last empty field.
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
            // The second test matters when the escape character is itself in separatorSet: it has
            // then already cut the field and is not in it, so there is nothing to overwrite.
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

std::string escapeSeparators(const std::string& text, const std::string& separators, char escape)
{
    std::string escaped;
    for (char c : text) {
        if (separators.find(c) != std::string::npos)
            escaped += escape;
        escaped += c;
    }
    return escaped;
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
    // Inserted text is not searched again, so replacement may itself contain characters of chars.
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
        // replacements must hold at least keys.size() strings, since k is its index; null leaves
        // the text as it is.
        if (k != std::string::npos && replacements)
            out += replacements[k];
        else
            out += c;
    }
    return out;
}

std::string escapeXml(const std::string& text)
{
    // In the order of the key characters below. The single pass means the & of an inserted entity
    // is not escaped again.
    static const std::string replacements[5] = { "&amp;", "&apos;", "&quot;", "&lt;", "&gt;" };
    return replaceChars(text, "&'\"<>", replacements);
}

bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0; // no overlong form
            else if (c == 0xED)
                high = 0x9F; // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F; // nothing past U+10FFFF
        } else {
            return false;
        }
        // The length test comes first so that p[1] is read only when it exists: with two bytes
        // left and more = 2, 2 <= 2 rejects the text.
        if (end - p <= more || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= more; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += more + 1;
    }
    return true;
}

std::string utf8OrLatin1ToUtf8(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    return latin1ToUtf8(text);
}

std::string latin1ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // The top two bits go into the first byte, the low six into the second: 0xE9 becomes
            // 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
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

std::string countWithCommas(unsigned long long count)
{
    std::string digits = std::to_string(count);
    // Right to left, so an insertion does not shift the places still to come: "1234567" gets
    // commas at 4, then at 1.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string intToString(int value)
{
    char buffer[16];
    // to_chars writes no terminating zero, so result.ptr marks the end.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string formatFixed(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    // The cap keeps the widest result at 309 + 1 + 1 + 600 = 911 characters.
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
    // tm_mon counts from 0 and tm_year from 1900. The double remainder keeps the month index in 0
    // to 11 even for a negative value.
    std::snprintf(buffer, sizeof(buffer), "%02d-%s-%04d %02d:%02d:%02d", local.tm_mday,
        months[(local.tm_mon % 12 + 12) % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

// ---- the second set ----

namespace scanStrings {

// Hides the file-level buffer of the same name inside this namespace.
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

} // namespace scanStrings
