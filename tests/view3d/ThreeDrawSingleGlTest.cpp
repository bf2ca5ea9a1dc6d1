// The single-scan view on screen: where the scan's points land in the
// picture, what the mask commands change in it, the point marker, closing the
// view while a pick waits in a nested loop, the question about a modified
// model, the PTX export and the scans it finds by name.

#include "tests/view3d/SingleViewFixture.h"

#include "support/WaitFor.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawHooks.h"

#include "model/scenetree/ImageNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ImageMask.h"
#include "services/MessageKind.h"
#include "services/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cmath>
#include <fstream>
#include <sstream>

namespace threedrawsinglegltest {

namespace {

// The messages the view showed, and the answer given to each kind.
struct MessageLog {
    std::vector<std::pair<std::string, int>> shown;
    std::map<int, int> answers;
};
MessageLog* messageLog = nullptr;

int recordMessage(const char* text, int kind)
{
    if (!messageLog)
        return 1;
    messageLog->shown.emplace_back(text ? text : "", kind);
    const auto found = messageLog->answers.find(kind);
    return found == messageLog->answers.end() ? 1 : found->second;
}

QByteArray readAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int countKind(const MessageLog& log, int kind)
{
    int n = 0;
    for (const auto& m : log.shown)
        n += m.second == kind;
    return n;
}

// The pixels that differ between two pictures of the same size.
std::vector<QPoint> changedPixels(const QImage& a, const QImage& b)
{
    std::vector<QPoint> changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff))
                changed.emplace_back(x, y);
    return changed;
}

} // namespace

class SingleScanViewDrawTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        if (HasFatalFailure())
            return;
        lookAtScan();
    }

    // How many of the scan's drawn points land on a lit pixel, and how many
    // land in the window at all.
    std::pair<int, int> litPoints(const QImage& image) { return litPoints(image, drawnScanPoints()); }
    std::pair<int, int> litPoints(const QImage& image, const std::vector<Vector3d>& points)
    {
        int lit = 0;
        int inView = 0;
        for (const Vector3d& p : points) {
            int x = 0;
            int y = 0;
            if (!projectScanPoint(p, x, y))
                continue;
            ++inView;
            lit += litNear(image, x, y);
        }
        return { lit, inView };
    }
};

TEST_F(SingleScanViewDrawTest, DrawsEveryScanPointWhereItProjectsAndNothingElseThere)
{
    const QImage image = picture();
    const auto [lit, inView] = litPoints(image);
    ASSERT_GT(inView, 50) << "the scan's points are not in front of the camera";
    EXPECT_EQ(inView, lit);
    // Away from the scan the background shows.
    EXPECT_FALSE(litNear(image, 5, 5));
    EXPECT_FALSE(litNear(image, image.width() - 6, 5));
}

TEST_F(SingleScanViewTest, TheSubsampleFactorSetsHowDenselyTheScanIsDrawn)
{
    // A scan large enough for an overview of every second pixel.
    const std::string path = home.file("scans/large.qjc");
    ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 320, 256));
    ScannerScan large;
    ASSERT_EQ(27, large.openScan(path, {}, false, 24.0f));
    ASSERT_EQ(2, large.getOverviewFactor());
    view->attachScannerScan(&large);
    lookAtScan();
    const QRgb background = qRgb(0, 102, 153) & 0xffffff;
    const auto litPixels = [&] {
        view->redraw();
        const QImage image = picture();
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += (image.pixel(x, y) & 0xffffff) != background;
        return lit;
    };
    // The factor the view opens with, then each factor the user chooses.
    ASSERT_EQ(16, view->getSubsampleFactor());
    const int opening = litPixels();
    ASSERT_GT(opening, 100);
    view->setSubsampleFromText("2");
    EXPECT_EQ(opening, litPixels()) << "no finer than the overview: the overview is drawn";
    view->setSubsampleFromText("1");
    const int full = litPixels();
    EXPECT_GT(full, opening) << "every pixel drawn";
    EXPECT_EQ(1, view->getSubsampleFactor());
    // Switched off (F5), every point is drawn as well.
    view->setSubsampleFromText("16");
    view->toggleSubsampling();
    EXPECT_EQ(full, litPixels());
    view->attachScannerScan(scan.get());
}

// A mask that deletes every point, and the command meant to bring the points
// back (or, for the masks it leaves alone, not).
struct MaskCase {
    const char* name;
    int maskType;
    void (threeDrawClass_c::*command)();
    bool pointsBack;
};

class MaskCommandTest : public SingleScanViewDrawTest, public ::testing::WithParamInterface<MaskCase> {
};

