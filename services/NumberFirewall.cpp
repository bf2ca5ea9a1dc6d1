#include "services/NumberFirewall.h"

#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/ServicesTrace.h"

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QValidator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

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

// Whether a decimal number read as value (its compass suffix cut) is one
// not 0 that a double holds only as 0 or below its least normal value:
// 1e-400. (Feet and inches cannot be typed that small in a field.)
bool tooSmallToHold(const std::string& text, double value)
{
    if (!(std::fabs(value) < std::numeric_limits<double>::min()))
        return false;
    return text.substr(0, text.find_first_of("eE")).find_first_of("123456789") != none;
}

// A text as the apply step reads it, before its limits: the error letters
// and, where the units are known, the value.
struct Reading {
    std::string errors;
    bool written = false;
    double value = 0.0;
};

// quiet: no traces and no log lines, for a text read only to compare it.
Reading readNumber(std::string text, bool isLength, const FirewallSettings& settings, bool editForm, bool quiet)
{
    const bool trace = editForm && !quiet && ServicesTrace::numberFirewallTracing();
    const bool logUnknown = editForm && !quiet;
    const int sign = compassSuffixSign(text, settings.coordinateSystem);
    Reading reading;
    if (text.empty())
        reading.errors += 'A';
    reading.errors += formErrors(text, isLength, true, settings.ioUnits, logUnknown);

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
        if (!std::isfinite(converted.value) || underflow)
            reading.errors += 'R';
    }
    return reading;
}

