#include "targets/TargetRegistration.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "math/MatFunctions.h"
#include "math/Matrix.h"
#include "math/Trace.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"
#include "services/MessageKind.h"

namespace {

RegistrationMessageHook messageHook = nullptr;

constexpr int AnswerYes = 1;
// Beyond this many matches the layout is not checked.
constexpr int MaxCheckedMatches = 20;
constexpr float Tolerance = 0.1f;
constexpr float LooseTolerance = 1.0f;

// One correspondence of a registration: the reference target and the scan
// target of one name. Pairs are kept explicitly rather than as neighbouring
// entries of a name-ordered list, so real targets whose names sort among the
// pseudo-targets' cannot break them apart.
struct MatchedPair {
    std::string name;
    const Target* reference = nullptr; // null for a pseudo-pair
    const Target* scan = nullptr;
    Vector3f referencePosition;
    Vector3f scanPosition;
};

MatchedPair realPair(const Target& reference, const Target& scan)
{
    MatchedPair pair;
    pair.name = scan.name;
    pair.reference = &reference;
    pair.scan = &scan;
    pair.referencePosition = reference.position;
    pair.scanPosition = scan.position;
    return pair;
}

MatchedPair pseudoPair(const char* name, const Vector3f& reference, const Vector3f& scan)
{
    MatchedPair pair;
    pair.name = name;
    pair.referencePosition = reference;
    pair.scanPosition = scan;
    return pair;
}

double distance(const Vector3f& a, const Vector3f& b) { return length(Vector3d(a) - Vector3d(b)); }

float toleranceFor(std::initializer_list<const MatchedPair*> pairs)
{
    for (const MatchedPair* p : pairs)
        if (p->scan && p->scan->entityType == TargetEntityLoose)
            return LooseTolerance;
    return Tolerance;
}

// Marks the names whose distances to the other matches agree on both sides:
// every triple when fewer than 20 names match, then, with at most three
// names, every pair.
std::vector<bool> consistentNames(const std::vector<MatchedPair>& pairs)
{
    const size_t n = pairs.size();
    // How far each pair's distance on the reference side is from the
    // scan side's.
    std::vector<double> mismatch(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            mismatch[i * n + j] = mismatch[j * n + i]
                = std::fabs(distance(pairs[i].referencePosition, pairs[j].referencePosition)
                    - distance(pairs[i].scanPosition, pairs[j].scanPosition));
    auto agree = [&](size_t i, size_t j, float tolerance) { return mismatch[i * n + j] < tolerance; };
    std::vector<bool> consistent(n, false);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                const float tol = toleranceFor({ &pairs[i], &pairs[j], &pairs[k] });
                if (agree(i, j, tol) && agree(i, k, tol) && agree(j, k, tol))
                    consistent[i] = consistent[j] = consistent[k] = true;
            }
    bool all = true;
    for (bool c : consistent)
        all = all && c;
    if (!all && n <= 3) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                if (agree(i, j, toleranceFor({ &pairs[i], &pairs[j] })))
                    consistent[i] = consistent[j] = true;
    }
    return consistent;
}

// A number as printf's "%f" writes it in the C locale, whatever locale the
// application runs in.
std::string fixed6(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "nan";
    return std::string(buffer, result.ptr);
}

Vector3d vectorOf(const Matrix& m) { return Vector3d(m[0], m[1], m[2]); }

// The mean over the pairs (reference[i], scan[i]) of |reference - R scan|;
// -1 above the largest residual a registration may have.
double meanResidual(const double* rotation, const std::vector<Vector3d>& reference, const std::vector<Vector3d>& scan)
{
    if (reference.empty())
        return -1.0;
    double sum = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const Vector3d& b = scan[i];
        const Vector3d rb(rotation[0] * b.x + rotation[1] * b.y + rotation[2] * b.z,
            rotation[3] * b.x + rotation[4] * b.y + rotation[5] * b.z,
            rotation[6] * b.x + rotation[7] * b.y + rotation[8] * b.z);
        sum += length(reference[i] - rb);
    }
    const double mean = sum / double(reference.size());
    return mean > MaxRegistrationResidual ? -1.0 : mean;
}

