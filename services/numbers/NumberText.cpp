// How a typed text reads as a number: the characters each kind of field
// takes, the form checks of both steps and the reading of decimals, feet and
// inches and sixteenths into metres or the plain number.
#include "services/numbers/NumberText.h"

#include "services/LengthUnits.h"
#include "services/ServicesTrace.h"

#include <QChar>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

const char* const unknownUnitsMessage = "numberInputApplyGuard() ==> unknown IO units type !!";

namespace {

constexpr char inchMark = '"';
constexpr char feetMark = '\'';
constexpr size_t none = std::string::npos;

bool knownFeetInchKind(int ioUnits)
{
    return ioUnits == ioUnitsFeetDecimalInches || ioUnits == ioUnitsFeetSixteenths;
}

std::string allowedCharacters(bool isLength, int ioUnits, bool logUnknown)
{
    // Decimal numbers may carry an exponent, as users type them: 2e6, 1.5E-3.
    if (!isLength)
        return "0123456789-.eE+";
    switch (ioUnits) {
    case ioUnitsMetres:
        return "0123456789-.eE+";
    case ioUnitsFeetDecimalInches:
        return "0123456789-'\".";
    case ioUnitsFeetSixteenths:
        return "0123456789-'\"/ ";
    default:
        if (logUnknown)
            ServicesTrace::logLine(unknownUnitsMessage);
        return "0123456789-";
    }
}

template <typename T>
std::string str(const T& value)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

bool adjacent(size_t a, size_t b)
{
    return a != none && b != none && (a + 1 == b || b + 1 == a);
}

// The dash rules of the feet-inch kinds. A single leading minus sign is
// always allowed; one more dash separates the whole inches from a fraction.
void dashRules(const std::string& text, bool applyStep, char separator, std::string& errors)
{
    const size_t first = text.find('-');
    const size_t last = text.size() > 1 ? text.rfind('-') : none;
    if (first == none || last == none || last == 0)
        return;
    const auto dashes = std::count(text.begin(), text.end(), '-');

    if (first != 0 && first != last) {
        ServicesTrace::consoleLine(text + " Two dashes, neither of which is the first character");
        errors += 'C';
        return;
    }
    if (dashes > 2) {
        ServicesTrace::consoleLine("Just too many dashes");
        errors += 'C';
        return;
    }
    const size_t inch = text.find(inchMark);
    const size_t feet = text.find(feetMark);
    const size_t sep = text.find(separator);
    auto fail = [&](const char* message) {
        ServicesTrace::consoleLine(text + message);
        errors += 'C';
    };
    if (text.find('.') != none)
        fail(" Cannot have extra - with .");
    if (applyStep && inch == none)
        fail(" Cannot have extra dash if no inches");
    if (applyStep && adjacent(last, inch))
        fail(" Next to the inches symbol");
    if (applyStep && adjacent(last, feet))
        fail(" Next to the feet symbol");
    if (adjacent(last, sep))
        fail(" Next to the slash symbol");
    if (applyStep && feet != none && last != feet + 3 && last != feet + 4)
        fail(" If there is a feet symbol, the extra dash must be 3 or 4 places after it");
    if (feet == none && text[0] == '-' && last != 2 && last != 3)
        fail(" No feet, negative, extra dash must be the 2nd or 3rd character");
    if (feet == none && text[0] != '-' && last != 1 && last != 2)
        fail(" No feet, positive, extra dash must be the 1st or 2nd character");
}

// A decimal number with an optional exponent: a sign only first or right
// after the exponent's letter, which follows a digit of the number and, in
// the apply step, has a digit after it; "." only before it. While the user
// types, "2e", "2e-" are on their way to a number.
void exponentRules(const std::string& text, bool applyStep, std::string& errors)
{
    const size_t letter = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, letter);
    if (mantissa.find('-', 1) != none || mantissa.find('+') != none)
        errors += 'C';
    if (letter == none) {
        // A sign or a point alone is no number: applied, it would be 0.
        if (applyStep && !text.empty() && text.find_first_of("0123456789") == none)
            errors += 'A';
        return;
    }
    const std::string exponent = text.substr(letter + 1);
    const size_t signs = exponent.find_first_not_of("+-");
    const bool oneSign = signs == none ? exponent.size() <= 1 : signs <= 1;
    const bool digitsAfter = exponent.find_first_of("0123456789") != none;
    if (mantissa.find_first_of("0123456789") == none || exponent.find_first_of("eE.") != none || !oneSign
        || (signs != none && exponent.find_first_of("+-", signs) != none) || (applyStep && !digitsAfter))
        errors += 'Q';
}

} // namespace

