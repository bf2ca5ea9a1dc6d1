#pragma once
// The file dialog a test answers, looked for among the windows: which modal
// window is the active one depends on how soon the platform has shown it,
// and on a slow machine it may still be the dialog's parent.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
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
