/*
 * Tests text helpers: message formatting, path parts, splitting, replacing, number texts, time
 * stamps and UTF-8 detection. Many tests run a table of inputs and expected texts, and print the
 * input when a row fails. Paths are given with backslashes and with slashes, since the helpers
 * accept both on any platform. formatMessage returns a pointer to a buffer that its next call
 * overwrites, while the functions in scanStrings use a buffer of their own.
 */
#include "math/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

TEST(StringsTest, FormatMessageOverwritesItsBuffer)
{
    const char* first = formatMessage("Could not open file '%s' ", "a.qjc");
    EXPECT_STREQ(first, "Could not open file 'a.qjc' ");
    const char* second = formatMessage("%d of %d", 3, 7);
    // Both calls return the same buffer, so a caller has to copy a text it wants to keep beyond
    // the next call.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "3 of 7");
}

TEST(StringsTest, FormatMessageCutsOverlongText)
{
    const std::string longArg(10000, 'x');
    const char* text = formatMessage("<%s>", longArg.c_str());
    // One char of the buffer is left for the terminator; the rest of the text is cut off without
    // an error.
    EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(messageBufferSize - 1));
    EXPECT_EQ(text[0], '<');
    EXPECT_EQ(text[1], 'x');
    // The second set is unharmed by an overlong text in the first.
    const char* other = scanStrings::formatMessage("%s", "kept");
    formatMessage("%s", longArg.c_str());
    EXPECT_STREQ(other, "kept");
}

TEST(StringsTest, TheTwoSetsHaveSeparateBuffers)
{
    const char* a = formatMessage("first %d", 1);
    const char* b = scanStrings::formatMessage("second %d", 2);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, "first 1");
    EXPECT_STREQ(b, "second 2");
    EXPECT_EQ(scanStrings::getFileName("D:\\d\\s.qjc"), "s.qjc");
    EXPECT_EQ(scanStrings::convertToBackslashes("a/b"), "a\\b");
    EXPECT_EQ(scanStrings::getFolderAndFileName("D:\\scans\\site1\\s01.qjc"), "site1\\s01.qjc");
    EXPECT_EQ(scanStrings::backslashStr, "\\");
}

TEST(StringsTest, SeparatorStrings)
{
    EXPECT_EQ(backslashStr, "\\");
    EXPECT_EQ(slashStr, "/");
    EXPECT_EQ(doubleBackslashStr, "\\\\");
}