const char* const knownLengthUnits = "mm, cm, m, in or ft";

LengthUnitSuffix splitLengthUnit(const std::string& text)
{
    size_t start = text.size();
    while (start > 0 && std::isalpha(static_cast<unsigned char>(text[start - 1])))
        --start;
    if (start == text.size() || start == 0)
        return {text, std::string()};
    const std::string unit = text.substr(start);
    std::string number = text.substr(0, start);
    const char before = number.back();
    // "2e" and "2E" are an exponent on its way, not a unit.
    if ((unit == "e" || unit == "E") && before != ' ')
        return {text, std::string()};
    if (before == ' ')
        number.pop_back();
    if (number.empty() || std::string("0123456789.,").find(number.back()) == none)
        return {text, std::string()};
    return {number, unit};
}

bool startsLengthUnit(const std::string& letters)
{
    for (const char* unit : {"m", "cm", "mm", "in", "ft"})
        if (std::string(unit).compare(0, letters.size(), letters) == 0)
            return true;
    return false;
}

double metresPerLengthUnit(const std::string& unit)
{
    static const struct {
        const char* name;
        double metres;
    } units[] = {{"m", 1.0}, {"cm", 0.01}, {"mm", 0.001}, {"in", 0.0254}, {"ft", 0.3048}};
    for (const auto& u : units)
        if (unit == u.name)
            return u.metres;
    return 0.0;
}

// Whether the field's numbers take a decimal point: every kind but feet,
// inches and sixteenths.
bool takesDecimalPoint(bool isLength, int ioUnits)
{
    return !isLength || ioUnits == ioUnitsMetres || ioUnits == ioUnitsFeetDecimalInches;
}

std::string numberFormErrors(const std::string& text, bool isLength, bool applyStep, int ioUnits, bool logUnknown)
{
    // A plus sign before a number is the sign it has anyway; one sign only.
    if (!text.empty() && text[0] == '+') {
        const std::string number = text.substr(1);
        std::string errors = numberFormErrors(number, isLength, applyStep, ioUnits, logUnknown);
        if (!number.empty() && (number[0] == '+' || number[0] == '-'))
            errors += 'C';
        if (applyStep && number.empty())
            errors += 'A';
        return errors;
    }
    // A length with its unit after it: a decimal number in that unit. While
    // it is typed, a blank after the number is on its way to the unit.
    if (isLength && !applyStep && ioUnits != ioUnitsFeetSixteenths && text.size() >= 2 && text.back() == ' '
        && std::string("0123456789.,").find(text[text.size() - 2]) != none)
        return numberFormErrors(text.substr(0, text.size() - 1), isLength, applyStep, ioUnits, logUnknown);
    if (isLength) {
        const LengthUnitSuffix split = splitLengthUnit(text);
        if (!split.unit.empty()) {
            std::string errors = numberFormErrors(split.number, false, applyStep, ioUnitsMetres, false);
            // While it is typed a unit is on its way to one a length takes
            // ("m" to "mm"); a letter that starts none ("0.0x") is refused
            // as it is typed, as any key that is no part of a number.
            if ((text.size() > static_cast<size_t>(maxNumberText) || (!applyStep && !startsLengthUnit(split.unit)))
                && errors.find('B') == none)
                errors += 'B';
            if (applyStep && metresPerLengthUnit(split.unit) == 0.0)
                errors += 'X';
            return errors;
        }
    }
    std::string errors;
    std::string allowed = allowedCharacters(isLength, ioUnits, logUnknown);
    // A decimal comma, and a decimal point among feet, inches and
    // sixteenths, is part of the number the user means: it stays in the
    // field for the apply step to refuse, where refusing the key would let
    // the next digits make 15 of 1,5. (A guarded edit reads the comma as
    // the decimal point where the field takes one.)
    if (!applyStep) {
        allowed += ',';
        if (isLength && ioUnits == ioUnitsFeetSixteenths)
            allowed += '.';
    }
    // The dialogs' edits are short; a longer text is refused rather than cut,
    // so that a value is never read from part of what the user typed.
    if (text.size() > static_cast<size_t>(maxNumberText)
        || text.find_first_not_of(allowed) != none)
        errors += 'B';
    if (hasRepeatedChar(text.c_str(), "."))
        errors += 'D';

    if (!isLength || ioUnits == ioUnitsMetres) {
        exponentRules(text, applyStep, errors);
        return errors;
    }

    if (hasRepeatedChar(text.c_str(), "'"))
        errors += 'E';
    if (hasRepeatedChar(text.c_str(), "\""))
        errors += 'F';
    if (hasRepeatedChar(text.c_str(), "/"))
        errors += 'G';
    if (!knownFeetInchKind(ioUnits))
        return errors;

    const char separator = ioUnits == ioUnitsFeetDecimalInches ? '.' : '/';
    const std::string allButLast = text.empty() ? text : text.substr(0, text.size() - 1);
    const size_t inch = text.find(inchMark);
    const size_t feet = text.find(feetMark);
    const size_t sep = text.find(separator);
    if (allButLast.find(inchMark) != none)
        errors += 'H';
    if (feet != none && inch != none && feet > inch)
        errors += 'I';
    if (applyStep && inch == none && allButLast.find(feetMark) != none)
        errors += 'I';
    if (sep != none && inch != none && sep > inch)
        errors += 'J';
    if (feet != none && sep != none && feet > sep)
        errors += 'K';

    dashRules(text, applyStep, separator, errors);
    return errors;
}