TEST_P(MaskCommandTest, ChangesWhatIsDrawn)
{
    const MaskCase& c = GetParam();
    const std::vector<Vector3d> points = drawnScanPoints();
    ImageMask* mask = scan->getImageMask(c.maskType, false);
    ASSERT_NE(nullptr, mask);
    mask->setApplied(true);
    mask->fill(false);
    scan->syncMasks();
    scan->refreshPointClouds();
    view->redraw();
    const auto hidden = litPoints(picture(), points);
    ASSERT_GT(hidden.second, 50);
    EXPECT_EQ(0, hidden.first) << "points of deleted pixels are still drawn";

    (view->*c.command)();
    const auto after = litPoints(picture(), points);
    if (c.pointsBack)
        EXPECT_EQ(after.second, after.first);
    else
        EXPECT_EQ(0, after.first);
}

INSTANTIATE_TEST_SUITE_P(Masks, MaskCommandTest,
    ::testing::Values(MaskCase { "UndeleteRestoresDeleted", DeletionMask, &threeDrawClass_c::undeleteVisibleScans, true },
        MaskCase { "UndeleteRestoresVolumeClip", VolumeClipMask, &threeDrawClass_c::undeleteVisibleScans, true },
        MaskCase { "UndeleteLeavesTooFar", TooFarMask, &threeDrawClass_c::undeleteVisibleScans, false },
        MaskCase { "CancelClippingRestoresVolumeClip", VolumeClipMask, &threeDrawClass_c::cancelVolumeClipping,
            true },
        MaskCase { "CancelClippingLeavesDeleted", DeletionMask, &threeDrawClass_c::cancelVolumeClipping, false }),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST_F(SingleScanViewDrawTest, MarkerDrawsAtAZeroCoordinateAndReplacesTheLastOne)
{
    const QImage before = picture();
    // Zero x and y; nowhere near the scan's points or the view centre.
    const Vector3d first(-0.6, 0.0, 1.4);
    const Vector3d second(0.6, 0.0, 1.6);
    const Vector3d a = view->worldToWindow(first);
    const Vector3d b = view->worldToWindow(second);

    view->drawPointMarker(first);
    const QImage one = picture();
    const auto changedByFirst = changedPixels(before, one);
    ASSERT_FALSE(changedByFirst.empty()) << "no marker at a position with zero coordinates";
    // Only the cross at the position: nothing at the origin or elsewhere.
    for (const QPoint& p : changedByFirst)
        EXPECT_LE(std::hypot(p.x() - a.x, p.y() - a.y), 25.0) << p.x() << "," << p.y();

    view->drawPointMarker(second);
    const QImage two = picture();
    for (const QPoint& p : changedPixels(before, two))
        EXPECT_LE(std::hypot(p.x() - b.x, p.y() - b.y), 25.0) << "the first marker was not taken away";
    EXPECT_FALSE(changedPixels(one, two).empty());
}

TEST_F(SingleScanViewDrawTest, MeasuringLineLiesOverTheFrameUntilTheNextRedraw)
{
    const QImage before = picture();
    const Vector3d a(-0.8, 0, 1.2);
    const Vector3d b(-0.3, 0, 1.2);
    view->drawDistanceLine(a, b);
    ASSERT_TRUE(view->getDistanceLine().has_value());
    const QImage with = picture();
    const Vector3d middle = view->worldToWindow(0.5 * (a + b));
    EXPECT_TRUE(litNear(with, int(middle.x), int(middle.y)));
    EXPECT_FALSE(litNear(before, int(middle.x), int(middle.y)));

    // A redraw starts a frame without it; an all-zero line only takes the
    // last one away.
    view->redraw();
    EXPECT_FALSE(view->getDistanceLine().has_value());
    view->drawDistanceLine(a, b);
    view->drawDistanceLine(Vector3d(0, 0, 0), Vector3d(0, 0, 0));
    EXPECT_FALSE(view->getDistanceLine().has_value());
    EXPECT_FALSE(litNear(picture(), int(middle.x), int(middle.y)));
}

TEST_F(SingleScanViewDrawTest, MeasuredPointsAreLabelledWithTheirPositionsAndLengths)
{
    for (const Vector3d& p : { Vector3d(0, 0, 1), Vector3d(0, 0, 2), Vector3d(0.5, 0, 2) })
        view->getMeasuredPoints().addTail(new PointItem(p));
    view->redraw();
    picture();
    int positions = 0;
    int lengths = 0;
    for (const auto& label : view->getTextLabels()) {
        if (label.text.startsWith('['))
            ++positions;
        else
            ++lengths;
    }
    EXPECT_EQ(3, positions);
    EXPECT_EQ(2, lengths);
    view->escapePressed();
    EXPECT_EQ(0, view->getMeasuredPoints().count);
}

TEST_F(SingleScanViewTest, ClosingWhilePickWaitsEndsThePickFirst)
{
    const unsigned long serial = view->getSerial();
    threeDrawSingle_c* closing = view;
    QTimer::singleShot(0, [closing] { closing->dismiss(); });
    int button = 0;
    const std::optional<Vector3d> click = view->waitForClick(button);
    EXPECT_FALSE(click.has_value());
    EXPECT_EQ(4096, button);
    // Still there while the operation is on its way out...
    EXPECT_TRUE(threeDrawClass_c::isLiveView(closing, serial));
    EXPECT_NE(closing, currentThreeDraw);
    // ...and gone once it is back in the event loop, its scan kept.
    EXPECT_TRUE(orvtest::waitFor([closing, serial] { return !threeDrawClass_c::isLiveView(closing, serial); }))
        << "the view went";
    view = nullptr;
    EXPECT_TRUE(scan->isLoaded());
    EXPECT_GT(scan->getOverview().nCols, 0);
}

TEST_F(SingleScanViewTest, DeletedWhilePickWaitsGivesNoClick)
{
    // The document that owns the view may delete it at any time.
    threeDrawSingle_c* doomed = view;
    view = nullptr;
    QTimer::singleShot(0, [doomed] { deleteSingleView(doomed); });
    int button = 0;
    const std::optional<Vector3d> click = doomed->waitForClick(button);
    EXPECT_FALSE(click.has_value());
    EXPECT_EQ(4096, button);
    EXPECT_EQ(nullptr, currentThreeDraw);
    EXPECT_TRUE(scan->isLoaded());
}

TEST_F(SingleScanViewTest, ScansFoundByName)
{
    const std::string name = view->getOwnScanNode()->getNameString();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(scan.get(), view->findScannerScanByName(name));
    EXPECT_EQ(scan.get(), view->getOwnScannerScan());
    EXPECT_EQ(nullptr, view->findScannerScanByName(name + "x"));
    Vector3d position(9, 9, 9);
    EXPECT_TRUE(view->getScanPosition(name, position));
    EXPECT_NEAR(0.0, length(position), 1e-9);
    EXPECT_FALSE(view->getScanPosition("nothing.qjc", position));
    const auto windows = view->findScanBubbleWindows("nothing.qjc");
    EXPECT_EQ(nullptr, windows.first);
    EXPECT_EQ(nullptr, windows.second);
}

TEST(SingleScanViewPose, ScanPlacedAtItsScannerPose)
{
    ViewAnswersInstalled viewAnswers;
    TempHome home;
    gv = new GlobalVariables;
    gv->loadOptions();
    const std::string path = home.file("posed.qjc");
    ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 24, 16));
    ScannerScan posed;
    ASSERT_EQ(27, posed.openScan(path, {}, false, 24.0f));
    posed.setScannerPose(Vector3d(2, 3, 1), Vector3d(0, 0, 0.5));
    auto* view = new threeDrawSingle_c(nullptr);
    ASSERT_TRUE(waitForGl(*view));
    view->attachScannerScan(&posed);
    Vector3d position;
    ASSERT_TRUE(view->getScanPosition(view->getOwnScanNode()->getNameString(), position));
    EXPECT_NEAR(0.0, length(position - Vector3d(2, 3, 1)), 1e-9);
    // The camera looks out as the scanner did.
    EXPECT_NEAR(0.0, length(view->getEyePosition() - Vector3d(2, 3, 1)), 1e-6);
    delete view;
    flushDeferredDeletes();
    EXPECT_TRUE(posed.isLoaded());
    delete gv;
    gv = nullptr;
}

