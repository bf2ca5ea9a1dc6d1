// The sample scan's bubble window in the running program, assembled as
// start-up assembles it: a pixel readout reaches the measurement log, a
// double click turns the scan's 3D view towards the point, and the window's
// sphere view shows the model of that 3D view over the panorama, hiding
// what lies behind the scanned room. Picks across the place where the
// scan's turn starts and ends read their own points, and the factor box of
// the window's title gives the picture its whole window back.
#include "ProgramFixture.h"
#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"

#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleImage.h"
#include "bubble/BubbleSphereView.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "services/BackingFrame.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "services/TempHome.h"
#include "view3d/ThreeDrawClass.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QMouseEvent>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void sendSphereMouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button)
{
    const QPointF local(x, y);
    QMouseEvent event(type, local, w->mapToGlobal(local), button,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Pixels of a model object's colour (the panorama is grey) about the
// widget position of a world point in the sphere view's last paint; -1
// when the point is outside the picture.
int sphereModelPixelsAt(BubbleSphereView* sphere, const QImage& picture, const Vector3d& world)
{
    double x = 0, y = 0, z = 0;
    gluProject(
        world.x, world.y, world.z, sphere->modelViewMatrix, sphere->projectionMatrix, sphere->viewport, &x, &y, &z);
    const int cx = static_cast<int>(x);
    const int cy = picture.height() - 1 - static_cast<int>(y);
    // A point outside the picture shows nothing to count.
    if (!picture.valid(cx, cy) || z <= 0 || z >= 1)
        return -1;
    int coloured = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            if (!picture.valid(cx + dx, cy + dy))
                continue;
            const QColor c = picture.pixelColor(cx + dx, cy + dy);
            if (std::max({ c.red(), c.green(), c.blue() }) - std::min({ c.red(), c.green(), c.blue() }) > 40)
                ++coloured;
        }
    return coloured;
}

// Where a direction lies from a pixel's own direction in the panorama
// (BubbleImage::pixelToDirection): its azimuth in columns and its zenith
// angle in rows of the image.
double columnsBetween(const BubbleImage& image, const Vector3d& ray, const Vector3d& pixel)
{
    double degrees = (std::atan2(ray.x, ray.y) - std::atan2(pixel.x, pixel.y)) * 180.0 / M_PI;
    degrees = std::remainder(degrees, 360.0);
    return std::fabs(degrees) * image.pixelsPerDegreeH;
}
double rowsBetween(const BubbleImage& image, const Vector3d& ray, const Vector3d& pixel)
{
    const double zenith = std::acos(std::clamp(ray.z / length(ray), -1.0, 1.0));
    const double pixelZenith = std::acos(std::clamp(pixel.z / length(pixel), -1.0, 1.0));
    return std::fabs(zenith - pixelZenith) * 180.0 / M_PI * image.getRowsPerTurn() / 360.0;
}

// Whether the pixel picked under a ray is the nearest to it of its
// neighbours along the view's turn and along its column, within slack
// pixels; what was found otherwise.
std::string nearestPixelProblem(
    const UkBubbleView& view, const BubbleImage& image, const Vector3d& ray, const Vector3i& pixel, double slack)
{
    Vector3f own;
    if (!image.pixelToDirection(pixel.x, pixel.y, own))
        return "no direction for the pixel";
    const double across = columnsBetween(image, ray, Vector3d(own));
    const double down = rowsBetween(image, ray, Vector3d(own));
    const int turn = view.perspectiveTurnColumn(pixel.x);
    for (const int step : { -1, 1 }) {
        Vector3f other;
        const int column = view.perspectiveImageColumn(turn + step);
        if (image.pixelToDirection(column, pixel.y, other)
            && columnsBetween(image, ray, Vector3d(other)) + slack < across)
            return "column " + std::to_string(column) + " is nearer than " + std::to_string(pixel.x);
        if (pixel.y + step >= 0 && image.pixelToDirection(pixel.x, pixel.y + step, other)
            && rowsBetween(image, ray, Vector3d(other)) + slack < down)
            return "row " + std::to_string(pixel.y + step) + " is nearer than " + std::to_string(pixel.y);
    }
    return std::string();
}

class SphereViewInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string scanPath = home.file("pipe-room.qjc");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
        ASSERT_TRUE(openFileAtStart(scanPath.c_str()));
        ASSERT_TRUE(orvtest::waitFor([] {
            return orvFnc->documents.count == 1 && orvFnc->documents.head->item->bubbleViewer
                && orvFnc->documents.head->item->view;
        })) << "the scan open in its views";
        ASSERT_EQ(orvFnc->documents.count, 1);
        entry = orvFnc->documents.head->item;
        ASSERT_NE(entry->bubbleViewer, nullptr);
        ASSERT_NE(entry->view, nullptr);
        viewer = entry->bubbleViewer;
        view = viewer->getView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(orvtest::waitFor([this] { return settled(); })) << "the bubble view at its size";
    }

    // The bubble view has taken its size (a resize is applied once it has
    // held for a moment) and drawn its picture at that size.
    bool settled() const
    {
        return view->resizeTimerId == 0 && !view->image.isNull() && view->drawingArea->width() == view->viewWidth
            && view->drawingArea->height() == view->viewHeight;
    }

    // A factor chosen in the title's box, as the user chooses it.
    void chooseFactor(const char* factor)
    {
        BackingFrame* frame = viewer->getFrame();
        QComboBox* box = frame ? frame->findChild<QComboBox*>(QStringLiteral("titleCombo")) : nullptr;
        ASSERT_NE(box, nullptr);
        const int index = box->findText(QString::fromLatin1(factor));
        ASSERT_GE(index, 0) << factor;
        box->setCurrentIndex(index);
        emit box->activated(index);
        ASSERT_TRUE(orvtest::waitFor([this] { return settled(); })) << "the picture at factor " << factor;
    }

    RunningProgram program;
    TempHome& home = program.home;
    DocumentEntry* entry = nullptr;
    BubbleViewer* viewer = nullptr;
    ModellerBubbleView* view = nullptr;
};

} // namespace

