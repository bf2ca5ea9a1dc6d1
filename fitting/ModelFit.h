#pragma once

// Robust least-squares fit of one geometric model to a point cloud that holds
// outliers. A fit runs an algebraic initial estimate on the current inliers
// (AlgebraicFit), a robust search (first iterative re-estimation on all
// points, then, when that finds too little support, random minimal samples),
// and a Levenberg-Marquardt refinement on the inliers alternated with
// reclassification of all points. The model enters only as a residual function
// with an optional gradient, so the engine knows no geometry beyond a few
// rules for fixed parameters.
//
// Callers go through the drivers in fitting/FitDrivers.h rather than calling
// fit themselves. GUI thread only: the message callback is process-wide.

#include "math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class AlgebraicFit;
class Matrix;

// Signed residual of one point (a distance in scene units, 0 on the model)
// and, when gradient is not null, its P derivatives by the parameters.
// params is one row of P columns. A fit calls it from several threads at
// once: it must keep no state between calls other than per thread.
using FitModelFunction = void (*)(const Vector3d& point, const Matrix& params, double* residual, double* gradient);

// Progress hook called after every classification: total = N, percent =
// inliers * 100 / N.
using FitReportCallback = void (*)(void* context, int total, int inliers, double percent, double rms);

// The progress report every fit starts with (ModelFit::setDefaults), so that
// the program shows the statistics of each fit; none until one is set. A
// null context switches the report off.
void setModelFitReport(FitReportCallback callback, void* context);
FitReportCallback modelFitReport();

// The message function of the fitting engine and its drivers (text, value).
using ModelFitMessageFunction = int (*)(const char* text, int value);

// One process-wide message function shared by every ModelFit. Null until a
// ModelFit is set to its defaults, which installs modelFitDefaultPrinter;
// main installs the message box with setModelFitMessageCallback.
extern ModelFitMessageFunction modelFitMessageCallback;
void setModelFitMessageCallback(ModelFitMessageFunction function);
ModelFitMessageFunction modelFitMessageFunction();
// Sends the messages to standard output (text and a line end).
void useConsoleModelFitMessages();
// Writes text and a line end to standard output; returns 0.
int modelFitPrintToConsole(const char* text, int value = 0);
// Writes text, a blank, the value and a line end to standard output; returns 1.
int modelFitDefaultPrinter(const char* text, int value);

// While it lives, the engine and its drivers show nothing: for the fits of
// a search whose stages mend each other's failures, whose caller reports
// the outcome it gives back (with the status of the fit that gave it).
// The message function in place before comes back at its end.
class ModelFitMessagesHeld {
public:
    ModelFitMessagesHeld();
    ~ModelFitMessagesHeld();
    ModelFitMessagesHeld(const ModelFitMessagesHeld&) = delete;
    ModelFitMessagesHeld& operator=(const ModelFitMessagesHeld&) = delete;

private:
    ModelFitMessageFunction saved;
};

// Model kinds of ModelFit::fit.
enum FitKind {
    FitKindCircle = 0, // circle in the x-y plane: centre x, centre y, radius
    FitKindPlane = 1, // a, b, c, d of a x + b y + c z + d = 0
    FitKindPlaneDistance = 2, // plane whose normal is fixed (parameters 0, 1, 2)
    FitKindCylinder = 3, // theta, phi, radius, axis point x, y, z
    FitKindSphere = 4, // radius, centre x, y, z
    FitKindCone = 5 // theta, phi, half-angle, apex x, y, z
};

// Status codes of ModelFit: the index of modelFitStatusTable.
enum ModelFitStatus {
    ModelFitOk = 0,
    ModelFitNoSupport = 1,
    ModelFitTooFewInliers = 2,
    ModelFitRefinementFailed = 3,
    ModelFitAborted = 4,
    ModelFitNoMemory = 5,
    ModelFitIncoherentData = 6,
    ModelFitCloudTooSmall = 7,
    ModelFitNoStatus = 8
};

struct ModelFitStatusRow {
    const char* text;
    int code; // status + 1, 0 in the last row
};
extern const ModelFitStatusRow modelFitStatusTable[9];
// Text of a status; the empty text for one outside the table.
const char* modelFitStatusText(int status);
// The same text on one line (its line breaks and the blanks after them
// become one blank), for a sentence of a message or the log.
std::string modelFitStatusLine(int status);

// A random index 0 .. count-1 from the generator of math/Random.h, every
// index reachable (the last one included, and beyond 32768 points as well).
int randomPointIndex(int count);

class ModelFit {
public:
    static constexpr int maxFixed = 10;

    int paramCount = 0; // P
    int inlierCount = 0;
    int fixedCount = 0; // fixParameter calls accepted since the last reset
    double minSupport = 0.3; // minimum inlier ratio for success
    int iterations = 10; // re-estimation steps and refinement passes
    double tolerance = 0.005; // inlier when |residual| < tolerance
    int trial = 0;
    double fixedValues[maxFixed];
    bool freeFlags[maxFixed]; // false = parameter fixed
    int sampleSize = 0; // random sample size, minimum inlier count
    FitReportCallback report = nullptr;
    void* reportContext = nullptr; // report is called only when this is set
    std::vector<Vector3f> points;
    int pointCount = 0; // N
    std::vector<char> inlierFlags; // N flags, 1 = inlier
    std::vector<double> params; // P parameters
    double rms = 1e10; // of the inlier residuals of the last classification
    double inlierRatio = 0.0; // inlierCount / N of the last classification
    int status = ModelFitOk;

