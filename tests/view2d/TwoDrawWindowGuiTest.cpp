// The 2D image window over XYZim and scanner scans: picks and their 3D
// points, partial boxes handed to the scan, colours and masks, activation,
// image types, zoom windows, and closing through the window's owner.
#include "CanvasFixture.h"

#include "math/Trace.h"
#include "model/scenetree/ImageNode.h"
#include "services/BackingFrame.h"
#include "services/FileLocator.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "services/TempHome.h"
#include "view2d/QDrawingArea.h"
#include "view2d/TwoDScanWindows.h"
#include "view2d/twoDrawClass_c.h"

#include <QDir>
#include <QPointer>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace canvastest;

namespace {

std::vector<std::string> canvasMessages;
// scrollSetMsgFunction takes a bare function pointer, which can carry no fixture, so the texts go
// to a list at namespace level that SetUp empties. A std::string is built straight from text, so
// it must not be null.
int recordCanvasMessage(const char* text, int)
{
    canvasMessages.emplace_back(text);
    return 1;
}

// Parses "x y z intensity".
struct Pick {
    double x = 0, y = 0, z = 0;
    // Text that ends after three numbers leaves this at -1, because a read that finds the stream
    // exhausted does not touch its target. A missing intensity therefore shows as -1 and not as a
    // plausible 0.
    int intensity = -1;
};
// Reads the four numbers in the order the recorder stores them, separated by blanks. There is no
// error result: fields the text does not reach keep their defaults, and the caller notices through
// its comparisons.
Pick parsePick(const std::string& text)
{
    Pick p;
    std::istringstream in(text);
    in >> p.x >> p.y >> p.z >> p.intensity;
    return p;
}

// Fixture for the window tests. It replaces the program's global state (gv, both hook sets, the
// message function, the key flags and the bubble view switch) for each test and puts it back
// afterwards, so a test may change the flags freely without affecting the next one.
class TwoDWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gv = new GlobalVariables;
        setTwoDWindowHooks(&hooks);
        setSceneViewLayer(&viewHooks);
        scrollSetMsgFunction(&recordCanvasMessage);
        canvasMessages.clear();
        // The recorder's lists are static and outlive the hooks object, so picks of an earlier
        // test would still be in them without this.
        RecordingTwoDHooks::picks.clear();
        RecordingTwoDHooks::pickObjects.clear();
        // The key flags are globals too. A test that ends with Ctrl or Shift set would otherwise
        // change how the next test's clicks and drags are taken.
        ctrlKeyHeld = shiftKeyHeld = false;
        useBubbleViews = true;
    }
    void TearDown() override
    {
        // Runs first, while the hooks, the message function and gv are still in place, so that
        // whatever work it finishes can still use them. The windows of the test body are local to
        // it and are already gone by now.
        settle();
        setTwoDWindowHooks(nullptr);
        setSceneViewLayer(nullptr);
        scrollSetMsgFunction(nullptr);
        useBubbleViews = true;
        delete gv;
        gv = nullptr;
    }

    // Presses the left button over the window position (X, Y).
    static void pressAt(twoDrawClass_c& window, int X, int Y)
    {
        // Mouse events carry positions relative to the visible part, so the scroll offset is taken
        // off: with contentsX() at 420, window position 500 is sent as 80.
        const QPoint at(X - window.contentsX(), Y - window.contentsY());
        sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // On release the left button is the one that changed but is no longer among those held,
        // hence NoButton as the last argument.
        sendMouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    TempHome home;
    // The program keeps raw pointers to these two recorders while a test runs, so TearDown has to
    // unregister them before the fixture's members are destroyed.
    RecordingTwoDHooks hooks;
    RecordingViewHooks viewHooks;
};

// A document that records what happens to it.
class FakeDocument : public TwoDDocument {
public:
    // The counter belongs to the test and must outlive the document, since the destructor writes
    // to it.
    explicit FakeDocument(int* destroyed) : destroyed_(destroyed) { }
    ~FakeDocument() override
    {
        ++*destroyed_;
        // A document that goes first closes its window.
        if (window) {
            // The link is cut before the delete, so that the window being destroyed no longer
            // refers to a document whose own destructor is running.
            window->documentEntry = nullptr;
            delete window;
        }
    }
    std::string getFileName() const override { return "D:\\scans\\room.XYZim"; }
    // Tells the document that its window is gone, after which the destructor finds null and does
    // not delete the window a second time. A call for some other window changes nothing.
    void forgetTwoDWindow(twoDrawClass_c* w) override
    {
        if (window == w)
            window = nullptr;
    }
    // Filled in by the test after opening, because the window needs the document to be opened and
    // so the document has to exist first. From then on the document deletes the window when it
    // goes.
    twoDrawClass_c* window = nullptr;

private:
    int* destroyed_;
};

} // namespace

