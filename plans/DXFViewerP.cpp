/*
 * Loads a DXF plan, narrows down its extents, and shows, navigates and prints it. popUp goes
 * through createHiddenQGL, which reads the file into an off-screen view, searches the extents by
 * drawing and inspecting pixels, and hands the drawing to the widget. On screen, paintGL centres a
 * window on the plan; mouse and keys change pan, zoom or page grid and ask for an update. Printing
 * reads the file again for each page. The view scale, in file units per pixel, links these steps,
 * and the window corners are set before each plot.
 */
#include "plans/DXFViewerP.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFPixmapView.h"
#include "plans/DXFReader.h"
#include "plans/DXFViewer.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "plans/DXFMessages.h"
#include "services/Messages.h"
#include "services/Progress.h"
#include "services/SaveFile.h"

#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSaveFile>
#include <QTimerEvent>
#include <QWheelEvent>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// While the start hook is null, startProgress leaves progressActive false, and loading goes on
// without a progress display.
DxfViewerProgressStart progressStartHook = nullptr;
DxfViewerProgressStep progressStepHook = nullptr;
DxfViewerProgressEnd progressEndHook = nullptr;

std::string coordinatesText(float x, float y)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", static_cast<double>(x), static_cast<double>(y));
    return text;
}

// The page's file: the chosen name with its extension (after the last "."
// of the file part) replaced by the page number and ".png".
std::string pageFileName(const std::string& chosen, int page)
{
    const std::size_t slash = chosen.find_last_of("/\\");
    const std::size_t dot = chosen.find_last_of('.');
    // A dot counts as the start of an extension only after the last separator: "out/house.png"
    // with page 3 becomes "out/house3.png", while "plans.v2/house" with page 0 becomes
    // "plans.v2/house0.png".
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasDot ? chosen.substr(0, dot) : chosen) + std::to_string(page) + ".png";
}

} // namespace

void setDxfViewerProgressStartHook(DxfViewerProgressStart hook) { progressStartHook = hook; }
void setDxfViewerProgressStepHook(DxfViewerProgressStep hook) { progressStepHook = hook; }
void setDxfViewerProgressEndHook(DxfViewerProgressEnd hook) { progressEndHook = hook; }
bool dxfViewerProgressInstalled() { return progressStartHook && progressStepHook && progressEndHook; }

DXFReader& dxfPlanReader()
{
    // Made once and kept for the rest of the run: destroying it at exit
    // would touch GL state after the application has gone.
    if (!currentDxfReader) {
        // The new pointer is not stored here; the return below relies on the constructor having
        // set currentDxfReader.
        if (!new (std::nothrow) DXFReader()) {
            reportOutOfMemory();
            logStream() << "DXFViewerP::initialiseMembers ==> Out of memory: cannot create DXFReader!" << std::endl;
        }
    }
    return *currentDxfReader;
}

// ---- construction ----

DXFViewerP::DXFViewerP(bool pixmap, QWidget* parent)
    : QOpenGLWidget(parent)
{
    initialiseMembers(pixmap, parent);
}

