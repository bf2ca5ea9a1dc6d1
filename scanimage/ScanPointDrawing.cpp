/*
 * Turns a scan's pixel grid into OpenGL points or row strips, shaded by a 16-bit layer. The show
 * functions store in the scan pointers to a layer and its limits; the XYZim draw3D picks a layer
 * itself when none is set and, in points mode, reads it back through layerValue for each point.
 * Areas and cloud rectangles are clipped to the image before the loops, so the index row * width +
 * column stays inside the grid. Picking walks pixels the same way but needs no layer. A scanner
 * scan is drawn through its CartImage objects instead, which are refilled first when their step no
 * longer fits.
 */
#include "scanimage/ScanPointDrawing.h"
#include "scanimage/MergedClouds.h"

#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"
#include "scanimage/XYZim.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The class is abstract, but the destructor of a derived object still calls this one, so it needs
// a body.
ScannerScanDrawing::~ScannerScanDrawing() = default;

namespace {

// Mean into *mean; the sample standard deviation as the answer (0 for fewer
// than two values).
double sampleDeviation(const uint16_t* values, long long n, double* mean)
{
    // The variance divides by n - 1, so a single value has to leave here.
    if (n < 2) {
        *mean = 0;
        return 0;
    }
    // One pass gathers both sums. For values 2 and 4 they are 6 and 20, so the variance is (20 -
    // 36 / 2) / 1 = 2.
    double sum = 0, squares = 0;
    for (long long i = 0; i < n; ++i) {
        sum += values[i];
        // The cast comes before the product: 65535 * 65535 does not fit a 32-bit int.
        squares += double(values[i]) * values[i];
    }
    *mean = sum / double(n);
    const double v = (squares - sum * sum / double(n)) / double(n - 1);
    // Rounding can push the variance of nearly equal values just below zero, where sqrt would give
    // NaN.
    return v > 0 ? std::sqrt(v) : 0;
}

// Stores the addresses of the limits, not copies, so a later change to the scan's limits shows in
// the next draw. The limits passed must live as long as the scan displays them.
void useLayer(XYZim& scan, uint16_t* layer, int* high, int* low)
{
    // This writes into the scan's own limits: 500 and 500 become high 501 and low 500.
    if (*high == *low)
        *high = *low + 1;
    scan.displayLayer = layer;
    scan.displayHigh = high;
    scan.displayLow = low;
}

// Clears all three pointers together. layerValue then answers 1, and draw3D takes the scan as
// having no layer chosen.
void noLayer(XYZim& scan)
{
    scan.displayLayer = nullptr;
    scan.displayHigh = nullptr;
    scan.displayLow = nullptr;
}

// Half open: column1 and row1 are one past the last pixel, as the loops below expect.
struct Rect {
    int column0, row0, column1, row1;
};

// The scan's partial areas, or the whole image.
std::vector<Rect> areasOf(XYZim& scan)
{
    std::vector<Rect> out;
    List<XYZimPartial>& partials = scan.getPartials();
    ListNode<XYZimPartial>* node = partials.head;
    for (int k = 0; k < partials.count && node; ++k, node = node->next)
        out.push_back({node->item->column0, node->item->row0, node->item->column1, node->item->row1});
    // Tested before clipping, so partial areas that all lie outside the image draw nothing rather
    // than falling back to the whole image.
    if (out.empty())
        out.push_back({0, 0, scan.getWidth(), scan.getHeight()});
    for (Rect& r : out) {
        // An area wholly outside ends up with its start at or past its end, which the loops skip:
        // columns 120 to 150 in an image 100 wide become 120 to 100.
        r.column0 = std::max(r.column0, 0);
        r.row0 = std::max(r.row0, 0);
        r.column1 = std::min(r.column1, scan.getWidth());
        r.row1 = std::min(r.row1, scan.getHeight());
    }
    return out;
}

// The rectangles a cloud is visited over: its regions (or the whole image)
// when inverted, its rectangle otherwise; clipped to the image.
std::vector<Rect> cloudAreas(XYZim& scan, CloudMask& cloud)
{
    std::vector<Rect> out;
    if (cloud.inverted) {
        ListNode<XYZimPartial>* node = cloud.regions.head;
        for (int k = 0; k < cloud.regions.count && node; ++k, node = node->next)
            out.push_back({node->item->column0, node->item->row0, node->item->column1, node->item->row1});
        if (out.empty())
            out.push_back({0, 0, scan.getWidth(), scan.getHeight()});
    } else {
        // Origin and size become exclusive ends: column0 10 with width 5 gives 10 to 15, that is
        // columns 10 to 14.
        out.push_back({cloud.column0, cloud.row0, cloud.column0 + cloud.width, cloud.row0 + cloud.height});
    }
    for (Rect& r : out) {
        r.column0 = std::max(r.column0, 0);
        r.row0 = std::max(r.row0, 0);
        r.column1 = std::min(r.column1, scan.getWidth());
        r.row1 = std::min(r.row1, scan.getHeight());
    }
    return out;
}

// Calls f on the clouds in list order, handing over the item itself. A null list, a null item and
// a hidden cloud are all skipped.
template <class F> void forVisibleClouds(List<CloudMask>* clouds, F f)
{
    if (!clouds)
        return;
    ListNode<CloudMask>* node = clouds->head;
    for (int k = 0; k < clouds->count && node; ++k, node = node->next)
        if (node->item && node->item->visible)
            f(*node->item);
}

// Validity is asked of the scan just for inverted clouds; for the others the mask alone decides.
bool cloudPixel(XYZim& scan, CloudMask& cloud, int row, int column)
{
    return cloud.contains(row, column) && (!cloud.inverted || scan.isPixelValid(row, column));
}

// Without a complete layer setting each pixel counts as full brightness.
float layerValue(XYZim& scan, int index)
{
    if (!scan.displayLayer || !scan.displayHigh || !scan.displayLow)
        return 1.0f;
    return scaleLayerValue(scan.displayLayer[index], *scan.displayLow, *scan.displayHigh);
}

// Limits of 65535 and 0 stand for unset. Once others are stored, later draws skip this pass over
// the whole layer.
void computeUnsetIntensityLimits(XYZim& scan)
{
    uint16_t* intensity = scan.intensityLayer();
    if (!intensity || scan.intensityHigh != 65535 || scan.intensityLow != 0)
        return;
    const long long n = static_cast<long long>(scan.getWidth()) * scan.getHeight();
    // minmax_element returns the end iterator for an empty range, which must not be dereferenced
    // below.
    if (n <= 0)
        return;
    const auto range = std::minmax_element(intensity, intensity + n);
    int low = *range.first, high = *range.second;
    double mean = 0;
    const double r = sampleDeviation(intensity, n, &mean);
    // The window runs from two deviations below the mean to three above, but stays within the real
    // extremes. Mean 1000, deviation 200 and values from 0 to 4000 give 600 to 1600.
    const int lowGuess = static_cast<int>(mean - 2 * r);
    const int highGuess = static_cast<int>(mean + 3 * r);
    if (lowGuess > low)
        low = lowGuess;
    if (highGuess < high)
        high = highGuess;
    // A constant layer leaves no window, so it gets 0 to 1: a layer of sevens is then drawn at
    // full brightness.
    if (low >= high) {
        high = 1;
        low = 0;
    }
    scan.intensityLow = low;
    scan.intensityHigh = high;
}

} // namespace