namespace {

struct Conversion {
    bool written = false;
    double value = 0.0;
};

// A run of digits as a count of feet, inches or a fraction's part; a run
// too long for an int is refused ("R") rather than cut to the largest one.
int wholeNumberOf(const std::string& digits, std::string& errors)
{
    const size_t first = digits.find_first_not_of('0');
    if (first != none && digits.size() - first > 9)
        errors += 'R';
    return plainAtoi(digits);
}

// The length read in either feet-inch kind, in metres: "L" when neither
// mark was seen.
Conversion feetAndInches(int feet, float inches, bool negative, bool markSeen, int sign, double metresPerInch,
                         std::string& errors, bool trace)
{
    if (!markSeen)
        errors += 'L';
    const float total = static_cast<float>(feet) * 12.0f + inches;
    Conversion result;
    result.written = true;
    result.value = static_cast<double>(total) * (negative ? -1 : 1) * sign * metresPerInch;
    if (trace)
        ServicesTrace::logLine("feet=" + str(feet) + "; inches=" + str(inches) + "; metres=" + str(result.value));
    return result;
}

// Feet and decimal inches: 5' 6.25"
Conversion convertDecimalInches(const std::string& text, int sign, double metresPerInch,
                                std::string& errors, bool trace)
{
    std::string pending;
    bool negative = false;
    bool markSeen = false;
    int feet = 0;
    float inches = 0.0f;
    for (const char c : text) {
        if (c == ' ') {
            pending.clear();
        } else if (c == '-') {
            negative = true;
        } else if ((c >= '0' && c <= '9') || c == '.') {
            pending += c;
        } else if (c == feetMark) {
            markSeen = true;
            if (!pending.empty() && pending != ".") {
                feet = wholeNumberOf(pending, errors);
                pending.clear();
            }
        } else if (c == inchMark) {
            markSeen = true;
            if (!pending.empty() && pending != ".")
                inches = static_cast<float>(plainAtof(pending));
        }
    }
    return feetAndInches(feet, inches, negative, markSeen, sign, metresPerInch, errors, trace);
}

// Feet, inches and sixteenths: 5' 6-3/8"
Conversion convertSixteenths(const std::string& text, int sign, double metresPerInch,
                             bool editForm, std::string& errors, bool trace)
{
    std::string pending;
    bool negative = false;
    bool markSeen = false;
    int feet = 0;
    int wholeInches = 0;
    int numerator = 0;
    float fraction = 0.0f;
    float inchTotal = 0.0f;
    // A whole number a blank ended: the inches before their fraction
    // ("5 1/2\""), or the number of the mark after the blank ("5 '").
    bool endedByBlank = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            if (editForm && wholeInches != 0) {
                ServicesTrace::consoleLine(text + " Too many spaces");
                errors += 'P';
            } else if (!pending.empty()) {
                wholeInches = wholeNumberOf(pending, errors);
                pending.clear();
                endedByBlank = true;
            }
        } else if (c == feetMark && endedByBlank && pending.empty() && numerator == 0 && feet == 0) {
            // "5 '": the blank stood between the feet and their mark.
            markSeen = true;
            feet = wholeInches;
            wholeInches = 0;
            endedByBlank = false;
        } else if ((c == feetMark || (c == inchMark && numerator == 0)) && endedByBlank && !pending.empty()) {
            // "5 3\"", "5 3'": two whole numbers before one mark; reading
            // either would drop the other.
            errors += 'P';
            endedByBlank = false;
            --i; // read the mark as it stands, the refusal said
        } else if (c == '-') {
            if (i == 0) {
                negative = true;
            } else if (!pending.empty()) {
                wholeInches = wholeNumberOf(pending, errors);
                pending.clear();
            }
        } else if (c >= '0' && c <= '9') {
            pending += c;
        } else if (c == feetMark) {
            markSeen = true;
            if (!pending.empty()) {
                feet = wholeNumberOf(pending, errors);
                pending.clear();
            }
        } else if (c == '/') {
            if (!pending.empty()) {
                numerator = wholeNumberOf(pending, errors);
                pending.clear();
            }
        } else if (c == inchMark) {
            markSeen = true;
            if (!pending.empty()) {
                if (numerator != 0) {
                    const int denominator = wholeNumberOf(pending, errors);
                    if (denominator != 0) {
                        fraction = static_cast<float>(numerator) / static_cast<float>(denominator);
                    } else {
                        fraction = static_cast<float>(numerator);
                        errors += 'N';
                    }
                } else {
                    wholeInches = wholeNumberOf(pending, errors);
                }
            }
            inchTotal = static_cast<float>(wholeInches) + fraction;
        }
    }
    return feetAndInches(feet, inchTotal, negative, markSeen, sign, metresPerInch, errors, trace);
}

