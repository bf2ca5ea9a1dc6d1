// The break search of 2D segmentation: markNormalBreaks (5 x 5 normals and
// the breaks between them) over a 10000 x 5000 range image held as an
// XYZim scan, next to its floor, the normals of the same image estimated
// from summed-area tables of the point moments (built band by band, so that
// the tables fit in memory), without the break comparison.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise:
//   build/bench/bench_view2dbreaks
// ORV_BREAKS_SIZE=columns,rows measures another size.

#include "math/PrincipalAxes.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/ImageMask.h"
#include "view2d/Segmentation.h"
#include "view2d/twoDrawClass_c.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Not constants, because main may overwrite both from ORV_BREAKS_SIZE; that has to happen before
// buildBreaksScan sizes the image by them.
int breaksColumns = 10000;
int breaksRows = 5000;
// Odd, so that a window reaches the same 2 pixels to each side of its centre. The 5x5 in the
// benchmark names is written out separately and has to be changed along with it.
constexpr int breaksWindow = 5;

XYZimScan* breaksScan = nullptr;
twoDrawClass_c* breaksWindowOf = nullptr;

// A rolling floor with a step: normals that turn slowly, and a break.
void buildBreaksScan()
{
    breaksScan = new XYZimScan;
    breaksScan->setFileName("breaks.XYZim");
    // On failure the scan stays without points; main finds out by testing xyzLayer().
    if (!breaksScan->allocateImage(breaksColumns, breaksRows, true, true, true))
        return;
    Vector3f* points = breaksScan->xyzLayer();
    for (int r = 0; r < breaksRows; ++r)
        for (int c = 0; c < breaksColumns; ++c) {
            // With points 0.01 apart the waves slope by at most 0.1 along a row and 0.15 down a
            // column, while the step of 0.3 between two neighbouring columns is 30 times the
            // spacing.
            const double z = 0.05 * std::sin(c * 0.02) * std::cos(r * 0.03) + (c > breaksColumns / 2 ? 0.3 : 0.0);
            points[static_cast<size_t>(r) * breaksColumns + c]
                = Vector3f(static_cast<float>(c * 0.01), static_cast<float>(r * 0.01), static_cast<float>(z - 2.0));
        }
    breaksScan->computeIntensityLimits(0);
}

void keepEveryPixel()
{
    if (ImageMask* mask = breaksScan->getImageMask(MixedPixelMask, true))
        mask->fill(true);
    breaksScan->syncMasks();
}

void markNormalBreaksOfImage(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration starts from a full mask, and refilling it is kept out of the measured
        // time.
        state.PauseTiming();
        keepEveryPixel();
        state.ResumeTiming();
        benchmark::DoNotOptimize(markNormalBreaks(breaksWindowOf, breaksWindow));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(breaksColumns) * breaksRows);
}

