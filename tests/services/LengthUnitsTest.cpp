/*
 * Checks how lengths in metres are turned into text and how fraction and feet-inch texts are read
 * back. Formatting comes in two forms, one returning a character pointer and one a string, and
 * they differ for unknown kinds and for a lone minus sign. Complaints go to a log stream that the
 * tests redirect for a limited scope. Most tests walk a table of cases, with the input streamed
 * into the failure message to identify the row.
 */
#include "services/LengthUnits.h"

#include "math/Trace.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Captures the log stream for the life of the object.
struct LogCapture {
    // The log stream points into this object, so it must not be copied or moved while in use. The
    // destructor body runs before text is destroyed, so the logger never holds a dead stream. It
    // sets null, not the previous stream, so captures do not nest.
    std::ostringstream text;
    LogCapture() { setLogStream(&text); }
    ~LogCapture() { setLogStream(nullptr); }
};

} // namespace

TEST(LengthUnits, FormatLengthInEveryKind)
{
    struct Case {
        double metres;
        const char* metresText;
        const char* decimalInches;
        const char* sixteenths;
    };
    // Sixteenths are cut down, not rounded: 1.0 m is 39.37 inches, or 3 feet 3.37 inches, and 0.37
    // inch holds 5.92 sixteenths, giving 5/16. For -0.5 m, 0.685 inch holds 10.96 sixteenths;
    // 10/16 is reduced to 5/8.
    const Case cases[] = {
        {1.0, "1.0000 m", "3'3.37\"", "3' 3-5/16\""},
        {0.0254, "0.0254 m", "1.00\"", "1\""},
        {0.3048, "0.3048 m", "1'0.00\"", "1'"},
        // Just under a foot: decimal inches show 12.00 without carrying,
        // sixteenths carry the fraction up into the next foot.
        {0.30479, "0.3048 m", "12.00\"", "1'"},
        {1.5, "1.5000 m", "4'11.06\"", "4' 11\""},
        {-0.5, "-0.5000 m", "-1'7.69\"", "-1' 7-5/8\""},
        {-0.1, "-0.1000 m", "-3.94\"", "-3-7/8\""},
        {0.0, "0.0000 m", "0.00\"", "0\""},
        // A fraction above 31/32 of an inch is carried into the whole inch.
        {0.0254 * 2.98, "0.0757 m", "2.98\"", "3\""},
        // Below one sixteenth only the whole inches remain.
        {0.0254 * 5.05, "0.1283 m", "5.05\"", "5\""},
        // 12 whole inches after the carry become a foot.
        {0.0254 * 23.99, "0.6093 m", "1'11.99\"", "2'"},
        {3.048, "3.0480 m", "10'0.00\"", "10'"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(formatLength(c.metres, true, ioUnitsMetres), c.metresText) << c.metres;
        EXPECT_STREQ(formatLength(c.metres, true, ioUnitsFeetDecimalInches), c.decimalInches)
            << c.metres;
        EXPECT_STREQ(formatLength(c.metres, true, ioUnitsFeetSixteenths), c.sixteenths)
            << c.metres;
        // The string form gives the same text whenever something but the sign is written.
        EXPECT_EQ(formatLengthString(c.metres, false, ioUnitsFeetDecimalInches, 3),
                  c.decimalInches);
        // Neither the false flag nor the three digits change the inch texts: the foot and inch
        // marks stay, and decimal inches keep two places.
        EXPECT_EQ(formatLengthString(c.metres, false, ioUnitsFeetSixteenths, 3), c.sixteenths);
    }
    // For metres the flag does matter: false drops the unit.
    EXPECT_STREQ(formatLength(1.5, false, ioUnitsMetres), "1.5000");
}

TEST(LengthUnits, TinyNegativeLengthAndStringForms)
{
    // Rounds to nothing: the buffer form drops the lone sign, the string form keeps it.
    EXPECT_STREQ(formatLength(-0.0001, true, ioUnitsFeetSixteenths), "0\"");
    EXPECT_EQ(formatLengthString(-0.0001, true, ioUnitsFeetSixteenths, 3), "-0\"");
    EXPECT_STREQ(formatLength(-0.0001, true, ioUnitsFeetDecimalInches), "-0.00\"");
    // Decimal inches are rounded, so 0.007 shows as 0.01, whereas sixteenths are cut down.
    EXPECT_STREQ(formatLength(0.0254 * 0.007, true, ioUnitsFeetDecimalInches), "0.01\"");

    EXPECT_EQ(formatLengthString(1.23456, true, ioUnitsMetres, 2), "1.23 m");
    EXPECT_EQ(formatLengthString(1.23456, false, ioUnitsMetres, 0), "1");
    EXPECT_EQ(formatLengthString(-0.1, false, ioUnitsFeetDecimalInches, 2), "-3.94\"");
}

// A position in every kind: its three coordinates as lengths, and one unit
// after the brackets where the kind has one.
TEST(LengthUnits, APositionInEveryKind)
{
    // The digit count passed below shapes only the metres row. In the last row, 0.25 m is 9.84
    // inches, and 0.84 inch holds 13.48 sixteenths, hence 13/16.
    const struct {
        int kind;
        const char* text;
    } cases[] = {
        { ioUnitsMetres, "[1.50, -0.25, 0.00] m" },
        { ioUnitsFeetDecimalInches, "[4'11.06\", -9.84\", 0.00\"]" },
        { ioUnitsFeetSixteenths, "[4' 11\", -9-13/16\", 0\"]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPositionString(1.5, -0.25, 0.0, c.kind, 2), c.text) << c.kind;
}

TEST(LengthUnits, HugeLengthsNeverOverrunTheText)
{
    // Written without an exponent, 1e150 needs 151 digits before the point, so a small fixed
    // buffer would not do.
    const std::string big = formatLength(1e150, true, ioUnitsMetres);
    EXPECT_GT(big.size(), 150u);
    EXPECT_EQ(big.substr(big.size() - 7), ".0000 m");
    // The number of feet is far beyond any integer type here, so it has to be carried as a
    // floating-point value.
    const std::string feet = formatLength(1e200, true, ioUnitsFeetDecimalInches);
    EXPECT_GT(feet.size(), 200u);
    EXPECT_EQ(feet.back(), '"');
}

TEST(LengthUnits, UnknownKind)
{
    LogCapture log;
    // For an unknown kind the pointer form returns null and the string form an empty string, so
    // callers of the pointer form must check before using it.
    EXPECT_EQ(formatLength(1.0, true, 7), nullptr);
    EXPECT_EQ(formatLengthString(1.0, true, -1, 3), "");
    EXPECT_EQ(printUnits(3), nullptr);
    EXPECT_NE(log.text.str().find("filterUnits() ==> unknown IO units type !!\n"), std::string::npos);
    EXPECT_NE(log.text.str().find("printUnits() ==> unknown IO units type !!\n"), std::string::npos);
    EXPECT_STREQ(printUnits(0), " m");
    // Both inch kinds have an empty unit because their marks are already part of the number's
    // text.
    EXPECT_STREQ(printUnits(1), "");
    EXPECT_STREQ(printUnits(2), "");
}

TEST(LengthUnits, VulgarFractions)
{
    struct Case {
        double fraction;
        const char* text;
        // Null means the call must log nothing at all, as the whole log is compared.
        const char* logged;
    };
    // 0.06 holds 0.96 sixteenths, which is cut to none and gives an empty text. 0.999 holds 15.98
    // and stays at 15/16, so this function does no carrying; only an exact 1.0 gives 16/16,
    // reduced to 1/1.
    const Case cases[] = {
        {0.5, "1/2", nullptr},
        {0.75, "3/4", nullptr},
        {5.0 / 16.0, "5/16", nullptr},
        {0.06, "", nullptr},
        {1.0, "1/1", nullptr},
        {0.999, "15/16", nullptr},
        {-0.25, "1/4", "Negative inch fraction (-0.25): ignoring negative sign !! \n"},
        {2.75, "3/4", "Inch fraction exceeds unity (2.75): taking only the mantissa !! \n"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_STREQ(getVulgarFraction16ths(c.fraction), c.text) << c.fraction;
        EXPECT_EQ(log.text.str(), c.logged ? c.logged : "") << c.fraction;
    }
}

TEST(LengthUnits, FractionTraceUnderDebugFlag)
{
    LogCapture log;
    numberFirewallDebug = true;
    getVulgarFraction16ths(0.5);
    // The flag is global. Left on, its trace lines would break the exact log comparisons of other
    // tests.
    numberFirewallDebug = false;
    EXPECT_EQ(log.text.str(), "getVulgarFraction16ths() ==> initially, top, bot = 8, 16,  ==> 8/16\n"
                              "getVulgarFraction16ths() ==> finally, top, bot = 1, 2,  ==> 1/2\n");
}

TEST(LengthUnits, ParseFractionText)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // A true result does not prove that a number was read: "abc", an empty text and a zero
    // denominator all succeed with 0. Refused are two numbers without a slash and a double space,
    // and then the value keeps its -7.0 marker. In "2 3/4/9" the part after the second slash is
    // ignored, giving 2 + 0.75.
    const Case cases[] = {
        {"1 1/2", true, 1.5},  {"3/4", true, 0.75},     {"2.5", true, 2.5},
        {"1 2", false, -7.0},  {"1  1/2", false, -7.0}, {"1/0", true, 0.0},
        {"", true, 0.0},       {"abc", true, 0.0},      {"2 3/4/9", true, 2.75},
        {"3/4\r", true, 0.75}, {"-1/2", true, -0.5},
    };
    for (const auto& c : cases) {
        double value = -7.0;
        EXPECT_EQ(parseFractionText(c.text, &value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        // Asked again, the answer is the same (now from the cache).
        value = -7.0;
        // The marker was put back first, so a repeated answer has to write the value again, and a
        // refusal has to leave it alone again.
        EXPECT_EQ(parseFractionText(c.text, &value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(LengthUnits, ParseFeetInchText)
{
    struct Case {
        const char* text;
        bool negative;
        int feet, inches, sixteenths;
    };
    // Fractions are given in sixteenths, so 3/8 becomes 6 and 1/2 becomes 8. A part missing from
    // the text reads -1, not 0, and the sign is reported apart, leaving the feet positive.
    const Case cases[] = {
        {"5' 6-3/8\"", false, 5, 6, 6},
        {"-2' 11-1/2\"", true, 2, 11, 8},
        {"7\"", false, -1, 7, -1},
        {"3'", false, 3, -1, -1},
        {"1/0\"", false, -1, -1, -1},
        {"x y", false, -1, -1, -1},
    };
    for (const auto& c : cases) {
        bool negative = false;
        int feet = -1, inches = -1, sixteenths = -1;
        parseFeetInchText(c.text, &negative, &feet, &inches, &sixteenths);
        EXPECT_EQ(negative, c.negative) << c.text;
        EXPECT_EQ(feet, c.feet) << c.text;
        EXPECT_EQ(inches, c.inches) << c.text;
        EXPECT_EQ(sixteenths, c.sixteenths) << c.text;
    }
}

TEST(LengthUnits, PlainNumberReading)
{
    EXPECT_DOUBLE_EQ(plainAtof(" 2.5xyz"), 2.5);
    EXPECT_DOUBLE_EQ(plainAtof("-.5"), -0.5);
    EXPECT_DOUBLE_EQ(plainAtof("+3"), 3.0);
    EXPECT_DOUBLE_EQ(plainAtof("1e3"), 1000.0);
    EXPECT_DOUBLE_EQ(plainAtof("abc"), 0.0);
    // A second sign is not part of a number, so nothing is read and the result is 0.
    EXPECT_DOUBLE_EQ(plainAtof("--1"), 0.0);
    EXPECT_EQ(plainAtoi("42abc"), 42);
    EXPECT_EQ(plainAtoi("-7"), -7);
    // A value too large for an int stops at the largest one instead of wrapping round.
    EXPECT_EQ(plainAtoi("99999999999999"), 2147483647);
    EXPECT_EQ(plainAtoi(""), 0);
}
