// The Global Options window on a real options file in a temporary HOME:
// edits mark the options unsaved, "Save to Disk" writes them and a fresh
// options object reads them back.
#include "support/DialogDriver.h"
#include "support/ShownFileDialog.h"
#include "support/TypeKeys.h"
#include "support/WaitFor.h"
#include "dialogs/GlobalOptionsMaskTab.h"
#include "dialogs/GlobalOptionsPathTab.h"
#include "dialogs/GlobalOptionsPopUp.h"

#include "math/Trace.h"
#include "services/BoxAnswerer.h"
#include "services/FontChooser.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/numbers/NumberField.h"
#include "services/numbers/NumberSpinBox.h"
#include "services/ProgramInfo.h"
#include "services/TempHome.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Answers the next file dialog of the given object name from inside its
// event loop; a null choice cancels it.
void answerDirectoryDialog(const char* name, const QString& choice, int triesLeft = 12000)
{
    QTimer::singleShot(10, [name, choice, triesLeft] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String(name)) {
            if (triesLeft > 0)
                answerDirectoryDialog(name, choice, triesLeft - 1);
            return;
        }
        if (choice.isNull()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(choice);
        typeIntoFileDialog(dialog, choice);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept checks the choice
        // A choice the dialog refused must not leave the test waiting.
        if (dialog->isVisible())
            dialog->reject();
    });
}

class GlobalOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        setLogStream(&log);
        // The program's own version number, far below the keys' first
        // versions: what it saves must still be read back.
        programVersionNumber = 10000;
        loadOptions();
        // The options file exists from here on, as after any earlier run.
        gv->saveOptions(false);
        ASSERT_FALSE(gv->hasUnsavedChanges());
        ASSERT_EQ(globalVariablesPromptBox(gv), 0);
        window = globalOptionsWindow();
        ASSERT_NE(window, nullptr);
        window->setGlobalVariables(gv);
        window->populate(gv);
        window->refreshCaption();
    }
    void TearDown() override
    {
        hideGlobalVariablesPromptBox();
        gv = nullptr;
        programVersionNumber = 0;
        setLogStream(nullptr);
    }

    void loadOptions()
    {
        options = std::make_unique<GlobalVariables>();
        options->loadOptions();
        gv = options.get();
    }
    // A second options object reading the file as the next run would.
    std::unique_ptr<GlobalVariables> reread()
    {
        auto again = std::make_unique<GlobalVariables>();
        again->loadOptions();
        return again;
    }
    bool unsaved() const { return window->windowTitle() == "Global Options - Unsaved Changes"; }

    // Opens the row's value for editing as a click does, types the text and
    // accepts it.
    void editRow(const QString& label, const QString& text, QTreeWidgetItem* parent = nullptr)
    {
        QTreeWidgetItem* item = window->pathTab->findRow(label, parent);
        ASSERT_NE(item, nullptr) << label.toStdString();
        window->pathTab->slotClicked(item, 1);
        ASSERT_EQ(window->pathTab->editItem(), item);
        item->setText(1, text);
    }
    QString rowValue(const QString& label) const { return window->pathTab->findRow(label)->text(1); }

    TempHome home;
    std::ostringstream log;
    std::unique_ptr<GlobalVariables> options;
    GlobalOptionsPopUp* window = nullptr;
};

} // namespace

TEST_F(GlobalOptions, HistoryChoiceMarksUnsavedAndSaveWritesTheFile)
{
    EXPECT_EQ(window->windowTitle(), "Global Options");
    EXPECT_FALSE(window->saveButtn->isEnabled());
    window->tabWidget->setCurrentIndex(GlobalOptionsPopUp::historyPage);
    window->hisStoreSizeComboBox->setCurrentIndex(3);
    emit window->hisStoreSizeComboBox->activated(3);
    EXPECT_EQ(gv->defaultHistorySize, 30);
    EXPECT_TRUE(unsaved());
    EXPECT_TRUE(window->saveButtn->isEnabled());

    window->saveButton();
    EXPECT_EQ(window->windowTitle(), "Global Options");
    EXPECT_FALSE(window->saveButtn->isEnabled());
    EXPECT_EQ(reread()->defaultHistorySize, 30);

    // Calling the prompt again shows the window as it was, not refilled.
    window->hisBackUpDirectory->setText("typed, not applied");
    globalVariablesPromptBox(gv);
    EXPECT_EQ(window->hisBackUpDirectory->text(), "typed, not applied");
}