// ---- the modified model ----

class ModifiedModelTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        messageLog = &log;
        previous = threeDrawClass_c::getThreeDrawMessageFunction();
        threeDrawClass_c::setThreeDrawMessageFunction(recordMessage);
        // The model's document asks and tells through the scene tree's
        // message function.
        previousSceneMessage = rotVkSetMsgFunction(recordMessage);
    }
    void TearDown() override
    {
        // A test's hooks are gone by now; the view they answered goes after
        // them.
        setThreeDrawHooks(nullptr);
        SingleScanViewTest::TearDown();
        threeDrawClass_c::setThreeDrawMessageFunction(previous);
        rotVkSetMsgFunction(previousSceneMessage);
        messageLog = nullptr;
    }
    // The model report beside the scan, where Update saves the model.
    std::string reportPath() const { return scanPath.substr(0, scanPath.size() - 3) + "ovr"; }
    // A folder where the report would go: no report can be written there.
    void blockReport() { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(reportPath()))); }
    // Closes the modified view as the user does (its frame's close button);
    // true when the view went.
    bool closeModified(int answer)
    {
        log.answers[9] = answer;
        view->setModified(true);
        const unsigned long serial = view->getSerial();
        threeDrawClass_c* closing = view;
        closing->dismiss();
        if (threeDrawClass_c::isLiveView(closing, serial))
            return false;
        view = nullptr;
        return true;
    }

    MessageLog log;
    threeDrawClass_c::MessageFunction previous = nullptr;
    RotVkMsgFunction previousSceneMessage = nullptr;
};