    // An empty point set with the default settings.
    ModelFit();
    // The default settings, then setPoints(xyz, tripleCount, settings, step).
    ModelFit(const double* xyz, int tripleCount, const ModelFit* settings, int step);
    ~ModelFit();
    ModelFit(const ModelFit&) = delete;
    ModelFit& operator=(const ModelFit&) = delete;

    // Fixed values 0, all parameters free, status 0, minSupport 0.3,
    // tolerance 0.005, iterations 10, the installed report
    // (setModelFitReport), no points or parameters, rms 1e10, ratio 0.
    // Installs modelFitDefaultPrinter as the message function when none is
    // installed.
    void setDefaults();
    // Takes every step-th point of tripleCount (x, y, z) triples, stored as
    // floats, all flagged outliers; copies iterations, minSupport and tolerance
    // from settings when given. A step below 1 counts as 1.
    bool setPoints(const double* xyz, int tripleCount, const ModelFit* settings, int step);
    // P = n; the parameters are not initialised.
    void setParameterCount(int n);
    void setSampleSize(int n) { sampleSize = n; }
    void setMinSupport(double s) { minSupport = s; }
    void setTolerance(double t) { tolerance = t; }
    double getTolerance() const { return tolerance; }
    // Index 0 to 9: the parameter keeps value during the fit; returns the new
    // fixed count. Other indices change nothing and return the index.
    int fixParameter(int index, double value);

    // The robust fit; true with status 0, false with status 1, 2 or 5.
    bool fit(int kind, FitModelFunction model);

    // Mean of all points (those with a coordinate that is not a finite
    // number left out), or of the inliers.
    Vector3d centroid(bool allPoints) const;
    // The inlier points in point order; returns their count.
    int getInlierPoints(std::vector<Vector3d>& out) const;
    void translatePoints(const Vector3f& v);
    // Turns every point about the z axis by angle radians.
    void rotatePointsAboutZ(double angle);

    // The plane path (ModelFitPlane.cpp). A plane of planeResidual with its
    // four parameters free is estimated and refined in closed form from sums
    // over its inliers, which each classification gathers as it goes: the
    // estimate and every refinement step cost no pass over the points, and
    // the least-squares plane of the inliers is what the iterative
    // refinement converges to.
    struct PlaneSums {
        Vector3d origin; // the sums are of the points less this
        std::int64_t count = 0;
        double s[3] = { 0, 0, 0 }; // of the points less origin
        double ss[6] = { 0, 0, 0, 0, 0, 0 }; // xx, xy, xz, yy, yz, zz of the same
        double largest = 0; // largest absolute coordinate of the points
        void add(const PlaneSums& o); // of the same origin
    };

    // A refinement step that lowers the squared residuals by less than this
    // share of them counts as none.
    static constexpr double negligibleGain = 1e-10;

    // Trials for samples of sampleSize points and inlier fraction w (0.95
    // confidence). The random-sample pass of cylinders and cones draws nine
    // points, the fewest that determine a quadric, and runs trials for nine.
    int ransacTrials(double w) const;

private:
    static int trialsFor(double w, int n);
    bool runFit(int kind, FitModelFunction model);
    // The first pass, re-estimation from the current inliers: -1 the fit has
    // failed (status set), 0 the first model had too little support, 1 go on
    // to the refinement.
    int reestimate(int kind, FitModelFunction model, const AlgebraicFit& estimate, const Vector3d& allCentroid);
    // The second pass, random samples; leaves the best model in params.
    // False when memory ran out (status set).
    bool sampleSearch(int kind, FitModelFunction model, const AlgebraicFit& estimate, const Vector3d& allCentroid);
    // Fixed parameters and the kind's rules for them, on an estimate.
    void imposeFixed(int kind, double* p, double estimatedRadius, const Vector3d& allCentroid) const;
    bool classifyInliers(FitModelFunction model);
    bool refine(FitModelFunction model);
    // The points of a plane of known normal go into its estimate multiplied
    // by the normal, component by component.
    void scaleByKnownNormal(std::vector<Vector3d>& work) const;
    // The estimate from the points flagged now: the count of them in m.
    int estimateFromInliers(const AlgebraicFit& estimate, std::vector<Vector3d>& work, int& m, double* out);

    // The plane path (ModelFitPlane.cpp); its sums are in PlaneSums.
    bool planePath = false; // for the fit running now
    // The next sums are taken from here: the first point of the cloud, then
    // the mean of the last sums, near the points the next pass keeps.
    Vector3d planeOrigin;
    PlaneSums planeSums; // of the points flagged now, when planeSumsCurrent
    bool planeSumsCurrent = false;
    // The flags are those of a classification with these parameters.
    std::vector<double> planeClassifiedWith;
    bool planeFlagsClassified = false;

    void startPlanePath(int kind, FitModelFunction model);
    void forgetPlaneFlags();
    bool classifyPlane();
    void sumFlaggedPoints();
    void takePlaneSums(const PlaneSums& sums);
    int planeFromSums(const PlaneSums& sums, double* out) const;
    double planeSquaredResiduals(const PlaneSums& sums, const double* p) const;
    void refinePlaneStep(bool& improved);
    bool levenbergMarquardt(FitModelFunction model, bool& improved);
    // Every point that is a point at all becomes an inlier: one with a
    // coordinate that is not a finite number is set aside as an outlier, so
    // that it spoils no estimate and no sum taken over all points.
    void setAllInliers();
    void failNoMemory();
    // How many points have a coordinate that is not a finite number; counted
    // wherever the points are set or moved.
    int unreadableCount = 0;
    void countUnreadable();
};
