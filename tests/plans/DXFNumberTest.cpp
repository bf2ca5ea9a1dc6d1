// The DXF reader's numbers and lines: real values read by the quick path
// for plain decimals give the very floats the general conversion gives, and
// lines come out alike wherever they fall against the read buffer.

#include "plans/DXFLineSource.h"
#include "plans/DXFNumber.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The reading every real value went through before the quick path.
float dxfNumberTestGeneralReal(std::string_view v)
{
    std::size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t'))
        ++i;
    if (i < v.size() && v[i] == '+' && !(i + 1 < v.size() && v[i + 1] == '-'))
        ++i;
    const std::string_view t = v.substr(i);
    double x = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), x);
    if (r.ec != std::errc() || !std::isfinite(x) || std::fabs(x) > FLT_MAX)
        return 0.0f;
    return static_cast<float>(x);
}

void dxfNumberTestExpectSame(const std::string& text)
{
    const float quick = dxfRealValue(text), general = dxfNumberTestGeneralReal(text);
    std::uint32_t a, b;
    std::memcpy(&a, &quick, 4);
    std::memcpy(&b, &general, 4);
    EXPECT_EQ(a, b) << '"' << text << "\" read " << quick << " instead of " << general;
    // Read in place as a line of a file: followed by its line end and the
    // next line, or by digits and a point that must not count.
    for (const char* after : {"\n 20\n", "\r\n", "12345678901234567890", ".5"}) {
        const std::string line = text + after + std::string(24, '\0');
        const float inLine = dxfRealValueOfLine(std::string_view(line.data(), text.size()));
        std::memcpy(&a, &inLine, 4);
        EXPECT_EQ(a, b) << '"' << text << "\" followed by \"" << after << "\" read " << inLine << " instead of "
                        << general;
    }
}

TEST(DxfNumber, RealValuesAreTheFloatsOfTheGeneralConversion)
{
    const char* const cases[] = {"0", "-0", "0.0", "-0.0", "1", "+1", "+-1", "--1", "-", "+", ".", "-.", ".5", "-.5",
        "5.", "1..5", "1.5.5", "  12.25", "\t-3.75", " + 2", "12abc", "1.5e3", "1.5E-3", "1e", "1.5e+", "2e400",
        "-2e400", "1e-400", "3.4028235e38", "3.4028236e38", "inf", "nan", "-inf", "0x10", "", "   ",
        "0.1", "0.2", "0.3", "1234567.8901", "9007199254740992", "9007199254740993", "9007199254740993.0",
        "1234567890123456789", "12345678901234567890", "0.0000000000000000000001", "0.00000000000000000000001",
        "123456789.0123456789", "340282346638528859811704183484516925440", "16777217", "16777217.0", "0.1e1",
        "1,5", "1 5", "00000000000000000001.5", "-99999.99995", "0.30000000000000004", "4.35", "2.675",
        "12345678", "123456789", "-12345678.", "0.12345678", "0.123456789", "12345678.12345678",
        "99999999.99999999", "-90071992.54740993", "1248.7500", "-0.0000", "00000000.00000001", "1.2.", "1-2",
        "12:5", "1/5", "9.9/", ":", "-.e1"};
    for (const char* c : cases)
        dxfNumberTestExpectSame(c);

    // Numbers as drawings write them: fixed and general formats, many sizes.
    std::mt19937_64 random(56);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 12), precision(0, 18);
    char text[64];
    for (int i = 0; i < 200000; ++i) {
        const double x = mantissa(random) * std::pow(10.0, exponent(random));
        const int p = precision(random);
        std::snprintf(text, sizeof text, i % 3 == 0 ? "%.*f" : (i % 3 == 1 ? "%.*g" : "%.*e"), p, x);
        dxfNumberTestExpectSame(text);
    }
    // And strings of a number's characters in any order.
    const char alphabet[] = "0123456789.-+eE \t";
    std::uniform_int_distribution<int> length(0, 24), pick(0, sizeof alphabet - 2);
    for (int i = 0; i < 200000; ++i) {
        std::string s(static_cast<std::size_t>(length(random)), ' ');
        for (char& c : s)
            c = alphabet[pick(random)];
        dxfNumberTestExpectSame(s);
    }
}

