#pragma once
// Watches the program's progress boxes as a user looks at the screen while
// an operation runs: it notes a box whose text starts with the words given
// and, while cancel is set, presses its Cancel. An operation that shows its
// progress lets the event loop turn as it steps, so that the watcher, which
// looks every few milliseconds, sees its box while it is up.

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace orvtest {

class ProgressBoxWatcher {
public:
    explicit ProgressBoxWatcher(const QString& words, bool cancelIt = true)
        : cancel(cancelIt)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, words] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                QList<QProgressDialog*> boxes = widget->findChildren<QProgressDialog*>();
                boxes << qobject_cast<QProgressDialog*>(widget);
                for (QProgressDialog* box : boxes) {
                    if (!box || !box->isVisible() || box->objectName() != QLatin1String("ProgressBox")
                        || !box->labelText().startsWith(words))
                        continue;
                    seen = true;
                    if (!cancel)
                        continue;
                    for (QPushButton* button : box->findChildren<QPushButton*>())
                        if (button->text() == QLatin1String("Cancel"))
                            button->click();
                }
            }
        });
        timer.start(5);
    }
    void stop() { timer.stop(); }

    bool seen = false;
    bool cancel = true;

private:
    QTimer timer;
};

// Acts on a progress box at a moment the operation itself sets, rather than
// when a timer happens to look: as the box whose text starts with the words
// appears (moves 0), or as its bar moves the moves-th time (each step of
// the operation that shows on the bar). act gets the box; by default it
// presses Cancel. Installed for its lifetime.
class ProgressBoxAtStep : public QObject {
public:
    ProgressBoxAtStep(const QString& words, int moves, std::function<void(QProgressDialog&)> act = pressCancel)
        : words(words)
        , moves(moves)
        , act(std::move(act))
    {
        qApp->installEventFilter(this);
    }
    ~ProgressBoxAtStep() override { qApp->removeEventFilter(this); }

    static void pressCancel(QProgressDialog& box)
    {
        for (QPushButton* button : box.findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Cancel"))
                button->click();
    }

    bool seen = false;
    bool acted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QProgressDialog*>(watched);
        if (event->type() != QEvent::Show || !box || box->objectName() != QLatin1String("ProgressBox") || seen)
            return false;
        // The label is set once the box is made: looked at as it shows.
        if (!box->labelText().startsWith(words))
            return false;
        seen = true;
        if (moves == 0) {
            fire(*box);
            return false;
        }
        if (auto* bar = box->findChild<QProgressBar*>()) {
            QPointer<QProgressDialog> guarded(box);
            QObject::connect(bar, &QProgressBar::valueChanged, this, [this, guarded] {
                if (guarded && --moves == 0)
                    fire(*guarded);
            });
        }
        return false;
    }

private:
    void fire(QProgressDialog& box)
    {
        acted = true;
        act(box);
    }

    QString words;
    int moves;
    std::function<void(QProgressDialog&)> act;
};

} // namespace orvtest
