// The guard of a numeric line edit: the change step asked before the edit
// takes a change, so that a refused key leaves the text, the selection and
// the cursor as they were, and the keys it refused remembered until the
// field is applied.
#include "services/numbers/NumberGuard.h"

#include "services/Messages.h"
#include "services/ServicesTrace.h"

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QValidator>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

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
    QString shownThen;      // the text the field showed when they were refused
    bool overWhole = false; // typed over all of it selected
};

// The change step as a line edit asks it before it takes a change: a text
// refused here is never made, and the edit keeps its text, selection and
// cursor as they were (Qt undoes the refused edit itself). The edit owns the
// guard.
class EditGuard final : public QValidator {
public:
    EditGuard(QLineEdit* guarded, bool length)
        : QValidator(guarded)
        , isLength(length)
        , edit(guarded)
        , current(guarded->text())
        , beforeChange(guarded->text())
        , shown(guarded->text())
        , selectionStart(guarded->selectionStart())
        , selectionLength(guarded->selectionLength())
        , programSeparator(separatorOf(guarded->text()))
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

    State validate(QString& input, int& position) const override
    {
        // A minus sign of another code, a full-width digit: each is read as
        // what it is, at once, so that the field shows the number it holds.
        input = plainNumberCharacters(input);
        // A number pasted or dropped over the whole text (or into an empty
        // field) is the number without the blanks about it, copied with it
        // from a table or a document. A blank typed alone is judged as a key.
        const TextChange change = changeBetween(current, input, selectionStart, selectionLength, position);
        if (change.from == 0 && change.to == lengthOf(current) && lengthOf(change.inserted) > 1) {
            const QString number = change.inserted.trimmed();
            if (lengthOf(number) != lengthOf(change.inserted)) {
                input = number;
                position = lengthOf(number);
            }
        }
        if (alsoAccepts && alsoAccepts(input)) {
            taken(input);
            return Acceptable;
        }
        // A decimal comma stays as typed: the apply step reads it, where 1,000
        // may be one or a thousand and 1,5 can only be 1.5.
        const NumberGuardSettings settings = currentSettings();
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
    // now: the reading of the text the field shows, where it was read.
    std::string typedErrors(bool length, const NumberGuardSettings& settings, const NumberReading* now) const
    {
        // A text the program set without a word (its signals blocked) is
        // what the field holds, whatever was typed before it.
        if (edit->text() != shown || countedKeys().isEmpty())
            return std::string();
        // Blanks about a number are no part of it.
        const NumberReading typed
            = readNumberText(typedText().trimmed().toLatin1().toStdString(), length, settings, true, true);
        const NumberReading shownNow
            = now ? *now : readNumberText(edit->text().toLatin1().toStdString(), length, settings, true, true);
        if (typed.errors.empty() && typed.written && shownNow.written && typed.value == shownNow.value)
            return std::string();
        return "T";
    }

    // What was typed, with the refused keys the refusal for "T" names.
    RefusedTyping refusedTyping() const { return {typedText(), countedKeys()}; }

    // The settings with the decimal separator the field shows: that of the
    // text the program set, while the field holds it; else that of the last
    // text the program set that had one (a number the user types is read by
    // the separator the window showed); else the locale's.
    NumberGuardSettings withShownSeparator(NumberGuardSettings settings) const
    {
        if (settings.shownSeparator != 0)
            return settings;
        const char own = separatorOf(edit->text());
        settings.shownSeparator = edit->text() != userText && own ? own : programSeparator;
        return settings;
    }

    bool isLength;
    std::optional<NumberGuardSettings> fixedSettings;
    std::function<bool(const QString&)> alsoAccepts;

private:
    NumberGuardSettings currentSettings() const
    {
        return withShownSeparator(fixedSettings ? *fixedSettings : currentNumberGuardSettings());
    }

    // The decimal separator of a number the program wrote: "." or "," when
    // one of them stands in it once, else none.
    static char separatorOf(const QString& text)
    {
        const auto points = text.count(QLatin1Char('.'));
        const auto commas = text.count(QLatin1Char(','));
        if (points + commas != 1)
            return 0;
        return points ? '.' : ',';
    }

    // A text the program set (not the user's last): its separator is the one
    // the window shows, when it has one.
    void programText(const QString& text)
    {
        if (const char separator = separatorOf(text))
            programSeparator = separator;
    }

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

    std::string errorsOf(const QString& input, const NumberGuardSettings& settings) const
    {
        // A character beyond Latin-1 becomes "?", which no field takes.
        std::string text = input.toLatin1().toStdString();
        compassSuffixSign(text, settings.coordinateSystem);
        if (text.empty())
            return std::string();
        return numberFormErrors(text, isLength, false, settings.ioUnits, false);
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

    // The refused keys still in what was typed: among what the field
    // shows or after it. A key refused at the end is no less typed than one
    // in the middle ("5-", "5²"): applying the 5 the field shows would take
    // a number the user did not type.
    QStringList countedKeys() const
    {
        QStringList keys;
        for (const RefusedKeys& r : refusals)
            keys << r.keys;
        return keys;
    }

    void refused()
    {
        const QString text = edit->text();
        sayNumberChangeRefused(text, current);
        if (ServicesTrace::numberGuardTracing())
            ServicesTrace::logLine("numberInputChangeGuard() ==> Error codes: "
                + errorsOf(text, currentSettings()) + "; refused \"" + text.toStdString() + "\"");
        // A text the program set is put back (changed), which forgets this.
        textBefore(0);
        const TextChange change = changeBetween(shown, text, selectionStart, selectionLength, edit->cursorPosition());
        const bool overWhole = !shown.isEmpty() && change.from == 0 && change.to == lengthOf(shown);
        if (!change.inserted.isEmpty())
            refusals.push_back({change.from, change.inserted, shown, overWhole});
    }

    // More than one character put in at once: a paste, not a key.
    static bool isPaste(const QString& inserted) { return inserted.toUcs4().size() > 1; }

    // A change the user made and the guard took: the refused keys keep their
    // places in what was typed.
    void edited()
    {
        userChange = true;
        const QString text = edit->text();
        textBefore(changes == changesSeen ? 0 : 1);
        if (shown != userText)
            programText(shown);
        userText = text;
        const TextChange change = changeBetween(shown, text, selectionStart, selectionLength, edit->cursorPosition());
        const bool wholeReplaced = !shown.isEmpty() && change.from == 0 && change.to == lengthOf(shown);
        if (text.isEmpty()) {
            refusals.clear();
        } else if (wholeReplaced) {
            // Keys refused over this very text, all of it selected, were
            // typed before the key that now replaced it: they stay, so that a
            // refused sign followed by 5 is not taken as 5. A paste is a
            // whole text: one refused has been said and is no part of what
            // replaces it, and one that replaces the text is all of it.
            const bool pasted = isPaste(change.inserted);
            refusals.erase(std::remove_if(refusals.begin(), refusals.end(),
                                          [&](const RefusedKeys& r) {
                                              return pasted || isPaste(r.keys) || !r.overWhole
                                                  || r.shownThen != shown;
                                          }),
                           refusals.end());
        }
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
        if (!userChange) {
            refusals.clear();
            programText(edit->text());
        }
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
    QString userText;        // the text the user's last change left
    char programSeparator;   // the decimal separator of the last number the program set that had one
    std::vector<RefusedKeys> refusals;
};

EditGuard* guardOf(const QLineEdit* edit)
{
    return edit ? dynamic_cast<EditGuard*>(const_cast<QValidator*>(edit->validator())) : nullptr;
}

EditGuard* installGuard(QLineEdit* edit, bool isLength)
{
    if (!edit)
        return nullptr;
    EditGuard* guard = guardOf(edit);
    if (!guard) {
        guard = new EditGuard(edit, isLength);
        edit->setValidator(guard);
    }
    guard->isLength = isLength;
    return guard;
}

} // namespace

void guardNumberInput(QLineEdit* edit, bool isLength, std::function<bool(const QString&)> alsoAccepts)
{
    if (EditGuard* guard = installGuard(edit, isLength); guard && alsoAccepts)
        guard->alsoAccepts = std::move(alsoAccepts);
}

void guardNumberInput(QLineEdit* edit, bool isLength, const NumberGuardSettings& settings)
{
    if (EditGuard* guard = installGuard(edit, isLength))
        guard->fixedSettings = settings;
}

bool isGuardedNumberInput(const QLineEdit* edit) { return guardOf(edit) != nullptr; }

NumberGuardSettings numberInputSettings(const QLineEdit* edit, const NumberGuardSettings& settings)
{
    const EditGuard* guard = guardOf(edit);
    return guard ? guard->withShownSeparator(settings) : settings;
}

std::optional<RefusedTyping> refusedTypingOf(const QLineEdit* edit)
{
    if (const EditGuard* guard = guardOf(edit))
        return guard->refusedTyping();
    return std::nullopt;
}

namespace {

// What applies a field applied when it is finished, kept by the edit, so
// that a window closing may finish a field the way leaving it would.
class FieldFinisher final : public QObject {
public:
    FieldFinisher(QLineEdit* field, std::function<void()> applyField)
        : QObject(field)
        , edit(field)
        , apply(std::move(applyField))
    {
        // Return applies the field whatever it holds, as it always did;
        // leaving it applies it when the user changed it. The edit tells of
        // Return before it tells that the editing finished.
        connect(edit, &QLineEdit::returnPressed, this, [this] { returned = true; });
        connect(edit, &QLineEdit::editingFinished, this, [this] {
            const bool byReturn = std::exchange(returned, false);
            if (byReturn || edit->isModified())
                finish();
        });
    }

    void finish()
    {
        edit->setModified(false);
        apply();
    }

private:
    QLineEdit* edit;
    std::function<void()> apply;
    bool returned = false;
};

FieldFinisher* finisherOf(const QLineEdit* edit)
{
    for (QObject* child : edit->children())
        if (auto* finisher = dynamic_cast<FieldFinisher*>(child))
            return finisher;
    return nullptr;
}

} // namespace

void applyWhenFinished(QLineEdit* edit, std::function<void()> apply)
{
    if (!edit || !apply || finisherOf(edit))
        return;
    new FieldFinisher(edit, std::move(apply));
}

bool finishTypedField(QLineEdit* edit)
{
    FieldFinisher* finisher = edit ? finisherOf(edit) : nullptr;
    if (!finisher)
        return false;
    if (edit->isModified())
        finisher->finish();
    return true;
}

namespace {
const char* const textInputProperty = "orvTextInput";
}

void markTextInput(QLineEdit* edit)
{
    if (edit)
        edit->setProperty(textInputProperty, true);
}

bool isTextInput(const QLineEdit* edit)
{
    return edit && edit->property(textInputProperty).toBool();
}

// What was refused is said, not only rung, so that a letter that is no part
// of a number does not vanish unseen.
void sayNumberChangeRefused(const QString& refused, const QString& kept)
{
    ServicesTrace::bell();
    showStatusMessage(numberChangeRefusalText(refused, kept).c_str());
}

std::string numberInputTypedErrors(const QLineEdit* edit, bool isLength, const NumberGuardSettings& settings)
{
    const EditGuard* guard = guardOf(edit);
    return guard ? guard->typedErrors(isLength, settings, nullptr) : std::string();
}

std::string numberInputTypedErrors(const QLineEdit* edit, bool isLength, const NumberGuardSettings& settings,
                                   const NumberReading& shown)
{
    const EditGuard* guard = guardOf(edit);
    return guard ? guard->typedErrors(isLength, settings, &shown) : std::string();
}

namespace {

// Set just before a refused text is replaced by the previous one, so that
// the change notification of that replacement passes once unchecked.
bool changeRestoring = false;

} // namespace

void numberInputChangeGuard(QLineEdit* edit, QString* previous, bool isLength)
{
    numberInputChangeGuard(edit, previous, isLength, currentNumberGuardSettings());
}

void numberInputChangeGuard(QLineEdit* edit, QString* previous, bool isLength, const NumberGuardSettings& settings)
{
    const bool trace = ServicesTrace::numberGuardTracing();
    if (trace)
        ServicesTrace::logText("***** numberInputChangeGuard *****");
    if (changeRestoring) {
        changeRestoring = false;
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

    const std::string errors = numberFormErrors(text, isLength, false, settings.ioUnits, true);
    if (errors.empty()) {
        *previous = QString::fromLatin1(text.c_str());
        return;
    }

    // A guarded edit has rung and said so already, as the text was refused
    // before the edit took it; only a text the program wrote gets here.
    if (!isGuardedNumberInput(edit))
        sayNumberChangeRefused(edit->text(), *previous);
    if (trace) {
        const int grownBy = edit->text().size() > previous->size() ? -1 : 1;
        ServicesTrace::logLine("numberInputChangeGuard() ==> Error codes: " + errors
                               + "; cursorPos = " + std::to_string(edit->cursorPosition() + grownBy));
    }
    changeRestoring = true;
    edit->setText(*previous);
    // The edit tells of a change only when the text really changes and its
    // signals are not blocked; when no notification came, the mark must not
    // wait for the next keystroke, which would then pass unchecked.
    changeRestoring = false;
}
