// The clash-detection volume and the cloud slices of a 3D view: a box edited
// beside the view whose cells the visible scans' points occupy, and thin
// slabs of the visible scans written as point files or polar profiles.
#include "view3d/ThreeDrawClass.h"

#include "view3d/CloudSlicing.h"
#include "view3d/DrawingAids.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawHooks.h"
#include "view3d/ViewState.h"

#include "dialogs/ClashDetectionVolumePopUp.h"
#include "dialogs/CloudSlicerPopUp.h"
#include "math/MatFunctions.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/Global3DEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ImageMask.h"
#include "scanimage/PointGrid.h"
#include "scanimage/ScanImage.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/ModalCapture.h"
#include "services/NestedLoop.h"
#include "services/SaveFile.h"

#include <QApplication>
#include <QSaveFile>

#include <GL/gl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <locale>
#include <sstream>
#include <unordered_set>

namespace {

// The box the clash command starts from, kept for the whole run: each use
// starts where the last one left it.
Vector3f clashCornerA(1.3f, -1.5f, -1.9f);
// The two corners are in no order: here A has the larger x but the smaller y and z.
// defineClashVolume sorts each axis by itself, which gives a first box from (0.47, -1.5, -1.9) to
// (1.3, 0.31, 2.1).
Vector3f clashCornerB(0.47f, 0.31f, 2.1f);
const Vector3f clashOrigin(0, 0, 0);
float clashGrainSize = 0.1f;

// Carries the points of a scan node's frame into the world (level 0), in the
// column convention.
void clashNodeToWorld(const RotVkNode& node, double T[16])
{
    double rows[16];
    node.getTransfToLevel(rows, 0, false);
    // Once transposed, the translation stands at T[3], T[7] and T[11]. exportSlab lays out its
    // toSlab matrix the same way, so the two can be multiplied together.
    matTranspose(4, 4, rows, T);
}

// The masks of the scan changed: the combined mask follows, and a scanner
// scan's clouds take the points that became valid.
void clashMasksChanged(ScanImage* scan)
{
    // The combined mask has to be up to date before the clouds are refreshed from it, so the two
    // steps cannot be swapped.
    scan->syncMasks();
    if (auto* scanner = dynamic_cast<ScannerScan*>(scan))
        scanner->refreshPointClouds();
}

std::ostream& clashPrint(std::ostream& out, const Vector3f& v) { return out << v.x << ',' << v.y << ',' << v.z; }

void drawClashCell(const VoxelGrid& grid, long long key)
{
    // A key counts cells along x first, then y, then z: key = ix + nx * (iy + ny * iz). With nx 10
    // and ny 5, key 73 gives ix 3, iy 7 % 5 = 2 and iz 73 / 50 = 1.
    const long long ix = key % grid.nx;
    const long long iy = (key / grid.nx) % grid.ny;
    // One factor is widened before the multiplication, so the product of two large cell counts is
    // formed in long long.
    const long long iz = key / (static_cast<long long>(grid.nx) * grid.ny);
    const Vector3f low(grid.lower.x + float(ix) * grid.cellSize, grid.lower.y + float(iy) * grid.cellSize,
        grid.lower.z + float(iz) * grid.cellSize);
    drawVolumeBox(low, low + Vector3f(grid.cellSize, grid.cellSize, grid.cellSize));
}

// Why a box and cell size make no grid.
std::string clashGridRefusal(const ClashVolumeParameters& record)
{
    std::ostringstream text;
    // The classic locale writes the cell size with a decimal point and no digit grouping, whatever
    // the program's global locale is.
    text.imbue(std::locale::classic());
    text << "A cell size of " << record.cellSize << " m is too small for this clash volume: its box would hold "
         << "more cells than can be counted. Choose a larger cell size or a smaller box.";
    return text.str();
}

} // namespace

// ---- the clash volume ----

