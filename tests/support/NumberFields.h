#pragma once
// Whether every place of a window that a user types a number into goes
// through the number guard, found in the window itself, no list
// kept by hand: a line edit a user can type into is guarded or marked where
// it is made as taking text (a name, a file, a label) and then shows no
// number; a spin box is a NumberSpinBox; a cell that can be edited in place
// gets a guarded editor, a NumberSpinBox or a text editor showing no number.
// Qt's own file chooser and a text prompt are text. And a
// decimal comma typed over a guarded field stays as typed and is read as the
// decimal point (with the options' units in metres), as real keys make it.

#include "services/numbers/NumberCellDelegate.h"
#include "services/numbers/NumberField.h"
#include "services/numbers/NumberSpinBox.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvtest {

// The widget's name as a finding names it: its object name, else its class
// and the object name of the first named widget above it.
inline std::string entryName(const QWidget* widget)
{
    if (!widget->objectName().isEmpty())
        return widget->objectName().toStdString();
    std::string name = std::string("(a ") + widget->metaObject()->className();
    // (Qt names some of its own widgets: "qt_scrollarea_viewport".)
    for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return name + " in " + p->objectName().toStdString() + ")";
    return name + ")";
}

// Whether the text reads as a plain number: a text field showing one is a
// number field the guard was forgotten on.
inline bool showsANumber(const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    double value = 0;
    std::string errors;
    numberInputApplyGuard(text.toLatin1().constData(), false, &value, -1e300, 1e300, NumberGuardLimits::Slack,
                             NumberGuardSettings(), &errors);
    return errors.empty();
}

// Qt's file chooser, and a prompt for a text: what is typed there is text.
// (Qt's font and colour dialogs read the sizes and channels typed into them
// by their own rules: found in a window, they are unguarded entries.)
inline bool withinATextChooser(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QFileDialog*>(w))
            return true;
        if (auto* prompt = qobject_cast<const QInputDialog*>(w))
            return prompt->inputMode() == QInputDialog::TextInput;
    }
    return false;
}

// What is wrong with an editor a user types into, "" when nothing is.
inline std::string unguardedEntry(const QWidget* editor)
{
    if (auto* box = qobject_cast<const QAbstractSpinBox*>(editor))
        return isNumberSpinBox(box) || box->isReadOnly() ? std::string() : entryName(box) + " is a plain spin box";
    auto* edit = qobject_cast<const QLineEdit*>(editor);
    if (!edit || edit->isReadOnly())
        return std::string();
    // A spin box's own line edit is the spin box's.
    if (qobject_cast<const QAbstractSpinBox*>(edit->parentWidget()))
        return std::string();
    if (isGuardedNumberInput(edit))
        return std::string();
    if (isTextInput(edit))
        return showsANumber(edit->text())
            ? entryName(edit) + " is marked as text and shows the number " + edit->text().toStdString()
            : std::string();
    return entryName(edit) + " is not guarded";
}

// The cells of an item view a user can edit in place whose editors are not
// guarded, each named by the view, row and column; at most `cells` cells are
// looked at.
inline std::set<std::string> unguardedCells(QAbstractItemView* view, int cells = 2000)
{
    std::set<std::string> found;
    QAbstractItemModel* model = view->model();
    if (!model)
        return found;
    std::vector<QModelIndex> parents{QModelIndex()};
    while (!parents.empty() && cells > 0) {
        const QModelIndex parent = parents.back();
        parents.pop_back();
        for (int row = 0; row < model->rowCount(parent) && cells > 0; ++row)
            for (int column = 0; column < model->columnCount(parent) && cells > 0; ++column, --cells) {
                const QModelIndex index = model->index(row, column, parent);
                if (column == 0 && model->hasChildren(index))
                    parents.push_back(index);
                QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
                auto* numbers = qobject_cast<NumberCellDelegate*>(delegate);
                const bool editable = (model->flags(index) & Qt::ItemIsEditable)
                    || (numbers && numbers->cellOf(index).has_value());
                if (!delegate || !editable)
                    continue;
                QStyleOptionViewItem option;
                std::unique_ptr<QWidget> editor(delegate->createEditor(view->viewport(), option, index));
                if (!editor)
                    continue;
                delegate->setEditorData(editor.get(), index);
                const std::string wrong = unguardedEntry(editor.get());
                if (!wrong.empty())
                    found.insert(entryName(view) + " row " + std::to_string(row) + " column "
                                 + std::to_string(column) + ": " + wrong);
            }
    }
    return found;
}

// Every place of the window a number can be typed into that the guard does
// not stand before, each with what is wrong.
inline std::set<std::string> unguardedNumberEntries(QWidget* window)
{
    std::set<std::string> found;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.push_back(window);
    for (QWidget* widget : widgets) {
        if (withinATextChooser(widget))
            continue;
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            // (The list a combo box drops down is chosen from, never edited
            // in place: its entry is the combo's own line edit.)
            if (!view->inherits("QComboBoxListView"))
                found.merge(unguardedCells(view));
            continue;
        }
        // An item view's open editor is judged with its cell.
        if (QWidget* parent = widget->parentWidget(); parent && qobject_cast<QAbstractItemView*>(parent->parentWidget()))
            continue;
        const std::string wrong = unguardedEntry(widget);
        if (!wrong.empty())
            found.insert(wrong);
    }
    return found;
}

// The object names of the window's line edits that a user can type into
// and the guard does not stand before (see unguardedNumberEntries, which
// judges spin boxes and cells too).
inline std::set<std::string> unguardedNumberFields(const QWidget* window)
{
    std::set<std::string> found;
    for (const QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (!unguardedEntry(edit).empty())
            found.insert(entryName(edit));
    return found;
}

// Types 1,5 over each guarded field that takes keys; answers the fields that
// did not then show 1,5 as typed and read it as 1.5, with what they showed.
inline std::set<std::string> fieldsNotTakingADecimalComma(QWidget* window)
{
    std::set<std::string> found;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (!isGuardedNumberInput(edit) || edit->isReadOnly() || !edit->isEnabled())
            continue;
        if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            continue;
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("1,5"));
        double value = 0;
        numberInputApplyGuard(edit, false, &value, -1e100, 1e100, NumberGuardLimits::Slack);
        if (edit->text() != QStringLiteral("1,5") || value != 1.5)
            found.insert(edit->objectName().toStdString() + " showed " + edit->text().toStdString());
    }
    return found;
}

} // namespace orvtest
