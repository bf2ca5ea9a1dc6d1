// Selections over the points of scans on real views, each checked against
// the GL selection pass the view's CPU projection stands in for: the cells
// of cartesian images marked by a lasso and by the marking of every visible
// cell, and the whole-scan picks at both sub-sampling variants; and the
// reload of a scan loaded in sectors when a volume of interest needs more of
// its columns.
#include "tests/view3d/SingleViewFixture.h"

#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ScanPointPicker.h"


#include "math/MatFunctions.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScanFileTypes.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"
#include "scanimage/Frustum.h"
#include "scanimage/ScanBox.h"
#include "math/Numerical.h"
#include "math/VoxelGrid.h"
#include "scanimage/ScanPointDrawing.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <vector>

namespace {

// The camera's model-view, column by column as OpenGL keeps it.
void cartSelectionCamera(threeDrawClass_c& view, double camera[16])
{
    double rotation[16];
    double translation[16];
    view.getRotationMatrix(rotation);
    view.getTranslationMatrix(translation);
    matMul(4, 4, 4, translation, rotation, camera);
}

// The hit names of one GL selection pass: the projection (with a pick window
// of width x height around (x, y from the top) when width > 0), the
// model-view given, and draw naming what it draws. Each record's last name.
template <class Draw>
std::vector<GLuint> glSelectionNames(threeDrawClass_c& view, const double modelView[16], double x, double y,
    double width, double height, std::size_t capacity, Draw draw)
{
    std::vector<GLuint> records(capacity);
    EXPECT_TRUE(view.makeCurrent());
    glSelectBuffer(GLsizei(records.size()), records.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    GLint port[4] = { 0, 0, view.getWidget()->getWidth(), view.getWidget()->getHeight() };
    if (width > 0)
        gluPickMatrix(x, port[3] - y, width, height, port);
    glMultMatrixd(view.getProjectionMatrix());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixd(modelView);
    draw();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint hits = glRenderMode(GL_RENDER);
    EXPECT_GE(hits, 0) << "selection buffer overflow";
    std::vector<GLuint> names;
    std::size_t at = 0;
    for (GLint h = 0; h < hits && at < records.size(); ++h) {
        const GLuint count = records[at];
        names.push_back(records[at + 2 + count]);
        at += 3 + count;
    }
    return names;
}

std::set<int> selectedCells(const CartImage& image)
{
    std::set<int> cells;
    for (int cell = 0; cell < image.cellCount(); ++cell)
        if (image.isCellSelected(cell))
            cells.insert(cell);
    return cells;
}

} // namespace

// ---- cartesian images of a scanner scan ----

class CartSelectionTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        // The scan's points spread in range and elevation: seen from the
        // side, across their narrow spread in azimuth.
        Vector3d centre;
        const std::vector<Vector3d> points = drawnScanPoints();
        for (const Vector3d& p : points) {
            Vector3d w;
            view->getOwnScanNode()->pointToLevel(w, p.x, p.y, p.z, 0, false);
            centre = centre + (1.0 / double(points.size())) * w;
        }
        view->setGlobalEyePosn(centre.x - 2.5, centre.y, centre.z);
        view->lookAt(Vector3d(1, 0, 0), Vector3d(0, 0, 1));
        view->redraw();
        picture();
        view->collectCartTargets(targets, nullptr);
        ASSERT_EQ(1u, targets.size());
        image = targets[0].image;
    }

    // The image's model-view as the view draws it now.
    void giveImageItsModelView()
    {
        double camera[16];
        double toWorld[16];
        double modelView[16];
        cartSelectionCamera(*view, camera);
        targets[0].node->getTransfToLevel(toWorld, 0, false);
        matMul(4, 4, 4, toWorld, camera, modelView);
        image->setTransform(modelView);
    }

    int validCells() const
    {
        int valid = 0;
        for (int i = 0; i < image->nCols; ++i)
            for (int j = 0; j < image->nRows; ++j)
                valid += image->scan->isPixelValid(image->originRow + j * image->rowStep,
                    image->originCol + i * image->colStep);
        return valid;
    }

    std::vector<threeDrawClass_c::CartTarget> targets;
    CartImage* image = nullptr;
};