float scaleLayerValue(int value, int low, int high)
{
    if (value < low)
        return 0.0f;
    if (value > high)
        return 1.0f;
    // Reached with equal limits only when the value equals both, where the division would be 0 /
    // 0. With limits 100 and 500 a value of 300 gives 0.5.
    if (high == low)
        return 0.0f;
    return float(value - low) / float(high - low);
}

// Falls back to the extra layer, not to the range. In extraLimits the high limit comes first.
void showIntensity(XYZim& scan)
{
    if (scan.intensityLayer())
        useLayer(scan, scan.intensityLayer(), &scan.intensityHigh, &scan.intensityLow);
    else if (scan.extraLayer())
        useLayer(scan, scan.extraLayer(), &scan.extraLimits[0], &scan.extraLimits[1]);
    else
        noLayer(scan);
}

// Mirrors showIntensity: without a range layer the extra layer is next, and intensity is not
// tried.
void showRange(XYZim& scan)
{
    if (scan.rangeLayer())
        useLayer(scan, scan.rangeLayer(), &scan.rangeHigh, &scan.rangeLow);
    else if (scan.extraLayer())
        useLayer(scan, scan.extraLayer(), &scan.extraLimits[0], &scan.extraLimits[1]);
    else
        noLayer(scan);
}

void showExtraLayer(XYZim& scan)
{
    if (scan.extraLayer())
        useLayer(scan, scan.extraLayer(), &scan.extraLimits[0], &scan.extraLimits[1]);
    else
        noLayer(scan);
}

