// The standards tables in the program as it starts: View > Standard
// Objects Tables opens the dialog on the tables shipped beside the program,
// and the pipe-to-standard command of a pipe run re-fits a picked pipe of a
// model over the QJC fixture to the standard diameter the user chooses.
#include "ProgramFixture.h"

#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "dialogs/StandardsPromptBox.h"
#include "dialogs/StandardsTable.h"
#include "dialogs/StandardsTablesPopUp.h"
#include "model/ScanNodeFixture.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "services/ProgramInfo.h"
#include "view3d/ClickScript.h"
#include "view3d/PipeFitting.h"
#include "view3d/ThreeDrawSingle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs action once the standards dialog runs modally.
void whenModal(std::function<void()> action, int triesLeft = 3000)
{
    // Has to be called before the command that opens the dialog, because that command blocks in
    // the dialog's own event loop and only a timer firing there can act. Each try waits 5 ms, so
    // 3000 retries last at least 15 seconds; after that it gives up silently and the action never
    // runs. Checking loopLevel as well as visibility holds the action back until an event loop is
    // really executing.
    QTimer::singleShot(5, [action, triesLeft] {
        if (standardsTablesBox && standardsTablesBox->isVisible() && QApplication::activeModalWidget()
            && QThread::currentThread()->loopLevel() > 0)
            action();
        else if (triesLeft > 0)
            whenModal(action, triesLeft - 1);
    });
}

std::vector<std::string> comboTexts(const QComboBox* combo)
{
    std::vector<std::string> texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.push_back(combo->itemText(i).toStdString());
    return texts;
}

// The QJC fixture shown as a model of its own: the pipe operations refuse a
// view of a stand-alone scan.
class ModelViewOfScan : public threeDrawSingle_c {
public:
    ModelViewOfScan() : threeDrawSingle_c(nullptr) { }
    bool isSingleScanView() override { return false; }
};

// Holds what a command test needs and takes it down in a fixed order: the view first, then the
// pipe run. The scan is released only after TearDown, as a member, so it outlives the view it is
// attached to. The program is declared first and therefore destroyed last.
class StandardsCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Where the program runs from: the shipped tables are beside it.
        savedProgramDirectory = programDirectory;
        programDirectory = std::string(ORV_PROGRAM_DIR) + "/";
    }
    void TearDown() override
    {
        if (view) {
            // Clears the active pipe run while both objects still exist, so the view does not keep
            // a pointer to a run that is about to be deleted.
            view->setStandard(1, nullptr);
            currentThreeDraw = nullptr;
            delete view;
            // Objects handed to deleteLater are normally freed by an event loop, and none is
            // running here, so their deletion is forced now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Null in a test that opened no model, where the delete does nothing.
        delete run;
        programDirectory = savedProgramDirectory;
    }

    void openModelOnQjcFixture()
    {
        const std::string path = program.home.file("room.qjc");
        ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 24, 16));
        scan = std::make_unique<ScannerScan>();
        ASSERT_EQ(27, scan->openScan(path, {}, false, 24.0f));
        view = new ModelViewOfScan;
        view->setModelFileName(path.c_str());
        view->setTitle(nullptr);
        // The GL context becomes ready only while events are processed, hence the wait before the
        // scan is attached.
        ASSERT_TRUE(orvtest::waitFor([this] {
            return view->getWidget() && view->getWidget()->isValid() && view->getGlFlag();
        })) << "no GL context for the view";
        ASSERT_TRUE(view->getGlFlag()) << "no GL context for the view";
        view->attachScannerScan(scan.get());
        // setOrvFnc is given no view, so the view under test is made the current one through this
        // global.
        currentThreeDraw = view;
        // The eye stands at y = -4 and looks along +y with z up. A pipe at y = 0, z = 1.5 from x =
        // -1 to x = 1 therefore runs across the middle of the picture, four units ahead.
        view->setGlobalEyePosn(0, -4, 1.5);
        view->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
    }

    RunningProgram program;
    std::string savedProgramDirectory;
    std::unique_ptr<ScannerScan> scan;
    ModelViewOfScan* view = nullptr;
    GenericGroupObjectL* run = nullptr;
};

} // namespace

TEST_F(StandardsCommands, ViewStandardObjectsTablesBrowsesTheShippedTables)
{
    std::vector<std::string> disciplines;
    int pages = 0;
    bool closeOnly = false;
    whenModal([&] {
        disciplines = comboTexts(standardsTablesBox->disciplineBox());
        pages = standardsTablesBox->tabWidget()->count();
        // Read while the dialog is open, since isVisible turns false for its buttons once it
        // hides.
        closeOnly = standardsTablesBox->closeButton()->isVisible() && !standardsTablesBox->okButton()->isVisible();
        standardsTablesBox->closeButton()->click();
    });
    // Returns only after the action above has closed the dialog, so the captured values are filled
    // in by the next line.
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 3003, 0, 0, 0));
    EXPECT_EQ((std::vector<std::string> { "Equipment", "Piping", "Structural" }), disciplines);
    EXPECT_GT(pages, 0);
    EXPECT_TRUE(closeOnly);
    EXPECT_EQ(7u, standardsTablesBox->getAllTables().size());
    // The streamed front() is evaluated only when the check fails, that is when there is a box, so
    // an empty list is never indexed.
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
}