TEST_F(GlobalOptions, BackUpDirectoryReturnIsKeptAfterSavingAndRestoreDefaultsToo)
{
    window->hisBackUpDirectory->setText("/data/backups");
    QTest::keyClick(window->hisBackUpDirectory, Qt::Key_Return);
    EXPECT_EQ(gv->backupDirectory, "/data/backups");
    EXPECT_TRUE(unsaved());
    EXPECT_TRUE(window->saveButtn->isEnabled());
    window->saveButton();
    EXPECT_EQ(reread()->backupDirectory, "/data/backups");

    // Restore Defaults on the History tab, answered Yes: the defaults are
    // shown, offered for saving and kept after it.
    window->tabWidget->setCurrentIndex(GlobalOptionsPopUp::historyPage);
    emit window->hisStoreSizeComboBox->activated(5);
    window->saveButton();
    SeenBox question;
    answerNextBox(clickStandard(QMessageBox::Yes), &question);
    window->defaultsButton();
    EXPECT_EQ(question.title, "Question");
    EXPECT_TRUE(question.text.contains("Do you wish to proceed?"));
    EXPECT_EQ(window->hisStoreSizeComboBox->currentText(), "20 operations");
    EXPECT_EQ(window->hisBackUpComboBox->currentText(), "10 operations");
    EXPECT_TRUE(unsaved());
    window->saveButton();
    const auto again = reread();
    EXPECT_EQ(again->defaultHistorySize, 20);
    EXPECT_EQ(again->defaultBackupSize, 10);
}

TEST_F(GlobalOptions, BrowsingForTheBackUpDirectoryStoresTheChoiceAndCancelKeepsIt)
{
    const QString folder = QString::fromStdString(home.file("backups"));
    ASSERT_TRUE(QDir().mkpath(folder));
    answerDirectoryDialog("dirBrowser", folder);
    window->hisBackUpBrowseButton();
    EXPECT_EQ(gv->backupDirectory, folder.toStdString());
    EXPECT_EQ(window->hisBackUpDirectory->text(), folder);
    EXPECT_TRUE(unsaved());

    // A cancelled chooser keeps the directory.
    answerDirectoryDialog("dirBrowser", QString());
    window->hisBackUpBrowseButton();
    EXPECT_EQ(gv->backupDirectory, folder.toStdString());
}