// A pick names the pixel drawn under the pointer and hands its 3D point to
// the view, at every zoom and quarter turn.
TEST_F(TwoDWindowTest, APickGivesThePixelAndItsPointAtEveryZoomAndTurn)
{
    auto scan = makeXyzimScan(120, 80);
    ASSERT_TRUE(scan);
    for (int zoomOuts = 0; zoomOuts < 3; ++zoomOuts) {
        for (int turns = 0; turns < 4; ++turns) {
            // A new window for each combination, so that zoom and turns start from the untouched
            // picture and do not add up over the loops.
            std::unique_ptr<twoDrawClass_c> window(openXyzimScanWindow(scan.get(), "fixture.XYZim", nullptr));
            ASSERT_TRUE(window);
            window->setPickCallback(&RecordingTwoDHooks::pick, fakeView(3));
            for (int z = 0; z < zoomOuts; ++z)
                window->resizeImage(0.5);
            for (int t = 0; t < turns; ++t)
                window->rotateClockwise();
            window->enterPrintLocalMode();
            // Each halving doubles the distance between drawn scan pixels: 0, 1 or 2 zoom-outs
            // draw every 1st, 2nd or 4th column and row.
            const int step = 1 << zoomOuts;
            SCOPED_TRACE("zoom 1/" + std::to_string(step) + " turns " + std::to_string(turns));
            for (const QPoint source : {QPoint(0, 0), QPoint(37, 11), QPoint(119, 79), QPoint(64, 40)}) {
                // The scan pixel is first mapped to where the window draws it, then that spot is
                // pressed. The pick has to find its way back through the same zoom and turn.
                const Vector3i at = window->get2Dpixel(source.x(), source.y(), nullptr);
                pressAt(*window, at.x, at.y);
                // The list grows over all loops, so the newest entry is the one read. The
                // assertion keeps back() from being called on an empty list.
                ASSERT_FALSE(RecordingTwoDHooks::picks.empty());
                // A zoomed-out window can only name a pixel it draws, so the expected one is
                // rounded down to a multiple of step. At step 4, source (37, 11) becomes (37 - 1,
                // 11 - 3) = (36, 8), and the far corner (119, 79) becomes (116, 76).
                const int c = source.x() - source.x() % step;
                const int r = source.y() - source.y() % step;
                const Pick pick = parsePick(RecordingTwoDHooks::picks.back());
                const Vector3f expected = pointAt(c, r);
                EXPECT_NEAR(pick.x, expected.x, 1e-5) << source.x() << "," << source.y();
                EXPECT_NEAR(pick.y, expected.y, 1e-5);
                EXPECT_NEAR(pick.z, expected.z, 1e-5);
                EXPECT_EQ(pick.intensity, intensityAt(c, r));
                EXPECT_EQ(RecordingTwoDHooks::pickObjects.back(), fakeView(3));
            }
        }
    }
}

TEST_F(TwoDWindowTest, APrintedPickReportsTheDistanceFromThePreviousOne)
{
    auto scan = makeXyzimScan(60, 40);
    std::unique_ptr<twoDrawClass_c> window(openXyzimScanWindow(scan.get(), "fixture.XYZim", nullptr));
    QTextEdit status;
    setStatusTextField(&status);
    window->enterPrintLocalMode();
    pressAt(*window, 3, 4);
    // The first pick after entering the mode has nothing before it to measure from, so no distance
    // may be printed.
    EXPECT_EQ(status.toPlainText().toStdString().find("Dist."), std::string::npos);
    pressAt(*window, 13, 4);
    const std::string text = status.toPlainText().toStdString();
    EXPECT_NE(text.find("Local Pos'n: [0.6300, -0.1700, 3.0130] m."), std::string::npos) << text;
    EXPECT_NE(text.find("Image Coords: [13, 4]"), std::string::npos) << text;
    // Lengths with their unit, as every readout gives them.
    EXPECT_NE(text.find("Dist. from prev. pos'n: 0.1005 m"), std::string::npos) << text;
    // The range is looked up by position in the row-by-row image: column 13 of row 4 in a scan 60
    // wide is 13 + 60 * 4 = 253. It comes in millimetres, while formatLengthString is given
    // metres.
    EXPECT_NE(text.find("Range: " + formatLengthString(window->getRangeMm(13 + 60 * 4) / 1000.0, true) + "."),
        std::string::npos)
        << text;
    // The text field is a local of this test, so it is unregistered before it goes out of scope
    // and leaves a dangling pointer.
    setStatusTextField(nullptr);
}