TEST_F(CartSelectionTest, LassoMarksTheCellsAGlSelectionPassFindsInsideIt)
{
    // A concave outline over the scan's points, with an odd width so that
    // the pick window's centre falls half a pixel off the outline's middle.
    const int* port = view->getViewport();
    std::vector<std::pair<int, int>> corners;
    for (const Vector3d& p : drawnScanPoints()) {
        int x = 0, y = 0;
        ASSERT_TRUE(projectScanPoint(p, x, y));
        corners.emplace_back(x, y);
    }
    int minX = port[2], maxX = 0, minY = port[3], maxY = 0;
    for (const auto& [x, y] : corners) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const int left = minX + (maxX - minX) / 5;
    const int right = maxX - (maxX - minX) / 5 + ((maxX - minX) % 2 == 0 ? 1 : 0);
    const int top = minY + (maxY - minY) / 6;
    const int bottom = maxY - (maxY - minY) / 6;
    const int middle = (left + right) / 2;
    List<IndexedPoint>& lasso = view->getLassoVertices();
    for (const auto& [x, y] :
        { std::pair { left, top }, { right, top }, { right, bottom }, { middle, (top + bottom) / 2 }, { left, bottom } })
        view->addLassoVertex(Vector3d(x, y, 0));
    const double width = right - left;
    const double height = bottom - top;
    const double centreX = left + (right - left) / 2;
    const double centreY = top + (bottom - top) / 2;

    EXPECT_EQ(0, view->pickCartPoint(targets, centreX, centreY, width, height, nullptr, nullptr));
    const std::set<int> marked = selectedCells(*image);
    EXPECT_EQ(int(marked.size()), image->selectedCount);

    // The GL pass over the same window; its hits inside the lasso.
    const std::vector<GLuint> hits = glSelectionNames(*view, image->transform, centreX, centreY, width, height,
        std::size_t(4 * image->cellCount() + 16), [this] { image->drawForPicking(0, 0); });
    std::set<int> expected;
    for (GLuint cell : hits) {
        const Vector3f& p = image->cells[cell];
        GLdouble wx = 0, wy = 0, wz = 0;
        ASSERT_EQ(GL_TRUE, gluProject(p.x, p.y, p.z, image->transform, view->getProjectionMatrix(), port, &wx, &wy, &wz));
        if (pointInPolygon(lasso, Vector3d(wx, port[3] - wy, 0)))
            expected.insert(int(cell));
    }
    EXPECT_GT(expected.size(), 10u) << hits.size() << " hits, box " << left << "," << top << " " << right << "," << bottom << " marked " << marked.size();
    EXPECT_LT(int(expected.size()), validCells()) << "the lasso must leave some cells out";
    EXPECT_EQ(expected, marked);
    EXPECT_EQ(int(hits.size()), view->getAreaHitCount());

    // A second lasso pass starts from an empty selection.
    view->clearLassoVertices();
    for (const auto& [x, y] : { std::pair { 1, 1 }, { 4, 1 }, { 4, 4 } })
        view->addLassoVertex(Vector3d(x, y, 0));
    EXPECT_EQ(0, view->pickCartPoint(targets, 2, 2, 3, 3, nullptr, nullptr));
    EXPECT_TRUE(selectedCells(*image).empty());
    EXPECT_EQ(0, image->selectedCount);
    view->clearLassoVertices();
}

TEST_F(CartSelectionTest, VisibleCellsMarkedAreThoseAGlSelectionPassWithoutAWindowFinds)
{
    // Near enough that part of the scan lies outside the window.
    const Vector3d eye = view->getGlobalEyePosn();
    view->setGlobalEyePosn(eye.x + 1.5, eye.y, eye.z);
    view->redraw();
    picture();
    giveImageItsModelView();

    EXPECT_EQ(0, view->markAllVisibleCartCells(std::chrono::steady_clock::now(), targets));
    const std::set<int> marked = selectedCells(*image);
    EXPECT_EQ(int(marked.size()), image->selectedCount);

    const std::vector<GLuint> hits = glSelectionNames(*view, image->transform, 0, 0, 0, 0,
        std::size_t(4 * image->cellCount() + 16), [this] { image->drawForPicking(0, 0); });
    const std::set<int> expected(hits.begin(), hits.end());
    EXPECT_GT(expected.size(), 10u);
    EXPECT_LT(int(expected.size()), validCells()) << "some cells must lie outside the window";
    EXPECT_EQ(expected, marked);
}

// ---- cloud picks over a scanner scan's masks ----

