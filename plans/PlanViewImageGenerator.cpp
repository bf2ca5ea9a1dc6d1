/*
 * Draws laser scans as a grey picture seen square onto a plane, together with one depth per pixel
 * that decides which point is seen. prepare() must answer 1 before generate() runs: it fixes the
 * plane's frame, the picture size, the picture and depth memory, the open depth file and the list
 * of scan windows. generate() then goes through the windows twice, first for a common intensity
 * range and then to draw, fills holes and saves both files. fitPlanViewPlane() makes the plane and
 * outline of a request from picked corners. Messages, progress and the host go through pointers
 * shared by the whole program.
 */
#include "plans/PlanViewImageGenerator.h"

#include "plans/PlanViewHost.h"

#include "math/MatFunctions.h"
#include "math/Plane.h"
#include "math/PrincipalAxes.h"
#include "math/Strings.h"
#include "model/scenetree/ImageNode.h"
#include "platform/LargeBuffer.h"
#include "scanimage/ScanImage.h"
#include "scanimage/ScanObject.h"
#include "services/MessageKind.h"
#include "services/NotAvailable.h"
#include "services/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>

// The product is taken in double, so two large sides cannot overflow it. A NaN fails the
// comparisons and is refused like a size that is too small.
bool planViewImageSizeAllowed(double width, double height)
{
    return width >= 1 && height >= 1 && width <= maxPlanViewImageSide && height <= maxPlanViewImageSide
        && width * height <= double(maxPlanViewImagePixels);
}

namespace {

// The progress hooks may stay null and are tested before each call. The message hook gets the
// console version as soon as a generator is made without one.
PlanViewMessageFunction planViewMessage = nullptr;
OwnProgressBeginFunction planViewProgressStart = nullptr;
OwnProgressStepFunction planViewProgressStep = nullptr;
OwnProgressTextFunction planViewProgressText = nullptr;
OwnProgressEndFunction planViewProgressEnd = nullptr;
// Filled by the start hook through its address, handed to the other progress hooks and set back to
// null after the end hook.
ProgressBox* planViewProgressHandle = nullptr;

// Only kept here and never deleted, so whoever installs a host must keep it alive until it is
// taken out.
PlanViewHost* installedPlanViewHost = nullptr;

// The depth of a cell no point has reached. A point is drawn only where the stored depth is
// greater than its own, so this has to lie beyond the depths to be drawn.
constexpr float planViewEmptyDepth = 1000.0f;
constexpr const char* planViewLogName = "orthophotoData.log";

// Answers 1, which prepare() takes as a yes: with the console version an existing picture is
// overwritten without waiting for an answer.
int planViewConsoleMessage(const char* text, int kind)
{
    std::cout << (text ? text : "") << " " << kind << std::endl;
    return 1;
}

Vector3d planViewApply(const double* m, const Vector3d& p)
{
    Vector3d out;
    return matApplyAffine(m, p, out);
}

// Multiplies by the transpose of the 3 x 3 part and ignores the translation. This undoes
// planViewApply only when the rows are unit vectors at right angles and the translation is zero.
Vector3d planViewApplyTransposed(const double* m, const Vector3d& p)
{
    return Vector3d(m[0] * p.x + m[4] * p.y + m[8] * p.z, m[1] * p.x + m[5] * p.y + m[9] * p.z,
                    m[2] * p.x + m[6] * p.y + m[10] * p.z);
}

} // namespace

// Answers a null image both for an empty size and when memory runs out, so callers test isNull().
// Otherwise every pixel starts as planViewEmptyPixel, which the hole filling looks for.
std::unique_ptr<QImage> planViewBlankImage(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    // Four bytes a pixel keep each line on the 4-byte boundary QImage needs. The wide types
    // matter: 30000 x 30000 pixels take 3.6 billion bytes, more than an int holds.
    const qsizetype bytesPerLine = qsizetype(w) * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(h);
    if (bytes == 0)
        return std::make_unique<QImage>(w, h, QImage::Format_RGB32);
    void* memory = orv::platform::allocateLarge(bytes);
    if (!memory)
        return std::make_unique<QImage>();
    // The image does not own memory given to it this way; the cleanup function returns the block
    // when the last QImage sharing it goes.
    auto image = std::make_unique<QImage>(static_cast<uchar*>(memory), w, h, bytesPerLine, QImage::Format_RGB32,
        [](void* given) { orv::platform::freeLarge(given); }, memory);
    image->fill(planViewEmptyPixel);
    return image;
}