// Every length of a printed pick is in the units the user chose, with its
// unit: the position as well as the range and the distance, so that a user
// who works in feet never reads metres as feet.
TEST_F(TwoDWindowTest, APrintedPickGivesEveryLengthInTheChosenUnits)
{
    auto scan = makeXyzimScan(60, 40);
    std::unique_ptr<twoDrawClass_c> window(openXyzimScanWindow(scan.get(), "fixture.XYZim", nullptr));
    QTextEdit status;
    setStatusTextField(&status);
    const int units = gv->defaultIOUnits;
    for (const int kind : { ioUnitsMetres, ioUnitsFeetDecimalInches, ioUnitsFeetSixteenths }) {
        SCOPED_TRACE(kind);
        gv->defaultIOUnits = kind;
        window->enterPrintLocalMode();
        // Both pixels are pressed again for each unit, so the last distance printed in every round
        // runs from (3, 4) to (13, 4) and only its formatting differs.
        pressAt(*window, 3, 4);
        pressAt(*window, 13, 4);
        const std::string text = status.toPlainText().toStdString();
        const Vector3f p = pointAt(13, 4);
        // The coordinates are formatted without a unit and the unit is added once for the whole
        // bracket, as in the "[0.6300, -0.1700, 3.0130] m" of metres.
        const std::string position = withLengthUnit("[" + formatLengthString(p.x, false) + ", "
            + formatLengthString(p.y, false) + ", " + formatLengthString(p.z, false) + "]");
        EXPECT_NE(text.find("Local Pos'n: " + position
                      + ". Range: " + formatLengthString(window->getRangeMm(13 + 60 * 4) / 1000.0, true) + "."),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("Dist. from prev. pos'n: " + formatLengthString(length(p - pointAt(3, 4)), true)),
            std::string::npos)
            << text;
    }
    gv->defaultIOUnits = units;
    setStatusTextField(nullptr);
}

// A scanner scan's pick in world coordinates goes through the scan's pose.
TEST_F(TwoDWindowTest, AScannerScanPickInWorldCoordinatesUsesThePose)
{
    MemoryScannerScan scan(300, 120);
    // While scanner scans show in bubble views they get no 2D window.
    EXPECT_EQ(openScannerScanWindow(&scan, "scan.qjc", nullptr), nullptr);
    EXPECT_EQ(activeTwoD, nullptr);
    useBubbleViews = false;
    // A quarter turn about z followed by a shift: a local point (x, y, z) lands at (10 - y, 20 +
    // x, 30 + z). This is what the expectations in the loop spell out.
    scan.setPose(Vector3d(10.0, 20.0, 30.0), Vector3d(0.0, 0.0, M_PI / 2.0));
    std::unique_ptr<twoDrawClass_c> window(openScannerScanWindow(&scan, "scan.qjc", nullptr));
    ASSERT_TRUE(window);
    linkTwoDWindowToView(window.get(), fakeView(2), nullptr);
    // The printed points go to the recorder, not to the stand-in view.
    window->setPickCallback(&RecordingTwoDHooks::pick, fakeView(2));
    EXPECT_EQ(activeTwoD, window.get());
    EXPECT_EQ(viewHooks.currentView, fakeView(2));
    EXPECT_TRUE(window->hasScannerPose());
    window->enterPrintWorldMode();
    for (int turns = 0; turns < 2; ++turns) {
        // Computed afresh in each round, because the turn at the end of the first one moves the
        // pixel to another place in the window. The world point it stands for has to stay the
        // same.
        const Vector3i at = window->get2Dpixel(150, 60, nullptr);
        pressAt(*window, at.x, at.y);
        const Pick pick = parsePick(RecordingTwoDHooks::picks.back());
        const Vector3f local = pointAt(150, 60);
        EXPECT_NEAR(pick.x, 10.0 - local.y, 1e-4);
        EXPECT_NEAR(pick.y, 20.0 + local.x, 1e-4);
        EXPECT_NEAR(pick.z, 30.0 + local.z, 1e-4);
        window->rotateAnticlockwise();
        window->enterPrintWorldMode();
    }
    // A double click turns the view to look at the pixel's point.
    const Vector3i at = window->get2Dpixel(150, 60, nullptr);
    sendMouse(*window, QEvent::MouseButtonDblClick, QPoint(at.x - window->contentsX(), at.y - window->contentsY()),
              Qt::LeftButton, Qt::LeftButton);
    // The eye gets the height of the point in world coordinates, the pose's 30 plus the local z,
    // and the look direction arrives with length one.
    EXPECT_NEAR(viewHooks.eyePosition.z, 30.0 + pointAt(150, 60).z, 1e-4);
    EXPECT_NEAR(length(viewHooks.lookDirection), 1.0, 1e-9);
}

