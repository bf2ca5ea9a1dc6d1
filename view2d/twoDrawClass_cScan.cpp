// What a 2D window answers from its scan: the layers and their colours, the
// pixels' values and 3D points, the clipping of a scanner scan and the
// partial boxes handed to the scan.

#include "view2d/twoDrawClass_c.h"

#include "math/MatFunctions.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "services/MessageKind.h"
#include "view2d/GreyRamp.h"
#include "view2d/Segmentation.h"
#include "view2d/TwoDWindowHooks.h"

#include <cmath>
#include <iostream>

namespace {

void redrawView(threeDrawClass_c* view)
{
    if (SceneViewHooks* hooks = sceneViewHooks(view); hooks && view)
        hooks->redraw();
}

// Applies a row-major 4x4 matrix in column form, with the shift in elements 3, 7 and 11. The last
// row is not read, so the matrix must be affine.
Vector3f multiplyColumn(const double* m, const Vector3f& p)
{
    return Vector3f(static_cast<float>(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]),
                    static_cast<float>(m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]),
                    static_cast<float>(m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]));
}

} // namespace

// ---- the scan ----

bool twoDrawClass_c::hasXYZ() { return scanObject && scanObject->hasXYZ(); }
bool twoDrawClass_c::hasIntensity() { return scanObject && scanObject->hasIntensity(); }
// Without a scan the size is 0 by 0, so loops over the pixels do nothing.
int twoDrawClass_c::getWidth() { return scanObject ? scanObject->getWidth() : 0; }
int twoDrawClass_c::getHeight() { return scanObject ? scanObject->getHeight() : 0; }
std::string twoDrawClass_c::getScanFileName() { return scanObject ? scanObject->getFileName() : std::string(); }
const unsigned short* twoDrawClass_c::getIntensityData() { return scanObject ? scanObject->getIntensityData() : nullptr; }
const unsigned short* twoDrawClass_c::getRangeData() { return scanObject ? scanObject->getRangeData() : nullptr; }

const unsigned int* twoDrawClass_c::getMaskBits()
{
    if (xyzimScan)
        return xyzimScan->getCombinedMask().getBits();
    if (qjcScan)
        return qjcScan->combinedMask.getBits();
    return nullptr;
}

// The document entry decides when there is one; the node's name is a fallback. The text after the
// last dot must equal "xyz" exactly, so "a.b.xyz" passes and "a.XYZ" does not.
bool twoDrawClass_c::isXyzFile()
{
    std::string source;
    if (documentEntry)
        source = documentEntry->getFileName();
    else if (imageNode)
        source = imageNode->getNameString();
    else
        return false;
    const size_t dot = source.rfind('.');
    return dot != std::string::npos && source.compare(dot + 1, std::string::npos, "xyz") == 0;
}

bool twoDrawClass_c::hasScannerPose()
{
    if (!qjcScan)
        return false;
    // In a multi-model view a scanner scan counts as posed whatever the scan itself says.
    if (SceneViewHooks* view = sceneViewHooks(threeDraw); view && view->isMultiModelView())
        return true;
    return qjcScan->hasScannerPose();
}

bool twoDrawClass_c::findDuplicateTargetName(std::string& name)
{
    if (qjcScan)
        return qjcScan->findDuplicateTargetName(name);
    // Cleared so that a name left from an earlier call is not taken for a duplicate.
    name.clear();
    return false;
}

bool twoDrawClass_c::hasCalibrationTargets() { return qjcScan && !qjcScan->extraTargets.empty(); }

unsigned char* twoDrawClass_c::renderMaskOverview(int factor)
{
    unsigned char* overview = qjcScan ? qjcScan->renderMaskOverview(factor) : nullptr;
    // Regions are painted over the scan's masks, and a child window leaves them out.
    if (overview && !isChild())
        paintRegions(segmentation.get(), overview);
    return overview;
}

void twoDrawClass_c::syncScanMasks()
{
    if (scanObject && (scanObject->getScanType() == 1 || scanObject->getScanType() == 2))
        scanObject->syncMasks();
}

void twoDrawClass_c::markOverviewCell(int index, bool kept)
{
    // Code 0 lets the pixel's grey value through, while '@' selects the first mask colour in
    // PixelRamp. The index is not checked here, so the caller must keep it inside the overlay.
    if (overlayData)
        overlayData[index] = kept ? 0 : '@';
}

