/*
 * Supplies canvas tests with synthetic scans, recorded picks and simulated input. Intensity, range
 * and point of a pixel are formulas of its column and row; both scan types are filled from them,
 * so a test can recompute what any pixel should hold. Mouse and key events are delivered directly
 * to the widget, and settle() then runs the work they posted. The pick lists are static, so they
 * are shared by all hook objects and keep their contents between them.
 */
#include "CanvasFixture.h"

#include "view2d/scroll_c.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

std::vector<std::string> RecordingTwoDHooks::picks;
std::vector<void*> RecordingTwoDHooks::pickObjects;

void RecordingTwoDHooks::enableImageWindowActions(bool enable, bool) { imageActionsEnabled = enable; }

void RecordingTwoDHooks::pick(void* object, const char* text)
{
    // Both lists grow together, so equal indexes belong to the same pick. The text is copied and
    // must not be null.
    picks.emplace_back(text);
    pickObjects.push_back(object);
}

// Hands out distinct addresses to compare, never to dereference. Numbers wrap at 8, so 0 and 8
// give the same view; n must not be negative.
threeDrawClass_c* fakeView(int n)
{
    static char views[8];
    return reinterpret_cast<threeDrawClass_c*>(&views[n % 8]);
}

namespace canvastest {

// Unequal steps expose swapped axes: column 2, row 1 gives 1023, but column 1, row 2 gives 1037.
int intensityAt(int column, int row) { return 1000 + column * 3 + row * 17; }

int rangeAt(int column, int row) { return 2000 + column * 5 + row * 11; }

Vector3f pointAt(int column, int row)
{
    return Vector3f(0.5f + column * 0.01f, -0.25f + row * 0.02f, 3.0f + column * 0.001f);
}

std::unique_ptr<XYZimScan> makeXyzimScan(int columns, int rows)
{
    auto scan = std::make_unique<XYZimScan>();
    scan->setFileName("scans/fixture.XYZim");
    if (!scan->allocateImage(columns, rows, true, true, true))
        return nullptr;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Layers are stored row by row: with 10 columns, column 3 of row 2 is index 23.
            const size_t i = static_cast<size_t>(r) * columns + c;
            scan->intensityLayer()[i] = static_cast<uint16_t>(intensityAt(c, r));
            scan->rangeLayer()[i] = static_cast<uint16_t>(rangeAt(c, r));
            scan->xyzLayer()[i] = pointAt(c, r);
        }
    scan->computeIntensityLimits(0);
    scan->setStatus(0);
    return scan;
}

MemoryScannerScan::MemoryScannerScan(int columns, int rows)
{
    width = columns;
    height = rows;
    hasIntensityFlag = 1;
    hasRangeFlag = 1;
    intensity.createRaw(columns, rows, 0);
    range.createRaw(columns, rows, 0);
    // A line here is one image column, so the buffer holds one value per row.
    std::vector<uint16_t> values(static_cast<size_t>(rows));
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r)
            values[size_t(r)] = static_cast<uint16_t>(intensityAt(c, r));
        intensity.setLine(c, values.data());
        for (int r = 0; r < rows; ++r)
            values[size_t(r)] = static_cast<uint16_t>(rangeAt(c, r));
        range.setLine(c, values.data());
    }
    pointProvider = static_cast<PointProvider>(&MemoryScannerScan::syntheticPoint);
    combinedMask.create("memory", DrawMask, columns, rows);
}

// Fractions are cut off, so column 2.9 gives the point of column 2. It never reports a missing
// point.
bool MemoryScannerScan::syntheticPoint(float column, float row, Vector3f& out)
{
    out = pointAt(static_cast<int>(column), static_cast<int>(row));
    return true;
}

void MemoryScannerScan::setPose(const Vector3d& position, const Vector3d& orientation)
{
    hasScannerPoseFlag = 1;
    for (int i = 0; i < 3; ++i) {
        scannerPosition[i] = static_cast<float>(i == 0 ? position.x : i == 1 ? position.y : position.z);
        scannerOrientation[i] = static_cast<float>(i == 0 ? orientation.x : i == 1 ? orientation.y : orientation.z);
    }
}

// at is in viewport coordinates. buttons is the state after the event, so a release of the only
// held button passes none.
void sendMouse(scroll_c& canvas, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QWidget* viewport = canvas.viewport();
    QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

void dragLeft(scroll_c& canvas, const QPoint& from, const QPoint& to)
{
    sendMouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void sendKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, QEvent::Type type)
{
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(&widget, &event);
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // processEvents() leaves deleteLater() objects alone, so they are flushed explicitly. The
        // rounds repeat because handling one event may post another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace canvastest