std::string trimmedBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == none)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether the separator at `at` of a decimal number may stand between
// thousands: one to three digits before it that start the number (or its
// inches) and do not start with 0, and exactly three after it. 1,000 and
// 12.345 may; 0,500, 1234,567 and 1,5 may not.
bool mayGroupThousands(const std::string& text, size_t at)
{
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
        --start;
    const size_t before = at - start;
    if (before < 1 || before > 3 || text[start] == '0')
        return false;
    if (start > 0 && std::string("+-' ").find(text[start - 1]) == none)
        return false;
    size_t end = at + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    return end - at - 1 == 3;
}

// The decimal separator of a decimal number as the field reads it, made "."
// in text for the rules after it. The separator the field shows is the
// decimal point. The other one is read as the decimal point too where it
// can mean nothing else (1,5 is 1.5 wherever it is typed); where it may
// also stand between thousands (1,000) it is refused ("U") naming both
// readings, unless the locale's decimal point is that one. Both kinds in one
// number, or more than one of the other, are refused ("S"): thousands are
// written without a separator. (More than one point is the form checks'
// "D".)
std::string readDecimalSeparator(std::string& text, const NumberGuardSettings& settings)
{
    const char shown = shownDecimalSeparator(settings);
    const char other = shown == '.' ? ',' : '.';
    const auto shownCount = std::count(text.begin(), text.end(), shown);
    const auto otherCount = std::count(text.begin(), text.end(), other);
    if (shownCount == 0 && otherCount == 0)
        return std::string();
    if ((shownCount > 0 && otherCount > 0) || otherCount > 1 || (shown == ',' && shownCount > 1))
        return "S";
    if (shownCount == 0 && localeDecimalSeparator(settings) != other && mayGroupThousands(text, text.find(other)))
        return "U";
    std::replace(text.begin(), text.end(), ',', '.');
    return std::string();
}

} // namespace

