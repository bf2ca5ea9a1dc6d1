// Finding and locating survey targets in a scanner scan's intensity image:
// the checkerboard detector in a partial box, the centre fit about a
// predicted pixel, the finder that predicts every calibration target from
// two identified ones, the location of a target at a pick by its kind
// (plane-fitted flat target, the pick itself, sphere, centre fit), and the
// predictions made after an identification.
//
// The detectors belong to the registration library, above this one: they
// are reached through TwoDWindowHooks.

#include "view2d/twoDrawClass_c.h"

#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "fitting/PlaneCore.h"
#include "fitting/SphereCore.h"
#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/SceneViewHooks.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "targets/TargetRegistration.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/ImageMask.h"
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "view2d/QDrawingArea.h"
#include "view2d/TargetLocation.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/TwoDScanWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <queue>
#include <vector>

namespace {

// Turns a pick, a prediction or a marked box into a survey target with a sub-pixel place, angles
// and a 3D position. The flat-target locators share one path: clamp a pixel box, mark mixed
// pixels, gather intensities and valid points, fit a plane, find the centre in the image, then
// slide that pixel's ray onto the plane. Spheres instead grow a region from the pick and fit a
// ball of set radius. The free functions work on a scan alone, while the window methods wrap them
// with window state and store named results. Identification and the automatic finder supply the
// predictions that feed the locators.
constexpr double targetFlatSize = 0.17;

// The mixed-pixel mask of a box of the scan, as the target locators mark
// it: shown as it was, or hidden when the scan had none.
void markMixedPixelsInBox(ScannerScan& scan, int c0, int r0, int c1, int r1)
{
    ImageMask* before = scan.findImageMask(MixedPixelMask);
    scan.computeMixedPixelMask(5.0f, 2, c0, r0, c1, r1, before && before->isShown(), false);
}

// The angle in radians between the directions of two pixels from the
// scanner, from their points.
double pixelAngle(ScannerScan& scan, int c0, int r0, int c1, int r1)
{
    // Zero doubles as the failure answer, for a missing point or one at the scanner itself, so
    // callers must test for a positive angle before dividing by it.
    Vector3d a;
    Vector3d b;
    if (!scan.getPoint(c0, r0, a) || !scan.getPoint(c1, r1, b) || length(a) == 0.0 || length(b) == 0.0)
        return 0.0;
    // Rounding can push the quotient a hair past 1 for nearly equal directions, and acos would
    // then give NaN, so it is clamped to the range -1 to 1.
    const double c = std::max(-1.0, std::min(1.0, dot(a, b) / (length(a) * length(b))));
    return std::acos(c);
}

// Where the ray from the scanner through p meets the plane n . x = d.
Vector3d rayOntoPlane(const Vector3d& p, const Vector3d& n, double d)
{
    // Scaling p by d / (n . p) keeps its direction and changes just its range: p = (0, 10, 0) with
    // n = (0, 1, 0) and d = 9.5 gives (0, 9.5, 0). Negating both n and d leaves the answer
    // unchanged. A ray parallel to the plane has no crossing, so p comes back as it was.
    const double along = dot(n, p);
    if (along == 0.0)
        return p;
    return p * (d / along);
}

// Derives the angles from pixelX and pixelY, so both must be set on the target before the call.
void storeTargetAngles(ScannerScan& scan, Target& target)
{
    double elevation = 0.0;
    double azimuth = 0.0;
    scan.pixelToAngles(target.pixelX, target.pixelY, elevation, azimuth);
    target.elevation = static_cast<float>(elevation);
    target.azimuth = static_cast<float>(azimuth);
}

// A plane fitted to the points (x, y, z triples); null when none fits, with
// the no-memory message when the fit could get no memory.
PlaneCore* targetPlane(const std::vector<double>& points, bool quiet)
{
    // The returned plane belongs to the caller, which copies out the normal and distance and then
    // deletes it. A null result covers several outcomes, so the fit's status is read to tell lack
    // of memory from points that simply give no plane.
    const ModelFit settings;
    ModelFit fit(points.data(), static_cast<int>(points.size() / 3), &settings, 1);
    PlaneCore* plane = fitPlane(fit, quiet);
    if (!plane && fit.status == ModelFitNoMemory)
        twoDrawMessage("Sorry, we don't have enough memory to realize this operation", MessageError);
    return plane;
}

} // namespace

