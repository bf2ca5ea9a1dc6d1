#include "fitting/ModelFit.h"

#include "fitting/AlgebraicFit.h"
#include "math/Matrix.h"
#include "math/Random.h"
#include "math/WorkerPool.h"
#include "services/MessageKind.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>

// ---- messages ----

ModelFitMessageFunction modelFitMessageCallback = nullptr;

void setModelFitMessageCallback(ModelFitMessageFunction function) { modelFitMessageCallback = function; }
ModelFitMessageFunction modelFitMessageFunction() { return modelFitMessageCallback; }

int modelFitPrintToConsole(const char* text, int)
{
    std::printf("%s\n", text ? text : "");
    std::fflush(stdout);
    return 0;
}

void useConsoleModelFitMessages() { modelFitMessageCallback = modelFitPrintToConsole; }

int modelFitDefaultPrinter(const char* text, int value)
{
    std::printf("%s %d\n", text ? text : "", value);
    std::fflush(stdout);
    return 1;
}

ModelFitMessagesHeld::ModelFitMessagesHeld()
    : saved(modelFitMessageCallback)
{
    modelFitMessageCallback = [](const char*, int) { return 0; };
}

ModelFitMessagesHeld::~ModelFitMessagesHeld() { modelFitMessageCallback = saved; }

const ModelFitStatusRow modelFitStatusTable[9] = {
    { "The model status is ok.", 1 },
    { "The data does not provide enough\n support for the desired model.", 2 },
    { "There are not enough inliers\n to fit the desired model.", 3 },
    { "Failure during refinement of model fit.\n Press Ok to accept initial model fit.\n Press Cancel to discard model "
      "fit",
        4 },
    { "Fitting aborted by user.\n", 5 },
    { "We don't have enough memory\n for the desired operation.", 6 },
    { "ModelFit::function encountered incoherent data.", 7 },
    { "Insufficient cloud size.", 8 },
    { "", 9 },
};

const char* modelFitStatusText(int status)
{
    if (status < 0 || status > 8)
        return "";
    return modelFitStatusTable[status].text;
}

std::string modelFitStatusLine(int status)
{
    std::string line;
    bool afterBreak = false;
    for (const char* c = modelFitStatusText(status); *c; ++c) {
        if (*c == '\n') {
            afterBreak = true;
            continue;
        }
        if (afterBreak) {
            if (*c == ' ')
                continue;
            if (!line.empty())
                line += ' ';
            afterBreak = false;
        }
        line += *c;
    }
    return line;
}

namespace {

// The constant weight of every point in the least-squares sums; it scales
// chi-square but does not change the steps.
constexpr double lmWeight = 1.0 / (0.005 * 0.005);
constexpr double confidence = 0.95;

bool allFinite(const std::vector<double>& v)
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

// Parameters that describe a model: finite, and for a plane a normal that
// is not zero (the plane residual calls every point an inlier then).
bool usable(int kind, const std::vector<double>& p)
{
    if (!allFinite(p))
        return false;
    if ((kind == FitKindPlane || kind == FitKindPlaneDistance) && p.size() >= 3)
        return p[0] * p[0] + p[1] * p[1] + p[2] * p[2] > 0.0;
    return true;
}

} // namespace

// ---- construction and settings ----

ModelFit::ModelFit() { setDefaults(); }

ModelFit::ModelFit(const double* xyz, int tripleCount, const ModelFit* settings, int step)
{
    setDefaults();
    setPoints(xyz, tripleCount, settings, step);
}

ModelFit::~ModelFit()
{
    pointCount = 0;
    paramCount = 0;
}

namespace {
FitReportCallback installedFitReport = nullptr;
void* installedFitReportContext = nullptr;
} // namespace

void setModelFitReport(FitReportCallback callback, void* context)
{
    installedFitReport = callback;
    installedFitReportContext = callback ? context : nullptr;
}

FitReportCallback modelFitReport() { return installedFitReport; }

void ModelFit::setDefaults()
{
    for (int i = 0; i < maxFixed; ++i) {
        fixedValues[i] = 0.0;
        freeFlags[i] = true;
    }
    status = ModelFitOk;
    minSupport = 0.3;
    tolerance = 0.005;
    iterations = 10;
    report = installedFitReport;
    reportContext = installedFitReportContext;
    pointCount = 0;
    points.clear();
    inlierFlags.clear();
    sampleSize = 0;
    fixedCount = 0;
    paramCount = 0;
    inlierCount = 0;
    trial = 0;
    params.clear();
    params.shrink_to_fit();
    rms = 1e10;
    inlierRatio = 0.0;
    if (!modelFitMessageCallback)
        modelFitMessageCallback = modelFitDefaultPrinter;
}

void ModelFit::failNoMemory()
{
    status = ModelFitNoMemory;
    if (modelFitMessageCallback)
        modelFitMessageCallback(modelFitStatusText(ModelFitNoMemory), MessageError);
}