void threeDrawClass_c::defineClashVolume()
{
    ClashVolumeParameters& record = clashDetectionVolume;
    // The window starts from the user's own corners: starting it from the
    // grid's (grown by a cell on every side) would widen the box on each use.
    record.lower = Vector3f(std::min(clashCornerA.x, clashCornerB.x), std::min(clashCornerA.y, clashCornerB.y),
        std::min(clashCornerA.z, clashCornerB.z));
    record.upper = Vector3f(std::max(clashCornerA.x, clashCornerB.x), std::max(clashCornerA.y, clashCornerB.y),
        std::max(clashCornerA.z, clashCornerB.z));
    record.cellSize = clashGrainSize;
    // While the window is open it reaches this view through viewContext and the callbacks below,
    // which cast the pointer back to threeDrawClass_c. Edits thus redraw the box before any
    // detection has run.
    record.viewContext = this;
    record.updateCallback = [](void* view) { static_cast<threeDrawClass_c*>(view)->defineClashGrid(); };
    record.clearCallback = [](void* view) { static_cast<threeDrawClass_c*>(view)->resetClashVolume(); };
    record.pickCallback
        = [](void* view, Vector3d& point) { return static_cast<threeDrawClass_c*>(view)->pickClashVolumePosition(point); };
    // Zero falls into the default case of the switch below, so a window that ends without setting
    // a code starts no detection.
    record.exitCode = 0;

    // The guard marks the view as busy while the nested loop runs: a close request that arrives
    // meanwhile is put off until the operation has unwound, instead of deleting the view under
    // this method.
    ViewOperationGuard guard(this);
    showClashDetectionVolumePopUp(record);
    NestedLoop::enterLoop();
    record.viewContext = nullptr;
    record.updateCallback = nullptr;
    record.clearCallback = nullptr;
    record.pickCallback = nullptr;
    // What follows uses members, so the view must still exist. The guard looks it up among the
    // live views by pointer and serial, so another view created at the same address does not pass
    // for this one.
    if (!guard.view())
        return;

    clashPrint(std::cout, record.lower) << '\n';
    clashPrint(std::cout, record.upper) << '\n' << record.cellSize << '\n';
    // The box and cell size are remembered before the exit code is looked at, so the next use
    // starts from them even if this one detects nothing.
    clashCornerA = record.lower;
    clashCornerB = record.upper;
    clashGrainSize = record.cellSize;
    std::cout << clashGrid.nx << ',' << clashGrid.ny << ',' << clashGrid.nz << '\n' << "Resuming" << std::endl;

    // Code 1 alone goes on to the detection. The other codes leave the grid, the box and the cells
    // as the window's callbacks left them.
    switch (record.exitCode) {
    case 1:
        break;
    case 2:
    case 3:
    case 4:
        std::cout << "returned " << record.exitCode << std::endl;
        return;
    default:
        return;
    }

    // The cells are those of this detection; the list of the last one goes.
    clashGrid.define(clashOrigin, record.lower, record.upper, record.cellSize);
    clashCells.clear();
    // Display list ids belong to this view's GL context, so it must be current before one is
    // deleted. The id is forgotten in either case, and -1 stands for no list.
    if (clashDisplayList >= 0 && makeCurrent())
        oglDeleteLists(clashDisplayList, 1);
    clashDisplayList = -1;
    // A count of zero or less means the box could not be divided into cells. The old cells and
    // their list are gone by now, and no scan's mask has been touched yet.
    if (clashGrid.cellCount <= 0) {
        clashBoxShown = false;
        getThreeDrawMessageFunction()(clashGridRefusal(record).c_str(), MessageError);
        redraw();
        return;
    }
    clashBoxShown = true;
    const bool shown = !gv || gv->isMaskOnViewWhenCreated(VolumeClipMask);
    const VisibleScanSlots scanSlots = collectVisibleScans();
    for (int i = 0; i < scanSlots.count(); ++i) {
        ScanImage* image = scanSlots.images[size_t(i)];
        RotVkNode* node = scanSlots.nodes[size_t(i)];
        // Slots are often empty: slot 0 and the one ahead of each viewpoint's children hold
        // neither image nor node, and a hidden scan has its node but a null image.
        if (!image || !node)
            continue;
        double T[16];
        clashNodeToWorld(*node, T);
        std::cout << "clashDetectionVolume.grainSize " << record.cellSize << std::endl;
        // This detection's box alone decides what is clipped: what an
        // earlier box clipped comes back first.
        ImageMask* mask = image->findImageMask(VolumeClipMask);
        if (!mask)
            mask = image->getImageMask(VolumeClipMask, true);
        if (mask) {
            mask->fill(true);
            // toggleShown flips the state, so it may be called only when the state differs from
            // the wanted one.
            if (mask->isShown() != shown)
                mask->toggleShown();
        }
        // The combined mask must take in the refilled clip mask before markScanCells goes over the
        // scan. clashMasksChanged syncs once more afterwards for what the marking changed.
        image->syncMasks();
        markScanCells(clashCells, clashGrid, *image, T, record.lower, record.upper);
        clashMasksChanged(image);
        redraw();
    }
    refreshScanWindows();
    // The list is compiled once, after all scans have added their cells. With no occupied cell the
    // id stays -1 and drawClashVolume draws the box alone.
    if (!clashCells.empty() && makeCurrent()) {
        clashDisplayList = oglGenLists(1);
        oglNewList(clashDisplayList, GL_COMPILE);
        for (const auto& cell : clashCells)
            drawClashCell(clashGrid, cell.first);
        glEndList();
    }
    redraw();
}

