// How a panorama view relates its widget to directions and 3D points: the
// view looks from the scanner's origin onto the plane at unit distance
// perpendicular to its centre direction A. With B the direction in which
// image rows increase at the centre pixel, R = unit(B x A), s = 1 / zoom and
// k the widget's aspect, the corners of the widget on that plane are
// A -/+ s B -/+ s k R.

#include "bubble/UkBubbleView.h"

#include "bubble/BubbleImage.h"
#include "math/MatFunctions.h"
#include "math/Matrix.h"
#include "math/Plane.h"

#include <algorithm>
#include <cmath>
#include <iostream>

void UkBubbleView::getCurrentCorners(Vector3f* centre, Vector3f* topLeft, Vector3f* bottomLeft, Vector3f* topRight,
                                     Vector3f* bottomRight, int width, int height)
{
    if (width == 0 || height == 0) {
        std::cout << "useSizeXY == 0 in UkBubbleView::getCurrentCorners" << std::endl;
        return;
    }
    // The centre pixel's direction as the grid sees it, so that a direction
    // projected through the corners lands on the pixel the grid shows there.
    const int turn = viewMode == 0 ? centreColumn : perspectiveTurnColumn(centreColumn);
    if (turnCorners(turn, zenithRowOf(turn, centreRow), centre, topLeft, bottomLeft, topRight, bottomRight, width,
                    height))
        return;
    Vector3f ray(0, 0, 0), towardsRows(0, 0, 0);
    if (bubbleImage)
        bubbleImage->pixelToRays(centreColumn, centreRow, ray, towardsRows, false);
    *centre = ray;
    const Vector3f A = unit(ray);
    const Vector3f B = unit(towardsRows);
    const Vector3f R = unit(cross(B, A));
    const float s = static_cast<float>(1.0 / zoom);
    const float k = static_cast<float>(width) / static_cast<float>(height);
    *topLeft = A - s * B - s * k * R;
    *bottomLeft = A + s * B - s * k * R;
    *topRight = A - s * B + s * k * R;
    *bottomRight = A + s * B + s * k * R;
}

bool UkBubbleView::turnCorners(int turnColumn, double zenithRow, Vector3f* centre, Vector3f* topLeft,
                               Vector3f* bottomLeft, Vector3f* topRight, Vector3f* bottomRight, int width, int height)
{
    Vector3d direction, towardsRows;
    if (width == 0 || height == 0 || !turnDirection(turnColumn, zenithRow, &direction, &towardsRows))
        return false;
    const Vector3f A(direction);
    const Vector3f B(towardsRows);
    const Vector3f R = unit(cross(B, A));
    const float s = static_cast<float>(1.0 / zoom);
    const float k = static_cast<float>(width) / static_cast<float>(height);
    *centre = A;
    *topLeft = A - s * B - s * k * R;
    *bottomLeft = A + s * B - s * k * R;
    *topRight = A - s * B + s * k * R;
    *bottomRight = A + s * B + s * k * R;
    return true;
}

void UkBubbleView::settlePerspectiveCentre()
{
    // A perspective centre is a column of the turn the grid is read by.
    const int period = perspectiveColumnPeriod();
    if (period > 0) {
        centreColumn %= period;
        if (centreColumn < 0)
            centreColumn += period;
    }
    centreRow = std::clamp(centreRow, 0, std::max(0, imageHeight - imageHeight / 15));
}

void UkBubbleView::updateCorners()
{
    settlePerspectiveCentre();
    getCurrentCorners(&centreDirection, &topLeftDirection, &bottomLeftDirection, &topRightDirection,
                      &bottomRightDirection, image.width(), image.height());
}

bool UkBubbleView::isWithinBox(const Vector3d& p, const Vector3d& a, const Vector3d& b)
{
    auto between = [](double v, double e1, double e2) { return v >= std::min(e1, e2) && v <= std::max(e1, e2); };
    return between(p.x, a.x, b.x) && between(p.y, a.y, b.y) && between(p.z, a.z, b.z);
}

