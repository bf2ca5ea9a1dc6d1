/*
 * Places a DXF plan in a model's coordinates and draws scan sites, pictures, the eye and a sight
 * line over it. worldToPlan and planPixelToWorld carry the coordinates both ways, using the
 * drawing's extents and scale with the plan record's origin and direction; overlays, menu and
 * navigation build on them. Requests to the rest of the program go through the panel's host and
 * through installed hooks, which may be null and are tested before use. populateMenu notes a
 * target for each menu entry and menuSelect decodes a choice from those notes, so a menu must be
 * filled before it is answered. The same plan record finally feeds the XML report or the database
 * rows.
 */
#include "plans/DXFHooked.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "model/report/ModelReport.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFEntity.h"
#include "plans/DXFHookedData.h"
#include "plans/DXFHookedMultiWid.h"
#include "plans/DXFMessages.h"
#include "plans/DXFReader.h"
#include "plans/DXFSymbols.h"
#include "plans/DXFViewerP.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/NotAvailable.h"

#include <QMenu>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <ostream>

// In degrees counterclockwise from the x axis, -180 to 180, as redirectView last set it.
// attachStandalonePicture offers it as the direction of a new picture.
double lastViewAzimuth = 0;

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

// These hooks stay null until the setters below are called. They are borrowed, so whatever they
// point at must stay alive while installed.
DXFPlanRowWriter planRowWriter = nullptr;
DXFPictureRowWriter pictureRowWriter = nullptr;
DXFCurrentPlanFinder currentPlanFinder = nullptr;
DXFActivePicture* activePictureWindow = nullptr;

// The last folder and file name, as the model report and the database keep
// names.
std::string reportName(const std::string& path) { return convertToBackslashes(getFolderName(path)); }

// In model units; the users multiply it by the floor plan scale to get plan units. Without the
// global settings the size is 2.
double sizeOfScanSites() { return gv ? gv->sizeOfScanSitesInPlan : 2.0; }

// Brought into 0 .. 360 by one turn either way.
double intoFullTurn(double degrees)
{
    // One correction is enough for input from -360 to 720: 370 becomes 10 and -90 becomes 270.
    // Both 0 and 360 are kept as they are.
    if (degrees > 360)
        return degrees - 360;
    if (degrees < 0)
        return degrees + 360;
    return degrees;
}

} // namespace

void setDxfPlanRowWriters(DXFPlanRowWriter plan, DXFPictureRowWriter picture)
{
    planRowWriter = plan;
    pictureRowWriter = picture;
}
// Both writers must be present, so that writePlanRecord does not insert a plan row and then find
// no way to write its pictures.
bool dxfPlanRowWritersInstalled() { return planRowWriter && pictureRowWriter; }
void setDxfCurrentPlanFinder(DXFCurrentPlanFinder finder) { currentPlanFinder = finder; }
void setDxfActivePicture(DXFActivePicture* active) { activePictureWindow = active; }
bool dxfCurrentPlanFinderInstalled() { return currentPlanFinder != nullptr; }
bool dxfActivePictureInstalled() { return activePictureWindow != nullptr; }

// ---- life cycle ----

DXFHooked::DXFHooked(DXFHookedMultiWid* p, DXFHookedData* data, int, void*, float floorPlanScale, bool extentsKnown,
    const Vector3f& blhc, const Vector3f& trhc, const Vector3d& worldOffset)
    : panel(p)
    , planData(data ? data : new DXFHookedData)
{
    if (dxfPlanDebug)
        logStream() << "DXFHooked::DXFHooked()" << std::endl;
    // Comes before load, which pops the drawing up and then moves the view. Without a panel the
    // plan frame is null.
    createDXF(false, panel ? static_cast<QWidget*>(panel->getPlanFrame()) : nullptr);
    load(floorPlanScale, extentsKnown, blhc, trhc);
    // The centre is kept by the drawing, so it can be stored only after load has succeeded.
    if (isLoaded())
        getDrawing()->setCentre(worldOffset);
}

DXFHooked::~DXFHooked() = default;

void DXFHooked::load(float floorPlanScale, bool extentsKnown, const Vector3f& blhc, const Vector3f& trhc)
{
    popUp(planData->fileName, ::getFileName(planData->fileName), extentsKnown, blhc, trhc);
    // The result of popUp is not looked at; whether a drawing is loaded decides. On failure the
    // scales and overlay state stay untouched.
    if (!isLoaded()) {
        logStream() << "DXFHooked::DXFHooked ==> Problem reading DXF!" << std::endl;
        return;
    }
    DXFDrawing* drawing = getDrawing();
    // The view scale is plan units per pixel, so the plan opens at 0.06 model units per pixel: a
    // floor plan scale of 1000 gives 60.
    drawing->setViewScale(floorPlanScale * 0.06f);
    drawing->setFloorPlanScale(floorPlanScale);
    if (getView())
        getView()->move(0, 0);
    // Two ends at the origin mean that there is no sight line.
    sightLineStart = sightLineEnd = Vector3d();
    scanListStale = true;
    scanSites.clear();
}

