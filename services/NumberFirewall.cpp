#include "services/NumberFirewall.h"

#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/ServicesTrace.h"

#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <sstream>

namespace {

// Set just before a refused text is replaced by the previous one, so that
// the change notification of that replacement passes once unchecked.
bool firewallRestoring = false;

constexpr char inchMark = '"';
constexpr char feetMark = '\'';
constexpr size_t none = std::string::npos;

const char* const unknownUnitsMessage = "numberInputApplyFirewall() ==> unknown IO units type !!";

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
    if (letter == none)
        return;
    const std::string exponent = text.substr(letter + 1);
    const size_t signs = exponent.find_first_not_of("+-");
    const bool oneSign = signs == none ? exponent.size() <= 1 : signs <= 1;
    const bool digitsAfter = exponent.find_first_of("0123456789") != none;
    if (mantissa.find_first_of("0123456789") == none || exponent.find_first_of("eE.") != none || !oneSign
        || (signs != none && exponent.find_first_of("+-", signs) != none) || (applyStep && !digitsAfter))
        errors += 'Q';
}

std::string formErrors(const std::string& text, bool isLength, bool applyStep, int ioUnits,
                       bool logUnknown)
{
    std::string errors;
    const std::string allowed = allowedCharacters(isLength, ioUnits, logUnknown);
    // The dialogs' edits are short; a longer text is refused rather than cut,
    // so that a value is never read from part of what the user typed.
    if (text.size() > static_cast<size_t>(maxFirewallText)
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

struct Conversion {
    bool written = false;
    double value = 0.0;
};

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
                feet = plainAtoi(pending);
                pending.clear();
            }
        } else if (c == inchMark) {
            markSeen = true;
            if (!pending.empty() && pending != ".")
                inches = static_cast<float>(plainAtof(pending));
        }
    }
    if (!markSeen)
        errors += 'L';
    const float total = static_cast<float>(feet) * 12.0f + inches;
    Conversion result;
    result.written = true;
    result.value = static_cast<double>(total) * (negative ? -1 : 1) * sign * metresPerInch;
    if (trace)
        ServicesTrace::logLine("feet=" + str(feet) + "; inches=" + str(inches)
                               + "; metres=" + str(result.value));
    return result;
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
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            if (editForm && wholeInches != 0) {
                ServicesTrace::consoleLine(text + " Too many spaces");
                errors += 'P';
            } else if (!pending.empty()) {
                wholeInches = plainAtoi(pending);
                pending.clear();
            }
        } else if (c == '-') {
            if (i == 0) {
                negative = true;
            } else if (!pending.empty()) {
                wholeInches = plainAtoi(pending);
                pending.clear();
            }
        } else if (c >= '0' && c <= '9') {
            pending += c;
        } else if (c == feetMark) {
            markSeen = true;
            if (!pending.empty()) {
                feet = plainAtoi(pending);
                pending.clear();
            }
        } else if (c == '/') {
            if (!pending.empty()) {
                numerator = plainAtoi(pending);
                pending.clear();
            }
        } else if (c == inchMark) {
            markSeen = true;
            if (!pending.empty()) {
                if (numerator != 0) {
                    const int denominator = plainAtoi(pending);
                    if (denominator != 0) {
                        fraction = static_cast<float>(numerator) / static_cast<float>(denominator);
                    } else {
                        fraction = static_cast<float>(numerator);
                        errors += 'N';
                    }
                } else {
                    wholeInches = plainAtoi(pending);
                }
            }
            inchTotal = static_cast<float>(wholeInches) + fraction;
        }
    }
    if (!markSeen)
        errors += 'L';
    const float total = static_cast<float>(feet) * 12.0f + inchTotal;
    Conversion result;
    result.written = true;
    result.value = static_cast<double>(total) * (negative ? -1 : 1) * sign * metresPerInch;
    if (trace)
        ServicesTrace::logLine("feet=" + str(feet) + "; inches=" + str(inchTotal)
                               + "; metres=" + str(result.value));
    return result;
}

