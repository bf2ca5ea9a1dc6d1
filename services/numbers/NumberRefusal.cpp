// What the number guard says when it refuses: the sentences of the change
// step, of the apply step and of a field held to its rule.
#include "services/numbers/NumberRefusal.h"

#include "services/LengthUnits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace {

constexpr size_t noPosition = std::string::npos;

// A limit as a message writes it: the shortest text that gives it back,
// without an exponent.
std::string limitText(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value == 0.0 ? 0.0 : value,
                                      std::chars_format::fixed);
    if (result.ec == std::errc())
        return std::string(buffer, result.ptr);
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

constexpr double unbounded = 1e99;

// Why a text longer than a field takes is refused: for its length, however
// good a number its digits make (a value copied from a spreadsheet).
std::string tooLongText(const std::string& text)
{
    // A run of hundreds of keys is named by its start and its length.
    constexpr size_t shown = 2 * maxNumberText;
    const std::string quoted = text.size() > shown
        ? "\"" + text.substr(0, maxNumberText) + "...\" (" + std::to_string(text.size()) + " characters)"
        : "\"" + text + "\"";
    return quoted + " has more than the " + std::to_string(maxNumberText) + " characters a number here may have";
}

} // namespace

std::string numberChangeRefusalText(const QString& refused, const QString& kept)
{
    const std::string text = refused.toStdString();
    const std::string why = refused.size() > maxNumberText ? tooLongText(text)
                                                             : "\"" + text + "\" cannot be read as a number";
    return why + ": the field keeps \"" + kept.toStdString() + "\".";
}

std::string numberInputRefusalText(const std::string& text, const std::string& errors, bool isLength,
                                   const NumberGuardSettings& settings)
{
    if (errors.find_first_not_of('M') == noPosition)
        return std::string();
    if (text.empty())
        return "no number was given";
    if (text.size() > static_cast<size_t>(maxNumberText))
        return tooLongText(text);
    const std::string quoted = "\"" + text + "\"";
    const char shown = shownDecimalSeparator(settings);
    const char other = shown == '.' ? ',' : '.';
    if (errors.find('U') != noPosition) {
        // Both readings, written as the field reads them.
        std::string decimal = text;
        std::replace(decimal.begin(), decimal.end(), other, shown);
        std::string thousands = text;
        thousands.erase(std::remove(thousands.begin(), thousands.end(), other), thousands.end());
        return quoted + " could be " + decimal + " or " + thousands + "; type the one meant";
    }
    if (errors.find('S') != noPosition)
        return quoted + " cannot be read as a number: its decimal separator here is \"" + std::string(1, shown)
            + "\", and thousands take no separator";
    if (errors.find('X') != noPosition) {
        const LengthUnitSuffix split = splitLengthUnit(text);
        return quoted + " names the unit \"" + split.unit + "\", which a length does not take here: type it in "
            + knownLengthUnits;
    }
    if (errors.find('V') != noPosition && errors.find_first_not_of("MV") == noPosition)
        return quoted + " has more than the " + std::to_string(maxHeldDigits)
            + " significant digits a number here holds";
    if (errors.find_first_not_of("MR") == noPosition) {
        std::string number = text;
        compassSuffixSign(number, settings.coordinateSystem);
        const bool decimal = !isLength || settings.ioUnits == ioUnitsMetres;
        if (decimal && tooSmallToHold(number, plainAtof(number)))
            return quoted + " is too small a number to hold";
        return quoted + " is too large a number";
    }
    // Among feet and inches a number means nothing without its mark.
    if (isLength && errors.find('L') != noPosition && (settings.ioUnits == ioUnitsFeetDecimalInches
                                                       || settings.ioUnits == ioUnitsFeetSixteenths))
        return quoted + " has neither a foot mark (') nor an inch mark (\") after its number: type "
            + (settings.ioUnits == ioUnitsFeetSixteenths ? "5' 6-3/8\"" : "5'6.25\"") + ", or give a unit ("
            + knownLengthUnits + ")";
    if (isLength && settings.ioUnits == ioUnitsFeetSixteenths && text.find_first_of(".,") != noPosition)
        return quoted + " cannot be read as a number: feet, inches and sixteenths take no decimal point";
    return quoted + " cannot be read as a number";
}


