#include "services/NumberFirewall.h"

#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/ServicesTrace.h"

#include <QLineEdit>
#include <QString>
#include <QValidator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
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

// Whether the field's numbers take a decimal point: every kind but feet,
// inches and sixteenths.
bool takesDecimalPoint(bool isLength, int ioUnits)
{
    return !isLength || ioUnits == ioUnitsMetres || ioUnits == ioUnitsFeetDecimalInches;
}

std::string formErrors(const std::string& text, bool isLength, bool applyStep, int ioUnits,
                       bool logUnknown)
{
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

// A run of digits as a count of feet, inches or a fraction's part; a run
// too long for an int is refused ("R") rather than cut to the largest one.
int wholeNumberOf(const std::string& digits, std::string& errors)
{
    const size_t first = digits.find_first_not_of('0');
    if (first != none && digits.size() - first > 9)
        errors += 'R';
    return plainAtoi(digits);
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
                wholeInches = wholeNumberOf(pending, errors);
                pending.clear();
            }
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
        // A number past what a double holds reads as infinite: it is no
        // number the user could mean, whatever the limits.
        if (!std::isfinite(converted.value))
            errors += 'R';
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

// The bell and the status line of a refused change: what was refused is
// said, not only rung, so that a letter that is no part of a number does not
// vanish unseen.
void sayRefused(const QString& refused, const QString& kept)
{
    ServicesTrace::bell();
    showStatusMessage(("\"" + refused.toStdString() + "\" cannot be read as a number: the field keeps \""
        + kept.toStdString() + "\".")
                          .c_str());
}

// The change step as a line edit asks it before it takes a change: a text
// refused here is never made, and the edit keeps its text, selection and
// cursor as they were (Qt undoes the refused edit itself). The edit owns the
// guard.
class NumberInputGuard final : public QValidator {
public:
    NumberInputGuard(QLineEdit* guarded, bool length)
        : QValidator(guarded)
        , isLength(length)
        , edit(guarded)
        , kept(guarded->text())
    {
        // The edit tells of a refused change before it takes it back: the
        // text it holds then is the one refused.
        connect(edit, &QLineEdit::inputRejected, this, [this] { refused(); });
        connect(edit, &QLineEdit::textChanged, this, [this] { changed(); });
    }

    State validate(QString& input, int&) const override
    {
        if (alsoAccepts && alsoAccepts(input)) {
            kept = input;
            return Acceptable;
        }
        const FirewallSettings settings = currentSettings();
        // A decimal comma is the decimal point where the field takes one;
        // where the text cannot take it as one (a point is there already),
        // it stays as typed, for the apply step to refuse.
        if (takesDecimalPoint(isLength, settings.ioUnits) && input.contains(QLatin1Char(','))) {
            QString pointed = input;
            pointed.replace(QLatin1Char(','), QLatin1Char('.'));
            if (errorsOf(pointed, settings).empty())
                input = pointed;
        }
        if (!errorsOf(input, settings).empty())
            return Invalid;
        // Every text on its way to a number is acceptable to the edit: an
        // unfinished one ("2e", "") must still reach the apply step by
        // Return, which says why it refuses it.
        kept = input;
        return Acceptable;
    }

    bool isLength;
    std::optional<FirewallSettings> fixedSettings;
    std::function<bool(const QString&)> alsoAccepts;

private:
    FirewallSettings currentSettings() const { return fixedSettings ? *fixedSettings : currentFirewallSettings(); }

    std::string errorsOf(const QString& input, const FirewallSettings& settings) const
    {
        // A character beyond Latin-1 becomes "?", which no field takes.
        std::string text = input.toLatin1().toStdString();
        compassSuffixSign(text, settings.coordinateSystem);
        if (text.empty())
            return std::string();
        return formErrors(text, isLength, false, settings.ioUnits, false);
    }

    void refused() const
    {
        const QString text = edit->text();
        sayRefused(text, kept);
        if (ServicesTrace::numberFirewallTracing())
            ServicesTrace::logLine("numberInputChangeFirewall() ==> Error codes: "
                + errorsOf(text, currentSettings()) + "; refused \"" + text.toStdString() + "\"");
    }

    // A text the program set is not undone by the edit: one the change step
    // refuses (and has said so) is put back to the last one accepted.
    void changed()
    {
        QString text = edit->text();
        int position = 0;
        if (validate(text, position) == Invalid && edit->text() != kept)
            edit->setText(kept);
    }

    QLineEdit* edit;
    mutable QString kept; // the last text accepted, which a refused one leaves
};

NumberInputGuard* guardOf(const QLineEdit* edit)
{
    return edit ? dynamic_cast<NumberInputGuard*>(const_cast<QValidator*>(edit->validator())) : nullptr;
}

NumberInputGuard* installGuard(QLineEdit* edit, bool isLength)
{
    if (!edit)
        return nullptr;
    NumberInputGuard* guard = guardOf(edit);
    if (!guard) {
        guard = new NumberInputGuard(edit, isLength);
        edit->setValidator(guard);
    }
    guard->isLength = isLength;
    return guard;
}

// A limit as a message writes it: the shortest text that gives it back,
// without an exponent.
std::string limitText(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value == 0.0 ? 0.0 : value,
                                      std::chars_format::fixed);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : str(value);
}

