/*
 * Sets up tests that show one scan in a real OpenGL view: SetUp writes a small scan file, opens
 * it, and attaches it to a view once its widget is ready. The helpers link scan and picture:
 * drawnScanPoints gives positions, projectScanPoint turns one into a pixel, and litNear looks for
 * something drawn around that pixel in the grabbed image. The view gets only a plain pointer to
 * the scan, which the fixture owns, so TearDown deletes the view first.
 */
#include "tests/view3d/SingleViewFixture.h"

#include "model/ScanNodeFixture.h"

#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawSceneHooks.h"

#include "math/MatFunctions.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "services/GlobalVariables.h"
#include "support/WaitFor.h"

#include <QCoreApplication>

#include <GL/glu.h>

#include <algorithm>

namespace {

// out = a x b, both kept column by column as OpenGL keeps them (which is
// b x a read row by row).
void multiply(const double* a, const double* b, double* out)
{
    // The product is built in a scratch array so that out may be the same array as a or b, as
    // projectScanNodePoint needs when it updates modelView in place.
    double m[16];
    matMul(4, 4, 4, b, a, m);
    std::copy(m, m + 16, out);
}

} // namespace

bool waitForGl(threeDrawClass_c& view)
{
    // A valid context isn't enough: the sizes the widget has recorded must also match its actual
    // Qt size, or a test could work with the size from before a resize.
    return orvtest::waitFor([&view] {
        OglClassP* widget = view.getWidget();
        return widget && widget->isValid() && view.getGlFlag() && widget->getWidth() == widget->width()
            && widget->getHeight() == widget->height();
    });
}

ViewAnswersInstalled::ViewAnswersInstalled()
{
    setSceneViewLayer(&threeDrawViewLayer());
}

ViewAnswersInstalled::~ViewAnswersInstalled()
{
    // Sets no layer at all rather than the one before, so these objects can't be nested: the inner
    // one would end the outer one's effect.
    setSceneViewLayer(nullptr);
}

// The caller owns the view returned. On failure the test is marked as failed and null comes back,
// so callers must check for it.
threeDrawSingle_c* openSingleScanView(const std::string& modelFileName)
{
    auto* view = new threeDrawSingle_c(nullptr);
    view->setModelFileName(modelFileName.c_str());
    view->setTitle(nullptr);
    if (!waitForGl(*view)) {
        ADD_FAILURE() << "no GL context for the view";
        delete view;
        return nullptr;
    }
    return view;
}

void flushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void SingleScanViewTest::SetUp()
{
    ASSERT_TRUE(home.isValid());
    gv = new GlobalVariables;
    gv->loadOptions();
    scanPath = home.file("scans/room.qjc");
    ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(scanPath), 24, 16));
    scan = std::make_unique<ScannerScan>();
    ASSERT_EQ(27, scan->openScan(scanPath, {}, false, 24.0f));

    view = new threeDrawSingle_c(nullptr);
    view->setModelFileName(scanPath.c_str());
    view->addSubsampleCombo();
    view->setTitle(nullptr);
    ASSERT_TRUE(waitForGl(*view)) << "no GL context for the view";
    view->attachScannerScan(scan.get());
    view->redraw();
}

void SingleScanViewTest::TearDown()
{
    delete view;
    view = nullptr;
    // Objects given to deleteLater go only when their event is handled, so the queue is flushed
    // while the scan still exists.
    flushDeferredDeletes();
    scan.reset();
    delete gv;
    gv = nullptr;
}

void SingleScanViewTest::lookAtScan()
{
    view->setGlobalEyePosn(0, -4, 1.5);
    view->lookAt(Vector3d(0, 1, 0), Vector3d(0, 0, 1));
    view->redraw();
}

QImage SingleScanViewTest::picture() { return view->getWidget()->grabFramebuffer(); }

// Gives the pixel, with y from the top, where a point in the scan node's own coordinates is drawn.
// False means it can't be seen; x and y are left untouched only if gluProject itself fails.
bool projectScanNodePoint(threeDrawSingle_c& view, const Vector3d& p, int& x, int& y)
{
    double modelView[16];
    double rotation[16];
    double translation[16];
    view.getRotationMatrix(rotation);
    view.getTranslationMatrix(translation);
    multiply(rotation, translation, modelView);
    ImageNode* node = view.getOwnScanNode();
    // From the outermost node to the innermost, so that a point meets the scan node's translation
    // first and the view's rotation last.
    for (RotVkNode* n : { view.getBaseNode(), node->getParentNode(), static_cast<RotVkNode*>(node)}) {
        multiply(modelView, n->getRotationMatrix(), modelView);
        multiply(modelView, n->getTranslationMatrix(), modelView);
    }
    GLdouble wx = 0, wy = 0, wz = 0;
    if (gluProject(p.x, p.y, p.z, modelView, view.getProjectionMatrix(), view.getViewport(), &wx, &wy, &wz)
        != GL_TRUE)
        return false;
    const int* port = view.getViewport();
    x = int(wx);
    // gluProject counts y from the bottom, images from the top: with a height of 200, a wy of 0.4
    // becomes row 199.
    y = port[3] - 1 - int(wy);
    return wz > 0 && wz < 1 && x >= 0 && y >= 0 && x < port[2] && y < port[3];
}

bool SingleScanViewTest::projectScanPoint(const Vector3d& p, int& x, int& y)
{
    return projectScanNodePoint(*view, p, x, y);
}

std::vector<Vector3d> SingleScanViewTest::drawnScanPoints()
{
    std::vector<Vector3d> points;
    const CartImage& overview = scan->getOverview();
    for (int j = 0; j < overview.nRows; ++j)
        for (int i = 0; i < overview.nCols; ++i)
            if (scan->isPixelValid(overview.originRow + j * overview.rowStep, overview.originCol + i * overview.colStep))
                points.emplace_back(overview.cells[i + j * overview.nCols]);
    return points;
}

// Looks at the 3 x 3 pixels around the position, which allows for a point rasterised one pixel
// off. Pixels outside the image are skipped, so positions on the border are fine.
bool SingleScanViewTest::litNear(const QImage& image, int x, int y)
{
    const QRgb background = qRgb(0, 102, 153);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (px >= 0 && py >= 0 && px < image.width() && py < image.height()
                && (image.pixel(px, py) & 0xffffff) != (background & 0xffffff))
                return true;
        }
    return false;
}
