#include "registration/PatchTargetLocator.h"

#include "fitting/FitDrivers.h"
#include "fitting/ModelFit.h"
#include "fitting/PlaneCore.h"
#include "math/Numerical.h"
#include "math/Plane.h"
#include "registration/TargetCentreFit.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <new>
#include <vector>

namespace {


// The centre fit's settings for patches.
constexpr int CentreMedianSize = 3;
constexpr int CentreWindow = 11;
constexpr int CentreSeparation = 5;

// Resampling: the grid grows by this many cells each way, its step is the
// span over the old count plus GridStepMargin, and each point spreads as a
// normal distribution of this many cells' deviation.
constexpr int GridGrowth = 15;
constexpr int GridStepMargin = 5;
constexpr int GridWidening = 5;
constexpr double SpreadDeviation = 0.3;

// Bounds of the 3 x 3 cells round a point at fraction f of a cell, in units
// of the deviation: cell k (0, 1, 2) ends at edge[k]; the first starts at
// minus infinity.
void cellEdges(double fraction, double edges[3])
{
    const double d = 1.0 / SpreadDeviation;
    edges[0] = d * (1.0 - fraction) - 1.5 * d;
    edges[1] = edges[0] + d;
    edges[2] = edges[1] + d;
}

// The grid reaches beyond the patch on every side, and a point without
// angles leaves a hole. Left at 0, such cells would meet the patch in steps
// whose corners score like saddles; they take the value of the nearest cell
// that received one, first along their column, then from the nearest column.
void fillUnweightedCells(PatchData& grid, const std::vector<double>& weights)
{
    const int columns = grid.columns, rows = grid.rows;
    std::vector<char> columnFilled(static_cast<std::size_t>(columns), 0);
    for (int c = 0; c < columns; ++c) {
        const std::size_t base = static_cast<std::size_t>(c) * rows;
        int previous = -1;
        for (int r = 0; r < rows; ++r) {
            if (weights[base + r] == 0.0)
                continue;
            // Cells between two weighted ones: the nearer one; before the
            // first: the first.
            for (int k = previous + 1; k < r; ++k)
                grid.values[base + k] = grid.values[base + ((previous >= 0 && k - previous <= r - k) ? previous : r)];
            previous = r;
        }
        if (previous < 0)
            continue;
        for (int k = previous + 1; k < rows; ++k)
            grid.values[base + k] = grid.values[base + previous];
        columnFilled[static_cast<std::size_t>(c)] = 1;
    }
    for (int c = 0; c < columns; ++c) {
        if (columnFilled[static_cast<std::size_t>(c)])
            continue;
        int source = -1;
        for (int d = 1; d < columns && source < 0; ++d) {
            if (c - d >= 0 && columnFilled[static_cast<std::size_t>(c - d)])
                source = c - d;
            else if (c + d < columns && columnFilled[static_cast<std::size_t>(c + d)])
                source = c + d;
        }
        if (source < 0)
            return; // nothing was weighted at all
        std::copy_n(grid.values.begin() + static_cast<std::ptrdiff_t>(source) * rows, rows,
            grid.values.begin() + static_cast<std::ptrdiff_t>(c) * rows);
    }
}

} // namespace

// ------------------------------------------------------------ PatchAnalysis

void PatchAnalysis::setData(const Vector3f* points, const double* values, int columns, int rows)
{
    data = PatchData(columns, rows);
    const std::size_t count = data.points.size();
    double rangeSum = 0.0;
    double sumX = 0.0, sumY = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const Vector3f& p = points[i];
        data.points[i] = p;
        data.values[i] = values[i];
        if (values[i] < data.valueMin)
            data.valueMin = values[i];
        if (values[i] > data.valueMax)
            data.valueMax = values[i];
        rangeSum += length(p);
        sumX += p.x;
        sumY += p.y;
    }
    meanRange = count ? rangeSum / static_cast<double>(count) : 0.0;

    // Azimuths are unwrapped round the patch's mean direction, so that a
    // patch across the y axis does not span nearly a whole turn.
    const double mean = azimuthOf(sumX, sumY);
    azimuthReference = mean == NoAngle ? M_PI : mean;
    const auto azimuth = [this](const Vector3f& p) { return azimuthOf(p.x, p.y, azimuthReference); };
    const auto polar = [](const Vector3f& p) { return polarOf(p.x, p.y, p.z); };
    for (int c = 0; c < columns; ++c) {
        const double first = azimuth(data.points[static_cast<std::size_t>(c) * rows]);
        const double last = azimuth(data.points[static_cast<std::size_t>(c) * rows + rows - 1]);
        if (first != NoAngle && first < data.azimuthMin)
            data.azimuthMin = first;
        if (last != NoAngle && last > data.azimuthMax)
            data.azimuthMax = last;
    }
    for (int r = 0; r < rows; ++r) {
        const double first = polar(data.points[static_cast<std::size_t>(r)]);
        const double last = polar(data.points[static_cast<std::size_t>(columns - 1) * rows + r]);
        if (first != NoAngle && first < data.polarMin)
            data.polarMin = first;
        if (last != NoAngle && last > data.polarMax)
            data.polarMax = last;
    }
    // The ranges run from the first cell's centre to the last one's.
    azimuthStep = columns > 1 ? data.azimuthSpan() / (columns - 1) : 0.0;
    polarStep = rows > 1 ? data.polarSpan() / (rows - 1) : 0.0;
}