TEST_F(TwoDWindowTest, PartialBoxesBecomePartialsOfTheScan)
{
    auto scan = makeXyzimScan(120, 80);
    std::unique_ptr<twoDrawClass_c> window(openXyzimScanWindow(scan.get(), "fixture.XYZim", nullptr));
    window->resizeImage(0.5);
    ASSERT_DOUBLE_EQ(window->scale, 0.5);
    window->enterBoxMode(false);
    // At scale 0.5 each window pixel stands for two scan pixels, so (10, 6) to (30, 21) becomes
    // columns 20 to 60 and rows 12 to 42.
    dragLeft(*window, QPoint(10, 6), QPoint(30, 21));
    // One drag ends the mode, which is why it is entered again before each further box.
    EXPECT_FALSE(window->boxMode);
    ASSERT_EQ(window->getNumPartials(), 1);
    ASSERT_EQ(scan->getPartials().count, 1);
    const XYZimPartial& first = *scan->getPartials().head->item;
    EXPECT_EQ(first.column0, 20);
    EXPECT_EQ(first.row0, 12);
    EXPECT_EQ(first.column1, 60);
    EXPECT_EQ(first.row1, 42);

    // With Shift held a second box adds to the first.
    shiftKeyHeld = true;
    window->enterBoxMode(false);
    // Dragged up and to the left on purpose. The corners are put in order before the box reaches
    // the scan: x 40 and 35 give columns 70 to 80, y 30 and 25 give rows 50 to 60.
    dragLeft(*window, QPoint(40, 30), QPoint(35, 25));
    shiftKeyHeld = false;
    ASSERT_EQ(scan->getPartials().count, 2);
    // Partials are added at the tail, so the newest box is there and the first one stays at the
    // head.
    const XYZimPartial& second = *scan->getPartials().tail->item;
    EXPECT_EQ(second.column0, 70);
    EXPECT_EQ(second.row0, 50);
    EXPECT_EQ(second.column1, 80);
    EXPECT_EQ(second.row1, 60);

    // Boxes of a turned window are still the pixels drawn inside them.
    window->resetPartials();
    EXPECT_EQ(scan->getPartials().count, 0);
    window->rotateClockwise();
    window->enterBoxMode(false);
    dragLeft(*window, QPoint(5, 10), QPoint(15, 30));
    ASSERT_EQ(scan->getPartials().count, 1);
    const XYZimPartial& turned = *scan->getPartials().head->item;
    // After a quarter turn the top left corner in the window need not be the one with the smallest
    // column and row in the scan. Both corners are therefore mapped back and the smaller value of
    // each coordinate is expected.
    const Vector3i corner = window->get3Dpixel(5, 10, nullptr);
    const Vector3i opposite = window->get3Dpixel(15, 30, nullptr);
    EXPECT_EQ(turned.column0, std::min(corner.x, opposite.x));
    EXPECT_EQ(turned.row0, std::min(corner.y, opposite.y));
}