namespace {

// The points of a scanner scan's visible masks as the pick walked them
// before the masks were merged: each mask's rectangle, mask by mask, every
// pixel it holds (those of overlapping masks again for each).
void cartSelectionEachMaskPicks(ScanPointPicker& picker, ScannerScan& scan, const double clip[16])
{
    const int width = scan.getWidth();
    for (ListNode<CloudMask>* n = scan.getClouds().head; n; n = n->next) {
        const CloudMask* cloud = n->item;
        if (!cloud || !cloud->visible)
            continue;
        for (int row = std::max(cloud->row0, 0); row < std::min(cloud->row0 + cloud->height, scan.getHeight()); ++row)
            for (int column = std::max(cloud->column0, 0); column < std::min(cloud->column0 + cloud->width, width);
                 ++column) {
                Vector3f p;
                if (cloud->contains(row, column) && scan.isPixelValid(row, column) && scan.getPoint(column, row, p))
                    picker.addPoint(0, row * width + column, clip, p);
            }
    }
}

} // namespace

// Overlapping masks of a scanner scan (one a copy of another, one
// inverted, one hidden, one on a grid of its own): with the pick limited
// to the clouds, the walk over the masks merged finds the points the walk
// over each mask found, each once and in the order that walk first found
// it, and every click picks the same point (the picker's choice between
// points near the cursor follows that order: taken row after row, five of
// the clicks here picked another point).
// A mask of coarser cells keeps the walk over each mask, which stands for
// pixels the merged cells do not.
TEST_F(CartSelectionTest, CloudPicksOverMergedMasksAreThoseOfEachMask)
{
    const int W = scan->getWidth();
    const int H = scan->getHeight();
    std::vector<CloudMask*> masks;
    const auto mask = [&](int column0, int row0, int width, int height, auto holds) {
        auto* made = new CloudMask(column0, row0, width, height, W, H);
        made->clear();
        for (int row = row0; row < row0 + height; ++row)
            for (int column = column0; column < column0 + width; ++column)
                if (holds(row, column))
                    made->add(row, column);
        made->recount();
        made->attachToScannerScan(scan->getCloudHost());
        masks.push_back(made);
        return made;
    };
    mask(2, 1, W / 2, H / 2, [](int row, int column) { return (row + column) % 3 != 0; });
    mask(2, 1, W / 2, H / 2, [](int row, int column) { return (row + column) % 3 != 0; });
    mask(W / 3, H / 4, W / 2, H / 2, [](int, int) { return true; });
    mask(W / 2, H / 2, W / 2, H / 2, [](int row, int) { return row % 2 == 0; })->inverted = true;
    mask(0, 0, W, H, [](int, int) { return true; })->visible = false;
    if (view->getSubsampleVariant() != 1)
        view->toggleSubsampleVariant();
    view->redraw();
    picture();

    VisibleScanSlots maskSlots;
    maskSlots.images.assign(1, scan.get());
    maskSlots.xyzims.assign(1, nullptr);
    maskSlots.scannerScans.assign(1, scan.get());
    maskSlots.nodes.assign(1, view->getOwnScanNode());
    ASSERT_TRUE(view->makeCurrent());
    double camera[16];
    cartSelectionCamera(*view, camera);
    double clip[16];
    nodeClipMatrix(view->getOwnScanNode(), camera, view->getProjectionMatrix(), clip);
    const int* port = view->getViewport();
    const int window = ScanPointPicker::growingWindows().back();
    const auto indices = [](const ScanPointPicker& picker) {
        std::vector<int> all;
        for (const ScanPointPicker::Hit& hit : picker.hits())
            all.push_back(hit.index);
        return all;
    };

    for (const bool coarse : { false, true }) {
        SCOPED_TRACE(coarse ? "with a mask of coarser cells" : "every mask at every pixel");
        if (coarse) {
            auto* thinned = new CloudMask(0, 0, W, H, W, H, 2, 2);
            thinned->clear();
            thinned->add(H - 2, W - 2);
            thinned->recount();
            thinned->attachToScannerScan(scan->getCloudHost());
            masks.push_back(thinned);
        }
        int clicks = 0;
        for (const Vector3d& p : drawnScanPoints()) {
            int x = 0, y = 0;
            if (!projectScanPoint(p, x, y))
                continue;
            for (const int dx : { 0, 3 }) {
                ScanPointPicker merged(port, x + dx, y, window);
                view->addWholeScanPickPoints(merged, maskSlots, camera, 1);
                ScanPointPicker each(port, x + dx, y, window);
                cartSelectionEachMaskPicks(each, *scan, clip);
                const std::vector<int> mergedHits = indices(merged);
                const std::vector<int> eachHits = indices(each);
                if (!coarse) {
                    // Each point once, where the walk over each mask first
                    // found it: the order the picker's choice follows.
                    std::vector<int> firstFound;
                    std::set<int> seen;
                    for (const int index : eachHits)
                        if (seen.insert(index).second)
                            firstFound.push_back(index);
                    EXPECT_EQ(mergedHits, firstFound);
                } else {
                    EXPECT_EQ(mergedHits, eachHits) << "the walk over each mask";
                }
                const std::optional<ScanPointPicker::Hit> a = merged.nearestGrowing();
                const std::optional<ScanPointPicker::Hit> b = each.nearestGrowing();
                ASSERT_EQ(a.has_value(), b.has_value());
                if (a) {
                    EXPECT_EQ(a->index, b->index) << "click at " << x + dx << "," << y;
                    ++clicks;
                }
            }
        }
        EXPECT_GT(clicks, 20) << "clicks that picked a point";
    }
    for (CloudMask* made : masks) {
        made->attachToScannerScan(nullptr);
        delete made;
    }
}

