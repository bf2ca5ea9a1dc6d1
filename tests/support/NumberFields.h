#pragma once
// Whether every field of a window that a user types a number into goes
// through the number firewall: the line edits a user can type into are
// either guarded or named as text fields (names, files, labels), and a
// decimal comma typed over a guarded field stays as typed and is read as
// the decimal point (with the options' units in metres), as real keys make
// it.

#include "services/NumberFirewall.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <set>
#include <string>

namespace orvtest {

// The object names of the window's line edits that a user can type into and
// the firewall does not guard, textFields aside. A spin box's own line edit
// is the spin box's: it takes whole counts by its own check.
inline std::set<std::string> unguardedNumberFields(const QWidget* window, const std::set<std::string>& textFields)
{
    std::set<std::string> found;
    for (const QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        const std::string name = edit->objectName().toStdString();
        if (qobject_cast<const QAbstractSpinBox*>(edit->parentWidget()))
            continue;
        if (!edit->isReadOnly() && !isGuardedNumberInput(edit) && !textFields.count(name))
            found.insert(name.empty() ? "(a field without a name)" : name);
    }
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
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("1,5"));
        double value = 0;
        numberInputApplyFirewall(edit, false, &value, -1e100, 1e100, FirewallLimits::Slack);
        if (edit->text() != QStringLiteral("1,5") || value != 1.5)
            found.insert(edit->objectName().toStdString() + " showed " + edit->text().toStdString());
    }
    return found;
}

} // namespace orvtest
