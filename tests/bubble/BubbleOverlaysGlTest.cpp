// The annotations and targets a bubble window draws over the room scan in a
// multi-scan model view: measurements, tie-ins and labelled annotations
// with their labels, the labels found again under a click (also after a
// zoom and after the store reloaded its annotations), the label commands
// stored through the annotation file, and the browser's selections.

#include "BubbleFixture.h"
#include "support/DialogDriver.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "bubble/BubbleAnnotationWindows.h"
#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleHooks.h"
#include "bubble/BubbleTargetIdentification.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleViewer.h"
#include "services/FontChooser.h"
#include "services/numbers/NumberSpinBox.h"
#include "bubble/ModellerBubbleView.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "services/Messages.h"
#include "view3d/ThreeDrawClass.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTextEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A multi-scan model view holding the room scan in one scan node.
class OverlayRoomModel : public threeDrawClass_c {
public:
    explicit OverlayRoomModel(ScannerScan* scan)
        : threeDrawClass_c(nullptr)
    {
        baseNode = new RotVkNode(this, nullptr, "baseNode");
        initBaseNode();
        setMultiModel(1);
        for (const char* name : { "CloudBasket", "Clipboard" }) {
            auto* fixed = new RotVkNode(this, baseNode, name);
            fixed->setName(name);
            fixed->setSkipTraversal(1);
        }
        auto* viewpoint = new RotVkNode(this, baseNode, "RotVkNode");
        viewpoint->setName("Viewpoint1");
        node = new ImageNode(this, viewpoint, "ImageNode");
        node->setName("room.qjc");
        node->lendScan(scan);
    }
    ~OverlayRoomModel() override
    {
        if (currentThreeDraw == this)
            currentThreeDraw = nullptr;
        dropAnnotationStore();
        node->takeBackLentScan();
        baseNode->clearNode();
        delete baseNode;
        baseNode = nullptr;
    }
    Vector3d nodePointToModel(const Vector3d& point, RotVkNode*) override { return point; }
    Vector3f nodePointToModel(const Vector3f& point, RotVkNode*) override { return point; }
    RotVkNode* getWorkingNode() override { return baseNode; }
    ScanNodeWindow* getOwnTwoDWindow() override { return nullptr; }
    std::array<double, 16> getReferenceMatrix() override { return {}; }
    std::string getDocumentName() override { return "model"; }
    ImageNode* getOwnScanNode() override { return nullptr; }
    bool isSingleScanView() override { return false; }
    bool isMultiModelView() override { return true; }
    // The model's tolerance of target residuals.
    void setResidualTolerance(double t)
    {
        storedScalar = t;
        storedScalarSet = 1;
    }

    ImageNode* node = nullptr;
};

std::vector<std::string>& overlayMessages()
{
    static std::vector<std::string> list;
    return list;
}

int recordOverlayMessage(const char* text, int)
{
    overlayMessages().push_back(text);
    return 1;
}

enum class OverlayColour { Red, Green, Yellow, Blue };

bool overlayColourIs(QRgb c, OverlayColour colour)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    switch (colour) {
    case OverlayColour::Red:
        return r > 200 && g < 60 && b < 60;
    case OverlayColour::Green:
        return g > 100 && r < 60 && b < 60;
    case OverlayColour::Yellow:
        return r > 200 && g > 200 && b < 60;
    case OverlayColour::Blue:
        return b > 200 && r < 60 && g < 60;
    }
    return false;
}

// Pixels of the colour within radius of (x, y).
int overlayPixelsNear(const QImage& image, int x, int y, int radius, OverlayColour colour)
{
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (image.valid(px, py) && overlayColourIs(image.pixel(px, py), colour))
                ++count;
        }
    return count;
}

class BubbleOverlaysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setBubbleViewerHooks(&hooks);
        installBubbleViewMenuHandlers(true);
        setStatusTextField(&status);
        setAnnotationMessageFunction(&recordOverlayMessage);
        overlayMessages().clear();
        bubbletest::buildRoomScan(scan);
        model = std::make_unique<OverlayRoomModel>(&scan);
        viewer = new BubbleViewer(nullptr, model->node, &scan, folder.path("room.qjc"), true);
        viewer->resizeFrame(400, 200);
        view = viewer->getView();
        bubbletest::applyPendingResize(*view);
        view->renderAndRepaint();
        QApplication::processEvents();
        ASSERT_EQ(view->getViewMode(), 1);
        key = view->scanKey();
    }
    void TearDown() override
    {
        for (BubbleViewer* each : std::vector<BubbleViewer*>(bubbleWindows))
            delete each;
        for (BubbleViewer* each : std::vector<BubbleViewer*>(imageWindows))
            delete each;
        model.reset();
        setAnnotationMessageFunction(nullptr);
        setStatusTextField(nullptr);
        installBubbleViewMenuHandlers(false);
        setBubbleViewerHooks(nullptr);
    }
    AnnotationStore* store() { return model->getAnnotationStore(); }
    // The store on a file of the scratch folder, so that its cycle writes.
    void openStoreFile() { ASSERT_EQ(store()->openFile(folder.path("model.ano")), 7); }
    QByteArray storedBytes() const
    {
        QFile file(QString::fromStdString(folder.path("model.ano")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The image pixel shown at a widget position.
    Vector3i pixelAt(int x, int y) { return view->viewToImagePixelAt(x, y); }
    // An annotation placed at the image pixels under widget positions, its
    // label at its point.
    AnnotationScan* place(int type, const std::string& label, QPoint first, const std::string& firstScan,
        QPoint second = QPoint(), const std::string& secondScan = std::string())
    {
        auto* a = new AnnotationScan();
        a->type = type;
        a->label = label;
        a->category = type == 112 ? "Valves" : "None";
        a->setStore(store());
        auto set = [this](AnnotationPlacement& p, QPoint at, const std::string& scanName) {
            const Vector3i pixel = pixelAt(at.x(), at.y());
            p.scanName = scanName;
            p.pixelX = p.textX = pixel.x;
            p.pixelY = p.textY = pixel.y;
            p.fontSize = 12;
        };
        set(a->placement1, first, firstScan);
        if (!secondScan.empty())
            set(a->placement2, second, secondScan);
        store()->append(a);
        return a;
    }
    // A tie-in at the scan point seen at a widget position, shown in this
    // scan.
    AnnotationScan* tieIn(const std::string& label, QPoint at, bool verified)
    {
        auto* a = place(111, label, at, "elsewhere\\scan.qjc");
        const Vector3i pixel = pixelAt(at.x(), at.y());
        Vector3f direction;
        EXPECT_TRUE(view->getBubbleImage()->pixelToDirection(pixel.x, pixel.y, direction));
        a->placement1.point = Vector3d(direction) * 5.0;
        a->addScan(key, verified, new AnnotationScanEntry(key, a, nullptr));
        return a;
    }
    QImage shot()
    {
        view->labelRects.clear();
        return view->drawingArea->grab().toImage();
    }
    static void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button)
    {
        const QPointF local(at);
        QMouseEvent event(type, local, w->mapToGlobal(local), button,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
    QPoint cornerOf(const AnnotationPlacement& p)
    {
        const Vector3i at = view->imageToViewPixel(p.textX, p.textY);
        return QPoint(at.x, at.y);
    }

    BubbleViewerHooks hooks;
    QTextEdit status;
    TestScannerScan scan;
    bubbletest::ScratchFolder folder;
    std::unique_ptr<OverlayRoomModel> model;
    BubbleViewer* viewer = nullptr;
    ModellerBubbleView* view = nullptr;
    std::string key;
};

} // namespace

TEST_F(BubbleOverlaysTest, TheScanKeyIsTheScanNodesNameAsTheModelsOtherWindowsWriteIt)
{
    // A model names its scans from its report's folder ("room.qjc" beside
    // it); the annotations of every window of that scan use that name.
    EXPECT_EQ(key, "room.qjc");
}

TEST_F(BubbleOverlaysTest, AMeasurementDrawsALabelPerEndInThisScanAndTheLineOnlyWithBoth)
{
    struct Case {
        bool secondHere;
        size_t labels;
        bool line;
    };
    for (const Case& c : { Case { true, 2, true }, Case { false, 1, false } }) {
        for (AnnotationScan* old : std::vector<AnnotationScan*>(store()->list().begin(), store()->list().end()))
            store()->remove(old);
        const QPoint a(60, 40), b(300, 150);
        place(110, "Gap", a, key, b, c.secondHere ? key : std::string("elsewhere\\scan.qjc"));
        const QImage image = shot();
        ASSERT_EQ(view->labelRects.size(), c.labels) << c.secondHere;
        EXPECT_EQ(view->labelRects[0].key.placement, 1);
        EXPECT_EQ(view->labelRects[0].key.label, "Gap");
        EXPECT_GT(overlayPixelsNear(image, a.x(), a.y() - 10, 2, OverlayColour::Red), 0) << "the first diamond";
        EXPECT_EQ(overlayPixelsNear(image, b.x(), b.y() - 10, 2, OverlayColour::Red) > 0, c.secondHere);
        // A point of the line away from both labels.
        const QPoint onLine((3 * a.x() + b.x()) / 4, (3 * a.y() + b.y()) / 4);
        EXPECT_EQ(overlayPixelsNear(image, onLine.x(), onLine.y(), 2, OverlayColour::Red) > 0, c.line);
    }
}

TEST_F(BubbleOverlaysTest, HiddenAnnotationsAndThoseOfAHiddenFolderOrAnotherScanAreNotDrawn)
{
    AnnotationScan* hidden = place(112, "Hidden", QPoint(60, 40), key);
    hidden->shown = false;
    place(112, "Other", QPoint(120, 40), "elsewhere\\scan.qjc");
    AnnotationScan* inFolder = place(110, "Folded", QPoint(200, 40), key);
    store()->ensureMeasurementsFolder();
    inFolder->setParentEntry(store()->getMeasurementsFolder());
    store()->getMeasurementsFolder()->shown = false;
    place(112, "Shown", QPoint(300, 40), key);
    shot();
    ASSERT_EQ(view->labelRects.size(), 1u);
    EXPECT_EQ(view->labelRects[0].key.label, "Shown");
    // With annotations switched off in the view nothing is drawn or found.
    view->annotationsShown = false;
    shot();
    EXPECT_TRUE(view->labelRects.empty());
}

TEST_F(BubbleOverlaysTest, TieInsAreRedWhenVerifiedGreenWhenNotAndYellowWhenHighlighted)
{
    struct Case {
        bool verified;
        bool highlighted;
        OverlayColour colour;
    };
    const QPoint at(200, 100);
    for (const Case& c : { Case { true, false, OverlayColour::Red }, Case { false, false, OverlayColour::Green },
             Case { false, true, OverlayColour::Yellow } }) {
        for (AnnotationScan* old : std::vector<AnnotationScan*>(store()->list().begin(), store()->list().end()))
            store()->remove(old);
        AnnotationScan* a = tieIn("TIE", at, c.verified);
        a->highlighted = c.highlighted;
        const QImage image = shot();
        // The lower left edge of the diamond.
        EXPECT_GT(overlayPixelsNear(image, at.x() - 5, at.y() + 5, 2, c.colour), 0)
            << c.verified << " " << c.highlighted;
        EXPECT_EQ(view->labelRects.size(), 1u);
    }
    // A tie-in not shown in this scan is not drawn.
    for (AnnotationScan* old : std::vector<AnnotationScan*>(store()->list().begin(), store()->list().end()))
        store()->remove(old);
    place(111, "Away", at, key);
    shot();
    EXPECT_TRUE(view->labelRects.empty());
}

TEST_F(BubbleOverlaysTest, ANewTieInLabelIsDrawnAtItsMarkerAndItsPositionKeptForThisScan)
{
    const QPoint at(150, 80);
    AnnotationScan* a = tieIn("TIE", at, true);
    AnnotationScanEntry* entry = a->findScanEntry(key);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->textX, 0);
    ASSERT_EQ(entry->textY, 0);
    shot();
    EXPECT_NE(entry->textX, 0);
    const Vector3i shownAt = view->imageToViewPixel(entry->textX, entry->textY);
    EXPECT_NEAR(shownAt.x, at.x(), 2);
    EXPECT_NEAR(shownAt.y, at.y(), 2);
}

TEST_F(BubbleOverlaysTest, ALabelIsFoundWhereItShowsAlsoAfterAWheelZoomAndMissedBesideIt)
{
    view->zoom = 2;
    view->gridDirty = true;
    view->renderAndRepaint();
    AnnotationScan* a = place(112, "Valve", QPoint(150, 80), key);
    shot();
    const QPoint corner = cornerOf(a->placement1);
    view->pressPosition = corner + QPoint(3, 3);
    EXPECT_EQ(view->findLabelAtPress(), &a->placement1);
    view->pressPosition = corner + QPoint(-20, 3);
    EXPECT_EQ(view->findLabelAtPress(), nullptr);

    // Zoomed in by the wheel, without a paint since: the label's box comes
    // from its present text position, so a click where the label shows now
    // finds it and one where it was drawn does not.
    const QPointF spot(corner + QPoint(3, 3));
    QWheelEvent wheel(spot, view->mapToGlobal(spot), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    ASSERT_DOUBLE_EQ(view->getZoom(), 1.0);
    const QPoint moved = cornerOf(a->placement1);
    ASSERT_GT((moved - corner).manhattanLength(), 20);
    view->pressPosition = moved + QPoint(3, 3);
    EXPECT_EQ(view->findLabelAtPress(), &a->placement1);
    view->pressPosition = spot.toPoint();
    EXPECT_EQ(view->findLabelAtPress(), nullptr);
}

TEST_F(BubbleOverlaysTest, ALabelIsFoundAgainAfterTheStoreReloadedItsAnnotation)
{
    AnnotationScan* a = place(112, "Valve", QPoint(150, 80), key);
    shot();
    const QPoint corner = cornerOf(a->placement1);
    // Another user's change reloads the store: the annotation is a new
    // object and the one the paint drew is freed.
    const int textX = a->placement1.textX, textY = a->placement1.textY;
    store()->remove(a);
    AnnotationScan* again = place(112, "Valve", QPoint(150, 80), key);
    again->placement1.textX = textX;
    again->placement1.textY = textY;
    again->placement1.labelWidth = 40;
    again->placement1.labelHeight = 15;
    view->pressPosition = corner + QPoint(3, 3);
    EXPECT_EQ(view->findLabelAtPress(), &again->placement1);
    // And a label whose annotation went is not found.
    store()->remove(again);
    EXPECT_EQ(view->findLabelAtPress(), nullptr);
    view->changeLabelSize(2);
}

TEST_F(BubbleOverlaysTest, LabelSizeCommandsChangeTheFontWithinItsFloorAndAreStored)
{
    openStoreFile();
    struct Case {
        int size;
        int delta;
        int expected;
    };
    const Case cases[] = { { 6, -2, 6 }, { 7, -2, 5 }, { 10, 2, 12 }, { 4, 2, 6 } };
    for (const Case& c : cases) {
        for (AnnotationScan* old : std::vector<AnnotationScan*>(store()->list().begin(), store()->list().end()))
            store()->remove(old);
        AnnotationScan* a = tieIn("TIE", QPoint(150, 80), true);
        a->findScanEntry(key)->fontSize = c.size;
        shot();
        ASSERT_FALSE(view->labelRects.empty());
        const Vector3i shownAt = view->imageToViewPixel(a->findScanEntry(key)->textX, a->findScanEntry(key)->textY);
        view->pressPosition = QPoint(shownAt.x + 2, shownAt.y + 2);
        view->changeLabelSize(c.delta);
        // The store's copy after its refresh, which read the file back.
        AnnotationScan* now = store()->list().empty() ? nullptr : store()->list().front();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->findScanEntry(key)->fontSize, c.expected) << c.size << " " << c.delta;
        EXPECT_FALSE(store()->holdsLock());
        EXPECT_EQ(storedBytes().toStdString(), store()->fileText());
    }
}

TEST_F(BubbleOverlaysTest, FontAndColourCommandsStoreTheLabelAlsoWhenTheDialogIsCancelled)
{
    openStoreFile();
    AnnotationScan* a = place(112, "Valve", QPoint(150, 80), key);
    shot();
    view->pressPosition = cornerOf(a->placement1) + QPoint(3, 3);
    // Moved in memory only: a cancelled font dialog still stores it.
    a->placement1.textX -= 2;
    ASSERT_NE(view->findLabelAtPress(), nullptr);
    const int movedX = a->placement1.textX;
    dialogdriver::Driver<FontChooser>::run({ [](FontChooser* d) { d->reject(); } });
    view->formatLabelFont();
    EXPECT_FALSE(store()->holdsLock());
    ASSERT_FALSE(store()->list().empty());
    EXPECT_EQ(store()->list().front()->placement1.textX, movedX);
    EXPECT_EQ(storedBytes().toStdString(), store()->fileText());

    AnnotationScan* now = store()->list().front();
    view->pressPosition = cornerOf(now->placement1) + QPoint(3, 3);
    dialogdriver::Driver<ColourChooser>::run({ [](ColourChooser* d) {
        d->red->setValue(0);
        d->green->setValue(0);
        d->blue->setValue(255);
        d->accept();
    } });
    view->setLabelColour();
    now = store()->list().front();
    EXPECT_EQ(static_cast<QRgb>(now->placement1.fontColour) & 0xffffff, 0x0000ffu);
    const QImage image = shot();
    const QPoint corner = cornerOf(now->placement1);
    EXPECT_GT(overlayPixelsNear(image, corner.x() + 8, corner.y() + 6, 6, OverlayColour::Blue), 0);

    // Nothing under the press: nothing changes and nothing is stored.
    view->pressPosition = QPoint(2, 2);
    const QByteArray before = storedBytes();
    view->setLabelColour();
    EXPECT_EQ(storedBytes(), before);
}

TEST_F(BubbleOverlaysTest, MoveLabelFollowsThePointerAndStoresThePositionAtTheRelease)
{
    openStoreFile();
    AnnotationScan* a = place(112, "Valve", QPoint(150, 80), key);
    shot();
    view->pressPosition = cornerOf(a->placement1) + QPoint(3, 3);
    view->moveLabel();
    ASSERT_TRUE(view->movingLabel.has_value());
    // While it is dragged the label keeps the pixels under it, for the drag
    // to put back where it leaves.
    shot();
    EXPECT_FALSE(a->placement1.backgroundPixmap().isNull());
    const QPoint target(260, 140);
    mouse(view, QEvent::MouseMove, target, Qt::NoButton);
    mouse(view, QEvent::MouseButtonRelease, target, Qt::LeftButton);
    EXPECT_FALSE(view->movingLabel.has_value());
    const Vector3i pixel = pixelAt(target.x(), target.y());
    AnnotationScan* now = store()->list().front();
    EXPECT_EQ(now->placement1.textX, pixel.x);
    EXPECT_EQ(now->placement1.textY, pixel.y);
    EXPECT_EQ(storedBytes().toStdString(), store()->fileText());
}

TEST_F(BubbleOverlaysTest, ALeftPressDragsOnlyTheLabelOfTheMeasurementBeingPlaced)
{
    AnnotationScan* stored = place(112, "Valve", QPoint(60, 60), key);
    AnnotationScan placing;
    placing.type = 110;
    placing.label = "New";
    for (AnnotationPlacement* p : { &placing.placement1, &placing.placement2 }) {
        const Vector3i pixel = pixelAt(p == &placing.placement1 ? 200 : 300, 120);
        p->scanName = key;
        p->pixelX = p->textX = pixel.x;
        p->pixelY = p->textY = pixel.y;
    }
    viewer->currentAnnotation = &placing;
    shot();
    EXPECT_TRUE(placing.highlighted);
    ASSERT_EQ(view->labelRects.size(), 3u);

    // A stored label is not taken by a left press.
    const QPoint storedCorner = cornerOf(stored->placement1) + QPoint(3, 3);
    mouse(view, QEvent::MouseButtonPress, storedCorner, Qt::LeftButton);
    EXPECT_FALSE(view->movingLabel.has_value());
    mouse(view, QEvent::MouseButtonRelease, storedCorner, Qt::LeftButton);

    const QPoint from = cornerOf(placing.placement2) + QPoint(3, 3);
    mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    ASSERT_TRUE(view->movingLabel.has_value());
    EXPECT_TRUE(view->movingLabel->pending);
    mouse(view, QEvent::MouseMove, QPoint(320, 160), Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, QPoint(320, 160), Qt::LeftButton);
    const Vector3i pixel = pixelAt(320, 160);
    EXPECT_EQ(placing.placement2.textX, pixel.x);
    EXPECT_EQ(placing.placement2.textY, pixel.y);
    viewer->currentAnnotation = nullptr;
}

TEST_F(BubbleOverlaysTest, TargetsAreDrawnRedAndExtraTargetsGreenOnlyWhenShown)
{
    const Vector3i mainPixel = pixelAt(100, 80);
    const Vector3i extraPixel = pixelAt(300, 120);
    Target main;
    main.name = "T1";
    main.pixelX = static_cast<float>(mainPixel.x);
    main.pixelY = static_cast<float>(mainPixel.y);
    scan.targets.insert(main);
    Target extra;
    extra.name = "X1";
    extra.pixelX = static_cast<float>(extraPixel.x);
    extra.pixelY = static_cast<float>(extraPixel.y);
    scan.extraTargets.insert(extra);

    view->targetsShown = false;
    QImage image = shot();
    EXPECT_EQ(overlayPixelsNear(image, 100, 72, 2, OverlayColour::Red), 0);
    view->targetsShown = true;
    image = shot();
    EXPECT_GT(overlayPixelsNear(image, 100, 72, 2, OverlayColour::Red), 0);
    EXPECT_GT(overlayPixelsNear(image, 300, 112, 2, OverlayColour::Green), 0);
}

TEST_F(BubbleOverlaysTest, SelectingAnAnnotationHighlightsItAloneAndReportsOnlyATieIn)
{
    AnnotationScan* note = place(112, "Valve", QPoint(60, 60), key);
    AnnotationScan* tie = tieIn("TIE", QPoint(200, 100), true);
    tie->highlighted = true;
    // Without an active bubble window nothing happens.
    BubbleViewer::deactivateActive();
    activeBubbleViewer = nullptr;
    BubbleViewer::showTieInInfo(note);
    EXPECT_FALSE(note->highlighted);

    viewer->activateViewer();
    ASSERT_EQ(activeBubbleViewer, viewer);
    status.clear();
    BubbleViewer::showTieInInfo(note);
    EXPECT_TRUE(note->highlighted);
    EXPECT_FALSE(tie->highlighted);
    EXPECT_EQ(status.toPlainText().toStdString(), "");
    BubbleViewer::showTieInInfo(tie);
    EXPECT_TRUE(tie->highlighted);
    EXPECT_FALSE(note->highlighted);
    const std::string shown = status.toPlainText().toStdString();
    EXPECT_EQ(shown.rfind("Tie-In: TIE", 0), 0u) << shown;
    EXPECT_NE(shown.find("Position: ["), std::string::npos) << shown;
}

TEST(BubbleGoToCamera, LooksAtThePointFromFourMetresWithAnUprightOrFixedUp)
{
    struct Case {
        Vector3d point, eye;
        Vector3d direction, up;
    };
    const Case cases[] = {
        { Vector3d(10, 0, 0), Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 0, 1) },
        { Vector3d(2, 5, 1), Vector3d(2, 1, 1), Vector3d(0, 1, 0), Vector3d(0, 0, 1) },
        // Straight above and below: a fixed up direction, never a zero one.
        { Vector3d(1, 1, 9), Vector3d(1, 1, 1), Vector3d(0, 0, 1), Vector3d(0, 1, 0) },
        { Vector3d(1, 1, -9), Vector3d(1, 1, 1), Vector3d(0, 0, -1), Vector3d(0, 1, 0) },
        // At the eye: along the x axis.
        { Vector3d(3, 3, 3), Vector3d(3, 3, 3), Vector3d(1, 0, 0), Vector3d(0, 0, 1) },
    };
    for (const Case& c : cases) {
        const GoToCamera camera = goToCamera(c.point, c.eye);
        const Vector3d expectedEye = c.point - 4.0 * c.direction;
        EXPECT_NEAR(length(camera.direction - c.direction), 0.0, 1e-9);
        EXPECT_NEAR(length(camera.up - c.up), 0.0, 1e-9);
        EXPECT_NEAR(length(camera.eye - expectedEye), 0.0, 1e-9);
        EXPECT_NEAR(dot(camera.up, camera.direction), 0.0, 1e-9);
    }
}

