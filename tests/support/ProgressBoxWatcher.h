#pragma once
// Watches the program's progress boxes as a user looks at the screen while
// an operation runs: it notes a box whose text starts with the words given
// and, while cancel is set, presses its Cancel. An operation that shows its
// progress lets the event loop turn as it steps, so that the watcher, which
// looks every few milliseconds, sees its box while it is up.

#include <QApplication>
#include <QList>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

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

} // namespace orvtest