bool PatchAnalysis::resample()
{
    if (resampled)
        return false;
    const int columns = data.columns, rows = data.rows;
    const double a = data.azimuthSpan() / (columns + GridStepMargin);
    const double p = data.polarSpan() / (rows + GridStepMargin);
    if (!(a > 0.0) || !(p > 0.0))
        return false;

    PatchData grid;
    std::vector<double> weights;
    try {
        grid = PatchData(columns + GridGrowth, rows + GridGrowth);
        weights.assign(grid.values.size(), 0.0);
        grid.points.clear();
    } catch (const std::bad_alloc&) {
        std::cout << "mem alloc 003" << std::endl;
        data.values.clear();
        return false;
    }
    grid.azimuthMin = data.azimuthMin - GridWidening * a;
    grid.azimuthMax = data.azimuthMax + GridWidening * a;
    grid.polarMin = data.polarMin - GridWidening * p;
    grid.polarMax = data.polarMax + GridWidening * p;

    // Sums taken from the smallest value, so that a patch of one value
    // resamples to exactly that value, without rounding noise for the
    // saddle search to find.
    const double base = data.valueMin <= data.valueMax ? data.valueMin : 0.0;
    const std::size_t count = std::min(data.points.size(), data.values.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Vector3f& point = data.points[i];
        const double azimuth = azimuthOf(point.x, point.y, azimuthReference);
        const double polar = polarOf(point.x, point.y, point.z);
        if (azimuth == NoAngle || polar == NoAngle)
            continue;
        const double A = azimuth - grid.azimuthMin;
        const double P = polar - grid.polarMin;
        if (!(A > 0.0 && P > 0.0))
            continue;
        const double s = A / a, t = P / p;
        if (s > grid.columns + 1.0 || t > grid.rows + 1.0)
            continue;
        const int cs = static_cast<int>(s), ct = static_cast<int>(t);
        double columnEdges[3], rowEdges[3];
        cellEdges(s - cs, columnEdges);
        cellEdges(t - ct, rowEdges);
        double cdf[3][3];
        for (int u = 0; u < 3; ++u)
            for (int v = 0; v < 3; ++v)
                cdf[u][v] = bivariateNormal(columnEdges[u], rowEdges[v]);
        for (int u = 0; u < 3; ++u)
            for (int v = 0; v < 3; ++v) {
                const int column = cs - 1 + u, row = ct - 1 + v;
                if (!grid.contains(column, row))
                    continue;
                double mass = cdf[u][v];
                if (u > 0)
                    mass -= cdf[u - 1][v];
                if (v > 0)
                    mass -= cdf[u][v - 1];
                if (u > 0 && v > 0)
                    mass += cdf[u - 1][v - 1];
                const std::size_t index = static_cast<std::size_t>(row) + static_cast<std::size_t>(column) * grid.rows;
                grid.values[index] += (data.values[i] - base) * mass;
                weights[index] += mass;
            }
    }
    for (std::size_t i = 0; i < grid.values.size(); ++i) {
        if (weights[i] == 0.0)
            continue;
        const double v = base + grid.values[i] / weights[i];
        grid.values[i] = v;
        if (v < grid.valueMin)
            grid.valueMin = v;
        if (v > grid.valueMax)
            grid.valueMax = v;
    }
    fillUnweightedCells(grid, weights);

    columnsBefore = columns;
    rowsBefore = rows;
    azimuthMinBefore = data.azimuthMin;
    polarMinBefore = data.polarMin;
    azimuthStepBefore = azimuthStep;
    polarStepBefore = polarStep;
    data = std::move(grid);
    azimuthStep = a;
    polarStep = p;
    resampled = true;
    return true;
}

void PatchAnalysis::gridToPatch(double x, double y, double& row, double& column) const
{
    row = x;
    column = y;
    if (!resampled)
        return;
    // Through the angles: the grid position's angle, in steps of the patch
    // as it was given from its first cell.
    if (azimuthStepBefore != 0.0)
        column = (data.azimuthMin + y * azimuthStep - azimuthMinBefore) / azimuthStepBefore;
    if (polarStepBefore != 0.0)
        row = (data.polarMin + x * polarStep - polarMinBefore) / polarStepBefore;
}