namespace {

// A target of the room scan on its surface in a direction (azimuth and
// elevation in degrees): its range is the scan's mean range round the
// pixel that sees it. Optionally it faces off the line of sight.
Target identificationTarget(TestScannerScan& scan, const std::string& name, double azimuth, double elevation,
    double offSightDegrees = -1)
{
    const double a = azimuth * M_PI / 180, e = elevation * M_PI / 180;
    const Vector3d direction(std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e));
    Target probe;
    probe.position = Vector3f(direction);
    scan.locateTarget(probe);
    const int column = static_cast<int>(probe.pixelX), row = static_cast<int>(probe.pixelY);
    double sum = 0;
    for (int c = column - 2; c <= column + 2; ++c)
        for (int r = row - 2; r <= row + 2; ++r)
            sum += scan.getRange(c, r);
    const Vector3d position = direction * (sum / 25.0);
    Vector3d orientation(0, 0, 0);
    if (offSightDegrees >= 0) {
        // Turned about an axis across the line of sight.
        const Vector3d across = unit(cross(direction, Vector3d(0, 0, 1)));
        const double o = offSightDegrees * M_PI / 180.0;
        orientation = direction * std::cos(o) + across * std::sin(o);
    }
    Target t(name, position, orientation, true);
    t.hasOrientation = offSightDegrees >= 0;
    t.pixelX = static_cast<float>(column);
    t.pixelY = static_cast<float>(row);
    return t;
}

} // namespace

