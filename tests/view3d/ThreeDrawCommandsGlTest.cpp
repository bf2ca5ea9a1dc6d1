// The command thunks and operation runners on a real single-scan view:
// repetition until a stop flag or a quit, the catch-all failure message, a view
// dismissed while its operation runs, thunks without a view, and the test
// picture going to a file of the user's own.

#include "tests/view3d/SingleViewFixture.h"

#include "view3d/ThreeDrawCommands.h"
#include "view3d/ToolActions.h"

#include "scanfiles/ScannerScan.h"
#include "services/ModalCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> shown;
std::vector<std::pair<int, int>> released; // (group, code); tools actions as group -1

int recordMessage(const char* text, int)
{
    shown.emplace_back(text ? text : "");
    return 1;
}

void recordRelease(ActionGroup group, int code) { released.emplace_back(static_cast<int>(group), code); }
void recordToolsRelease(int code) { released.emplace_back(-1, code); }

} // namespace

class ViewCommands : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        shown.clear();
        released.clear();
        savedMessage = threeDrawClass_c::getThreeDrawMessageFunction();
        threeDrawClass_c::setThreeDrawMessageFunction(recordMessage);
        setViewCommandTitle("Orv Viewer Lite");
        setActionReleaseHook(recordRelease);
        setToolActionHooks(nullptr, recordToolsRelease);
    }
    void TearDown() override
    {
        threeDrawClass_c::setThreeDrawMessageFunction(savedMessage);
        setActionReleaseHook(nullptr);
        setToolActionHooks(nullptr, nullptr);
        modalStopPressed = oglStopPressed = false;
        SingleScanViewTest::TearDown();
    }

    threeDrawClass_c::MessageFunction savedMessage = nullptr;
};

TEST_F(ViewCommands, RepeatedOperationRunsUntilAStopFlagIsRaised)
{
    ASSERT_EQ(currentThreeDraw, view);
    // Stop flags left from an earlier command do not stop this one, and a
    // cancelled run (0) does not end the repetition by itself.
    modalStopPressed = oglStopPressed = true;
    int runs = 0;
    runOnCurrentView(true, true, [&](threeDrawClass_c& v) {
        EXPECT_EQ(&v, view);
        if (++runs == 4)
            modalStopPressed = true;
        return runs % 2;
    });
    EXPECT_EQ(runs, 4);

    runs = 0;
    runOnCurrentView(true, true, [&](threeDrawClass_c&) {
        if (++runs == 2)
            oglStopPressed = true;
        return 1;
    });
    EXPECT_EQ(runs, 2);

    runs = 0;
    runOnCurrentView(false, true, [&](threeDrawClass_c&) { return ++runs; });
    EXPECT_EQ(runs, 1);

    // The member-function runners act on the current view.
    const int before = view->toggleSubDrawEnabled();
    runViewOperation(false, &threeDrawClass_c::toggleSubDrawEnabled);
    EXPECT_EQ(view->toggleSubDrawEnabled(), before);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ViewCommands, AQuitDuringARepeatedPickEndsTheRepetition)
{
    // As in the program: the operation waits for a click inside the
    // application's event loop when a quit signal makes that loop leave.
    // From then on every wait returns at once, and the last press is that
    // of an earlier click.
    view->setLastPress(20, 30);
    int runs = 0;
    int clicks = 0;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
        runOnCurrentView(true, true, [&](threeDrawClass_c& v) {
            // Ends a failing run that would otherwise spin for ever.
            if (++runs == 1000)
                modalStopPressed = true;
            int button = 0;
            if (v.waitForClick(button))
                ++clicks;
            return 1;
        });
    });
    QCoreApplication::exec();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(view->isBusy());
    EXPECT_EQ(currentThreeDraw, view);
}

