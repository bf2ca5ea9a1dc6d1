// The option windows in the running program, assembled as start-up
// assembles it, on the sample scan opened as the command line opens it:
// Options > Global Options edits and saves the options so that the next
// start reads them; the scan's windows open their options windows from
// their frame menus and change the views at once; a scan the scene names
// and the search path cannot find brings up the missing-file question.
#include "ProgramFixture.h"
#include "support/ShownFileDialog.h"
#include "app/CommandBridge.h"
#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/ProgramHooks.h"
#include "app/Startup.h"

#include "bubble/BubbleViewer.h"
#include "dialogs/EventMuncherControlPopUp.h"
#include "dialogs/GlobalOptionsPopUp.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "options/Options2DPopUp.h"
#include "options/Options3DPopUp.h"
#include "scanfiles/ScanFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "services/BackingFrame.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/TempHome.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The "&Options" entry of a framed window's menu, as the user picks it.
bool pickFrameOptions(BackingFrame* frame)
{
    if (!frame || !frame->getMenu())
        return false;
    for (QAction* action : frame->getMenu()->actions())
        if (action->text() == QStringLiteral("&Options")) {
            action->trigger();
            return true;
        }
    return false;
}

void typeAndReturnInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    field->del();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Runs action on the missing-file question once it shows.
void whenMissingFileAsked(std::function<void(EventMuncherControlPopUp*)> action, int triesLeft = 12000)
{
    QTimer::singleShot(10, [action, triesLeft] {
        EventMuncherControlPopUp* dialog = missingFileDialog();
        if (!dialog || !dialog->isVisible()) {
            if (triesLeft > 0)
                whenMissingFileAsked(action, triesLeft - 1);
            return;
        }
        action(dialog);
    });
}

// Accepts the dialog, and again while it lives: on a slow machine an answer
// can come while the dialog is still being shown, before its event loop
// runs, and that loop would then wait for ever.
void acceptWhileAlive(QPointer<QFileDialog> dialog)
{
    if (!dialog)
        return;
    static_cast<QDialog*>(dialog.data())->accept();
    QTimer::singleShot(50, [dialog] { acceptWhileAlive(dialog); });
}

// Chooses path in the next open-file dialog.
void chooseInFileDialog(const QString& path, int triesLeft = 12000)
{
    QTimer::singleShot(10, [path, triesLeft] {
        QFileDialog* dialog = shownFileDialog();
        if (!dialog) {
            if (triesLeft > 0)
                chooseInFileDialog(path, triesLeft - 1);
            return;
        }
        typeIntoFileDialog(dialog, path);
        acceptWhileAlive(dialog);
    });
}

// The scan points a view shows, by their colours: those drawn in pure red
// and those drawn in the scan's own colours (grey, or yellow while the scan
// is selected).
struct ShownPoints {
    int red = 0;
    int ownColours = 0;
};

ShownPoints pointsShownIn(threeDrawClass_c* view)
{
    // The grab paints the frame it answers.
    view->redraw();
    const QImage picture = view->getWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ShownPoints shown;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 40 && c.blue() < 40)
                ++shown.red;
            else if (c.red() > 30 && std::abs(c.red() - c.green()) < 12
                && (std::abs(c.green() - c.blue()) < 12 || c.blue() < 12))
                ++shown.ownColours;
        }
    return shown;
}

class OptionWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetMissingFileSearch();
        // A copy: the program keeps the scan's layout and cache beside it.
        const std::string scanPath = home.file("pipe-room.qjc");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
        ASSERT_TRUE(openFileAtStart(scanPath.c_str()));
        ASSERT_TRUE(orvtest::waitFor([] { return orvFnc->documents.count == 1 && orvFnc->documents.head->item->view; }))
            << "the scan open";
        ASSERT_EQ(orvFnc->documents.count, 1);
        entry = orvFnc->documents.head->item;
        ASSERT_NE(entry->view, nullptr);
        window = mainWindow;
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        hideGlobalVariablesPromptBox();
        resetMissingFileSearch();
    }

    RunningProgram program;
    TempHome& home = program.home;
    OrvInterface* window = nullptr;
    DocumentEntry* entry = nullptr;
};

} // namespace

TEST_F(OptionWindows, GlobalOptionsFromTheMenuAreSavedAndReadAtTheNextStart)
{
    window->action("optionsGlobalOptionsAction")->trigger();
    GlobalOptionsPopUp* global = globalOptionsWindow();
    ASSERT_NE(global, nullptr);
    ASSERT_TRUE(global->isVisible());
    EXPECT_FALSE(global->saveButtn->isEnabled());

    global->tabWidget->setCurrentIndex(GlobalOptionsPopUp::historyPage);
    global->hisStoreSizeComboBox->setCurrentIndex(3);
    emit global->hisStoreSizeComboBox->activated(3);
    typeAndReturnInto(global->hisBackUpDirectory, QString::fromStdString(home.file("backups")));
    EXPECT_EQ(global->windowTitle(), "Global Options - Unsaved Changes");
    ASSERT_TRUE(global->saveButtn->isEnabled());
    QTest::mouseClick(global->saveButtn, Qt::LeftButton);
    EXPECT_EQ(global->windowTitle(), "Global Options");

    // The next start reads what was saved.
    GlobalVariables next;
    next.loadOptions();
    EXPECT_EQ(next.defaultHistorySize, 30);
    EXPECT_EQ(next.backupDirectory, home.file("backups"));
}