// Runs as the window's update callback. It replaces the grid and box but neither clips scans nor
// clears clashCells, so the cells of an earlier detection stay drawn until the next detection or a
// reset.
void threeDrawClass_c::defineClashGrid()
{
    const ClashVolumeParameters& record = clashDetectionVolume;
    clashGrid.define(clashOrigin, record.lower, record.upper, record.cellSize);
    // The flag is set even for a refused grid; drawClashVolume also tests cellCount, so no box
    // appears then.
    clashBoxShown = true;
    if (clashGrid.cellCount <= 0)
        showStatusMessage(clashGridRefusal(record).c_str());
    redraw();
}

// Runs as the window's clear callback. It drops box, cells and display list but leaves the scans'
// VolumeClipMask alone; the next detection refills that mask.
int threeDrawClass_c::resetClashVolume()
{
    clashGrid.define(Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.1);
    clashBoxShown = false;
    clashCells.clear();
    if (clashDisplayList >= 0 && makeCurrent())
        oglDeleteLists(clashDisplayList, 1);
    clashDisplayList = -1;
    redraw();
    return 1;
}

bool threeDrawClass_c::pickClashVolumePosition(Vector3d& out)
{
    showStatusMessage("Click the required position in the 3D Modelling Window.");
    std::unique_ptr<Vector3d> position;
    RotVkNode* node = nullptr;
    ThreeDEntity* object = nullptr;
    {
        // The block limits the capture to the pick itself, so it has ended before the result is
        // examined.
        ModalEventObject capture(qApp, getWidget());
        position = pickPointOrObject(node, &object);
    }
    // The node is needed as well as the position, because its transform carries the point into the
    // world. On failure out keeps its old value.
    if (!position || !node) {
        showStatusMessage("No position selected! Clash detection volume creation cancelled.");
        return false;
    }
    Vector3d p = *position;
    // A geometric object's point goes through fromGroupFrame first and the node's transform
    // second; the matrix expects a point in the node's frame.
    if (object && object->getEntityKind() == EntityKindGeometric)
        p = static_cast<Global3DEntity*>(object)->fromGroupFrame(p, 0);
    double T[16];
    clashNodeToWorld(*node, T);
    out = transformPoint(p, T);
    showStatusMessage("");
    return true;
}

void threeDrawClass_c::drawClashVolume()
{
    // Box and list are independent: while the window is being edited, the new box can be drawn
    // together with the cells of the last detection.
    if (!clashBoxShown && clashDisplayList < 0)
        return;
    glColor3f(1, 0, 0);
    if (clashBoxShown && clashGrid.cellCount > 0)
        drawVolumeBox(clashGrid.lower, clashGrid.upper);
    if (clashDisplayList >= 0)
        oglCallList(clashDisplayList);
}

