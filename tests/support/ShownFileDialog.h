#pragma once
// The file dialog a test answers, looked for among the windows: which modal
// window is the active one depends on how soon the platform has shown it,
// and on a slow machine it may still be the dialog's parent.

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

inline QFileDialog* shownFileDialog()
{
    QFileDialog* found = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
            found = dialog;
    return found;
}

#include <QPointer>
#include <QString>
#include <QTimer>

// Chooses path in the next file dialog once it shows, and accepts it again
// while it lives: on a slow machine the dialog may show late, or take the
// answer before its own event loop runs.
inline void answerNextFileDialog(const QString& path, int triesLeft = 12000)
{
    QTimer::singleShot(10, [path, triesLeft] {
        QPointer<QFileDialog> dialog = shownFileDialog();
        if (!dialog) {
            if (triesLeft > 0)
                answerNextFileDialog(path, triesLeft - 1);
            return;
        }
        dialog->selectFile(path);
        struct Accept {
            static void whileAlive(QPointer<QFileDialog> d)
            {
                if (!d)
                    return;
                static_cast<QDialog*>(d.data())->accept();
                QTimer::singleShot(50, [d] { whileAlive(d); });
            }
        };
        Accept::whileAlive(dialog);
    });
}
