// The filtered save dialog: the proposed name follows the chosen filter.
#include "options/FilterFileDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

const QString textFilter = QStringLiteral("Text File (*.txt)");
const QString csvFilter = QStringLiteral("Comma-Separated Format (*.csv)");

// Relies on the object name Qt gives the name field of its own file dialog. A native dialog has no
// such child, and the lookup would then yield null.
QString nameField(FilterFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
}

} // namespace

TEST(FilterFileDialog, TheExtensionFollowsTheChosenFilter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates both levels: the dotted folder the names are resolved in, and a subfolder for the
    // case that selects a folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("survey.v2/old")));
    const QString folder = dir.filePath(QStringLiteral("survey.v2"));

    const struct {
        const char* what;
        QString selected; // "" : nothing
        QString filter;
        QString expectedField;
        QString expectedExtension;
    } cases[] = {
        { "CSV to TXT", folder + "/report.csv", textFilter, "report.txt", ".txt" },
        { "TXT to CSV", folder + "/report.txt", csvFilter, "report.csv", ".csv" },
        // A dot in a folder's name is not the file's extension.
        { "name without extension", folder + "/report", csvFilter, "report.csv", ".csv" },
        { "folder selected: the proposed name", folder + "/old", textFilter, "registration.txt", ".txt" },
        { "nothing selected", "", textFilter, "", ".txt" },
        { "filter without extension", folder + "/report.csv", "All files (*)", "report.csv", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FilterFileDialog dialog(nullptr, "Save File Dialog", true);
        EXPECT_EQ(dialog.objectName(), "Save File Dialog");
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({ textFilter, csvFilter });
        dialog.setDirectory(folder);
        // This variable is shared between dialogs and changed by each filter choice, so it is set
        // again for every case. Otherwise a case would start from the extension the one before it
        // left.
        currentFilterExtension = QStringLiteral(".csv");
        // Given as a Windows path; the case that selects a folder expects just its last part, with
        // the extension swapped to .txt.
        dialog.setInitialName(QStringLiteral("C:\\projects\\plant\\registration.csv"));
        if (c.selected.isEmpty())
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->clear();
        else
            dialog.selectFile(c.selected);
        // Connected before the emit below, which stands for the user choosing a filter, so the
        // dialog need not be shown.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, &FilterFileDialog::updateFilename);
        emit dialog.filterSelected(c.filter);
        EXPECT_EQ(nameField(dialog), c.expectedField);
        EXPECT_EQ(currentFilterExtension, c.expectedExtension);
        // With the field empty there is no file name to compare, so the path check is left out.
        if (!c.expectedField.isEmpty()) {
            EXPECT_EQ(dialog.selectedFiles().value(0), folder + "/" + c.expectedField);
        }
    }
    EXPECT_EQ(FilterFileDialog::filterExtension(csvFilter), ".csv");
    // A filter without a pattern in parentheses yields an empty extension.
    EXPECT_EQ(FilterFileDialog::filterExtension(QStringLiteral("Text")), "");
}