TEST_F(GlobalOptions, MiscellaneousFieldsClampWhatTheyShowAndApplyWithinTheirLimits)
{
    gv->defaultRangeClippingFar = 70000;
    gv->defaultClippingPlanesNear = 0;
    log.str("");
    window->populateMiscellaneous();
    EXPECT_EQ(window->misc2DRanClipFarTextField->text(), "65535");
    EXPECT_NE(log.str().find("INVALID Miscellaneous->2-D Scan->Range Clipping->Far = 70000 (resetting to 65535)"),
              std::string::npos)
        << log.str();
    EXPECT_EQ(window->misc3DClipNearTextField->text(), "0.0001");
    EXPECT_NE(log.str().find("INVALID Miscellaneous->3-D Model->Clipping Planes->Near"), std::string::npos);
    EXPECT_EQ(gv->defaultRangeClippingFar, 70000); // only the text is clamped
    EXPECT_FALSE(unsaved());

    const struct {
        QLineEdit* GlobalOptionsPopUp::*field;
        const char* typed;
        const char* shown;
        bool taken;
    } cases[] = {
        {&GlobalOptionsPopUp::misc2DRanClipFarTextField, "30000", "30000", true},
        {&GlobalOptionsPopUp::misc2DIntClipLowTextField, "-1", "20", false},
        {&GlobalOptionsPopUp::misc2DIntClipHighTextField, "65536", "32768", false},
        // A count takes no fraction: refused, not cut to 29999.
        {&GlobalOptionsPopUp::misc2DRanClipFarTextField, "29999.5", "30000", false},
        {&GlobalOptionsPopUp::misc3DFlySensTextField, "0.5", "0.5000", true},
        {&GlobalOptionsPopUp::misc3DClipFarTextField, "-0.5", "1000.0000", false},
        {&GlobalOptionsPopUp::misc3DClipFarTextField, "250", "250.0000", true},
    };
    for (const auto& c : cases) {
        QLineEdit* field = window->*c.field;
        field->setText(c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(field->text().toStdString(), c.shown) << c.typed;
    }
    EXPECT_EQ(gv->defaultRangeClippingFar, 30000);
    EXPECT_NE(log.str().find("must be a whole number: 29999.5 was not taken."), std::string::npos) << log.str();
    EXPECT_EQ(gv->defaultIntensityClippingLow, 20);
    EXPECT_DOUBLE_EQ(gv->defaultFlyingSensitivity, 0.5);
    EXPECT_DOUBLE_EQ(gv->defaultClippingPlanesFar, 250.0);
    EXPECT_TRUE(unsaved());
    window->saveButton();
    const auto again = reread();
    EXPECT_EQ(again->defaultRangeClippingFar, 30000);
    EXPECT_DOUBLE_EQ(again->defaultFlyingSensitivity, 0.5);

    // Restore Defaults of the tab: shown and offered for saving.
    window->tabWidget->setCurrentIndex(GlobalOptionsPopUp::miscellaneousPage);
    answerNextBox(clickStandard(QMessageBox::Yes));
    window->defaultsButton();
    EXPECT_EQ(window->misc2DRanClipFarTextField->text(), "25000");
    EXPECT_TRUE(unsaved());
    window->saveButton();
    EXPECT_EQ(reread()->defaultRangeClippingFar, 25000);

    // "No" restores nothing.
    emit window->hisStoreSizeComboBox->activated(1);
    window->tabWidget->setCurrentIndex(GlobalOptionsPopUp::historyPage);
    answerNextBox(clickStandard(QMessageBox::No));
    window->defaultsButton();
    EXPECT_EQ(gv->defaultHistorySize, 10);
}

// A number typed into a Miscellaneous field and left by Tab, by a change
// of page or by closing the window is applied, or refused with why, the
// field showing the value in force: the window shown again never shows a
// number that is not.
TEST_F(GlobalOptions, AMiscellaneousFieldLeftWithoutReturnIsAppliedOrSaid)
{
    window->show();
    window->tabWidget->setCurrentIndex(GlobalOptionsPopUp::miscellaneousPage);
    QLineEdit* far = window->misc3DClipFarTextField;
    const struct {
        const char* keys;
        std::function<void()> leave;
        const char* shown;
        double inForce;
        const char* said; // "" when taken
    } cases[] = {
        {"250", [&] { QTest::keyClick(far, Qt::Key_Tab); }, "250.0000", 250, ""},
        {"-0.5", [&] { QTest::keyClick(far, Qt::Key_Tab); }, "250.0000", 250, "-0.5 was not taken."},
        {"300", [&] { window->tabWidget->setCurrentIndex(GlobalOptionsPopUp::historyPage); }, "300.0000", 300, ""},
        {"1,000", [&] { hideGlobalVariablesPromptBox(); }, "300.0000", 300,
         "\"1,000\" could be 1.000 or 1000; type the one meant."},
        {"400", [&] { hideGlobalVariablesPromptBox(); }, "400.0000", 400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        globalVariablesPromptBox(gv);
        window->tabWidget->setCurrentIndex(GlobalOptionsPopUp::miscellaneousPage);
        QApplication::setActiveWindow(window);
        far->setFocus();
        ASSERT_TRUE(orvtest::waitFor([&] { return far->hasFocus(); }));
        far->selectAll();
        log.str("");
        QTest::keyClicks(far, QString::fromLatin1(c.keys));
        c.leave();
        EXPECT_DOUBLE_EQ(gv->defaultClippingPlanesFar, c.inForce);
        EXPECT_EQ(far->text().toStdString(), c.shown);
        if (*c.said) {
            EXPECT_NE(log.str().find(c.said), std::string::npos) << log.str();
        } else {
            EXPECT_EQ(log.str().find("not taken"), std::string::npos) << log.str();
        }
    }
    globalVariablesPromptBox(gv);
    EXPECT_EQ(far->text().toStdString(), "400.0000");
}

TEST_F(GlobalOptions, PathTabEditsStoreOnlyWhatTheRowCanHold)
{
    const struct {
        const char* label;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"Default 2D Window Size (width x height)", "640 x 480", "640x480"},
        {"Default 2D Window Size (width x height)", "800", "640x480"},
        {"Default 3D Window Size (width x height)", " 1024*768 ", "1024x768"},
        {"Default Bubble Zoom", "12", "1"},
        {"Default Bubble Zoom", "32", "32"},
        {"3D Point Size", "abc", "2"},
        {"3D Point Size", "5", "5"},
        {"Status Message Font Size", "abc", "10"},
        {"Useful Range", "abc", "25"},
        {"Useful Range", "12.5", "12.5"},
        {"Decimal Places", "3 places", "4"},
    };
    for (const auto& c : cases) {
        editRow(c.label, c.typed);
        EXPECT_EQ(rowValue(c.label).toStdString(), c.shown) << c.label << " <- " << c.typed;
    }
    EXPECT_EQ(gv->default2DWindowSizeX, 640);
    EXPECT_EQ(gv->default2DWindowSizeY, 480);
    EXPECT_EQ(gv->defaultWindowSizeX, 1024);
    EXPECT_EQ(gv->defaultBubbleZoom, 32);
    EXPECT_EQ(gv->globalPointSize, 5);
    EXPECT_EQ(gv->statusAreaFontSize, 10);
    EXPECT_DOUBLE_EQ(gv->usefulRange, 12.5);
    EXPECT_EQ(gv->decimalPlaces, 4);
    EXPECT_TRUE(unsaved());
    window->saveButton();
    const auto again = reread();
    EXPECT_EQ(again->default2DWindowSizeY, 480);
    EXPECT_EQ(again->defaultBubbleZoom, 32);
    EXPECT_DOUBLE_EQ(again->usefulRange, 12.5);
}

// Keys typed into a row of the Paths page as a user types them, the row
// opened by a click and left by Return, Tab or a click elsewhere: the row
// stores the number typed, or keeps its value with the status line saying
// why; "Save to Disk" never writes what a row refused.
TEST_F(GlobalOptions, PathTabRowsTakeTheNumberTypedOrSayWhyNot)
{
    const struct {
        const char* label;
        const char* keys; // typed over the row's selected value
        Qt::Key leave;     // Qt::Key_unknown: a click on another row
        const char* shown;
        const char* said;  // "" when taken
    } cases[] = {
        // No key of nan or inf is part of a number: each is refused, said,
        // and the row keeps its value.
        {"Sphere Target Diameter", "nan", Qt::Key_Return, "0.15",
         "\"n\" cannot be read as a number: the field keeps \"0.15\"."},
        {"Sphere Target Diameter", "inf", Qt::Key_Tab, "0.15",
         "\"i\" cannot be read as a number: the field keeps \"0.15\"."},
        {"Sphere Target Diameter", "-5", Qt::Key_Return, "0.15",
         "Sphere Target Diameter must be above 0 m: -5 was not taken."},
        {"Sphere Target Diameter", "0", Qt::Key_unknown, "0.15",
         "Sphere Target Diameter must be above 0 m: 0 was not taken."},
        {"Sphere Target Diameter", "\b", Qt::Key_Return, "0.15",
         "Sphere Target Diameter was not taken: no number was given."},
        {"Sphere Target Diameter", "0.12", Qt::Key_Tab, "0.12", ""},
        {"Useful Range", "1,5", Qt::Key_Return, "1.5", ""},
        {"Useful Range", "+2", Qt::Key_unknown, "2", ""},
        {"Useful Range", "1e3", Qt::Key_Return, "1000", ""},
        {"Useful Range", "1,000", Qt::Key_Return, "1000",
         "Useful Range was not taken: \"1,000\" could be 1.000 or 1000; type the one meant."},
        {"Flat Target Size", "\u22120.2", Qt::Key_Return, "0.17",
         "Flat Target Size must be above 0 m: -0.2 was not taken."},
        {"Decimal Places", "-5", Qt::Key_Return, "4", "Decimal Places must be from 0 to 16: -5 was not taken."},
        {"Decimal Places", "2.5", Qt::Key_Tab, "4", "Decimal Places must be a whole number: 2.5 was not taken."},
        {"Decimal Places", "\uff13", Qt::Key_Return, "3", ""},
        {"3D Point Size", "-5", Qt::Key_Return, "2", "3D Point Size must be from 1 to 5 pixels: -5 was not taken."},
        {"3D Point Size", "x4", Qt::Key_Return, "2",
         "3D Point Size was not taken: \"x4\" was typed, and \"x\" cannot be part of the number; the field shows "
         "\"4\"."},
        {"Default Bubble Size (width x height)", "640x480", Qt::Key_Tab, "640x480", ""},
        {"Default Bubble Size (width x height)", "640", Qt::Key_Return, "640x480",
         "Default Bubble Size (width x height) was not taken: \"640\" is not two numbers with an x between them, as "
         "640x480."},
        {"Default Bubble Size (width x height)", "-640x480", Qt::Key_Return, "640x480",
         "Default Bubble Size (width x height) must be from 1 to 32767 pixels: -640 was not taken."},
        {"Default Bubble Zoom", "12", Qt::Key_Return, "1",
         "Default Bubble Zoom must be 1, 2, 4, 8, 16 or 32: 12 was not taken."},
    };
    window->show();
    QTreeWidget* list = window->pathTab->list();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " <- " + c.keys);
        QTreeWidgetItem* item = window->pathTab->findRow(c.label);
        ASSERT_NE(item, nullptr);
        list->scrollToItem(item);
        const QRect row = list->visualItemRect(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(list->columnViewportPosition(1) + 10, row.center().y()));
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(orvtest::waitFor([&] {
            edit = qobject_cast<QLineEdit*>(list->indexWidget(list->indexFromItem(item, 1)));
            return edit != nullptr;
        }));
        EXPECT_TRUE(isGuardedNumberInput(edit));
        log.str("");
        edit->selectAll();
        orvtest::typeKeys(edit, QString::fromUtf8(c.keys));
        if (c.leave == Qt::Key_unknown)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(window->pathTab->findRow("Files")).center());
        else
            QTest::keyClick(edit, c.leave);
        EXPECT_TRUE(orvtest::waitFor([&] { return !list->indexWidget(list->indexFromItem(item, 1)); }));
        EXPECT_EQ(rowValue(c.label).toStdString(), c.shown);
        if (*c.said) {
            EXPECT_NE(log.str().find(c.said), std::string::npos) << log.str();
        } else {
            EXPECT_EQ(log.str().find("not taken"), std::string::npos) << log.str();
        }
    }
    EXPECT_DOUBLE_EQ(gv->sphereTargetSize, 0.12);
    EXPECT_DOUBLE_EQ(gv->usefulRange, 1000);
    EXPECT_DOUBLE_EQ(gv->flatTargetSize, 0.17);
    EXPECT_EQ(gv->decimalPlaces, 3);
    EXPECT_EQ(gv->globalPointSize, 2);
    window->saveButton();
    const auto again = reread();
    EXPECT_DOUBLE_EQ(again->sphereTargetSize, 0.12);
    EXPECT_EQ(again->decimalPlaces, 3);
    QFile file(QDir::home().filePath(QStringLiteral(".orv/options.xml")));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray saved = file.readAll();
        EXPECT_FALSE(saved.contains(">nan<"));
        EXPECT_FALSE(saved.contains(">-5<"));
    }
}