void DXFViewerP::initialiseMembers(bool pixmap, QWidget* parent)
{
    dxfPlanReader();
    pixmapMode = pixmap;
    parentWidget = parent;
    if (pixmapMode)
        resize(120, 120);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

DXFViewerP::~DXFViewerP()
{
    if (drawing) {
        // The widget's context has to be current for glDeleteLists, and the list goes before the
        // drawing that knows its number.
        if (!pixmapMode && context())
            makeCurrent();
        if (context() && drawing->getListId() > 0)
            glDeleteLists(static_cast<GLuint>(drawing->getListId()), 1);
        drawing.reset();
        if (context())
            doneCurrent();
    }
    endProgress();
    if (owner && !printing)
        owner->releaseContext();
}

void DXFViewerP::adoptDrawing(std::unique_ptr<DXFDrawing> d)
{
    drawing = std::move(d);
    // The drawing was read for the off-screen view, which ends with createHiddenQGL, so it has to
    // be pointed at this widget.
    if (drawing)
        drawing->setViewer(this);
}

void DXFViewerP::setPages(int across, int down)
{
    // At least one page each way: fitToPages divides by pagesDown, and a count of zero would make
    // the print scale zero, which is a divisor too.
    pagesAcross = std::max(1, across);
    pagesDown = std::max(1, down);
}

// ---- loading ----

void DXFViewerP::startProgress(const std::string& displayName)
{
    progressActive = false;
    // A result other than 0 means that no display was started; stepProgress and endProgress then
    // do nothing.
    if (progressStartHook && progressStartHook("Loading " + displayName, 50, true, &progressBox, false) == 0) {
        progressActive = true;
        progressTotal = 50;
        progressStep = 0;
    }
}

void DXFViewerP::stepProgress()
{
    if (!progressActive)
        return;
    if (progressStepHook)
        progressStepHook(static_cast<ProgressMeter*>(progressBox), static_cast<unsigned>(progressStep),
            progressTotal, true);
    ++progressStep;
}

void DXFViewerP::widenProgress(int extra)
{
    // The total grows only once the step count has passed it: step 51 of 50 with an extra of 10
    // makes the total 60.
    if (progressStep > progressTotal)
        progressTotal += extra;
}

void DXFViewerP::setProgressTotal(int total) { progressTotal = total; }

void DXFViewerP::endProgress()
{
    // Makes a second call harmless; the destructor calls this whether or not a load is under way.
    if (!progressActive)
        return;
    if (progressEndHook)
        progressEndHook(static_cast<ProgressMeter*>(progressBox));
    progressActive = false;
    progressBox = nullptr;
    progressTotal = progressStep = 0;
}

int DXFViewerP::popUp(const std::string& fileName, const std::string& displayName, bool extentsKnown,
    const Vector3f& blhc, const Vector3f& trhc)
{
    loaded = false;
    // Copies, because createHiddenQGL overwrites its corners with the extents it finds, while the
    // caller's corners are still needed for the window below.
    Vector3f bl = blhc, tr = trhc;
    int listId = 0;
    const int status = createHiddenQGL(fileName, displayName, extentsKnown, bl, tr, listId);
    if (status != 0)
        return status;
    // These corners hold only until the first paint, when drawOnScreen works out new ones from the
    // centre and scale.
    drawing->setWindowMinEdgeCorner(blhc);
    drawing->setWindowMaxEdgeCorner(trhc);
    drawing->setListId(listId);
    loaded = true;
    update();
    return 0;
}

int DXFViewerP::createHiddenQGL(const std::string& fileName, const std::string& displayName, bool extentsKnown,
    Vector3f& blhc, Vector3f& trhc, int& listId)
{
    DXFReader& reader = dxfPlanReader();
    // The display list compiled in this view's context outlives the view and can be called by the
    // widget, because the contexts share their lists.
    DXFPixmapView hidden(120, 120);
    if (!hidden.isValid()) {
        logStream() << "DXFViewerP::createHiddenQGL ==> Cannot make an off-screen GL view." << std::endl;
        return -5;
    }
    std::unique_ptr<DXFDrawing> read(new (std::nothrow) DXFDrawing(fileName, 1.0f));
    if (!read) {
        reportOutOfMemory();
        logStream() << "DXFViewerP::createHiddenQGL ==> Memory allocation failure when attempting to create new "
                       "DXFDrawing."
                    << std::endl;
        return -4;
    }
    // Has to come before the reading: without a current context list numbers are merely counted
    // and nothing can be compiled.
    hidden.makeCurrent();
    startProgress(displayName);
    int readStatus = 0;
    const int status = readDxfPlan(reader, hidden, *read, false, &readStatus);
    // The reader is kept for the whole run and the off-screen view is not, so the reader must not
    // hold on to it.
    reader.setViewer(nullptr);
    if (status != 0) {
        endProgress();
        if (status == -3)
            logStream() << "DXFViewerP::createHiddenQGL ==> Problem with characters set parser!!" << std::endl;
        else if (status == -1)
            logStream() << "Cannot open the Dxf file. (Error status = " << readStatus << ")" << std::endl;
        else
            logStream() << "Failure attempting to read Dxf file. (Error status = " << readStatus << ")"
                        << std::endl;
        // A reading that failed part way may already have taken a list; it is freed while the
        // off-screen view still exists.
        if (read->getListId() > 0)
            glDeleteLists(static_cast<GLuint>(read->getListId()), 1);
        return status;
    }
    stepProgress();

    bool known = extentsKnown;
    if (!extentsKnown) {
        // Starts with the width of the file's own extents across the 120 pixels: a width of 2400
        // gives 20 units per pixel.
        read->setViewScale((read->getMaxEdgeCorner().x - read->getMinEdgeCorner().x) / 120.0f);
        known = GXLPixmapFindExtents(hidden, *read, blhc, trhc, nullptr, this) == 1;
        if (!known)
            dxfViewerMessage(formatMessage("Plan \"%s\" has unknown extents.\nFor viewing, please zoom into the Plan "
                                      "manually.",
                            displayName.c_str()),
                MessageInformation);
    }
    // The corners now hold the caller's extents, the measured ones or, after a failed search, the
    // ones the file gave, so they can be set in each case.
    read->setMinEdgeCorner(blhc);
    read->setMaxEdgeCorner(trhc);
    read->setExtentsKnown(known);
    listId = read->getListId();
    adoptDrawing(std::move(read));
    endProgress();
    return 0;
}

// ---- the extents search ----

namespace {

// Working state of one extents search: it draws into the off-screen view, finds the lit pixels and
// turns their box back into file coordinates. render has to run before pixels are tested, since
// the pixel pointer is null until then, and boundingBox before boxToExtents, blowUp and
// wideEnough, which use its rows and columns.
class ExtentsSearch {
public:
    ExtentsSearch(DXFPixmapView& v, DXFDrawing& d, DxfExtentsSearch& r, DXFViewerP* p)
        : view(v)
        , drawing(d)
        , result(r)
        , progress(p)
        , W(v.width())
        , H(v.height())
    {
    }

    // Draws the drawing around the middle of its extents and reads the
    // frame back.
    void render()
    {
        ++result.renders;
        const Vector3f c = drawing.getExtentsCentre();
        // Half the scale times the pixel count is half the window: 120 pixels at 20 units per
        // pixel reach 1200 units to each side of the centre.
        const double h = drawing.getViewScale() * 0.5;
        drawing.setWindowMinEdgeCorner(Vector3f(float(c.x - W * h), float(c.y - H * h), 0));
        drawing.setWindowMaxEdgeCorner(Vector3f(float(c.x + W * h), float(c.y + H * h), 0));
        view.makeCurrent();
        drawing.plotFromGLList(false);
        pixels = &view.readPixels();
    }

    bool drawn(int column, int row) const
    {
        if (column < 0 || row < 0 || column >= W || row >= H)
            return false;
        const unsigned char* p = pixels->data() + (static_cast<std::size_t>(row) * W + column) * 4;
        // Each pixel takes four bytes. It counts as drawn when one of its first three is not zero,
        // so black is background and the fourth byte does not matter.
        return (p[0] | p[1] | p[2]) != 0;
    }

    bool anyDrawn(int c0, int c1, int r0, int r1) const
    {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (drawn(c, r))
                    return true;
        return false;
    }

    bool ringHit() const
    {
        const int cx = W / 2, cy = H / 2;
        // Four strips of 4 by 11 pixels cover, without overlap, the square ring 4 to 7 pixels from
        // the centre. The inner 7 by 7 pixels are left out, so a speck in the very middle does not
        // end the zooming.
        return anyDrawn(cx - 7, cx - 4, cy - 3, cy + 7) || anyDrawn(cx - 3, cx + 7, cy + 4, cy + 7)
            || anyDrawn(cx + 4, cx + 7, cy - 7, cy + 3) || anyDrawn(cx - 7, cx + 3, cy - 7, cy - 4);
    }

    // The box of drawn pixels; false when nothing is drawn.
    bool boundingBox()
    {
        // The limits start crossed so that the first drawn pixel pulls them in. With nothing drawn
        // they stay crossed, and the result false tells the caller not to use them.
        minColumn = W - 1;
        maxColumn = 0;
        minRow = H - 1;
        maxRow = 0;
        bool any = false;
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c)
                if (drawn(c, r)) {
                    any = true;
                    minColumn = std::min(minColumn, c);
                    maxColumn = std::max(maxColumn, c);
                    minRow = std::min(minRow, r);
                    maxRow = std::max(maxRow, r);
                }
        return any;
    }

    void boxToExtents()
    {
        const Vector3f wc = drawing.getWindowCentre();
        const double s = drawing.getViewScale();
        // Converts pixels by their distance from the middle of the view: with a centre x of 100,
        // scale 2 and 120 columns, column 30 becomes 40 and column 90 becomes 160. The new extents
        // move the centre, so the render below shows the drawing recentred at the same scale.
        const Vector3f bl(float(wc.x + s * (minColumn - W / 2)), float(wc.y + s * (minRow - H / 2)), 0);
        const Vector3f tr(float(wc.x + s * (maxColumn - W / 2)), float(wc.y + s * (maxRow - H / 2)), 0);
        drawing.setMinEdgeCorner(bl);
        drawing.setMaxEdgeCorner(tr);
        render();
    }

    void blowUp(double margin)
    {
        const int width = maxColumn - minColumn, height = maxRow - minRow;
        const double size = width > height ? width : height;
        const double d = width > height ? W : H;
        // Scales the longer side of the box to 1/margin of the view: a box 60 pixels wide in 120
        // with margin 1.2 multiplies the scale by 0.6, and the box then takes 100 pixels.
        drawing.setViewScale(float(drawing.getViewScale() * size * margin / d));
        render();
    }

    bool withinLimits(float s0, const Vector3f& emin, const Vector3f& emax) const
    {
        const Vector3f& wmin = drawing.getWindowMinEdgeCorner();
        const Vector3f& wmax = drawing.getWindowMaxEdgeCorner();
        // The search may only narrow things down: it must not end coarser than the starting scale
        // or with a window reaching outside the extents it began with.
        return !(drawing.getViewScale() > s0 || wmin.x < emin.x || wmin.y < emin.y || wmax.x > emax.x
            || wmax.y > emax.y);
    }

    void advance()
    {
        if (!progress)
            return;
        progress->widenProgress(10);
        progress->stepProgress();
    }

    // In a box of 10 pixels or less, one pixel is a tenth of the size or more, too coarse to take
    // the extents from.
    bool wideEnough() const { return maxColumn - minColumn > 10 || maxRow - minRow > 10; }

    DXFPixmapView& view;
    DXFDrawing& drawing;
    DxfExtentsSearch& result;
    DXFViewerP* progress;
    const int W, H;
    const std::vector<unsigned char>* pixels = nullptr;
    int minColumn = 0, maxColumn = 0, minRow = 0, maxRow = 0;
};

} // namespace