int DXFHooked::reload(DXFHookedMultiWid* p, DXFHookedData* data, int, void*, float floorPlanScale, bool extentsKnown,
    const Vector3f& blhc, const Vector3f& trhc)
{
    if (dxfPlanDebug)
        logStream() << "DXFHooked::DXFHooked()" << std::endl;
    panel = p;
    // The plan record belongs to this object from here on and the former one is dropped, so data
    // must not be the record already held. An empty record takes the place of null, which lets the
    // other methods use planData without a test.
    planData.reset(data ? data : new DXFHookedData);
    showScanSites = true;
    showScanNames = showPhotos = false;
    // Saved before the file is read again and put back afterwards, since the caller passes no
    // world offset to a reload.
    const Vector3d offset = getDrawing() ? getDrawing()->getCentre() : Vector3d();
    const std::string file = planData->fileName;
    const int status = getView()
        ? getView()->popUp(file, ::getFileName(file), extentsKnown, blhc, trhc)
        : -5;
    // A failed reload returns with the new panel and plan record already in place. The status is
    // -5 when there is no view, otherwise the one popUp gave.
    if (status != 0) {
        logStream() << "DXFHooked::DXFHooked ==> Problem reading DXF!" << std::endl;
        return status;
    }
    getDrawing()->setViewScale(floorPlanScale * 0.06f);
    getDrawing()->setFloorPlanScale(floorPlanScale);
    getDrawing()->setCentre(offset);
    getView()->move(0, 0);
    return 0;
}

DXFPlanHost* DXFHooked::host() const { return panel ? panel->getHost() : nullptr; }

// ---- the plan frame ----

Vector3d DXFHooked::worldToPlan(const Vector3d& p) const
{
    const DXFDrawing* d = getDrawing();
    if (!d)
        return p;
    // The plan turns about the centre of its extents: scale, add the origin, take off the centre,
    // rotate by direction, add the centre again. With scale 2, origin (10, 0), centre (20, 0) and
    // direction 90, the model point (10, 0) is first 10 to the right of the centre and ends at
    // (20, 10).
    const Vector3f m = d->getExtentsCentre();
    const double s = d->getFloorPlanScale();
    const double theta = planData->direction / degreesPerRadian;
    const double x = s * p.x + planData->origin.x - m.x;
    const double y = s * p.y + planData->origin.y - m.y;
    return Vector3d(m.x + std::cos(theta) * x - std::sin(theta) * y, m.y + std::sin(theta) * x + std::cos(theta) * y,
        s * p.z + planData->origin.z);
}

Vector3d DXFHooked::planPixelToWorld(int x, int y, int w, int h) const
{
    const DXFDrawing* d = getDrawing();
    if (!d)
        return Vector3d();
    const Vector3f m = d->getExtentsCentre();
    const Vector3f wc = d->getWindowCentre();
    const double scale = d->getViewScale();
    // y counts upwards here. In a view 800 pixels wide with a view scale of 0.5, x = 500 lies 50
    // plan units right of the window's centre; the rest of the line makes that relative to the
    // centre of the extents.
    const double dx = scale * (x - w / 2) + wc.x - m.x;
    const double dy = scale * (y - h / 2) + wc.y - m.y;
    // Undoes worldToPlan in reverse order, starting with the opposite rotation. In the example
    // there, plan point (20, 10) has dx 0 and dy 10, which gives px 20 and py 0, and dividing by
    // the scale 2 returns (10, 0). The floor plan scale must not be zero.
    const double theta = -planData->direction / degreesPerRadian;
    const double s = d->getFloorPlanScale();
    const double px = m.x + std::cos(theta) * dx - std::sin(theta) * dy - planData->origin.x;
    const double py = m.y + std::sin(theta) * dx + std::cos(theta) * dy - planData->origin.y;
    // A pixel carries no height, so the eye's height is used, or 0 without a host.
    const double z = host() ? host()->planEyePosition().z : 0.0;
    Vector3d world(px / s, py / s, z);
    // The matrix is in GL column order: row i is found at i, 4 + i, 8 + i and 12 + i.
    if (const double* iso = d->getViewMatrix(false)) {
        const double v[4] = {world.x, world.y, world.z, 1};
        double r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = iso[i] * v[0] + iso[4 + i] * v[1] + iso[8 + i] * v[2] + iso[12 + i] * v[3];
        world = Vector3d(r[0], r[1], r[2]);
    }
    return world;
}

void DXFHooked::setPlanLimits(const Vector3f& bl, const Vector3f& tr)
{
    if (DXFPlanHost* h = host()) {
        const Vector3d eye = h->planEyePosition();
        h->planSetEyePosition(Vector3d((bl.x + tr.x) / 2.0, (bl.y + tr.y) / 2.0 - 0.01, eye.z));
    }
    // The limits are in model units, and only their width sets the scale. For 40 units across 800
    // pixels at a floor plan scale of 1000 the view scale becomes 50. A view without width is
    // skipped to avoid dividing by zero.
    if (DXFDrawing* d = getDrawing())
        if (getView() && getView()->width() > 0)
            d->setViewScale(d->getFloorPlanScale() * (tr.x - bl.x) / getView()->width());
}