TEST_F(BubbleOverlaysTest, AnIdentificationWithoutAPoseLeavesTheScansTargetsAsTheyWere)
{
    scan.targets.clear();
    for (Target t : { identificationTarget(scan, "T1", 20, 0), identificationTarget(scan, "X", 40, 10) }) {
        t.entityType = 1; // as located, unlike a prediction
        scan.targets.insert(t);
    }
    TargetMap survey;
    survey.insert(identificationTarget(scan, "T1", 20, 0));
    // One match with the survey (X is not in it): no pose. The target just
    // named stays as located, and so does the other.
    EXPECT_TRUE(identifyTargetInScans({ model->node }, *survey.findTarget("T1"), &survey));
    ASSERT_NE(scan.targets.findTarget("T1"), nullptr) << "the target just named is kept";
    EXPECT_EQ(scan.targets.findTarget("T1")->entityType, 1) << "as located, not a prediction";
    EXPECT_NE(scan.targets.findTarget("X"), nullptr) << "kept, with nothing predicted in its place";
    // Without exactly one open model there is no survey: nothing more.
    scan.targets.insert(identificationTarget(scan, "T1", 20, 0));
    EXPECT_TRUE(identifyTargetInScans({ model->node }, *survey.findTarget("T1"), nullptr));
    EXPECT_NE(scan.targets.findTarget("X"), nullptr);
    EXPECT_FALSE(identifyTargetInScans({}, *survey.findTarget("T1"), &survey));
    // With X in the survey too, the target just named is the second match:
    // the viewpoint gets its pose and the scan's targets become predictions.
    survey.insert(identificationTarget(scan, "X", 40, 10));
    EXPECT_TRUE(identifyTargetInScans({ model->node }, *survey.findTarget("T1"), &survey));
    ASSERT_NE(scan.targets.findTarget("T1"), nullptr);
    EXPECT_EQ(scan.targets.findTarget("T1")->entityType, 128);
}