int DXFViewerP::GXLPixmapFindExtents(DXFPixmapView& view, DXFDrawing& drawing, Vector3f& blhc, Vector3f& trhc,
    DxfExtentsSearch* search, DXFViewerP* progressOwner)
{
    // Stands in when the caller wants no record of the search, so the code below can write to
    // result in either case.
    DxfExtentsSearch own;
    DxfExtentsSearch& result = search ? *search : own;
    result = DxfExtentsSearch();
    ExtentsSearch s(view, drawing, result, progressOwner);
    const float s0 = drawing.getViewScale();
    // Copies, since boxToExtents overwrites the drawing's corners; they serve as limits and are
    // put back by fail.
    const Vector3f emin = drawing.getMinEdgeCorner(), emax = drawing.getMaxEdgeCorner();
    int outerLoop = 0, innerLoop = 0;

    // Puts the drawing's extents and scale back as they were and gives the caller the starting
    // corners. As on success, only x and y are replaced and the caller's z stays.
    auto fail = [&](const char* phase) {
        result.failedPhase = phase;
        drawing.setMinEdgeCorner(emin);
        drawing.setMaxEdgeCorner(emax);
        drawing.setViewScale(s0);
        blhc = Vector3f(emin.x, emin.y, blhc.z);
        trhc = Vector3f(emax.x, emax.y, trhc.z);
        logStream() << "DXFViewerP::GXLPixmapFindExtents() ==> Failed during PHASE " << phase << " (outerLoop "
                    << outerLoop << ", innerLoop " << innerLoop << ") for file " << drawing.getFileName()
                    << ". PLEASE REPORT THIS MESSAGE TO Q+J UK SUPPORT. THANK YOU." << std::endl;
        return 0;
    };

    // Phase 1 zooms in on the middle until something reaches the ring, recentres on the box of
    // what was drawn, and repeats until that box is more than 10 pixels across. The phases after
    // it enlarge the box to nearly fill the view and measure it again, twice, for finer corners.
    for (outerLoop = 0;;) {
        for (innerLoop = 0;;) {
            s.advance();
            drawing.setViewScale(drawing.getViewScale() * 0.7f);
            s.render();
            // An empty drawing would never reach the ring; the cap ends the loop on the 161st
            // step, before the ring is tested.
            if (++innerLoop > 160)
                return fail("1A");
            if (s.ringHit())
                break;
        }
        // The result is not needed: ringHit has just shown that something is drawn.
        s.boundingBox();
        s.boxToExtents();
        // The scale is not put back between rounds, so the next one zooms on from here around the
        // new centre. The eleventh round fails even if its box is wide enough.
        if (++outerLoop > 10)
            return fail("1B");
        if (s.wideEnough())
            break;
    }

    if (progressOwner) {
        // Four steps are left, the one taken here and the three calls of advance below, so the
        // display ends exactly at its total.
        progressOwner->setProgressTotal(progressOwner->getProgressStep() + 4);
        progressOwner->stepProgress();
    }
    s.blowUp(1.2);
    if (!s.withinLimits(s0, emin, emax))
        return fail("2");

    s.advance();
    s.render();
    if (!s.boundingBox())
        return fail("3");
    s.boxToExtents();
    if (!s.withinLimits(s0, emin, emax))
        return fail("3");

    s.advance();
    s.blowUp(1.1);
    if (!s.withinLimits(s0, emin, emax))
        return fail("4");

    s.advance();
    s.render();
    if (!s.boundingBox())
        return fail("4");
    s.boxToExtents();
    blhc = Vector3f(drawing.getMinEdgeCorner().x, drawing.getMinEdgeCorner().y, blhc.z);
    trhc = Vector3f(drawing.getMaxEdgeCorner().x, drawing.getMaxEdgeCorner().y, trhc.z);
    return 1;
}