TEST_F(TwoDWindowTest, AScannerScanTakesItsBoxesAsPartials)
{
    // With the fixture's default of true the opener returns null for a scanner scan.
    useBubbleViews = false;
    MemoryScannerScan scan(400, 100);
    std::unique_ptr<twoDrawClass_c> window(openScannerScanWindow(&scan, "scan.qjc", nullptr));
    ASSERT_TRUE(window);
    window->show();
    window->enterBoxMode(false);
    dragLeft(*window, QPoint(4, 4), QPoint(24, 14));
    ASSERT_EQ(scan.getPartials().count, 1);
    const ScanPartial& box = *scan.getPartials().head->item;
    // The picture is drawn at full size here, so the corners of the drag arrive unchanged: (4, 4)
    // and (24, 14).
    EXPECT_EQ(box.firstColumn, 4);
    EXPECT_EQ(box.firstRow, 4);
    EXPECT_EQ(box.endColumn, 24);
    EXPECT_EQ(box.endRow, 14);
    // Ctrl+R takes them back.
    sendKey(*window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(scan.getPartials().count, 0);
}

TEST_F(TwoDWindowTest, PaintingColoursClippedPixelsAndLeavesTheMasksAlone)
{
    auto scan = makeXyzimScan(60, 40);
    // The row comes first here and the column second, whereas QImage::pixel takes x first. The
    // deleted pixel is therefore looked for at image position (3, 2) further down.
    scan->deletePixel(2, 3);
    scan->syncMasks();
    std::unique_ptr<twoDrawClass_c> window(openXyzimScanWindow(scan.get(), "fixture.XYZim", nullptr));
    const ImageMask& combined = scan->getCombinedMask();
    // A copy of the words, taken after syncMasks and before any painting, so that a clip or paint
    // that wrote into the scan's mask would show as a difference.
    const std::vector<uint32_t> before(combined.getBits(), combined.getBits() + combined.getWordCount());
    // The limits are taken from two pixels of the scan itself: (0, 0) then falls below the low
    // one, (59, 39) above the high one, and (20, 10) between them, where it keeps its grey.
    window->intClipLow = intensityAt(10, 0);
    window->intClipHigh = intensityAt(40, 30);
    // A range window this wide keeps range clipping out of the first half of the test, so the
    // colours there come from intensity and the mask alone.
    window->rangeClipNear = 0;
    window->rangeClipFar = 60000;
    window->refreshImage();
    window->getDrawingArea()->grab(); // a paint, marks and boxes included
    const std::vector<uint32_t> after(combined.getBits(), combined.getBits() + combined.getWordCount());
    EXPECT_EQ(after, before);
    const QImage& image = window->getImage();
    // QImage::pixel also returns an alpha byte, while the window's colours are plain 24-bit
    // values, so the top byte is masked off before comparing.
    EXPECT_EQ(image.pixel(0, 0) & 0xffffff, window->tooLowColour);
    EXPECT_EQ(image.pixel(59, 39) & 0xffffff, window->tooHighColour);
    EXPECT_EQ(image.pixel(3, 2) & 0xffffff, window->maskColour1);
    const QRgb grey = image.pixel(20, 10);
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
    // Range clipping colours too.
    window->rangeClipFar = rangeAt(30, 0);
    window->refreshImage();
    EXPECT_EQ(window->getImage().pixel(35, 20) & 0xffffff, window->tooHighColour);
    EXPECT_EQ(std::vector<uint32_t>(combined.getBits(), combined.getBits() + combined.getWordCount()), before);
}

TEST_F(TwoDWindowTest, SwitchingTheImageTypeTogglesLayerAndTitle)
{
    auto scan = makeXyzimScan(60, 40);
    // The title after a switch is made from the scan's own file name.
    scan->setFileName("D:\\scans\\fixture.XYZim");
    std::unique_ptr<twoDrawClass_c> window(openXyzimScanWindow(scan.get(), "D:\\scans\\fixture.XYZim", nullptr));
    EXPECT_STREQ(window->getTitle(), "fixture.XYZim [intensity]");
    // A deep copy, so that later drawing into the window's image cannot change the picture kept
    // for comparison.
    const QImage first = window->getImage().copy();
    sendKey(*window, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(window->getImageType(), 1);
    EXPECT_STREQ(window->getTitle(), "fixture.XYZim [range]");
    EXPECT_NE(window->getImage(), first);
    window->switchImageType();
    EXPECT_EQ(window->getImageType(), 0);
    EXPECT_STREQ(window->getTitle(), "fixture.XYZim [intensity]");
    EXPECT_EQ(window->getImage(), first);

    // A scan with one layer keeps it, but the window still becomes active.
    XYZimScan only;
    only.setFileName("only.XYZim");
    ASSERT_TRUE(only.allocateImage(30, 20, true, false, false));
    std::unique_ptr<twoDrawClass_c> other(openXyzimScanWindow(&only, "only.XYZim", nullptr));
    // Makes the first window active again, because opening the other one had made that active.
    // Only then does the check at the end show that switchImageType activates its window even when
    // there is no second layer to show.
    window->activate();
    other->switchImageType();
    EXPECT_EQ(other->getImageType(), 0);
    EXPECT_STREQ(other->getTitle(), "only.XYZim [intensity]");
    EXPECT_EQ(activeTwoD, other.get());
}

TEST_F(TwoDWindowTest, OneWindowIsActiveAndDestroyingItLeavesNone)
{
    auto scan = makeXyzimScan(60, 40);
    std::unique_ptr<twoDrawClass_c> a(openXyzimScanWindow(scan.get(), "a.XYZim", nullptr));
    std::unique_ptr<twoDrawClass_c> b(openXyzimScanWindow(scan.get(), "b.XYZim", nullptr));
    // Opening a window activates it, so the one opened last is active.
    EXPECT_EQ(activeTwoD, b.get());
    a->activate();
    EXPECT_EQ(activeTwoD, a.get());
    EXPECT_TRUE(hooks.imageActionsEnabled);
    // Three activations have happened by now, two by opening and one by the explicit call, and
    // each of them deactivates the bubble view.
    EXPECT_GE(hooks.bubbleDeactivations, 3);
    a.reset();
    // The window that remains does not take over: b is still open, but nothing is active until it
    // is activated itself.
    EXPECT_EQ(activeTwoD, nullptr);
    EXPECT_FALSE(hooks.imageActionsEnabled);
    b->activate();
    deactivateActiveTwoD();
    EXPECT_EQ(activeTwoD, nullptr);
}

TEST_F(TwoDWindowTest, ZoomStopsAtTheScanLimits)
{
    auto scan = makeXyzimScan(60, 40);
    std::unique_ptr<twoDrawClass_c> window(openXyzimScanWindow(scan.get(), "fixture.XYZim", nullptr));
    sendKey(*window, Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(window->scale, 1.0);
    ASSERT_EQ(canvasMessages.size(), 1u);
    EXPECT_EQ(canvasMessages[0], "Image is already at maximum resolution.");
    // The scale halves with each key: 1/2, 1/4, 1/8, 1/16, 1/32. The fifth press reaches the lower
    // limit without a refusal, and the next one is refused with a message.
    for (int i = 0; i < 5; ++i)
        sendKey(*window, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(window->scale, 1.0 / 32.0);
    sendKey(*window, Qt::Key_Underscore);
    EXPECT_DOUBLE_EQ(window->scale, 1.0 / 32.0);
    EXPECT_EQ(canvasMessages.back(), "Image is already at minimum resolution.");
    // Keys of scanner scans only do nothing here.
    sendKey(*window, Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(window->targetMode);
}

TEST_F(TwoDWindowTest, TheCanvasMenuOffersWhatTheWindowCanDo)
{
    useBubbleViews = false;
    MemoryScannerScan scan(400, 100);
    std::unique_ptr<twoDrawClass_c> window(openScannerScanWindow(&scan, "scan.qjc", nullptr));
    // The filter lists the entries to be left out of the menu, so a true has() means that the
    // window does not offer the entry.
    const std::vector<int> filtered = window->menuFilter();
    auto has = [&filtered](int entry) { return std::find(filtered.begin(), filtered.end(), entry) != filtered.end(); };
    EXPECT_TRUE(has(16)); // "Show Intensity &Image": shown already
    EXPECT_FALSE(has(17));
    EXPECT_FALSE(has(1)); // child windows of scanner scans
    EXPECT_TRUE(has(2)); // no partial to reset
    EXPECT_TRUE(has(10)); // no pose
    window->createChildForTargetID(50, 50);
    ASSERT_NE(window->fullScaleWindow, nullptr);
    EXPECT_EQ(window->fullScaleWindow->menuFilter().size(), 18u);

    auto xyzim = makeXyzimScan(60, 40);
    std::unique_ptr<twoDrawClass_c> image(openXyzimScanWindow(xyzim.get(), "fixture.XYZim", nullptr));
    const std::vector<int> imageFilter = image->menuFilter();
    // Entry 1 is left out for this window, although the scanner scan's window above offers it.
    for (int entry : {1, 4, 13, 14, 16})
        EXPECT_NE(std::find(imageFilter.begin(), imageFilter.end(), entry), imageFilter.end()) << entry;
}

TEST_F(TwoDWindowTest, ZoomWindowsShareTheTopWindowsTargetTypeAndScan)
{
    useBubbleViews = false;
    MemoryScannerScan scan(1000, 300);
    std::unique_ptr<twoDrawClass_c> window(openScannerScanWindow(&scan, "D:\\scans\\scan.qjc", nullptr));
    window->currentBox->tlhcX = 10;
    window->currentBox->tlhcY = 10;
    window->currentBox->brhcX = 60;
    window->currentBox->brhcY = 40;
    // The box is filled in by hand in place of a drag, in this order: the corners,
    // computeIntBoxDble, then the child made from the box.
    window->computeIntBoxDble(window->currentBox);
    window->createChildFromBox();
    auto* child = dynamic_cast<twoDrawClass_c*>(window->childWindow);
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->getTitle(), "scan.qjc [intensity] [child]");
    EXPECT_EQ(child->getQjcScan(), &scan);
    const int start = window->getTargetType();
    // Cycling in the child moves the top window's type, as the type is kept in common. There are
    // four types, so this step and the three in the loop below lead back to the start.
    child->cycleTargetType();
    EXPECT_EQ(window->getTargetType(), (start + 1) % 4);
    for (int i = 0; i < 3; ++i)
        child->cycleTargetType();
    EXPECT_EQ(window->getTargetType(), start);
    EXPECT_EQ(child->getTargetType(), start);
    // Clipping is the top window's business.
    EXPECT_FALSE(child->applyClipping(true));

    // The Control key opens a magnifier about the mouse; releasing it closes it.
    sendKey(*window, Qt::Key_Control, Qt::ControlModifier);
    ASSERT_NE(window->fullScaleWindow, nullptr);
    // A QPointer becomes null when its object is destroyed, so the deletion can be observed
    // without touching the dead window.
    QPointer<scroll_c> magnifier = window->fullScaleWindow;
    EXPECT_EQ(magnifier->parentWidget(), window->getDrawingArea());
    EXPECT_TRUE(magnifier->printMode);
    sendKey(*window, Qt::Key_Control, Qt::NoModifier, QEvent::KeyRelease);
    EXPECT_TRUE(magnifier.isNull());
    EXPECT_EQ(window->fullScaleWindow, nullptr);
    EXPECT_FALSE(ctrlKeyHeld);

    // Escape in the magnifier closes it.
    sendKey(*window, Qt::Key_Control, Qt::ControlModifier);
    magnifier = window->fullScaleWindow;
    ASSERT_FALSE(magnifier.isNull());
    sendKey(*magnifier, Qt::Key_Escape);
    // Escape is handled by the magnifier itself, so its deletion may come only after the key event
    // has returned and has to be waited for. Releasing Ctrl above goes to the parent window and
    // deletes it at once.
    EXPECT_TRUE(orvtest::waitFor([&] { return magnifier.isNull(); })) << "the magnifier closed";
    EXPECT_EQ(window->fullScaleWindow, nullptr);
    // No release of Ctrl was sent this time, so the flag is put back by hand.
    ctrlKeyHeld = false;

    // Destroying the top window takes its zoom windows with it.
    QPointer<scroll_c> childGuard = child;
    window.reset();
    EXPECT_TRUE(childGuard.isNull());
}

TEST_F(TwoDWindowTest, ADocumentsWindowClosesThroughItsDocument)
{
    auto scan = makeXyzimScan(60, 40);
    int destroyed = 0;
    // Held by a raw pointer because the test does not delete it: closing its window has to destroy
    // it, and the counter shows whether that happened exactly once.
    auto* document = new FakeDocument(&destroyed);
    QPointer<twoDrawClass_c> window = openXyzimScanWindow(scan.get(), "room.XYZim", document);
    document->window = window;
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(hooks.saveScanEnabled);
    EXPECT_FALSE(window->isXyzFile());

    // Escape in target mode closes the window through its document.
    window->enterTargetMode();
    sendKey(*window, Qt::Key_Escape);
    EXPECT_FALSE(window.isNull()); // not inside its own key handler
    EXPECT_TRUE(orvtest::waitFor([&] { return window.isNull(); })) << "the window closed";
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(activeTwoD, nullptr);

    // A document that goes first takes its window along.
    auto* second = new FakeDocument(&destroyed);
    QPointer<twoDrawClass_c> other = openXyzimScanWindow(scan.get(), "room.XYZim", second);
    second->window = other;
    delete second;
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(other.isNull());

    // The frame's close button does what Escape does.
    auto* third = new FakeDocument(&destroyed);
    QPointer<twoDrawClass_c> closed = openXyzimScanWindow(scan.get(), "room.XYZim", third);
    third->window = closed;
    // Unlike Escape this takes effect at once: the document and its window are both gone when the
    // call returns, so nothing is waited for.
    closed->getFrame()->dismiss();
    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(closed.isNull());
}

namespace {

// The program's scan-window hooks as far as 2D windows go.
class TwoDOnlyScanWindows : public ScanWindowHooks {
public:
    bool getWorkspaceGeometry(WorkspaceGeometry& out) override { return twoDWorkspaceGeometry(out); }
    ScanNodeWindow* openTwoDWindow(const TwoDWindowRequest& request) override
    {
        // A node asks for its window through this hook, so displayImage ends up in the same opener
        // as in the program.
        return openScanNodeTwoDWindow(request);
    }
};

} // namespace

TEST_F(TwoDWindowTest, AWindowClosedWhileItsNodeHoldsItLeavesTheNodeWithoutOne)
{
    const QString folder = QString::fromStdString(home.path()) + "/scans";
    ASSERT_TRUE(QDir().mkpath(folder + "/w1"));
    // This scan only serves to write the file. The node loads its own from disk, and the window is
    // opened over that one.
    auto scan = makeXyzimScan(60, 40);
    ASSERT_EQ(scan->writeXYZimFile((folder + "/w1/fix.XYZim").toStdString()), ScanWriteOk);
    gv->addSearchPath(folder.toStdString());
    // The locator's state is shared by the whole process, so it is reset once the new search path
    // is in place and before the node looks for its file.
    clearFileLocatorCaches();
    resetMissingFileSearch();
    TwoDOnlyScanWindows windows;
    setScanWindowHooks(&windows);
    useBubbleViews = false;

    auto node = std::make_unique<ImageNode>(nullptr, nullptr, "ImageNode");
    // The name is relative and written with a backslash. It is resolved against the search path
    // added above, to w1/fix.XYZim below the scans folder.
    node->setName("w1\\fix.XYZim");
    node->loadImage(false, {});
    ASSERT_TRUE(node->hasScan());
    node->displayImage();
    ASSERT_NE(node->getTwoDImage(), nullptr);
    QPointer<twoDrawClass_c> window = twoDWindowOf(node->getTwoDImage());
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->getImageNode(), node.get());
    EXPECT_STREQ(window->getTitle(), "fix.XYZim");
    EXPECT_EQ(activeTwoD, window.data());

    // Showing the node again reuses its window.
    node->displayImage();
    EXPECT_EQ(twoDWindowOf(node->getTwoDImage()), window.data());

    // Escape in target mode closes the window through the node.
    window->enterTargetMode();
    sendKey(*window, Qt::Key_Escape);
    EXPECT_TRUE(orvtest::waitFor([&] { return window.isNull(); })) << "the window closed";
    // The node has to drop its pointer as the window closes, or the next displayImage would reuse
    // a window that no longer exists.
    EXPECT_EQ(node->getTwoDImage(), nullptr);
    EXPECT_EQ(activeTwoD, nullptr);

    // A new window; the frame's close button closes it through the node too.
    node->displayImage();
    window = twoDWindowOf(node->getTwoDImage());
    ASSERT_FALSE(window.isNull());
    window->getFrame()->dismiss();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(node->getTwoDImage(), nullptr);

    // Unloading the node closes its window before the scan goes.
    node->displayImage();
    window = twoDWindowOf(node->getTwoDImage());
    node->unloadImage();
    EXPECT_TRUE(window.isNull());
    // The node goes while the hooks are still registered. They are a local object, so they are
    // unregistered next, before the test returns.
    node.reset();
    setScanWindowHooks(nullptr);
    settle();
}
