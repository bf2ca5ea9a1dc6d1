#include "dialogs/DirectoryChooser.h"

#include <QFileDialog>

std::optional<std::string> chooseDirectory(QWidget* parent, const char* objectName, const char* caption,
                                           const std::string& startDirectory)
{
    QFileDialog dialog(parent, QObject::tr(caption), QString::fromLocal8Bit(startDirectory.c_str()));
    dialog.setObjectName(QString::fromLatin1(objectName));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Our own dialog, so that it behaves alike on every desktop and tests
    // can answer it.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::string(dialog.selectedFiles().first().toLocal8Bit().constData());
}