namespace {
// A coordinate that is not a finite number (one too large for single
// precision included) makes no point.
bool readablePoint(const Vector3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
} // namespace

bool ModelFit::setPoints(const double* xyz, int tripleCount, const ModelFit* settings, int step)
{
    if (settings) {
        iterations = settings->iterations;
        minSupport = settings->minSupport;
        tolerance = settings->tolerance;
    }
    if (step < 1)
        step = 1;
    const int n = (xyz && tripleCount > 0) ? tripleCount / step : 0;
    points.clear();
    inlierFlags.clear();
    pointCount = 0;
    unreadableCount = 0;
    try {
        points.resize(static_cast<size_t>(n));
        inlierFlags.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        points.clear();
        inlierFlags.clear();
        failNoMemory();
        return true;
    }
    // Counted as they are stored, while each is at hand.
    int unreadable = 0;
    for (int i = 0; i < n; ++i) {
        const double* p = xyz + 3 * static_cast<std::int64_t>(step) * i;
        points[i] = Vector3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
        unreadable += readablePoint(points[i]) ? 0 : 1;
    }
    pointCount = n;
    unreadableCount = unreadable;
    return true;
}

void ModelFit::countUnreadable()
{
    int count = 0;
    for (const Vector3f& p : points)
        count += readablePoint(p) ? 0 : 1;
    unreadableCount = count;
}

void ModelFit::setParameterCount(int n)
{
    paramCount = n > 0 ? n : 0;
    try {
        params.assign(static_cast<size_t>(paramCount), 0.0);
    } catch (const std::bad_alloc&) {
        params.clear();
        paramCount = 0;
        failNoMemory();
    }
}

int ModelFit::fixParameter(int index, double value)
{
    if (index < 0 || index >= maxFixed)
        return index;
    freeFlags[index] = false;
    fixedValues[index] = value;
    return ++fixedCount;
}

// ---- point helpers ----

Vector3d ModelFit::centroid(bool allPoints) const
{
    // Summed per block of points and the blocks added in order: the same
    // bits on any number of threads.
    constexpr std::int64_t block = 65536;
    struct Part {
        Vector3d sum;
        std::int64_t count = 0;
    };
    std::vector<Part> parts(static_cast<size_t>(blockCount(pointCount, block)));
    parallelBlocks(pointCount, block, [&](std::int64_t b, std::int64_t begin, std::int64_t end) {
        Part part;
        for (std::int64_t i = begin; i < end; ++i) {
            if (allPoints ? unreadableCount == 0 || readablePoint(points[static_cast<size_t>(i)])
                          : inlierFlags[static_cast<size_t>(i)] != 0) {
                part.sum += Vector3d(points[static_cast<size_t>(i)]);
                ++part.count;
            }
        }
        parts[static_cast<size_t>(b)] = part;
    });
    Vector3d sum;
    std::int64_t count = 0;
    for (const Part& part : parts) {
        sum += part.sum;
        count += part.count;
    }
    return count > 0 ? sum / static_cast<double>(count) : Vector3d();
}

int ModelFit::getInlierPoints(std::vector<Vector3d>& out) const
{
    out.clear();
    out.reserve(static_cast<size_t>(inlierCount));
    for (int i = 0; i < pointCount && static_cast<int>(out.size()) < inlierCount; ++i)
        if (inlierFlags[i])
            out.emplace_back(points[i]);
    return static_cast<int>(out.size());
}

void ModelFit::translatePoints(const Vector3f& v)
{
    for (Vector3f& p : points)
        p += v;
    countUnreadable();
}

void ModelFit::rotatePointsAboutZ(double angle)
{
    for (Vector3f& p : points) {
        const double x = p.x, y = p.y;
        const double r = std::sqrt(x * x + y * y);
        const double t = std::atan2(y, x) + angle;
        p.x = static_cast<float>(r * std::cos(t));
        p.y = static_cast<float>(r * std::sin(t));
    }
    countUnreadable();
}

void ModelFit::setAllInliers()
{
    std::fill(inlierFlags.begin(), inlierFlags.end(), 1);
    inlierCount = pointCount;
    if (unreadableCount > 0)
        for (int i = 0; i < pointCount; ++i)
            if (!readablePoint(points[static_cast<size_t>(i)])) {
                inlierFlags[static_cast<size_t>(i)] = 0;
                --inlierCount;
            }
    forgetPlaneFlags();
}

// ---- robust search ----

int ModelFit::ransacTrials(double w) const { return trialsFor(w, sampleSize); }

namespace {

// Trials to draw, with the engine's confidence, one sample of n inliers
// when a share w of the points are inliers: ln(0.05) / ln(1 - w^n) + 0.1,
// truncated; none when the logarithm is 0, and never more than most (at a
// small share the count is far beyond what an int holds).
int trialCount(double w, int n, int none, int most)
{
    const double failure = 1.0 - confidence;
    const double q = w >= 1.0 ? failure : 1.0 - std::pow(w, n);
    const double l = std::log(q);
    if (l == 0.0)
        return none;
    const double t = std::log(failure) / l + 0.1;
    return t < most ? static_cast<int>(t) : most;
}

// An index 0 .. count-1 from a source of 0 .. ORV_RAND_MAX numbers.
template <class Draw> int pointIndexFrom(int count, Draw draw)
{
    if (count <= 1)
        return 0;
    // One draw has 32768 values; beyond that many points two are combined so
    // that no index is out of reach.
    constexpr std::int64_t range = ORV_RAND_MAX + 1;
    const std::int64_t n = count;
    if (n <= range)
        return static_cast<int>(static_cast<std::int64_t>(draw()) * n / range);
    const std::int64_t high = draw();
    const std::int64_t r = high * range + draw();
    return static_cast<int>(r * n / (range * range));
}

// Points per block of the passes over the whole cloud. The blocks, and so
// every sum kept per block, depend only on the point count.
constexpr std::int64_t classifyBlock = 16384;
constexpr std::int64_t accumulateBlock = 8192;

// Random samples are scored on at most this many points drawn once per
// search; only the best sample is classified against the whole cloud.
constexpr int scoringPoints = 4096;
// Trials are started in groups of this size; results are taken in trial
// order, so the search does the same whatever the number of threads.
constexpr int trialsPerRound = 16;
// Re-estimates from the inliers of a new best sample.
constexpr int localSteps = 4;

} // namespace

int ModelFit::trialsFor(double w, int n) { return trialCount(w, n, 10000, std::numeric_limits<int>::max()); }

int randomPointIndex(int count)
{
    return pointIndexFrom(count, [] { return orvRand(); });
}

void ModelFit::imposeFixed(int kind, double* p, double estimatedRadius, const Vector3d& allCentroid) const
{
    const int n = paramCount;
    for (int i = 0; i < n && i < maxFixed; ++i)
        if (!freeFlags[i])
            p[i] = fixedValues[i];
    if (kind == FitKindPlane && !freeFlags[3]) {
        // Fixed values 3, 4 and 5 are a point the plane must pass through.
        p[3] = -(fixedValues[3] * p[0] + fixedValues[4] * p[1] + fixedValues[5] * p[2]);
    } else if (kind == FitKindCone && !freeFlags[2]) {
        // The fixed value is the tangent of the half-angle.
        p[2] = std::atan2(fixedValues[2], 1.0);
    } else if (kind == FitKindCylinder && !freeFlags[2]) {
        // Move the axis towards the points by the radius difference.
        const Vector3d p0(p[3], p[4], p[5]);
        const Vector3d d = unit(anglesToDirection(p[0], p[1]));
        const Vector3d foot = p0 + d * dot(d, allCentroid - p0);
        const Vector3d w = unit(allCentroid - foot);
        const Vector3d moved = p0 + w * (estimatedRadius - fixedValues[2]);
        p[3] = moved.x;
        p[4] = moved.y;
        p[5] = moved.z;
    }
}

bool ModelFit::classifyInliers(FitModelFunction model)
{
    if (planePath)
        return classifyPlane();
    Matrix p(1, paramCount, params.data());
    const Matrix& shared = p;
    struct Tally {
        int count = 0;
        double sum = 0.0;
        bool changed = false;
    };
    std::vector<Tally> tally(static_cast<size_t>(blockCount(pointCount, classifyBlock)));
    const double tol = tolerance;
    parallelBlocks(pointCount, classifyBlock, [&](std::int64_t block, std::int64_t begin, std::int64_t end) {
        Tally t;
        for (std::int64_t i = begin; i < end; ++i) {
            double r = 0.0;
            model(Vector3d(points[i]), shared, &r, nullptr);
            const double a = std::fabs(r);
            // A NaN residual fails the test and so counts as an outlier.
            const char inlier = a < tol ? 1 : 0;
            if (inlier) {
                ++t.count;
                t.sum += a * a;
            }
            if (inlierFlags[i] != inlier) {
                inlierFlags[i] = inlier;
                t.changed = true;
            }
        }
        tally[static_cast<size_t>(block)] = t;
    });
    double sum = 0.0;
    bool changed = false;
    inlierCount = 0;
    for (const Tally& t : tally) {
        inlierCount += t.count;
        sum += t.sum;
        changed = changed || t.changed;
    }
    rms = inlierCount > 0 ? std::sqrt(sum / inlierCount) : 0.0;
    inlierRatio = pointCount > 0 ? static_cast<double>(inlierCount) / pointCount : 0.0;
    if (reportContext && report)
        report(reportContext, pointCount, inlierCount, pointCount > 0 ? inlierCount * 100.0 / pointCount : 0.0, rms);
    return changed;
}

bool ModelFit::fit(int kind, FitModelFunction model)
{
    // Nothing leaves the engine as an exception: running out of memory
    // anywhere in the estimate, the search or the refinement is status 5.
    try {
        return runFit(kind, model);
    } catch (const std::bad_alloc&) {
        matrixStatus = 0;
        failNoMemory();
        return false;
    }
}

bool ModelFit::runFit(int kind, FitModelFunction model)
{
    if (kind == FitKindPlane && !freeFlags[0] && !freeFlags[1] && !freeFlags[2])
        kind = FitKindPlaneDistance;

    status = ModelFitOk;
    setAllInliers();
    rms = -1.0;
    // The estimate writes the kind's parameters and the model reads them: a
    // fit that was never given room for them has no model to fit.
    static const int neededParams[] = { 3, 4, 4, 6, 4, 6 };
    if (!model || kind < 0 || kind > 5 || paramCount < neededParams[kind]) {
        status = ModelFitNoSupport;
        return false;
    }
    // A known normal of length zero is no plane.
    if (kind == FitKindPlaneDistance
        && fixedValues[0] * fixedValues[0] + fixedValues[1] * fixedValues[1] + fixedValues[2] * fixedValues[2] == 0.0) {
        status = ModelFitNoSupport;
        return false;
    }
    const int p = paramCount;
    if (static_cast<int>(params.size()) != p) {
        setParameterCount(p);
        if (status == ModelFitNoMemory)
            return false;
    }

    AlgebraicFit estimate(kind);
    startPlanePath(kind, model);
    // The points do not move during a fit: the centroid the fixed-radius
    // rule of cylinders needs is the same for every estimate.
    const Vector3d allCentroid = kind == FitKindCylinder && p > 2 && !freeFlags[2] ? centroid(true) : Vector3d();

    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            const int outcome = reestimate(kind, model, estimate, allCentroid);
            if (outcome < 0)
                return false;
            if (outcome == 0)
                continue; // no support for even a first model: sample
        } else {
            if (!sampleSearch(kind, model, estimate, allCentroid))
                return false;
            classifyInliers(model);
            if (inlierRatio < minSupport)
                setAllInliers();
        }
        if (!refine(model))
            return false;
        if (inlierRatio >= minSupport && usable(kind, params))
            return true;
    }
    status = ModelFitNoSupport;
    return false;
}

