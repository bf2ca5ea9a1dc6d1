// Pipes from the groups of picks of a bubble pick loop (see BubblePipeFit.h).

#include "bubble/BubblePipeFit.h"

#include "bubble/BubbleImage.h"
#include "bubble/BubbleViewer.h"
#include "fitting/CylinderCore.h"
#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "fitting/PickedPipeCheck.h"
#include "model/entities/PipeObject.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "model/standards/StandardsTableData.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/ImageMask.h"
#include "services/GuiUtilities.h"
#include "services/LengthUnits.h"
#include "services/Messages.h"
#include "view2d/PickList.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view3d/ThreeDrawClass.h"

#include <QApplication>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>

namespace {

constexpr const char* insufficientData = "Insufficient data. Fitting aborted!";

// Either function may be empty here. activeLookup fills the gaps at each use, so this variable
// keeps exactly what the caller installed.
BubbleStandardsLookup installedLookup;

// The 3D view's pipe tables: the user's or the working standard's row, and
// its outside diameter from the row's values, else the diameter the tables
// gave with the row.
std::string tablesChooseRow(BubbleViewer* viewer, double fittedDiameter, double nominalSize, bool interactive,
                            double* chosenDiameter)
{
    threeDrawClass_c* view = viewer ? viewer->getThreeDraw() : nullptr;
    if (!view)
        return std::string();
    // The one-element array goes in holding the fitted diameter and is read back after the call as
    // the chosen one. The diameter therefore passes through float precision in both directions.
    float parameters[1] = {static_cast<float>(fittedDiameter)};
    double nominal = nominalSize;
    const std::string row = view->fitPipeFromList(parameters, nominal, interactive);
    if (chosenDiameter)
        *chosenDiameter = parameters[0];
    return row;
}

std::optional<double> tablesOutsideDiameter(BubbleViewer*, const std::string& row, double chosenDiameter)
{
    std::map<std::string, std::string> values;
    if (threeDrawClass_c::lookupStandardRow(row, values)) {
        std::string da;
        bool prefixed = false;
        // An empty "da" falls through to the chosen diameter. Text that is not a number becomes 0
        // through atof and is returned as such, without trying chosenDiameter; fitPipe then
        // refuses it because it is not greater than zero.
        if (findStandardsValue(values, "da", da, prefixed) && !da.empty())
            return std::atof(da.c_str());
    }
    if (chosenDiameter > 0.0)
        return chosenDiameter;
    return std::nullopt;
}

// Works on a copy and fills each function separately, so a lookup that replaces only chooseRow
// still gets its outside diameter from the 3D view's tables.
BubbleStandardsLookup activeLookup()
{
    BubbleStandardsLookup lookup = installedLookup;
    if (!lookup.chooseRow)
        lookup.chooseRow = &tablesChooseRow;
    if (!lookup.outsideDiameter)
        lookup.outsideDiameter = &tablesOutsideDiameter;
    return lookup;
}

// Tied to the scope of fitPipe, so each of its early returns gives the cursor back. Code that
// lifts the busy cursor in between must set it again, or the destructor restores one time too
// many.
struct PipeFitBusyCursor {
    PipeFitBusyCursor() { setBusyCursor(); }
    ~PipeFitBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// A pixel outside the scan, or no scan at all, gives a default-constructed point instead of an
// error, so callers that need a real measurement have to check for it themselves.
Vector3d scanPoint(ScanImage* scan, int column, int row)
{
    Vector3d p;
    if (scan && column >= 0 && row >= 0 && column < scan->getWidth() && row < scan->getHeight())
        scan->getPoint(column, row, p);
    return p;
}

// The length of the cross product is the distance only while unitDirection has length 1. For p -
// origin = (3, 4, 0) and direction (1, 0, 0) the product is (0, 0, -4), so the distance is 4.
double distanceFromLine(const Vector3d& p, const Vector3d& origin, const Vector3d& unitDirection)
{
    return length(cross(p - origin, unitDirection));
}

// The point of the line through a with direction u nearest the plane through
// p perpendicular to u.
Vector3d footOnAxis(const Vector3d& a, const Vector3d& u, const Vector3d& p) { return a + u * dot(p - a, u); }

// Takes points as a flat x, y, z sequence and returns null for fewer than seven of them. A
// negative fixRadiusIndex leaves the radius free; fitPipe passes 2 to hold it at fixedRadius. The
// inlier flags are copied to used only on success, so after a null result it still has its former
// contents.
std::unique_ptr<CylinderCore> fitCylinderTo(const std::vector<double>& xyz, double tolerance, int fixRadiusIndex,
    double fixedRadius, std::vector<char>* used = nullptr)
{
    ModelFit settings;
    settings.setTolerance(tolerance);
    settings.setMinSupport(0.7);
    ModelFit fit(xyz.data(), static_cast<int>(xyz.size() / 3), &settings, 1);
    if (fixRadiusIndex >= 0)
        fit.fixParameter(fixRadiusIndex, fixedRadius);
    if (xyz.size() < 3 * 7)
        return nullptr;
    std::unique_ptr<CylinderCore> cylinder(fitCylinder(fit));
    if (cylinder && used)
        *used = fit.inlierFlags;
    return cylinder;
}

bool runHasText(const std::string& text) { return !text.empty() && text != "Unspecified"; }

// Counts the word "Yes" or a number above zero as insulation. Other text reads as 0 through atof
// and means none.
bool insulatedRun(ThreeDEntity* run)
{
    if (!run)
        return false;
    const std::string text = run->getProperty("InsThick");
    return text == "Yes" || std::atof(text.c_str()) > 0.0;
}

} // namespace

void setBubbleStandardsLookup(const BubbleStandardsLookup& lookup) { installedLookup = lookup; }

// Makes one correction, not a search: the directions from the scan's origin to the pixel's point
// and to the target are compared as angles, and the differences are divided by the scan's angular
// steps to give a pixel shift. The shift is kept only if the new point is strictly nearer the
// target.
bool refinePixel(ScanImage* scan, const Vector3d& target, int* column, int* row)
{
    if (!scan || !column || !row)
        return false;
    auto pointAt = [scan](int c, int r) {
        Vector3d p;
        if (c > 0 && c < scan->getWidth() && r > 0 && r < scan->getHeight())
            scan->getPoint(c, r, p);
        return p;
    };
    const Vector3d p0 = pointAt(*column, *row);
    // Both angles are in degrees: azimuth is measured from the y axis towards x, elevation down
    // from the z axis, so (1, 0, 0) gives 90 and 90. The clamp is needed because rounding can push
    // v.z just past 1, where acos returns NaN.
    auto angles = [](Vector3d v, double& azimuth, double& elevation) {
        const double l = length(v);
        if (l > 0.0)
            v = v * (1.0 / l);
        azimuth = std::atan2(v.x, v.y) * 57.29577951308232;
        elevation = std::acos(std::max(-1.0, std::min(1.0, v.z))) * 57.29577951308232;
    };
    double az0 = 0, el0 = 0, azT = 0, elT = 0;
    angles(p0, az0, el0);
    angles(target, azT, elT);
    const double rowStep = scan->getAngularSpan();
    const double columnStep = scan->getRowAngle(1) - scan->getRowAngle(0);
    // Both steps are divisors below, so a scan without angular spacing leaves the first guess in
    // place.
    if (rowStep == 0.0 || columnStep == 0.0)
        return false;
    const int rowShift = static_cast<int>((el0 - elT) / rowStep + 0.5);
    const int columnShift = static_cast<int>((az0 - azT) / columnStep + 0.5);
    const int c = *column - columnShift;
    const int r = *row - rowShift;
    const Vector3d candidate = pointAt(c, r);
    if (length(candidate - target) < length(p0 - target)) {
        *column = c;
        *row = r;
        return true;
    }
    return false;
}

BubblePipeFit::BubblePipeFit(BubbleViewer* v1, int c1, int r1, BubbleViewer* v2, int c2, int r2)
    : pick1Column(c1)
    , pick1Row(r1)
    , pick2Column(c2)
    , pick2Row(r2)
    , viewer1(v1)
    , viewer2(v2)
{
}

// Slides the pixel's point along the axis until its dot product with the axis equals axial, then
// asks which pixel shows that place. The axis must have length 1: with axis (0, 0, 1) and axial 2,
// the point (1, 0, 5) becomes (1, 0, 2). Without a viewer the result is {0, 0}.
std::pair<int, int> BubblePipeFit::profilePixel(int column, int row, double axial, const Vector3d& axis,
                                                BubbleViewer* viewer)
{
    ScannerScan* scan = viewer ? viewer->getScan() : nullptr;
    BubbleImage* image = viewer ? viewer->getBubbleImage() : nullptr;
    Vector3d p;
    if (image && column > 0 && column < image->getWidth() && row > 0 && row < image->getHeight())
        p = scanPoint(scan, column, row);
    // Along the axis onto the plane {axis, axial}.
    const Vector3d onPlane = p - axis * (dot(p, axis) - axial);
    int c = 0, r = 0;
    if (viewer)
        viewer->pointToPixel(onPlane, c, r);
    return {c, r};
}

// A profile's centre counts through its own flag, while side pixels are tested again in the scan
// of viewer1; without a scan only centres are counted. Note that isPixelValid takes the row before
// the column, unlike getPoint.
int BubblePipeFit::countFitPoints() const
{
    ScannerScan* scan = viewer1 ? viewer1->getScan() : nullptr;
    int n = 0;
    for (const PipeProfile& profile : profiles) {
        if (profile.centreValid)
            ++n;
        for (const auto* side : {&profile.sideAPixels, &profile.sideBPixels})
            for (const auto& [c, r] : *side)
                if (scan && scan->isPixelValid(r, c))
                    ++n;
    }
    return n;
}

// Works in two stages: the line between the picks is sampled and the samples on the surface become
// profiles, then each profile is widened by walking across the pipe to both sides. Profiles are
// appended, not replaced. An early return leaves the list as it was, and fitPipe reports an empty
// list as insufficient data.
void BubblePipeFit::collectProfiles(int, double maxDistance)
{
    if (!viewer1 || viewer1 != viewer2)
        return;
    if (pick1Column == pick2Column && pick1Row == pick2Row)
        return;
    ScannerScan* scan = viewer1->getScan();
    BubbleImage* image = viewer1->getBubbleImage();
    if (!scan || !image)
        return;
    const int bw = image->getWidth();
    const int bh = image->getHeight();
    const Vector3d pt1 = scanPoint(scan, pick1Column, pick1Row);
    const Vector3d pt2 = scanPoint(scan, pick2Column, pick2Row);
    Vector3d t = pt2 - pt1;
    const double w = length(t);
    if (w <= 0.0)
        return;
    t = t * (1.0 / w);
    // The spacing of the samples grows with the distance between the picks, in the scan's units:
    // picks 0.5 apart are sampled every 0.01, picks 1.5 apart every 0.02, and from 2 on every
    // 0.03.
    double s = w < 1.0 ? 0.01 : (w < 2.0 ? 0.02 : 0.03);
    if (w < s)
        s = std::fabs(w - 0.0001);
    std::vector<std::pair<int, int>> samples;
    for (int k = 0; k * s <= w; ++k) {
        const Vector3d sample = pt1 + t * (k * s);
        int c = 0, r = 0;
        // The sample lies on the straight line between the picks, not on a measured point, so its
        // pixel is first computed and then corrected towards the point the scan really has there.
        viewer1->pointToPixel(sample, c, r);
        refinePixel(scan, sample, &c, &r);
        samples.emplace_back(c, r);
    }
    Vector3d e;
    for (const auto& [c, r] : samples) {
        if (r >= scan->getHeight())
            continue;
        if (c > 0 && c < bw && r > 0 && r < bh)
            e = scanPoint(scan, c, r);
        // A sample becomes a profile only if its pixel is valid and its measured point lies within
        // profileTolerance of the line between the picks. This drops places where the scanner met
        // something in front of the pipe or behind it.
        if (c >= 0 && r >= 0 && c < scan->getWidth() && scan->isPixelValid(r, c)
            && distanceFromLine(e, pt1, t) < profileTolerance) {
            PipeProfile profile;
            profile.column = c;
            profile.row = r;
            profile.centre = e;
            profile.centreValid = 1;
            profiles.push_back(profile);
        }
    }

    Vector3d f;
    for (size_t i = 0; i < profiles.size(); ++i) {
        PipeProfile& p = profiles[i];
        if (i + 1 < profiles.size()) {
            const PipeProfile& q = profiles[i + 1];
            // Neighbouring samples can land on the same pixel. The earlier one keeps its centre
            // but gets no side points, and the division below never meets two zero differences.
            if (q.column == p.column && q.row == p.row)
                continue;
            const double dc = p.column - q.column;
            const double dr = p.row - q.row;
            // The step points in the image from this profile to the next, scaled so that its
            // larger part is 1 or -1. From (100, 50) to (110, 55) it is (1, 0.5); in the opposite
            // direction it is (-1, -0.5). The last profile has no successor and reuses the step
            // before it, which is why the step is held in members.
            if (std::fabs(dr) < std::fabs(dc)) {
                stepColumn = 1.0;
                stepRow = dr / dc;
                if (q.column < p.column) {
                    stepColumn = -stepColumn;
                    stepRow = -stepRow;
                }
            } else {
                stepColumn = dc / dr;
                stepRow = 1.0;
                if (q.row < p.row) {
                    stepColumn = -stepColumn;
                    stepRow = -stepRow;
                }
            }
        }
        // Without a direction the walk below would stay on its first pixel and its loop would not
        // end. This happens when there is only one distinct profile pixel.
        if (std::fabs(stepColumn) < 0.00001 && std::fabs(stepRow) < 0.00001)
            break;
        // Centre and pixel are saved before the profile is overwritten: the walks start from the
        // original pixel and measure their distance from the original centre.
        const Vector3d eCentre = p.centre;
        const int c0 = p.column;
        const int r0 = p.row;
        const double axial = dot(p.centre, t);
        const auto moved = profilePixel(p.column, p.row, axial, t, viewer1);
        p.column = moved.first;
        p.row = moved.second;
        if (p.column > 0 && p.column < bw && p.row > 0 && p.row < bh)
            f = scanPoint(scan, p.column, p.row);
        p.centre = f;
        for (int side = 0; side < 2; ++side) {
            for (int n = 1;; ++n) {
                const double sign = side == 0 ? 1.0 : -1.0;
                // The walk goes at right angles to the step in the image, with the sign choosing
                // the side. With step (1, 0.5) and n = 4, side A looks at the pixel 2 columns left
                // of and 4 rows below the start, and side B at its mirror image.
                const int pc = static_cast<int>(c0 - sign * n * stepRow);
                const int pr = static_cast<int>(r0 + sign * n * stepColumn);
                if (pc < 0 || pc >= bw - 1 || pr < 0 || pr >= bh - 1)
                    break;
                // A straight walk in the image does not stay in one cross-section of the pipe, so
                // each pixel is first moved onto the plane through this profile's centre.
                const auto [sc, sr] = profilePixel(pc, pr, axial, t, viewer1);
                if (side == 0 && sr >= scan->getHeight())
                    break;
                if (sc > 0 && sc < bw && sr > 0 && sr < bh)
                    f = scanPoint(scan, sc, sr);
                // Written as a negated comparison so that a distance that is not a number also
                // ends the walk.
                if (!(length(f - eCentre) < maxDistance))
                    break;
                // An invalid pixel is left out below but does not end the walk, so gaps in the
                // scan are crossed. Pixels and points are appended together and keep matching
                // indices.
                const bool valid = sc >= 0 && sr >= 0 && sc < scan->getWidth() && sr < scan->getHeight()
                    && scan->isPixelValid(sr, sc);
                if (axial - dot(f, t) < 0.05 && valid) {
                    (side == 0 ? p.sideAPixels : p.sideBPixels).emplace_back(sc, sr);
                    (side == 0 ? p.sideAPoints : p.sideBPoints).push_back(f);
                }
            }
        }
    }
}

// Runs from gathered profiles to a pipe in the model: a free cylinder fit, a check against the
// picks, the choice of a standard size with a second fit where needed, then the cut to length, the
// outline and the new entity. standardDiameter and nominalSize must not be null; they are read and
// written, and a positive standardDiameter on entry skips the table look-up. rowName may be null.
PipeObject* BubblePipeFit::fitPipe(BubbleViewer* viewer, double* standardDiameter, double* nominalSize, int kind,
                                   std::string* rowName)
{
    threeDrawClass_c* view = viewer ? viewer->getThreeDraw() : nullptr;
    ScannerScan* scan = viewer ? viewer->getScan() : nullptr;
    if (!view || !scan)
        return nullptr;
    // The first and last profile give the direction of the pipe, so they must be different pixels.
    if (profiles.empty()
        || (profiles.front().column == profiles.back().column && profiles.front().row == profiles.back().row)) {
        showMessage(insufficientData, MessageWarningOk);
        return nullptr;
    }
    if (kind == PickStandardPipe) {
        std::string standard;
        view->getModelString(7, standard);
        if (!view->checkStandardSet(standard))
            return nullptr;
    }
    PipeFitBusyCursor busy;
    const PipeProfile& middle = profiles[profiles.size() / 2];
    const double r0 = scan->getRange(middle.column, middle.row);
    const Vector3d y = scanPoint(scan, profiles.front().column, profiles.front().row);
    const Vector3d z = scanPoint(scan, profiles.back().column, profiles.back().row);
    Vector3d a = y - z;
    normalise(a);
    // The tolerance grows with the range at the middle profile, since distant points scatter more:
    // 0.005 at the scanner, 0.010 at a range of 17.5 and 0.015 at 35.
    const double tolerance = r0 * 0.00028571428571428574 + 0.005;

    std::vector<double> xyz;
    std::vector<char> used;
    std::unique_ptr<CylinderCore> cylinder;
    double band = 0.03;
    // Only points within band of the line between the picks are fitted, which keeps neighbouring
    // objects out. If the radius is not below the widened band, the band was too narrow and the
    // fit is repeated. A radius of 0.05 found each time needs four fits, with bands 0.03, 0.0345,
    // 0.0397 and 0.0456, since the next value 0.0525 exceeds it. The limit of 0.25 ends the loop
    // after at most 16 fits.
    do {
        xyz.clear();
        auto keep = [&](const Vector3d& p) {
            if (distanceFromLine(p, y, a) < band) {
                xyz.push_back(p.x);
                xyz.push_back(p.y);
                xyz.push_back(p.z);
            }
        };
        for (const PipeProfile& profile : profiles) {
            if (profile.centreValid)
                keep(profile.centre);
            for (const Vector3d& p : profile.sideBPoints)
                keep(p);
            for (const Vector3d& p : profile.sideAPoints)
                keep(p);
        }
        // The message callback is shared by all fits, so the former one is put back before the
        // result is tested; a return in between would leave the console one installed.
        const ModelFitMessageFunction previous = modelFitMessageCallback;
        modelFitMessageCallback = &modelFitPrintToConsole;
        cylinder = fitCylinderTo(xyz, tolerance, -1, 0.0, &used);
        modelFitMessageCallback = previous;
        if (!cylinder) {
            showMessage(insufficientData, MessageWarningOk);
            return nullptr;
        }
        band *= 1.15;
    } while (cylinder->getRadius() >= band && band < 0.25);
    // The points across the pipe must hold the pipe: a wall or a floor
    // between the picks fits a cylinder too, hundreds of metres wide.
    {
        // Built from the last pass's xyz in the same order, so that the flags in used belong to
        // the same points.
        std::vector<Vector3d> points;
        points.reserve(xyz.size() / 3);
        for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
            points.emplace_back(xyz[i], xyz[i + 1], xyz[i + 2]);
        // The scanner stood at the origin of its scan's frame; the pipe is
        // the surface it met at the first pick.
        const Vector3d picked = scanPoint(scan, pick1Column, pick1Row);
        // A first pick without a measured point is passed as null, because a zero vector would
        // stand for the scanner's own position.
        const PickedPipeCheck check = checkPickedPipe(points, used, cylinder->getAxisStart(), cylinder->getAxisEnd(),
            cylinder->getRadius(), tolerance, Vector3d(0, 0, 0), length(picked) > 0.0 ? &picked : nullptr);
        if (!check.held()) {
            showMessage("No pipe was fitted between the picks: "
                    + pickedPipeRefusal(check, tolerance, "the pipe fitted between the picks"),
                MessageError);
            return nullptr;
        }
        // The pipe measured, with the bias of the scanner's range noise
        // taken out of its fit.
        cylinder->setCylinder(check.radius, check.start, check.end);
        cylinder->direction = unit(check.end - check.start);
    }

    ThreeDEntity* run = view->getStandard(1);
    const std::string runDiameter = run ? run->getProperty("PipeD") : std::string();
    const BubbleStandardsLookup lookup = activeLookup();
    std::string row;
    // Runs at most twice. The first pass may look up a row and store its diameter in
    // standardDiameter; the second then refits the cylinder with that radius held and leaves.
    // Without a pipe run or a standard pipe the first pass leaves at once with the measured
    // radius.
    for (;;) {
        std::string modelStandard;
        if (kind == PickStandardPipe && view->getModelString(7, modelStandard) != 1) {
            double chosen = 0.0;
            row = lookup.chooseRow(viewer, 0.0, 0.0, true, &chosen);
            if (row.empty())
                return nullptr;
            break;
        }
        if (*standardDiameter > 0.0) {
            const double d0 = 2.0 * cylinder->getRadius();
            // Uses the same points as the free fit, now with the radius held at half the standard
            // diameter, so only the axis can still move.
            std::unique_ptr<CylinderCore> refit = fitCylinderTo(xyz, tolerance, 2, *standardDiameter / 2.0);
            if (!refit)
                return nullptr;
            if (runHasText(runDiameter)) {
                const double d1 = 2.0 * refit->getRadius();
                // Guards against a run whose size does not suit the pipe in the scan. A measured
                // 0.100 against a standard 0.114 gives 1.14 and passes; against 0.168 it gives
                // 1.68 and is refused. A measured diameter of zero gives ratio 0 and is refused
                // too.
                const double ratio = d0 > 0.0 ? d1 / d0 : 0.0;
                if (ratio < 0.8 || ratio > 1.25) {
                    showMessage(formatMessage("Fitted size: %s, standard size: %s: more than 20%% difference. "
                                              "Pipe fitting cancelled",
                                              formatLengthString(d0, true).c_str(),
                                              formatLengthString(d1, true).c_str()),
                                MessageError);
                    return nullptr;
                }
            }
            cylinder = std::move(refit);
        }
        if ((getBubblePickMode() != BubbleModePipeRun && kind != PickStandardPipe) || *standardDiameter > 0.0)
            break;
        const bool insulated = insulatedRun(run);
        double chosen = 0.0;
        // A run with a diameter of its own settles the row without asking; otherwise the user
        // chooses, with the measured diameter offered.
        if (runHasText(runDiameter)) {
            double nominal = 0.0;
            parseFractionText(runDiameter, &nominal);
            *nominalSize = nominal;
            row = lookup.chooseRow(viewer, 2.0 * cylinder->getRadius(), nominal, false, &chosen);
        } else {
            // The busy cursor is lifted while the user chooses and set again afterwards, so that
            // PipeFitBusyCursor still has one to restore.
            QApplication::restoreOverrideCursor();
            row = lookup.chooseRow(viewer, 2.0 * cylinder->getRadius(), 0.0, true, &chosen);
            setBusyCursor();
        }
        if (row.empty())
            return nullptr;
        const std::optional<double> da = lookup.outsideDiameter(viewer, row, chosen);
        // A row without an outside diameter ends the run's look-up as a
        // cancelled choice would: asking again finds the same row.
        if (!da || !(*da > 0.0)) {
            showStatusMessage(formatMessage("The standard row %s gives no outside diameter: pipe fitting cancelled.",
                                            row.c_str()));
            return nullptr;
        }
        *standardDiameter = *da;
        // For an insulated run the row is recorded but the loop ends before the refit, so the pipe
        // keeps the radius measured in the scan.
        if (insulated)
            break;
    }
    if (rowName)
        *rowName = row;

    const Vector3d y2 = scanPoint(scan, profiles.front().column, profiles.front().row);
    const Vector3d z2 = scanPoint(scan, profiles.back().column, profiles.back().row);
    if (profiles.front().column == profiles.back().column && profiles.front().row == profiles.back().row)
        return nullptr;
    const double radius = cylinder->getRadius();
    const Vector3d axisA = cylinder->getAxisStart();
    Vector3d u = cylinder->getAxisEnd() - axisA;
    normalise(u);
    // The end profiles lie on the pipe's surface, so they are projected onto the axis to get its
    // ends. With the axis along x through the origin, (2, 0.1, 0) gives (2, 0, 0).
    const Vector3d start = footOnAxis(axisA, u, y2);
    const Vector3d end = footOnAxis(axisA, u, z2);
    if (length(end - start) <= 0.02) {
        logMeasurement("Measurement failed - pipe too short");
        return nullptr;
    }
    // The outline: the two silhouette lines as the scanner sees the pipe;
    // none for a pipe that points at the scanner.
    Vector3d mid = (start + end) * 0.5;
    Vector3d along = start - end;
    normalise(mid);
    normalise(along);
    // The scanner is at the origin, so mid is the direction of sight, and k is at right angles to
    // both sight and axis. One radius along k to either side gives the edges the scanner sees.
    Vector3d k = cross(mid, along);
    if (ModellerBubbleView* bubble = viewer->getView()) {
        // Cleared before the test, so a pipe without an outline also removes the one drawn before
        // it.
        bubble->measuredPoints.clear();
        if (length(k) > 1e-9) {
            normalise(k);
            // The order matters: the first two points are one edge from start to end, the last two
            // the other.
            for (const Vector3d& p : {start + k * radius, end + k * radius, start - k * radius, end - k * radius}) {
                int c = 0, r = 0;
                viewer->pointToPixel(p, c, r);
                bubble->measuredPoints.emplace_back(float(c), float(r), 0.0f);
            }
        }
        bubble->drawingArea->update();
    }
    // Up to here the coordinates are those of the scan, as pointToPixel needs for the outline.
    // Only the finished ends are taken into the model.
    const Vector3d modelStart = viewer->scanToModel(Vector3d(Vector3f(start)));
    const Vector3d modelEnd = viewer->scanToModel(Vector3d(Vector3f(end)));
    RotVkNode* node = viewer->getScanNode() ? viewer->getScanNode()->getWorldView() : nullptr;
    if (!node)
        node = view->getBaseNode();
    PipeObject* pipe = addBubblePipe(view, node, nullptr, modelStart, modelEnd, radius);
    firstPipePending2D = false;
    return pipe;
}

// Fits each pipe group by itself, so a failed one does not stop the rest. The standard size found
// for one pipe is carried to the following ones, which then skip the look-up, until a group of
// type PickUnknown resets it and the next pipe has to find its size anew.
void BubbleViewer::fitPipesFromPicks(PickList* picks)
{
    if (!picks || !scan)
        return;
    if (!scan->findImageMask(4))
        scan->applyMixedPixelFilter(5.0f, 2, false);
    double standardDiameter = 0.0;
    double nominalSize = 0.0;
    // The groups in the order they were made (the list keeps the newest first).
    std::vector<PickGroup*> groups;
    for (ListNode<PickGroup>* n = picks->groups.head; n; n = n->next)
        groups.insert(groups.begin(), n->item);
    for (PickGroup* group : groups) {
        if (group->type == PickUnknown) {
            standardDiameter = nominalSize = 0.0;
            continue;
        }
        if ((group->type != PickPipe && group->type != PickStandardPipe) || group->picks.count < 2)
            continue;
        PickPoint* first = group->picks.getNode(1)->item;
        PickPoint* second = group->picks.getNode(2)->item;
        auto* v1 = first->frame;
        auto* v2 = second->frame;
        // A pick of a window closed during the loop has nothing to fit.
        if (!v1 || !v2)
            continue;
        if (v1 != v2) {
            // The walks across a pipe work in one scan's pixels.
            showMessage("Both picks of a pipe must be made in the same bubble window. That pipe was not fitted.",
                MessageWarningOk);
            continue;
        }
        try {
            BubblePipeFit fit(v1, first->x, first->y, v2, second->x, second->y);
            // The walk limit of 0.25 equals the bound of the band in fitPipe.
            fit.collectProfiles(3, 0.25);
            std::string rowName;
            fit.fitPipe(v1, &standardDiameter, &nominalSize, group->type, &rowName);
        } catch (const std::bad_alloc&) {
            // Caught inside the loop, so the remaining groups are still tried.
            showMessage("Not enough memory available", MessageError);
        }
    }
}
