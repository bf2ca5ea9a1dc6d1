#pragma once
// Answers the next modal message box from inside its event loop: a timer
// polls until a QMessageBox is up, then runs the given action on it (click
// a button, press a key, close the window). What the box looked like is
// kept for the test to check.

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <functional>

struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    QStringList buttons; // labels, in the box's order
};

inline QMessageBox* currentMessageBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w))
            if (box->isVisible())
                return box;
    return nullptr;
}

inline void answerNextBox(std::function<void(QMessageBox*)> action, SeenBox* seen = nullptr, int triesLeft = 500)
{
    QTimer::singleShot(10, [action, seen, triesLeft] {
        QMessageBox* box = currentMessageBox();
        if (!box) {
            if (triesLeft > 0)
                answerNextBox(action, seen, triesLeft - 1);
            return;
        }
        if (seen) {
            seen->seen = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            for (QAbstractButton* b : box->buttons())
                seen->buttons << b->text();
        }
        action(box);
    });
}

inline std::function<void(QMessageBox*)> clickButton(const QString& label)
{
    return [label](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == label) {
                b->click();
                return;
            }
        box->reject();
    };
}

inline std::function<void(QMessageBox*)> clickStandard(QMessageBox::StandardButton which)
{
    return [which](QMessageBox* box) {
        if (QAbstractButton* b = box->button(which))
            b->click();
        else
            box->reject();
    };
}

inline std::function<void(QMessageBox*)> pressKey(int key)
{
    return [key](QMessageBox* box) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    };
}

inline std::function<void(QMessageBox*)> closeWindow()
{
    return [](QMessageBox* box) { box->close(); };
}
