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