// solveAbsoluteOrientation on plain vectors: the first pairCount entries
// of reference and scan are the point pairs, the rest the direction pairs.
// solved is false (and the outputs untouched) when the problem is
// degenerate.
double absoluteOrientation(const std::vector<Vector3d>& reference, const std::vector<Vector3d>& scan, int pairCount,
    double* rotation, Vector3d& translation, bool& solved)
{
    solved = false;
    Vector3d ca(0, 0, 0), cb(0, 0, 0);
    for (int i = 0; i < pairCount; ++i) {
        ca += reference[size_t(i)];
        cb += scan[size_t(i)];
    }
    ca = ca / pairCount;
    cb = cb / pairCount;

    std::vector<Vector3d> centredReference;
    std::vector<Vector3d> centredScan;
    centredReference.reserve(reference.size());
    centredScan.reserve(scan.size());
    for (size_t i = 0; i < reference.size(); ++i) {
        const bool point = int(i) < pairCount;
        centredReference.push_back(point ? reference[i] - ca : unit(reference[i]));
        centredScan.push_back(point ? scan[i] - cb : unit(scan[i]));
    }

    // H = sum of (scan member) (reference member)^T.
    double h[9] = {};
    for (size_t i = 0; i < centredReference.size(); ++i) {
        const Vector3d& a = centredReference[i];
        const Vector3d& b = centredScan[i];
        const double bv[3] = { b.x, b.y, b.z };
        const double av[3] = { a.x, a.y, a.z };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                h[3 * r + c] += bv[r] * av[c];
    }

    Matrix* u = nullptr;
    Matrix* w = nullptr;
    Matrix* v = nullptr;
    Matrix::SVDecmp(Matrix(3, 3, h), &u, &w, &v);
    std::unique_ptr<Matrix> uOwner(u), wOwner(w), vOwner(v);
    if (!u || !w || !v)
        return -1.0;
    if ((*w)[2] < MinRegistrationSingularValue)
        return -1.0;

    // R = V U^T, made proper: when V U^T would be a reflection, the direction
    // of the smallest singular value is turned round, which gives the best
    // rotation rather than a mirror pose.
    double uu[9], vv[9];
    for (int i = 0; i < 9; ++i) {
        uu[i] = (*u)[i];
        vv[i] = (*v)[i];
    }
    auto det3 = [](const double* m) {
        return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
            + m[2] * (m[3] * m[7] - m[4] * m[6]);
    };
    const double sign = det3(vv) * det3(uu) < 0.0 ? -1.0 : 1.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation[3 * r + c]
                = vv[3 * r + 0] * uu[3 * c + 0] + vv[3 * r + 1] * uu[3 * c + 1] + sign * vv[3 * r + 2] * uu[3 * c + 2];

    const double residual = meanResidual(rotation, centredReference, centredScan);
    const double* rr = rotation;
    const Vector3d rcb(rr[0] * cb.x + rr[1] * cb.y + rr[2] * cb.z, rr[3] * cb.x + rr[4] * cb.y + rr[5] * cb.z,
        rr[6] * cb.x + rr[7] * cb.y + rr[8] * cb.z);
    translation = ca - rcb;
    solved = true;
    return residual;
}

} // namespace

void setTargetRegistrationMessageHook(RegistrationMessageHook hook) { messageHook = hook; }
RegistrationMessageHook targetRegistrationMessageHook() { return messageHook; }