// ---- whole-scan picks over an XYZim scan ----

namespace {

constexpr int wholePickColumns = 40;
constexpr int wholePickRows = 30;

// A wall of points in the plane y = 2, 5 cm apart, facing the eye.
Vector3d wholePickPoint(int column, int row) { return Vector3d(-1.0 + 0.05 * column, 2.0, 0.25 + 0.05 * row); }

} // namespace

class WholeScanPickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        gv = new GlobalVariables;
        gv->loadOptions();
        scan = std::make_unique<XYZimScan>();
        ASSERT_TRUE(scan->allocateImage(wholePickColumns, wholePickRows, false, false, true));
        for (int row = 0; row < wholePickRows; ++row)
            for (int column = 0; column < wholePickColumns; ++column) {
                const Vector3d p = wholePickPoint(column, row);
                scan->xyzLayer()[row * wholePickColumns + column] = Vector3f(float(p.x), float(p.y), float(p.z));
            }
        scan->setFileName(home.file("scans/wall.XYZim"));
        // A visible cloud over the middle of the wall.
        cloud = new CloudMask(12, 8, 14, 12, wholePickColumns, wholePickRows);
        cloud->clear();
        for (int row = 8; row < 20; ++row)
            for (int column = 12; column < 26; ++column)
                if ((row + column) % 3 != 0)
                    cloud->add(row, column);
        cloud->recount();
        scan->cloudMasks.addTail(cloud);

        view = openSingleScanView(home.file("scans/wall.XYZim"));
        ASSERT_NE(nullptr, view);
        view->attachScan(scan.get());
        view->getOwnScanNode()->setRT(0, 0, 0, 0, 0, 0);
        view->getOwnScanNode()->rebuildMatrices();
        view->setGlobalEyePosn(0, -1, 1);
        view->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
        view->redraw();
        view->getWidget()->grabFramebuffer();
    }
    void TearDown() override
    {
        delete view;
        view = nullptr;
        flushDeferredDeletes();
        scan.reset();
        delete gv;
        gv = nullptr;
    }

    int variant() { return view->getSubsampleVariant(); }
    void setVariant(int wanted)
    {
        if (variant() != wanted)
            view->toggleSubsampleVariant();
        ASSERT_EQ(wanted, variant());
    }

    // The window position of a pixel's point.
    void windowOfPixel(int column, int row, int& x, int& y)
    {
        const Vector3d w = view->worldToWindow(wholePickPoint(column, row));
        x = int(std::lround(w.x));
        y = int(std::lround(w.y));
    }

    // The pixel a scan-node point belongs to.
    static int pixelOf(const Vector3d& p)
    {
        return int(std::lround((p.z - 0.25) / 0.05)) * wholePickColumns + int(std::lround((p.x + 1.0) / 0.05));
    }

    ViewAnswersInstalled viewAnswers;
    TempHome home;
    std::unique_ptr<XYZimScan> scan;
    CloudMask* cloud = nullptr;
    threeDrawSingle_c* view = nullptr;
};

