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

void UkBubbleView::settlePerspectiveCentre()
{
    const int period = wrapPeriod();
    if (centreColumn < 0)
        centreColumn += period;
    else if (centreColumn >= period)
        centreColumn -= period;
    centreRow = std::clamp(centreRow, 0, std::max(0, imageHeight - imageHeight / 15));
}

void UkBubbleView::perspectiveCorners(Vector3f* centre, Vector3f* topLeft, Vector3f* bottomLeft, Vector3f* topRight,
                                      Vector3f* bottomRight, int width, int height)
{
    // The corners of a full sweep do not depend on the horizontal position
    // (the grid is read against the centre), so they are taken at one.
    const int savedColumn = centreColumn;
    if (bubbleImage && !bubbleImage->isPartialSweep())
        centreColumn = imageWidth / 4;
    getCurrentCorners(centre, topLeft, bottomLeft, topRight, bottomRight, width, height);
    centreColumn = savedColumn;
}

void UkBubbleView::updateCorners()
{
    settlePerspectiveCentre();
    perspectiveCorners(&centreDirection, &topLeftDirection, &bottomLeftDirection, &topRightDirection,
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

    // Where the ray from the scanner through the point meets the image plane.
    const Vector3d X = intersectLinePlane(point, origin, A, 1.0);
    const bool inFront = isWithinBox(X, point, origin) || isWithinBox(point, X, origin);
    if (!inFront || length(X) > 10000000.0) {
        *x = -1;
        *y = -1;
        return;
    }

    Vector3d up(0, 0, 1);
    if (length(Vector3d(0, 0, 1) + A) < 0.1 || length(Vector3d(0, 0, -1) + A) < 0.1)
        up = Vector3d(A.x, A.y, 0);
    normalise(up);
    const Vector3d G = unit(cross(-A, up));
    const Vector3d H = unit(cross(up, G));
    double M[16];
    matIdentity(4, 4, M);
    frameFromAxes(H, up, M);

    // M turns the view's heading onto its x axis, so the image plane is
    // spanned by M's y (columns) and z (rows) axes: the widget position is
    // the point's share of the corner-to-corner extent along those two.
    const Vector3d mTopLeft = transformPoint(Vector3d(topLeftF), M);
    const Vector3d mBottomRight = transformPoint(Vector3d(bottomRightF), M);
    const Vector3d mX = transformPoint(X, M);
    const Vector3d D = mX - mTopLeft;
    const Vector3d E = mBottomRight - mTopLeft;
    if (E.y == 0.0 || E.z == 0.0) {
        *x = -1;
        *y = -1;
        return;
    }
    *x = static_cast<int>(std::floor(D.y / (E.y / viewWidth) - 0.5));
    *y = static_cast<int>(std::floor(D.z / (E.z / viewHeight) - 0.5));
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