// ------------------------------------------------------- PatchTargetLocator

PatchTargetLocator::~PatchTargetLocator() = default;

void PatchTargetLocator::setData(const Vector3f* points, const double* intensities, int columns, int rows, int resample)
{
    resampleFlag = resample;
    if (columns <= 0 || rows <= 0 || !points || !intensities)
        return;
    try {
        auto fresh = std::make_unique<PatchAnalysis>();
        fresh->setData(points, intensities, columns, rows);
        analysis = std::move(fresh);
    } catch (const std::bad_alloc&) {
        analysis.reset();
    }
}

bool PatchTargetLocator::locate(double& columnOffsetOut, double& rowOffsetOut, Vector3f& positionOut)
{
    if (!analysis)
        return false;
    if (status == NotRun) {
        status = Failed;
        try {
            run();
        } catch (const std::bad_alloc&) {
            status = Failed;
        }
        if (status != Found) {
            columnOffset = rowOffset = 0.0;
            position = Vector3d(0.0, 0.0, 0.0);
            positioned = false;
        }
    }
    columnOffsetOut = columnOffset;
    rowOffsetOut = rowOffset;
    positionOut = Vector3f(position);
    return status == Found;
}

void PatchTargetLocator::run()
{
    PatchAnalysis& work = *analysis;
    const int columns = work.data.columns, rows = work.data.rows;

    // The plane through the middle of the patch, where the target face is.
    const double border = 0.2f;
    const int firstColumn = static_cast<int>(border * columns);
    const int endColumn = static_cast<int>((1.0 - border) * columns);
    const int firstRow = static_cast<int>(border * rows);
    const int endRow = static_cast<int>((1.0 - border) * rows);
    std::unique_ptr<PlaneCore> plane;
    if (endColumn > firstColumn && endRow > firstRow) {
        std::vector<double> xyz;
        try {
            xyz.reserve(3 * static_cast<std::size_t>(endColumn - firstColumn) * (endRow - firstRow));
        } catch (const std::bad_alloc&) {
            std::cout << "oopsie" << std::endl << "oops" << std::endl;
        }
        if (xyz.capacity() > 0) {
            for (int c = firstColumn; c < endColumn; ++c)
                for (int r = firstRow; r < endRow; ++r) {
                    const Vector3f p = work.data.getPoint(c, r);
                    xyz.push_back(p.x);
                    xyz.push_back(p.y);
                    xyz.push_back(p.z);
                }
            ModelFit fit(xyz.data(), static_cast<int>(xyz.size() / 3), nullptr, 1);
            if (fit.status == ModelFitOk) {
                plane.reset(fitPlane(fit, false));
                if (!plane)
                    return;
            }
        }
    }

    if (resampleFlag && !work.resampled && !work.resample())
        return;
    PatchData& grid = work.data;
    if (!(grid.azimuthMin <= grid.azimuthMax && grid.polarMin <= grid.polarMax) || grid.values.empty())
        return;

    // The grid read as a row-major image whose x runs over the rows.
    TargetCentreResult results[4];
    fitTargetCentre(grid.values.data(), grid.rows, grid.columns, CentreMedianSize, 0, CentreWindow, CentreSeparation,
        0.0, 0.0, results);
    const double centreX = grid.rows / 2, centreY = grid.columns / 2;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = 0; i < 4; ++i) {
        const double x = results[i].column, y = results[i].row;
        work.candidates[i][0] = x;
        work.candidates[i][1] = y;
        if (!(x > 0.0 || (x == 0.0 && y > 0.0)))
            continue;
        const double distance = std::hypot(x - centreX, y - centreY);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    if (best < 0)
        return;
    const double x = work.candidates[best][0], y = work.candidates[best][1];
    work.gridToPatch(x, y, rowOffset, columnOffset);

    const double azimuth = grid.azimuthMin + y * work.azimuthStep;
    const double polar = grid.polarMin + x * work.polarStep;
    const Vector3d direction(std::sin(polar) * std::sin(azimuth), std::sin(polar) * std::cos(azimuth), std::cos(polar));
    if (direction.x == 0.0 && direction.y == 0.0 && direction.z == 0.0)
        return;
    status = Found;
    if (!plane)
        return;
    if (dot(plane->normal, direction) > 0.0)
        plane->flip();
    position = intersectLinePlane(Vector3d(0.0, 0.0, 0.0), direction, plane->normal, plane->distance);
    positioned = position.x != 0.0 || position.y != 0.0 || position.z != 0.0;
}