// ---- drawing ----

void DXFViewerP::initializeGL()
{
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // With GL_LEQUAL, something drawn later at the same depth shows over what is already there,
    // which matters in a flat plan.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void DXFViewerP::paintGL() { dxfOGLDraw(); }

namespace {

Vector3f viewCentreOf(DXFViewerP& widget, DXFDrawing& drawing, const Vector3f& pan)
{
    Vector3f c = drawing.getExtentsCentre();
    DXFViewer* owner = widget.getOwnerViewer();
    if (widget.isPixmapMode() || !owner)
        return c;
    // The pan is held in units divided by the floor plan scale, so it is multiplied back here. For
    // a hooked plan the owner sets the centre instead; c starts as the extents centre in case the
    // owner leaves it unchanged.
    if (owner->isStandalone())
        return c + pan * drawing.getFloorPlanScale();
    owner->getViewpointCentre(c);
    return c;
}

} // namespace

void DXFViewerP::dxfOGLDraw()
{
    if (context() && QOpenGLContext::currentContext() != context())
        makeCurrent();
    if (!drawing || drawing->getListId() == -67) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    drawOnScreen(viewCentreOf(*this, *drawing, panOffset), width(), height());
}

void DXFViewerP::drawOnScreen(const Vector3f& c, int W, int H)
{
    // Kept so that it can be put back at the end, whatever the plotting and the overlays do to the
    // scale.
    const float s0 = drawing->getViewScale();
    const double h = s0 * 0.5;
    drawing->setWindowMinEdgeCorner(Vector3f(float(c.x - W * h), float(c.y - H * h), 0));
    drawing->setWindowMaxEdgeCorner(Vector3f(float(c.x + W * h), float(c.y + H * h), 0));
    const qreal ratio = devicePixelRatioF();
    // The viewport is in device pixels while the window is worked out from widget pixels: at a
    // ratio of 2, an 800 by 600 widget gets a 1600 by 1200 viewport showing the same part of the
    // plan.
    glViewport(0, 0, int(W * ratio), int(H * ratio));
    drawing->plotFromGLList(false);
    if (!pixmapMode && owner) {
        owner->drawExtraBits(false);
        owner->forgetOverlayLine();
    }
    if (showPageGrid)
        drawPageGrid(c);
    drawing->setViewScale(s0);
}

double DXFViewerP::computePrintScale() const
{
    const double w = std::max(1, width()), h = std::max(1, height());
    // Printed pixels per screen pixel. The smaller ratio makes the pages cover the whole widget:
    // two pages of 1280 by 905 side by side over 800 by 600 give 3.2 and about 1.51, so 1.51 is
    // used.
    return std::min(pagesAcross * pageWidthPixels / w, pagesDown * pageHeightPixels / h);
}

void DXFViewerP::pageWindow(const Vector3f& c, double t, int i, int j, Vector3f& bl, Vector3f& tr) const
{
    // Cut to whole pixels like the off-screen page in printScreenDraw, so that the grid and the
    // printed pages agree.
    const double W = int(pageWidthPixels), H = int(pageHeightPixels);
    const double nx = pagesAcross / 2.0, ny = pagesDown / 2.0;
    // Pages count from the lower left around the centre: with two across, W 1280 and t 0.5, page 0
    // runs from 640 left of the centre up to it, and page 1 from there to 640 right.
    bl = Vector3f(float(c.x - (nx - i) * W * t), float(c.y - (ny - j) * H * t), 0);
    tr = Vector3f(float(c.x - (nx - i - 1) * W * t), float(c.y - (ny - j - 1) * H * t), 0);
}

void DXFViewerP::drawPageGrid(const Vector3f& c)
{
    printScale = computePrintScale();
    // File units per printed pixel: a view scale of 3 and a print scale of 1.5 give 2.
    const double t = drawing->getViewScale() / printScale;
    const Vector3f& wmin = drawing->getWindowMinEdgeCorner();
    const Vector3f& wmax = drawing->getWindowMaxEdgeCorner();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(wmin.x, wmax.x, wmin.y, wmax.y, -1000000, 1000000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    for (int i = 0; i < pagesAcross; ++i)
        for (int j = 0; j < pagesDown; ++j) {
            Vector3f bl, tr;
            pageWindow(c, t, i, j, bl, tr);
            glBegin(GL_LINE_LOOP);
            glVertex3f(bl.x, bl.y, 0);
            glVertex3f(tr.x, bl.y, 0);
            glVertex3f(tr.x, tr.y, 0);
            glVertex3f(bl.x, tr.y, 0);
            glEnd();
        }
}

void DXFViewerP::getCoordsFileUnits(int x, int y, float& fx, float& fy)
{
    if (!drawing) {
        fx = fy = 0;
        return;
    }
    const double s = drawing->getViewScale();
    if (!owner || owner->isStandalone()) {
        const Vector3f wc = drawing->getWindowCentre();
        // With y counted upward, a stand-alone plan gives absolute plan coordinates: scale 2,
        // width 800, pixel 500 and window centre 100 give 300. A hooked plan gets an offset from
        // the view centre instead.
        fx = float(s * (x - width() / 2.0) + wc.x);
        fy = float(s * (y - height() / 2.0) + wc.y);
        return;
    }
    // A hooked plan: the offset of the pixel from the view centre on the
    // horizontal plane, through the view's own projection.
    const double* iso = drawing->getViewMatrix(false);
    // With no view matrix there is no projection to undo, and the offset is the pixel distance
    // times the scale.
    if (!iso) {
        fx = float(s * (x - width() / 2));
        fy = float(s * (y - height() / 2));
        return;
    }
    const Vector3f& wmin = drawing->getWindowMinEdgeCorner();
    const Vector3f& wmax = drawing->getWindowMaxEdgeCorner();
    double model[16], projection[16];
    for (int k = 0; k < 16; ++k)
        model[k] = iso[k];
    // The matrix glOrtho would make for this window with depths from -1000000 to 1000000, stored
    // column by column as gluUnProject reads it. Building it here avoids asking GL, which needs a
    // current context.
    const double sx = 2.0 / (wmax.x - wmin.x), sy = 2.0 / (wmax.y - wmin.y), sz = -2.0 / 2000000.0;
    const double p[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, -(wmax.x + wmin.x) * sx / 2,
        -(wmax.y + wmin.y) * sy / 2, 0, 1};
    std::copy(p, p + 16, projection);
    const GLint viewport[4] = {0, 0, width(), height()};
    auto onPlane = [&](double px, double py, double& ox, double& oy) {
        double n[3], f[3];
        gluUnProject(px, py, 0, model, projection, viewport, &n[0], &n[1], &n[2]);
        gluUnProject(px, py, 1, model, projection, viewport, &f[0], &f[1], &f[2]);
        const double dz = f[2] - n[2];
        // Finds where the line through the pixel, from near to far point, meets z = 0: a near z of
        // 10 and a far z of -30 give t = 0.25. A line parallel to the plane keeps its near point.
        const double t = dz != 0 ? -n[2] / dz : 0;
        ox = n[0] + t * (f[0] - n[0]);
        oy = n[1] + t * (f[1] - n[1]);
    };
    double cx, cy, px, py;
    onPlane(width() / 2, height() / 2, cx, cy);
    onPlane(x, y, px, py);
    fx = float(px - cx);
    fy = float(py - cy);
}

// ---- navigation ----

void DXFViewerP::dxfOGLRepositionView(int x, int y)
{
    if (!drawing)
        return;
    // Dividing by the floor plan scale matches viewCentreOf, which multiplies by it: at view scale
    // 2 and floor plan scale 4, a pixel 100 right of the middle adds 50 to the pan, and the centre
    // moves by 200 file units.
    const float m = drawing->getViewScale() / drawing->getFloorPlanScale();
    panOffset.x += m * (x - width() / 2);
    panOffset.y += m * (y - height() / 2);
    if (owner)
        owner->repositionView(x, y, width(), height());
    update();
}

void DXFViewerP::dxfOGLRedirectView(int x, int y)
{
    float fx = 0, fy = 0;
    getCoordsFileUnits(x, y, fx, fy);
    if (owner)
        owner->redirectView(fx, fy);
    update();
}

QMenu* DXFViewerP::getContextMenu()
{
    // Made on first use and kept, so triggered is connected once and one choice gives one call.
    if (!contextMenu) {
        contextMenu = new QMenu(this);
        connect(contextMenu, &QMenu::triggered, this, &DXFViewerP::dxfOGLMenuSelect);
    }
    return contextMenu;
}

bool DXFViewerP::dxfOGLPopupMenu(int x, int y)
{
    QMenu* menu = getContextMenu();
    // Has to come before populateMenu, which adds its entries to this same menu.
    menu->clear();
    if (!owner || !owner->populateMenu(x, y, width(), height()))
        return false;
    // Here y counts upward but Qt counts downward, so it is turned round again: y 100 in a height
    // of 600 becomes 499.
    menu->popup(mapToGlobal(QPoint(x, height() - 1 - y)));
    return true;
}

void DXFViewerP::dxfOGLMenuSelect(QAction* action)
{
    if (!contextMenu || !owner)
        return;
    const int index = static_cast<int>(contextMenu->actions().indexOf(action));
    // An action that is not directly in this menu has index -1 and is not passed on.
    if (index >= 0)
        owner->menuSelect(index);
}

void DXFViewerP::mousePressEvent(QMouseEvent* event)
{
    raise();
    if (owner)
        owner->activateOwnerView();
    lastPressX = int(event->position().x());
    lastPressY = int(event->position().y());
    buttonDown = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 4;
    // Assumes a click until the pointer moves; mouseReleaseEvent redirects the view only if this
    // is still set.
    clickPending = true;
    if (buttonDown == 2)
        dxfOGLPopupMenu(lastPressX, height() - 1 - lastPressY);
}

void DXFViewerP::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(event->position().x()), y = int(event->position().y());
    if (buttonDown > 0) {
        clickPending = false;
        if (buttonDown == 1) {
            // Moves the centre against the pointer so that the plan follows it: 10 pixels to the
            // right passes a point 10 left of the middle. Storing the new position below makes the
            // next event count only its own step.
            dxfOGLRepositionView(width() / 2 + lastPressX - x, height() / 2 + y - lastPressY);
            lastPressX = x;
            lastPressY = y;
        }
    }
    float fx = 0, fy = 0;
    // Reached without a button down too, because mouse tracking is on, so the position text
    // follows the pointer.
    getCoordsFileUnits(x, height() - 1 - y, fx, fy);
    if (owner)
        owner->showCoordinates(coordinatesText(fx, fy).c_str());
}

void DXFViewerP::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && clickPending)
        dxfOGLRedirectView(int(event->position().x()), height() - 1 - int(event->position().y()));
    clickPending = false;
    buttonDown = 0;
}

