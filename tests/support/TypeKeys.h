#pragma once
// Keys typed into a widget as a keyboard sends them: a character of
// Latin-1's lower half as its key (QTest::keyClick), "\b" as Backspace, any
// other character (a minus sign of another code, a full-width digit) as a
// key event carrying that text, as a keyboard layout or an input method
// that has it sends it.

#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QWidget>

namespace orvtest {

inline void typeKeys(QWidget* widget, const QString& keys)
{
    for (const QChar c : keys) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(widget, &press);
            QCoreApplication::sendEvent(widget, &release);
        }
    }
}

} // namespace orvtest