// ---- what the view asks ----

void DXFHooked::getViewpointCentre(Vector3f& out)
{
    // Without a host, out keeps what the caller had in it.
    if (!host())
        return;
    const Vector3d p = worldToPlan(host()->planEyePosition());
    out = Vector3f(float(p.x), float(p.y), 0);
}

void DXFHooked::redirectView(float dx, float dy)
{
    DXFPlanHost* h = host();
    if (!h)
        return;
    h->planLookAlong(Vector3d(dx, dy, 0));
    h->planRedrawView();
    lastViewAzimuth = std::atan2(dy, dx) * degreesPerRadian;
}

void DXFHooked::repositionView(int x, int y, int width, int height)
{
    DXFPlanHost* h = host();
    if (!h)
        return;
    const Vector3d world = planPixelToWorld(x, y, width, height);
    // The eye keeps its own height; only x and y come from the click.
    h->planSetEyePosition(Vector3d(world.x, world.y, h->planEyePosition().z));
    // Must follow the move, because the position recorded is read back from the host.
    recordViewInWorkspace();
    h->planRedrawView();
}

void DXFHooked::activateOwnerView()
{
    if (host())
        host()->planActivateView();
}

void DXFHooked::recordViewInWorkspace()
{
    if (host() && getDrawing())
        host()->planRecordView(host()->planEyePosition(), getDrawing()->getViewScale());
}

void DXFHooked::fitFrameTo(int width, int)
{
    if (host())
        host()->planFitPaneWidth(width + 8);
}

// Both ends are model coordinates and are converted at each paint, so the line follows later
// zooming and panning. Passing the origin twice takes the line away.
void DXFHooked::drawLine(const Vector3d& start, const Vector3d& end)
{
    // Kept as overlay state and drawn at the end of the plan's paint.
    sightLineStart = start;
    sightLineEnd = end;
    if (getView())
        getView()->update();
}

// ---- drawing the overlays ----

void DXFHooked::fetchScanSites()
{
    // Replaces the whole list, so indexes noted earlier refer to the new list from now on. Without
    // a host the list becomes empty.
    scanSites = host() ? host()->planScanSites(planData->scanSitesLowerLimit, planData->scanSitesUpperLimit)
                       : std::vector<DXFScanSite>();
}

void DXFHooked::drawExtraBits(bool printing)
{
    plotScanSites(printing);
    plotPictureSites();
    // The eye and the sight line belong to the screen only. They come last and ignore depth, which
    // puts them over the markers.
    if (!printing) {
        drawEye();
        drawSightLine();
    }
}

void DXFHooked::plotScanSites(bool printing)
{
    if (!showScanSites || !getDrawing())
        return;
    // The flag is cleared only when sites came back, so an empty answer is asked for again at the
    // next paint.
    if (scanListStale) {
        fetchScanSites();
        if (!scanSites.empty())
            scanListStale = false;
    }
    for (const DXFScanSite& site : scanSites) {
        if (!site.visible)
            continue;
        const Vector3d at = worldToPlan(site.position);
        const Vector3f& wmin = getDrawing()->getWindowMinEdgeCorner();
        const Vector3f& wmax = getDrawing()->getWindowMaxEdgeCorner();
        // Only decides on the label in the top-down view; the marker itself is sent to GL either
        // way.
        const bool onScreen = at.x > wmin.x && at.x < wmax.x && at.y > wmin.y && at.y < wmax.y;
        // The marker methods move and scale the current matrix without restoring it, so the pair
        // here keeps one site's transform from reaching the next.
        glPushMatrix();
        if (getView() && getView()->isIsometricView()) {
            glTranslated(at.x, at.y, at.z);
            drawIsometricSiteMarker(site, printing);
        } else {
            glTranslated(at.x, at.y, 0);
            drawSiteMarker(site, printing, onScreen);
        }
        glPopMatrix();
    }
}