// Rescales the values in place so that brightness and contrast no longer matter: the mean goes to
// 0.5 and two standard deviations either side go to 0 and 1, with anything beyond clipped. With
// mean 100 and deviation 10, 110 becomes (10 + 20) / 40 = 0.75 and 150 becomes 1.
void normaliseByDeviation(double* values, int width, int height)
{
    // The product is formed in 64 bits so a large image cannot overflow int. Fewer than two values
    // are left untouched, because the deviation below divides by n - 1.
    const long long n = static_cast<long long>(width) * height;
    if (n < 2)
        return;
    double mean = 0.0;
    for (long long i = 0; i < n; ++i)
        mean += values[i];
    mean /= static_cast<double>(n);
    double sum = 0.0;
    for (long long i = 0; i < n; ++i)
        sum += (values[i] - mean) * (values[i] - mean);
    const double s = std::sqrt(sum / static_cast<double>(n - 1));
    for (long long i = 0; i < n; ++i) {
        // A uniform patch has no deviation to divide by, so its values become the middle grey 0.5.
        if (s == 0.0) {
            values[i] = 0.5;
            continue;
        }
        const double d = std::max(-2.0 * s, std::min(2.0 * s, values[i] - mean));
        values[i] = std::max(0.0, std::min(1.0, (d + 2.0 * s) / (4.0 * s)));
    }
}

// ---- the checkerboard detector in a partial box ----

bool twoDrawClass_c::findTargetOnPartial()
{
    // Two kinds of window are accepted: one on a scanner scan, or on a scan object with both
    // points and intensity, and one on an XYZ image with intensity. The flag then selects the
    // message wording and whether the child image offset applies.
    const bool scannerWindow = qjcScan || (scanObject && scanObject->hasXYZ() && scanObject->hasIntensity()
                                           && imageType == 0 && !xyzimScan);
    if (!scannerWindow && (!xyzimScan || imageType != 0 || !xyzimScan->hasIntensity()))
        return false;
    if (partials.count != 1) {
        if (scannerWindow)
            twoDrawMessage(partials.count > 1 ? "Find Target cannot operate on multiple partials!\nOperation aborted."
                                              : "Find Target must operate on a single partial!\nOperation aborted.",
                           MessageError);
        else
            twoDrawMessage("Find Taget can only operate with One partial", MessageError);
        return false;
    }
    const PartialBox& box = *partials.head->item;
    // Box edges are in drawing units. Dividing by the scale gives image pixels, and the offset
    // moves them into the whole scan: left 300 at scale 2 with offset 100 is column 250. The right
    // and bottom edges are exclusive in the loops below.
    const int offsetX = scannerWindow ? childImageOffsetX : 0;
    const int offsetY = scannerWindow ? childImageOffsetY : 0;
    const int x0 = offsetX + static_cast<int>(static_cast<unsigned>(box.left) / scale);
    const int x1 = offsetX + static_cast<int>(static_cast<unsigned>(box.right) / scale);
    const int y0 = offsetY + static_cast<int>(static_cast<unsigned>(box.top) / scale);
    const int y1 = offsetY + static_cast<int>(static_cast<unsigned>(box.bottom) / scale);
    const int w = x1 - x0;
    const int h = y1 - y0;
    // The window size follows from the box's width and height in pixels; -1 means that no window
    // fits, and the search stops before anything is drawn or read.
    const int n = fitWindowSize(w, h);
    if (n == -1) {
        twoDrawMessage(
            scannerWindow ? "The area selected is too small..." : "The area selected is too small.", MessageError);
        return false;
    }
    // The area in which a window of size n can be centred.
    PartialBox inner = box;
    // The window size is in pixels, so it is multiplied by the scale to get drawing units: n = 20
    // at scale 2 insets each side by 20. Only this drawn copy shrinks; the patch handed to the
    // detector still covers the whole box.
    const double inset = n * scale / 2.0;
    inner.tlhcX += inset;
    inner.tlhcY += inset;
    inner.brhcX -= inset;
    inner.brhcY -= inset;
    drawPartialBoxes(false, &inner);
    std::vector<std::int32_t> patch(static_cast<size_t>(std::max(0, w)) * std::max(0, h));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            patch[static_cast<size_t>(r) * w + c] = scanObject->getIntensity(x0 + c, y0 + r);
    TwoDCheckerboardPeak peak;
    TwoDWindowHooks* hooks = twoDWindowHooks();
    // The patch is row-major and its height is passed before its width. The peak comes back
    // relative to the patch, hence the x0 and y0 added to the mark.
    if (hooks && hooks->detectCheckerboard(patch.data(), h, w, n, targetType != 0, peak)) {
        resultMarks.emplace_back(peak.column + x0, peak.row + y0);
        if (drawingArea)
            drawingArea->update();
    }
    return false;
}

