/*
 * Turns lengths held in metres into text and reads typed sizes back into numbers. Both length
 * formatters print metres directly and hand the feet-inch kinds to one shared helper, which splits
 * the inches into feet, whole inches and a fraction. The functions that answer a C string each
 * keep it in a static string of their own, so a caller must copy the text before calling the same
 * function again, and calls from several threads would disturb each other. The readers of typed
 * sizes rest on two number parsers that accept a leading numeric part.
 */
#include "services/LengthUnits.h"

#include "services/ServicesTrace.h"

#include "math/Strings.h"

#include <QLabel>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace {

constexpr double inchesPerMetre = 39.37007874015748;
// Added to every length in inches before it is split, so that a length that
// is a whole number of inches in metres does not print as x.99999.
constexpr double inchBias = 0.00001;
constexpr double oneTwelfth = 0.08333333333333333;
// A fraction of an inch above this counts as a full inch. It lies just under 31/32 (0.96875),
// midway between 15/16 and 1; smaller fractions are rounded down to a sixteenth.
constexpr double carryFraction = 0.96874;

std::string printfText(const char* format, double value)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < 0)
        return std::string();
    // snprintf answers the length without the closing null, so n equal to the buffer size already
    // means a lost character; hence the strict comparison.
    if (n < static_cast<int>(sizeof buffer))
        return std::string(buffer, static_cast<size_t>(n));
    // Too long for the small buffer (a huge length): format again at full size.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, value);
    // The extra byte was only room for the closing null and must not stay in the string.
    big.resize(static_cast<size_t>(n));
    return big;
}

// Takes a double so that a number of feet beyond the range of int still prints in full. The value
// must already be whole, since %.0f would round it.
std::string intText(double wholeNumber)
{
    return printfText("%.0f", wholeNumber);
}

std::string numberText(double value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

// Shared by formatLength and formatLengthString for the feet-inch kinds.
// keepLoneSign: the string form writes "-0\"" for a negative length that
// rounds to nothing, the buffer form drops the sign.
std::string feetInchText(double metres, int ioUnits, bool keepLoneSign)
{
    // Worked example for 2 m: 78.74017 inches give feet 6 and rest 6.74017. Kind 1 writes 6'6.74";
    // kind 2 has whole inches 6 and fraction 0.74017, which is 11 sixteenths, and writes 6'
    // 6-11/16".
    const double b = metres * inchesPerMetre + inchBias;
    if (!std::isfinite(b))
        return "0\"";
    // The sign is dropped here and taken from b instead, because a length under one foot has zero
    // feet and could not carry it.
    double feet = std::fabs(std::trunc(b * oneTwelfth));
    const double rest = std::fabs(std::fabs(b) - 12.0 * feet);
    const bool negative = b < 0.0;

    auto feetPart = [&](double f) {
        if (f != 0.0)
            return (negative ? "-" : "") + intText(f) + "'";
        // Without feet the sign is still returned, so that it stands before the inches.
        return std::string(negative ? "-" : "");
    };

    if (ioUnits == ioUnitsFeetDecimalInches) {
        std::string text = feetPart(feet);
        if (rest >= 0.01)
            text += printfText("%.2f", rest);
        else if (rest > 0.005)
            text += "0.01";
        else
            text += "0.00";
        return text + "\"";
    }

    double wholeInches = std::trunc(rest);
    double fraction = rest - wholeInches;
    // The carry has to come before the split into feet and inches. For -0.3048 m, b is -11.99999:
    // feet 0, whole inches 11, fraction 0.99999. The carry makes 12 inches, the next lines turn
    // them into 1 foot and 0 inches, and the text is -1'.
    if (fraction > carryFraction) {
        fraction = 0.0;
        wholeInches += 1.0;
    }
    feet += std::floor(wholeInches / 12.0);
    const int inches = static_cast<int>(std::fmod(wholeInches, 12.0));

    std::string text = feetPart(feet);
    const bool feetWritten = feet != 0.0;
    if (inches != 0) {
        if (feetWritten)
            text += " ";
        text += std::to_string(inches);
    }
    const std::string sixteenths = getVulgarFraction16ths(fraction);
    if (!sixteenths.empty()) {
        if (inches != 0)
            text += "-";
        text += sixteenths;
    }
    if (inches != 0 || !sixteenths.empty())
        text += "\"";
    // With nothing written, text is empty or a lone minus sign. For -0.001 m the rest is 0.039
    // inch, below one sixteenth, so the zero is written here.
    if (!feetWritten && inches == 0 && sixteenths.empty())
        text = (keepLoneSign && negative ? "-0\"" : "0\"");
    return text;
}

} // namespace