// The near clipping plane as a user types it, left by Return or Tab: a
// unit after the number is read in it, and a text that is not wholly a
// number (a sign or a superscript after it, hundreds of digits, a unit no
// length takes, a number past what a double holds) is refused saying why,
// the field showing the plane in force; a near plane beyond the far one is
// refused too.
TEST_F(GlobalOptions, TheNearClippingPlaneTakesTheWholeTextTypedOrSaysWhy)
{
    window->show();
    window->tabWidget->setCurrentIndex(GlobalOptionsPopUp::miscellaneousPage);
    QLineEdit* near = window->misc3DClipNearTextField;
    const std::string hundreds(300, '1');
    const struct {
        std::string keys;
        double inForce; // 0: as before
        const char* said;
    } cases[] = {
        {"5 mm", 0.005, ""},
        {"0.5 m", 0.5, ""},
        {"2in", 0.0508, ""},
        {"5 qq", 0, "names the unit \"qq\""},
        {"5-", 0, "\"5-\" was typed, and \"-\" cannot be part of the number"},
        {"5\u00b2", 0, "\"5\u00b2\" was typed"},
        {hundreds, 0, "(300 characters) has more than the 31 characters a number here may have"},
        {"1e400", 0, "\"1e400\" is too large a number"},
        {"2000", 0, "The near clipping plane must be nearer than the far one (1000.0000 m): 2000 was not taken."},
    };
    for (const Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.keys.substr(0, 12) + (leave == Qt::Key_Tab ? " by Tab" : " by Return"));
            gv->defaultClippingPlanesNear = 0.1;
            window->populateMiscellaneous();
            QApplication::setActiveWindow(window);
            near->setFocus();
            ASSERT_TRUE(orvtest::waitFor([&] { return near->hasFocus(); }));
            near->selectAll();
            log.str("");
            orvtest::typeKeys(near, QString::fromStdString(c.keys));
            QTest::keyClick(near, leave);
            EXPECT_DOUBLE_EQ(gv->defaultClippingPlanesNear, c.inForce ? c.inForce : 0.1);
            if (*c.said) {
                EXPECT_NE(log.str().find(c.said), std::string::npos) << log.str();
                EXPECT_EQ(near->text().toStdString(), "0.1000");
            } else {
                EXPECT_EQ(log.str().find("not taken"), std::string::npos) << log.str();
            }
        }
}