// ---- cloud slices ----

CloudSlicerParameters& threeDrawClass_c::getSlicerParameters()
{
    // The record is created on first use and then kept, so the prompt opens again with the values
    // last entered. Without gv the directory stays empty.
    if (!slicerParameters) {
        slicerParameters = std::make_shared<CloudSlicerParameters>();
        slicerParameters->fileName = "slice.asc";
        if (gv)
            slicerParameters->directory = gv->getFileTypeStartPath("ASCII");
    }
    return *slicerParameters;
}

void threeDrawClass_c::sliceClouds()
{
    CloudSlicerParameters& record = getSlicerParameters();
    if (cloudSlicerPromptBox(record) != promptAccepted)
        return;
    std::string file = record.directory;
    // Either kind of slash counts as a separator. "D:/scans" and "slice.asc" give
    // "D:/scans/slice.asc", while an empty directory leaves the bare file name, a relative path.
    if (!file.empty() && file.back() != '/' && file.back() != '\\')
        file += '/';
    file += record.fileName;
    // exportSlice has already shown its own message when it returns 0.
    if (!exportSlice(record, file))
        return;
    refreshScanWindows();
    redraw();
    showStatusMessage("Done.");
}

int threeDrawClass_c::exportSlice(const CloudSlicerParameters& record, const std::string& file, long long* count)
{
    const VisibleScanSlots scanSlots = collectVisibleScans();
    // The filter must run before the points are collected, since addScan skips invalid pixels. Its
    // effect on the scans' masks outlasts the export, even if writing the file fails.
    if (record.removeNoise) {
        const MixedPixelParameters& noise = mixedPixelParameters();
        const bool shown = !gv || gv->isMaskOnViewWhenCreated(MixedPixelMask);
        for (ScanImage* image : scanSlots.images)
            if (image && image->getWidth() > 2 * minimumSizeFactor()) {
                image->applyMixedPixelFilter(noise.rejectionAngle, noise.neighbourCount, shown);
                clashMasksChanged(image);
            }
    }

    // One collector serves all scans, so where scans overlap their points are thinned against each
    // other as well.
    SliceCollector slice(record);
    for (int i = 0; i < scanSlots.count(); ++i) {
        ScanImage* image = scanSlots.images[size_t(i)];
        RotVkNode* node = scanSlots.nodes[size_t(i)];
        if (!image || !node)
            continue;
        double T[16];
        clashNodeToWorld(*node, T);
        slice.addScan(*image, T);
    }
    const std::string& text = slice.text();
    const long long written = slice.count();

    QSaveFile saved(QString::fromLocal8Bit(file.c_str()));
    // The steps are chained so that a failed open or a short write never reaches the commit.
    // QSaveFile replaces the target only on commit, so an older file of that name survives a
    // failure.
    const bool done = saved.open(QIODevice::WriteOnly) && saved.write(text.data(), qint64(text.size())) == qint64(text.size())
        && commitSaveFile(saved);
    if (!done) {
        const std::string reason = saved.errorString().toLocal8Bit().toStdString();
        getThreeDrawMessageFunction()(
            ("The slice could not be written to " + file + ":\n" + reason).c_str(), MessageError);
        return 0;
    }
    if (count)
        *count = written;
    return 1;
}