TEST_F(WholeScanPickTest, ProjectedPointsAreTheHitsOfAGlSelectionPassAtBothVariants)
{
    for (const int wanted : { 0, 1 })
        for (const int step : { 1, 2 }) {
            setVariant(wanted);
            view->setSubDraw(step);
            int x = 0, y = 0;
            windowOfPixel(18, 13, x, y);
            constexpr int window = 51;

            ASSERT_TRUE(view->makeCurrent());
            double camera[16];
            cartSelectionCamera(*view, camera);
            const int port[4] = { 0, 0, view->getWidget()->getWidth(), view->getWidget()->getHeight() };
            ScanPointPicker picker(port, x, y, window);
            VisibleScanSlots wallSlots;
            wallSlots.images.assign(1, scan.get());
            wallSlots.xyzims.assign(1, scan.get());
            wallSlots.scannerScans.assign(1, nullptr);
            wallSlots.nodes.assign(1, view->getOwnScanNode());
            view->addWholeScanPickPoints(picker, wallSlots, camera, step);
            std::vector<GLuint> projected;
            for (const ScanPointPicker::Hit& hit : picker.hits())
                projected.push_back(GLuint(hit.index));

            const std::vector<GLuint> selected = glSelectionNames(*view, camera, x, y, window, window,
                std::size_t(8 * wholePickColumns * wholePickRows), [&] {
                    drawForPicking(*scan, &scan->cloudMasks, wanted, step);
                });
            ASSERT_FALSE(selected.empty());
            EXPECT_EQ(selected, projected) << "variant " << wanted << " step " << step;
            if (wanted == 1) {
                for (GLuint pixel : selected) {
                    EXPECT_TRUE(cloud->contains(int(pixel) / wholePickColumns, int(pixel) % wholePickColumns));
                }
            }
        }
}

TEST_F(WholeScanPickTest, VariantOnePicksTheCloudCellsVariantZeroPicks)
{
    struct Case {
        int column, row;
        bool onCloud;
    };
    const Case cases[] = { { 14, 9, true }, { 20, 15, true }, { 24, 17, true }, { 2, 2, false }, { 35, 25, false } };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        windowOfPixel(c.column, c.row, x, y);
        setVariant(0);
        RotVkNode* node0 = nullptr;
        std::unique_ptr<Vector3d> at0 = view->pickScanPoint(x, y, &node0);
        setVariant(1);
        RotVkNode* node1 = nullptr;
        std::unique_ptr<Vector3d> at1 = view->pickScanPoint(x, y, &node1);
        ASSERT_NE(nullptr, at0) << c.column << "," << c.row;
        EXPECT_EQ(c.row * wholePickColumns + c.column, pixelOf(*at0));
        if (c.onCloud) {
            ASSERT_NE(nullptr, at1) << c.column << "," << c.row;
            EXPECT_EQ(pixelOf(*at0), pixelOf(*at1)) << c.column << "," << c.row;
            EXPECT_EQ(node0, node1);
        } else if (at1) {
            // Off the cloud, the nearest cloud point within the largest
            // window, never the point under the cursor.
            const int pixel = pixelOf(*at1);
            EXPECT_TRUE(cloud->contains(pixel / wholePickColumns, pixel % wholePickColumns));
            EXPECT_NE(pixelOf(*at0), pixel);
        }
    }
    // A hidden cloud leaves variant 1 nothing to pick.
    cloud->setVisible(false);
    int x = 0, y = 0;
    windowOfPixel(20, 15, x, y);
    EXPECT_EQ(nullptr, view->pickScanPoint(x, y, nullptr));
}

// ---- a volume of interest over a scan loaded in sectors ----

namespace {

const char* const sectorSampleScan = ORV_TEST_DATA_DIR "/../../samples/pipe-room.qjc";

} // namespace

class SectorReloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        gv = new GlobalVariables;
        gv->loadOptions();
        view = openSingleScanView(sectorSampleScan);
        ASSERT_NE(nullptr, view);
        node = view->getOwnScanNode();
        node->setName(sectorSampleScan);
    }
    void TearDown() override
    {
        delete view;
        view = nullptr;
        flushDeferredDeletes();
        delete gv;
        gv = nullptr;
    }

    ViewAnswersInstalled viewAnswers;
    TempHome home;
    threeDrawSingle_c* view = nullptr;
    ImageNode* node = nullptr;
};