TEST_F(ViewCommands, AnEscapingExceptionGivesTheCatchAllMessageOnlyInCatchingRunners)
{
    int runs = 0;
    runOnCurrentView(true, true, [&](threeDrawClass_c&) -> int {
        ++runs;
        throw std::runtime_error("broken pick");
    });
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Unknown error, please save your work and restart Orv Viewer Lite");
    EXPECT_EQ(currentThreeDraw, view);
    EXPECT_FALSE(view->isBusy());

    shown.clear();
    EXPECT_THROW(runOnCurrentView(false, false, [](threeDrawClass_c&) -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(view->isBusy());
}

TEST_F(ViewCommands, DismissingTheViewDuringAnOperationEndsItBeforeTheViewGoes)
{
    threeDrawClass_c* running = view;
    const unsigned long serial = view->getSerial();
    bool aliveAfterDismiss = false;
    int runs = 0;
    runOnCurrentView(true, true, [&](threeDrawClass_c& v) {
        ++runs;
        v.dismiss();
        aliveAfterDismiss = threeDrawClass_c::isLiveView(&v, serial);
        return 1;
    });
    EXPECT_TRUE(aliveAfterDismiss);
    EXPECT_EQ(runs, 1); // the repetition ends with the view
    EXPECT_EQ(currentThreeDraw, nullptr);
    QCoreApplication::processEvents();
    flushDeferredDeletes();
    EXPECT_FALSE(threeDrawClass_c::isLiveView(running, serial));
    view = nullptr;
}

TEST_F(ViewCommands, WithoutAViewThunksDoNothingButReleaseTheirActions)
{
    threeDrawClass_c* kept = currentThreeDraw;
    currentThreeDraw = nullptr;
    int runs = 0;
    runOnCurrentView(true, true, [&](threeDrawClass_c&) { return ++runs; });
    EXPECT_EQ(runs, 0);

    threeDrawEditUndo();
    threeDrawToolsFlyingRotation();
    threeDrawToolsCaptureCloudInside3();
    threeDrawModelPipesExtendPipe(true);
    threeDrawToolsPointsDataOpsUndelete();
    threeDrawModelPlanesAddVertex(true);
    threeDrawEditDeleteObject(9);
    threeDrawEditDeleteObject(12); // no action of its own
    threeDrawModelPlanesIntersect3(false, true);
    EXPECT_TRUE(shown.empty());
    const std::vector<std::pair<int, int>> expected = {
        { -1, 14 },
        { static_cast<int>(ActionGroup::PlaneOperation), 1 },
        { static_cast<int>(ActionGroup::Delete), 1 },
        { static_cast<int>(ActionGroup::PlaneOperation), 9 },
        { static_cast<int>(ActionGroup::PlaneOperation), 10 },
    };
    EXPECT_EQ(released, expected);

    // The file commands say what is missing.
    threeDrawExportStlVrml(home.file("m.stl"), 1);
    threeDrawSaveXYZim(home.file("s.XYZim"));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "No active 3D Modelling Window selected!");
    EXPECT_EQ(shown[1], "No active 2D Image Window selected!");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home.file("s.XYZim"))));
    currentThreeDraw = kept;
}

TEST_F(ViewCommands, StandaloneScanViewRefusesModelOnlyCommands)
{
    threeDrawToolsCaptureCloudInside3();
    threeDrawExportIgrip(home.file("m.igp"));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Invalid operation on a standalone scan");
    EXPECT_EQ(shown[1], "No active 3D Modelling Window selected!");
}

namespace {

threeDrawClass_c* activeBubbleScanViewForTest = nullptr;
int bubbleCapturesForTest = 0;

} // namespace

TEST_F(ViewCommands, CaptureCloudInsideRunsOnlyInABubbleWindowOfAModel)
{
    ActiveBubbleCapture capture;
    capture.scanViewOfActive = [] { return activeBubbleScanViewForTest; };
    capture.captureInActive = [] { ++bubbleCapturesForTest; };
    setActiveBubbleCapture(capture);
    bubbleCapturesForTest = 0;

    // A bubble window of a scan opened on its own is refused, as is the
    // scan's own view without a bubble window.
    activeBubbleScanViewForTest = view;
    threeDrawToolsCaptureCloudInside();
    activeBubbleScanViewForTest = nullptr;
    threeDrawToolsCaptureCloudInside();
    EXPECT_EQ(bubbleCapturesForTest, 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Invalid operation on a standalone scan");
    EXPECT_EQ(shown[1], "Invalid operation on a standalone scan");
    // Without any view nothing happens.
    threeDrawClass_c* kept = currentThreeDraw;
    currentThreeDraw = nullptr;
    threeDrawToolsCaptureCloudInside();
    currentThreeDraw = kept;
    EXPECT_EQ(shown.size(), 2u);

    setActiveBubbleCapture(ActiveBubbleCapture());
}

TEST_F(ViewCommands, TestPictureGoesToAFreshFileOfTheUsersTemporaryFolder)
{
    const std::string first = threeDrawExportTestPicture();
    const std::string second = threeDrawExportTestPicture();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    for (const std::string& path : { first, second }) {
        const QFileInfo info(QString::fromStdString(path));
        EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath()) << path;
        EXPECT_GT(info.size(), 0) << path;
        QFile::remove(info.filePath());
    }
}
