#include "fitting/ModelFit.h"

#include "fitting/AlgebraicFit.h"
#include "math/Matrix.h"
#include "math/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

// ---- messages ----

ModelFitMessageFunction modelFitMessageCallback = nullptr;

void setModelFitMessageCallback(ModelFitMessageFunction function) { modelFitMessageCallback = function; }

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
    reportContext = nullptr;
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
        modelFitMessageCallback(modelFitStatusText(ModelFitNoMemory), 0);
}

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
    try {
        points.resize(static_cast<size_t>(n));
        inlierFlags.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        points.clear();
        inlierFlags.clear();
        failNoMemory();
        return true;
    }
    for (int i = 0; i < n; ++i) {
        const double* p = xyz + 3 * static_cast<std::int64_t>(step) * i;
        points[i] = Vector3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
    }
    pointCount = n;
    return true;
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
    Vector3d sum;
    int count = 0;
    for (int i = 0; i < pointCount; ++i) {
        if (allPoints || inlierFlags[i]) {
            sum += Vector3d(points[i]);
            ++count;
        }
    }
    return count > 0 ? sum / count : Vector3d();
}

int ModelFit::getInlierPoints(std::vector<Vector3d>& out) const
{
    out.resize(static_cast<size_t>(inlierCount));
    int k = 0;
    for (int i = 0; i < pointCount && k < inlierCount; ++i)
        if (inlierFlags[i])
            out[k++] = Vector3d(points[i]);
    out.resize(static_cast<size_t>(k));
    return k;
}

void ModelFit::translatePoints(const Vector3f& v)
{
    for (Vector3f& p : points)
        p += v;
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
}

void ModelFit::setAllInliers()
{
    std::fill(inlierFlags.begin(), inlierFlags.end(), 1);
    inlierCount = pointCount;
}

// ---- robust search ----

int ModelFit::ransacTrials(double w) const { return trialsFor(w, sampleSize); }

int ModelFit::trialsFor(double w, int n)
{
    const double failure = 1.0 - confidence;
    const double q = w == 1.0 ? failure : 1.0 - std::pow(w, n);
    const double l = std::log(q);
    if (l == 0.0)
        return 10000;
    return static_cast<int>(std::log(failure) / l + 0.1);
}

int randomPointIndex(int count)
{
    if (count <= 1)
        return 0;
    // One draw has 32768 values; beyond that many points two are combined so
    // that no index is out of reach.
    constexpr std::int64_t range = ORV_RAND_MAX + 1;
    const std::int64_t n = count;
    if (n <= range)
        return static_cast<int>(static_cast<std::int64_t>(orvRand()) * n / range);
    const std::int64_t r = static_cast<std::int64_t>(orvRand()) * range + orvRand();
    return static_cast<int>(r * n / (range * range));
}

void ModelFit::drawRandomSample(int n)
{
    std::fill(inlierFlags.begin(), inlierFlags.end(), 0);
    inlierCount = 0;
    if (n > pointCount)
        n = pointCount;
    while (inlierCount < n) {
        const int i = randomPointIndex(pointCount);
        if (!inlierFlags[i]) {
            inlierFlags[i] = 1;
            ++inlierCount;
        }
    }
}