void ModelFit::scaleByKnownNormal(std::vector<Vector3d>& work) const
{
    for (Vector3d& q : work) {
        q.x *= fixedValues[0];
        q.y *= fixedValues[1];
        q.z *= fixedValues[2];
    }
}

int ModelFit::estimateFromInliers(const AlgebraicFit& estimate, std::vector<Vector3d>& work, int& m, double* out)
{
    const int p = paramCount;
    if (planePath) {
        if (!planeSumsCurrent)
            sumFlaggedPoints();
        m = inlierCount;
        return m < sampleSize ? AlgebraicFit::NoSolution : planeFromSums(planeSums, out);
    }
    try {
        m = getInlierPoints(work);
    } catch (const std::bad_alloc&) {
        failNoMemory();
        return AlgebraicFit::NoMemory;
    }
    if (m < sampleSize)
        return AlgebraicFit::NoSolution;
    if (estimate.kind == FitKindPlaneDistance)
        scaleByKnownNormal(work);
    for (int i = 0; i < p; ++i)
        out[i] = params[i];
    return estimate.solve(work.data(), m, out);
}

int ModelFit::reestimate(int kind, FitModelFunction model, const AlgebraicFit& estimate, const Vector3d& allCentroid)
{
    const int p = paramCount;
    std::vector<Vector3d> work;
    std::vector<double> remembered;
    try {
        remembered.assign(static_cast<size_t>(p), 0.0);
        if (!planePath)
            work.reserve(static_cast<size_t>(pointCount));
    } catch (const std::bad_alloc&) {
        failNoMemory();
        return -1;
    }
    std::vector<double> estimated(static_cast<size_t>(p), 0.0);
    trial = 0;
    while (trial < iterations) {
        const double rememberedRms = rms;
        remembered = params;
        int m = 0;
        const int result = estimateFromInliers(estimate, work, m, estimated.data());
        if (status == ModelFitNoMemory)
            return -1;
        if (m < sampleSize) {
            status = ModelFitTooFewInliers;
            return -1;
        }
        if (result == AlgebraicFit::NoMemory) {
            failNoMemory();
            return -1;
        }
        if (result != AlgebraicFit::Ok) {
            // A re-estimate from a thinned inlier set that fails falls back
            // to the estimate before it; only the estimate over all points
            // failing means the data cannot give the model.
            if (trial > 0) {
                params = remembered;
                classifyInliers(model);
                return 1;
            }
            status = ModelFitNoSupport;
            return -1;
        }
        imposeFixed(kind, estimated.data(), p > 2 ? estimated[2] : 0.0, allCentroid);
        for (int i = 0; i < p; ++i)
            params[i] = estimated[i];

        if (!classifyInliers(model))
            return 1;
        if (trial == 0) {
            // A first model with too little support says the cloud holds too
            // many outliers for re-estimation from all points, and a least-
            // squares refinement over all of them cannot help either: the
            // random samples are next.
            if (inlierRatio < minSupport) {
                setAllInliers();
                return 0;
            }
        } else if (inlierRatio < minSupport || !(rms < rememberedRms)) {
            params = remembered;
            classifyInliers(model);
            return 1;
        }
        ++trial;
    }
    return 1;
}