// ---- the centre fit ----

Target twoDrawClass_c::locateTargetCentre(Target& predicted)
{
    if (!qjcScan || imageType != 0)
        return Target();
    Target located = locateTargetCentreInScan(*qjcScan, predicted, targetType, &resultMarks);
    // Flag 1 marks a successful location. A located target without a name is still returned to the
    // caller but is not put in the scan's list.
    if ((located.flags & 1) && !located.name.empty())
        storeLocatedTarget(located);
    return located;
}

// Fits a plane to the valid points of a box about the predicted pixel, lets the centre-fit hook
// propose four centres from the normalised intensities, and keeps the one nearest the box's
// middle. The early returns give a default Target, so callers check flag 1 before using the
// result. Storing is left to the caller.
Target locateTargetCentreInScan(ScannerScan& scan, Target& predicted, int targetType,
                                std::vector<std::pair<int, int>>* marks)
{
    if (!scan.hasIntensity())
        return Target();
    // The two scan parameters select the box side and window size. The pair 12 and 250000, for
    // example, gives a side of 50 and a window of 11, while a pair that matches neither case keeps
    // 20 and 9.
    const int p = static_cast<int>(scan.getParamDouble(70, 0.0));
    const int q = static_cast<int>(scan.getParamDouble(11015, 0.0));
    int side = 20;
    int window = 9;
    if ((p == 12 && q == 63000) || (p == 25 && q == 125000)) {
        const bool filtered = static_cast<int>(scan.getParamDouble(65, 0.0)) == 16;
        side = filtered ? 20 : 50;
        window = filtered ? 5 : 9;
    } else if ((p == 12 && q == 250000) || (p == 25 && q == 500000)) {
        side = 50;
        window = 11;
    }
    const int X = static_cast<int>(predicted.pixelX);
    const int Y = static_cast<int>(predicted.pixelY);
    // The box is clamped to the scan, so near an edge it may be narrower than the chosen side. The
    // far edges are exclusive, and a box left with no width or height is reported and abandoned.
    const int x0 = scan.clampColumn(X - side / 2);
    const int x1 = scan.clampColumn(X + side / 2);
    const int y0 = scan.clampRow(Y - side / 2);
    const int y1 = scan.clampRow(Y + side / 2);
    const int W = x1 - x0;
    const int H = y1 - y0;
    if (W <= 0 || H <= 0) {
        twoDrawMessage(
            formatMessage("Problem locating target %s !\n(Probably too near edge of image.)", predicted.name.c_str()),
            MessageInformation);
        return Target();
    }
    // Whether a mask existed, and whether it was shown, must be noted before the marking below,
    // which asks for a hidden mask. Those two facts decide afterwards if the mask is put back to
    // its former visibility or deleted.
    ImageMask* before = scan.findImageMask(MixedPixelMask);
    const bool existed = before != nullptr;
    const bool wasShown = existed && before->isShown();
    // Marking has to come before the loop, so that the validity test there can leave mixed pixels
    // out of the plane's points. The intensities are still taken from the whole box, since the
    // centre fit needs a full grid.
    ImageMask* mask = scan.computeMixedPixelMask(5.0f, 2, x0, y0, x1, y1, false, false);
    std::vector<double> values(static_cast<size_t>(W) * H);
    std::vector<double> points;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            values[static_cast<size_t>(r) * W + c] = scan.getIntensity(x0 + c, y0 + r);
            Vector3d point;
            if (scan.isPixelValid(y0 + r, x0 + c) && scan.getPoint(x0 + c, y0 + r, point)) {
                points.push_back(point.x);
                points.push_back(point.y);
                points.push_back(point.z);
            }
        }
    // The marking was for this fit: the scan's own mask stays as it was.
    if (existed) {
        if (mask)
            mask->setShown(wasShown);
    } else if (mask) {
        delete mask;
    }
    scan.syncMasks();
    PlaneCore* plane = targetPlane(points, false);
    if (!plane)
        return Target();
    const Vector3d normal = plane->normal;
    const double distance = plane->distance;
    delete plane;
    normaliseByDeviation(values.data(), W, H);
    TwoDCentreCandidate candidates[4];
    TwoDWindowHooks* hooks = twoDWindowHooks();
    if (!hooks || !hooks->fitTargetCentre(values.data(), W, H, 3, window, 5, candidates))
        return Target();
    int chosen = 0;
    double nearest = 9999.0;
    for (int i = 0; i < 4; ++i) {
        // Candidates are in box coordinates, so distance is measured from the box's middle, (10,
        // 10) for an unclamped side of 20. The starting value of 9999 is far larger than a
        // distance within such a box, and on a tie the earlier candidate stays chosen.
        const double d = std::hypot(candidates[i].column - W / 2, candidates[i].row - H / 2);
        std::cout << candidates[i].column << " " << candidates[i].row << "  Dist = " << d << std::endl;
        if (d < nearest) {
            nearest = d;
            chosen = i;
        }
    }
    std::cout << "Level " << chosen << " " << nearest << std::endl;
    // The mark is cut to a whole pixel for display, whereas the located target keeps the
    // fractional centre.
    if (marks)
        marks->emplace_back(static_cast<int>(candidates[chosen].column) + x0,
                            static_cast<int>(candidates[chosen].row) + y0);
    Target located;
    located.name = predicted.name;
    located.pixelX = static_cast<float>(x0 + candidates[chosen].column);
    located.pixelY = static_cast<float>(y0 + candidates[chosen].row);
    storeTargetAngles(scan, located);
    located.targetType = targetType;
    located.flags = 1;
    Vector3f at;
    scan.getPoint(located.pixelX, located.pixelY, at);
    // The measured point supplies just the direction. Its own range is replaced by that of the
    // fitted plane, so noise in one range reading does not carry into the position.
    located.position = Vector3f(rayOntoPlane(Vector3d(at), normal, distance));
    return located;
}

