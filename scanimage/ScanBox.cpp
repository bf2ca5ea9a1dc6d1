/*
 * Finds the rows and columns of a scan that can see an axis-aligned box. setBoxCorners has to run
 * first, because it fills the Frustum with the corners, face lists, edges and planes that the
 * other functions read. getScanWindowOfBox then carries the box through M into the scanner frame
 * and takes the whole image when the scanner is inside the box, its vertical axis passes through a
 * face, or the angular steps are unusable. Otherwise it turns the corners into rows and columns,
 * samples the edges for further rows, and treats the columns differently when the box crosses the
 * start direction.
 */
#include "scanimage/ScanBox.h"

#include "math/MatFunctions.h"
#include "math/Numerical.h"
#include "math/Plane.h"
#include "scanimage/ScanImage.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <iostream>

AzimuthRecordSource::~AzimuthRecordSource() = default;
RevolutionLayout::~RevolutionLayout() = default;

int pointInPolygonXY(const List<IndexedPoint>& polygon, const Vector3d& point)
{
    if (polygon.count == 0 || !polygon.head)
        return 0;
    int inside = 0;
    ListNode<IndexedPoint>* node = polygon.head;
    for (int k = 0; k < polygon.count && node; ++k, node = node->next) {
        const Vector3d& q = node->item->position;
        const Vector3d& r = (node->next ? node->next : polygon.head)->item->position;
        // Each edge is half-open in y, so a vertex shared by two edges counts once and a
        // horizontal edge is skipped before the division by r.y - q.y. For the square from (-1,-1)
        // to (1,1) and the point (0,0), only the edge at x = 1 lies to the right, so inside flips
        // once to 1.
        if ((q.y <= point.y && point.y < r.y) || (r.y <= point.y && point.y < q.y)) {
            if (q.x + (r.x - q.x) * (point.y - q.y) / (r.y - q.y) > point.x)
                inside = !inside;
        }
    }
    return inside;
}