// Decimals exactly halfway between two floats, and a last digit either side
// of halfway, where a quotient computed other than by the division would
// round to the other float: (2k + 1) / 2^(s + 1) for 24-bit k, written
// with s + 1 fraction digits (and zeros after them).
TEST(DxfNumber, DecimalsHalfwayBetweenFloatsRoundAsTheGeneralConversion)
{
    std::mt19937_64 random(5656);
    std::uniform_int_distribution<std::uint64_t> mantissa(std::uint64_t(1) << 23, (std::uint64_t(1) << 24) - 1);
    char text[64];
    for (int s = -1; s <= 12; ++s)
        for (int i = 0; i < 3000; ++i) {
            const std::uint64_t odd = 2 * mantissa(random) + 1;
            if (s < 0) { // odd integers above 2^24 lie halfway
                std::snprintf(text, sizeof text, "%llu%s", static_cast<unsigned long long>(odd), i % 2 ? ".0" : "");
                dxfNumberTestExpectSame(text);
                continue;
            }
            std::uint64_t scaled = odd;
            for (int k = 0; k <= s; ++k)
                scaled *= 5; // odd / 2^(s+1) = odd * 5^(s+1) / 10^(s+1)
            const std::uint64_t ten = static_cast<std::uint64_t>(std::pow(10.0, s + 1) + 0.5);
            for (const std::int64_t nudge : { 0, -1, 1 }) {
                const std::uint64_t n = scaled + static_cast<std::uint64_t>(nudge);
                std::snprintf(text, sizeof text, "%s%llu.%0*llu%s", i % 3 == 0 ? "-" : "",
                    static_cast<unsigned long long>(n / ten), s + 1, static_cast<unsigned long long>(n % ten),
                    i % 4 == 0 ? "00" : "");
                dxfNumberTestExpectSame(text);
            }
        }
}

// Point decimals of up to 7 and 8 digits written next to the points
// halfway between two floats, the nearest the quick reading's product can
// come to a float other than the division's: each with 1 to 8 fraction
// digits, and its last digit moved either way.
TEST(DxfNumber, PointDecimalsNearHalfwayRoundAsTheGeneralConversion)
{
    std::mt19937_64 random(565656);
    std::uniform_real_distribution<double> exponent(-3.0, 7.0);
    char text[64];
    for (int i = 0; i < 20000; ++i) {
        const float f = static_cast<float>(std::pow(10.0, exponent(random)));
        const double halfway = (static_cast<double>(f) + std::nextafter(f, 2 * f)) / 2;
        for (int k = 1; k <= 8; ++k) {
            const int n = std::snprintf(text, sizeof text, "%s%.*f", i % 2 ? "-" : "", k, halfway);
            for (int nudge = -2; nudge <= 2; ++nudge) {
                std::string s(text, static_cast<std::size_t>(n));
                char& last = s.back();
                const int digit = last - '0' + nudge;
                if (digit < 0 || digit > 9)
                    continue;
                last = static_cast<char>('0' + digit);
                dxfNumberTestExpectSame(s);
            }
        }
    }
}

TEST(DxfNumber, GroupCodesAndIntegers)
{
    struct Case {
        const char* text;
        int code, value;
    } const cases[] = {{"  0", 0, 0}, {" 10", 10, 10}, {"1071", 1071, 1071}, {"-5", -5, -5}, {"+7", 7, 7},
        {"", 0, 0}, {"abc", 0, 0}, {" 62x", 62, 62}, {"99999999999", -1, 2147483647},
        {"-99999999999", -1, -2147483647 - 1}, {"\t 8", 8, 8}, {"1234", 1234, 1234}, {"12345", 12345, 12345},
        {" 1234 ", 1234, 1234}, {"   ", 0, 0}, {"  -0", 0, 0}, {"1001", 1001, 1001}, {"  1071x", 1071, 1071},
        {" 2147483647", -1, 2147483647}, {"2147483646", 2147483646, 2147483646}};
    for (const Case& c : cases) {
        EXPECT_EQ(dxfGroupCode(c.text), c.code) << c.text;
        EXPECT_EQ(dxfIntValue(c.text), c.value) << c.text;
    }
}