TEST_F(OptionWindows, TheScansWindowsOpenTheirOptionsFromTheirFrameMenus)
{
    // The bubble viewer's options change its clipping at once.
    ASSERT_TRUE(orvtest::waitFor([&] { return entry->bubbleViewer != nullptr; }))
        << "the bubble viewer opens once the panorama is built in the background";
    BubbleViewer* bubble = entry->bubbleViewer;
    ASSERT_NE(bubble, nullptr);
    ASSERT_TRUE(pickFrameOptions(bubble->getFrame()));
    Options2DPopUp* bubbleOptions = bubble->popUp.data();
    ASSERT_NE(bubbleOptions, nullptr);
    EXPECT_TRUE(bubbleOptions->frame->isVisible());
    EXPECT_EQ(bubbleOptions->frame->parentWidget(), getWorkspaceBackground());
    bubbleOptions->ranClipCheckBox->setChecked(true);
    bubbleOptions->ranClipSpinBoxFar->setValue(2345);
    EXPECT_EQ(bubble->rangeClipFar, 2345);

    // The 3D view's options: clipping, point density, an eye position kept
    // and recalled, and the fit results.
    threeDrawClass_c* view = entry->view;
    ASSERT_TRUE(pickFrameOptions(view->getFrame()));
    Options3DPopUp* options = view->popUp.data();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->getFrame()->isVisible());
    EXPECT_EQ(options->getFrame()->parentWidget(), getWorkspaceBackground());
    typeAndReturnInto(options->conClipFarTextField, "75");
    EXPECT_DOUBLE_EQ(view->getOglClassFarr(), 75);

    options->setCurrentTab(Options3DPopUp::pointsTab);
    options->pointSubDrawCheckBox->setChecked(true);
    options->poinComboBoxFactor->setCurrentIndex(3);
    options->pointSubDrawFactor(3);
    EXPECT_EQ(view->getOglClassSubDraw(), options->poinComboBoxFactor->itemText(3).toInt());

    options->setCurrentTab(Options3DPopUp::eyePositionTab);
    options->eyePosXTextField->setText(QString::fromLatin1(formatLength(1.5, false)));
    options->eyeBankACheckBox(0); // store
    view->setOglClassGlobalEyePosn(9, 9, 9);
    options->eyeBankACheckBox(1); // recall
    double x = 0, y = 0, z = 0;
    view->getOglClassGlobalEyePosn(x, y, z);
    EXPECT_DOUBLE_EQ(x, 1.5);

    view->reportFitResult("Cylinder,r,0.1500");
    EXPECT_EQ(options->outputPage->toPlainText(), "Cylinder\t0.1500");

    // Picked again, the same window comes back.
    options->dismiss();
    ASSERT_TRUE(pickFrameOptions(view->getFrame()));
    EXPECT_EQ(view->popUp.data(), options);
    EXPECT_TRUE(options->getFrame()->isVisible());
}

TEST_F(OptionWindows, AScanTheSceneCannotFindBringsUpTheMissingFileQuestion)
{
    const QString folder = QString::fromStdString(home.file("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile scan(folder + "/gone.qjc");
    ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
    scan.close();

    QString asked;
    whenMissingFileAsked([&](EventMuncherControlPopUp* d) {
        asked = d->messageLabel->text();
        EXPECT_EQ(d->retryButton->text(), "&Browse ...");
        chooseInFileDialog(folder + "/gone.qjc");
        d->retryButton->click();
    });
    EXPECT_EQ(findFileAlongSearchPath("scans\\gone.qjc"), (folder + "/gone.qjc").toStdString());
    EXPECT_TRUE(asked.contains("gone.qjc")) << asked.toStdString();

    // Ignore All: no further question, nothing found.
    whenMissingFileAsked([](EventMuncherControlPopUp* d) { d->ignoreAllButton->click(); });
    EXPECT_EQ(findFileAlongSearchPath("scans/lost.qjc"), "");
    EXPECT_TRUE(isIgnoreAllMissingFiles());
    EXPECT_EQ(findFileAlongSearchPath("scans/also-lost.qjc"), "");
}

TEST_F(OptionWindows, ThePointColourChosenColoursTheScanPointsOfEveryView)
{
    // The scan's own view, and the sample model's view with its first scan
    // loaded.
    threeDrawMulti_c* model = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
    ASSERT_NE(model, nullptr);
    RotVkNode* station = model->getBaseNode()->getViewpoints(ViewpointSet::Scan).at(0);
    station->getChildNode(0)->loadImage(false, {});
    ASSERT_TRUE(orvtest::waitFor([&] { return station->getChildNode(0)->getImageInterface() != nullptr; }))
        << "the scan loaded";
    ASSERT_NE(station->getChildNode(0)->getImageInterface(), nullptr);

    const struct {
        const char* name;
        threeDrawClass_c* view;
    } views[] = { { "the scan's view", entry->view }, { "the model's view", model } };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        ASSERT_TRUE(pickFrameOptions(v.view->getFrame()));
        Options3DPopUp* options = v.view->popUp.data();
        ASSERT_NE(options, nullptr);
        options->setCurrentTab(Options3DPopUp::pointsTab);
        QComboBox* colour = options->pointColourComboBox;
        // The user picks a colour from the list.
        const auto choose = [colour](const char* item) {
            const int index = colour->findText(QString::fromLatin1(item));
            ASSERT_GE(index, 0) << item;
            colour->setCurrentIndex(index);
            emit colour->activated(index);
        };
        const ShownPoints before = pointsShownIn(v.view);
        ASSERT_GT(before.ownColours, 200) << "no scan points in sight";

        choose("Red");
        const ShownPoints red = pointsShownIn(v.view);
        EXPECT_GT(red.red, before.red + before.ownColours / 2) << before.red << " red before";
        EXPECT_LT(red.ownColours, before.ownColours / 10);

        choose("Intensity");
        const ShownPoints back = pointsShownIn(v.view);
        EXPECT_EQ(back.red, before.red);
        EXPECT_EQ(back.ownColours, before.ownColours);
    }
}