bool ModelFit::classifyInliers(FitModelFunction model)
{
    Matrix p(1, paramCount, params.data());
    double sum = 0.0;
    bool changed = false;
    inlierCount = 0;
    for (int i = 0; i < pointCount; ++i) {
        double r = 0.0;
        model(Vector3d(points[i]), p, &r, nullptr);
        const double a = std::fabs(r);
        // A NaN residual fails the test and so counts as an outlier.
        const char inlier = a < tolerance ? 1 : 0;
        if (inlier) {
            ++inlierCount;
            sum += a * a;
        }
        if (inlierFlags[i] != inlier) {
            inlierFlags[i] = inlier;
            changed = true;
        }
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
    double bestRatio = -1.0;
    const int p = paramCount;
    if (static_cast<int>(params.size()) != p) {
        setParameterCount(p);
        if (status == ModelFitNoMemory)
            return false;
    }

    AlgebraicFit estimate(kind);
    std::vector<Vector3d> work;
    std::vector<double> remembered, best;
    try {
        remembered.assign(static_cast<size_t>(p), 0.0);
        best.assign(static_cast<size_t>(p), 0.0);
        work.reserve(static_cast<size_t>(pointCount));
    } catch (const std::bad_alloc&) {
        failNoMemory();
        return false;
    }
    // The estimate writes up to the cylinder's six parameters.
    double estimated[10];

    for (int pass = 0; pass < 2; ++pass) {
        // A random sample must determine the algebraic estimate: the quadric
        // behind cylinders and cones has ten coefficients and needs nine
        // points, where six would leave a four-parameter family of quadrics to
        // choose from at random. The trial count follows the sample drawn.
        const int drawn = std::max(sampleSize, estimate.coefficientCount - 1);
        const int trials = pass == 0 ? iterations : trialsFor(0.5, drawn);
        bool bestSet = false;
        bool straightToRefine = false;
        trial = 0;
        while (trial < trials) {
            double rememberedRms = rms;
            if (pass == 1) {
                drawRandomSample(drawn);
            } else {
                remembered = params;
            }
            int m = 0;
            try {
                m = getInlierPoints(work);
            } catch (const std::bad_alloc&) {
                failNoMemory();
                return false;
            }
            if (m < sampleSize) {
                status = ModelFitTooFewInliers;
                return false;
            }
            if (kind == FitKindPlaneDistance) {
                for (Vector3d& q : work) {
                    q.x *= fixedValues[0];
                    q.y *= fixedValues[1];
                    q.z *= fixedValues[2];
                }
            }
            for (int i = 0; i < p; ++i)
                estimated[i] = params[i];
            const int result = estimate.solve(work.data(), m, estimated);
            if (result == AlgebraicFit::NoMemory) {
                failNoMemory();
                return false;
            }
            if (result != AlgebraicFit::Ok) {
                // A random sample that happens to determine no model (three
                // points on a line, a quadric with no circle in it) is one
                // failed trial, and a re-estimate from a thinned inlier set
                // that fails falls back to the estimate before it; only the
                // estimate over all points failing means the data cannot give
                // the model.
                if (pass == 1) {
                    ++trial;
                    continue;
                }
                if (trial > 0) {
                    params = remembered;
                    classifyInliers(model);
                    break; // straight to the refinement
                }
                status = ModelFitNoSupport;
                return false;
            }
            for (int i = 0; i < p; ++i)
                params[i] = estimated[i];

            // Fixed parameters and the kind's rules for them.
            double estimatedRadius = p > 2 ? params[2] : 0.0;
            for (int i = 0; i < p && i < maxFixed; ++i) {
                if (i == 2)
                    estimatedRadius = params[2];
                if (!freeFlags[i])
                    params[i] = fixedValues[i];
            }
            if (kind == FitKindPlane && !freeFlags[3]) {
                // Fixed values 3, 4 and 5 are a point the plane must pass through.
                params[3] = -(fixedValues[3] * params[0] + fixedValues[4] * params[1] + fixedValues[5] * params[2]);
            } else if (kind == FitKindCone && !freeFlags[2]) {
                // The fixed value is the tangent of the half-angle.
                params[2] = std::atan2(fixedValues[2], 1.0);
            } else if (kind == FitKindCylinder && !freeFlags[2]) {
                // Move the axis towards the points by the radius difference.
                const Vector3d c = centroid(true);
                const Vector3d p0(params[3], params[4], params[5]);
                const Vector3d d = unit(anglesToDirection(params[0], params[1]));
                const Vector3d foot = p0 + d * dot(d, c - p0);
                const Vector3d w = unit(c - foot);
                const Vector3d moved = p0 + w * (estimatedRadius - fixedValues[2]);
                params[3] = moved.x;
                params[4] = moved.y;
                params[5] = moved.z;
            }

            if (!classifyInliers(model))
                break;

            if (pass == 1) {
                if (inlierRatio > bestRatio) {
                    bestRatio = inlierRatio;
                    best = params;
                    bestSet = true;
                }
            } else if (trial == 0) {
                if (inlierRatio < minSupport) {
                    setAllInliers();
                    straightToRefine = true;
                    break;
                }
            } else if (inlierRatio < minSupport || !(rms < rememberedRms)) {
                params = remembered;
                classifyInliers(model);
                straightToRefine = true;
                break;
            }
            ++trial;
        }

        if (pass == 1 && !straightToRefine) {
            if (bestSet)
                params = best;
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
        if (!levenbergMarquardt(model, improved))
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
        classifyInliers(model);
        if (inlierRatio < minSupport) {
            inlierFlags.swap(savedFlags);
            inlierCount = savedCount;
        }
    }
    classifyInliers(model);
    return true;
}

namespace {

// The state of one Levenberg-Marquardt run over the free parameters.
struct LmState {
    FitModelFunction model;
    const std::vector<Vector3d>* points;
    std::vector<int> free; // indices of the free parameters
    int p = 0;
    double lambda = -1.0;
    double chi2Old = 0.0;
    std::vector<double> alpha; // free x free
    std::vector<double> beta; // free
    mutable std::vector<double> gradient; // at least ten, as the model functions expect
};

// Curvature matrix, gradient vector and chi-square at a.
void lmAccumulate(
    const LmState& s, const Matrix& a, std::vector<double>& alpha, std::vector<double>& beta, double& chi2)
{
    const int mf = static_cast<int>(s.free.size());
    alpha.assign(static_cast<size_t>(mf) * mf, 0.0);
    beta.assign(static_cast<size_t>(mf), 0.0);
    chi2 = 0.0;
    double* g = s.gradient.data();
    for (const Vector3d& q : *s.points) {
        double r = 0.0;
        std::fill(s.gradient.begin(), s.gradient.end(), 0.0);
        s.model(q, a, &r, g);
        const double dy = -r;
        for (int j = 0; j < mf; ++j) {
            const double wt = lmWeight * g[s.free[j]];
            for (int k = 0; k <= j; ++k)
                alpha[j * mf + k] += wt * g[s.free[k]];
            beta[j] += dy * wt;
        }
        chi2 += dy * dy * lmWeight;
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
    if (chi2 < s.chi2Old) {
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
    std::vector<Vector3d> inliers;
    try {
        getInlierPoints(inliers);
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
    s.points = &inliers;
    s.p = p;
    try {
        s.gradient.assign(static_cast<size_t>(std::max(p, static_cast<int>(maxFixed))), 0.0);
    } catch (const std::bad_alloc&) {
        failNoMemory();
        return false;
    }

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