bool ModelFit::sampleSearch(int kind, FitModelFunction model, const AlgebraicFit& estimate, const Vector3d& allCentroid)
{
    const int p = paramCount;
    // A random sample must determine the algebraic estimate: the quadric
    // behind cylinders and cones has ten coefficients and needs nine points,
    // where six would leave a four-parameter family of quadrics to choose
    // from at random. The trial counts follow the sample drawn.
    const int nominal = std::max(sampleSize, estimate.coefficientCount - 1);
    const int drawn = std::min(nominal, pointCount);
    const int ceiling = trialsFor(0.5, nominal);
    trial = 0;
    if (pointCount <= 0 || drawn <= 0)
        return true;

    // One seed from the program's generator; each trial then has a stream of
    // its own, and so has the choice of the scoring points.
    const unsigned seed = static_cast<unsigned>(orvRand()) << 15 | static_cast<unsigned>(orvRand());
    const bool scoreAll = pointCount <= scoringPoints;
    std::vector<int> scoringIndex;
    std::vector<Vector3d> scoring;
    if (scoreAll) {
        scoring.resize(static_cast<size_t>(pointCount));
        for (int i = 0; i < pointCount; ++i)
            scoring[static_cast<size_t>(i)] = Vector3d(points[static_cast<size_t>(i)]);
    } else {
        RandomStream stream(seed, 0);
        scoringIndex.resize(scoringPoints);
        for (int& i : scoringIndex)
            i = pointIndexFrom(pointCount, [&] { return stream.next(); });
        std::sort(scoringIndex.begin(), scoringIndex.end());
        scoring.resize(scoringIndex.size());
        for (size_t k = 0; k < scoringIndex.size(); ++k)
            scoring[k] = Vector3d(points[static_cast<size_t>(scoringIndex[k])]);
    }
    const int scoringCount = static_cast<int>(scoring.size());

    // One result per trial of a round; the parameter rows are made here,
    // not on the threads that fill them.
    struct Outcome {
        int result = AlgebraicFit::NoSolution;
        int inliers = 0;
        bool sampleOnly = false; // the sample's points are exactly the inliers
        std::vector<double> p;
    };
    std::vector<Outcome> round(trialsPerRound);
    for (Outcome& out : round)
        out.p.assign(static_cast<size_t>(p), 0.0);
    std::vector<Matrix> rows;
    rows.reserve(trialsPerRound);
    for (int k = 0; k < trialsPerRound; ++k)
        rows.emplace_back(1, p, 0.0);
    Matrix bestRow(1, p, 0.0);

    const double tol = tolerance;
    const auto score = [&](const Matrix& row) {
        int count = 0;
        for (const Vector3d& q : scoring) {
            double r = 0.0;
            model(q, row, &r, nullptr);
            count += std::fabs(r) < tol;
        }
        return count;
    };
    const auto estimateFrom = [&](std::vector<Vector3d>& sample, double* out) {
        if (kind == FitKindPlaneDistance)
            scaleByKnownNormal(sample);
        for (int i = 0; i < p; ++i)
            out[i] = params[i];
        // The matrix functions keep their scratch stack and status per
        // thread, so trials estimate at the same time.
        const int result = estimate.solve(sample.data(), static_cast<int>(sample.size()), out);
        if (result == AlgebraicFit::Ok)
            imposeFixed(kind, out, p > 2 ? out[2] : 0.0, allCentroid);
        return result;
    };

    int bestInliers = -1;
    std::vector<double> best(static_cast<size_t>(p), 0.0);
    int trials = ceiling;
    bool stop = false;
    for (int first = 0; first < trials && !stop; first += trialsPerRound) {
        const int count = std::min(trialsPerRound, trials - first);
        // Trials on a small cloud take microseconds: waking other threads for
        // them would cost more than it saves.
        const std::int64_t perBlock = scoringCount < 1024 ? count : 1;
        parallelBlocks(count, perBlock, [&](std::int64_t, std::int64_t from, std::int64_t to) {
            for (std::int64_t k = from; k < to; ++k) {
                Outcome& out = round[static_cast<size_t>(k)];
                RandomStream stream(seed, static_cast<unsigned>(first + k + 1));
                std::vector<int> chosen;
                chosen.reserve(static_cast<size_t>(drawn));
                while (static_cast<int>(chosen.size()) < drawn) {
                    const int i = pointIndexFrom(pointCount, [&] { return stream.next(); });
                    if (std::find(chosen.begin(), chosen.end(), i) == chosen.end())
                        chosen.push_back(i);
                }
                std::vector<Vector3d> sample(chosen.size());
                for (size_t j = 0; j < chosen.size(); ++j)
                    sample[j] = Vector3d(points[static_cast<size_t>(chosen[j])]);
                out.result = estimateFrom(sample, out.p.data());
                if (out.result != AlgebraicFit::Ok)
                    continue;
                Matrix& row = rows[static_cast<size_t>(k)];
                std::copy(out.p.begin(), out.p.end(), row.data);
                out.inliers = score(row);
                out.sampleOnly = false;
                if (scoreAll && out.inliers == drawn) {
                    int hits = 0;
                    for (int i : chosen) {
                        double r = 0.0;
                        model(scoring[static_cast<size_t>(i)], row, &r, nullptr);
                        hits += std::fabs(r) < tol;
                    }
                    out.sampleOnly = hits == drawn;
                }
            }
        });
        for (int k = 0; k < count && first + k < trials; ++k) {
            const Outcome& out = round[static_cast<size_t>(k)];
            if (out.result == AlgebraicFit::NoMemory) {
                failNoMemory();
                return false;
            }
            trial = first + k + 1;
            // A sample that determines no model (three points on a line, a
            // quadric with no circle in it) is one failed trial.
            if (out.result != AlgebraicFit::Ok)
                continue;
            // A model whose inliers are just its own sample ends the search,
            // as a classification that changes no flag does.
            if (out.sampleOnly) {
                stop = true;
                break;
            }
            if (out.inliers <= bestInliers)
                continue;
            bestInliers = out.inliers;
            best = out.p;
            // Re-estimate from the new best model's inliers while that gains
            // support: a sample of noisy points gives a rough model, its
            // inliers a much better one.
            std::vector<Vector3d> support;
            for (int step = 0; step < localSteps; ++step) {
                std::copy(best.begin(), best.end(), bestRow.data);
                support.clear();
                for (const Vector3d& q : scoring) {
                    double r = 0.0;
                    model(q, bestRow, &r, nullptr);
                    if (std::fabs(r) < tol)
                        support.push_back(q);
                }
                if (static_cast<int>(support.size()) <= drawn)
                    break;
                std::vector<double> candidate(static_cast<size_t>(p), 0.0);
                const int result = estimateFrom(support, candidate.data());
                if (result == AlgebraicFit::NoMemory) {
                    failNoMemory();
                    return false;
                }
                if (result != AlgebraicFit::Ok)
                    break;
                std::copy(candidate.begin(), candidate.end(), bestRow.data);
                const int gained = score(bestRow);
                if (gained <= bestInliers)
                    break;
                bestInliers = gained;
                best = candidate;
            }
            // Enough trials to have drawn one sample of inliers alone with
            // the engine's confidence, at the share the best model found.
            const double share = std::min(1.0, static_cast<double>(bestInliers) / scoringCount);
            trials = std::max(trial, trialCount(share, nominal, ceiling, ceiling));
        }
    }
    if (bestInliers >= 0)
        params = best;
    return true;
}