void DXFHooked::drawSiteMarker(const DXFScanSite& site, bool printing, bool onScreen)
{
    const DXFDrawing* d = getDrawing();
    // Model units per pixel, independent of the drawing's own units.
    const double m = d->getViewScale() / d->getFloorPlanScale();
    const double r = d->getFloorPlanScale() * sizeOfScanSites();
    // Up to 0.2 model units per pixel the marker keeps its true size, beyond that its size on
    // screen. With a site size of 2 the radius is 20 pixels at m = 0.1 and 10 at m = 0.2; at m =
    // 0.4, k is 2 and the radius is still 10.
    const double k = m > 0.2 ? 5 * m : 1;
    const bool labelWanted = (m <= 0.2 && showScanNames) || printing;
    // Different depths keep current, loaded and other markers apart where they overlap, whatever
    // order the sites come in. The translation is issued before the scaling, so k does not stretch
    // these depths.
    const double z = printing ? -1 : site.current ? -0.5 : site.loaded ? -0.75 : -1;
    glTranslated(0, 0, z);
    glScaled(k, k, k);
    if (printing)
        glColor3f(0, 0, 1);
    else if (site.current)
        glColor3f(1, 1, 0);
    else if (site.loaded)
        glColor3f(1, 0, 0);
    else
        glColor3f(0, 0, 1);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3d(0, 0, 0);
    // The fan needs its first rim point again at i = 36 to close. The outline further down stops
    // at 35 because a line loop closes itself.
    for (int i = 0; i <= 36; ++i)
        glVertex3d(r * std::cos(i * 10 / degreesPerRadian), r * std::sin(i * 10 / degreesPerRadian), 0);
    glEnd();
    glColor3f(0, 1, 0);
    glLineWidth(1);
    glBegin(GL_LINES);
    glVertex3d(0, 0, 0);
    glVertex3d(0, r, 0);
    glEnd();
    glColor3f(1, 1, 1);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 36; ++i)
        glVertex3d(r * std::cos(i * 10 / degreesPerRadian), r * std::sin(i * 10 / degreesPerRadian), 1);
    glEnd();
    if (labelWanted && onScreen && currentDxfReader)
        drawSiteLabel(site, printing, r);
}

namespace {

// Where the origin of the present model-view matrix lands in the viewport,
// in pixels from its lower left corner; false when it lands outside.
bool hookedSiteToViewport(double& px, double& py)
{
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    // The fourth column of the model-view matrix is where it sends the point (0, 0, 0, 1), that
    // is, the site's centre.
    const double eye[4] = { mv[12], mv[13], mv[14], mv[15] };
    double clip[4];
    for (int i = 0; i < 4; ++i)
        clip[i] = pr[i] * eye[0] + pr[4 + i] * eye[1] + pr[8 + i] * eye[2] + pr[12 + i] * eye[3];
    if (clip[3] == 0)
        return false;
    // Brings -1 .. 1 to 0 .. width, so 0 lands at 400 in a viewport 800 wide. The viewport's own
    // offset is left out, which matches the overlay's projection starting at 0.
    px = (clip[0] / clip[3] + 1) * 0.5 * vp[2];
    py = (clip[1] / clip[3] + 1) * 0.5 * vp[3];
    return px > 0 && px < vp[2] && py > 0 && py < vp[3];
}

// Screen-space drawing over the plan: identity matrices, a 2D orthographic
// projection of the viewport in pixels, no depth test. Drawn in the
// plan's own paint, so a redraw never leaves a stale label behind.
void hookedBeginScreenOverlay(const GLint viewport[4])
{
    // Pushes one matrix on both stacks, which hookedEndScreenOverlay must pop. Model-view mode is
    // current on return, so the caller's transforms act on the overlay.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
}

void hookedEndScreenOverlay()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DITHER);
    // Depth testing is switched on whatever its state was before, so the overlay belongs in a
    // paint that runs with it on.
    glEnable(GL_DEPTH_TEST);
}

} // namespace

void DXFHooked::drawIsometricSiteMarker(const DXFScanSite& site, bool printing)
{
    // A lit upright cylinder as wide as the plan marker and as high, centred
    // on the site, translucent in the state colour.
    const DXFDrawing* d = getDrawing();
    const double m = d->getViewScale() / d->getFloorPlanScale();
    const double r = d->getFloorPlanScale() * sizeOfScanSites();
    // The cylinder reaches from -r / 2 to r / 2 in height and is 2 * r across.
    const double half = r / 2;
    const bool labelWanted = (m <= 0.2 && showScanNames) || printing;
    const GLfloat ambient[4] = { 0.1f, 0.5f, 0.8f, 1.0f };
    const GLfloat specular[4] = { 1, 1, 1, 1 };
    // These groups cover the enables, materials, blend function and polygon mode changed below.
    // Without the matching pop the rest of the plan would be drawn lit and blended. The current
    // colour is not among them and stays changed.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // The view may scale the model, which would also scale the normals and falsify the lighting.
    glEnable(GL_NORMALIZE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 10);
    // Set before colour material is enabled: by default the current colour would drive the ambient
    // material as well and overwrite the one given above.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (site.current)
        glColor4f(1, 1, 0, 0.8f);
    else if (site.loaded)
        glColor4f(1, 0, 0, 0.8f);
    else
        glColor4f(0, 0, 1, 0.8f);
    constexpr int segments = 20;
    glBegin(GL_QUAD_STRIP);
    // The last step repeats the first edge to close the wall.
    for (int i = 0; i <= segments; ++i) {
        const double a = i * 2 * 3.14159265358979323846 / segments;
        const double c = std::cos(a), s = std::sin(a);
        glNormal3d(c, s, 0);
        glVertex3d(r * c, r * s, half);
        glVertex3d(r * c, r * s, -half);
    }
    glEnd();
    for (int cap = 0; cap < 2; ++cap) {
        const double z = cap == 0 ? half : -half;
        glNormal3d(0, 0, cap == 0 ? 1 : -1);
        glBegin(GL_TRIANGLE_FAN);
        glVertex3d(0, 0, z);
        for (int i = 0; i <= segments; ++i) {
            // The lower cap runs round the other way, so that both caps are counterclockwise when
            // seen from outside.
            const double a = (cap == 0 ? i : segments - i) * 2 * 3.14159265358979323846 / segments;
            glVertex3d(r * std::cos(a), r * std::sin(a), z);
        }
        glEnd();
    }
    glPopAttrib();
    // Drawn after the attributes are restored, so lighting and blending set for the cylinder do
    // not act on the text.
    if (labelWanted && currentDxfReader)
        drawIsometricSiteLabel(site, printing, r);
}