void draw3D(XYZim& scan, List<CloudMask>* clouds, const ScanDrawRequest& request)
{
    computeUnsetIntensityLimits(scan);
    // A layer chosen earlier through a show function is kept. The choice made here is stored in
    // the scan, so it also holds for later draws.
    if (!scan.displayLayer) {
        if (scan.intensityLayer())
            showIntensity(scan);
        else if (scan.rangeLayer())
            showRange(scan);
        else
            showExtraLayer(scan);
    }
    Vector3f* xyz = scan.xyzLayer();
    if (!xyz)
        return;
    const int W = scan.getWidth();
    // A step of 0 would keep the loops below from ending.
    const int step = std::max(request.step, 1);
    const ScanColour* rgb = request.colour;
    // In points mode this colour holds for all the scan's points when there is no display layer,
    // as no colour is then set per point.
    if (rgb)
        glColor3f(rgb->red / 255.0f, rgb->green / 255.0f, rgb->blue / 255.0f);
    else if (request.highlight)
        glColor3f(1, 1, 0);
    else
        glColor3f(0, 1, 1);
    // A requested colour ignores the brightness t; otherwise t shades yellow for a selected scan
    // and grey for the rest.
    auto pointColour = [&](float t) {
        if (rgb)
            glColor3f(rgb->red / 255.0f, rgb->green / 255.0f, rgb->blue / 255.0f);
        else if (request.highlight)
            glColor3f(t, t, 0);
        else
            glColor3f(t, t, t);
    };
    // Clouds stay green: of a requested colour only the green part is used.
    auto cloudColour = [&](float t) { glColor3f(0, rgb ? rgb->green / 255.0f : t, 0); };
    const std::vector<Rect> areas = areasOf(scan);

    if (request.pointsMode) {
        glBegin(GL_POINTS);
        if (request.cloudsOnly != 1)
            for (const Rect& a : areas)
                for (int row = a.row0; row < a.row1; row += step)
                    for (int column = a.column0; column < a.column1; column += step) {
                        if (!scan.isPixelValid(row, column))
                            continue;
                        const int i = row * W + column;
                        if (scan.displayLayer)
                            pointColour(layerValue(scan, i));
                        // Reads three floats starting at x, so it relies on x, y and z lying next
                        // to each other in Vector3f.
                        glVertex3fv(&xyz[i].x);
                    }
        glColor3f(0.1f, 0.3f, 0.2f);
        forVisibleClouds(clouds, [&](CloudMask& cloud) {
            // The step grid starts at the cloud's own corner. With step 2 a cloud from column 3
            // visits 3, 5, 7, while a scan area from 0 visits 0, 2, 4.
            for (const Rect& a : cloudAreas(scan, cloud))
                for (int row = a.row0; row < a.row1; row += step)
                    for (int column = a.column0; column < a.column1; column += step) {
                        if (!cloudPixel(scan, cloud, row, column))
                            continue;
                        const int i = row * W + column;
                        cloudColour(layerValue(scan, i));
                        glVertex3fv(&xyz[i].x);
                    }
        });
        glEnd();
        return;
    }

    // Strips are shaded from the intensity layer directly, whatever layer and limits are
    // displayed: 2048 gives 0.5.
    const uint16_t* intensity = scan.intensityLayer();
    for (const Rect& a : areas) {
        if (request.cloudsOnly != 1)
            for (int row = a.row0; row < a.row1; row += step) {
                glBegin(GL_LINE_STRIP);
                for (int column = a.column0; column < a.column1; column += step) {
                    // A skipped pixel does not end the strip, so the line joins the valid
                    // neighbours across the gap.
                    if (!scan.isPixelValid(row, column))
                        continue;
                    const int i = row * W + column;
                    if (intensity) {
                        if (rgb)
                            pointColour(0);
                        else
                            glColor3f(intensity[i] / 4096.0f, intensity[i] / 4096.0f, intensity[i] / 4096.0f);
                    }
                    glVertex3fv(&xyz[i].x);
                }
                glEnd();
            }
        glColor3f(0.1f, 0.3f, 0.2f);
        // Unlike points mode, clouds are walked over the scan's areas here, so cloud pixels
        // outside those areas get no line.
        forVisibleClouds(clouds, [&](CloudMask& cloud) {
            for (int row = a.row0; row < a.row1; row += step) {
                glBegin(GL_LINE_STRIP);
                for (int column = a.column0; column < a.column1; column += step)
                    if (cloudPixel(scan, cloud, row, column))
                        glVertex3fv(&xyz[row * W + column].x);
                glEnd();
            }
        });
    }
}