// ---- refinement ----

bool ModelFit::refine(FitModelFunction model)
{
    std::vector<char> savedFlags;
    for (int k = 0; k < iterations; ++k) {
        if (inlierCount < sampleSize) {
            status = ModelFitTooFewInliers;
            return false;
        }
        bool improved = false;
        if (planePath)
            refinePlaneStep(improved);
        else if (!levenbergMarquardt(model, improved))
            return false;
        if (!improved)
            break;
        try {
            savedFlags = inlierFlags;
        } catch (const std::bad_alloc&) {
            failNoMemory();
            return false;
        }
        const int savedCount = inlierCount;
        const PlaneSums savedSums = planeSums;
        const bool savedSumsCurrent = planeSumsCurrent;
        classifyInliers(model);
        if (inlierRatio < minSupport) {
            inlierFlags.swap(savedFlags);
            inlierCount = savedCount;
            forgetPlaneFlags();
            planeSums = savedSums;
            planeSumsCurrent = savedSumsCurrent;
        }
    }
    // A classification with the parameters that classified the flags now
    // would give them again.
    if (!(planePath && planeFlagsClassified && planeClassifiedWith == params))
        classifyInliers(model);
    return true;
}

namespace {

// The state of one Levenberg-Marquardt run over the free parameters, on the
// points flagged as inliers.
struct LmState {
    FitModelFunction model;
    const Vector3f* points;
    const char* flags;
    std::int64_t count;
    std::vector<int> free; // indices of the free parameters
    int p = 0;
    double lambda = -1.0;
    double chi2Old = 0.0;
    std::vector<double> alpha; // free x free
    std::vector<double> beta; // free
};

// The sums of one block of points: the lower triangle of the curvature
// matrix (row-major, mf x mf), the gradient vector and chi-square. MF is the
// number of free parameters when it is known when compiling (the loops are
// then unrolled), or 0.
template <int MF>
void lmAccumulateBlock(const LmState& s, const Matrix& a, std::int64_t begin, std::int64_t end, double* sums)
{
    const int mf = MF > 0 ? MF : static_cast<int>(s.free.size());
    // The model functions expect room for ten derivatives at least.
    std::vector<double> gradient(static_cast<size_t>(std::max(s.p, static_cast<int>(ModelFit::maxFixed))), 0.0);
    std::vector<double> local(static_cast<size_t>(mf) * mf + mf + static_cast<size_t>(mf), 0.0);
    // No two of these overlap, which lets the compiler keep values in
    // registers across the stores.
    double* __restrict al = local.data();
    double* __restrict be = al + static_cast<size_t>(mf) * mf;
    double* __restrict gf = be + mf;
    double* g = gradient.data();
    const int* free = s.free.data();
    const size_t p = static_cast<size_t>(s.p);
    double chi = 0.0;
    for (std::int64_t i = begin; i < end; ++i) {
        if (!s.flags[i])
            continue;
        double r = 0.0;
        std::fill(g, g + p, 0.0);
        s.model(Vector3d(s.points[i]), a, &r, g);
#pragma GCC unroll 8
        for (int j = 0; j < mf; ++j)
            gf[j] = g[free[j]];
        const double dy = -r;
#pragma GCC unroll 8
        for (int j = 0; j < mf; ++j) {
            const double wt = lmWeight * gf[j];
#pragma GCC unroll 8
            for (int k = 0; k <= j; ++k)
                al[j * mf + k] += wt * gf[k];
            be[j] += dy * wt;
        }
        chi += dy * dy;
    }
    std::copy(al, al + static_cast<size_t>(mf) * mf + mf, sums);
    sums[static_cast<size_t>(mf) * mf + mf] = chi * lmWeight;
}

// Curvature matrix, gradient vector and chi-square at a. The sums are kept
// per block of points and added in block order.
void lmAccumulate(
    const LmState& s, const Matrix& a, std::vector<double>& alpha, std::vector<double>& beta, double& chi2)
{
    const int mf = static_cast<int>(s.free.size());
    const std::int64_t n = s.count;
    const size_t stride = static_cast<size_t>(mf) * mf + mf + 1;
    std::vector<double> partial(static_cast<size_t>(blockCount(n, accumulateBlock)) * stride, 0.0);
    using BlockSums = void (*)(const LmState&, const Matrix&, std::int64_t, std::int64_t, double*);
    static const BlockSums byCount[] = { lmAccumulateBlock<0>, lmAccumulateBlock<1>, lmAccumulateBlock<2>,
        lmAccumulateBlock<3>, lmAccumulateBlock<4>, lmAccumulateBlock<5>, lmAccumulateBlock<6> };
    const BlockSums sumBlock = mf < 7 ? byCount[mf] : lmAccumulateBlock<0>;
    parallelBlocks(n, accumulateBlock, [&](std::int64_t block, std::int64_t begin, std::int64_t end) {
        sumBlock(s, a, begin, end, partial.data() + static_cast<size_t>(block) * stride);
    });
    alpha.assign(static_cast<size_t>(mf) * mf, 0.0);
    beta.assign(static_cast<size_t>(mf), 0.0);
    chi2 = 0.0;
    for (size_t b = 0; b + stride <= partial.size(); b += stride) {
        for (int j = 0; j < mf * mf; ++j)
            alpha[static_cast<size_t>(j)] += partial[b + static_cast<size_t>(j)];
        for (int j = 0; j < mf; ++j)
            beta[static_cast<size_t>(j)] += partial[b + static_cast<size_t>(mf) * mf + static_cast<size_t>(j)];
        chi2 += partial[b + stride - 1];
    }
    for (int j = 1; j < mf; ++j)
        for (int k = 0; k < j; ++k)
            alpha[k * mf + j] = alpha[j * mf + k];
}

// Gauss-Jordan elimination with full pivoting; solves m x = b in place of b.
// A zero pivot, or a column chosen twice, sets matrixStatus to -1.
void gaussJordan(std::vector<double>& m, std::vector<double>& b, int n)
{
    std::vector<int> indxc(n), indxr(n), ipiv(n, 0);
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        int irow = -1, icol = -1;
        for (int j = 0; j < n; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < n; ++k) {
                if (ipiv[k] == 0) {
                    if (std::fabs(m[j * n + k]) >= big) {
                        big = std::fabs(m[j * n + k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    matrixStatus = -1;
                    return;
                }
            }
        }
        if (icol < 0) {
            matrixStatus = -1;
            return;
        }
        ++ipiv[icol];
        if (ipiv[icol] > 1) {
            matrixStatus = -1;
            return;
        }
        if (irow != icol) {
            for (int l = 0; l < n; ++l)
                std::swap(m[irow * n + l], m[icol * n + l]);
            std::swap(b[irow], b[icol]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (m[icol * n + icol] == 0.0 || !std::isfinite(m[icol * n + icol])) {
            matrixStatus = -1;
            return;
        }
        const double pivinv = 1.0 / m[icol * n + icol];
        m[icol * n + icol] = 1.0;
        for (int l = 0; l < n; ++l)
            m[icol * n + l] *= pivinv;
        b[icol] *= pivinv;
        for (int ll = 0; ll < n; ++ll) {
            if (ll == icol)
                continue;
            const double dum = m[ll * n + icol];
            m[ll * n + icol] = 0.0;
            for (int l = 0; l < n; ++l)
                m[ll * n + l] -= m[icol * n + l] * dum;
            b[ll] -= b[icol] * dum;
        }
    }
    for (int l = n - 1; l >= 0; --l) {
        if (indxr[l] != indxc[l])
            for (int k = 0; k < n; ++k)
                std::swap(m[k * n + indxr[l]], m[k * n + indxc[l]]);
    }
}

// One damped Gauss-Newton step; fixed parameters keep their values.
void lmStep(LmState& s, Matrix& a, Matrix& trial)
{
    const int mf = static_cast<int>(s.free.size());
    if (s.lambda < 0.0) {
        s.lambda = 0.001;
        lmAccumulate(s, a, s.alpha, s.beta, s.chi2Old);
    }
    std::vector<double> damped = s.alpha;
    std::vector<double> delta = s.beta;
    for (int j = 0; j < mf; ++j)
        damped[j * mf + j] *= 1.0 + s.lambda;
    gaussJordan(damped, delta, mf);
    if (matrixStatus != 0)
        return;

    trial = a;
    for (int j = 0; j < mf; ++j)
        trial.data[s.free[j]] += delta[j];
    std::vector<double> alpha, beta;
    double chi2 = 0.0;
    lmAccumulate(s, trial, alpha, beta, chi2);
    // A step that lowers chi-square by less than a ten-billionth counts as
    // none: the parameters then move by far less than the noise, and the run
    // would go on polishing rounding errors, each step a pass over every
    // inlier.
    if (s.chi2Old - chi2 > ModelFit::negligibleGain * s.chi2Old) {
        s.lambda *= 0.1;
        s.chi2Old = chi2;
        s.alpha.swap(alpha);
        s.beta.swap(beta);
        a = trial;
    } else {
        s.lambda *= 10.0;
    }
}

} // namespace

bool ModelFit::levenbergMarquardt(FitModelFunction model, bool& improved)
{
    const int p = paramCount;
    matrixStatus = 0;
    Matrix a(1, p, 0.0);
    Matrix backup(1, p, 0.0);
    Matrix trialParams(1, p, 0.0);
    Matrix curvature(p, p, 0.0);
    if (matrixStatus != 0 || (p > 0 && (!a.data || !backup.data || !trialParams.data || !curvature.data))) {
        matrixStatus = 0;
        failNoMemory();
        return false;
    }

    LmState s;
    try {
        for (int i = 0; i < p; ++i)
            if (i >= maxFixed || freeFlags[i])
                s.free.push_back(i);
    } catch (const std::bad_alloc&) {
        failNoMemory();
        return false;
    }
    for (int i = 0; i < p; ++i)
        a.data[i] = params[i];
    s.model = model;
    s.points = points.data();
    s.flags = inlierFlags.data();
    s.count = pointCount;
    s.p = p;

    double threshold = 0.001;
    improved = false;
    bool singular = false;
    try {
        for (int i = 0; s.lambda < threshold && i < 20; ++i) {
            if (i > 0)
                threshold = s.lambda;
            backup = a;
            lmStep(s, a, trialParams);
            if (matrixStatus != 0) {
                // A singular system is no failure: keep the parameters of the
                // step before.
                a = backup;
                matrixStatus = 0;
                singular = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        failNoMemory();
        return false;
    }
    // False exactly when the very first step failed to lower chi-square.
    if (!singular)
        improved = s.lambda != 0.001 * 10.0;
    for (int i = 0; i < p; ++i)
        params[i] = a.data[i];
    return true;
}