// ---- the automatic finder ----

int twoDrawClass_c::automaticTargetFinder(const std::string& lhs, const std::string& rhs)
{
    // Negative results tell the caller what stopped the run: -1 no scan, -2 already done, -3 or -5
    // the left or right target not identified, -4 or -6 that target absent from the calibration
    // list. Zero means that the run finished or that the user declined.
    if (!qjcScan)
        return -1;
    ScannerScan& scan = *qjcScan;
    if (scan.automaticTargetFindingDone)
        return -2;
    // Pairs an identified target with its calibration entry and holds the pixel shift between
    // them. The pointers refer into the scan's own lists and are not used once locating starts;
    // from then on just dx and dy are read.
    struct Fix {
        const Target* identified;
        const Target* calibration;
        int dx = 0;
        int dy = 0;
    };
    Fix fixes[2];
    const std::string* names[2] = {&lhs, &rhs};
    for (int i = 0; i < 2; ++i) {
        fixes[i].identified = scan.findTargetByName(*names[i]);
        if (!fixes[i].identified)
            return i == 0 ? -3 : -5;
        fixes[i].calibration = scan.extraTargets.findTarget(*names[i]);
        if (!fixes[i].calibration)
            return i == 0 ? -4 : -6;
        const char* side = i == 0 ? "LHS" : "RHS";
        std::cout << "twoDrawClass_c::automaticTargetFinder ==> " << side << " target " << fixes[i].identified->pixelX
                  << "," << fixes[i].identified->pixelY << std::endl;
        std::cout << "twoDrawClass_c::automaticTargetFinder ==> " << side
                  << " target pos CALIBRATION = " << fixes[i].calibration->pixelX << ","
                  << fixes[i].calibration->pixelY << std::endl;
        // The shift is cut to whole pixels: identified at 512.6 and calibrated at 500.2 gives 12.
        // A calibration target at 800.7 is then predicted at 812.
        fixes[i].dx = static_cast<int>(fixes[i].identified->pixelX - fixes[i].calibration->pixelX);
        fixes[i].dy = static_cast<int>(fixes[i].identified->pixelY - fixes[i].calibration->pixelY);
        std::cout << "twoDrawClass_c::automaticTargetFinder ==> " << side << " offsets = " << fixes[i].dx << ","
                  << fixes[i].dy << std::endl;
    }
    // Declining returns before the done flag is set, so the finder can be started again later.
    if (twoDrawMessage(formatMessage("Auto target finding is about to begin,\nusing target fixes %s & %s .\n\nContinue "
                                     "with target finding?",
                                     lhs.c_str(), rhs.c_str()),
                       MessageWarningYesNo)
        != 1)
        return 0;
    std::cout << "twoDrawClass_c::automaticTargetFinder ==> childImageOffsetX, childImageOffsetY = "
              << childImageOffsetX << "," << childImageOffsetY << " ; scale = " << scale << std::endl;
    showStatusMessage("Automatic target finding in progress: please wait.");
    const int total = static_cast<int>(scan.extraTargets.size());
    if (twoDrawStartProgress)
        twoDrawStartProgress("Finding targets ...", total, 0);
    // Copies: locating adds to the scan's main list.
    std::vector<Target> calibration;
    for (const auto& entry : scan.extraTargets)
        calibration.push_back(entry.second);
    int step = 0;
    for (const Target& c : calibration) {
        if (c.name != lhs && c.name != rhs) {
            // The calibration entry's elevation decides which fix applies: below 10000 takes the
            // left shift, otherwise the right one.
            const bool left = c.elevation < 10000.0f;
            const Fix& fix = fixes[left ? 0 : 1];
            Target predicted;
            predicted.name = c.name;
            predicted.pixelX = static_cast<float>(static_cast<int>(c.pixelX + fix.dx));
            predicted.pixelY = static_cast<float>(static_cast<int>(c.pixelY + fix.dy));
            std::cout << (left ? " --> applying LHS offset to cal datum " : " --> applying RHS offset to cal datum ")
                      << c.name << "; address = " << static_cast<const void*>(&c) << " --> data pos "
                      << predicted.pixelX << "," << predicted.pixelY << "; elev = " << c.elevation << std::endl;
            // The returned target is not examined: a success with a name has already been stored
            // through the locator's callback, and a target that could not be located is passed
            // over while the run goes on.
            locateTargetAtPick(predicted, 1, targetFlatSize);
        }
        // The step also advances for the two fixes that were skipped, so the count ends exactly at
        // the total.
        if (twoDrawUpdateProgress)
            twoDrawUpdateProgress(++step, total, 0);
    }
    scan.automaticTargetFindingDone = true;
    if (twoDrawKillProgress)
        twoDrawKillProgress();
    showStatusMessage("Automatic target finding: done.");
    return 0;
}