void DXFHooked::drawIsometricSiteLabel(const DXFScanSite& site, bool printing, double r)
{
    // The name in screen space under the site's centre, as wide on screen
    // as the marker; only for a site whose centre is in the viewport.
    double px = 0, py = 0;
    if (!hookedSiteToViewport(px, py))
        return;
    DXFText label;
    label.setValue(::getFileName(site.name), currentDxfReader->getCharsSet());
    label.height = 10;
    label.colour = printing ? Vector3f(1, 1, 1) : site.current ? Vector3f(1, 0, 0) : Vector3f(1, 1, 0);
    // Measures the text, so it has to follow the value and the height and precede the reading of
    // the box.
    label.setEdgeCorners(nullptr);
    const double width = label.getMaxEdge().x - label.getMinEdge().x;
    const double viewScale = getDrawing()->getViewScale();
    // A text whose box was never widened has its maximum below its minimum and so a negative
    // width. The negated tests also stop NaN before the division.
    if (!(width > 0) || !(viewScale > 0))
        return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    hookedBeginScreenOverlay(viewport);
    // Pixels per text unit. With r = 2000 and a view scale of 100 the marker is 40 pixels wide, so
    // a text 80 units wide is drawn at 0.5.
    const double s = 2 * r / viewScale / width;
    glTranslated(px, py, 0);
    glScaled(s, s, 1);
    glTranslated(-0.45 * width, -label.height, 0);
    label.plot();
    hookedEndScreenOverlay();
}

void DXFHooked::drawSiteLabel(const DXFScanSite& site, bool printing, double r)
{
    // The scan's name in the plan's stroke font under the marker, as wide
    // as the marker.
    DXFText label;
    label.setValue(::getFileName(site.name), currentDxfReader->getCharsSet());
    label.height = 10;
    label.colour = printing ? Vector3f(1, 1, 1) : site.current ? Vector3f(1, 0, 0) : Vector3f(1, 1, 0);
    label.setEdgeCorners(nullptr);
    const double width = label.getMaxEdge().x - label.getMinEdge().x;
    if (!(width > 0))
        return;
    // The current matrix already holds the site's position and the marker's growth factor, so 2 *
    // r is the marker's width at each zoom.
    const double s = 2 * r / width;
    glPushMatrix();
    glScaled(s, s, 1);
    glTranslated(-0.45 * width, -label.height, 0);
    label.plot();
    glPopMatrix();
}

void DXFHooked::plotPictureSites()
{
    if (!showPhotos || !getView() || getView()->isIsometricView() || !currentDxfReader
        || !currentDxfReader->getSymbols())
        return;
    // Proportional to the view scale, so one symbol unit covers 2.5 pixels at each zoom.
    const double scale = 2.5 * getDrawing()->getViewScale();
    const List<DXFPictureData>& pictures = planData->getPictures();
    ListNode<DXFPictureData>* n = pictures.head;
    for (int i = 0; i < pictures.count; ++i, n = n->next) {
        const Vector3d at = worldToPlan(Vector3d(n->item->getPosition()));
        glPushMatrix();
        glTranslated(at.x, at.y, 0);
        // A picture's direction is relative to the model, so it turns with the plan just as
        // worldToPlan turns its position.
        glRotated(n->item->getDirection() + planData->direction, 0, 0, 1);
        glScaled(scale, scale, 1);
        currentDxfReader->getSymbols()->draw(0);
        glPopMatrix();
    }
}

void DXFHooked::drawEye()
{
    DXFPlanHost* h = host();
    if (!h || !currentDxfReader || !currentDxfReader->getSymbols())
        return;
    const Vector3d eye = worldToPlan(h->planEyePosition());
    const Vector3d direction = h->planViewDirection();
    const double scale = 5 * getDrawing()->getViewScale();
    // Lets the symbol pass the depth test over whatever is there. Afterwards the function is set
    // to GL_LEQUAL, not to the value found on entry.
    glDepthFunc(GL_ALWAYS);
    glPushMatrix();
    glTranslated(eye.x, eye.y, 0);
    glRotated(std::atan2(direction.y, direction.x) * degreesPerRadian + planData->direction, 0, 0, 1);
    glScaled(scale, scale, 1);
    currentDxfReader->getSymbols()->draw(1);
    glPopMatrix();
    glDepthFunc(GL_LEQUAL);
}