constexpr double unbounded = 1e99;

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

    // A guarded edit has rung and said so already, as the text was refused
    // before the edit took it; only a text the program wrote gets here.
    if (!isGuardedNumberInput(edit))
        sayRefused(edit->text(), *previous);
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

std::string numberInputRefusalText(const std::string& text, const std::string& errors, bool isLength,
                                   const FirewallSettings& settings)
{
    if (errors.find_first_not_of('M') == none)
        return std::string();
    if (text.empty())
        return "no number was given";
    const std::string quoted = "\"" + text + "\"";
    if (errors.find_first_not_of("MR") == none)
        return quoted + " is too large a number";
    if (isLength && settings.ioUnits == ioUnitsFeetSixteenths && text.find_first_of(".,") != none)
        return quoted + " cannot be read as a number: feet, inches and sixteenths take no decimal point";
    return quoted + " cannot be read as a number";
}

void guardNumberInput(QLineEdit* edit, bool isLength, std::function<bool(const QString&)> alsoAccepts)
{
    if (NumberInputGuard* guard = installGuard(edit, isLength); guard && alsoAccepts)
        guard->alsoAccepts = std::move(alsoAccepts);
}

void guardNumberInput(QLineEdit* edit, bool isLength, const FirewallSettings& settings)
{
    if (NumberInputGuard* guard = installGuard(edit, isLength))
        guard->fixedSettings = settings;
}

bool isGuardedNumberInput(const QLineEdit* edit) { return guardOf(edit) != nullptr; }

std::string numberFieldRange(const NumberFieldRule& rule)
{
    const std::string units = rule.isLength ? " m" : (rule.units.empty() ? "" : " " + rule.units);
    const bool lower = rule.lower > -unbounded;
    const bool upper = rule.upper < unbounded;
    std::string range;
    if (lower && upper)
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
    if (errors.empty())
        return std::string();
    const std::string range = numberFieldRange(rule);
    // A number the field cannot take by its size (past its limits, too
    // large to hold) is told by the range it must lie in; any other refusal
    // by what cannot be read.
    const bool bySize = errors.find_first_not_of("MR") == none;
    if (bySize && !range.empty())
        return rule.name + " must be " + range + ": " + typed + " was not taken.";
    std::string why = numberInputRefusalText(typed, errors, rule.isLength, settings);
    if (why.empty())
        why = "\"" + typed + "\" cannot be read as a number";
    return rule.name + " was not taken: " + why + ".";
}

int applyNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value)
{
    const FirewallSettings settings = currentFirewallSettings();
    double read = 0.0;
    std::string errors;
    numberInputApplyFirewall(edit, rule.isLength, &read, rule.lower, rule.upper, rule.limits, settings, &errors);
    if (errors.empty()) {
        if (value)
            *value = read;
        return 0;
    }
    const std::string typed = edit ? edit->text().toStdString() : std::string();
    showStatusMessage(numberFieldRefusal(rule, typed, errors, settings).c_str());
    return 1;
}