TEST_F(StandardsCommands, APipeOfARunTakesTheChosenStandardDiameter)
{
    openModelOnQjcFixture();
    // A new model starts from the standards the shipped tables name.
    initModelStandards(view);
    std::string pipeStandard;
    ASSERT_EQ(1, view->getModelString(7, pipeStandard));
    EXPECT_EQ("ASME B36.10M", pipeStandard);
    std::string dishedStandard;
    ASSERT_EQ(1, view->getModelString(2, dishedStandard));
    EXPECT_EQ("No standard set", dishedStandard);

    // Radius 0.05 is a 100 mm diameter, which lies between standard sizes, so a fit has to change
    // it.
    auto* pipe = new PipeObject(Vector3d(-1, 0, 1.5), Vector3d(1, 0, 1.5), 0.05);
    view->nameEntityInNode(pipe, view->getBaseNode(), "P1");
    view->setDisplayToggle1(1);
    run = new GenericGroupObjectL(view->getBaseNode(), nullptr);
    view->setStandard(1, run); // the active pipe run
    view->redraw();
    // Renders straight away instead of waiting for a paint event, so the scene has been drawn
    // before the click position is worked out.
    view->getWidget()->grabFramebuffer();
    // A point on the pipe's axis, a little off its midpoint, turned into the window position to
    // click.
    const Vector3d at = view->worldToWindow(Vector3d(0.3, 0, 1.5));

    std::string preselected;
    whenModal([&] {
        StandardsTable* table = standardsTablesBox->getCurrentTable();
        ASSERT_TRUE(table);
        EXPECT_EQ("Pipe_Outside_Diameters", table->getObjectName());
        // The row of the pipe's own size comes preselected; the user takes
        // the next one up.
        preselected = table->item(table->currentRow(), 0)->text().toStdString();
        const int row = table->currentRow() + 1;
        table->setCurrentCell(row, 0);
        // Emitting the signal stands in for the user's double click, which accepts the row and
        // ends the dialog.
        emit table->cellDoubleClicked(row, 0);
    });
    // The toolbar's pipe-to-standard button, down while the command runs.
    QAction* button = mainWindow->action("modelFitStandardPipeAction");
    ASSERT_NE(button, nullptr);
    // The command is started by number below, so no real click would press the button; it is set
    // down by hand to let the later check see it released.
    button->setChecked(true);
    ASSERT_TRUE(button->isChecked());
    // The click is prepared before the command starts, because the command waits for its pick
    // inside the call. finished() then confirms that the click was used.
    Script script(view, { leftAt(int(std::lround(at.x)), int(std::lround(at.y))) });
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5028, 0, 0, 0));
    EXPECT_TRUE(script.finished());
    EXPECT_EQ("3 1/2", preselected); // 101.6 mm is nearest to 100 mm
    // The row after 3 1/2 has a diameter of 114.3 mm, so the radius goes from 0.05 to 0.05715.
    EXPECT_NEAR(0.5 * 0.1143, pipe->getRadius(), 1e-6); // NPS 4
    EXPECT_NEAR(0.0, length(pipe->getStartPoint() - Vector3d(-1, 0, 1.5)), 1e-12);
    EXPECT_FALSE(button->isChecked()) << "the command releases its button";
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
}

TEST_F(StandardsCommands, ACancelledChoiceLeavesThePipeAlone)
{
    openModelOnQjcFixture();
    initModelStandards(view);
    auto* pipe = new PipeObject(Vector3d(-1, 0, 1.5), Vector3d(1, 0, 1.5), 0.05);
    view->nameEntityInNode(pipe, view->getBaseNode(), "P1");
    view->setDisplayToggle1(1);
    run = new GenericGroupObjectL(view->getBaseNode(), nullptr);
    view->setStandard(1, run);
    view->redraw();
    view->getWidget()->grabFramebuffer();
    const Vector3d at = view->worldToWindow(Vector3d(0.3, 0, 1.5));
    whenModal([] { standardsTablesBox->cancelButton()->click(); });
    Script script(view, { leftAt(int(std::lround(at.x)), int(std::lround(at.y))) });
    // Cancelling still returns 0, the same as a completed fit, so the unchanged radius is what
    // tells the two apart.
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5028, 0, 0, 0));
    // Compared exactly, since a cancelled command must not write the radius at all.
    EXPECT_EQ(0.05, pipe->getRadius());
    // A cancelled choice is no failed fit.
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
}

TEST_F(StandardsCommands, ASectionIsChosenFromItsTables)
{
    openModelOnQjcFixture();
    initModelStandards(view);
    // Accepts the row that is already current, so the result shows which section the dialog
    // preselects for a height of 0.2 and a width of 0.1.
    whenModal([] {
        StandardsTable* table = standardsTablesBox->getCurrentTable();
        ASSERT_TRUE(table);
        emit table->cellDoubleClicked(table->currentRow(), 0);
    });
    // The answer is the section's name followed by key=value parts split by semicolons; h and w
    // equal the sizes asked for.
    EXPECT_EQ("IPE 200;h=0.2;w=0.1;wb=0.0056;fg=0.0085", view->chooseStandardElement(31, 0.2, 0.1));
    // Each whenModal serves one dialog, so the second call needs its own. Cancelling gives an
    // empty string.
    whenModal([] { standardsTablesBox->cancelButton()->click(); });
    EXPECT_EQ("", view->chooseStandardElement(31, 0.2, 0.1));
}