bool twoDrawClass_c::checkPixelAngles(int column, int row)
{
    if (!scanObject)
        return true;
    Vector3f centre;
    scanObject->getPoint(column, row, centre);
    std::cout << "Centre " << column << " " << row;
    bool pass = true;
    // Compares the 5 by 5 block around the pixel with its centre. One angle above 0.6 is enough to
    // turn the printed verdict to Fail.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            Vector3f neighbour;
            scanObject->getPoint(column + dx, row + dy, neighbour);
            const double angle = angleBetween(neighbour, centre);
            std::cout << " Pixel " << dx << " " << dy << " " << neighbour << " angle " << angle;
            if (angle > 0.6)
                pass = false;
        }
    std::cout << (pass ? " Pass " : " Fail ") << std::endl;
    return true;
}

// ---- layers ----

void twoDrawClass_c::displayLevels(int& low, int& high) const
{
    const ScanImage* image = scanObject;
    // Without a scan the levels span the whole 16-bit range, so the grey ramp still has usable
    // bounds.
    if (!image) {
        low = 0;
        high = 65535;
        return;
    }
    if (imageType == 1) {
        low = image->rangeLow;
        high = image->rangeHigh;
    } else {
        low = image->intensityLow;
        high = image->intensityHigh;
    }
}

// A snapshot of what colouring needs, built once per call so that row loops need not ask the
// window and scan again for each pixel. The overlay code wins over clipping, and clipping wins
// over the grey value.
struct twoDrawClass_c::PixelRamp {
    unsigned int codeColour[7]; // codes '@' to 'F'
    unsigned int tooLow, tooHigh;
    // Clipped layers of an XYZim scan, null when not clipped.
    const uint16_t* intensityClip;
    int intensityLow, intensityHigh;
    const uint16_t* rangeClip;
    int rangeNear, rangeFar;
    // A scanner scan's grey table, null when it has none.
    const unsigned char* grey;
    GreyRamp ramp;

    int colour(int index, int code, int value) const { return colourOf<false, false>(index, code, value); }

    // colour(); the clip layer named by IntensityIsSource or RangeIsSource is
    // the layer shown, whose value at index is value.
    template <bool IntensityIsSource, bool RangeIsSource>
    int colourOf(int index, int code, int value) const
    {
        // The code is turned into an index by subtracting '@', so 'B' takes entry 2. A nonzero
        // code outside '@' to 'F' gives black.
        if (code != 0)
            return code >= '@' && code <= 'F' ? static_cast<int>(codeColour[code - '@']) : 0;
        // Clipped pixels are coloured, never masked: painting leaves the
        // scan's masks as they are.
        if (intensityClip) {
            // The limits are inclusive: a value equal to either one passes. Intensity is tested
            // before range, so a pixel failing both takes its colour from the intensity test.
            const int v = IntensityIsSource ? value : intensityClip[index];
            if (v < intensityLow)
                return static_cast<int>(tooLow);
            if (v > intensityHigh)
                return static_cast<int>(tooHigh);
        }
        if (rangeClip) {
            const int v = RangeIsSource ? value : rangeClip[index];
            if (v < rangeNear)
                return static_cast<int>(tooLow);
            if (v > rangeFar)
                return static_cast<int>(tooHigh);
        }
        // The table has 1024 steps of 64 values each: 32000 reads entry 500 and 65535 reads entry
        // 1023. The remainder keeps larger values inside the table.
        const int g = grey ? grey[static_cast<unsigned>(value) / 64u % 1024u] : ramp.grey(value);
        return (g << 16) | (g << 8) | g;
    }

    // The colours of a row of the layer shown, read straight from it.
    template <bool IntensityIsSource, bool RangeIsSource>
    void sourceRow(const uint16_t* source, const unsigned char* overlay, int rowStart, const int* column, int n,
                   QRgb* out) const
    {
        for (int k = 0; k < n; ++k) {
            // Columns count from the start of the row, and the overlay and the layer share the
            // resulting index.
            const int index = rowStart + column[k];
            const int pixel = colourOf<IntensityIsSource, RangeIsSource>(index, overlay[index], source[index]);
            out[k] = 0xff000000u | static_cast<unsigned>(pixel);
        }
    }
};