TEST_F(SphereViewInProgram, ReadoutsReachTheLogAndADoubleClickTurnsThe3DView)
{
    MeasurementLogText* log = measurementLog();
    ASSERT_NE(log, nullptr);
    view->startPickReadout();
    const int x = view->width() / 2, y = view->height() / 2;
    sendSphereMouse(view, QEvent::MouseButtonPress, x, y, Qt::LeftButton);
    sendSphereMouse(view, QEvent::MouseButtonRelease, x, y, Qt::LeftButton);
    const std::string text = log->toPlainText().toStdString();
    EXPECT_NE(text.find("Local Position: ["), std::string::npos) << text;
    EXPECT_NE(text.find("Image Coords: ["), std::string::npos) << text;
    view->stopPickReadout();

    const Vector3i pixel = view->viewToImagePixel(Vector3i(x, y, 0));
    Vector3f point;
    ASSERT_TRUE(viewer->getScan()->getPoint(pixel.x, pixel.y, point));
    bool inWorld = true;
    const Vector3d eye(view->scanOriginInWorld(&inWorld));
    const Vector3d target = view->scanToWorldPoint(Vector3d(point));
    const QPointF at(x, y);
    QMouseEvent click(
        QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &click);
    EXPECT_TRUE(orvtest::waitFor([&] {
        return std::fabs(dot(entry->view->getViewDirection(), unit(target - eye)) - 1.0) <= 1e-6;
    })) << "the 3D view turned to the point";
    EXPECT_NEAR(dot(entry->view->getViewDirection(), unit(target - eye)), 1.0, 1e-6);
}