// What the window writes into a field or a row reads back as the same
// number: a plane of 1e-30 or 1e30 m is not shown as 0.0000 or as 35
// characters the field refuses, and a row given 1e-30 or 1e99 shows them so.
TEST_F(GlobalOptions, WhatTheWindowWritesReadsBackAsTheSameNumber)
{
    for (const double far : {1e30, 1234.56789, 1000.0}) {
        SCOPED_TRACE(far);
        gv->defaultClippingPlanesFar = far;
        window->populateMiscellaneous();
        const QString shown = window->misc3DClipFarTextField->text();
        double read = 0;
        std::string errors;
        numberInputApplyGuard(window->misc3DClipFarTextField, true, &read, 0.0001, 1e100, NumberGuardLimits::Exact,
                                 currentNumberGuardSettings(), &errors);
        EXPECT_EQ(errors, "") << shown.toStdString();
        EXPECT_EQ(read, far) << shown.toStdString();
    }
    window->show();
    for (const char* typed : {"1e-30", "1e99", "0.1"}) {
        SCOPED_TRACE(typed);
        editRow(QStringLiteral("Useful Range"), QString::fromLatin1(typed));
        const QString shown = rowValue(QStringLiteral("Useful Range"));
        EXPECT_LE(shown.size(), maxNumberText) << shown.toStdString();
        EXPECT_EQ(gv->usefulRange, std::stod(typed)) << shown.toStdString();
        double read = 0;
        std::string errors;
        numberInputApplyGuard(shown.toLatin1().constData(), false, &read, -1e300, 1e300, NumberGuardLimits::Exact,
                                 NumberGuardSettings(), &errors);
        EXPECT_EQ(errors, "");
        EXPECT_EQ(read, std::stod(typed));
    }
}