char shownDecimalSeparator(const NumberGuardSettings& settings)
{
    if (settings.shownSeparator == ',' || settings.shownSeparator == '.')
        return settings.shownSeparator;
    return localeDecimalSeparator(settings);
}

char localeDecimalSeparator(const NumberGuardSettings& settings)
{
    return settings.localeSeparator == ',' ? ',' : '.';
}

// Whether a decimal number has more significant digits than a double
// holds: read, it would be another number than the one typed (a value cut
// from a longer one, a long run of a key held down).
bool tooManyDigits(const std::string& text)
{
    const std::string mantissa = text.substr(0, text.find_first_of("eE"));
    std::string digits;
    for (const char c : mantissa)
        if (c >= '0' && c <= '9')
            digits += c;
    const size_t first = digits.find_first_not_of('0');
    if (first == none)
        return false;
    // Zeros at the end (1000000, 2.50000) only place the others.
    const size_t last = digits.find_last_not_of('0');
    return last - first + 1 > maxHeldDigits;
}

// Whether a decimal number read as value (its compass suffix cut) is one
// not 0 that a double holds only as 0 or below its least normal value:
// 1e-400. (Feet and inches cannot be typed that small in a field.)
bool tooSmallToHold(const std::string& text, double value)
{
    if (!(std::fabs(value) < std::numeric_limits<double>::min()))
        return false;
    return text.substr(0, text.find_first_of("eE")).find_first_of("123456789") != none;
}

NumberReading readNumberText(std::string text, bool isLength, const NumberGuardSettings& settings, bool editForm,
                             bool quiet)
{
    const bool trace = editForm && !quiet && ServicesTrace::numberGuardTracing();
    const bool logUnknown = editForm && !quiet;
    // Blanks about a number are no part of it (a number pasted from a table
    // or a document comes with them).
    text = trimmedBlanks(text);
    const int sign = compassSuffixSign(text, settings.coordinateSystem);
    NumberReading reading;
    if (text.empty())
        reading.errors += 'A';
    // A length typed with its unit: a decimal number in that unit, in
    // metres whatever the field's units.
    if (isLength) {
        LengthUnitSuffix split = splitLengthUnit(text);
        if (!split.unit.empty()) {
            reading.errors += readDecimalSeparator(split.number, settings);
            reading.errors += numberFormErrors(split.number + " " + split.unit, true, true, settings.ioUnits,
                                               logUnknown);
            const double perUnit = metresPerLengthUnit(split.unit);
            if (perUnit == 0.0)
                return reading;
            const double read = plainAtof(split.number);
            reading.written = true;
            reading.value = read * perUnit * sign;
            if (!std::isfinite(reading.value) || (tooSmallToHold(split.number, read) && reading.errors.empty()))
                reading.errors += 'R';
            else if (tooManyDigits(split.number))
                reading.errors += 'V';
            return reading;
        }
    }
    if (takesDecimalPoint(isLength, settings.ioUnits))
        reading.errors += readDecimalSeparator(text, settings);
    reading.errors += numberFormErrors(text, isLength, true, settings.ioUnits, logUnknown);

    Conversion converted;
    bool underflow = false;
    if (!isLength || settings.ioUnits == ioUnitsMetres) {
        converted.written = true;
        converted.value = plainAtof(text) * sign;
        underflow = tooSmallToHold(text, converted.value);
    } else if (settings.ioUnits == ioUnitsFeetDecimalInches) {
        converted = convertDecimalInches(text, sign, editForm ? 0.0254 : 1.0 / 39.3700787, reading.errors, trace);
    } else if (settings.ioUnits == ioUnitsFeetSixteenths) {
        converted = convertSixteenths(text, sign, editForm ? 0.0254 : 1.0 / 39.3700787, editForm, reading.errors,
                                      trace);
    } else if (logUnknown) {
        ServicesTrace::logLine(unknownUnitsMessage);
    }
    if (converted.written) {
        reading.written = true;
        reading.value = converted.value;
        // A number past what a double holds reads as infinite, one too small
        // for it as 0: neither is the number the user typed, whatever the
        // limits.
        if (!std::isfinite(converted.value) || (underflow && reading.errors.empty()))
            reading.errors += 'R';
        else if ((!isLength || settings.ioUnits == ioUnitsMetres) && tooManyDigits(text))
            reading.errors += 'V';
    }
    return reading;
}