// Sets each of the cells to the empty depth. False means there was no memory for them, and the
// vector is then empty.
bool planViewBlankDepths(std::vector<float>& depths, std::size_t cells)
{
    try {
        // A buffer that already fits exactly is used again. Any other is given back before the new
        // one is reserved, so the two are never held together, and the advice on large pages comes
        // before assign() first writes to the memory.
        if (depths.size() != cells || depths.capacity() > cells) {
            std::vector<float>().swap(depths);
            depths.reserve(cells);
            orv::platform::adviseLargePages(depths.data(), cells * sizeof(float));
        }
        depths.assign(cells, planViewEmptyDepth);
    } catch (const std::bad_alloc&) {
        std::vector<float>().swap(depths);
        return false;
    }
    return true;
}

PlanViewHost::~PlanViewHost() = default;

PlanViewHost* setPlanViewHost(PlanViewHost* host)
{
    PlanViewHost* old = installedPlanViewHost;
    installedPlanViewHost = host;
    return old;
}

PlanViewHost* planViewHost() { return installedPlanViewHost; }

// Like the progress setters below, swaps the pointer and answers the old one so that the caller
// can put it back. With a null message hook say() shows nothing and answers 1.
PlanViewMessageFunction setPlanViewMessageHook(PlanViewMessageFunction message)
{
    const PlanViewMessageFunction old = planViewMessage;
    planViewMessage = message;
    return old;
}
OwnProgressBeginFunction setPlanViewProgressStartHook(OwnProgressBeginFunction start)
{
    const OwnProgressBeginFunction old = planViewProgressStart;
    planViewProgressStart = start;
    return old;
}
OwnProgressStepFunction setPlanViewProgressStepHook(OwnProgressStepFunction step)
{
    const OwnProgressStepFunction old = planViewProgressStep;
    planViewProgressStep = step;
    return old;
}
OwnProgressTextFunction setPlanViewProgressTextHook(OwnProgressTextFunction text)
{
    const OwnProgressTextFunction old = planViewProgressText;
    planViewProgressText = text;
    return old;
}
OwnProgressEndFunction setPlanViewProgressEndHook(OwnProgressEndFunction end)
{
    const OwnProgressEndFunction old = planViewProgressEnd;
    planViewProgressEnd = end;
    return old;
}

// The frame is built from an up vector u and from g, the normal with its part along u taken out. A
// normal of (0.6, 0, 0.8) gives e = (0, -1, 0) and g = (1, 0, 0), so a leaning plane still gets an
// upright frame. A normal within about 6 degrees of the vertical would leave g badly defined,
// hence the other up vector there.
void planViewFrame(const Vector3f& normal, double out[16])
{
    const Vector3d n(normal.x, normal.y, normal.z);
    Vector3d u(0, 0, 1);
    // Looking straight down or up, the world's y is the image's up.
    if (length(Vector3d(0, 0, 1) - n) < 0.1 || length(Vector3d(0, 0, -1) - n) < 0.1)
        u = Vector3d(0, 1, 0);
    const Vector3d e = unit(cross(n, u));
    const Vector3d g = unit(cross(u, e));
    frameFromAxes(g, u, out);
}

PlanViewImageGenerator::PlanViewImageGenerator(const PlanViewParameters& request)
    : parameters(request)
{
    if (!planViewMessage)
        planViewMessage = planViewConsoleMessage;
}

PlanViewImageGenerator::~PlanViewImageGenerator()
{
    windows.clear();
    depthBuffer.clear();
    depthBuffer.shrink_to_fit();
}

// Answers what the hook answers; for a yes/no question 0 is no.
int PlanViewImageGenerator::say(const std::string& text, int kind)
{
    return planViewMessage ? planViewMessage(text.c_str(), kind) : 1;
}