RegistrationPose::RegistrationPose()
{
    for (int i = 0; i < 16; ++i)
        matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

namespace {

// Steps shared by both entry points once the pairs are known: report, solve
// and accept or refuse.
void solveAndAccept(TargetRegistration& reg, const std::vector<MatchedPair>& real, const std::vector<MatchedPair>& all,
    const char* where)
{
    auto reportSide = [&](bool referenceSide) {
        for (size_t i = 0; i < real.size(); ++i)
            for (size_t j = i; j < real.size(); ++j) {
                const Vector3f& a = referenceSide ? real[i].referencePosition : real[i].scanPosition;
                const Vector3f& b = referenceSide ? real[j].referencePosition : real[j].scanPosition;
                const std::string line = real[i].name + " --- " + real[j].name + " " + fixed6(distance(a, b));
                if (reg.messageCallback)
                    reg.messageCallback(reg.callbackContext, line.c_str());
            }
    };
    if (reg.messageCallback) {
        reg.messageCallback(reg.callbackContext, "Registering Image");
        reg.messageCallback(reg.callbackContext, "Survey");
        reportSide(true);
        reg.messageCallback(reg.callbackContext, "Scan");
        reportSide(false);
        reg.messageCallback(reg.callbackContext, "\n");
    }

    // The pairs' points, then three directions per side from the first
    // three pairs: two edges of their triangle and its normal. The first
    // three names often lie in a row (targets along one wall); the normal
    // of so flat a triangle points wherever the noise puts it, differently
    // on each side, and would only pull the rotation off and the residual
    // up (a registration of 25 good targets was refused for it), so it is
    // left out.
    std::vector<Vector3d> reference;
    std::vector<Vector3d> scanned;
    for (const MatchedPair& p : all) {
        reference.emplace_back(p.referencePosition);
        scanned.emplace_back(p.scanPosition);
    }
    auto directions = [](const std::vector<Vector3d>& side) {
        const Vector3d d1 = unit(side[1] - side[0]);
        const Vector3d d2 = unit(side[2] - side[0]);
        return std::vector<Vector3d> { d1, d2, cross(d1, d2) };
    };
    const std::vector<Vector3d> refDirs = directions(reference);
    const std::vector<Vector3d> scanDirs = directions(scanned);
    const bool flat = length(refDirs[2]) < MinTriangleSine || length(scanDirs[2]) < MinTriangleSine;
    for (size_t i = 0; i < (flat ? 2u : 3u); ++i) {
        reference.push_back(unit(refDirs[i]));
        scanned.push_back(unit(scanDirs[i]));
    }

    double rotation[9];
    Vector3d translation(0, 0, 0);
    bool solved = false;
    const double r = absoluteOrientation(reference, scanned, int(all.size()), rotation, translation, solved);
    if (!(r > 0.0 && r < MaxRegistrationResidual)) {
        if (registrationDebug)
            writeTrace(where, "registration refused, residual " + fixed6(r));
        return;
    }
    double rotationVector[3];
    matToExp3(rotation, rotationVector);
    reg.valid = true;
    reg.rotation = Vector3d(rotationVector[0], rotationVector[1], rotationVector[2]);
    reg.translation = translation;
    if (registrationDebug)
        writeTrace(where, "registration accepted, residual " + fixed6(r));
}

} // namespace

void TargetRegistration::registerImage(const TargetMap& first, const TargetMap& second, const TargetMap* scan,
    int* matchCount, const Vector3f* singleMatchOffset, bool noQuestion)
{
    std::vector<MatchedPair> pairs;
    if (scan) {
        for (const auto& entry : *scan) {
            const Target& s = entry.second;
            if (!s.useForRegistration)
                continue;
            const Target* t = second.findTarget(s.name);
            if (!t || !t->useForRegistration)
                t = first.findTarget(s.name);
            if (t && t->useForRegistration)
                pairs.push_back(realPair(*t, s));
        }
    } else {
        for (const auto& entry : first) {
            const Target* b = second.findTarget(entry.second.name);
            if (b)
                pairs.push_back(realPair(entry.second, *b));
        }
    }

    const int n = int(pairs.size());
    pairedNames = n;
    if (n > 1 && n < MaxCheckedMatches) {
        const std::vector<bool> consistent = consistentNames(pairs);
        std::string names;
        for (size_t i = 0; i < pairs.size(); ++i)
            if (!consistent[i])
                names += " " + pairs[i].name;
        if (!names.empty()) {
            if (!noQuestion) {
                const std::string question = "The following targets in the scan are inconsistently named:" + names
                    + ".\nDo you wish to continue adding the Viewpoint with them removed?";
                const int answer = messageHook ? messageHook(question.c_str(), MessageQuestion) : 0;
                if (answer != AnswerYes)
                    return;
            }
            std::vector<MatchedPair> kept;
            for (size_t i = 0; i < pairs.size(); ++i)
                if (consistent[i])
                    kept.push_back(pairs[i]);
            pairs.swap(kept);
        }
    }

    const int matches = int(pairs.size());
    if (matchCount)
        *matchCount = matches;
    if (matches == 0)
        return;

    std::vector<MatchedPair> all = pairs;
    if (matches == 2) {
        const Vector3f up(0, 0, 1);
        all.push_back(pseudoPair("false1", pairs[0].referencePosition + up, pairs[0].scanPosition + up));
    } else if (matches == 1) {
        const Target& r = *pairs[0].reference;
        const Target& s = *pairs[0].scan;
        // Without an offset from the caller the extra pair sits on the match
        // itself and adds no direction of its own.
        const Vector3f offset = singleMatchOffset ? *singleMatchOffset : Vector3f(0, 0, 0);
        Vector3f d
            = r.hasOrientation ? r.orientation : (r.position.x > r.position.y ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0));
        const Vector3f dScan = s.hasOrientation ? s.orientation : d;
        all.push_back(pseudoPair("false1", r.position + offset, s.position + offset));
        all.push_back(pseudoPair("false3", r.position + d, s.position + dScan));
    }
    solveAndAccept(*this, pairs, all, "TargetRegistration::registerImage");
}