// Lines of every length around the buffer's size (256 KiB), with LF and CR
// LF ends, a line end split between two buffers, and a last line without
// an end.
TEST(DxfNumber, LinesAreSplitAlikeWhereverTheBufferEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("lines.dxf").toStdString();
    const std::size_t bufferSize = 1 << 18;
    std::vector<std::string> lines;
    std::string file;
    const auto add = [&](std::string line, bool crlf) {
        file += line;
        file += crlf ? "\r\n" : "\n";
        lines.push_back(std::move(line));
    };
    add("  0", false);
    add(std::string(bufferSize - file.size() - 1, 'a'), true); // its CR ends the first buffer
    add("second", true);
    add(std::string(bufferSize * 2 + 17, 'b'), false); // longer than two buffers
    add("", true);
    add("", false);
    while (file.size() < bufferSize * 4 - 1)
        add("x", false); // the LF of the last of these ends a buffer
    add("\r", true); // a CR of its own before the CR LF
    file += "last";
    lines.push_back("last");

    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);

    DXFLineSource source;
    ASSERT_TRUE(source.open(path));
    std::string_view line;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const DXFLineSource::Status s = source.readLine(line);
        ASSERT_EQ(s, i + 1 == lines.size() ? DXFLineSource::Unterminated : DXFLineSource::Terminated) << i;
        ASSERT_EQ(line, lines[i]) << i;
    }
    EXPECT_EQ(source.readLine(line), DXFLineSource::NoLine);

    // The same lines two at a time wherever both are already indexed, one at
    // a time elsewhere, as the reader takes them.
    DXFLineSource pairs;
    ASSERT_TRUE(pairs.open(path));
    std::vector<std::string> got;
    std::string_view first, second;
    for (;;) {
        if (pairs.readTwoIndexed(first, second)) {
            got.emplace_back(first);
            got.emplace_back(second);
        } else if (pairs.readLine(first) != DXFLineSource::NoLine) {
            got.emplace_back(first);
        } else {
            break;
        }
    }
    EXPECT_EQ(got, lines);
}

// The line ends indexed many at a time are the ones memchr finds one after
// the other: for every length up to past three of the index's 64-byte
// steps, among bytes next to LF's value, with the high bit set, zero and CR,
// LFs alone, in runs and at the last byte, and LFs in the padding after the
// bytes that must not count.
TEST(DxfNumber, LineEndsIndexedManyAtATimeAreMemchrs)
{
    const char nearLf[] = { '\x0b', '\x09', '\x8a', '\x00', '\xff', '\r', 'a', '\x01', '\x80', '\x0a' ^ '\x01' };
    std::mt19937 random(56);
    std::vector<char> bytes(200 + DXFLineSource::Padding);
    std::vector<std::uint32_t> found(bytes.size() + 8);
    for (std::size_t n = 0; n <= 200; ++n)
        for (int round = 0; round < 40; ++round) {
            for (char& c : bytes)
                c = nearLf[random() % sizeof nearLf];
            const int lfs = round % 4 == 0 ? 0 : static_cast<int>(random() % (round % 4 == 3 ? 60 : 4));
            for (int k = 0; k < lfs && n > 0; ++k)
                bytes[random() % n] = '\n';
            if (round % 5 == 1 && n > 0)
                bytes[n - 1] = '\n';
            for (std::size_t k = n; k < bytes.size(); ++k)
                if (random() % 3 == 0)
                    bytes[k] = '\n';
            std::vector<std::uint32_t> want;
            for (const char* p = bytes.data(); (p = static_cast<const char*>(
                                                    std::memchr(p, '\n', bytes.data() + n - p))) != nullptr;
                 ++p)
                want.push_back(static_cast<std::uint32_t>(p - bytes.data()));
            const std::size_t count = DXFLineSource::indexLineEnds(bytes.data(), n, found.data());
            ASSERT_EQ(std::vector<std::uint32_t>(found.begin(), found.begin() + static_cast<long>(count)), want)
                << n << ' ' << round;
        }
}

} // namespace