// The apply step shared by the edit and the text form; typedErrors are those
// of the edit's refused keys ("T").
int applyFirewall(const std::string& text, bool isLength, double* value, double lower, double upper,
                  FirewallLimits limits, const FirewallSettings& settings, bool editForm,
                  std::string* errorsOut, const std::string& typedErrors = std::string())
{
    const bool trace = editForm && ServicesTrace::numberFirewallTracing();
    if (trace)
        ServicesTrace::logLine("***** numberInputApplyFirewall *****");

    const Reading reading = readNumber(text, isLength, settings, editForm, false);
    std::string errors = reading.errors;
    if (reading.written) {
        if (value)
            *value = reading.value;
        const double slack = limits == FirewallLimits::Slack ? 1.0 : 0.0;
        if (reading.value < lower - slack || reading.value > upper + slack)
            errors += 'M';
    }
    errors += typedErrors;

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

// One change of an edit's text: the characters from..to of the text before
// it replaced by inserted.
struct TextChange {
    int from = 0;
    int to = 0;
    QString inserted;
};

int lengthOf(const QString& text) { return static_cast<int>(text.size()); }

// The change that made after of before, as the edit made it: over the
// selection it had, else at its cursor (which stands after what was
// inserted, or where a deletion was); failing both (an undo, a drop), what
// the texts do not share at their ends.
TextChange changeBetween(const QString& before, const QString& after, int selectionStart, int selectionLength,
                         int cursorAfter)
{
    const int beforeLength = lengthOf(before);
    const int afterLength = lengthOf(after);
    const auto fits = [&](int from, int to, int inserted) {
        return from >= 0 && from <= to && to <= beforeLength && inserted >= 0
            && afterLength == from + inserted + (beforeLength - to)
            && QStringView(after).left(from) == QStringView(before).left(from)
            && QStringView(after).right(beforeLength - to) == QStringView(before).mid(to);
    };
    const int grownBy = afterLength - beforeLength;
    if (selectionLength > 0) {
        const int to = selectionStart + selectionLength;
        if (fits(selectionStart, to, grownBy + selectionLength))
            return {selectionStart, to, after.mid(selectionStart, grownBy + selectionLength)};
    } else if (grownBy > 0) {
        const int at = cursorAfter - grownBy;
        if (fits(at, at, grownBy))
            return {at, at, after.mid(at, grownBy)};
    } else if (grownBy < 0 && fits(cursorAfter, cursorAfter - grownBy, 0)) {
        return {cursorAfter, cursorAfter - grownBy, QString()};
    }
    int prefix = 0;
    while (prefix < beforeLength && prefix < afterLength && before[prefix] == after[prefix])
        ++prefix;
    int suffix = 0;
    while (suffix < beforeLength - prefix && suffix < afterLength - prefix
           && before[beforeLength - 1 - suffix] == after[afterLength - 1 - suffix])
        ++suffix;
    return {prefix, beforeLength - suffix, after.mid(prefix, afterLength - suffix - prefix)};
}

// Keys the guard refused, kept while the user goes on typing into the text:
// had they been taken, they would stand before the character at `at`.
struct RefusedKeys {
    int at = 0;
    QString keys;
    QString shownThen; // the text the field showed when they were refused
};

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
        , current(guarded->text())
        , beforeChange(guarded->text())
        , shown(guarded->text())
        , selectionStart(guarded->selectionStart())
        , selectionLength(guarded->selectionLength())
    {
        // The edit tells of a refused change before it takes it back: the
        // text it holds then is the one refused. It tells of a change the
        // user made (textEdited) before it tells of every change, and of the
        // selection a change removed only after both: what the selection
        // was when the change was made is known until then.
        connect(edit, &QLineEdit::inputRejected, this, [this] { refused(); });
        connect(edit, &QLineEdit::textEdited, this, [this] { edited(); });
        connect(edit, &QLineEdit::textChanged, this, [this] { changed(); });
        connect(edit, &QLineEdit::selectionChanged, this, [this] {
            selectionStart = edit->selectionStart();
            selectionLength = edit->selectionLength();
        });
    }

    State validate(QString& input, int&) const override
    {
        if (alsoAccepts && alsoAccepts(input)) {
            taken(input);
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
        taken(input);
        return Acceptable;
    }

    // "T" when refused keys refuse the text the field shows: some stand
    // among what it shows, which changed since they were refused, and what
    // was typed does not read as the number shown.
    std::string typedErrors(bool length, const FirewallSettings& settings) const
    {
        // A text the program set without a word (its signals blocked) is
        // what the field holds, whatever was typed before it.
        if (edit->text() != shown || countedKeys().isEmpty())
            return std::string();
        // Blanks about a number are no part of it.
        const Reading typed = readNumber(typedText().trimmed().toLatin1().toStdString(), length, settings, true, true);
        const Reading now = readNumber(edit->text().toLatin1().toStdString(), length, settings, true, true);
        if (typed.errors.empty() && typed.written && now.written && typed.value == now.value)
            return std::string();
        return "T";
    }

    // What the refusal for "T" says: "1a5" was typed, and "a" cannot be
    // part of the number.
    std::string typedRefusal() const
    {
        const QStringList keys = countedKeys();
        QString named;
        for (int i = 0; i < keys.size(); ++i)
            named += (i == 0 ? "" : (i + 1 == keys.size() ? " and " : ", ")) + QLatin1Char('"') + keys[i]
                + QLatin1Char('"');
        return ("\"" + typedText() + "\" was typed, and " + named + " cannot be part of the number").toStdString();
    }

    bool isLength;
    std::optional<FirewallSettings> fixedSettings;
    std::function<bool(const QString&)> alsoAccepts;

private:
    FirewallSettings currentSettings() const { return fixedSettings ? *fixedSettings : currentFirewallSettings(); }

    // Every change the edit makes is validated first, whether the user's or
    // the program's, and told of or not: the text before each is known here.
    void taken(const QString& input) const
    {
        if (input != current) {
            beforeChange = current;
            current = input;
            ++changes;
        }
    }

    // The text before the change being told of: made is 1 when the change
    // made a new text, 0 when it left the text as it was (a refused one, a
    // key typed over its like). Refused keys are forgotten when the text was
    // changed besides, unseen: by the program, its signals blocked. (Such a
    // change followed by a user's that leaves the text as it is passes for
    // the user's.)
    void textBefore(int made)
    {
        const QString before = made ? beforeChange : current;
        if (changes - changesSeen > made || before != shown)
            refusals.clear();
        changesSeen = changes;
        shown = before;
    }

    std::string errorsOf(const QString& input, const FirewallSettings& settings) const
    {
        // A character beyond Latin-1 becomes "?", which no field takes.
        std::string text = input.toLatin1().toStdString();
        compassSuffixSign(text, settings.coordinateSystem);
        if (text.empty())
            return std::string();
        return formErrors(text, isLength, false, settings.ioUnits, false);
    }

    // The text as typed: what the field shows with the refused keys where
    // they were typed.
    QString typedText() const
    {
        const QString text = edit->text();
        QString typed;
        for (int i = 0; i <= lengthOf(text); ++i) {
            for (const RefusedKeys& r : refusals)
                if (r.at == i || (i == lengthOf(text) && r.at > i))
                    typed += r.keys;
            if (i < lengthOf(text))
                typed += text[i];
        }
        return typed;
    }

    // The refused keys that stand among what the field shows (not after
    // it), typed on after (the field no longer shows what it did then).
    QStringList countedKeys() const
    {
        const QString text = edit->text();
        QStringList keys;
        for (const RefusedKeys& r : refusals)
            if (r.at < lengthOf(text) && r.shownThen != text)
                keys << r.keys;
        return keys;
    }

    void refused()
    {
        const QString text = edit->text();
        sayRefused(text, current);
        if (ServicesTrace::numberFirewallTracing())
            ServicesTrace::logLine("numberInputChangeFirewall() ==> Error codes: "
                + errorsOf(text, currentSettings()) + "; refused \"" + text.toStdString() + "\"");
        // A text the program set is put back (changed), which forgets this.
        textBefore(0);
        const TextChange change = changeBetween(shown, text, selectionStart, selectionLength, edit->cursorPosition());
        if (!change.inserted.isEmpty())
            refusals.push_back({change.from, change.inserted, shown});
    }

    // A change the user made and the guard took: the refused keys keep their
    // places in what was typed.
    void edited()
    {
        userChange = true;
        const QString text = edit->text();
        textBefore(changes == changesSeen ? 0 : 1);
        const TextChange change = changeBetween(shown, text, selectionStart, selectionLength, edit->cursorPosition());
        const bool wholeReplaced = !shown.isEmpty() && change.from == 0 && change.to == lengthOf(shown);
        if (text.isEmpty() || wholeReplaced)
            refusals.clear();
        const int grownBy = lengthOf(text) - lengthOf(shown);
        for (auto r = refusals.begin(); r != refusals.end();) {
            // Deleted back past, or typed over up to it: what it was typed
            // after is gone. Keys typed where it stands go after it.
            if (change.from < r->at && r->at <= change.to) {
                r = refusals.erase(r);
                continue;
            }
            if (r->at > change.to)
                r->at += grownBy;
            ++r;
        }
        shown = text;
    }

    // A text the program set is not undone by the edit: one the change step
    // refuses (and has said so) is put back to the last one accepted. What
    // the program sets is what the field holds: keys refused before are
    // forgotten.
    void changed()
    {
        if (!userChange)
            refusals.clear();
        userChange = false;
        QString text = edit->text();
        int position = 0;
        if (validate(text, position) == Invalid && edit->text() != current)
            edit->setText(current);
        changesSeen = changes;
        shown = edit->text();
    }

    QLineEdit* edit;
    mutable QString current;      // the last text accepted, which a refused one leaves: the text the
                                  // edit holds, as the last change validated left it
    mutable QString beforeChange; // and the text before that change
    mutable int changes = 0;      // changes validated
    int changesSeen = 0;          // of which the guard has taken account
    QString shown;                // the text as the last change the guard was told of left it
    int selectionStart;   // the selection before the change being made
    int selectionLength;
    bool userChange = false; // the change being told of is the user's
    std::vector<RefusedKeys> refusals;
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
    return applyFirewall(text, isLength, value, lower, upper, limits, settings, true, errors,
                         numberInputTypedErrors(edit, isLength, settings));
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
    if (errors.find_first_not_of("MR") == none) {
        std::string number = text;
        compassSuffixSign(number, settings.coordinateSystem);
        const bool decimal = !isLength || settings.ioUnits == ioUnitsMetres;
        if (decimal && tooSmallToHold(number, plainAtof(number)))
            return quoted + " is too small a number to hold";
        return quoted + " is too large a number";
    }
    if (isLength && settings.ioUnits == ioUnitsFeetSixteenths && text.find_first_of(".,") != none)
        return quoted + " cannot be read as a number: feet, inches and sixteenths take no decimal point";
    return quoted + " cannot be read as a number";
}

std::string numberInputRefusalText(const QLineEdit* edit, const std::string& errors, bool isLength,
                                   const FirewallSettings& settings)
{
    if (errors.find('T') != none)
        if (const NumberInputGuard* guard = guardOf(edit))
            return guard->typedRefusal();
    return numberInputRefusalText(edit ? edit->text().toStdString() : std::string(), errors, isLength, settings);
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

std::string numberInputTypedErrors(const QLineEdit* edit, bool isLength, const FirewallSettings& settings)
{
    const NumberInputGuard* guard = guardOf(edit);
    return guard ? guard->typedErrors(isLength, settings) : std::string();
}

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

namespace {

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
    const bool byValue = errors.find_first_not_of("MRW") == none;
    const bool pastLimits = errors.find('M') != none && !range.empty();
    if (byValue && errors.find('W') != none)
        return rule.name + " must be a whole number" + (pastLimits ? " " + range : "") + ": " + typed
            + " was not taken.";
    if (byValue && pastLimits)
        return rule.name + " must be " + range + ": " + typed + " was not taken.";
    if (unreadable.empty())
        unreadable = "\"" + typed + "\" cannot be read as a number";
    return rule.name + " was not taken: " + unreadable + ".";
}

} // namespace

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
    if (errors.find('T') != none && isGuardedNumberInput(edit))
        unreadable += "; the field shows \"" + typed + "\"";
    return fieldRefusal(rule, typed, errors, unreadable);
}

std::string readNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value, std::string* errorsOut)
{
    const FirewallSettings settings = currentFirewallSettings();
    double read = 0.0;
    std::string errors;
    numberInputApplyFirewall(edit, rule.isLength, &read, rule.lower, rule.upper, rule.limits, settings, &errors);
    // A count holds whole numbers: cutting 50.9 to 50 would apply a number
    // nobody typed.
    if (rule.whole && errors.find_first_not_of('M') == none && read != std::trunc(read)) {
        if (errors.empty())
            ServicesTrace::bell();
        errors += 'W';
    }
    if (errorsOut)
        *errorsOut = errors;
    if (errors.empty()) {
        if (value)
            *value = read;
        return std::string();
    }
    return numberFieldRefusal(rule, edit, errors, settings);
}

int applyNumberField(QLineEdit* edit, const NumberFieldRule& rule, double* value)
{
    const std::string refusal = readNumberField(edit, rule, value);
    if (refusal.empty())
        return 0;
    showStatusMessage(refusal.c_str());
    return 1;
}