void DXFHooked::drawSightLine()
{
    // Only both ends at the origin count as no line; a line with a single end there is drawn.
    const bool none = sightLineStart.x == 0 && sightLineStart.y == 0 && sightLineStart.z == 0 && sightLineEnd.x == 0
        && sightLineEnd.y == 0 && sightLineEnd.z == 0;
    if (none)
        return;
    const Vector3d a = worldToPlan(sightLineStart), b = worldToPlan(sightLineEnd);
    glDepthFunc(GL_ALWAYS);
    glColor3f(1, 1, 1);
    glLineWidth(1);
    glBegin(GL_LINES);
    glVertex3d(a.x, a.y, 0);
    glVertex3d(b.x, b.y, 0);
    glEnd();
    glDepthFunc(GL_LEQUAL);
}

// ---- the context menu ----

void DXFHooked::addMenuItem(const std::string& text, int target)
{
    // The menu and menuTargets grow together, so a position in the menu is also the index of its
    // target.
    getView()->getContextMenu()->addAction(QString::fromStdString(text));
    menuTargets.push_back(target);
}

// Separators take a target as well, since they occupy a position in the menu.
void DXFHooked::addMenuSeparator(int target)
{
    getView()->getContextMenu()->addSeparator();
    menuTargets.push_back(target);
}

bool DXFHooked::populateMenu(int x, int y, int width, int height)
{
    if ((!showPhotos && !showScanSites) || !getView() || !getDrawing())
        return false;
    // Only the targets are emptied here, not the menu. Positions and targets agree when the menu
    // is empty on entry.
    menuTargets.clear();
    if (getView()->isIsometricView()) {
        // The isometric view lists the nearest site to the click only.
        lastPictureItem = -1;
        fetchScanSites();
        const double* iso = getDrawing()->getViewMatrix(true);
        const Vector3f wmin = getDrawing()->getWindowMinEdgeCorner();
        const double scale = getDrawing()->getViewScale();
        // The marker's radius in pixels: a site size of 2 at floor plan scale 1000 and view scale
        // 100 gives 20. A click further away than that finds nothing.
        const double limit = sizeOfScanSites() * getDrawing()->getFloorPlanScale() / scale;
        int nearest = -1;
        double best = limit;
        for (std::size_t i = 0; i < scanSites.size(); ++i) {
            const Vector3d p = worldToPlan(scanSites[i].position);
            const double px = iso[0] * p.x + iso[4] * p.y + iso[8] * p.z;
            const double py = iso[1] * p.x + iso[5] * p.y + iso[9] * p.z;
            // The turned site is brought to pixels from the window's lower left corner, the same
            // measure the click is taken in.
            const double dx = (px - wmin.x) / scale - x, dy = (py - wmin.y) / scale - y;
            const double distance = std::sqrt(dx * dx + dy * dy);
            // Strictly nearer, so the first of two sites at equal distance wins.
            if (distance < best) {
                best = distance;
                nearest = static_cast<int>(i);
            }
        }
        if (nearest < 0)
            return false;
        const DXFScanSite& site = scanSites[static_cast<std::size_t>(nearest)];
        // A site fills six positions: name, separator, load or unload, 2D, bubble, separator.
        // menuSelect counts in sixes, so a change here must also be made in populateMenuScans and
        // there.
        addMenuItem(::getFileName(site.name), nearest);
        addMenuSeparator(nearest);
        addMenuItem(site.loaded ? "Unload" : "Load", nearest);
        addMenuItem(site.loaded ? "View 2D" : "Load and View 2D", nearest);
        addMenuItem(site.loaded ? "View Bubble" : "Load and View Bubble", nearest);
        addMenuSeparator(nearest);
        return true;
    }
    const Vector3d p = planPixelToWorld(x, y, width, height);
    if (showPhotos)
        populateMenuPictures(p);
    // Taken between the two groups: it is the position of the last picture, or -1 when there is
    // none, and the site entries start right after it.
    lastPictureItem = static_cast<int>(menuTargets.size()) - 1;
    if (showScanSites)
        populateMenuScans(p);
    return !menuTargets.empty();
}

void DXFHooked::populateMenuPictures(const Vector3d& p)
{
    const double m = getDrawing()->getViewScale() / getDrawing()->getFloorPlanScale();
    // Twenty pixels in model units, used as half the side of a square round the click: at 0.05
    // units per pixel a picture must lie within 1 unit in x and in y.
    const double q = 20 * m;
    const List<DXFPictureData>& pictures = planData->getPictures();
    ListNode<DXFPictureData>* n = pictures.head;
    for (int i = 0; i < pictures.count; ++i, n = n->next) {
        const Vector3f at = n->item->getPosition();
        if (std::fabs(at.x - p.x) >= q || std::fabs(at.y - p.y) >= q)
            continue;
        char degrees[64];
        std::snprintf(degrees, sizeof degrees, " [%.0f degs]",
            intoFullTurn(double(n->item->getDirection()) + planData->direction));
        // Picture targets count from 1, site targets from 0; menuSelect decodes them accordingly.
        addMenuItem(::getFileName(n->item->getName()) + degrees, i + 1);
    }
}