// The Annotation Font row opens a chooser whose size is typed through the
// guard: 12.5, 1,5, 1e3 and 99999 are refused by OK or Return, the chooser
// staying open; a whole size is taken and saved as typed.
TEST_F(GlobalOptions, TheAnnotationFontSizeIsTheNumberTypedOrRefused)
{
    gv->annotationFontSize = 10;
    window->pathTab->populate();
    window->show();
    QTreeWidgetItem* font = window->pathTab->findRow(QStringLiteral("Annotation Font"));
    ASSERT_NE(font, nullptr);
    const struct {
        const char* typed;
        bool byReturn;
        int taken; // 0: refused
        const char* said;
    } cases[] = {
        {"12.5", false, 0, "must be a whole number"}, {"1,5", true, 0, "must be a whole number"},
        {"1e3", false, 0, "from 1 to 500 points"},    {"99999", true, 0, "from 1 to 500 points"},
        {"14", false, 14, ""},                        {"16", true, 16, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        bool refusedAndOpen = false;
        std::string refusal;
        dialogdriver::Driver<FontChooser>::run({
            [&](FontChooser* d) {
                QLineEdit* edit = d->size->findChild<QLineEdit*>();
                d->size->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, QString::fromLatin1(c.typed));
                if (c.byReturn)
                    QTest::keyClick(edit, Qt::Key_Return);
                else
                    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                if (d->isVisible()) {
                    refusedAndOpen = true;
                    refusal = d->refusal->text().toStdString();
                    d->reject();
                }
            },
        });
        window->pathTab->slotDoubleClicked(font);
        if (c.taken) {
            EXPECT_FALSE(refusedAndOpen) << refusal;
            EXPECT_EQ(gv->annotationFontSize, c.taken);
        } else {
            EXPECT_TRUE(refusedAndOpen);
            EXPECT_NE(refusal.find(c.said), std::string::npos) << refusal;
            EXPECT_NE(gv->annotationFontSize, 125);
            EXPECT_NE(gv->annotationFontSize, 15);
            EXPECT_NE(gv->annotationFontSize, 13);
            EXPECT_NE(gv->annotationFontSize, 999);
        }
    }
    window->saveButton();
    EXPECT_EQ(reread()->annotationFontSize, 16);
}

// In a German locale the page shows its numbers with a decimal comma and
// reads them back by it: 1,5 is one and a half, and 1.000 is refused naming
// both readings.
TEST_F(GlobalOptions, PathTabShowsAndReadsTheLocalesDecimalSeparator)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    window->pathTab->populate();
    EXPECT_EQ(rowValue("Sphere Target Diameter").toStdString(), "0,15");
    window->show();
    QTreeWidget* list = window->pathTab->list();
    const struct {
        const char* keys;
        const char* shown;
        double stored;
    } cases[] = {
        {"1,5", "1,5", 1.5},
        {"0.2", "0,2", 0.2},
        {"1.000", "0,2", 0.2},
        {"1,000", "1", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        QTreeWidgetItem* item = window->pathTab->findRow("Sphere Target Diameter");
        window->pathTab->slotClicked(item, 1);
        QLineEdit* edit = nullptr;
        ASSERT_TRUE(orvtest::waitFor([&] {
            edit = qobject_cast<QLineEdit*>(list->indexWidget(list->indexFromItem(item, 1)));
            return edit != nullptr;
        }));
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.keys));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(orvtest::waitFor([&] { return !list->indexWidget(list->indexFromItem(item, 1)); }));
        EXPECT_EQ(rowValue("Sphere Target Diameter").toStdString(), c.shown);
        EXPECT_DOUBLE_EQ(gv->sphereTargetSize, c.stored);
    }
    QLocale::setDefault(before);
}