int threeDrawClass_c::exportSlab(const Vector3d& centre, const Vector3d& normal, const Vector3d& up,
    const std::string& file, int output2D, double b, double c, double d)
{
    // The slab's frame: x along the normal from the centre, y and z across.
    CloudSlicerParameters frame;
    frame.normal = normal;
    frame.planarAxis = up;
    Vector3d ax, ay, az;
    SliceCollector::axes(frame, ax, ay, az);
    // ay is the cross product of the other two and needs no test of its own. Writing the test as
    // !(length > 0) also rejects NaN, which a plain comparison with zero would let through.
    if (!(length(ax) > 0) || !(length(az) > 0)) {
        std::cout << "r3solved Error" << std::endl;
        return 0;
    }
    // Rows of the scan-to-slab matrix (column convention).
    double toSlab[16] = { ax.x, ax.y, ax.z, -dot(ax, centre), ay.x, ay.y, ay.z, -dot(ay, centre), az.x, az.y, az.z,
        -dot(az, centre), 0, 0, 0, 1 };
    VoxelGrid grid;
    // The box starts at the centre and reaches forward only: with b 0.5, c 3 and d 2 it spans x 0
    // to 1, y -3 to 3 and z -2 to 2 in the slab's frame.
    grid.define(clashOrigin, Vector3f(0, float(-c), float(-d)), Vector3f(float(2 * b), float(c), float(d)), 0.01);
    const double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

    std::vector<Point4f> profile;
    unsigned profileCount = 0;
    const VisibleScanSlots scanSlots = collectVisibleScans();
    for (int i = 0; i < scanSlots.count(); ++i) {
        ScannerScan* scan = scanSlots.scannerScans[size_t(i)];
        RotVkNode* node = scanSlots.nodes[size_t(i)];
        // Only scanner scans are clipped here; scans of other kinds have a null entry in
        // scannerScans.
        if (!scan || !node)
            continue;
        double toWorld[16], T[16];
        clashNodeToWorld(*node, toWorld);
        // The right-hand matrix acts first: scan to world, then world to slab. T therefore yields
        // coordinates that can be compared directly with the grid's box.
        matMul(4, 4, 4, toSlab, toWorld, T);
        clipScanToBox(grid, *scan, T, grid.lower, grid.upper);
        // The masks are brought up to date after the clipping and before the profile points are
        // gathered. The scans stay clipped to the slab when the method returns.
        clashMasksChanged(scan);
        redraw();
        // profile and profileCount grow from scan to scan. With output2D zero they stay empty, and
        // the file is still written with its four leading lines.
        if (output2D)
            gatherProfilePoints(profile, profileCount, 50, *scan, T, identity, 1);
        std::cout << "output2D " << output2D << " pointCount " << profileCount << std::endl;
    }

    std::ostringstream out;
    const auto line = [&out](const Vector3d& v) { out << v.x << ',' << v.y << ',' << v.z << '\n'; };
    line(centre);
    // The second line is a point two lengths of normal away from the centre: centre (1, 0, 0) with
    // normal (0, 0, 1) writes 1,0,2. The normal is used as passed in, not scaled to unit length.
    line(centre + 2.0 * normal);
    line(up);
    line(normal);
    writeProfileGrid(profile, int(profileCount), 2.0f, 100, out, 4);
    const std::string text = out.str();
    QSaveFile saved(QString::fromLocal8Bit(file.c_str()));
    if (!saved.open(QIODevice::WriteOnly) || saved.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !commitSaveFile(saved)) {
        getThreeDrawMessageFunction()(
            ("The profile could not be written to " + file + ":\n" + saved.errorString().toLocal8Bit().toStdString())
                .c_str(),
            MessageError);
        return 0;
    }
    return 1;
}

void defineClashVolumeOnCurrentView()
{
    // With no active view the command does nothing.
    if (currentThreeDraw)
        currentThreeDraw->defineClashVolume();
}

void sliceCloudsOnCurrentView()
{
    if (currentThreeDraw)
        currentThreeDraw->sliceClouds();
}

// ---- the slice's points ----

SliceCollector::SliceCollector(const CloudSlicerParameters& r)
    : request(r)
    , grain(r.grainSize > 0 ? r.grainSize : 0.0001)
{
    axes(r, ax, ay, az);
}