void DXFHooked::populateMenuScans(const Vector3d& p)
{
    fetchScanSites();
    const double m = getDrawing()->getViewScale() / getDrawing()->getFloorPlanScale();
    // Follows the growth rule of drawSiteMarker, so the reach is the radius of the drawn marker: 4
    // model units at m = 0.4 with a site size of 2.
    const double q = m > 0.2 ? 5 * m * sizeOfScanSites() : sizeOfScanSites();
    std::vector<int> kept;
    double best = q;
    for (std::size_t i = 0; i < scanSites.size(); ++i) {
        const double dx = scanSites[i].position.x - p.x, dy = scanSites[i].position.y - p.y;
        const double distance = std::sqrt(dx * dx + dy * dy);
        // Keeps the nearest site and those tied with it, so scans one above the other are all
        // listed. With a reach of 4, distances 3, 1 and 1 first keep the 3, then drop it for the
        // 1, then add the second 1.
        if (distance >= q || distance > best)
            continue;
        if (distance < best)
            kept.clear();
        best = distance;
        kept.push_back(static_cast<int>(i));
    }
    for (int index : kept) {
        const DXFScanSite& site = scanSites[static_cast<std::size_t>(index)];
        addMenuItem(::getFileName(site.name), index);
        addMenuSeparator(index);
        addMenuItem(site.loaded ? "Unload" : "Load", index);
        addMenuItem(site.loaded ? "View 2D" : "Load and View 2D", index);
        addMenuItem(site.loaded ? "View Bubble" : "Load and View Bubble", index);
        addMenuSeparator(index);
    }
}

void DXFHooked::menuSelect(int index)
{
    DXFPlanHost* h = host();
    if (!h || index < 0 || index >= static_cast<int>(menuTargets.size()))
        return;
    const int target = menuTargets[static_cast<std::size_t>(index)];
    if (index > lastPictureItem) {
        // Position within the site's group of six. After two pictures lastPictureItem is 1, so
        // index 4 gives 3, the load entry, and index 8 gives 1, the name of a second site. The
        // name and the separators start no action.
        const int k = (index - lastPictureItem) % 6;
        // The target is used as an index into this fresh list, so the host has to give the sites
        // in the same order as when the menu was filled. The range test covers a list that has
        // become shorter.
        fetchScanSites();
        if (target < 0 || target >= static_cast<int>(scanSites.size()))
            return;
        const DXFScanSite& site = scanSites[static_cast<std::size_t>(target)];
        if (k == 3) {
            if (site.loaded)
                h->planUnloadScan(site.name);
            else
                h->planLoadScan(site.name);
        } else if (k == 4) {
            h->planShowScan(site.name, false);
        } else if (k == 5) {
            h->planShowScan(site.name, true);
        }
        // The choice may have changed which scans are loaded, and the markers are coloured by
        // that.
        markScanListStale();
        return;
    }
    const List<DXFPictureData>& pictures = planData->getPictures();
    ListNode<DXFPictureData>* n = pictures.head;
    // Targets of pictures count from 1, so target 3 takes two steps from the head.
    for (int i = 1; i < target && n; ++i)
        n = n->next;
    if (!n || target < 1 || target > pictures.count)
        return;
    const std::string caption = ::getFileName(n->item->getName()) + " [model " + h->planModelName() + "]";
    n->item->popUp(caption.c_str(), h->planBorderColour());
}

// ---- pictures ----

int DXFHooked::attachStandalonePicture()
{
    // Gives 0 on success, 1 without an active picture, 2 when it is already on a plan, 6 when its
    // name is taken, 5 when no place was given, 4 when memory runs out and 3 when the record
    // refuses it. The plan is unchanged in the failing cases.
    std::string fileName;
    bool onPlan = false;
    if (!activePictureWindow || !activePictureWindow->activePicture(fileName, onPlan)) {
        dxfViewerMessage("No active Picture! First select a stand-alone Picture.", MessageError);
        return 1;
    }
    if (onPlan) {
        dxfViewerMessage("This Picture is already attached to a Plan!", MessageError);
        return 2;
    }
    if (planData->findPicture(fileName)) {
        dxfViewerMessage("A Picture with this name is already attached to the Plan!", MessageError);
        return 6;
    }
    const Vector3d eye = host() ? host()->planEyePosition() : Vector3d();
    // Starting values for the question: the eye's place and the last view direction, with -90
    // offered as 270.
    float direction = float(intoFullTurn(lastViewAzimuth)), x = float(eye.x), y = float(eye.y);
    // Missing hooks count as a refusal.
    if (!dxfPictureHooks() || !dxfPictureHooks()->askPicturePlace(::getFileName(fileName), direction, x, y))
        return 5;
    auto* picture = new (std::nothrow) DXFPictureData;
    if (!picture) {
        reportOutOfMemory();
        return 4;
    }
    picture->setName(fileName);
    picture->setPosition(Vector3f(x, y, 0));
    picture->setDirection(direction);
    // On success the plan record holds the picture. It is deleted here only when it was not taken.
    if (planData->addPictureData(picture) != 0) {
        dxfViewerMessage("Error attaching Picture!", MessageError);
        delete picture;
        return 3;
    }
    if (panel)
        panel->switchPhotosOn();
    activePictureWindow->linkActivePicture(picture);
    return 0;
}