// Gathers colours, clip settings and grey source from the window and its scan. The clip layers are
// set for an XYZim scan; a scanner scan is limited through applyClipping instead.
twoDrawClass_c::PixelRamp twoDrawClass_c::pixelRamp() const
{
    int low = 0;
    int high = 0;
    displayLevels(low, high);
    const unsigned char* grey = nullptr;
    if (qjcScan) {
        // colourOf reads entries up to 1023, so a shorter table must not be used.
        if (qjcScan->lookupBuffer && qjcScan->lookupBufferSize >= 1024) {
            grey = qjcScan->lookupBuffer;
        } else {
            // Without the scan's grey table the line store's display range
            // bounds the ramp.
            low = rampLow;
            high = rampHigh;
        }
    }
    // The values are matched to the fields by position, so a change in the order of the fields
    // must be repeated here. The codes 'D' and 'E' thus get the too-high and too-low colours, and
    // maskColour5 belongs to 'F'.
    PixelRamp ramp {{maskColour1, maskColour2, maskColour3, maskColour4, tooHighColour, tooLowColour, maskColour5},
        tooLowColour, tooHighColour, nullptr, intClipLow, intClipHigh, nullptr, rangeClipNear, rangeClipFar, grey,
        GreyRamp(low, high)};
    if (xyzimScan) {
        // A pointer left null is what switches that clip test off in colourOf.
        if (intClipOn)
            ramp.intensityClip = xyzimScan->intensityLayer();
        if (rangeClipOn)
            ramp.rangeClip = xyzimScan->rangeLayer();
    }
    return ramp;
}

// Builds the whole ramp for a single pixel; for many pixels rowColours does it once. The result
// has no alpha set, unlike that of the row methods.
int twoDrawClass_c::pixelColour(int index, int code, int value)
{
    const PixelRamp ramp = pixelRamp();
    return ramp.colour(index, code, value);
}

void twoDrawClass_c::rowColours(const int* index, const int* code, const int* value, int n, QRgb* out)
{
    const PixelRamp ramp = pixelRamp();
    for (int k = 0; k < n; ++k)
        out[k] = 0xff000000u | static_cast<unsigned>(ramp.colour(index[k], code[k], value[k]));
}

void twoDrawClass_c::sourceRowColours(const unsigned short* source, const unsigned char* overlay, int rowStart,
                                      const int* column, int n, QRgb* out)
{
    // With the range layer shown and both clips on, the intensity layer is still read per pixel,
    // because just one of the two tests can reuse the shown value.
    const PixelRamp ramp = pixelRamp();
    // A clip layer that is the layer shown is tested on the value already
    // read rather than read a second time.
    if (ramp.intensityClip == source)
        ramp.sourceRow<true, false>(source, overlay, rowStart, column, n, out);
    else if (ramp.rangeClip == source)
        ramp.sourceRow<false, true>(source, overlay, rowStart, column, n, out);
    else
        ramp.sourceRow<false, false>(source, overlay, rowStart, column, n, out);
}

// Toggles between intensity and range. When the scan lacks the other layer, type, title and source
// stay as they are, but the window is still activated.
void twoDrawClass_c::switchImageType()
{
    std::string text = getScanFileName();
    if (imageType == 0 && scanObject && scanObject->hasRange()) {
        imageType = 1;
        text += " [range]";
        setTitle(text.c_str());
        if (qjcScan)
            setValueSource(lineStoreValue, lineStoreLimits, &qjcScan->range, nullptr);
        else if (xyzimScan)
            setImageSource(xyzimScan->rangeLayer(), getMaskBits());
    } else if (imageType == 1 && scanObject && scanObject->hasIntensity()) {
        imageType = 0;
        text += " [intensity]";
        setTitle(text.c_str());
        if (qjcScan)
            setValueSource(lineStoreValue, lineStoreLimits, &qjcScan->intensity,
                           qjcScan->hasRange() ? &qjcScan->range : nullptr);
        else if (xyzimScan)
            setImageSource(xyzimScan->intensityLayer(), getMaskBits());
    }
    activate();
}

void twoDrawClass_c::resetImageLevels()
{
    if (!scanObject)
        return;
    // The limits are computed before the image is rebuilt, so that the rebuilt image can use the
    // new levels.
    scanObject->computeIntensityLimits(1);
    if (qjcScan)
        resizeImage2(1.0);
    else if (xyzimScan)
        resizeImage(1.0);
    redrawView(threeDraw);
}