void DXFViewerP::mouseDoubleClickEvent(QMouseEvent* event)
{
    // This handler does not set clickPending, so the release that ends the double click does not
    // redirect the view as well.
    if (event->button() == Qt::LeftButton)
        dxfOGLRepositionView(int(event->position().x()), height() - 1 - int(event->position().y()));
}

void DXFViewerP::wheelEvent(QWheelEvent* event)
{
    if (!drawing)
        return;
    if (event->angleDelta().y() < 1)
        drawing->zoomOut();
    else
        drawing->zoomIn();
    update();
}

void DXFViewerP::applyPageShape()
{
    // These pixel sizes shape the grid on screen and are also the size of the off-screen view each
    // page is drawn into.
    const double longSide = 1280;
    const double shortSide = gv && gv->defaultIOUnits != 0 ? 975 : 905;
    pageWidthPixels = pagePortrait ? shortSide : longSide;
    pageHeightPixels = pagePortrait ? longSide : shortSide;
}

void DXFViewerP::fitToPages()
{
    const int h = height();
    // Keeps the height and fits the width to the pages: height 600 with two landscape pages of
    // 1280 by 905 across and one down gives 1697.
    const int w = int((double(h) / pagesDown) * (pageWidthPixels / pageHeightPixels) * pagesAcross);
    resize(w, h);
    if (owner)
        owner->fitFrameTo(w, h);
    update();
}

