// The two file dialogs of the main window and the filters they preselect.
#include "app/OrvInterface.h"

#include "app/CommandBridge.h"
#include "math/Trace.h"
#include "services/FileLocator.h"
#include "services/GuiUtilities.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

#include <string>

void OrvInterface::setStartingFilters()
{
    // Filter slot -> the option datum holding its extension.
    static const int extensionItems[5] = { 13, 51, 36, 17, 15 };
    for (int slot = 0; slot < 5; ++slot) {
        std::string* extension = nullptr;
        if (getOrvFnc(&extension, 1, extensionItems[slot], 0, 0) != 0 || !extension) {
            logStream() << "OrvInterface::setStartingFilters ==> problem getting orvFunctionality" << std::endl;
            continue;
        }
        rememberedFilters[slot] = QStringLiteral("*.") + QString::fromStdString(*extension);
    }
}

QStringList OrvInterface::popupFileBrowser(
    const QString& start, const QString& filter, int mode, const QString& caption, int filterSlot, bool open)
{
    // A file found twice on the search path is reported again for the files
    // chosen now.
    dontWarnMultipleFiles = false;
    const bool remembers = filterSlot >= 0 && filterSlot <= 4;
    const QString preselected = remembers ? rememberedFilters[filterSlot] : filter;

    if (mode == 3 && !open) {
        logStream() << "OrvInterface::popupFileBrowser ==> ERROR!! Attempting to save to multiple files!!" << std::endl;
        return QStringList();
    }
    QStringList chosen;
    if (mode == 3 || mode == 0) {
        QFileDialog dialog(this, caption, start, filter);
        dialog.setObjectName(QStringLiteral("fileBrowser"));
        dialog.setOption(QFileDialog::DontResolveSymlinks, true);
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // The model's Save As asks itself before a report is replaced.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !open && filterSlot == -1);
        dialog.setFileMode(
            mode == 3 ? QFileDialog::ExistingFiles : (open ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
        if (!preselected.isEmpty())
            dialog.selectNameFilter(preselected);
        if (dialog.exec() == QDialog::Accepted)
            for (const QString& name : dialog.selectedFiles())
                if (!name.isEmpty())
                    chosen << name;
        // A name typed in while the listing still selects the proposed file
        // (of the same name in another folder) gives both: one file was
        // asked for, the one typed.
        if (mode == 0 && chosen.size() > 1)
            chosen = chosen.mid(0, 1);
        if (mode == 3)
            lastChosenFile = chosen.isEmpty() ? QString() : chosen.first();
        else if (!chosen.isEmpty())
            lastChosenFile = chosen.first();
        if (remembers)
            rememberedFilters[filterSlot] = dialog.selectedNameFilter();
    }

    setBusyCursor();
    for (const QString& name : chosen) {
        // In the file system's own encoding, so that the name still names
        // the chosen file whatever characters it holds.
        std::string fileName = QFile::encodeName(name).toStdString();
        if (setOrvFnc(commandText(&fileName), 2, 0, 0, 0) != 0)
            logStream() << "OrvInterface::popupFileBrowser ==> problem setting orvFunctionality" << std::endl;
    }
    QApplication::restoreOverrideCursor();
    return chosen;
}

QString OrvInterface::popupDirBrowser(const QString& start, const QString& caption)
{
    QFileDialog dialog(this, caption, start);
    dialog.setObjectName(QStringLiteral("dirBrowser"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