namespace {
// The four corners of a face are listed in order round its outline, which the polygon test in
// checkZPiercesFrustum depends on. Faces run upper x, lower x, lower y, upper y, upper z, lower z.
const int faceCorners[6][4] = {{1, 3, 7, 5}, {0, 2, 6, 4}, {1, 0, 4, 5}, {3, 2, 6, 7}, {5, 4, 6, 7}, {1, 0, 2, 3}};
// The third corner is the base of the two vectors crossed in computeFacePlanes, and the order
// makes every normal point inwards. On a unit cube, face 0 crosses (0,-1,0) with (0,0,1) and gets
// (-1,0,0).
const int facePlaneCorners[6][3] = {{1, 7, 3}, {0, 6, 4}, {4, 1, 0}, {6, 3, 7}, {4, 7, 5}, {0, 3, 2}};
const int edges[12][2] = {{4, 0}, {5, 1}, {6, 2}, {7, 3}, {0, 1}, {0, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
// Rows per radian of the edge samples: 10000 rows per full turn.
constexpr double edgeSampleRowsPerRadian = 1591.5494309189535;

Vector3d apply(const double* M, const Vector3d& p)
{
    Vector3d out;
    return matApplyAffine(M, p, out);
}

// Rows count downwards from the zenith, with k in rows per radian. With the edge rate, an
// elevation of 1 radian gives (1.5708 - 1) * 1591.55 = 908.4, so row 908.
int rowOfElevation(double e, double k)
{
    if (-M_PI / 2 < e && e < M_PI / 2)
        return static_cast<int>((M_PI / 2 - e) * k);
    return static_cast<int>((e - M_PI / 2) * k);
}

double elevationOf(const Vector3d& p) { return std::atan2(p.z, std::sqrt(p.x * p.x + p.y * p.y)); }
} // namespace

void setBoxCorners(Frustum& f, const VoxelGrid& grid)
{
    const Vector3d lo(grid.lower), hi(grid.upper);
    for (int i = 0; i < 8; ++i) {
        // The bits of the corner index pick the upper side: 1 for x, 2 for y, 4 for z. Corner 5 is
        // therefore upper x, lower y, upper z, and the corner tables above rely on this numbering.
        f.corners[i] = Vector3d((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        // The faces and edges keep pointers into this Frustum's own corner array, so it has to
        // stay in place while they are in use.
        f.cornerRef[i] = &f.corners[i];
    }
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 4; ++k)
            f.faces[face].cornerRefs.push_back(f.cornerRef[faceCorners[face][k]]);
    computeFacePlanes(f);
    for (int e = 0; e < 12; ++e) {
        f.edgeStart[e] = f.cornerRef[edges[e][0]];
        f.edgeEnd[e] = f.cornerRef[edges[e][1]];
        f.edgeCrossesStart[e] = 0;
    }
}

void computeFacePlanes(Frustum& f)
{
    for (int face = 0; face < 6; ++face) {
        const Vector3d& A = f.corners[facePlaneCorners[face][0]];
        const Vector3d& B = f.corners[facePlaneCorners[face][1]];
        const Vector3d& K = f.corners[facePlaneCorners[face][2]];
        // Four of these products are zero if the box has no extent along some axis, so the grid
        // needs upper above lower on all three.
        Vector3d n = cross(A - K, B - K);
        normalise(n);
        f.faces[face].normal = n;
        f.faces[face].d = dot(n, K);
    }
}

bool isPointInsideFrustum(const FrustumFace faces[6], double x, double y, double z)
{
    const Vector3d p(x, y, z);
    // The negated comparison also rejects NaN coordinates. On a unit cube, face 0 has d = -1: x =
    // 0.25 gives 0.75 and passes, while x = 1 gives 0 and fails.
    for (int face = 0; face < 6; ++face)
        if (!(dot(faces[face].normal, p) - faces[face].d > 0))
            return false;
    return true;
}

bool checkCrossesStartLine(Frustum& f, const double* M, const Vector3d& d0)
{
    for (int e = 0; e < 12; ++e) {
        const Vector3d* s = f.edgeStart[e] ? f.edgeStart[e] : &f.corners[edges[e][0]];
        const Vector3d* t = f.edgeEnd[e] ? f.edgeEnd[e] : &f.corners[edges[e][1]];
        Vector3d A = apply(M, *s), B = apply(M, *t);
        A.z = 0;
        B.z = 0;
        // Edges parallel to d0 are skipped, because they have no single intersection with the
        // start line.
        const double angle = angleBetween(A - B, d0);
        if (angle == 0.0 || angle == M_PI)
            continue;
        const Vector3d X = intersectLines2D(A, B, d0, Vector3d(0, 0, 0));
        // X lies on the edge when its distances to both ends add up to the edge length, within
        // 0.01. For A = (-1,2), B = (1,2) and d0 along y, X is (0,2) and 2 - (1 + 1) = 0. The test
        // on X.y drops crossings behind the scanner.
        if (std::fabs(length(A - B) - (length(A - X) + length(B - X))) <= 0.01 && X.y > 0) {
            f.edgeCrossesStart[e] = 1;
            return true;
        }
    }
    return false;
}

bool checkZPiercesFrustum(Frustum& f, const double* M)
{
    for (int face = 0; face < 6; ++face) {
        List<IndexedPoint> polygon;
        IndexedPoint points[4];
        for (int k = 0; k < 4; ++k) {
            const Vector3d p = apply(M, f.corners[faceCorners[face][k]]);
            points[k] = IndexedPoint(Vector3d(p.x, p.y, 0), 0);
            polygon.addTail(&points[k]);
        }
        const bool inside = pointInPolygonXY(polygon, Vector3d(0, 0, 0)) != 0;
        // The list holds pointers to the local points, which are destroyed before it, so it is
        // emptied first.
        polygon.clear();
        if (inside)
            return true;
    }
    return false;
}

void getDistanceRange(Frustum& f, const double* M, double& minDist, double& maxDist)
{
    // Both outputs are only widened, so the caller has to seed them, for instance with a huge
    // minimum and a zero maximum. Calls for several boxes can then accumulate one range, measured
    // at the corners.
    for (int i = 0; i < 8; ++i) {
        const double r = length(apply(M, f.corners[i]));
        minDist = std::min(minDist, r);
        maxDist = std::max(maxDist, r);
    }
}

void getScanWindowOfBox(Frustum& f, const double* M, ScanImage* scan, int& partialMinX, int& partialMaxX,
                        int& partialMinY, int& partialMaxY, bool& originWithinVolume, bool& crossesStartLine,
                        bool& zPiercesFrustum, double& minDist, double& maxDist)
{
    if (!scan)
        return;
    const int W = scan->getWidth();
    const int H = scan->getHeight();
    const double a0 = scan->getColumnAngle(0) * degToRad;
    const Vector3d d0 = unit(Vector3d(std::sin(a0), std::cos(a0), 0));
    const double S = scan->getHorizontalSpan();
    // A scan without azimuth records is taken to have one per column, so that
    // the column step stays finite.
    const AzimuthRecordSource* records = dynamic_cast<const AzimuthRecordSource*>(scan);
    int N = records ? records->getAzimuthRecordCount() : 0;
    if (N <= 0)
        N = W;
    const int half = N / 2;
    // The columns of a single-revolution scan follow each other over its
    // whole span; the steps below are those of the two half turns.
    const RevolutionLayout* layout = dynamic_cast<const RevolutionLayout*>(scan);
    const bool oneTurn = layout && layout->isSingleRevolution() && N > 1;
    // Radians per column. One turn of 360 degrees with N = 3601 gives 360 / 3600 = 0.1 degrees;
    // two half turns with S = 150 and N = 3002 have half = 1501 and give 150 / 1500, also 0.1.
    double columnStep;
    if (oneTurn)
        columnStep = S / (N - 1.0) * M_PI / 180;
    else if (S >= 180)
        columnStep = (S + 180) / (2.0 * half) * M_PI / 180;
    else
        columnStep = S / (half - 1.0) * M_PI / 180;
    // getAngularSpan is used here as the degrees between neighbouring rows.
    const double rowStep = scan->getAngularSpan() * M_PI / 180;

    // The box point that M carries to the scanner origin.
    double inverse[16];
    Vector3d origin(0, 0, 0);
    bool haveInverse = minv(4, M, inverse) != nullptr;
    if (haveInverse)
        origin = apply(inverse, Vector3d(0, 0, 0));
    // The face planes are in box coordinates, so the scanner origin is carried back into them. A
    // singular M leaves this false.
    originWithinVolume = haveInverse && isPointInsideFrustum(f.faces, origin.x, origin.y, origin.z);
    zPiercesFrustum = checkZPiercesFrustum(f, M);

    // Too few records can make the column step infinite or negative, for example half = 1 or 0
    // with S below 180; the whole image is then used.
    const bool windowUsable = std::isfinite(columnStep) && columnStep > 0 && std::isfinite(rowStep) && rowStep > 0;
    if (originWithinVolume || zPiercesFrustum || !windowUsable) {
        partialMinX = 0;
        partialMaxX = W - 1;
        partialMinY = 0;
        partialMaxY = H - 1;
        crossesStartLine = false;
        getDistanceRange(f, M, minDist, maxDist);
    } else {
        crossesStartLine = checkCrossesStartLine(f, M, d0);
        partialMinX = 0;
        partialMaxX = W - 1;
        // The row bounds start inverted, so the corners and edge samples below can pull them
        // apart.
        partialMinY = H - 1;
        partialMaxY = 0;
        const double colsPerRad = 1 / columnStep;
        const double rowsPerRad = 1 / rowStep;
        // With d0 along +y, ns is +x, so corners on the positive x side go to after and the rest
        // to before.
        const Vector3d ns = unit(cross(d0, Vector3d(0, 0, 1)));
        std::vector<int> after, before;
        for (int i = 0; i < 8; ++i) {
            const Vector3d p = apply(M, f.corners[i]);
            const double r = length(p);
            minDist = std::min(minDist, r);
            maxDist = std::max(maxDist, r);
            const int row = rowOfElevation(elevationOf(p), rowsPerRad);
            partialMinY = std::min(partialMinY, row);
            partialMaxY = std::max(partialMaxY, row);
            const Vector3d flat(p.x, p.y, 0);
            // The angle runs from d0 through +x over a full turn: with d0 along +y, (1,0) is at 90
            // degrees and (-1,0) at 270.
            const double theta = p.x > 0 ? angleBetween(flat, d0) : 2 * M_PI - angleBetween(flat, d0);
            const int g = static_cast<int>(theta * colsPerRad);
            (dot(ns, flat) > 0 ? after : before).push_back(g);
        }
        for (int e = 0; e < 12; ++e) {
            const Vector3d s = f.corners[edges[e][0]];
            const Vector3d t = f.corners[edges[e][1]];
            // An edge can rise higher in view than both its ends. From (1,-1,1) to (1,1,1) the
            // ends stand at about 35 degrees but the middle at 45, so 20 points are taken, ends
            // included.
            for (int i = 0; i < 20; ++i) {
                const Vector3d p = apply(M, s + (t - s) * (i / 19.0));
                const int row = rowOfElevation(elevationOf(p), edgeSampleRowsPerRadian);
                partialMinY = std::min(partialMinY, row);
                partialMaxY = std::max(partialMaxY, row);
            }
        }
        const int c1 = static_cast<int>(S * M_PI / 180 * colsPerRad);
        const int c2 = static_cast<int>(M_PI * colsPerRad);
        const int c3 = static_cast<int>((S * M_PI / 180 + M_PI) * colsPerRad);
        if (oneTurn && !crossesStartLine) {
            partialMinX = std::numeric_limits<int>::max();
            partialMaxX = 0;
            for (const std::vector<int>* side : { &after, &before })
                for (int g : *side) {
                    partialMinX = std::min(partialMinX, g);
                    partialMaxX = std::max(partialMaxX, g);
                }
        } else if (!crossesStartLine) {
            // Maps an angular step to an image column, closing the gap between the half turns.
            // With S = 150, N = 3002 and 0.1 degree steps, c1, c2 and c3 are about 1500, 1800 and
            // 3300: 900 stays 900, 1600 falls in the gap and gives 1500, and 2000 gives 2000 -
            // 1800 + 1501 = 1701.
            auto F = [&](int g) {
                if (g >= 0 && g < c1)
                    return g;
                if (g > c1 && g < c2)
                    return half - 1;
                if (g >= c2 && g < c3)
                    return g - c2 + half;
                return 2 * half - 1;
            };
            partialMinX = 2 * half - 1;
            partialMaxX = 0;
            for (int g : after) {
                partialMinX = std::min(partialMinX, F(g));
                partialMaxX = std::max(partialMaxX, F(g));
            }
            for (int g : before) {
                partialMinX = std::min(partialMinX, F(g));
                partialMaxX = std::max(partialMaxX, F(g));
            }
        } else if (after.empty() || before.empty()) {
            // A crossing found within the tolerance with every corner on one
            // side: no wrapped window can be formed, so take every column.
            partialMinX = 0;
            partialMaxX = W - 1;
        } else {
            const int bmin = *std::min_element(before.begin(), before.end());
            const int bmax = *std::max_element(before.begin(), before.end());
            const int amin = *std::min_element(after.begin(), after.end());
            const int amax = *std::max_element(after.begin(), after.end());
            // The window wraps past the last column here, so the minimum may exceed the maximum.
            // With before at 3500 and 3550 and after at 40 and 90, it starts at 3500 and ends at
            // 90.
            if (bmin > amax) {
                partialMinX = bmin;
                partialMaxX = amax;
            } else {
                partialMinX = amin;
                partialMaxX = bmax;
            }
            if (!oneTurn) {
                if (c1 < partialMaxX && partialMaxX < c2)
                    partialMaxX = half - 1;
                if (c2 <= partialMinX && partialMinX < c3)
                    partialMinX = partialMinX - c2 + half;
                else
                    partialMinX = 2 * half - 1;
            }
        }
    }

    // Rows come from elevation alone, so a box below the image gives rows past its end: with H =
    // 1000, row 1200 becomes 999.
    if (partialMinY < 0)
        partialMinY = 0;
    if (partialMaxY > H)
        partialMaxY = H - 1;
    if (!crossesStartLine) {
        if (partialMinX < 0)
            partialMinX = 0;
    } else if (partialMaxX < 0) {
        partialMaxX = 0;
    }
    if (partialMinX > W)
        partialMinX = W - 1;
    if (partialMaxX > W)
        partialMaxX = W - 1;
}

void printFrustum(const Frustum& f, bool plain)
{
    // This path walks all twelve edges, retracing some so that the line never breaks.
    const int order[18] = {0, 4, 0, 1, 5, 1, 3, 7, 3, 2, 6, 2, 0, 4, 5, 7, 6, 4};
    // After which occurrence of which corner each face's spike follows.
    struct Spike {
        int corner;
        int occurrence;
        int face;
        int a;
        int b;
        double len;
    };
    const Spike spikes[6] = {{5, 1, 4, 4, 7, 0.1}, {3, 1, 0, 1, 7, 0.2}, {7, 1, 3, 3, 6, 0.3},
                             {2, 1, 5, 0, 3, 0.4}, {0, 3, 2, 1, 4, 0.5}, {4, 2, 1, 0, 6, 0.6}};
    int seen[8] = {0};
    for (int k = 0; k < 18; ++k) {
        const int c = order[k];
        std::cout << f.corners[c] << '\n';
        ++seen[c];
        if (plain)
            continue;
        for (const Spike& s : spikes) {
            if (s.corner != c || s.occurrence != seen[c])
                continue;
            // The spike goes from the face centre along its normal and back, then returns to the
            // corner so the polyline can continue. The lengths differ, from 0.1 for face 4 to 0.6
            // for face 1, which tells the faces apart.
            const Vector3d m = (f.corners[s.a] + f.corners[s.b]) * 0.5;
            std::cout << m << '\n' << (m + f.faces[s.face].normal * s.len) << '\n' << m << '\n' << f.corners[c] << '\n';
        }
    }
}