void DXFViewerP::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Print:
    case Qt::Key_F10:
        printWithDialog();
        return;
    case Qt::Key_F9:
        showPageGrid = !showPageGrid;
        if (showPageGrid) {
            // The page shape has to be set first, since fitToPages takes its proportions from it.
            applyPageShape();
            fitToPages();
        }
        update();
        return;
    case Qt::Key_F8:
        if (showPageGrid) {
            pagePortrait = !pagePortrait;
            applyPageShape();
            fitToPages();
        }
        return;
    case Qt::Key_Right:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (showPageGrid) {
            // Right and Up add a page, Left and Down take one away, never going below one in
            // either direction.
            const int step = event->key() == Qt::Key_Right || event->key() == Qt::Key_Up ? 1 : -1;
            if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)
                pagesAcross = std::max(1, pagesAcross + step);
            else
                pagesDown = std::max(1, pagesDown + step);
            fitToPages();
        }
        return;
    case Qt::Key_Control:
        setIsometricView(!isIsometricView());
        update();
        return;
    default:
        QOpenGLWidget::keyPressEvent(event);
    }
}

// Focus follows the pointer, so the keys go to the plan under it without a click.
void DXFViewerP::enterEvent(QEnterEvent*) { setFocus(); }

void DXFViewerP::timerEvent(QTimerEvent* event)
{
    if (owner)
        owner->redrawTimerFired(event->timerId());
}