TEST_F(SphereViewInProgram, TheSphereViewHidesTheModelBehindTheScannedRoom)
{
    threeDrawClass_c* model = entry->view;
    currentThreeDraw = model;
    RotVkNode* world = model->getBaseNode();
    ASSERT_NE(world, nullptr);
    view->setViewMode(0);
    view->switchToSphereView(false);
    ASSERT_NE(view->sphereView, nullptr);
    EXPECT_EQ(view->sphereGlWidget(), view->sphereView->glWidget);
    BubbleSphereView* sphere = view->sphereView;

    // Along the line of sight in world coordinates: a pipe close to the
    // scanner and one far behind the room's walls.
    bool inWorld = true;
    const Vector3d scanner(view->scanOriginInWorld(&inWorld));
    const Vector3d forward
        = unit(view->scanToWorldPoint(sphere->forwardDirection()) - view->scanToWorldPoint({ 0, 0, 0 }));
    const Vector3d side = unit(cross(forward, Vector3d(0, 0, 1)));
    const Vector3d nearPoint = scanner + forward * 0.6 - side * 0.05;
    const Vector3d farPoint = scanner + forward * 25.0 + side * 1.5;
    for (const auto& [centre, radius] : { std::pair<Vector3d, double> { nearPoint, 0.01 }, { farPoint, 0.4 } }) {
        auto* pipe = new PipeObject(centre - Vector3d(0, 0, 0.3), centre + Vector3d(0, 0, 0.3), radius);
        world->addObject(pipe);
        world->getObjectList().addTail(pipe);
        pipe->setColour(Vector3d(1, 0, 0));
    }
    // Objects made after the switch are surveyed at the next one.
    view->switchToSphereView(true);
    view->switchToSphereView(false);
    EXPECT_EQ(view->sphereView, sphere);

    const QImage picture = sphere->glWidget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(sphereModelPixelsAt(sphere, picture, nearPoint), 4);
    EXPECT_EQ(sphereModelPixelsAt(sphere, picture, farPoint), 0);
    // The panorama is there around them.
    const QColor corner = picture.pixelColor(5, 5);
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 4);
    EXPECT_TRUE(corner != middle || corner.value() > 0);

    view->switchToSphereView(true);
    EXPECT_FALSE(view->sphereMode);
}

// The bubble view turned all the way round, at several zooms, with the
// first quick grid and the full one: every pixel of the middle row reads a
// point of the room, and the points run on from one pixel to the next, the
// place where the turn starts again included, as the picture does (a
// widget pixel is a fraction of a degree; scan pixels are 0.36 degrees).
TEST_F(SphereViewInProgram, PicksAcrossTheSeamReadTheirOwnPoints)
{
    BubbleImage* image = view->getBubbleImage();
    ScannerScan* scan = viewer->getScan();
    view->setViewModeFromMenu(true);
    ASSERT_TRUE(orvtest::waitFor([this] { return view->viewMode == 0 && settled(); })) << "the bubble view shown";
    ASSERT_EQ(view->viewMode, 0);
    const int turn = view->perspectiveColumnPeriod();
    ASSERT_GT(turn, 0);
    for (const double zoom : { 1.0, 2.5, 4.0 })
        for (const bool full : { false, true })
            for (int centre = 0; centre < 2 * turn; centre += turn / 20) {
                SCOPED_TRACE("zoom " + std::to_string(zoom) + (full ? ", full grid" : ", quick grid")
                    + ", centre column " + std::to_string(centre));
                view->zoom = zoom;
                view->centreOn(centre, image->getHeight() / 2);
                view->gridDirty = true;
                view->fullResolution = full;
                view->renderImage();
                const int y = view->viewHeight / 2;
                int unread = 0, jumps = 0;
                double worst = 0.0;
                Vector3f previous;
                bool hasPrevious = false;
                for (int x = 1; x < view->viewWidth - 1; ++x) {
                    const Vector3i pixel = view->viewToImagePixel(Vector3i(x, y, 0));
                    Vector3f point;
                    if (pixel.x < 0 || pixel.x >= scan->getWidth() || !scan->getPoint(pixel.x, pixel.y, point)
                        || length(point) < 0.01) {
                        ++unread;
                        hasPrevious = false;
                        continue;
                    }
                    if (hasPrevious) {
                        const double degrees
                            = std::acos(std::clamp(dot(unit(previous), unit(point)), -1.0, 1.0)) * 180.0 / M_PI;
                        worst = std::max(worst, degrees);
                        if (degrees > 1.5)
                            ++jumps;
                    }
                    previous = point;
                    hasPrevious = true;
                }
                EXPECT_EQ(unread, 0);
                EXPECT_EQ(jumps, 0) << "worst step " << worst << " degrees";
            }
}