// A cloud pixel that the scan pass has already visited is visited again, and once more for each
// further cloud holding it, so visitors must tolerate repeated indices.
void forEachPickPixel(XYZim& scan, List<CloudMask>* clouds, int cloudsOnly, int step, PickPixelVisit visit,
                      void* context)
{
    if (!scan.xyzLayer())
        return;
    const int W = scan.getWidth();
    step = std::max(step, 1);
    if (cloudsOnly != 1)
        for (const Rect& a : areasOf(scan))
            for (int row = a.row0; row < a.row1; row += step)
                for (int column = a.column0; column < a.column1; column += step)
                    if (scan.isPixelValid(row, column))
                        visit(context, row * W + column);
    forVisibleClouds(clouds, [&](CloudMask& cloud) {
        for (const Rect& a : cloudAreas(scan, cloud))
            for (int row = a.row0; row < a.row1; row += step)
                for (int column = a.column0; column < a.column1; column += step)
                    if (cloudPixel(scan, cloud, row, column))
                        visit(context, row * W + column);
    });
}

void drawForPicking(XYZim& scan, List<CloudMask>* clouds, int cloudsOnly, int step)
{
    Vector3f* xyz = scan.xyzLayer();
    // glPushName is not allowed between glBegin and glEnd, so each point needs its own block.
    // Without an xyz layer the walk calls no visitor, so the null pointer is not used.
    forEachPickPixel(scan, clouds, cloudsOnly, step, [&](int i) {
        glPushName(GLuint(i));
        glBegin(GL_POINTS);
        glVertex3fv(&xyz[i].x);
        glEnd();
        glPopName();
    });
}

void drawCross(const Vector3d& p, bool marked)
{
    if (marked)
        glColor3f(1, 1, 0);
    else
        glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    glVertex3d(p.x - 0.1, p.y, p.z);
    glVertex3d(p.x + 0.1, p.y, p.z);
    glVertex3d(p.x, p.y - 0.1, p.z);
    glVertex3d(p.x, p.y + 0.1, p.z);
    glVertex3d(p.x, p.y, p.z - 0.1);
    glVertex3d(p.x, p.y, p.z + 0.1);
    glEnd();
}

void draw3D(ScannerScanDrawing& scan, const ScanDrawRequest& request)
{
    const int step = std::max(request.step, 1);
    ScanImage* image = scan.getDrawnScan();
    // The choice is made once and then left alone. A scan with neither layer is tried again on the
    // next draw.
    if (!scan.hasColourSource() && image) {
        // The layer's limits are made distinct before the overview takes it.
        if (image->hasIntensity()) {
            if (image->intensityHigh == image->intensityLow)
                image->intensityHigh = image->intensityLow + 1;
            scan.setColourSource(true);
        } else if (image->hasRange()) {
            if (image->rangeHigh == image->rangeLow)
                image->rangeHigh = image->rangeLow + 1;
            scan.setColourSource(false);
        }
    }
    const int mode = request.highlight ? 1 : 0;
    // The view's fixed point colour, as the XYZim points take it.
    float fixed[3] = { 0, 0, 0 };
    if (const ScanColour* rgb = request.colour) {
        fixed[0] = rgb->red / 255.0f;
        fixed[1] = rgb->green / 255.0f;
        fixed[2] = rgb->blue / 255.0f;
    }
    // Points into the local array, so it is valid only during this call. Null tells the clouds
    // that no fixed colour was requested.
    const float* colour = request.colour ? fixed : nullptr;
    if (request.cloudsOnly != 1) {
        if (request.drawOverview)
            if (CartImage* overview = scan.getOverview())
                overview->draw(mode, colour);
        for (int k = 0; k < scan.getPartialAreaCount(); ++k) {
            const ScannerScanDrawing::PartialArea area = scan.getPartialArea(k);
            // A locked area is not drawn at all, rather than drawn without a refill.
            if (!area.cart || area.locked)
                continue;
            // An empty area is refilled even when its step is fixed. For a request of 4, a filled
            // area at step 2 is refilled if its step is free and drawn at 2 if it is fixed.
            if (area.cart->isEmpty() || (area.step != step && !area.stepFixed))
                scan.refillPartialArea(k, step);
            scan.recolourPartialArea(k);
            area.cart->draw(mode, colour);
        }
    }
    List<CloudMask>& clouds = scan.getDrawnClouds();
    // The merged drawing gets the whole list, hidden clouds included; the loop below does its own
    // filtering.
    if (MergedClouds* merged = scan.getMergedClouds()) {
        merged->draw(clouds);
    } else {
        ListNode<CloudMask>* node = clouds.head;
        for (int k = 0; k < clouds.count && node; ++k, node = node->next)
            if (node->item && node->item->visible)
                node->item->draw();
    }
    // Targets are drawn even when only clouds are requested.
    for (int k = 0; k < scan.getTargetCount(); ++k) {
        const ScannerScanDrawing::TargetMark t = scan.getTarget(k);
        drawCross(t.position, t.flag);
    }
}