// Answers 1 when generate() can follow. The checks on the outline, the size and the target come
// before the large allocations, and the user is asked about overwriting before anything is opened
// for writing.
int PlanViewImageGenerator::prepare()
{
    // Drops a depth file left open by an earlier call. As it was not committed, the file under its
    // final name stays as it was.
    depthFile.reset();
    PlanViewHost* host = planViewHost();
    if (!host)
        return reportNotAvailable("setPlanViewHost");
    if (!host->hasCurrentView())
        return 0;

    planViewFrame(parameters.planeNormal, worldToFrame);
    minX = minY = 1000000;
    maxX = maxY = -1000000;
    for (const IndexedPoint& v : parameters.outline) {
        // In this frame y runs across the image and z up it; x runs along the line of sight and
        // has no part in the size.
        const Vector3d f = planViewApply(worldToFrame, v.position);
        minX = std::min(minX, float(f.y));
        maxX = std::max(maxX, float(f.y));
        minY = std::min(minY, float(f.z));
        maxY = std::max(maxY, float(f.z));
    }
    // An empty outline or a pixel size of 0 makes no image; the dialog
    // refuses both, and the generator will not divide by them either.
    const float pixel = float(parameters.pixelDimension);
    // Put as "not greater than 0" so that a NaN is refused too.
    if (parameters.outline.empty() || !(pixel > 0))
        return 0;
    // The image must hold at least a pixel each way and no more than it
    // can have; int(1 / pixel) must be an int at all.
    {
        // A pixel above 1 m, such as 2 m with an inverse of 0.5, would give 0 pixels a metre. It
        // leaves both sizes at 0 and is refused below, as is an inverse too large for an int.
        const double inverse = 1.0 / double(pixel);
        double wide = 0, high = 0;
        if (inverse >= 1.0 && inverse < double(INT_MAX)) {
            // Goes through the same single-precision steps as the final width and height, so the
            // size tested is the size made. A pixel of 0.01 gives 100 a metre, and an outline 5.25
            // m wide gives 525 pixels.
            const float perMetre = float(int(inverse));
            wide = std::floor(double((maxX - minX) * perMetre));
            high = std::floor(double((maxY - minY) * perMetre));
        }
        if (!planViewImageSizeAllowed(wide, high)) {
            say(formatMessage("A pixel size of %g m makes an image of %.0f x %.0f pixels for this outline.\n"
                              "Choose a pixel size that gives 1 to %d pixels a side and at most %lld pixels in all.",
                    double(pixel), wide, high, maxPlanViewImageSide, static_cast<long long>(maxPlanViewImagePixels)),
                MessageInformationAlt);
            return 0;
        }
    }

    // Where the image lies in the world: its bottom-left corner and the
    // vectors along its width and height.
    {
        // The last corner gives the depth at which the image is placed; back() is allowed because
        // an empty outline has already returned. Taking the origin off the other two corners
        // leaves vectors whose lengths are the image's sides in metres.
        const double a = planViewApply(worldToFrame, parameters.outline.back().position).x;
        const Vector3d origin = planViewApplyTransposed(worldToFrame, Vector3d(a, minX, minY));
        const Vector3d across = planViewApplyTransposed(worldToFrame, Vector3d(a, maxX, minY)) - origin;
        const Vector3d up = planViewApplyTransposed(worldToFrame, Vector3d(a, minX, maxY)) - origin;
        std::ofstream log(planViewLogName, std::ios::app);
        // Keeps the decimal point a point, whatever locale the program runs in.
        log.imbue(std::locale::classic());
        log << getFolderName(parameters.imageName) << "\n" << origin << "\n" << across << "\n" << up << "\n";
    }

    // The single-precision size, inverted in double: 0.001 gives 999.
    pixelsPerMetre = int(1.0 / double(pixel));
    // The cast cuts off a part pixel at the right and top edges: 3.257 m at 100 a metre is 325
    // pixels.
    width = int((maxX - minX) * float(pixelsPerMetre));
    height = int((maxY - minY) * float(pixelsPerMetre));
    const std::size_t cells = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
    const QString imageName = QString::fromLocal8Bit(parameters.imageName.c_str());
    const QString depthName = QString::fromLocal8Bit(changeExtension(parameters.imageName, ".zBuffer").c_str());

    // Opened this early so that a missing file is reported first, but read only after the user has
    // agreed to overwriting and the target has proved writable.
    QFile existingDepth;
    if (parameters.addToExisting) {
        existingDepth.setFileName(
            QString::fromLocal8Bit(changeExtension(parameters.existingName, ".zBuffer").c_str()));
        if (!QFileInfo::exists(QString::fromLocal8Bit(parameters.existingName.c_str()))
            || !existingDepth.open(QIODevice::ReadOnly)) {
            say("Existing png and zBuffer files must exist for 'Add to existing' option to work",
                MessageInformationAlt);
            return 0;
        }
    }

    if (QFileInfo::exists(imageName)
        && say("A file with this name already exists.\nDo you wish to overwrite it?", MessageWarningYesNo) == 0)
        return 0;

    // Whether the image can be written, without touching what is there: the
    // files are written beside and renamed into place once complete.
    {
        const QFileInfo info(imageName);
        // A picture that exists must itself be writable; for a new one the folder must be.
        const bool writable = info.exists() ? info.isWritable() : QFileInfo(info.absolutePath()).isWritable();
        if (parameters.imageName.empty() || info.isDir() || !writable) {
            say("Couldn't open " + parameters.imageName + "\n", MessageInformationAlt);
            return 0;
        }
    }

    if (parameters.addToExisting) {
        // Depths still held from an earlier run are used as they are; the file is read only into
        // an empty buffer. The picture below is treated the same way.
        if (depthBuffer.empty() && !readPlanViewDepthFile(existingDepth, cells, depthBuffer)) {
            say("Existing zBuffer file corrupt.", MessageInformationAlt);
            return 0;
        }
        existingDepth.close();
        if (!image) {
            image = std::make_unique<QImage>(QString::fromLocal8Bit(parameters.existingName.c_str()));
            if (image->isNull())
                image.reset();
        }
    }

    bool depthsReady = true;
    // A picture that is not to be added to, or has another size, is started afresh together with
    // its depths. Old depths under a blank picture would keep new points from being drawn.
    if (image && (!parameters.addToExisting || image->width() != width || image->height() != height)) {
        image.reset();
        image = planViewBlankImage(width, height);
        depthsReady = planViewBlankDepths(depthBuffer, cells);
    }
    if (!image)
        image = planViewBlankImage(width, height);
    // Drawing and hole filling write 32-bit pixels straight into the lines, so a picture read in
    // another format, such as 8-bit grey, is converted first.
    if (!image->isNull() && image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32)
        *image = image->convertToFormat(QImage::Format_RGB32);
    if (depthsReady && depthBuffer.size() != cells)
        depthsReady = planViewBlankDepths(depthBuffer, cells);
    // Dropping the picture lets the one test below catch a shortage of memory for either buffer.
    if (!depthsReady)
        image.reset();
    if (!image || image->isNull()) {
        image.reset();
        depthBuffer.clear();
        say(formatMessage("There is not enough memory for an image of %d x %d pixels.", width, height),
            MessageInformationAlt);
        return 0;
    }

    // Stays open until generate() writes and commits it. Opening it here shows a folder that
    // cannot be written to before the long drawing starts.
    depthFile = std::make_unique<QSaveFile>(depthName);
    if (!depthFile->open(QIODevice::WriteOnly)) {
        depthFile.reset();
        say("Couldn't open " + changeExtension(parameters.imageName, ".zBuffer") + "\n", MessageInformationAlt);
        return 0;
    }

    windows.clear();
    if (parameters.useSelectedPartials)
        collectSelectedPartials();
    else
        collectScanWindows();
    // Progress is counted in scan columns, the unit in which renderScanWindow() moves the counter
    // on.
    progressTotal = 0;
    for (const auto& w : windows)
        progressTotal += w->endColumn - w->firstColumn;
    return 1;
}