TEST_F(GlobalOptions, AnnotationFontRowNamesTheWeightTheOptionsKeep)
{
    // The options keep the older weight scale: each of its named values
    // shows as its name, a value between two as the nearer.
    const struct {
        int stored;
        const char* shown;
    } cases[] = {
        {25, ",Light,"}, {50, ",Normal,"}, {63, ",DemiBold,"}, {75, ",Bold,"}, {87, ",Black,"},
        {70, ",Bold,"}, {99, ",Black,"}, {30, ",Light,"},
    };
    for (const auto& c : cases) {
        gv->annotationFontWeight = c.stored;
        window->pathTab->populate();
        const std::string shown = rowValue("Annotation Font").toStdString();
        EXPECT_NE(shown.find(c.shown), std::string::npos) << c.stored << ": " << shown;
    }
}

TEST_F(GlobalOptions, DoubleClicksCycleAndToggleTheirRows)
{
    QTreeWidgetItem* units = window->pathTab->findRow("Default Units");
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->text(1), "Metres");
    const char* expected[4] = {"Feet and Inches (Decimals)", "Feet and Inches (Fractions)", "Metres",
                               "Feet and Inches (Decimals)"};
    const int stored[4] = {1, 2, 0, 1};
    for (int i = 0; i < 4; ++i) {
        window->pathTab->slotDoubleClicked(units);
        EXPECT_EQ(units->text(1).toStdString(), expected[i]);
        EXPECT_EQ(gv->defaultIOUnits, stored[i]);
    }

    QTreeWidgetItem* annotations = window->pathTab->findRow("Store Annotations in ");
    EXPECT_EQ(annotations->text(1), " Text File");
    window->pathTab->slotDoubleClicked(annotations);
    EXPECT_EQ(annotations->text(1), "Database");
    window->pathTab->slotDoubleClicked(annotations);
    EXPECT_EQ(annotations->text(1), "Text File");

    QTreeWidgetItem* flight = window->pathTab->findRow("Flight Mode");
    window->pathTab->slotDoubleClicked(flight);
    EXPECT_EQ(flight->text(1), "Wheel");
    QTreeWidgetItem* connectors = window->pathTab->findRow("Draw Object Connectors");
    window->pathTab->slotDoubleClicked(connectors);
    EXPECT_EQ(connectors->text(1), "No");
    EXPECT_FALSE(gv->drawObjectConnectors);
    EXPECT_TRUE(unsaved());
    window->saveButton();
    const auto again = reread();
    EXPECT_EQ(again->flightMode, 1);
    EXPECT_FALSE(again->drawObjectConnectors);
    EXPECT_EQ(again->defaultIOUnits, 1);

    // A rebuild throws the rows away: a click that follows touches none of
    // the old ones.
    window->pathTab->populate();
    EXPECT_EQ(window->pathTab->editItem(), nullptr);
    EXPECT_EQ(window->pathTab->findRow("Flight Mode")->text(1), "Wheel");
}

// The unit beside a length field, in this window and in any other open,
// follows the units as the Default Units row changes them.
TEST_F(GlobalOptions, UnitLabelsFollowTheUnitsInForceAsTheyChange)
{
    QLabel elsewhere;
    updateUnitsWidgets(&elsewhere);
    QLabel* near = window->findChild<QLabel*>(QStringLiteral("misc3DClippingPlanesNearUnits"));
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(elsewhere.text(), "m");
    EXPECT_EQ(near->text(), "m");
    QTreeWidgetItem* units = window->pathTab->findRow("Default Units");
    const char* shown[3] = {"", "", "m"};
    for (const char* label : shown) {
        window->pathTab->slotDoubleClicked(units);
        EXPECT_EQ(elsewhere.text().toStdString(), label) << units->text(1).toStdString();
        EXPECT_EQ(near->text().toStdString(), label) << units->text(1).toStdString();
    }
}

