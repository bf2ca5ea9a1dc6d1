// What a window closing does with the numbers typed into it and not applied.
#include "services/numbers/TypedNumbersOnClose.h"

#include "services/BackingFrame.h"
#include "services/MessageKind.h"
#include "services/Messages.h"
#include "services/numbers/NumberGuard.h"
#include "services/numbers/NumberSpinBox.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <string>

namespace {

// A number field of the window's own: a guarded edit that is not a spin
// box's part.
bool isNumberField(const QLineEdit* edit)
{
    return isGuardedNumberInput(edit) && !edit->isReadOnly()
        && !qobject_cast<const QAbstractSpinBox*>(edit->parentWidget());
}

// Each field applied when it is left, and each spin box, takes what was
// typed into it as leaving it would.
void finishFieldsAppliedWhenLeft(QWidget* window)
{
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (isNumberField(edit))
            finishTypedField(edit);
    for (NumberSpinBox* box : window->findChildren<NumberSpinBox*>())
        if (box->holdsTypedText())
            box->takeTyped();
}

// The edit's text as the window last wrote it: an edit's history of changes
// starts where the program last set its text.
void showLastWritten(QLineEdit* edit)
{
    while (edit->isUndoAvailable())
        edit->undo();
    edit->setModified(false);
}

// The window as the question names it: its frame's title, else its own.
std::string windowName(const QWidget* window)
{
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<const BackingFrame*>(w))
            if (const QString title = frame->title().trimmed(); !title.isEmpty())
                return title.toStdString();
    const QString title = window->window()->windowTitle().trimmed();
    return title.isEmpty() ? std::string("this window") : title.toStdString();
}

// A window whose frame is being destroyed (the program ending) goes without
// a question: nobody would be there to answer it.
bool frameBeingDestroyed(const QWidget* window)
{
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<const BackingFrame*>(w))
            return frame->isBeingDestroyed();
    return false;
}

std::string listed(const QStringList& texts)
{
    std::string list;
    for (int i = 0; i < texts.size(); ++i)
        list += (i == 0 ? "" : (i + 1 == texts.size() ? " and " : ", ")) + texts[i].toStdString();
    return list;
}

} // namespace

QStringList typedNumbersNotApplied(QWidget* window)
{
    QStringList typed;
    if (!window)
        return typed;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (isNumberField(edit) && edit->isModified())
            typed << edit->text();
    for (NumberSpinBox* box : window->findChildren<NumberSpinBox*>())
        if (box->holdsTypedText())
            typed << box->text();
    return typed;
}

bool mayCloseWithTypedNumbers(QWidget* window, const std::function<void()>& apply)
{
    if (!window || !window->isVisible() || QCoreApplication::closingDown() || frameBeingDestroyed(window))
        return true;
    finishFieldsAppliedWhenLeft(window);
    const QStringList typed = typedNumbersNotApplied(window);
    if (typed.isEmpty())
        return true;
    const std::string question = (typed.size() == 1 ? "The number " : "The numbers ") + listed(typed)
        + " typed into " + windowName(window) + (typed.size() == 1 ? " has" : " have")
        + " not been applied.\nApply before the window closes?";
    const int answer = showMessage(question, MessageApplyDiscardCancel);
    if (answer == messageCancelled)
        return false;
    if (answer == 1) {
        if (apply)
            apply();
        // What the apply refused and left in its field stays there to be
        // mended: the apply has said why.
        return typedNumbersNotApplied(window).isEmpty();
    }
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (isNumberField(edit) && edit->isModified())
            showLastWritten(edit);
    for (NumberSpinBox* box : window->findChildren<NumberSpinBox*>())
        box->discardTyped();
    return true;
}