// An ImageNode is asked for its image; a window with no node, or with another kind of node, gives
// the image stored in it. The answer can be null, and both callers test for that.
ScanImage* PlanViewImageGenerator::scanImageOf(const PlanViewScanWindow& window) const
{
    if (auto* node = dynamic_cast<ImageNode*>(window.node))
        return node->getImageInterface();
    return window.image;
}

// Asks for the window's columns and rows only, not the whole scan. Nothing is reported back: the
// callers ask scanImageOf() afterwards and pass over a null image.
void PlanViewImageGenerator::loadWindowScan(const PlanViewScanWindow& window)
{
    if (parameters.useLoadedImages || !window.node)
        return;
    LoadBox box;
    box.firstColumn = window.firstColumn;
    box.endColumn = window.endColumn;
    box.hasRows = true;
    box.firstRow = window.firstRow;
    box.endRow = window.endRow;
    window.node->loadImage(false, std::list<LoadBox> { box });
}

// Does not look at useLoadedImages itself. generate() calls it only when it swaps scans, which
// keeps images that were already loaded in place.
void PlanViewImageGenerator::unloadWindowScan(const PlanViewScanWindow& window)
{
    if (window.node)
        window.node->unloadImage();
}

// Draws one window into the shared picture and depths, and cuts the window's ends to the scan's
// size on the way. intensityMin and intensityMax must already cover all windows, or the scans
// would differ in brightness.
void PlanViewImageGenerator::renderScanWindow(PlanViewScanWindow& window)
{
    ScanImage* scan = scanImageOf(window);
    if (!scan)
        return;
    // A preview takes every eighth column and row and draws each point as a block of 8 x 8 pixels,
    // so about one point in 64 is read.
    const int step = parameters.preview ? 8 : 1;
    // An end column of 9999 stands for the scan's full width, which is asked for here, once the
    // scan is at hand.
    if (window.endColumn == 9999)
        window.endColumn = scan->getWidth();
    // As unsigned, a negative end row becomes a huge number, so it is set to the scan's height
    // just like one that is too large.
    if (unsigned(window.endRow) > unsigned(scan->getHeight()))
        window.endRow = scan->getHeight();
    const int first = window.firstColumn, end = window.endColumn;
    const int firstRow = window.firstRow, endRow = window.endRow;
    if (end <= first || endRow <= firstRow)
        return;

    int wc = 1, hc = 1;
    if (parameters.enlargePixels) {
        // Divides the window into 15 or 16 cells that are roughly square. With 3000 columns and
        // 1000 rows q is 3, which picks 8 x 2 cells of 375 columns by 500 rows.
        const double q = double(end - first) / double(endRow - firstRow);
        static const struct {
            double below;
            int wc, hc;
        } grids[] = { { 0.09375, 1, 16 }, { 0.425, 2, 8 }, { 0.8, 3, 5 }, { 1.25, 4, 4 },
            { 2.3529411764705883, 5, 3 }, { 10.666666666666666, 8, 2 } };
        wc = 16;
        hc = 1;
        for (const auto& g : grids)
            if (q < g.below) {
                wc = g.wc;
                hc = g.hc;
                break;
            }
        nearTable.assign(std::size_t(wc * hc), 0.0);
        farTable.assign(std::size_t(wc * hc), 0.0);
        angularStep = scan->getAngularSpan() * 0.017453292519943295;
        const Vector3d n(parameters.planeNormal.x, parameters.planeNormal.y, parameters.planeNormal.z);
        for (int v = 0; v < wc; ++v)
            for (int o = 0; o < hc; ++o) {
                Vector3f p;
                scan->getPoint(first + ((end - first) / wc) * v, firstRow + ((endRow - firstRow) / hc) * o, p);
                // Two neighbouring rays meet a plane at distance D in points D * (tan(alpha) -
                // tan(alpha - angularStep)) apart; the near limit is the D at which that gap is
                // one pixel. A pixel of 0.01 m, 45 degrees and a step of 0.001 radians give about
                // 5 m, and a far limit of about 8 m.
                const double alpha = angleBetween(n, Vector3d(p.x, p.y, p.z));
                const double nearDistance
                    = parameters.pixelDimension / (std::tan(alpha) - std::tan(alpha - angularStep));
                nearTable[std::size_t(v * hc + o)] = nearDistance;
                farTable[std::size_t(v * hc + o)] = nearDistance * 1.6;
            }
    }

    // The picture and depths are written through pointers taken once: the
    // image is detached here, not at every row of every point's block.
    if (!image || image->isNull() || image->width() < width || image->height() < height
        || depthBuffer.size() < std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0))) {
        nearTable.clear();
        farTable.clear();
        return;
    }
    if (image->depth() != 32)
        *image = image->convertToFormat(QImage::Format_RGB32);
    // Taken after the conversion, which replaces the pixel memory.
    uchar* const bits = image->bits();
    const qsizetype bytesPerLine = image->bytesPerLine();
    float* const depths = depthBuffer.data();
    const std::size_t stride = std::size_t(width);
    // A flat intensity range has no scale: its points show mid grey.
    const bool flatIntensity = intensityMax == intensityMin;
    const double intensityLow = intensityMin;
    const double intensitySpan = double(intensityMax) - intensityMin;
    // Draws a block of one grey if it lies wholly inside the picture and its first cell holds a
    // greater depth. At equal depth the point drawn first stays.
    const auto writeBlock = [&](double px, double py, int nx, int ny, double depth, unsigned intensity) {
        const int ix = int(px), iy = int(py);
        if (ix < 0 || iy < 0 || ix + nx > width || iy + ny > height)
            return;
        const float t = float(depth);
        if (!(depths[std::size_t(ix) + std::size_t(iy) * stride] > t))
            return;
        int g = 128;
        // Maps the common range to 0 to 255. With a range of 100 to 300, an intensity of 150 gives
        // 63.
        if (!flatIntensity)
            g = std::clamp(int((double(intensity) - intensityLow) * 255.0 / intensitySpan), 0, 255);
        const QRgb grey = qRgb(g, g, g);
        for (int j = 0; j < ny; ++j) {
            auto* line = reinterpret_cast<QRgb*>(bits + qsizetype(height - (iy + j) - 1) * bytesPerLine) + ix;
            float* cells = depths + std::size_t(iy + j) * stride + std::size_t(ix);
            for (int i = 0; i < nx; ++i) {
                cells[i] = t;
                line[i] = grey;
            }
        }
    };

    // Scanner to world, the projection onto the plane and the plane frame
    // folded into one affine map per window: per point three rows (depth,
    // image x, image y) of three products each. With w = A p + t the world
    // point, the depth is s = d - n.w and the frame's row k gives
    // F_k.(w + s n) + f_k = (F_k A - (F_k.n) n^T A) p + F_k.t + (F_k.n)(d - n.t) + f_k.
    const double* const m = window.scanToWorld;
    const double normal[3] = { parameters.planeNormal.x, parameters.planeNormal.y, parameters.planeNormal.z };
    double depthRow[4], xRow[4], yRow[4];
    {
        double nA[3];
        for (int j = 0; j < 3; ++j)
            nA[j] = normal[0] * m[j] + normal[1] * m[4 + j] + normal[2] * m[8 + j];
        const double nt = normal[0] * m[3] + normal[1] * m[7] + normal[2] * m[11];
        // The depth is 0 on the plane, negative on the side the normal points to and positive
        // behind it. With the normal (1, 0, 0) and a distance of 5, the point (7, 2, 3) has depth
        // -2 and lands on (5, 2, 3). s0 is the depth of the scan's own origin.
        const double s0 = parameters.planeDistance - nt;
        for (int j = 0; j < 3; ++j)
            depthRow[j] = -nA[j];
        depthRow[3] = s0;
        // Taking off the low edge makes each row give metres from the left or bottom side of the
        // image.
        const auto frameRow = [&](const double* fk, double low, double out[4]) {
            const double fn = fk[0] * normal[0] + fk[1] * normal[1] + fk[2] * normal[2];
            for (int j = 0; j < 3; ++j)
                out[j] = fk[0] * m[j] + fk[1] * m[4 + j] + fk[2] * m[8 + j] - fn * nA[j];
            out[3] = fk[0] * m[3] + fk[1] * m[7] + fk[2] * m[11] + fk[3] + fn * s0 - low;
        };
        frameRow(worldToFrame + 4, double(minX), xRow);
        frameRow(worldToFrame + 8, double(minY), yRow);
    }
    // Brings the bounds below into metres. For 500 pixels at 100 a metre and a step of 1, a plain
    // point must lie below 4.99 m and a 3 x 3 group below 4.97 m, so that the whole group fits.
    const float f = float(pixelsPerMetre);
    // The image's bounds for a plain point and for 2 x 2 and 3 x 3 groups.
    const float highU[3] = { (width - 0 - step) / f, (width - 1 - step) / f, (width - 2 - step) / f };
    const float highV[3] = { (height - 0 - step) / f, (height - 1 - step) / f, (height - 2 - step) / f };
    // The backward limit is negated because depths in front of the plane are negative.
    const double forward = parameters.depthForward, backward = -parameters.depthBackward;
    const bool enlarge = parameters.enlargePixels;
    const bool normalised = parameters.normaliseIntensity;
    unsigned mini = 256, maxi = 0;
    for (int c = first; c < end; c += step) {
        progressCounter += step;
        // The counter moves by the step, so a preview reports at every 200 columns, where a
        // multiple of 8 is also one of 100.
        if (progressCounter % 100 == 0 && planViewProgressStep)
            planViewProgressStep(planViewProgressHandle, unsigned(progressCounter), 0, false);
        // The tables are stored column by column of cells. In the 8 x 2 example column 1500 of
        // 3000 starts at entry 8, and row 600 of 1000 adds 1. As c stays below the end, the index
        // stays inside the table.
        const int cellColumn = enlarge ? int(std::floor(double(c - first) / double(end - first) * wc)) * hc : 0;
        for (int r = firstRow; r < endRow; r += step) {
            // Takes the row first, unlike the point and intensity calls below, which take the
            // column first.
            if (!scan->isPixelValid(r, c))
                continue;
            Vector3d p;
            scan->getPoint(c, r, p);
            const double s = depthRow[0] * p.x + depthRow[1] * p.y + depthRow[2] * p.z + depthRow[3];
            const double u = xRow[0] * p.x + xRow[1] * p.y + xRow[2] * p.z + xRow[3];
            const double v = yRow[0] * p.x + yRow[1] * p.y + yRow[2] * p.z + yRow[3];
            const unsigned intensity = normalised ? scan->getSecondIntensity(c, r) : scan->getIntensity(c, r);
            mini = std::min(mini, intensity);
            maxi = std::max(maxi, intensity);
            int k = 0;
            if (enlarge) {
                const double range = scan->getRange(c, r);
                const int cell
                    = cellColumn + int(std::floor(double(r - firstRow) / double(endRow - firstRow) * hc));
                // Below the near limit a point is drawn once, below the far limit as a 2 x 2 group
                // and beyond that as 3 x 3.
                k = range < nearTable[std::size_t(cell)] ? 0 : range < farTable[std::size_t(cell)] ? 1 : 2;
            }
            // u and v are above 0 here, so the casts to int in writeBlock() cut downwards. A NaN
            // fails the test and is left out.
            if (!(u > 0 && u < highU[k] && v > 0 && v < highV[k] && s < forward && s > backward))
                continue;
            const double px = u * pixelsPerMetre;
            const double py = v * pixelsPerMetre;
            if (k == 0) {
                writeBlock(px, py, step, step, s, intensity);
                continue;
            }
            // A far point covers more than its own pixel: drawn as a group
            // of blocks stored a little deeper, so a point drawn plainly at
            // the same depth replaces it.
            const double deeper = k == 1 ? 0.05 : 0.1;
            // With k = 1 a point at depth 2 is stored at 2.05 and also drawn one pixel to the
            // right, one up and one across both.
            for (int i = 0; i <= k; ++i)
                for (int j = 0; j <= k; ++j)
                    writeBlock(px + i, py + j, step, step, s + deeper, intensity);
        }
    }
    std::cout << "mini " << mini << " maxi " << maxi << std::endl;
    nearTable.clear();
    farTable.clear();
}

