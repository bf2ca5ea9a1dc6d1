// Target finding in a 2D window over synthetic scans with drawn checkerboard
// targets and a sphere: the detector in a partial box, the automatic finder
// predicting the others from two fixes, the centre fit, and sphere targets.
#include "CanvasFixture.h"
#include "SceneScanFixture.h"

#include "registration/CheckerboardDetector.h"
#include "registration/TargetCentreFit.h"
#include "targets/Target.h"
#include "scanimage/ImageMask.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/TempHome.h"
#include "view2d/PartialBox.h"
#include "view2d/TwoDScanWindows.h"
#include "view2d/twoDrawClass_c.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace canvastest;
using namespace scenescan;

namespace {

// The registration library's detectors, as the program installs them.
class TargetsDetectorHooks : public RecordingTwoDHooks {
public:
    bool detectCheckerboard(std::int32_t* image, int rows, int columns, int n, bool polarity,
                            TwoDCheckerboardPeak& peak) override
    {
        const CheckerboardPeak found = detectCheckerboardTarget(image, rows, columns, n, polarity);
        peak.score = found.score;
        peak.row = found.row;
        peak.column = found.column;
        peak.refinedRow = found.refinedRow;
        peak.refinedColumn = found.refinedColumn;
        return true;
    }
    bool fitTargetCentre(const double* values, int width, int height, int median, int window, int refinement,
                         TwoDCentreCandidate* candidates) override
    {
        TargetCentreResult results[4];
        fitTargetCentreHessian(values, width, height, median, window, refinement, results);
        for (int i = 0; i < 4; ++i) {
            candidates[i].column = results[i].column;
            candidates[i].row = results[i].row;
        }
        return true;
    }
};

std::vector<std::string> targetsMessages;
int targetsRecordMessage(const char* text, int)
{
    targetsMessages.emplace_back(text ? text : "");
    return 1;
}

// A wall 3 m ahead, with checkerboards at the given pixels.
struct TargetsBoard {
    int column;
    int row;
};
std::unique_ptr<SceneScannerScan> targetsWallScan(std::vector<TargetsBoard> boards)
{
    return std::make_unique<SceneScannerScan>(
        200, 120, 0.004, [](const Vector3d& d) { return rangeToPlane(d, Vector3d(1, 0, 0), 3.0); },
        [boards](int c, int r) {
            for (const TargetsBoard& b : boards)
                if (std::abs(c - b.column) <= 6 && std::abs(r - b.row) <= 6)
                    return checkerboardIntensity(c, r, b.column, b.row, 6, 20000);
            return 20000;
        });
}

class TwoDTargetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        setTwoDWindowHooks(&hooks);
        setSceneViewLayer(&viewHooks);
        twoDrawSetMsgFunction(&targetsRecordMessage);
        targetsMessages.clear();
        useBubbleViews = false;
    }
    void TearDown() override
    {
        settle();
        twoDrawSetMsgFunction(nullptr);
        setTwoDWindowHooks(nullptr);
        setSceneViewLayer(nullptr);
        useBubbleViews = true;
        delete gv;
        gv = nullptr;
    }
    std::unique_ptr<twoDrawClass_c> open(ScannerScan& scan)
    {
        std::unique_ptr<twoDrawClass_c> window(openScannerScanWindow(&scan, "wall.qjc", nullptr));
        if (window)
            window->setThreeDraw(fakeView(5));
        return window;
    }

    TempHome home;
    TargetsDetectorHooks hooks;
    RecordingViewHooks viewHooks;
};

} // namespace

// A partial box about a checkerboard: the detector marks its centre; a box
// too small or none at all is refused with its message.
TEST_F(TwoDTargetsTest, AFoundTargetOnAPartialIsMarkedAtItsCentre)
{
    auto scan = targetsWallScan({{70, 50}});
    std::unique_ptr<twoDrawClass_c> window = open(*scan);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->scale, 1.0);
    window->findTargetOnPartial();
    ASSERT_EQ(targetsMessages.size(), 1u);
    EXPECT_EQ(targetsMessages[0], "Find Target must operate on a single partial!\nOperation aborted.");

    auto* box = new PartialBox;
    box->left = 55;
    box->top = 35;
    box->right = 85;
    box->bottom = 65;
    window->partials.addTail(box);
    window->findTargetOnPartial();
    ASSERT_EQ(window->resultMarks.size(), 1u);
    EXPECT_EQ(window->resultMarks[0], std::make_pair(70, 50));
    EXPECT_TRUE(scan->targets.empty()); // only marked

    box->right = 64;
    box->bottom = 44;
    targetsMessages.clear();
    window->findTargetOnPartial();
    ASSERT_EQ(targetsMessages.size(), 1u);
    EXPECT_EQ(targetsMessages[0], "The area selected is too small...");
    window->deletePartials();
}