// The bubble view ("Switch to Bubble View") turned to headings all round
// the turn, level and looking down, at several zooms, with the first quick
// grid and the full one: along the window's middle row and middle column,
// across its centre, every pick reads the pixel whose own direction lies
// nearest the ray of the widget pixel (the quick grid, interpolated
// between every fourth pixel, within half a pixel of it), the columns run
// on one way along the row and the rows along the column (one widget row,
// one image row: no step at the centre), and the picture shows the pixel
// the pick reads.
TEST_F(SphereViewInProgram, PicksAcrossTheBubbleViewsCentreReadTheNearestPixelInOrder)
{
    BubbleImage* image = view->getBubbleImage();
    view->linkCallBubbleWindow(BubbleMenu::SwitchToBubble, -1);
    ASSERT_TRUE(orvtest::waitFor([this] { return view->viewMode == 0 && settled(); })) << "the bubble view shown";
    ASSERT_EQ(view->viewMode, 0);
    const int turn = view->perspectiveColumnPeriod();
    ASSERT_GT(turn, 0);
    const std::vector<unsigned int>& colours = view->getColourTable();
    const unsigned char* codes = image->getCodes();
    const int level = image->getHeight() / 2;
    const struct {
        double zoom;
        int row;
    } views[] = { { 2.0, level }, { 1.0, level }, { 5.0, level }, { 12.0, level }, { 3.0, level + 80 } };
    for (const auto& v : views)
        for (const bool full : { false, true })
            for (const int centre : { 0, turn / 8, turn / 4 - 1, turn / 2, turn / 2 + 1, 5 * turn / 8, 3 * turn / 4 + 7,
                     turn - 3, -40, turn + 60 }) {
                SCOPED_TRACE("zoom " + std::to_string(v.zoom) + ", row " + std::to_string(v.row)
                    + (full ? ", full grid" : ", quick grid") + ", centre column " + std::to_string(centre));
                view->zoom = v.zoom;
                view->centreOn(centre, v.row);
                view->gridDirty = true;
                view->fullResolution = full;
                view->renderImage();
                Vector3f middle, topLeft, bottomLeft, topRight, bottomRight;
                view->getCurrentCorners(
                    &middle, &topLeft, &bottomLeft, &topRight, &bottomRight, view->viewWidth, view->viewHeight);
                const auto rayAt = [&](int x, int y) {
                    return Vector3d(topLeft) + Vector3d(topRight - topLeft) * (double(x) / view->viewWidth)
                        + Vector3d(bottomLeft - topLeft) * (double(y) / view->viewHeight);
                };
                const int cx = view->viewWidth / 2, cy = view->viewHeight / 2;
                const Vector3i atCentre = view->viewToImagePixel(Vector3i(cx, cy, 0));
                EXPECT_EQ(view->perspectiveTurnColumn(atCentre.x), view->centreColumn);
                EXPECT_EQ(atCentre.y, v.row);
                // Along the middle row, then down the middle column.
                for (const bool alongRow : { true, false }) {
                    Vector3i previous(-1, -1, -1);
                    int problems = 0;
                    std::string first;
                    for (int i = -60; i <= 60; ++i) {
                        const int x = alongRow ? cx + i : cx, y = alongRow ? cy : cy + i;
                        const Vector3i pixel = view->viewToImagePixel(Vector3i(x, y, 0));
                        ASSERT_EQ(pixel.z, 0);
                        std::string problem = nearestPixelProblem(*view, *image, rayAt(x, y), pixel, full ? 0.0 : 0.5);
                        const unsigned int colour = colours[codes[pixel.x + static_cast<size_t>(image->getWidth()) * pixel.y]];
                        const QRgb expected = colour == 0 ? 0x400000u : colour & 0xFFFFFFu;
                        if ((view->image.pixel(x, y) & 0xFFFFFFu) != expected)
                            problem = "the picture shows another pixel";
                        if (previous.z == 0) {
                            const int columnStep = ((view->perspectiveTurnColumn(pixel.x)
                                                        - view->perspectiveTurnColumn(previous.x))
                                                          % turn
                                                      + turn)
                                % turn;
                            const int rowStep = pixel.y - previous.y;
                            if (alongRow && (columnStep > 2 || std::abs(rowStep) > 1))
                                problem = "the columns step by " + std::to_string(columnStep) + ", the rows by "
                                    + std::to_string(rowStep);
                            if (!alongRow && (columnStep != 0 || rowStep < 0 || rowStep > 2))
                                problem = "the rows step by " + std::to_string(rowStep) + ", the columns by "
                                    + std::to_string(columnStep);
                        }
                        if (!problem.empty() && problems++ == 0)
                            first = "widget " + std::to_string(x) + ", " + std::to_string(y) + " reads "
                                + std::to_string(pixel.x) + ", " + std::to_string(pixel.y) + ": " + problem;
                        previous = pixel;
                    }
                    EXPECT_EQ(problems, 0) << (alongRow ? "middle row: " : "middle column: ") << first;
                }
            }
}