TEST_F(GlobalOptions, SearchPathRowsShowTheStoredFormAndRenameAndDeleteOnDisk)
{
    const std::string first = home.file("scansA");
    const std::string second = home.file("scansB");
    const std::string third = home.file("scansC");
    for (const std::string& d : {first, second, third})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(d)));
    gv->addSearchPath(first);
    window->pathTab->populate();
    QTreeWidgetItem* searchPath = window->pathTab->searchPathItem();
    ASSERT_NE(searchPath, nullptr);
    ASSERT_EQ(searchPath->childCount(), 1);

    // A rename typed with backslashes is shown and stored with "/", and is
    // already in the file on disk.
    std::string typed = second;
    for (char& c : typed)
        if (c == '/')
            c = '\\';
    editRow("path", QString::fromStdString(typed), searchPath);
    EXPECT_EQ(searchPath->child(0)->text(1).toStdString(), second);
    std::vector<bool> enabled;
    EXPECT_EQ(reread()->getSearchPath(enabled), std::vector<std::string>({second}));

    // A row added from the chooser shows the stored form, first under its
    // parent; delete finds it by that text.
    answerDirectoryDialog("get path directory", QString::fromStdString(third));
    window->pathTab->slotInsertItem();
    ASSERT_EQ(searchPath->childCount(), 2);
    QTreeWidgetItem* added = searchPath->child(0);
    EXPECT_EQ(added->text(1).toStdString(), third);
    EXPECT_EQ(reread()->getSearchPath(enabled), std::vector<std::string>({second, third}));
    window->pathTab->list()->setCurrentItem(added);
    window->pathTab->slotDeleteItem();
    EXPECT_EQ(searchPath->childCount(), 1);
    EXPECT_EQ(reread()->getSearchPath(enabled), std::vector<std::string>({second}));

    // A cancelled chooser adds nothing.
    answerDirectoryDialog("get path directory", QString());
    window->pathTab->slotInsertItem();
    EXPECT_EQ(searchPath->childCount(), 1);
}

TEST_F(GlobalOptions, FileTypeDirectoryEditKeepsTheExtensions)
{
    QTreeWidgetItem* scan = window->pathTab->findRow("Scan");
    ASSERT_NE(scan, nullptr);
    std::string directory;
    std::vector<std::string> before;
    ASSERT_TRUE(gv->getFileType("Scan", directory, before));
    editRow("path", "/data/scans", scan);
    std::vector<std::string> after;
    ASSERT_TRUE(gv->getFileType("Scan", directory, after));
    EXPECT_EQ(directory, "/data/scans");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(unsaved());
}

TEST_F(GlobalOptions, MaskTabWritesOnlyItsSection)
{
    GlobalOptionsMaskTab* tab = window->maskTab;
    QTreeWidget* created = tab->createdList();
    ASSERT_EQ(created->topLevelItemCount(), 9);
    QStringList visible;
    for (int i = 0; i < created->topLevelItemCount(); ++i)
        if (!created->topLevelItem(i)->isHidden())
            visible << created->topLevelItem(i)->text(0);
    EXPECT_EQ(visible, QStringList({"PartialMask", "VolumeClipMask", "MixedPixelMask", "DeletionMask"}));
    QTreeWidgetItem* partial = created->findItems("PartialMask", Qt::MatchExactly).value(0);
    ASSERT_NE(partial, nullptr);
    EXPECT_FALSE(partial->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(partial->checkState(0), Qt::Checked);

    const bool displayedBefore = gv->isMaskOnViewWhenDisplayed(3);
    QTreeWidgetItem* deletion = created->findItems("DeletionMask", Qt::MatchExactly).value(0);
    ASSERT_NE(deletion, nullptr);
    deletion->setCheckState(0, Qt::Unchecked);
    tab->createdSlotClicked(deletion, 0);
    EXPECT_FALSE(gv->isMaskOnViewWhenCreated(3));
    EXPECT_EQ(gv->isMaskOnViewWhenDisplayed(3), displayedBefore);
    EXPECT_TRUE(unsaved());
    int stored = -1;
    EXPECT_TRUE(gv->options->readInt("MasksOnViewWhenCreated", "DeletionMask", stored));
    EXPECT_EQ(stored, 0);
    window->saveButton();
    const auto again = reread();
    EXPECT_FALSE(again->isMaskOnViewWhenCreated(3));
    EXPECT_EQ(again->isMaskOnViewWhenDisplayed(3), displayedBefore);
}

TEST(GlobalOptionsHome, WithoutHomeSaveToDiskStaysOffWhileTheCaptionSaysUnsaved)
{
    TempHome home;
    GlobalVariables options;
    options.loadOptions();
    GlobalVariables* saved = gv;
    gv = &options;
    const bool hadHome = homeFromEnvironment;
    homeFromEnvironment = false;
    GlobalOptionsPopUp window(nullptr);
    window.setGlobalVariables(&options);
    window.populate(&options);
    emit window.hisBackUpComboBox->activated(2);
    EXPECT_EQ(window.windowTitle(), "Global Options - Unsaved Changes");
    EXPECT_FALSE(window.saveButtn->isEnabled());
    homeFromEnvironment = hadHome;
    gv = saved;
}