// ---- location at a pick ----

void twoDrawClass_c::storeLocatedTarget(Target& located)
{
    if (!qjcScan)
        return;
    // When the scan does not take the target, nothing has changed, so neither the browser rows nor
    // the drawing are refreshed.
    if (!keepLocatedTarget(*qjcScan, located))
        return;
    // A scan node lists its scan's targets in the browser; a document's
    // targets have no rows of their own yet.
    if (!documentEntry && imageNode)
        imageNode->reloadTargets();
    if (drawingArea)
        drawingArea->update();
}

// Packs the window's scan, target type, marks and storing routine into a locator, so that the
// search itself can run without knowing this class's state. The callback captures this window and
// is used during the call.
Target twoDrawClass_c::locateTargetAtPick(Target& t, int useOwnType, double size)
{
    if (imageType != 0)
        return Target();
    TargetPickLocator locator;
    locator.scan = qjcScan;
    locator.targetType = getTargetType();
    locator.marks = &resultMarks;
    locator.window = this;
    locator.store = [this](Target& located) { storeLocatedTarget(located); };
    return locateTargetAtPixel(locator, t, useOwnType, size);
}

// Adds the target to the scan, sets the stored entry's entity type from its target type and marks
// the scan modified. The pointer returned is the scan's entry, or null when the scan did not add
// it.
Target* keepLocatedTarget(ScannerScan& scan, const Target& located)
{
    Target* stored = scan.addTarget(located, false);
    if (!stored)
        return nullptr;
    stored->entityType = Target::entityTypeForTargetType(stored->targetType, stored->entityType);
    scan.setModified(true);
    return stored;
}