void TargetRegistration::registerImageTargets(
    const TargetMap& reference, const TargetMap& image, int* matchCount, const Vector3f* scanUp)
{
    std::vector<MatchedPair> pairs;
    for (const auto& entry : image) {
        const Target& b = entry.second;
        if (!b.useForRegistration)
            continue;
        if (const Target* a = reference.findTarget(b.name))
            pairs.push_back(realPair(*a, b));
    }

    int matches = int(pairs.size());
    std::vector<MatchedPair> all = pairs;
    const Vector3f up = scanUp ? *scanUp : Vector3f(0, 0, 1);
    if (matches == 2) {
        all.push_back(pseudoPair("false1", pairs[0].referencePosition + Vector3f(0, 0, 1), pairs[0].scanPosition + up));
    } else if (matches == 1) {
        const Target& r = *pairs[0].reference;
        const Target& s = *pairs[0].scan;
        Vector3f q(0, 0, 1);
        Vector3f d = r.position.x > r.position.y ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        if (r.hasOrientation) {
            d = r.orientation;
            q = cross(cross(d, Vector3f(0, 0, 1)), d);
            matches = 2;
        }
        Vector3f dScan = d;
        if (s.hasOrientation)
            dScan = s.orientation;
        else
            matches = 0;
        all.push_back(pseudoPair("false1", r.position + q, s.position + q));
        all.push_back(pseudoPair("false3", r.position + d, s.position + dScan));
    }
    if (matchCount)
        *matchCount = matches;
    if (matches == 0)
        return;
    solveAndAccept(*this, pairs, all, "TargetRegistration::registerImageTargets");
}

double registrationResidual(const Matrix& rotation, const RegistrationPair* pairs, int count)
{
    if (!pairs || count <= 0)
        return -1.0;
    std::vector<Vector3d> reference;
    std::vector<Vector3d> scan;
    for (int i = 0; i < count; ++i) {
        reference.push_back(vectorOf(pairs[i].first));
        scan.push_back(vectorOf(pairs[i].second));
    }
    return meanResidual(rotation.data, reference, scan);
}

double solveAbsoluteOrientation(const RegistrationPair* pointPairs, const RegistrationPair* directionPairs,
    int pairCount, int directionCount, Matrix& rotation, Matrix& translation)
{
    if (!pointPairs || pairCount <= 0 || directionCount < 0 || (directionCount > 0 && !directionPairs))
        return -1.0;
    std::vector<Vector3d> reference;
    std::vector<Vector3d> scan;
    for (int i = 0; i < pairCount; ++i) {
        reference.push_back(vectorOf(pointPairs[i].first));
        scan.push_back(vectorOf(pointPairs[i].second));
    }
    for (int j = 0; j < directionCount; ++j) {
        reference.push_back(vectorOf(directionPairs[j].first));
        scan.push_back(vectorOf(directionPairs[j].second));
    }
    double rr[9];
    Vector3d t(0, 0, 0);
    bool solved = false;
    const double residual = absoluteOrientation(reference, scan, pairCount, rr, t, solved);
    if (!solved)
        return -1.0;
    rotation.resize(3, 3, 0.0);
    rotation.setData(rr);
    translation.resize(3, 1, 0.0);
    const double tv[3] = { t.x, t.y, t.z };
    translation.setData(tv);
    return residual;
}

bool matchTargetOffset(const TargetMap& map, const std::string& name, const Vector3f& position, Vector3f* offset)
{
    const Target* t = map.findTarget(name);
    if (!t || !t->useForRegistration)
        return false;
    if (offset)
        *offset = t->position - position;
    return true;
}

bool matchTargetBearing(const TargetMap& map, const std::string& name, const Vector3f& point, double* angle,
    const Vector3f& origin, const double* heightTolerance, bool* outOfTolerance)
{
    const Target* t = map.findTarget(name);
    if (!t)
        return false;
    Vector3d toPoint = Vector3d(point) - Vector3d(origin);
    Vector3d toTarget = Vector3d(t->position) - Vector3d(origin);
    toPoint.z = 0.0;
    toTarget.z = 0.0;
    toPoint = unit(toPoint);
    toTarget = unit(toTarget);
    // Rounding can put the dot product of two unit vectors just outside
    // [-1, 1], where acos has no value.
    double a = std::acos(clampUnit(dot(toPoint, toTarget)));
    if (cross(toPoint, toTarget).z < 0.0)
        a = 2.0 * M_PI - a;
    if (angle)
        *angle = a;
    if (outOfTolerance && heightTolerance)
        *outOfTolerance = std::fabs(double(t->position.z) - double(point.z)) > *heightTolerance;
    return true;
}