// Blanks and the sign are handled by hand because std::from_chars accepts neither leading white
// space nor a plus sign.
double plainAtof(const std::string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars would take a minus sign itself, so a second sign has to be refused before it is
    // called.
    if (p < end && (*p == '+' || *p == '-'))
        return 0.0; // "--1" has no numeric part
    double value = 0.0;
    // Reads the longest numeric start and stops there, so "12abc" gives 12; the decimal mark is a
    // point in any locale.
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // atof gives ±HUGE_VAL on overflow and 0 on underflow.
        value = std::strtod(p, nullptr);
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

int plainAtoi(const std::string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    long long value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Clamped rather than wrapped: a run of digits never gives a sign flip.
        if (value < 10000000000LL)
            value = value * 10 + (*p - '0');
        ++p;
    }
    // The sign is applied before the limits are checked, so that -2147483648 is reached exactly.
    // Larger sizes stop at the nearest int limit: 99999999999 gives 2147483647.
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return 2147483647;
    if (value < -2147483648LL)
        return static_cast<int>(-2147483648LL);
    return static_cast<int>(value);
}

const char* printUnits(int ioUnits)
{
    static std::string suffix;
    suffix.clear();
    switch (ioUnits) {
    case ioUnitsMetres:
        suffix = " m";
        return suffix.c_str();
    case ioUnitsFeetDecimalInches:
    case ioUnitsFeetSixteenths:
        return suffix.c_str();
    default:
        ServicesTrace::logLine("printUnits() ==> unknown IO units type !!");
        return nullptr;
    }
}

std::string withLengthUnit(const std::string& lengths)
{
    // The null for an unknown kind has to be caught, since adding a null pointer to a std::string
    // is undefined.
    const char* suffix = printUnits();
    return suffix ? lengths + suffix : lengths;
}

// Coordinates are formatted without a unit, which follows once after the bracket. An unknown kind
// gives empty coordinates and no suffix: "[, , ]".
std::string formatPositionString(double x, double y, double z, int ioUnits, int decimalPlaces)
{
    const char* suffix = printUnits(ioUnits);
    return "[" + formatLengthString(x, false, ioUnits, decimalPlaces) + ", "
        + formatLengthString(y, false, ioUnits, decimalPlaces) + ", "
        + formatLengthString(z, false, ioUnits, decimalPlaces) + "]" + (suffix ? suffix : "");
}

// The label may be null. It is marked before the kind is looked at, so an unknown kind marks it
// too but leaves its text alone.
void updateUnitsWidgets(QLabel* label, int ioUnits)
{
    // The label follows the units in force from now on (unitsInForceChanged).
    if (label)
        label->setProperty(lengthUnitsLabelProperty, true);
    switch (ioUnits) {
    case ioUnitsMetres:
        if (label)
            label->setText(QStringLiteral("m"));
        break;
    case ioUnitsFeetDecimalInches:
    case ioUnitsFeetSixteenths:
        if (label)
            label->setText(QString());
        break;
    default:
        ServicesTrace::logLine("OrvFunctionality::updateUnitsWidgets() ==> unknown IO units type !!");
        break;
    }
}

const char* const lengthUnitsLabelProperty = "orvLengthUnitsLabel";

const char* getVulgarFraction16ths(double x)
{
    static std::string text;
    // Casting NaN or infinity to int further down would be undefined, so both count as no
    // fraction.
    if (!std::isfinite(x))
        x = 0.0;
    if (x < 0.0) {
        ServicesTrace::logLine("Negative inch fraction (" + numberText(x)
                               + "): ignoring negative sign !! ");
        x = -x;
    }
    // Exactly 1 is let through and becomes 16/16, then 1/1; 1.25 becomes 0.25 and then 1/4.
    if (x > 1.0) {
        ServicesTrace::logLine("Inch fraction exceeds unity (" + numberText(x)
                               + "): taking only the mantissa !! ");
        x -= std::trunc(x);
    }
    text.clear();
    int top = static_cast<int>(std::floor(x * 16.0));
    int bottom = 16;
    // This return also protects the halving loop below, which would never end for a zero
    // numerator.
    if (top == 0)
        return text.c_str();
    const bool debug = ServicesTrace::numberGuardTracing();
    if (debug)
        ServicesTrace::logLine("getVulgarFraction16ths() ==> initially, top, bot = "
                               + std::to_string(top) + ", " + std::to_string(bottom) + ", "
                               + " ==> " + std::to_string(top) + "/" + std::to_string(bottom));
    // Halves both numbers until the numerator is odd: 8/16 becomes 4/8, 2/4 and then 1/2. As the
    // numerator is at most 16, the denominator stays at 1 or above.
    while (top % 2 == 0) {
        top /= 2;
        bottom /= 2;
    }
    text = std::to_string(top) + "/" + std::to_string(bottom);
    if (debug)
        ServicesTrace::logLine("getVulgarFraction16ths() ==> finally, top, bot = "
                               + std::to_string(top) + ", " + std::to_string(bottom) + ", "
                               + " ==> " + text);
    return text.c_str();
}