// The locator's type picks the method: 2 is the centre fit, 4 the sphere, 3 takes the pick as the
// centre, and other values run the checkerboard detector. Types other than 2 and 4 also get a
// plane and an orientation. A failure returns a target without flag 1 and does not call the store.
Target locateTargetAtPixel(const TargetPickLocator& locator, Target& t, int useOwnType, double size)
{
    const int windowType = locator.targetType;
    // Without useOwnType the window's type is written into the caller's target. With it, the
    // target's type affects just the detector's polarity; the method and the result's type still
    // follow the window.
    if (!useOwnType)
        t.targetType = windowType;
    const bool polarity = (useOwnType ? t.targetType : windowType) != 0;
    std::cout << "Target Type " << windowType << std::endl;
    Target result;
    if (!locator.scan || !locator.scan->hasIntensity())
        return result;
    ScannerScan& scan = *locator.scan;
    const int c = static_cast<int>(t.pixelX);
    const int r = static_cast<int>(t.pixelY);
    if (windowType == 2) {
        result = locateTargetCentreInScan(scan, t, windowType, locator.marks);
        if ((result.flags & 1) && !result.name.empty() && locator.store)
            locator.store(result);
        return result;
    }
    if (windowType == 4) {
        const Vector3d centre = fitSphereTarget(&scan, c, r, locator.window);
        // The sphere fit signals failure with a zero vector, which is the scanner's own position
        // and so cannot be a real centre.
        if (length(centre) == 0.0) {
            // A sphere that could not be fitted has no place in the scan.
            twoDrawMessage(
                formatMessage("No sphere could be fitted for target %s.", t.name.c_str()), MessageInformation);
            return result;
        }
        result.name = t.name;
        result.pixelX = static_cast<float>(c);
        result.pixelY = static_cast<float>(r);
        storeTargetAngles(scan, result);
        result.targetType = 4;
        result.flags = 1;
        result.position = Vector3f(centre);
        if (!result.name.empty() && locator.store)
            locator.store(result);
        return result;
    }
    // Flat targets: a box about the pick of the target's apparent size.
    const double range = scan.getRange(c, r);
    // Column spacing is converted from degrees to radians. If it is not positive, the angle is
    // measured from the points of two neighbouring pixels instead.
    double a = (scan.getColumnAngle(c + 1) - scan.getColumnAngle(c)) * M_PI / 180.0;
    if (a <= 0.0)
        a = pixelAngle(scan, c, r, c + 1, r);
    const double b = pixelAngle(scan, c, r, c, r + 1);
    int w1 = 0;
    int w2 = 0;
    // Converts half the target's size at this range into pixels. For size 0.17 at range 10 with
    // 0.001 radians per pixel, w1 and w2 are both 8, so h is 6 and the box is 12 pixels square.
    // The 1e6 cap keeps the conversion to int within range.
    if (range > 0.0 && a > 0.0)
        w1 = static_cast<int>(std::min(1e6, size / (2.0 * range * std::tan(a))));
    if (range > 0.0 && b > 0.0)
        w2 = static_cast<int>(std::min(1e6, std::atan(size / (2.0 * range)) / b));
    // The larger estimate is used, limited to 80 and made even. An unknown range or spacing leaves
    // both at 0, which gives an empty box and ends in the message below.
    int w = std::min(80, std::max(w1, w2));
    if (w % 2)
        ++w;
    const int h = static_cast<int>(w * 0.8);
    const int left = scan.clampColumn(c - h);
    const int right = scan.clampColumn(c + h);
    const int top = scan.clampRow(r - h);
    const int bottom = scan.clampRow(r + h);
    if (right <= left || bottom <= top) {
        twoDrawMessage(formatMessage("Problem locating target %s !\n(Probably too near edge of image.)", t.name.c_str()),
                       MessageInformation);
        return result;
    }
    // Runs before the points are gathered, so the validity test can keep mixed pixels on the
    // target's edge out of the plane fit.
    markMixedPixelsInBox(scan, left, top, right, bottom);
    const int rows = bottom - top;
    const int columns = right - left;
    std::vector<std::int32_t> patch(static_cast<size_t>(rows) * columns);
    std::vector<double> points;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            patch[static_cast<size_t>(y - top) * columns + (x - left)] = scan.getIntensity(x, y);
            Vector3d p;
            if (scan.isPixelValid(y, x) && scan.getPoint(x, y, p)) {
                points.push_back(p.x);
                points.push_back(p.y);
                points.push_back(p.z);
            }
        }
    PlaneCore* plane = targetPlane(points, false);
    if (!plane)
        return result;
    Vector3d normal = plane->normal;
    double distance = plane->distance;
    delete plane;
    double centreX = c;
    double centreY = r;
    // Type 3 has no pattern to search for, so the pick stands as the centre. For the others a
    // missing hook or an undetected pattern ends the search, even though a plane was found.
    if (windowType != 3) {
        TwoDCheckerboardPeak peak;
        TwoDWindowHooks* hooks = twoDWindowHooks();
        if (!hooks || !hooks->detectCheckerboard(patch.data(), rows, columns, w, polarity, peak))
            return result;
        centreX = left + peak.refinedColumn;
        centreY = top + peak.refinedRow;
        if (locator.marks)
            locator.marks->emplace_back(left + peak.column, top + peak.row);
    } else {
        if (locator.marks)
            locator.marks->emplace_back(c, r);
    }
    result.pixelX = static_cast<float>(centreX);
    result.pixelY = static_cast<float>(centreY);
    storeTargetAngles(scan, result);
    result.name = t.name;
    result.targetType = windowType;
    result.flags = 1;
    Vector3f atCentre;
    scan.getPoint(result.pixelX, result.pixelY, atCentre);
    const Vector3d P(atCentre);
    // Points are measured from the scanner at the origin, so a positive product means the normal
    // points away from it. Negating normal and distance together turns it to face the scanner
    // while describing the same plane: n = (0, 1, 0), d = 10 becomes (0, -1, 0), -10.
    if (dot(normal, P) > 0.0) {
        normal = -1.0 * normal;
        distance = -distance;
    }
    result.orientation = Vector3f(normal);
    result.hasOrientation = true;
    result.position = Vector3f(rayOntoPlane(P, normal, distance));
    if (!result.name.empty() && locator.store)
        locator.store(result);
    return result;
}

