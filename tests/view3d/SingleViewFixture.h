#pragma once
// A single-scan 3D view on screen for the GL tests: a small QJC scan written
// with the project's own writer (24 columns x 16 rows, range and intensity),
// opened as a scanner scan and attached to a threeDrawSingle_c shown in its
// frame as a top-level window, in a temporary HOME with its own options.

#include "view3d/ThreeDrawSingle.h"

#include "model/ScanNodeFixture.h"
#include "services/GlobalVariables.h"

#include "services/TempHome.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>
#include <vector>

class ScannerScan;

// Waits (processing events) until the view's GL widget is initialised and
// has its size; false when it never was.
bool waitForGl(threeDrawClass_c& view);
// A new single-scan view of that model file name, untitled, with its GL
// ready; null (after a test failure) when it has no GL context.
threeDrawSingle_c* openSingleScanView(const std::string& modelFileName);
// Runs the deferred deletions (frames of closed views).
void flushDeferredDeletes();
// The window pixel (x, y from the top) where a point of the frame of the
// view's own scan node is drawn now; false behind the eye or outside the
// window.
bool projectScanNodePoint(threeDrawSingle_c& view, const Vector3d& point, int& x, int& y);

// The 3D views' answers to the scene tree and to the Modelling Control,
// installed as the program's start-up installs them, for as long as this
// lives.
class ViewAnswersInstalled {
public:
    ViewAnswersInstalled();
    ~ViewAnswersInstalled();
    ViewAnswersInstalled(const ViewAnswersInstalled&) = delete;
    ViewAnswersInstalled& operator=(const ViewAnswersInstalled&) = delete;
};

class SingleScanViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the eye 4 in front of the scan's points (which rise above the
    // scanner from 1 to 2), looking at them across y, and redraws.
    void lookAtScan();
    // The frame as the widget paints it now.
    QImage picture();
    // The window pixel (x, y from the top) where a point of the scan's own
    // frame is drawn; false behind the eye or outside the window.
    bool projectScanPoint(const Vector3d& point, int& x, int& y);
    // The overview points of the scan that the view draws: the scan-frame
    // points of its valid cells.
    std::vector<Vector3d> drawnScanPoints();
    // Whether the pixel or one of its eight neighbours differs from the
    // background.
    static bool litNear(const QImage& image, int x, int y);

    ViewAnswersInstalled viewAnswers;
    TempHome home;
    std::string scanPath;
    std::unique_ptr<ScannerScan> scan;
    threeDrawSingle_c* view = nullptr;
};