TEST_F(BubbleOverlaysTest, AnIdentificationWithAPosePredictsTheSurveyTargetsTheScanCanSee)
{
    scan.targets.clear();
    TargetMap survey;
    const struct {
        const char* name;
        double azimuth, elevation;
    } seen[] = { { "A", 10, 0 }, { "B", 30, 20 }, { "C", 50, -15 }, { "T", 40, 5 } };
    float noise = 0.001f;
    for (const auto& s : seen) {
        // The scan's own measures a millimetre or so off, each its own way:
        // a registration with no residual at all is not accepted.
        Target inScan = identificationTarget(scan, s.name, s.azimuth, s.elevation);
        inScan.position.x += noise;
        inScan.position.z -= noise / 2;
        noise = -noise * 1.5f;
        scan.targets.insert(inScan);
        survey.insert(identificationTarget(scan, s.name, s.azimuth, s.elevation));
    }
    Target far = identificationTarget(scan, "FAR", 25, -5);
    far.position = Vector3f(unit(Vector3d(far.position)) * 60.0);
    survey.insert(far);
    survey.insert(identificationTarget(scan, "FACE50", 15, 10, 50));
    survey.insert(identificationTarget(scan, "FACE70", 45, -10, 70));

    EXPECT_TRUE(identifyTargetInScans({ model->node }, *survey.findTarget("T"), &survey));
    std::vector<std::string> names;
    for (const auto& entry : scan.targets)
        names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "A", "B", "C", "FACE50", "T" }));
    ASSERT_NE(scan.targets.findTarget("T"), nullptr);
    EXPECT_EQ(scan.targets.findTarget("T")->entityType, 128);
    EXPECT_FALSE(model->node->isRegisteredWithTwoTargets());
}