// Grows a region from the pick, fits a sphere of the configured radius to it, and repeats with a
// wider box while the box is smaller than the ball. Returns the centre in the scan's frame, or a
// zero vector on failure. The window may be null; it is used just to turn the view to the pick.
Vector3d fitSphereTarget(ScannerScan* scanPointer, int a, int b, twoDrawClass_c* window)
{
    if (!scanPointer)
        return Vector3d();
    ScannerScan& scan = *scanPointer;
    const double radius = (gv ? gv->sphereTargetSize : 0.15) / 2.0;
    double u = radius * 1.05;
    // A mask already on the scan is reused; the filter runs only when there is none, and it must
    // come before the region growing that tests validity.
    if (!scan.findImageMask(MixedPixelMask))
        scan.applyMixedPixelFilter(5.0f, 2, false);
    const double R = scan.getRange(a, b);
    double da = (scan.getColumnAngle(a + 1) - scan.getColumnAngle(a)) * M_PI / 180.0;
    if (da <= 0.0)
        da = pixelAngle(scan, a, b, a + 1, b);
    const double db = pixelAngle(scan, a, b, a, b + 1);
    if (R <= 0.0 || da <= 0.0 || db <= 0.0)
        return Vector3d();
    // The allowed misfit grows with range: at 35 the first term is 0.01, giving 0.015 in all.
    const double tolerance = R * (1.0 / 3500.0) + 0.005;
    const int width = scan.getWidth();
    const int height = scan.getHeight();
    bool found = false;
    SphereCore best;
    // The first box is about half the ball wide, which keeps the background out. With the default
    // size 0.15, u starts at 0.07875; a fitted diameter of 0.15 exceeds it, so u doubles to 0.1575
    // and the second pass is the last. If a later pass fails, the sphere from the earlier one is
    // kept.
    for (int pass = 1; pass <= 3; ++pass) {
        const int halfColumns = static_cast<int>(std::min(1e5, u / (2.0 * R * std::tan(da))));
        const int halfRows = static_cast<int>(std::min(1e5, std::atan(u / (2.0 * R)) / db));
        const int c0 = std::max(0, a - halfColumns);
        const int c1 = std::min(width, a + halfColumns);
        const int r0 = std::max(0, b - halfRows);
        const int r1 = std::min(height, b + halfRows);
        if (c1 <= c0 || r1 <= r0)
            break;
        // The region grows from the seed over valid pixels of the box.
        const int bw = c1 - c0;
        std::vector<char> joined(static_cast<size_t>(bw) * (r1 - r0), 0);
        std::queue<std::pair<int, int>> grow;
        if (a >= c0 && a < c1 && b >= r0 && b < r1) {
            joined[static_cast<size_t>(b - r0) * bw + (a - c0)] = 1;
            grow.emplace(a, b);
        }
        std::vector<double> points;
        while (!grow.empty()) {
            const auto [x, y] = grow.front();
            grow.pop();
            Vector3d p;
            const double range = scan.getRange(x, y);
            // Accepts ranges within u of the pick's, and no farther than one radius plus 0.01
            // behind it. At range 10 with u = 0.1575 that is about 9.84 to 10.085. A rejected
            // pixel adds no point, yet growth still continues through it to its neighbours.
            if (scan.getPoint(x, y, p) && std::fabs(range - R) < u && range < R + radius + 0.01) {
                points.push_back(p.x);
                points.push_back(p.y);
                points.push_back(p.z);
            }
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < c0 || nx >= c1 || ny < r0 || ny >= r1)
                        continue;
                    char& flag = joined[static_cast<size_t>(ny - r0) * bw + (nx - c0)];
                    if (flag || !scan.isPixelValid(ny, nx))
                        continue;
                    // Flagged when queued rather than when taken out, so a pixel reached from
                    // several neighbours enters the queue once.
                    flag = 1;
                    grow.emplace(nx, ny);
                }
        }
        if (window && scan.isPixelValid(b, a))
            window->lookAtPoint(window->getWorldPoint(a + width * b, nullptr));
        const int n = static_cast<int>(points.size() / 3);
        // Larger regions get a larger step: 4500 points give 4, and fewer than 2000 give 1.
        const int step = std::max(1, n / 1000);
        const ModelFit settings;
        ModelFit fit(points.data(), n, &settings, step);
        fit.setTolerance(tolerance);
        fit.fixParameter(0, radius);
        // Four points is the least that determines a sphere in general, so smaller regions skip
        // the fit.
        SphereCore* sphere = n >= 4 ? fitSphere(fit) : nullptr;
        if (sphere) {
            found = true;
            best.radius = sphere->radius;
            best.centre = sphere->centre;
            delete sphere;
            if (pass < 3 && 2.0 * best.radius > u) {
                u *= 2.0;
                continue;
            }
        }
        break;
    }
    if (!found)
        return Vector3d();
    logMeasurement(formatMessage("   <b><i>Sphere Diameter: = </i></b>%s",
                                 formatLengthString(2.0 * best.radius, true).c_str()));
    return best.centre;
}