// Two identified targets fix the offset of the calibration layout: every
// other calibration target is located where the offset puts it and stored;
// a second run is refused.
TEST_F(TwoDTargetsTest, TheFinderPredictsTheOthersFromTwo)
{
    auto scan = targetsWallScan({{45, 43}, {125, 43}, {85, 83}});
    std::unique_ptr<twoDrawClass_c> window = open(*scan);
    ASSERT_TRUE(window);
    for (const auto& [name, column, row] : {std::tuple<const char*, int, int>{"T.1", 40, 40}, {"T.2", 120, 40},
                                            {"T3", 80, 80}}) {
        Target calibration;
        calibration.name = name;
        calibration.pixelX = static_cast<float>(column);
        calibration.pixelY = static_cast<float>(row);
        scan->extraTargets.insert(calibration);
    }
    for (const auto& [name, column] : {std::pair<const char*, int>{"T.1", 45}, {"T.2", 125}}) {
        Target fix;
        fix.name = name;
        fix.pixelX = static_cast<float>(column);
        fix.pixelY = 43.0f;
        scan->addTarget(fix, false);
    }
    EXPECT_EQ(window->automaticTargetFinder("T.1", "nothing"), -5);
    EXPECT_EQ(window->automaticTargetFinder("T.1", "T.2"), 0);
    ASSERT_FALSE(targetsMessages.empty());
    EXPECT_NE(targetsMessages[0].find("using target fixes T.1 & T.2 ."), std::string::npos) << targetsMessages[0];
    const Target* found = scan->findTargetByName("T3");
    ASSERT_NE(found, nullptr);
    EXPECT_NEAR(found->pixelX, 85.0, 1.0);
    EXPECT_NEAR(found->pixelY, 83.0, 1.0);
    EXPECT_EQ(found->flags, 1);
    EXPECT_EQ(found->entityType, Target::entityTypeForTargetType(0, 0));
    // On the wall 3 m ahead, facing the scanner.
    EXPECT_NEAR(found->position.x, 3.0, 0.01);
    EXPECT_NEAR(found->orientation.x, -1.0, 0.01);

    targetsMessages.clear();
    EXPECT_EQ(window->automaticTargetFinder("T.1", "T.2"), -2);
    EXPECT_TRUE(targetsMessages.empty());
}

// The centre fit finds the saddle of a checkerboard and leaves the scan's
// own mixed-pixel mask in place.
TEST_F(TwoDTargetsTest, TheCentreFitKeepsTheMixedPixelMask)
{
    auto scan = targetsWallScan({{100, 60}});
    scan->computeMixedPixelMask(5.0f, 2, 0, 0, scan->getWidth(), scan->getHeight(), true, false);
    ASSERT_NE(scan->findImageMask(MixedPixelMask), nullptr);
    std::unique_ptr<twoDrawClass_c> window = open(*scan);
    window->setTargetType(2);
    Target predicted;
    predicted.name = "C1";
    predicted.pixelX = 102.0f;
    predicted.pixelY = 58.0f;
    const Target located = window->locateTargetCentre(predicted);
    EXPECT_EQ(located.flags, 1);
    EXPECT_NEAR(located.pixelX, 100.0, 1.5);
    EXPECT_NEAR(located.pixelY, 60.0, 1.5);
    ImageMask* mask = scan->findImageMask(MixedPixelMask);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(mask->isShown());
    EXPECT_NE(scan->findTargetByName("C1"), nullptr);
}

// A sphere in front of the wall is located at its centre and stored; a pick
// where no sphere can be fitted stores nothing and says so.
TEST_F(TwoDTargetsTest, ASphereIsLocatedAndAFailedOneIsNotStored)
{
    gv->sphereTargetSize = 0.15;
    const Vector3d centre(2.5, 0.0, 0.0);
    SceneScannerScan scan(
        160, 100, 0.003,
        [centre](const Vector3d& d) {
            return nearestRange({rangeToSphere(d, centre, 0.075), rangeToPlane(d, Vector3d(1, 0, 0), 4.0)});
        },
        [](int, int) { return 20000; });
    std::unique_ptr<twoDrawClass_c> window = open(scan);
    window->setTargetType(4);
    Target picked;
    picked.name = "S1";
    picked.pixelX = 80.0f;
    picked.pixelY = 50.0f;
    const Target located = window->locateTargetAtPick(picked, 0, 0.17);
    EXPECT_EQ(located.flags, 1);
    EXPECT_NEAR(located.position.x, centre.x, 0.005);
    EXPECT_NEAR(located.position.y, centre.y, 0.005);
    EXPECT_NEAR(located.position.z, centre.z, 0.005);
    const Target* stored = scan.findTargetByName("S1");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->entityType, Target::entityTypeForTargetType(4, 0));

    // Beyond the edge of the image there is no range to fit at.
    Target outside;
    outside.name = "S2";
    outside.pixelX = 400.0f;
    outside.pixelY = 400.0f;
    targetsMessages.clear();
    const Target failed = window->locateTargetAtPick(outside, 0, 0.17);
    EXPECT_EQ(failed.flags, 0);
    EXPECT_EQ(scan.findTargetByName("S2"), nullptr);
    ASSERT_EQ(targetsMessages.size(), 1u);
    EXPECT_EQ(targetsMessages[0], "No sphere could be fitted for target S2.");
}

// Values of a window to [0, 1] by their spread about the mean.
TEST(NormaliseByDeviation, ClampsTwoDeviationsEitherWay)
{
    double values[] = {0, 0, 0, 0, 10, 0, 0, 0, 0};
    normaliseByDeviation(values, 3, 3);
    const double s = std::sqrt((8 * (10.0 / 9) * (10.0 / 9) + (10 - 10.0 / 9) * (10 - 10.0 / 9)) / 8.0);
    EXPECT_NEAR(values[0], (-10.0 / 9 + 2 * s) / (4 * s), 1e-12);
    EXPECT_DOUBLE_EQ(values[4], 1.0);
}