TEST(StringsTest, PathParts)
{
    struct Case {
        const char* path;
        const char* directory;
        const char* file;
        const char* base;
        const char* extension;
    };
    // The directory keeps its final separator, so directory and file name together give the path
    // again. The extension comes without its dot and starts after the last one: "scan.old.qjc" has
    // the base "scan.old". The last separator counts, whichever of the two kinds it is.
    const Case cases[] = {
        { "scan.qjc", "", "scan.qjc", "scan", "qjc" },
        { "D:\\d\\scan.old.qjc", "D:\\d\\", "scan.old.qjc", "scan.old", "qjc" },
        { "/home/u/scans/s01.qjc", "/home/u/scans/", "s01.qjc", "s01", "qjc" },
        { "C:/mixed\\dir/f.txt", "C:/mixed\\dir/", "f.txt", "f", "txt" },
        // A dot in a folder name is not an extension.
        { "D:\\x.y\\z", "D:\\x.y\\", "z", "z", "" },
        { "/data/v1.2/scan", "/data/v1.2/", "scan", "scan", "" },
        { "noext", "", "noext", "noext", "" },
        { "D:\\dir\\", "D:\\dir\\", "", "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(getFileName(c.path), c.file) << c.path;
        EXPECT_EQ(getBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(getExtension(c.path), c.extension) << c.path;
    }
}

TEST(StringsTest, ChangeExtensionActsOnTheFileNameOnly)
{
    // The new extension is passed with its dot. It is appended where the file name has none, and a
    // dot in a folder name does not count as one.
    EXPECT_EQ(changeExtension("D:\\d\\scan", ".qjc"), "D:\\d\\scan.qjc");
    EXPECT_EQ(changeExtension("D:\\d.x\\scan", ".qjc"), "D:\\d.x\\scan.qjc");
    EXPECT_EQ(changeExtension("scan.qjs", ".qjc"), "scan.qjc");
    EXPECT_EQ(changeExtension("/a.b/scan", ".qjc"), "/a.b/scan.qjc");
    EXPECT_EQ(changeExtension("/a.b/scan.old.qjs", ".qjc"), "/a.b/scan.old.qjc");
}

TEST(StringsTest, ConvertParentFolderAndLastComponent)
{
    EXPECT_EQ(convertToBackslashes("a/b/c"), "a\\b\\c");
    // The cast is needed to choose the overload for C strings; null is treated as an empty text.
    EXPECT_EQ(convertToBackslashes(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(convertToBackslashes(""), "");

    // Takes off the file name and one folder. Where no folder is left to take off, as in
    // "D:\\f.txt", the result is empty.
    EXPECT_EQ(getParentDirectory("D:\\a\\b\\f.txt"), "D:\\a\\");
    EXPECT_EQ(getParentDirectory("D:/a/b/f.txt"), "D:/a/");
    EXPECT_EQ(getParentDirectory("/a/b/f.txt"), "/a/");
    EXPECT_EQ(getParentDirectory("D:\\f.txt"), "");
    EXPECT_EQ(getParentDirectory("f.txt"), "");

    EXPECT_EQ(getFolderAndFileName("D:\\scans\\site1\\s01.qjc"), "site1\\s01.qjc");
    EXPECT_EQ(getFolderAndFileName("/scans/site1/s01.qjc"), "site1/s01.qjc");
    // A file directly below the drive has no folder name, so "." stands in for it, followed by the
    // kind of separator the path uses.
    EXPECT_EQ(getFolderAndFileName("D:\\s01.qjc"), ".\\s01.qjc");
    EXPECT_EQ(getFolderAndFileName("D:/s01.qjc"), "./s01.qjc");
    EXPECT_EQ(getFolderAndFileName("site\\s01.qjc"), "site\\s01.qjc");
    EXPECT_EQ(getFolderAndFileName("s01.qjc"), "");
    // In spite of its name, getFolderName gives the file name as well.
    EXPECT_EQ(getFolderName("D:\\scans\\site1\\s01.qjc"), "site1\\s01.qjc");

    // A separator at the end is passed over first, so a folder gives its name with or without it.
    EXPECT_EQ(getLastPathComponent("a\\b\\"), "b");
    EXPECT_EQ(getLastPathComponent("a\\b"), "b");
    EXPECT_EQ(getLastPathComponent("abc\\"), "abc");
    EXPECT_EQ(getLastPathComponent("/x/y/"), "y");
    EXPECT_EQ(getLastPathComponent("abc"), "abc");
}

TEST(StringsTest, RelativeDirectory)
{
    // The first path names a file, and the result leads from its folder to the folder of the
    // second. Both share D:\a, so one step up from b and then down to c/d. The result has slashes,
    // whatever the input has.
    EXPECT_EQ(relativeDirectory("D:\\a\\b\\x.ovr", "D:\\a\\c\\d\\y.qjc"), "../c/d/");
    // An empty result stands for the same folder, but also for no relative path, as below; a
    // caller cannot tell the two apart from the result alone.
    EXPECT_EQ(relativeDirectory("D:\\a\\b\\x.ovr", "D:\\a\\b\\y.qjc"), "");
    EXPECT_EQ(relativeDirectory("D:\\a\\x.ovr", "D:\\a\\b\\c\\y.qjc"), "b/c/");
    // Only /p is shared, so a and b take two steps up.
    EXPECT_EQ(relativeDirectory("/p/a/b/x.ovr", "/p/c/y.qjc"), "../../c/");
    EXPECT_EQ(relativeDirectory("D:/a/b/x.ovr", "D:\\a\\c\\y.qjc"), "../c/");
    // No relative path between drives, servers, or a drive and no drive.
    EXPECT_EQ(relativeDirectory("D:\\a\\x.ovr", "E:\\a\\y.qjc"), "");
    EXPECT_EQ(relativeDirectory("D:\\a\\x.ovr", "\\a\\y.qjc"), "");
    EXPECT_EQ(relativeDirectory("\\\\srv1\\share\\x.ovr", "\\\\srv2\\share\\y.qjc"), "");
    // On the same server and share a relative path exists again.
    EXPECT_EQ(relativeDirectory("\\\\srv1\\share\\a\\x.ovr", "\\\\srv1\\share\\b\\y.qjc"), "../b/");
}

TEST(StringsTest, EndsWithNoCase)
{
    EXPECT_TRUE(endsWithNoCase("SCAN.QJC", ".qjc"));
    // The ending is longer than the text here, which has to give false and not a read before its
    // start.
    EXPECT_FALSE(endsWithNoCase("qjc", "scan.qjc"));
    EXPECT_TRUE(endsWithNoCase("anything", ""));
    EXPECT_FALSE(endsWithNoCase("scan.qjs", ".qjc"));
}

TEST(StringsTest, SplitString)
{
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    // Each char of ",;" separates fields. Empty fields are kept, also at either end, so n
    // separators give n + 1 fields and an empty text gives one empty field. A carriage return at
    // the end of the line is dropped.
    const Case cases[] = {
        { "1,2\r", { "1", "2" } },
        { ",a", { "", "a" } },
        { "a,,b", { "a", "", "b" } },
        { "a,", { "a", "" } },
        { "", { "" } },
        { "plain", { "plain" } },
        { "x;y,z", { "x", "y", "z" } },
    };
    // The old entry must vanish: splitString replaces the contents of the vector and does not
    // append.
    std::vector<std::string> fields = { "stale" };
    for (const Case& c : cases) {
        splitString(fields, c.text, ",;");
        EXPECT_EQ(fields, c.fields) << c.text;
    }
}

TEST(StringsTest, SplitStringEscaped)
{
    std::vector<std::string> fields;
    splitStringEscaped(fields, "a\\,b,c", ",", '\\');
    EXPECT_EQ(fields, (std::vector<std::string> { "a,b", "c" }));
    // The first comma is escaped and becomes text; the second separates, which leaves an empty
    // last field.
    splitStringEscaped(fields, "\\,,", ",", '\\');
    EXPECT_EQ(fields, (std::vector<std::string> { ",", "" }));
    // An escape character before anything else stays.
    splitStringEscaped(fields, "a\\b,c\r", ",", '\\');
    // Unlike splitString, this function keeps a carriage return at the end.
    EXPECT_EQ(fields, (std::vector<std::string> { "a\\b", "c\r" }));
}

TEST(StringsTest, TextReplacements)
{
    EXPECT_EQ(stripCarriageReturn("line\r\n"), "line");
    EXPECT_EQ(stripCarriageReturn("line"), "line");
    // Each listed char is replaced once; the dashes put in are not searched again, or the text
    // would grow without end.
    EXPECT_EQ(replaceAllOf("a-b_c", "-_", "--"), "a--b--c");
    EXPECT_EQ(spacesToUnderscores("a b  c"), "a_b__c");
    const std::string repl[2] = { "1", "22" };
    // repl runs parallel to the chars: a becomes "1" and b becomes "22".
    EXPECT_EQ(replaceChars("abcab", "ab", repl), "122c122");
    // The ampersand of an inserted "&lt;" must not be escaped again.
    EXPECT_EQ(escapeXml("a<b & 'c'"), "a&lt;b &amp; &apos;c&apos;");
    EXPECT_EQ(escapeXml("\">"), "&quot;&gt;");
    EXPECT_EQ(countChar("a\\b\\c", '\\'), 2);
    EXPECT_EQ(countChar(std::string("aaa"), 'a'), 3);
    EXPECT_EQ(countChar(static_cast<const char*>(nullptr), 'a'), 0);
}

TEST(StringsTest, NumberTextsIgnoreTheLocale)
{
    EXPECT_EQ(intToString(-405), "-405");
    EXPECT_EQ(intToString(0), "0");
    // The one int whose positive counterpart does not fit into an int, so negating it first would
    // overflow.
    EXPECT_EQ(intToString(INT_MIN), "-2147483648");
    EXPECT_EQ(formatFixed(1.0 / 3, 3), "0.333");
    // -2.5 is exact in binary, and the tie goes to the even digit: -2, not -3.
    EXPECT_EQ(formatFixed(-2.5, 0), "-2");
    EXPECT_EQ(formatFixed(12.0, 4), "12.0000");
    // A locale with a decimal comma must not change the text.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text behind the pointer.
    const std::string saved = old ? old : "C";
    // Null means that this locale is not installed; the check is then passed over.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(formatFixed(1.5, 1), "1.5");
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
}

TEST(StringsTest, TimeStampShape)
{
    const std::string stamp = getTimeStamp();
    // dd-Month-yyyy hh:mm:ss
    ASSERT_GE(stamp.size(), 20u);
    EXPECT_EQ(stamp[2], '-');
    const auto secondDash = stamp.find('-', 3);
    ASSERT_NE(secondDash, std::string::npos);
    EXPECT_EQ(stamp[secondDash + 5], ' ');
    EXPECT_EQ(stamp[stamp.size() - 3], ':');
    EXPECT_EQ(stamp[stamp.size() - 6], ':');
}

// UTF-8 as the standard has it; anything else is read as Latin-1, byte for
// byte, and so no byte is lost.
TEST(StringsTest, Utf8IsToldFromLatin1)
{
    struct Case {
        const char* what;
        std::string text;
        bool utf8;
    };
    // The bytes before an "e" are written in octal, as in "\374e": a hexadecimal escape would take
    // the e as one more digit. The invalid rows cover sequences cut short, longer than needed, in
    // the surrogate range and beyond the last code point.
    const Case cases[] = {
        { "ASCII", "Valve A, <b>&", true },
        { "two bytes", "Gr\xc3\274e", true },
        { "three bytes", "\xe9\x85\x8d\xe7\xae\xa1 \xe2\x82\xac", true },
        { "four bytes", "\xf0\x9f\x98\x80", true },
        { "largest", "\xf4\x8f\xbf\xbf", true },
        { "Latin-1", "Gr\374e", false },
        { "cut short", "\xe2\x82", false },
        { "overlong two", "\xc0\xaf", false },
        { "overlong three", "\xe0\x80\xaf", false },
        { "overlong four", "\xf0\x80\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lone continuation", "\x80", false },
        { "bad continuation", "\xe2\x28\xa1", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isValidUtf8(c.text), c.utf8);
        const std::string converted = utf8OrLatin1ToUtf8(c.text);
        EXPECT_TRUE(isValidUtf8(converted));
        // Valid text passes unchanged. Otherwise each byte from 0x80 up becomes two:
        // "\xe2\x28\xa1" has two of them and grows from 3 bytes to 5.
        if (c.utf8)
            EXPECT_EQ(converted, c.text);
        else
            EXPECT_EQ(converted.size(), c.text.size() + std::count_if(c.text.begin(), c.text.end(), [](char ch) {
                return static_cast<unsigned char>(ch) >= 0x80;
            }));
    }
    // The byte \374 starts no UTF-8 sequence, so the whole text is read as Latin-1, not just that
    // byte.
    EXPECT_EQ(utf8OrLatin1ToUtf8("Gr\374e \xe4\xa9\xff"), "Grüe ä©ÿ");
}

TEST(StringsTest, CountWithCommasGroupsDigitsByThrees)
{
    // 999 and 1000 lie on either side of the first comma; the last number is the largest of 64
    // bits, with 20 digits and 6 commas.
    const std::pair<unsigned long long, const char*> cases[] = { { 0, "0" }, { 999, "999" }, { 1000, "1,000" },
        { 30000, "30,000" }, { 1234567, "1,234,567" }, { 18446744073709551615ull, "18,446,744,073,709,551,615" } };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(countWithCommas(count), text) << count;
}