// A recording Save As that succeeds or fails as told.
struct RecordingWriter : ThreeDrawHooks {
    bool saveModelAs(threeDrawClass_c*) override
    {
        ++saveAsCount;
        return succeeds;
    }
    int saveAsCount = 0;
    bool succeeds = true;
};

TEST_F(ModifiedModelTest, UpdateThatCannotWriteSaysTheModelWasNotSavedAndKeepsTheView)
{
    blockReport();
    log.answers[MessageWarningYesNo] = 1;
    EXPECT_FALSE(closeModified(1)) << "the model would have been lost";
    ASSERT_EQ(1, countKind(log, 9)) << "asked more than once, or not at all";
    EXPECT_NE(std::string::npos, log.shown.front().first.find("has been modified"));
    EXPECT_NE(std::string::npos, log.shown.front().first.find("room.qjc"));
    ASSERT_EQ(1, countKind(log, 0));
    EXPECT_NE(std::string::npos, log.shown.back().first.find("was not saved"));
    EXPECT_TRUE(view->isModified());
}

TEST_F(ModifiedModelTest, UpdateSavesTheModelReportBesideTheScanNeverOverIt)
{
    RecordingWriter writer;
    setThreeDrawHooks(&writer);
    const QByteArray scanBytes = readAll(scanPath);
    EXPECT_TRUE(closeModified(1));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(reportPath())).isFile());
    EXPECT_EQ(scanBytes, readAll(scanPath)) << "the scan was written over";
    EXPECT_EQ(0, writer.saveAsCount);
    EXPECT_EQ(0, countKind(log, 0));
}

TEST_F(ModifiedModelTest, AFailedOrCancelledSaveKeepsTheView)
{
    RecordingWriter writer;
    writer.succeeds = false;
    setThreeDrawHooks(&writer);
    blockReport();
    struct Case {
        int answer;
        const char* what;
    };
    for (const Case c : { Case { 1, "Update" }, Case { 0, "Save As" }, Case { messageCancelled, "Cancel" } }) {
        log.shown.clear();
        EXPECT_FALSE(closeModified(c.answer)) << c.what;
        EXPECT_TRUE(view->isModified()) << c.what;
    }
    EXPECT_EQ(1, writer.saveAsCount);
    // Once a save works the view goes, and is not asked about again.
    writer.succeeds = true;
    log.shown.clear();
    EXPECT_TRUE(closeModified(0));
    EXPECT_EQ(2, writer.saveAsCount);
    EXPECT_EQ(1, countKind(log, 9));
}

TEST_F(ModifiedModelTest, IgnoreLetsTheViewGoAndAnUnmodifiedModelAsksNothing)
{
    EXPECT_TRUE(closeModified(2));
    EXPECT_EQ(1, countKind(log, 9));
    EXPECT_EQ(1u, log.shown.size());

    // Deleting a view (the program's end, a document closed after its
    // question) asks nothing.
    log.shown.clear();
    view = new threeDrawSingle_c(nullptr);
    view->setModified(true);
    delete view;
    view = nullptr;
    EXPECT_TRUE(log.shown.empty());
}

// ---- PTX ----

TEST_F(ModifiedModelTest, PtxExportWritesTheScanAndKeepsAFileNotToBeOverwritten)
{
    const std::string out = home.file("out/scan.ptx");
    QDir().mkpath(QString::fromStdString(home.file("out")));
    ASSERT_EQ(1, view->exportScansPtx(out, 1));
    std::ifstream in(out);
    int columns = 0;
    int rows = 0;
    in >> columns >> rows;
    EXPECT_EQ(scan->getWidth() * scan->getHeight(), columns * rows);
    std::string line;
    int lines = 0;
    while (std::getline(in, line))
        ++lines;
    EXPECT_GE(lines, columns * rows);
    EXPECT_TRUE(log.shown.empty());

    // An existing file the user does not want overwritten stays as it is.
    {
        std::ofstream keep(out, std::ios::trunc);
        keep << "keep";
    }
    log.answers[3] = 0;
    EXPECT_EQ(0, view->exportScansPtx(out, 1));
    std::ifstream kept(out);
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ("keep", text.str());
    EXPECT_EQ(1, countKind(log, 3));

    // A folder that does not exist cannot be written: the user is told so,
    // and nothing is left behind.
    const std::string nowhere = home.file("missing/scan.ptx");
    EXPECT_EQ(0, view->exportScansPtx(nowhere, 1));
    EXPECT_EQ("The folder does not exist\n" + home.file("missing"), log.shown.back().first);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(nowhere)));
}

} // namespace threedrawsinglegltest