// Must follow a prepare() that answered 1. Answers 0 only when the finished picture could not be
// opened; a file that could not be saved is reported to the user and still answers 1.
int PlanViewImageGenerator::generate()
{
    intensityMin = 2147483647;
    intensityMax = 0;
    // With several scans only one is held in memory at a time: the last one is unloaded before the
    // next is loaded. Images that were already loaded are never swapped out.
    const bool swapScans = scanCount > 1 && !parameters.useLoadedImages;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (i > 0 && swapScans)
            unloadWindowScan(*windows[i - 1]);
        loadWindowScan(*windows[i]);
        // This first pass only gathers the lowest and highest intensity, so that all scans share
        // one grey scale in the second.
        if (ScanImage* scan = scanImageOf(*windows[i])) {
            intensityMin = std::min(intensityMin, scan->intensityLow);
            intensityMax = std::max(intensityMax, scan->intensityHigh);
        }
    }
    if (swapScans && !windows.empty())
        unloadWindowScan(*windows.back());

    if (planViewProgressStart)
        planViewProgressStart("Processing images", progressTotal, true, &planViewProgressHandle, false);
    progressCounter = 0;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (i > 0 && swapScans)
            unloadWindowScan(*windows[i - 1]);
        loadWindowScan(*windows[i]);
        if (planViewProgressText && windows[i]->node)
            planViewProgressText(planViewProgressHandle, std::string("Processing ") + windows[i]->node->getName());
        // A scan that could not be loaded is left out of the image.
        renderScanWindow(*windows[i]);
    }
    if (windows.size() >= 2 && swapScans)
        unloadWindowScan(*windows.back());
    if (planViewProgressEnd)
        planViewProgressEnd(planViewProgressHandle);
    planViewProgressHandle = nullptr;

    // Changes the picture but not the depths. A filled pixel keeps the empty depth, so a point
    // added in a later run still replaces it.
    if (parameters.fillCount > 0)
        fillMissingPixels(parameters.fillCount);

    const QString imageName = QString::fromLocal8Bit(parameters.imageName.c_str());
    // Both files are made in full before either replaces what is there: a
    // failed picture leaves the depth file as it was, and the other way round.
    QSaveFile png(imageName);
    const bool pngReady = png.open(QIODevice::WriteOnly) && image && !image->isNull() && image->save(&png, "PNG", 50);
    bool depthReady = true;
    if (depthFile) {
        // The depth file is plain little-endian floats without a header, bottom row first, as
        // readPlanViewDepthFile() expects. An image of 500 x 300 pixels takes 600000 bytes.
        QByteArray bytes(qsizetype(depthBuffer.size() * 4), Qt::Uninitialized);
        for (std::size_t i = 0; i < depthBuffer.size(); ++i)
            qToLittleEndian<float>(depthBuffer[i], bytes.data() + 4 * i);
        depthReady = depthFile->write(bytes) == bytes.size();
    }
    const std::string pngFailed = "Couldn't open " + parameters.imageName + "\n";
    const std::string depthFailed = "Couldn't open " + changeExtension(parameters.imageName, ".zBuffer") + "\n";
    bool pngSaved = false;
    if (!pngReady)
        say(pngFailed, MessageInformationAlt);
    else if (!depthReady)
        say(depthFailed, MessageInformationAlt);
    else if (!commitSaveFile(png))
        say(pngFailed, MessageInformationAlt);
    else {
        pngSaved = true;
        if (depthFile && !commitSaveFile(*depthFile))
            say(depthFailed, MessageInformationAlt);
    }
    // An uncommitted file goes without touching the one it was to replace.
    depthFile.reset();
    if (!pngSaved)
        return 1;

    PlanViewHost* host = planViewHost();
    if (!host) {
        reportNotAvailable("setPlanViewHost");
        return 1;
    }
    return host->openPictureDocument(parameters.imageName) ? 1 : 0;
}

