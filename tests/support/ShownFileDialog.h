#pragma once
// The file dialog a test answers, looked for among the windows: which modal
// window is the active one depends on how soon the platform has shown it,
// and on a slow machine it may still be the dialog's parent.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

inline QFileDialog* shownFileDialog()
{
    QFileDialog* found = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
            found = dialog;
    return found;
}

// Types the choice into the dialog's file-name field, as the user would. A
// shown dialog's own selectFile leaves a field that has the focus alone and
// only selects an entry its folder listing (read on a thread of its own)
// already holds, so on a slow machine the choice could be lost.
inline void typeIntoFileDialog(QFileDialog* dialog, const QString& path)
{
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    else
        dialog->selectFile(path);
}

// Chooses path in the next file dialog once it shows, and accepts it again
// while it lives: on a slow machine the dialog may show late, or take the
// answer before its own event loop runs. A name filter given (one of those
// the dialog offers) is chosen first, as a user picks the kind of file
// before typing its name.
inline void answerNextFileDialog(const QString& path, const QString& nameFilter, int triesLeft = 12000)
{
    QTimer::singleShot(10, [path, nameFilter, triesLeft] {
        QPointer<QFileDialog> dialog = shownFileDialog();
        if (!dialog) {
            if (triesLeft > 0)
                answerNextFileDialog(path, nameFilter, triesLeft - 1);
            return;
        }
        if (!nameFilter.isEmpty())
            dialog->selectNameFilter(nameFilter);
        typeIntoFileDialog(dialog, path);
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

inline void answerNextFileDialog(const QString& path, int triesLeft = 12000)
{
    answerNextFileDialog(path, QString(), triesLeft);
}