// The floor: per band of rows a summed-area table of the nine point moments,
// each pixel's normal from four lookups per moment and the closed-form
// least-spread direction.
void summedAreaNormalsFloor(benchmark::State& state)
{
    // Once is enough here: the loop below only reads the scan.
    keepEveryPixel();
    const int w = breaksColumns;
    const int h = breaksRows;
    const int half = breaksWindow / 2;
    const int band = 256;
    // One extra column of zeros on the left lets a window starting at column 0 use the same four
    // lookups as the others.
    const int stride = w + 1;
    std::vector<Vector3f> normals(static_cast<size_t>(w) * h);
    // A band needs at most 256 + 2 * 2 image rows and one row of zeros, 261 in all, which is band
    // + breaksWindow. At 10000 columns that is about 188 MB, against 3.6 GB for a table of all
    // 5000 rows.
    std::vector<double> table(static_cast<size_t>(band + breaksWindow) * stride * 9);
    PrincipalAxes axes(0, nullptr, 1);
    for (auto _ : state) {
        for (int top = 0; top < h; top += band) {
            // Rows top - half .. top + band + half - 1 of the image.
            const int first = std::max(0, top - half);
            const int last = std::min(h, top + band + half);
            const int rows = last - first;
            // Only the row of zeros needs clearing between bands, since each later row is written
            // in full before it is read.
            std::fill(table.begin(), table.begin() + static_cast<size_t>(stride) * 9, 0.0);
            for (int r = 0; r < rows; ++r) {
                // Sums of the present row up to column c. Added to the entry above, they give the
                // sums over all pixels of the band up to and including this row and column.
                double running[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
                double* above = &table[static_cast<size_t>(r) * stride * 9];
                double* here = &table[static_cast<size_t>(r + 1) * stride * 9];
                for (int k = 0; k < 9; ++k)
                    here[k] = 0.0;
                for (int c = 0; c < w; ++c) {
                    Vector3d p;
                    // The pixel is passed as row, column to the first call and as column, row to
                    // the second.
                    if (breaksScan->isPixelValid(first + r, c))
                        breaksScan->getPoint(c, first + r, p);
                    // The covariance below reads the sums by this order: x, y, z, then xx, xy, xz,
                    // yy, yz, zz.
                    const double m[9] = {p.x, p.y, p.z, p.x * p.x, p.x * p.y, p.x * p.z, p.y * p.y, p.y * p.z, p.z * p.z};
                    for (int k = 0; k < 9; ++k) {
                        running[k] += m[k];
                        here[(c + 1) * 9 + k] = above[(c + 1) * 9 + k] + running[k];
                    }
                }
            }
            // The count is fixed, not summed, so it relies on every pixel of a window adding its
            // point.
            const int n = breaksWindow * breaksWindow;
            // Rows and columns closer than 2 to the image edge have no whole window and keep their
            // initial normal.
            for (int row = std::max(top, half); row < std::min(top + band, h - half); ++row) {
                // Table row t holds the sums of the t image rows from first on. For row 256 in the
                // band at 256, first is 254, so r0 = 0 and r1 = 5 cover image rows 254 to 258.
                const int r0 = row - half - first;
                const int r1 = r0 + breaksWindow;
                for (int column = half; column < w - half; ++column) {
                    const int c0 = column - half;
                    const int c1 = c0 + breaksWindow;
                    // The window's sum is the rectangle up to its lower right corner, less the
                    // parts above and to the left, plus the corner taken away twice.
                    double s[9];
                    for (int k = 0; k < 9; ++k)
                        s[k] = table[(static_cast<size_t>(r1) * stride + c1) * 9 + k]
                            - table[(static_cast<size_t>(r0) * stride + c1) * 9 + k]
                            - table[(static_cast<size_t>(r1) * stride + c0) * 9 + k]
                            + table[(static_cast<size_t>(r0) * stride + c0) * 9 + k];
                    const Vector3d mean(s[0] / n, s[1] / n, s[2] / n);
                    // Dividing by 24 instead of 25 scales all entries alike, so the direction of
                    // least spread is the same.
                    const double d = n - 1.0;
                    double cov[9];
                    cov[0] = (s[3] - n * mean.x * mean.x) / d;
                    cov[1] = cov[3] = (s[4] - n * mean.x * mean.y) / d;
                    cov[2] = cov[6] = (s[5] - n * mean.x * mean.z) / d;
                    cov[4] = (s[6] - n * mean.y * mean.y) / d;
                    cov[5] = cov[7] = (s[7] - n * mean.y * mean.z) / d;
                    cov[8] = (s[8] - n * mean.z * mean.z) / d;
                    Vector3d normal = leastSpreadDirection(cov, axes);
                    // A zero vector has no direction and is stored as it is.
                    if (length(normal) > 0.0)
                        normalise(normal);
                    normals[static_cast<size_t>(row) * w + column] = Vector3f(normal);
                }
            }
        }
        benchmark::DoNotOptimize(normals.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(w) * h);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when the QApplication is made, so this has to come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A value of "2000" alone changes the columns and leaves the rows at 5000.
    if (const char* size = std::getenv("ORV_BREAKS_SIZE"))
        std::sscanf(size, "%d,%d", &breaksColumns, &breaksRows);
    QApplication app(argc, argv);
    buildBreaksScan();
    if (!breaksScan->xyzLayer()) {
        std::fprintf(stderr, "bench_view2dbreaks: no memory for a %d x %d image\n", breaksColumns, breaksRows);
        return 1;
    }
    breaksWindowOf = new twoDrawClass_c(nullptr, "bench", nullptr);
    breaksWindowOf->setXyzimScan(breaksScan);
    breaksWindowOf->setScanObject(breaksScan);

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("MarkNormalBreaks/5x5", markNormalBreaksOfImage)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SummedAreaNormalsFloor/5x5", summedAreaNormalsFloor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The window was given the scan's pointer, so it goes before the scan.
    delete breaksWindowOf;
    delete breaksScan;
    return 0;
}