// Of the scene's loaded scans only those of the viewpoint of the scan the
// target was named in are registered and take the predictions; a scan of
// another viewpoint keeps its targets, a target of the same name identified
// there from its own place among them.
TEST_F(BubbleOverlaysTest, OnlyTheScansOfTheNamedScansViewpointTakeTheIdentification)
{
    scan.targets.clear();
    TargetMap survey;
    const struct {
        const char* name;
        double azimuth, elevation;
    } seen[] = { { "A", 10, 0 }, { "B", 30, 20 }, { "C", 50, -15 }, { "T", 40, 5 } };
    float noise = 0.001f;
    for (const auto& s : seen) {
        Target inScan = identificationTarget(scan, s.name, s.azimuth, s.elevation);
        inScan.position.x += noise;
        inScan.position.z -= noise / 2;
        noise = -noise * 1.5f;
        scan.targets.insert(inScan);
        survey.insert(identificationTarget(scan, s.name, s.azimuth, s.elevation));
    }

    TestScannerScan beside;
    bubbletest::buildRoomScan(beside);
    TestScannerScan elsewhere;
    bubbletest::buildRoomScan(elsewhere);
    for (const char* name : { "T", "Z" })
        elsewhere.targets.insert(identificationTarget(elsewhere, name, 20, 5));
    RotVkNode* viewpoint = model->node->getParentNode();
    auto* besideNode = new ImageNode(model.get(), viewpoint, "ImageNode");
    besideNode->setName("beside.qjc");
    besideNode->lendScan(&beside);
    auto* otherViewpoint = new RotVkNode(model.get(), model->getBaseNode(), "RotVkNode");
    otherViewpoint->setName("Viewpoint2");
    auto* elsewhereNode = new ImageNode(model.get(), otherViewpoint, "ImageNode");
    elsewhereNode->setName("elsewhere.qjc");
    elsewhereNode->lendScan(&elsewhere);

    EXPECT_TRUE(identifyTargetInScans(
        { elsewhereNode, model->node, besideNode }, *survey.findTarget("T"), &survey, model->node));
    const auto namesOf = [](const TargetMap& targets) {
        std::vector<std::string> names;
        for (const auto& entry : targets)
            names.push_back(entry.first);
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(namesOf(scan.targets), (std::vector<std::string> { "A", "B", "C", "T" }));
    EXPECT_EQ(namesOf(beside.targets), namesOf(scan.targets)) << "the viewpoint's other scan is predicted too";
    EXPECT_EQ(namesOf(elsewhere.targets), (std::vector<std::string> { "T", "Z" }));
    EXPECT_NE(elsewhere.targets.findTarget("T")->entityType, 128);

    besideNode->takeBackLentScan();
    elsewhereNode->takeBackLentScan();
}

TEST_F(BubbleOverlaysTest, IdentifiedTargetsAreClassedByHowWellTheirDistancesAgreeWithTheSurveys)
{
    model->setResidualTolerance(0.01);
    scan.targets.clear();
    TargetMap survey;
    // A, B and C agree with the survey; D is 60 mm off along x: its
    // distances to the others are out by 0.034 on average (over twice the
    // tolerance), theirs by a third of that.
    const struct {
        const char* name;
        Vector3f surveyed, inScan;
    } points[] = {
        { "A", { 0, 0, 0 }, { 0, 0, 0 } },
        { "B", { 4, 0, 0 }, { 4, 0, 0 } },
        { "C", { 0, 4, 0 }, { 0, 4, 0 } },
        { "D", { 4, 4, 0 }, { 4.06f, 4, 0 } },
    };
    for (const auto& p : points) {
        Target s(p.name, Vector3d(p.surveyed), Vector3d(0, 0, 0), true);
        survey.insert(s);
        Target t(p.name, Vector3d(p.inScan), Vector3d(0, 0, 0), false);
        scan.targets.insert(t);
    }
    Target alone("E", Vector3d(9, 9, 9), Vector3d(0, 0, 0), false);
    alone.trafficLight1 = -1;
    scan.targets.insert(alone);
    view->classifyTargetResiduals(survey);
    EXPECT_EQ(scan.targets.findTarget("D")->trafficLight1, 2);
    EXPECT_EQ(scan.targets.findTarget("E")->trafficLight1, -1) << "not in the survey: not classed";
    for (const char* good : { "A", "B", "C" })
        EXPECT_LT(scan.targets.findTarget(good)->trafficLight1, 2) << good;
    // With one target in common no residual exists.
    TargetMap one;
    one.insert(Target("A", Vector3d(0, 0, 0), Vector3d(0, 0, 0), true));
    scan.targets.findTarget("A")->trafficLight1 = -1;
    view->classifyTargetResiduals(one);
    EXPECT_EQ(scan.targets.findTarget("A")->trafficLight1, -1);
}