// The unit flag matters for metres only; feet-inch texts carry their marks either way. Metres have
// four decimals here, while the string form takes the number of places from its caller.
const char* formatLength(double metres, bool withUnit, int ioUnits)
{
    static std::string text;
    text.clear();
    switch (ioUnits) {
    case ioUnitsMetres:
        text = printfText("%.4f", metres);
        if (withUnit)
            text += " m";
        return text.c_str();
    case ioUnitsFeetDecimalInches:
    case ioUnitsFeetSixteenths:
        text = feetInchText(metres, ioUnits, false);
        return text.c_str();
    default:
        ServicesTrace::logLine("filterUnits() ==> unknown IO units type !!");
        return nullptr;
    }
}

std::string formatLengthString(double metres, bool withUnit, int ioUnits, int decimalPlaces)
{
    switch (ioUnits) {
    case ioUnitsMetres: {
        std::ostringstream s;
        // Keeps the decimal point and leaves out digit grouping whatever the global locale is.
        s.imbue(std::locale::classic());
        s.setf(std::ios::fixed, std::ios::floatfield);
        s.precision(decimalPlaces < 0 ? 0 : decimalPlaces);
        s << metres;
        if (withUnit)
            s << " m";
        return s.str();
    }
    case ioUnitsFeetDecimalInches:
        return feetInchText(metres, ioUnits, false);
    case ioUnitsFeetSixteenths:
        return feetInchText(metres, ioUnits, true);
    default:
        ServicesTrace::logLine("filterUnits() ==> unknown IO units type !!");
        return std::string();
    }
}

bool parseFractionText(const std::string& text, double* value)
{
    // Keyed by the exact text and never emptied. Refused texts are not stored, so they are split
    // again on each call.
    static std::map<std::string, double> cache;
    const auto known = cache.find(text);
    if (known != cache.end()) {
        if (value)
            *value = known->second;
        return true;
    }
    std::vector<std::string> fields;
    splitString(fields, text, " ");
    if (fields.size() > 2)
        return false;
    const std::string whole = fields.size() == 2 ? fields[0] : std::string();
    const std::string fractionPart = fields.size() == 2 ? fields[1] : fields[0];

    double result = 0.0;
    std::vector<std::string> parts;
    splitString(parts, fractionPart, "/");
    if (parts.size() == 1) {
        // Two fields without a slash, such as "1 2", are refused as ambiguous.
        if (!whole.empty())
            return false;
        result = plainAtof(parts[0]);
    } else {
        const double numerator = plainAtof(parts[0]);
        const double denominator = plainAtof(parts[1]);
        // "1 1/2" gives 1 + 1/2 = 1.5. With no whole part the empty text reads as 0, so "3/4"
        // gives 0.75. The test below keeps a zero denominator from being divided by.
        result = plainAtof(whole);
        if (denominator > 0.000001)
            result += numerator / denominator;
    }
    if (value)
        *value = result;
    cache.emplace(text, result);
    return true;
}

// Digits gather in pending until the next mark tells what they were. In 5' 6-3/8" the foot mark
// stores 5 feet, the hyphen 6 inches, the slash keeps 3 as numerator, and the inch mark turns 3/8
// into 6 sixteenths. Digits with no mark or blank after them set nothing. The output pointers are
// written untested and must not be null.
void parseFeetInchText(const std::string& text, bool* negative, int* feet, int* inches,
                       int* sixteenths)
{
    std::string pending;
    int numerator = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            if (!pending.empty()) {
                *inches = plainAtoi(pending);
                pending.clear();
            }
        } else if (c == '-') {
            if (i == 0) {
                *negative = true;
            } else if (!pending.empty()) {
                *inches = plainAtoi(pending);
                pending.clear();
            }
        } else if (c >= '0' && c <= '9') {
            pending += c;
        } else if (c == '\'') {
            if (!pending.empty()) {
                *feet = plainAtoi(pending);
                pending.clear();
            }
        } else if (c == '/') {
            if (!pending.empty()) {
                numerator = plainAtoi(pending);
                pending.clear();
            }
        } else if (c == '"') {
            if (!pending.empty()) {
                // A numerator seen earlier makes these digits a denominator; otherwise they are
                // whole inches. The cast rounds down: 1/3 is 5.33 sixteenths and stores 5.
                if (numerator != 0) {
                    const int denominator = plainAtoi(pending);
                    if (denominator != 0)
                        *sixteenths = static_cast<int>(
                            static_cast<double>(numerator) / denominator * 16.0);
                } else {
                    *inches = plainAtoi(pending);
                }
            }
        }
    }
}