// ---- printing ----

QImage DXFViewerP::printScreenDraw(const std::string& fileName, const Vector3f& bl, const Vector3f& tr)
{
    // Each page is drawn from a fresh reading of the file into a view of its own, so the widget's
    // display list is not touched.
    DXFPixmapView page{static_cast<int>(pageWidthPixels), static_cast<int>(pageHeightPixels)};
    if (!page.isValid()) {
        logStream() << "DXFViewerP::printScreenDraw ==> Cannot make an off-screen GL view." << std::endl;
        return QImage();
    }
    // The isometric state and the owner are passed on before the reading, so the page is made
    // under the same settings as the screen.
    page.setIsometricView(isIsometricView());
    page.setOwner(owner);
    DXFReader& reader = dxfPlanReader();
    QImage image;
    {
        DXFDrawing sheet(fileName, 1.0f);
        int readStatus = 0;
        const int status = readDxfPlan(reader, page, sheet, true, &readStatus);
        reader.setViewer(nullptr);
        if (status == -3)
            logStream() << "DXFViewerP::printScreenDraw ==> Problem with characters set parser!!" << std::endl;
        else if (status == -1)
            logStream() << "DXFViewerP::printScreenDraw ==> Cannot open the Dxf file. (Error status = " << readStatus
                        << ")" << std::endl;
        else if (status == -2)
            logStream() << "DXFViewerP::printScreenDraw ==> Failure attempting to read Dxf file. (Error status = "
                        << readStatus << ")" << std::endl;
        if (status == 0) {
            // The page is placed as the screen shows the plan.
            sheet.setFloorPlanScale(drawing->getFloorPlanScale());
            sheet.setCentre(drawing->getCentre());
            sheet.setWindowMinEdgeCorner(bl);
            sheet.setWindowMaxEdgeCorner(tr);
            page.makeCurrent();
            sheet.plotFromGLList(true);
            if (owner)
                owner->drawExtraBits(true);
            image = page.toImage();
        }
        // Runs after a failed reading as well, so that printing many pages does not pile up lists.
        if (sheet.getListId() > 0)
            glDeleteLists(static_cast<GLuint>(sheet.getListId()), 1);
    }
    return image;
}