// Gives an empty pixel the mean grey of its filled neighbours if fewer than n of the eight are
// empty; n = 3 allows two. The outermost pixels are never filled, as they lack some neighbours.
// Passes repeat because each one can give the remaining holes enough filled neighbours.
void PlanViewImageGenerator::fillMissingPixels(int n)
{
    if (!image || image->width() < width || image->height() < height)
        return;
    QImage& picture = *image;
    if (picture.depth() != 32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    // The line pointers are taken after the conversion and stay good through all passes, as
    // nothing copies the picture meanwhile.
    std::vector<QRgb*> lines(std::size_t(std::max(height, 0)));
    for (int y = 0; y < height; ++y)
        lines[std::size_t(y)] = reinterpret_cast<QRgb*>(picture.scanLine(y));
    int firstCount = -1;
    for (;;) {
        int count = 0;
        // Column by column, as the holes filled earlier in a pass count as
        // filled for the ones after them.
        for (int x = 1; x <= width - 2; ++x)
            for (int y = 1; y <= height - 2; ++y) {
                if (!isPlanViewPixelEmpty(lines[std::size_t(y)][x]))
                    continue;
                int empty = 0;
                int sum = 0;
                bool left = false;
                for (int dx = -1; dx <= 1 && !left; ++dx)
                    for (int dy = -1; dy <= 1; ++dy) {
                        if (dx == 0 && dy == 0)
                            continue;
                        const QRgb p = lines[std::size_t(y + dy)][x + dx];
                        if (isPlanViewPixelEmpty(p)) {
                            if (++empty > n - 1) {
                                left = true;
                                break;
                            }
                        } else {
                            // Drawn pixels have equal red, green and blue, so one channel gives
                            // the grey.
                            sum += qBlue(p);
                        }
                    }
                // With every neighbour empty there is nothing to average.
                if (left || empty >= 8)
                    continue;
                // Two empty neighbours and a sum of 720 give 720 / 6 = 120. The test above keeps
                // the divisor above 0.
                const int g = sum / (8 - empty);
                lines[std::size_t(y)][x] = qRgb(g, g, g);
                ++count;
            }
        if (firstCount < 0)
            firstCount = count;
        // Stops once a pass fills less than a hundredth of what the first did: after 5000 at
        // first, below 50. When the first filled fewer than 100 the limit is 0, and passes go on
        // until one fills nothing.
        if (!(count >= firstCount / 100 && count > 0))
            break;
    }
}

// Leaves out as it was unless all the bytes could be read. A file longer than the image is
// accepted and the rest of it not read.
bool readPlanViewDepthFile(QIODevice& file, std::size_t cells, std::vector<float>& out)
{
    // The size is checked before anything is allocated: a file shorter than
    // the image is refused whole.
    const qint64 wanted = qint64(cells) * 4;
    // A sequential device has no size or position to go by, so only the bytes waiting in it count.
    const qint64 available = file.isSequential() ? file.bytesAvailable() : file.size() - file.pos();
    if (cells > std::size_t(std::numeric_limits<qint64>::max() / 4) || available < wanted)
        return false;
    const QByteArray bytes = file.read(wanted);
    if (bytes.size() < wanted)
        return false;
    out.resize(cells);
    for (std::size_t i = 0; i < cells; ++i)
        out[i] = qFromLittleEndian<float>(bytes.constData() + 4 * i);
    return true;
}

// The normal is the direction in which the corners spread least, and the plane goes through their
// mean. The request is changed only when the fit succeeds; fewer than three corners, or corners on
// one line, answer false.
bool fitPlanViewPlane(const std::vector<Vector3d>& corners, const PlanViewViewer& viewer, PlanViewParameters& request)
{
    if (corners.size() < 3)
        return false;
    std::vector<Vector3d> points(corners);
    PrincipalAxes spread(int(points.size()), points.data(), 1);
    double covariance[9];
    spread.computeCovariance(covariance);
    double axes[9];
    spread.axes(axes);
    const Vector3d centre = spread.getMean();
    // Corners along one line span no plane: the two smaller spreads vanish.
    const Vector3d first(axes[0], axes[1], axes[2]);
    // The axes are used in order of falling spread: the first two lie in the plane and the third
    // is its normal.
    const Vector3d second(axes[3], axes[4], axes[5]);
    double extent = 0, across = 0;
    for (const Vector3d& p : points) {
        extent = std::max(extent, std::fabs(dot(p - centre, first)));
        across = std::max(across, std::fabs(dot(p - centre, second)));
    }
    // Corners that all coincide have no extent. Otherwise the width must be more than a millionth
    // of the extent: over 0.00001 m for corners reaching 10 m from the centre.
    if (!(extent > 0) || across <= extent * 1e-6)
        return false;
    Vector3d n = unit(Vector3d(axes[6], axes[7], axes[8]));
    // The viewer of the image stands on the side the normal points to: the
    // side the view showed the plane from. An orthographic view tells it by
    // the way it looks alone; where its camera sits says nothing.
    const Vector3d towardViewer = viewer.orthographic ? viewer.looking * -1.0 : viewer.eye - centre;
    // An orthographic view looking along (0, 0, -1) has its viewer towards (0, 0, 1), so a fitted
    // normal of (0, 0, -1) is turned round.
    if (dot(n, towardViewer) < 0)
        n = n * -1.0;
    request.planeNormal = Vector3f(float(n.x), float(n.y), float(n.z));
    // Read back from the request after rounding to float, so that the distance and the outline
    // belong to the very normal that is stored.
    const Vector3d nf(request.planeNormal.x, request.planeNormal.y, request.planeNormal.z);
    request.planeDistance = dot(nf, centre);
    // The old outline goes; the corners come in their given order, each moved onto the plane,
    // since picked points need not lie exactly in it.
    request.outline.clear();
    for (const Vector3d& p : corners)
        request.outline.emplace_back(projectOntoPlane(p, nf, request.planeDistance), 0);
    return true;
}