bool twoDrawClass_c::attachScanLayer(int type)
{
    if (!scanObject || (type != 0 && type != 1))
        return false;
    // Set before the layer is attached, since displayLevels picks the levels by this type.
    imageType = type;
    if (qjcScan) {
        LineStore* data = type == 0 ? &qjcScan->intensity : &qjcScan->range;
        // The range store goes along as second source when intensity is shown. With range shown it
        // is already the main source, so the second stays null.
        LineStore* buffer = type == 0 && qjcScan->hasRange() ? &qjcScan->range : nullptr;
        attachImage(lineStoreValue, lineStoreLimits, data, buffer, qjcScan->getWidth(), qjcScan->getHeight(), 0, 0, 0,
                    0, false);
        return true;
    }
    if (xyzimScan) {
        const uint16_t* layer = type == 0 ? xyzimScan->intensityLayer() : xyzimScan->rangeLayer();
        attachImage(layer, getMaskBits(), xyzimScan->getWidth(), xyzimScan->getHeight());
        return true;
    }
    return false;
}

// ---- pixels and points ----

int twoDrawClass_c::getRangeMm(int index)
{
    if (!scanObject || !scanObject->hasRange())
        return 0;
    // The fraction of a millimetre is cut off, not rounded: 2.3456 gives 2345.
    return static_cast<int>(scanObject->getRange(index) * 1000.0);
}

int twoDrawClass_c::getIntensity(int index)
{
    // The 0 returned for a missing layer looks the same as a measured intensity of 0.
    if (!scanObject || !scanObject->hasIntensity())
        return 0;
    return scanObject->getIntensity(index);
}

Vector3f twoDrawClass_c::getLocalPoint(int index, bool* valid)
{
    Vector3f point(0.0f, 0.0f, 0.0f);
    const bool ok = scanObject && scanObject->getPoint(index, point);
    if (valid)
        *valid = ok;
    return point;
}

// Takes a pixel index to the world, through the node's transform or the scan's own pose depending
// on the view. Callers should preset valid, as it is not written when there is no scanner scan
// with range.
Vector3f twoDrawClass_c::getWorldPoint(int index, bool* valid)
{
    const Vector3f none(0.0f, 0.0f, 0.0f);
    if (!qjcScan || !qjcScan->hasRange() || srcWidth <= 0)
        return none;
    // The index runs row by row: with a width of 1000, index 5230 is column 230 of row 5.
    const int column = index % srcWidth;
    const int row = index / srcWidth;
    Vector3f point(0.0f, 0.0f, 0.0f);
    const bool ok = qjcScan->getPoint(column, row, point);
    if (valid)
        *valid = ok;
    if (!threeDraw)
        return none;
    if (notSingleScanView) {
        if (!imageNode)
            return none;
        Vector3d world;
        imageNode->pointToLevel(world, point.x, point.y, point.z, 0, false);
        return Vector3f(world);
    }
    if (!ok)
        return none;
    double scanToWorld[16];
    qjcScan->getScanToWorld(scanToWorld);
    return multiplyColumn(scanToWorld, point);
}

// The scanner sits at the origin of its own frame, so its world position is that origin taken
// through the same transforms as in getWorldPoint.
Vector3f twoDrawClass_c::getScannerWorldPosition(const bool* usePose)
{
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    if (!qjcScan || !threeDraw)
        return origin;
    // Here the node's transform places the scanner and usePose has no effect.
    if (notSingleScanView) {
        if (!imageNode)
            return origin;
        Vector3d world;
        imageNode->pointToLevel(world, 0.0, 0.0, 0.0, 0, false);
        return Vector3f(world);
    }
    // In a single scan view the pose must be asked for; a null pointer counts as no.
    if (!usePose || !*usePose)
        return origin;
    double scanToWorld[16];
    qjcScan->getScanToWorld(scanToWorld);
    return multiplyColumn(scanToWorld, origin);
}

// Turns the 3D view to look from the scanner towards the point, with the up direction kept as near
// to the z axis as the line of sight allows.
void twoDrawClass_c::lookAtPoint(Vector3f point)
{
    if (!threeDraw)
        return;
    const bool usePose = true;
    const Vector3d eye(getScannerWorldPosition(&usePose));
    const Vector3d target(point);
    std::cout << "New point " << point << std::endl;
    Vector3d direction = target - eye;
    normalise(direction);
    // For a direction of (0, 1, 0) this gives (1, 0, 0), and the second cross product below then
    // gives (0, 0, 1) as up.
    Vector3d across = cross(direction, Vector3d(0.0, 0.0, 1.0));
    normalise(across);
    std::cout << "hzDir " << across << std::endl;
    Vector3d up = cross(across, direction);
    normalise(up);
    if (SceneViewHooks* hooks = sceneViewHooks(threeDraw)) {
        // The view centre lies 4 units behind the scanner on the line of sight, so both scanner
        // and point are ahead of it.
        hooks->setViewCentre(eye - 4.0 * direction);
        hooks->lookAt(direction, up);
        hooks->setGlobalEyePosn(target);
        hooks->redraw();
    }
}