TEST_F(SectorReloadTest, VolumeOfInterestReloadsOnlyTheColumnsThatSeeTheBox)
{
    // The node loads columns 100 to 109 of the sample room, and owns the
    // scan.
    LoadBox first;
    first.firstColumn = 100;
    first.endColumn = 110;
    node->loadImage(false, { first });
    auto* loaded = dynamic_cast<ScannerScan*>(node->getImageInterface());
    ASSERT_NE(nullptr, loaded);
    ASSERT_FALSE(node->hasLentScan());
    const int width = loaded->getWidth();
    ASSERT_GT(width, 400);
    // A column read from the file has valid pixels.
    auto columnLoaded = [&](int column) {
        for (int row = 0; row < loaded->getHeight(); row += 5)
            if (loaded->isPixelValid(row, column))
                return true;
        return false;
    };
    for (int column = 0; column < width; column += 7)
        ASSERT_EQ(column >= 100 && column < 110, columnLoaded(column)) << "column " << column;

    // A small box around the points of a patch of pixels further round.
    ScannerScan whole;
    ASSERT_EQ(27, whole.openScan(sectorSampleScan, {}, false, 24.0f));
    Vector3d lower(1e9, 1e9, 1e9), upper(-1e9, -1e9, -1e9);
    int inBox = 0;
    for (int column = 300; column <= 310; ++column)
        for (int row = 200; row <= 210; ++row) {
            Vector3d p;
            if (!whole.isPixelValid(row, column) || !whole.getPoint(column, row, p))
                continue;
            Vector3d w;
            node->pointToLevel(w, p.x, p.y, p.z, 0, false);
            lower = Vector3d(std::min(lower.x, w.x), std::min(lower.y, w.y), std::min(lower.z, w.z));
            upper = Vector3d(std::max(upper.x, w.x), std::max(upper.y, w.y), std::max(upper.z, w.z));
            ++inBox;
        }
    ASSERT_GT(inBox, 50);
    lower = lower - Vector3d(0.005, 0.005, 0.005);
    upper = upper + Vector3d(0.005, 0.005, 0.005);

    // The columns that see the box, as the scan's own geometry names them.
    double toWorld[16];
    double columnForm[16];
    double toScanner[16];
    node->getTransfToLevel(toWorld, 0, false);
    matTranspose(4, 4, toWorld, columnForm);
    ASSERT_NE(nullptr, minv(4, columnForm, toScanner));
    VoxelGrid grid;
    grid.lower = Vector3f(float(lower.x), float(lower.y), float(lower.z));
    grid.upper = Vector3f(float(upper.x), float(upper.y), float(upper.z));
    Frustum frustum;
    setBoxCorners(frustum, grid);
    ScanWindow seen;
    double nearRange = 100000.0;
    double farRange = 0.0;
    getScanWindowOfBox(frustum, toScanner, loaded, seen, nearRange, farRange);
    ASSERT_FALSE(seen.originWithinVolume || seen.crossesStartLine);
    ASSERT_GT(seen.partialMinX, 120);
    ASSERT_LT(seen.partialMaxX, width - 20);

    const Vector3d size = upper - lower;
    view->selectVolume(0.5 * (lower + upper), size.x, size.y, size.z, false, true);

    // The same scan object, now also holding the box's columns, its last
    // one included; the columns past the box and those before the first
    // load were not read.
    EXPECT_EQ(loaded, node->getImageInterface());
    EXPECT_TRUE(node->getPendingColumns().empty());
    for (int column = seen.partialMinX; column <= seen.partialMaxX; ++column)
        EXPECT_TRUE(columnLoaded(column)) << "column " << column;
    for (int column = 0; column < 100; ++column)
        EXPECT_FALSE(columnLoaded(column)) << "column " << column;
    for (int column = seen.partialMaxX + 1; column < width; ++column)
        EXPECT_FALSE(columnLoaded(column)) << "column " << column;
    // One volume partial, over the box's columns.
    int volumes = 0;
    for (ListNode<ScanPartial>* n = loaded->getPartials().head; n; n = n->next)
        if (n->item->volume) {
            ++volumes;
            EXPECT_EQ(seen.partialMinX, n->item->firstColumn);
            EXPECT_EQ(seen.partialMaxX, n->item->endColumn);
        }
    EXPECT_EQ(1, volumes);
}