// The apply step shared by the edit and the text form.
int applyFirewall(std::string text, bool isLength, double* value, double lower, double upper,
                  FirewallLimits limits, const FirewallSettings& settings, bool editForm,
                  std::string* errorsOut)
{
    const bool trace = editForm && ServicesTrace::numberFirewallTracing();
    if (trace)
        ServicesTrace::logLine("***** numberInputApplyFirewall *****");

    const int sign = compassSuffixSign(text, settings.coordinateSystem);
    std::string errors;
    if (text.empty())
        errors += 'A';
    errors += formErrors(text, isLength, true, settings.ioUnits, editForm);

    Conversion converted;
    if (!isLength || settings.ioUnits == ioUnitsMetres) {
        converted.written = true;
        converted.value = plainAtof(text) * sign;
    } else if (settings.ioUnits == ioUnitsFeetDecimalInches) {
        converted = convertDecimalInches(text, sign, editForm ? 0.0254 : 1.0 / 39.3700787,
                                         errors, trace);
    } else if (settings.ioUnits == ioUnitsFeetSixteenths) {
        converted = convertSixteenths(text, sign, editForm ? 0.0254 : 1.0 / 39.3700787,
                                      editForm, errors, trace);
    } else if (editForm) {
        ServicesTrace::logLine(unknownUnitsMessage);
    }

    if (converted.written) {
        if (value)
            *value = converted.value;
        const double slack = limits == FirewallLimits::Slack ? 1.0 : 0.0;
        if (converted.value < lower - slack || converted.value > upper + slack)
            errors += 'M';
    }

    if (errorsOut)
        *errorsOut = errors;
    if (errors.empty())
        return 0;
    if (trace)
        ServicesTrace::logLine("numberInputApplyFirewall() ==> Error codes: " + errors);
    ServicesTrace::bell();
    return 1;
}

} // namespace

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
    return compassSuffixSign(text, currentFirewallSettings().coordinateSystem);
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
                                  const FirewallSettings& settings)
{
    return formErrors(text, isLength, applyStep, settings.ioUnits, false);
}

void numberInputChangeFirewall(QLineEdit* edit, QString* previous, bool isLength)
{
    numberInputChangeFirewall(edit, previous, isLength, currentFirewallSettings());
}

void numberInputChangeFirewall(QLineEdit* edit, QString* previous, bool isLength,
                               const FirewallSettings& settings)
{
    const bool trace = ServicesTrace::numberFirewallTracing();
    if (trace)
        ServicesTrace::logText("***** numberInputChangeFirewall *****");
    if (firewallRestoring) {
        firewallRestoring = false;
        return;
    }
    if (!edit || !previous)
        return;

    std::string text = edit->text().toLatin1().toStdString();
    compassSuffixSign(text, settings.coordinateSystem);
    if (trace)
        ServicesTrace::logLine("\ncurrentText = " + text + "; previousText = "
                               + previous->toLatin1().toStdString());
    if (text.empty()) {
        previous->clear();
        return;
    }

    const std::string errors = formErrors(text, isLength, false, settings.ioUnits, true);
    if (errors.empty()) {
        *previous = QString::fromLatin1(text.c_str());
        return;
    }

    ServicesTrace::bell();
    // What was refused is said, not only rung: the field keeps the text it
    // had, and a letter that is no part of a number does not vanish unseen.
    showStatusMessage(("\"" + edit->text().toStdString() + "\" cannot be read as a number: the field keeps \""
        + previous->toStdString() + "\".")
                          .c_str());
    if (trace) {
        const int grownBy = edit->text().size() > previous->size() ? -1 : 1;
        ServicesTrace::logLine("numberInputChangeFirewall() ==> Error codes: " + errors
                               + "; cursorPos = " + str(edit->cursorPosition() + grownBy));
    }
    firewallRestoring = true;
    edit->setText(*previous);
    // The edit tells of a change only when the text really changes and its
    // signals are not blocked; when no notification came, the mark must not
    // wait for the next keystroke, which would then pass unchecked.
    firewallRestoring = false;
}

int numberInputApplyFirewall(QLineEdit* edit, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits)
{
    return numberInputApplyFirewall(edit, isLength, value, lower, upper, limits,
                                    currentFirewallSettings());
}

int numberInputApplyFirewall(QLineEdit* edit, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits,
                             const FirewallSettings& settings, std::string* errors)
{
    const std::string text = edit ? edit->text().toLatin1().toStdString() : std::string();
    return applyFirewall(text, isLength, value, lower, upper, limits, settings, true, errors);
}

int numberInputApplyFirewall(const char* text, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits)
{
    return numberInputApplyFirewall(text, isLength, value, lower, upper, limits,
                                    currentFirewallSettings());
}

int numberInputApplyFirewall(const char* text, bool isLength, double* value, double lower,
                             double upper, FirewallLimits limits,
                             const FirewallSettings& settings, std::string* errors)
{
    return applyFirewall(text ? std::string(text) : std::string(), isLength, value, lower, upper,
                         limits, settings, false, errors);
}

std::string numberInputRefusalText(const std::string& text, const std::string& errors)
{
    if (errors.find_first_not_of('M') == none)
        return std::string();
    if (text.empty())
        return "no number was given";
    return "\"" + text + "\" cannot be read as a number";
}