// ---- clipping ----

void twoDrawClass_c::getScanClipping(int& intensityLow, int& intensityHigh, int& rangeNear, int& rangeFar)
{
    // The outputs keep their old values without a scanner scan, so the caller must preset them.
    if (!qjcScan)
        return;
    intensityLow = qjcScan->intensityLimit.low;
    intensityHigh = qjcScan->intensityLimit.high;
    rangeNear = qjcScan->rangeLimit.low;
    rangeFar = qjcScan->rangeLimit.high;
}

// Brings the scan's limits in line with the window's clip settings and rebuilds the image. With
// force the limits are left alone and the image is rebuilt anyway; the result is then false.
bool twoDrawClass_c::applyClipping(bool force)
{
    if (isChild()) {
        twoDrawMessage("Shouldn't be called on a child", MessageError);
        return false;
    }
    if (!qjcScan)
        return false;
    ScannerScan& scan = *qjcScan;
    bool changed = false;
    if (!force) {
        // The comparisons must come before the assignments below, which make both sides equal.
        // Only the limits that differ are passed to setParamInt.
        bool rangeChanged = scan.rangeLimit.enabled != rangeClipOn;
        if (scan.rangeLimit.low != rangeClipNear) {
            rangeChanged = true;
            scan.setParamInt(15050, rangeClipNear);
        }
        if (scan.rangeLimit.high != rangeClipFar) {
            rangeChanged = true;
            scan.setParamInt(15051, rangeClipFar);
        }
        bool intensityChanged = scan.intensityLimit.enabled != intClipOn;
        if (scan.intensityLimit.high != intClipHigh) {
            intensityChanged = true;
            scan.setParamInt(15052, intClipHigh);
        }
        if (scan.intensityLimit.low != intClipLow) {
            intensityChanged = true;
            scan.setParamInt(15053, intClipLow);
        }
        scan.rangeLimit.enabled = rangeClipOn;
        scan.rangeLimit.low = rangeClipNear;
        scan.rangeLimit.high = rangeClipFar;
        scan.intensityLimit.enabled = intClipOn;
        scan.intensityLimit.low = intClipLow;
        scan.intensityLimit.high = intClipHigh;
        // Called even when nothing differs; the two flags tell the scan which limits changed.
        scan.applyRangeIntensityLimits(rangeChanged, intensityChanged, true);
        changed = rangeChanged || intensityChanged;
    }
    // Hides the masks still shown, before the rebuild below so that the new image is made without
    // them. The walk stops at the count or at the end of the chain, whichever comes first.
    ListNode<ImageMask>* node = scan.masks.head;
    for (int i = 0; i < scan.masks.count && node; ++i, node = node->next)
        if (node->item->isShown())
            node->item->setShown(false);
    // Rebuilding the image renders the scan's mask overview anew.
    resizeImage2(1.0);
    redrawView(threeDraw);
    return changed;
}

// ---- partial boxes ----

void twoDrawClass_c::addPartialsToScan()
{
    if (!scanObject)
        return;
    // Segmentation has no regions of its own in these windows yet, so the
    // scan's partials always follow the boxes.
    scanObject->clearPartials();
    if (partials.count == 0 || !boxMode)
        scanObject->clearPartials();
    ListNode<PartialBox>* node = partials.head;
    for (int i = 0; i < partials.count && node; ++i, node = node->next) {
        const PartialBox& box = *node->item;
        // Window pixels are divided by the scale, cut to whole pixels and shifted by the child's
        // offset. A left edge of 100 at scale 0.5 with offset 40 becomes column 240.
        const int x0 = childImageOffsetX + static_cast<int>(box.left / scale);
        const int y0 = childImageOffsetY + static_cast<int>(box.top / scale);
        const int x1 = childImageOffsetX + static_cast<int>(box.right / scale);
        const int y1 = childImageOffsetY + static_cast<int>(box.bottom / scale);
        // Outside box mode no box is handed over, so the scan is left without partials.
        if (!boxMode)
            continue;
        if (xyzimScan)
            xyzimScan->addPartial(x0, y0, x1, y1);
        else if (qjcScan)
            qjcScan->addPartial(x0, y0, x1, y1);
    }
    // Redrawn even when no box was added, because the clearing above may have removed partials
    // that the 3D view still shows.
    redrawView(threeDraw);
}