void SliceCollector::axes(const CloudSlicerParameters& r, Vector3d& x, Vector3d& y, Vector3d& z)
{
    x = unit(r.normal);
    // Taking away the part of planarAxis that lies along x leaves z square to the normal. For
    // normal (1, 0, 0) and planarAxis (1, 0, 2), z becomes (0, 0, 1) and y, as z cross x, (0, 1,
    // 0).
    z = unit(r.planarAxis - dot(r.planarAxis, x) * x);
    y = cross(z, x);
    if (r.rotate90) {
        // A quarter turn about x that keeps the frame right-handed: the axes of the example above
        // become y (0, 0, 1) and z (0, -1, 0). The copy is needed because y is overwritten before
        // z is derived from it.
        const Vector3d oldY = y;
        y = z;
        z = -1.0 * oldY;
    }
}

size_t SliceCollector::CellHash::operator()(const Cell& c) const
{
    // Two cells may share a hash value; that costs time but loses no point, as the set still
    // compares the cells themselves.
    return std::hash<long long>()(c.x * 73856093LL ^ c.y * 19349663LL ^ c.z * 83492791LL);
}

namespace {

long long sliceCellIndex(double v, double grain)
{
    // floor keeps the cells on both sides of zero apart: with grain 0.1, 0.05 falls in cell 0 and
    // -0.05 in cell -1, where truncation would put both in cell 0. The clamp keeps large quotients
    // within long long, as converting a value beyond it is undefined.
    return static_cast<long long>(std::clamp(std::floor(v / grain), -4e18, 4e18));
}

void appendSliceNumber(std::string& out, double v)
{
    char text[64];
    // to_chars ignores the locale and writes no terminating zero, so result.ptr marks the end of
    // the text. 1.5 becomes "1.5000".
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 4);
    out.append(text, result.ptr);
}

} // namespace

long long SliceCollector::addScan(ScanImage& image, const double* T)
{
    // The request holds full sizes and the slice is centred, so a thickness of 0.1 keeps points
    // from -0.05 to 0.05 along the normal, both ends included.
    const double halfThickness = request.thickness / 2, halfWidth = request.width / 2, halfDepth = request.depth / 2;
    const bool hasRange = image.getRangeData() != nullptr;
    const bool hasIntensity = image.getIntensityData() != nullptr;
    const int W = image.getWidth(), H = image.getHeight();
    long long added = 0;
    // Row by row, as the layers lie in memory.
    for (int row = 0; row < H; ++row)
        for (int column = 0; column < W; ++column) {
            // isPixelValid takes the row first, whereas the other image calls in this loop take
            // the column first.
            if (!image.isPixelValid(row, column))
                continue;
            // Both limits are inclusive. A scan without range data is not filtered by range, and
            // the same goes for intensity below.
            if (hasRange) {
                const int range = image.getRangeRaw(column, row);
                if (range < request.rangeClipNear || range > request.rangeClipFar)
                    continue;
            }
            if (hasIntensity) {
                const int intensity = image.getIntensity(column, row);
                if (intensity < request.intensityClipLow || intensity > request.intensityClipHigh)
                    continue;
            }
            Vector3f point;
            if (!image.getPoint(column, row, point))
                continue;
            const Vector3d world = transformPoint(Vector3d(point), T);
            const Vector3d d = world - request.centre;
            const Vector3d s(dot(d, ax), dot(d, ay), dot(d, az));
            if (std::fabs(s.x) > halfThickness || std::fabs(s.y) > halfWidth || std::fabs(s.z) > halfDepth)
                continue;
            // The first point to reach a cell is kept and later ones are dropped. The test comes
            // after the clipping, so points outside the slice occupy no cell, and taken lasts
            // across calls, so earlier scans count too.
            if (!taken.insert({ sliceCellIndex(s.x, grain), sliceCellIndex(s.y, grain), sliceCellIndex(s.z, grain) })
                     .second)
                continue;
            // In the slice's plane the points lie on it (x 0); else they
            // stay in the frame of the source.
            const Vector3d out = request.export2DPlaneOn ? Vector3d(0, s.y, s.z) : world;
            appendSliceNumber(lines, out.x);
            lines += ' ';
            appendSliceNumber(lines, out.y);
            lines += ' ';
            appendSliceNumber(lines, out.z);
            lines += '\n';
            ++added;
        }
    // The member adds up over all scans, while the return value covers this scan alone.
    points += added;
    return added;
}