std::string numberFieldRange(const NumberFieldRule& rule, const NumberGuardSettings& settings)
{
    // Limits are written as the field shows its numbers: with its decimal
    // separator, and lengths in the units in force (feet and inches carry
    // their marks).
    const bool feetAndInches = rule.isLength
        && (settings.ioUnits == ioUnitsFeetDecimalInches || settings.ioUnits == ioUnitsFeetSixteenths);
    const char separator = shownDecimalSeparator(settings);
    const auto limit = [&](double value) {
        std::string text = feetAndInches ? formatLengthString(value, false, settings.ioUnits, 4) : limitText(value);
        if (separator == ',')
            std::replace(text.begin(), text.end(), '.', ',');
        return text;
    };
    const std::string units
        = feetAndInches ? "" : rule.isLength ? " m" : (rule.units.empty() ? "" : " " + rule.units);
    const bool lower = rule.lower > -unbounded;
    const bool upper = rule.upper < unbounded;
    std::string range;
    if (rule.aboveLower && upper)
        range = "above " + limit(rule.lower) + " and at most " + limit(rule.upper) + units;
    else if (rule.aboveLower)
        range = "above " + limit(rule.lower) + units;
    else if (lower && upper)
        range = "from " + limit(rule.lower) + " to " + limit(rule.upper) + units;
    else if (lower)
        range = "at least " + limit(rule.lower) + units;
    else if (upper)
        range = "at most " + limit(rule.upper) + units;
    return range;
}

std::string refusedTypingText(const RefusedTyping& typing, bool isLength, const NumberGuardSettings& settings)
{
    // Keys past the length a number may have: the number is cut short,
    // whatever the keys were.
    if (typing.typed.size() > maxNumberText)
        return tooLongText(typing.typed.toStdString());
    // Letters after a length that start no unit it takes: the unit typed is
    // named ("5 kg").
    if (isLength) {
        const std::string typed = typing.typed.trimmed().toLatin1().toStdString();
        const LengthUnitSuffix split = splitLengthUnit(typed);
        if (!split.unit.empty()
            && readNumberText(typed, true, settings, true, true).errors.find_first_not_of("X") == noPosition)
            return numberInputRefusalText(typed, "X", true, settings);
    }
    // "1a5" was typed, and "a" cannot be part of the number.
    QString named;
    const QStringList& keys = typing.keys;
    for (int i = 0; i < keys.size(); ++i)
        named += (i == 0 ? "" : (i + 1 == keys.size() ? " and " : ", ")) + QLatin1Char('"') + keys[i]
            + QLatin1Char('"');
    return ("\"" + typing.typed + "\" was typed, and " + named + " cannot be part of the number").toStdString();
}

std::string numberFieldRefusal(const NumberFieldRule& rule, const std::string& typed, const NumberReading& reading,
                               const std::string& errors, const NumberGuardSettings& settings,
                               const std::string* unreadable)
{
    if (errors.empty())
        return std::string();
    std::string range = numberFieldRange(rule, settings);
    // A limit at or past "unbounded" goes unquoted in the range; a number
    // past it is told that limit, not the other ("must be at least 0.0001 m"
    // said of 1e200).
    if (errors.find('M') != noPosition) {
        const std::string units = rule.isLength ? " m" : (rule.units.empty() ? "" : " " + rule.units);
        const auto shortest = [&](double limit) {
            char buffer[64];
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, limit);
            std::string text(buffer, written.ec == std::errc() ? written.ptr : buffer);
            if (shownDecimalSeparator(settings) == ',')
                std::replace(text.begin(), text.end(), '.', ',');
            return text + units;
        };
        if (reading.written && std::isfinite(reading.value)) {
            if (reading.value > rule.upper && rule.upper >= unbounded)
                range = "at most " + shortest(rule.upper);
            else if (reading.value < rule.lower && rule.lower <= -unbounded)
                range = "at least " + shortest(rule.lower);
        }
    }
    // A number the field cannot take by its size (past its limits) is told
    // by the range it must lie in, a fraction in a count as a whole number;
    // any other refusal by what cannot be read.
    // A number past what a double holds (1e400) is past any limits too, but
    // its limits are not why it was refused.
    const bool byValue = errors.find_first_not_of("MW") == noPosition;
    const bool pastLimits = errors.find('M') != noPosition && !range.empty();
    if (byValue && errors.find('W') != noPosition)
        return rule.name + " must be a whole number" + (pastLimits ? " " + range : "") + ": " + typed
            + " was not taken.";
    if (byValue && pastLimits)
        return rule.name + " must be " + range + ": " + typed + " was not taken.";
    std::string why = unreadable ? *unreadable : numberInputRefusalText(typed, errors, rule.isLength, settings);
    if (why.empty())
        why = "\"" + typed + "\" cannot be read as a number";
    return rule.name + " was not taken: " + why + ".";
}

std::string numberFieldRefusal(const NumberFieldRule& rule, const std::string& typed, const std::string& errors,
                               const NumberGuardSettings& settings)
{
    return numberFieldRefusal(rule, typed, readNumberText(typed, rule.isLength, settings, false, true), errors,
                              settings);
}