int compassSuffixSign(std::string& text, int coordinateSystem)
{
    if (coordinateSystem == 0)
        return 1;
    static const struct {
        char letter;
        int sign;
    } suffixes[] = {{'S', -1}, {'W', -1}, {'N', 1}, {'E', 1}, {'l', 1}};
    // A letter ends the number: one with more typed after it (an exponent's
    // "E" among them) is no compass letter, and nothing typed is dropped.
    const size_t end = text.find_last_not_of(' ');
    for (const auto& s : suffixes) {
        size_t at = text.find(s.letter);
        if (at == none || at != end)
            continue;
        if (at > 0 && text[at - 1] == ' ')
            --at;
        text.resize(at);
        return s.sign;
    }
    return 1;
}

int compassSuffixSign(std::string& text)
{
    return compassSuffixSign(text, currentNumberGuardSettings().coordinateSystem);
}

bool hasRepeatedChar(const char* text, const char* character)
{
    if (!text || !character || !*character)
        return false;
    const char c = *character;
    int count = 0;
    for (const char* p = text; *p; ++p)
        if (*p == c && ++count >= 2)
            return true;
    return false;
}

std::string numberInputFormErrors(const std::string& text, bool isLength, bool applyStep,
                                  const NumberGuardSettings& settings)
{
    return numberFormErrors(text, isLength, applyStep, settings.ioUnits, false);
}

QString plainNumberCharacters(const QString& typed)
{
    QString plain = typed;
    for (QChar& c : plain) {
        const char16_t code = c.unicode();
        if (code >= 0xFF01 && code <= 0xFF5E) {
            // The full-width forms of the printable ASCII characters.
            c = QChar(static_cast<char16_t>(code - 0xFEE0));
        } else if ((code >= 0x2010 && code <= 0x2014) || code == 0x2212 || code == 0xFE58 || code == 0xFE63) {
            // Hyphens, figure, en and em dashes and the minus sign.
            c = QLatin1Char('-');
        } else if (code == 0xFE62) {
            c = QLatin1Char('+');
        } else if (code == 0x2032) {
            c = QLatin1Char('\'');
        } else if (code == 0x2033) {
            c = QLatin1Char('"');
        } else if (c.category() == QChar::Number_DecimalDigit && code > 0x7F) {
            c = QLatin1Char(static_cast<char>('0' + c.digitValue()));
        } else if (c.isSpace() && code != ' ') {
            c = QLatin1Char(' ');
        }
    }
    return plain;
}

std::string readableNumberText(const std::string& shown, double value, bool isLength,
                               const NumberGuardSettings& settings)
{
    const char separator = shownDecimalSeparator(settings);
    const bool feetAndInches
        = isLength && (settings.ioUnits == ioUnitsFeetDecimalInches || settings.ioUnits == ioUnitsFeetSixteenths);
    const NumberReading reading = readNumberText(shown, isLength, settings, false, true);
    if (reading.errors.empty() && reading.written) {
        if (!feetAndInches && reading.value == value)
            return shown;
        if (feetAndInches && formatLengthString(reading.value, false, settings.ioUnits, 4) == shown
            && (reading.value == 0.0) == (value == 0.0)
            && std::fabs(reading.value - value) <= 0.5 * 0.0254)
            return shown;
    }
    if (!std::isfinite(value))
        return shown;
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value == 0.0 ? 0.0 : value);
    std::string text(buffer, written.ec == std::errc() ? written.ptr : buffer);
    if (separator == ',')
        std::replace(text.begin(), text.end(), '.', ',');
    if (feetAndInches)
        text += " m";
    return text;
}