QImage DXFViewerP::renderPage(int i, int j)
{
    if (!drawing)
        return QImage();
    currentPageX = i;
    currentPageY = j;
    const Vector3f c = viewCentreOf(*this, *drawing, panOffset);
    Vector3f bl, tr;
    // Divides by printScale, so computePrintScale must have run first, as it has in printToFiles.
    pageWindow(c, drawing->getViewScale() / printScale, i, j, bl, tr);
    // The widget's own drawing is left with the page's window; the next drawOnScreen sets the
    // corners anew.
    drawing->setWindowMinEdgeCorner(bl);
    drawing->setWindowMaxEdgeCorner(tr);
    return printScreenDraw(drawing->getFileName(), bl, tr);
}

int DXFViewerP::printToFiles(const std::string& fileName)
{
    // With no drawing, each page counts as failed.
    if (!drawing)
        return pagesAcross * pagesDown;
    printing = true;
    // Worked out afresh, because the widget may have been resized since the grid was last drawn,
    // or the grid never shown.
    printScale = computePrintScale();
    int failures = 0;
    for (int i = 0; i < pagesAcross; ++i)
        for (int j = 0; j < pagesDown; ++j) {
            // Numbers run left to right, then upward, as row 0 is the lowest: with three pages
            // across, column 1 of row 1 is page 4.
            const std::string name = pageFileName(fileName, i + j * pagesAcross);
            const QImage image = renderPage(i, j);
            // Written beside and renamed into place: a failed page never
            // leaves a blank or half-written file.
            QSaveFile file(QString::fromLocal8Bit(name.c_str()));
            // The tests stop at the first failure, so the file is committed only after the whole
            // image has been written. A failed page is counted and the loop goes on with the next.
            if (image.isNull() || !file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !commitSaveFile(file)) {
                ++failures;
                dxfViewerMessage(
                    formatMessage("Failed to print plan page %s", ::getFileName(name).c_str()), MessageError);
                logStream() << "DXFViewerP::printToFiles ==> Failed to print plan page " << name << std::endl;
            }
        }
    currentPageX = currentPageY = 0;
    printing = false;
    update();
    return failures;
}

void DXFViewerP::printWithDialog()
{
    std::string name;
    if (!chooseFile(getMainWindow(), false, name, "*.png", "Print Plan To File", QDir::homePath().toStdString()))
        return;
    printToFiles(name);
}
