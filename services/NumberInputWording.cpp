// What the firewall says when it refuses: the sentences of the change step,
// of the apply step and of a field applied by its rule.
#include "services/NumberInputWording.h"

#include "services/LengthUnits.h"
#include "services/NumberInputGuard.h"

#include <QLineEdit>

#include <algorithm>
#include <charconv>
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
    return "\"" + text + "\" has more than the " + std::to_string(maxFirewallText)
        + " characters a number here may have";
}

// A refusal of the field by the rule, with why its text cannot be read
// (unreadable, for a form error or "T").
std::string fieldRefusal(const NumberFieldRule& rule, const std::string& typed, const std::string& errors,
                         std::string unreadable)
{
    if (errors.empty())
        return std::string();
    const std::string range = numberFieldRange(rule);
    // A number the field cannot take by its size (past its limits) is told
    // by the range it must lie in, a fraction in a count as a whole number;
    // any other refusal by what cannot be read.
    const bool byValue = errors.find_first_not_of("MRW") == noPosition;
    const bool pastLimits = errors.find('M') != noPosition && !range.empty();
    if (byValue && errors.find('W') != noPosition)
        return rule.name + " must be a whole number" + (pastLimits ? " " + range : "") + ": " + typed
            + " was not taken.";
    if (byValue && pastLimits)
        return rule.name + " must be " + range + ": " + typed + " was not taken.";
    if (unreadable.empty())
        unreadable = "\"" + typed + "\" cannot be read as a number";
    return rule.name + " was not taken: " + unreadable + ".";
}

} // namespace

std::string numberChangeRefusalText(const QString& refused, const QString& kept)
{
    const std::string text = refused.toStdString();
    const std::string why = refused.size() > maxFirewallText ? tooLongText(text)
                                                             : "\"" + text + "\" cannot be read as a number";
    return why + ": the field keeps \"" + kept.toStdString() + "\".";
}

std::string numberInputRefusalText(const std::string& text, const std::string& errors, bool isLength,
                                   const FirewallSettings& settings)
{
    if (errors.find_first_not_of('M') == noPosition)
        return std::string();
    if (text.empty())
        return "no number was given";
    if (text.size() > static_cast<size_t>(maxFirewallText))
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
    if (errors.find_first_not_of("MR") == noPosition) {
        std::string number = text;
        compassSuffixSign(number, settings.coordinateSystem);
        const bool decimal = !isLength || settings.ioUnits == ioUnitsMetres;
        if (decimal && tooSmallToHold(number, plainAtof(number)))
            return quoted + " is too small a number to hold";
        return quoted + " is too large a number";
    }
    if (isLength && settings.ioUnits == ioUnitsFeetSixteenths && text.find_first_of(".,") != noPosition)
        return quoted + " cannot be read as a number: feet, inches and sixteenths take no decimal point";
    return quoted + " cannot be read as a number";
}


std::string numberInputRefusalText(const QLineEdit* edit, const std::string& errors, bool isLength,
                                   const FirewallSettings& settings)
{
    if (errors.find('T') != noPosition)
        if (const std::optional<RefusedTyping> typing = refusedTypingOf(edit)) {
            // "1a5" was typed, and "a" cannot be part of the number.
            QString named;
            const QStringList& keys = typing->keys;
            for (int i = 0; i < keys.size(); ++i)
                named += (i == 0 ? "" : (i + 1 == keys.size() ? " and " : ", ")) + QLatin1Char('"') + keys[i]
                    + QLatin1Char('"');
            return ("\"" + typing->typed + "\" was typed, and " + named + " cannot be part of the number")
                .toStdString();
        }
    return numberInputRefusalText(edit ? edit->text().toStdString() : std::string(), errors, isLength,
                                  numberInputSettings(edit, settings));
}

std::string numberFieldRange(const NumberFieldRule& rule)
{
    const std::string units = rule.isLength ? " m" : (rule.units.empty() ? "" : " " + rule.units);
    const bool lower = rule.lower > -unbounded;
    const bool upper = rule.upper < unbounded;
    std::string range;
    if (rule.aboveLower && upper)
        range = "above " + limitText(rule.lower) + " and at most " + limitText(rule.upper) + units;
    else if (rule.aboveLower)
        range = "above " + limitText(rule.lower) + units;
    else if (lower && upper)
        range = "from " + limitText(rule.lower) + " to " + limitText(rule.upper) + units;
    else if (lower)
        range = "at least " + limitText(rule.lower) + units;
    else if (upper)
        range = "at most " + limitText(rule.upper) + units;
    return range;
}

std::string numberFieldRefusal(const NumberFieldRule& rule, const std::string& typed, const std::string& errors,
                               const FirewallSettings& settings)
{
    return fieldRefusal(rule, typed, errors, numberInputRefusalText(typed, errors, rule.isLength, settings));
}

std::string numberFieldRefusal(const NumberFieldRule& rule, const QLineEdit* edit, const std::string& errors,
                               const FirewallSettings& settings)
{
    const std::string typed = edit ? edit->text().toStdString() : std::string();
    std::string unreadable = numberInputRefusalText(edit, errors, rule.isLength, settings);
    // Keys refused among the digits: what was typed is not what is shown.
    if (errors.find('T') != noPosition && isGuardedNumberInput(edit))
        unreadable += "; the field shows \"" + typed + "\"";
    return fieldRefusal(rule, typed, errors, unreadable);
}