// The flat view of the sample scan, whose one revolution fills only the
// panorama's first half: scrolled as far right as the user can, and centred
// on the panorama's middle column, every pixel of the middle row shows the
// scan's own grey of the column and row it reads, and the columns run on
// from pixel to pixel by the zoom, without a gap, a jump or an empty part.
TEST_F(SphereViewInProgram, TheFlatViewShowsTheScanAcrossItsWidth)
{
    ASSERT_EQ(view->viewMode, 1) << "a scan opens in the flat view";
    BubbleImage* image = view->getBubbleImage();
    ScannerScan* scan = viewer->getScan();
    ASSERT_NE(scan->lookupBuffer, nullptr);
    const int turn = scan->getWidth();
    ASSERT_LT(turn, image->getWidth()) << "the sample's turn fills part of its panorama";
    const std::vector<unsigned int>& colours = view->getColourTable();
    for (const double zoom : { 1.0, 2.0 })
        for (const int centre : { image->getWidth() / 2, turn / 2, -1 }) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + ", centre column " + std::to_string(centre));
            view->zoom = zoom;
            view->gridDirty = true;
            view->centreOn(centre < 0 ? 0 : centre, image->getHeight() / 2);
            // -1: the view scrolled right by the arrow steps until it stops.
            for (int last = -1; centre < 0 && last != view->centreColumn;) {
                last = view->centreColumn;
                view->scrollHorizontally(16);
            }
            ASSERT_TRUE(orvtest::waitFor([this] { return settled() && !view->gridDirty; })) << "the picture drawn";
            ASSERT_FALSE(view->image.isNull());
            const int z = view->wholeZoom();
            const int y = view->viewHeight / 2;
            int wrong = 0, gaps = 0, previous = -1;
            std::string first;
            for (int x = 1; x < view->viewWidth - 1; ++x) {
                const Vector3i pixel = view->viewToImagePixel(Vector3i(x, y, 0));
                ASSERT_EQ(pixel.z, 0);
                ASSERT_LT(pixel.x, turn) << "widget column " << x << " reads a column the scan does not hold";
                const int column = pixel.x / z * z, row = pixel.y / z * z;
                const unsigned char code = scan->lookupBuffer[scan->getSecondIntensity(column, row) / 64];
                const QRgb shown = view->image.pixel(x, y) & 0xFFFFFFu;
                // Black is drawn dark red, as the view draws it.
                const QRgb expected = colours[code] == 0 ? 0x400000u : colours[code] & 0xFFFFFFu;
                if (shown != expected) {
                    if (first.empty())
                        first = "widget column " + std::to_string(x) + " image column " + std::to_string(column);
                    ++wrong;
                }
                if (previous >= 0 && pixel.x - previous != static_cast<int>(zoom))
                    ++gaps;
                previous = pixel.x;
            }
            EXPECT_EQ(wrong, 0) << first;
            EXPECT_EQ(gaps, 0);
        }
}