void UkBubbleView::get3DLocationInBubble(int* x, int* y, Vector3f pointF)
{
    if (viewWidth == 0 || viewHeight == 0) {
        std::cout << "sizeXY == 0 in UkBubbleView::get3DLocationInBubble" << std::endl;
        return;
    }
    Vector3f centreF, topLeftF, bottomLeftF, topRightF, bottomRightF;
    getCurrentCorners(&centreF, &topLeftF, &bottomLeftF, &topRightF, &bottomRightF, viewWidth, viewHeight);
    const Vector3d A = unit(Vector3d(centreF));
    const Vector3d point(pointF);
    const Vector3d origin(0, 0, 0);
    *x = -1;
    *y = -1;
    if (!std::isfinite(A.x) || !std::isfinite(A.y) || !std::isfinite(A.z) || length(A) < 0.5)
        return;

    // Where the ray from the scanner through the point meets the image plane.
    const Vector3d X = intersectLinePlane(point, origin, A, 1.0);
    const bool inFront = isWithinBox(X, point, origin) || isWithinBox(point, X, origin);
    if (!inFront || length(X) > 10000000.0)
        return;

    // The widget position is the point's share of the image plane's extent
    // along its two edges: the top edge (columns) and the left edge (rows),
    // which the corners make at right angles for every heading, level,
    // tilted or looking straight up or down.
    const Vector3d topLeft(topLeftF);
    const Vector3d across = Vector3d(topRightF) - topLeft;
    const Vector3d down = Vector3d(bottomLeftF) - topLeft;
    const double acrossSquared = dot(across, across);
    const double downSquared = dot(down, down);
    if (!(acrossSquared > 0.0) || !(downSquared > 0.0))
        return;
    const Vector3d D = X - topLeft;
    const double fx = dot(D, across) / acrossSquared * viewWidth - 0.5;
    const double fy = dot(D, down) / downSquared * viewHeight - 0.5;
    if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 1e9 || std::fabs(fy) > 1e9)
        return;
    *x = static_cast<int>(std::floor(fx));
    *y = static_cast<int>(std::floor(fy));
}

Vector3d UkBubbleView::scanToWorldPoint(const Vector3d& p) const
{
    if (!scanToWorld)
        return p;
    return transformPoint(p, scanToWorld->data());
}

Vector3d UkBubbleView::worldToScanPoint(const Vector3d& p) const
{
    if (!scanToWorld)
        return p;
    const Matrix inverse = Matrix::inverse(Matrix(4, 4, scanToWorld->data()));
    if (!inverse.data)
        return p;
    return transformPoint(p, inverse.data);
}

void UkBubbleView::centreOnScanPoint(Vector3f point)
{
    if (!bubbleImage)
        return;
    int column = -1, row = -1;
    bubbleImage->pointToPixel(Vector3d(point), column, row, true);
    if (column == -1)
        return;
    if (viewMode == 0 && column >= imageWidth / 2)
        column -= bubbleImage->getColumnOffset();
    centreOn(column, row);
}

void UkBubbleView::fitViewToPoints(Vector3f a, Vector3f b)
{
    if (!bubbleImage)
        return;
    int ca = -1, ra = -1, cb = -1, rb = -1, cm = -1, rm = -1;
    bubbleImage->pointToPixel(Vector3d(a), ca, ra, true);
    bubbleImage->pointToPixel(Vector3d(b), cb, rb, true);
    bubbleImage->pointToPixel(Vector3d((a + b) / 2), cm, rm, true);
    if (ca == -1 || cb == -1 || cm == -1)
        return;
    centreRow = rm;
    centreColumn = cm > imageWidth / 2 ? cm - bubbleImage->getColumnOffset() : cm;

    Vector3f centre, topLeft, bottomLeft, topRight, bottomRight;
    getCurrentCorners(&centre, &topLeft, &bottomLeft, &topRight, &bottomRight, viewWidth, viewHeight);
    normalise(a);
    normalise(b);
    normalise(topLeft);
    normalise(bottomRight);
    const double diagonal = angleBetween(topLeft, bottomRight);
    const double span = angleBetween(a, b);
    if (ra == rb)
        return;
    const double theta = std::fabs(std::atan2(static_cast<double>(cb - ca) / (rb - ra), 1.0));
    const double factor = span / (std::cos(theta - 3.14159265358979323846 / 4) * diagonal);
    // Two points in one direction fit any zoom: the limit of 4 holds.
    if (factor == 0.0)
        zoom = 4.0;
    else if (std::isfinite(factor) && factor > 0.0)
        zoom = std::min(zoom / factor, 4.0);
    gridDirty = true;
    restartRefreshTimer();
    renderImage();
}

double UkBubbleView::getFieldOfView()
{
    Vector3f second(0, 0, 0);
    if (bubbleImage)
        bubbleImage->pixelToRays(centreColumn, centreRow, centreDirection, second, false);
    const Vector3f r = unit(centreDirection);
    const Vector3f d = unit(second);
    const float c = static_cast<float>(1.0 / zoom);
    return angleBetween(r - c * d, r + c * d) * 57.29577951308232;
}