int attachPictureToPlan(std::string& modelName)
{
    DXFHooked* plan = currentPlanFinder ? currentPlanFinder(modelName) : nullptr;
    if (!plan) {
        dxfViewerMessage("No active Plan! First select a Model with attached Plan(s).", MessageError);
        return 1;
    }
    return plan->attachStandalonePicture();
}

// ---- the record ----

bool DXFHooked::getPlanRecord(ReportPlanRecord& record) const
{
    // Starts from an empty record, so pictures from an earlier use are not added to.
    record = ReportPlanRecord();
    record.fileName = reportName(planData->fileName);
    if (record.fileName.empty())
        return false;
    record.origin = planData->origin;
    record.direction = planData->direction;
    record.scanSitesLowerLimit = planData->scanSitesLowerLimit;
    record.scanSitesUpperLimit = planData->scanSitesUpperLimit;
    record.eyeHeightDbleClick = planData->eyeHeightDbleClick;
    record.modelRefPntX = planData->modelRefPntX;
    record.modelRefPntY = planData->modelRefPntY;
    record.planRefPntX = planData->planRefPntX;
    record.planRefPntY = planData->planRefPntY;
    record.scale = getDrawing() ? getDrawing()->getFloorPlanScale() : 1.0f;
    record.kept = planData->kept;
    record.anchor = planData->anchor;
    const List<DXFPictureData>& pictures = planData->getPictures();
    ListNode<DXFPictureData>* n = pictures.head;
    for (int i = 0; i < pictures.count; ++i, n = n->next) {
        record.pictures.push_back(
            ReportPictureRecord{reportName(n->item->getName()), n->item->getPosition(), n->item->getDirection(), {}});
        // Filled in step with the pictures, so one index serves both lists.
        record.picturesUnread.push_back(n->item->kept);
    }
    return true;
}

void DXFHooked::writePlanRecord(std::ostream& out, bool asXml, void* connection, int dialect)
{
    // Either separator ends a folder: plans named with "/" are kept too,
    // written with the report's own backslash.
    const std::string name = reportName(planData->fileName);
    // A plan without a name produces no output on either route.
    if (name.empty())
        return;
    const float scale = getDrawing() ? getDrawing()->getFloorPlanScale() : 1.0f;
    if (asXml) {
        ReportPlanRecord record;
        getPlanRecord(record);
        std::string text;
        writePlanElement(text, record);
        out << text;
        return;
    }
    // The XML route has returned by now and needs no writers; the stream is not used from here on.
    if (!dxfPlanRowWritersInstalled()) {
        reportNotAvailable("setDxfPlanRowWriters");
        return;
    }
    DXFPlanRow row;
    row.name = name;
    row.origin = planData->origin;
    row.direction = planData->direction;
    row.scanSitesLowerLimit = planData->scanSitesLowerLimit;
    row.scanSitesUpperLimit = planData->scanSitesUpperLimit;
    row.eyeHeightDbleClick = planData->eyeHeightDbleClick;
    row.modelRefPntX = planData->modelRefPntX;
    row.modelRefPntY = planData->modelRefPntY;
    row.planRefPntX = planData->planRefPntX;
    row.planRefPntY = planData->planRefPntY;
    row.scale = scale;
    auto failed = [](const char* what, int status) {
        // A status outside 0 to 39 has no entry to look up, and an entry may hold null; both give
        // an empty explanation.
        const char* text = status >= 0 && status < 40 ? statusMessageTable[status].text : "";
        dxfViewerMessage(std::string("Database access failed when ") + what + ". " + (text ? text : ""), MessageError);
    };
    // The plan row goes first, and no picture row is tried when it fails.
    int status = planRowWriter(connection, dialect, row);
    if (status != 0) {
        failed("inserting plan data", status);
        return;
    }
    const List<DXFPictureData>& pictures = planData->getPictures();
    ListNode<DXFPictureData>* n = pictures.head;
    for (int i = 0; i < pictures.count; ++i, n = n->next) {
        DXFPictureRow picture{reportName(n->item->getName()), n->item->getPosition(), n->item->getDirection()};
        status = pictureRowWriter(connection, dialect, picture);
        // The first failing picture ends the work. Rows written before it are not taken back here.
        if (status != 0) {
            failed("inserting picture data", status);
            return;
        }
    }
}