// ---- identification ----

bool twoDrawClass_c::idTarget(Target& t, int)
{
    int useOwnType = 0;
    if (getTargetType() == 3) {
        t.pixelX -= 2.0f;
        t.pixelY -= 2.0f;
    } else if (qjcScan) {
        // The search for a nearby target runs on a copy, so the pick in t stays as it was.
        Target nearby = t;
        useOwnType = qjcScan->findNearbyTarget(8, nearby) ? 1 : 0;
    }
    if (!scroll_c::idTarget(t, useOwnType) || !qjcScan)
        return false;
    TargetMap survey;
    if (!collectSurveyTargets(survey))
        return false;
    ScannerScan& scan = *qjcScan;
    bool refresh = false;
    // Once identified, the target is no longer a prediction, so it leaves that list even if no new
    // registration follows.
    if (scan.predictedTargets.erase(t.name) > 0)
        refresh = true;
    // Predictions are made at the first registration with two or more matches. Those from two
    // matches are provisional and are tried again at later identifications; once three or more
    // have matched, this block is not entered again.
    if ((!predictionsMade || predictionsFromTwo) && !scan.targets.empty()) {
        TargetRegistration registration;
        int matched = 0;
        // Two matched points leave the turn about the line joining them open, which a known up
        // direction can settle.
        const Vector3f up(0.0f, 0.0f, 1.0f);
        registration.registerImageTargets(survey, scan.targets, &matched, &up);
        if (registration.valid && matched > 1) {
            if (matched == 2) {
                predictionsFromTwo = true;
            } else if (predictionsFromTwo) {
                scan.predictedTargets.clear();
                predictionsFromTwo = false;
            }
            predictionsMade = true;
            refresh = true;
            // The pose carries the scan onto the survey (x = R s + t): a
            // survey position s is R^T (s - t) in the scan's frame.
            double R[9];
            expToMat3(registration.rotation, R);
            for (const auto& entry : survey) {
                // With no rotation and a translation of (10, 0, 0), a survey target at (13, 4, 0)
                // lies at (3, 4, 0) in the scan, 5 from the scanner. Using R by columns applies
                // its transpose, which for a rotation is its inverse.
                const Vector3d s = Vector3d(entry.second.position) - registration.translation;
                const Vector3d p(R[0] * s.x + R[3] * s.y + R[6] * s.z, R[1] * s.x + R[4] * s.y + R[7] * s.z,
                                 R[2] * s.x + R[5] * s.y + R[8] * s.z);
                // Targets 53 or more from the scanner are not predicted, nor are those the scan
                // already holds by name.
                if (length(p) >= 53.0 || scan.findTargetByName(entry.first))
                    continue;
                Target predicted;
                predicted.name = entry.first;
                predicted.position = Vector3f(p);
                // Both steps must succeed, and the range is averaged only after the target has
                // been located in the scan, so a survey target that falls outside it yields no
                // prediction.
                if (!scan.locateTarget(predicted) || !scan.averageRangeAt(predicted, 0.1f))
                    continue;
                scan.predictedTargets.insert(predicted);
            }
        }
    }
    if (refresh)
        refreshImage();
    return true;
}