// The flat view at a factor of two and four, its centre on an odd column
// and on rows that the view must keep inside the image (at the top, at the
// bottom) or not: a pick answers the pixel the picture shows there, one of
// the pixels the factor shows, also after the render moved the centre row.
TEST_F(SphereViewInProgram, TheFlatViewPicksThePixelItDraws)
{
    ASSERT_EQ(view->viewMode, 1) << "a scan opens in the flat view";
    BubbleImage* image = view->getBubbleImage();
    const std::vector<unsigned int>& colours = view->getColourTable();
    const unsigned char* codes = image->getCodes();
    for (const double zoom : { 2.0, 4.0 })
        for (const int row : { 3, image->getHeight() / 2 + 1, image->getHeight() - 4 }) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + ", centre row " + std::to_string(row));
            view->zoom = zoom;
            view->gridDirty = true;
            view->centreOn(301, row);
            ASSERT_TRUE(orvtest::waitFor([this] { return settled() && !view->gridDirty; })) << "the picture drawn";
            ASSERT_FALSE(view->image.isNull());
            const int z = view->wholeZoom();
            int wrong = 0;
            std::string first;
            for (int i = 1; i < view->viewWidth + view->viewHeight - 2; ++i) {
                const bool alongRow = i < view->viewWidth - 1;
                const int x = alongRow ? i : view->viewWidth / 2;
                const int y = alongRow ? view->viewHeight / 2 : i - view->viewWidth + 2;
                if (y >= view->viewHeight)
                    continue;
                const Vector3i pixel = view->viewToImagePixel(Vector3i(x, y, 0));
                ASSERT_EQ(pixel.z, 0);
                const unsigned int colour = colours[codes[pixel.x + static_cast<size_t>(image->getWidth()) * pixel.y]];
                const QRgb expected = colour == 0 ? 0x400000u : colour & 0xFFFFFFu;
                if ((view->image.pixel(x, y) & 0xFFFFFFu) != expected || pixel.x % z != 0 || pixel.y % z != 0) {
                    if (wrong++ == 0)
                        first = "widget " + std::to_string(x) + ", " + std::to_string(y) + " reads "
                            + std::to_string(pixel.x) + ", " + std::to_string(pixel.y);
                }
            }
            EXPECT_EQ(wrong, 0) << first;
        }
}

TEST_F(SphereViewInProgram, TheFactorBoxGivesThePictureItsWindowBack)
{
    ASSERT_EQ(view->viewMode, 1) << "a scan opens in the flat view";
    // The flat view shows the columns of the scan's turn.
    const int imageWidth = view->flatColumnCount();
    const int imageHeight = view->getBubbleImage()->getHeight();
    const int roomWidth = view->viewWidth, roomHeight = view->viewHeight;
    ASSERT_GT(roomWidth, 100);
    const struct {
        const char* away;
        const char* back;
    } cases[] = { { "8", "1" }, { "16", "1" }, { "16", "2" }, { "8", "2" }, { "32", "1" }, { "4", "2" }, { "2", "1" },
        { "16", "8" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.away) + " then " + c.back);
        chooseFactor(c.away);
        chooseFactor(c.back);
        const double factor = std::atof(c.back);
        // The whole window, unless the image at that factor is smaller.
        const int width = std::min(roomWidth, static_cast<int>(imageWidth / factor));
        const int height = std::min(roomHeight, static_cast<int>(imageHeight / factor));
        EXPECT_EQ(view->viewWidth, width);
        EXPECT_EQ(view->viewHeight, height);
        EXPECT_EQ(view->drawingArea->width(), width);
        EXPECT_EQ(view->drawingArea->height(), height);
    }
}
