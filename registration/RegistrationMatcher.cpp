#include "registration/RegistrationMatcher.h"

#include "math/MatFunctions.h"
#include "math/Matrix.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/Global3DEntity.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/TargetRegistration.h"

#include <cmath>
#include <memory>
#include <utility>

namespace {

// A single pair may lie at most this far off (centred positions, unit
// directions) in an accepted solution.
constexpr double MaxPairResidual = 0.1;
// Two chosen directions keep their angle to within this much of the cosine
// of the reference pair's angle, or the choice is dropped early.
constexpr double DirectionAngleSlack = 0.1;
// At most this many choices of signs are solved.
constexpr int MaxSignSolves = 4096;
// Two solutions closer than this are one pose.
constexpr double SamePoseTolerance = 1e-6;

Vector3d rowPoint(const Vector3d& p, const double* m)
{
    return Vector3d(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
        p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}

Vector3d rowDirection(const Vector3d& d, const double* m)
{
    return Vector3d(d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
        d.x * m[2] + d.y * m[6] + d.z * m[10]);
}

// What one object gives, in its side's frame.
struct SideGeometry {
    bool present = false;
    Vector3d point;
    Vector3d direction;
};

SideGeometry geometryOf(const MatchObject& m)
{
    SideGeometry g;
    if (!m.object || !m.object->registrationGeometry(g.point, g.direction))
        return g;
    double toSide[16];
    matMul(4, 4, 4, m.inNode, m.nodeToSide, toSide);
    g.point = rowPoint(g.point, toSide);
    g.direction = unit(rowDirection(g.direction, toSide));
    g.present = true;
    return g;
}

// The objects of one type of one side, in list order.
struct TypeLists {
    std::vector<const MatchObject*> points, pipes, planes, spheres;

    explicit TypeLists(const std::vector<MatchObject>& list)
    {
        for (const MatchObject& m : list) {
            switch (m.object ? m.object->getObjectType() : 0) {
            case ArPOINT:
                points.push_back(&m);
                break;
            case ArPIPE:
                pipes.push_back(&m);
                break;
            case ArPLANE:
                planes.push_back(&m);
                break;
            case ArSPHERE:
                spheres.push_back(&m);
                break;
            default:
                break;
            }
        }
    }
    bool sameCounts(const TypeLists& o) const
    {
        return points.size() == o.points.size() && pipes.size() == o.pipes.size() && planes.size() == o.planes.size()
            && spheres.size() == o.spheres.size();
    }
};

// Pairs of vectors: reference first, unregistered second.
using VectorPair = std::pair<Vector3d, Vector3d>;

// The pairs of one type in which both objects have geometry.
std::vector<std::pair<SideGeometry, SideGeometry>> geometryPairs(
    const std::vector<const MatchObject*>& reference, const std::vector<const MatchObject*>& unregistered)
{
    std::vector<std::pair<SideGeometry, SideGeometry>> out;
    for (std::size_t i = 0; i < reference.size() && i < unregistered.size(); ++i) {
        const SideGeometry a = geometryOf(*reference[i]);
        const SideGeometry b = geometryOf(*unregistered[i]);
        if (a.present && b.present)
            out.emplace_back(a, b);
    }
    return out;
}

// The middle of the common perpendicular of two lines; false when they are
// (nearly) parallel.
bool commonPerpendicularMiddle(const SideGeometry& a, const SideGeometry& b, Vector3d& out)
{
    const Vector3d n = cross(a.direction, b.direction);
    if (length(n) < MinTriangleSine)
        return false;
    const Vector3d w = a.point - b.point;
    const double ab = dot(a.direction, b.direction);
    const double d = dot(a.direction, w);
    const double e = dot(b.direction, w);
    const double denominator = 1.0 - ab * ab;
    const double s = (ab * e - d) / denominator;
    const double t = (e - ab * d) / denominator;
    out = ((a.point + a.direction * s) + (b.point + b.direction * t)) * 0.5;
    return true;
}

// The point on three planes (unit normal n and a point p each); false when
// their normals do not span space.
bool threePlanePoint(const SideGeometry* planes, Vector3d& out)
{
    const Vector3d& n1 = planes[0].direction;
    const Vector3d& n2 = planes[1].direction;
    const Vector3d& n3 = planes[2].direction;
    const double det = dot(n1, cross(n2, n3));
    if (std::fabs(det) < MinTriangleSine)
        return false;
    const double d1 = dot(n1, planes[0].point);
    const double d2 = dot(n2, planes[1].point);
    const double d3 = dot(n3, planes[2].point);
    out = (cross(n2, n3) * d1 + cross(n3, n1) * d2 + cross(n1, n2) * d3) / det;
    return true;
}

// The directions of the first triangle of positions: two sides and the
// normal; none when the triangle is too thin.
void triangleDirections(const std::vector<VectorPair>& positions, std::vector<VectorPair>& directions)
{
    if (positions.size() < 3)
        return;
    auto sides = [&](bool reference, Vector3d& u, Vector3d& v, Vector3d& n) {
        const auto pick = [&](int i) { return reference ? positions[i].first : positions[i].second; };
        u = unit(pick(1) - pick(0));
        v = unit(pick(2) - pick(0));
        n = cross(u, v);
        return length(n) >= MinTriangleSine;
    };
    Vector3d ru, rv, rn, uu, uv, un;
    if (!sides(true, ru, rv, rn) || !sides(false, uu, uv, un))
        return;
    directions.emplace_back(ru, uu);
    directions.emplace_back(rv, uv);
    directions.emplace_back(unit(rn), unit(un));
}

Matrix columnOf(const Vector3d& v) { return Matrix(v); }

// Two axes fix a rotation, but the solve asks for three independent
// directions: the normal of the first two that are not parallel is the
// third.
void appendFirstNormal(const std::vector<VectorPair>& directions, std::vector<RegistrationPair>& out)
{
    for (std::size_t i = 0; i < directions.size(); ++i)
        for (std::size_t j = i + 1; j < directions.size(); ++j) {
            const Vector3d n = cross(directions[i].first, directions[j].first);
            if (length(n) >= MinTriangleSine) {
                out.emplace_back(columnOf(unit(n)), columnOf(unit(cross(directions[i].second, directions[j].second))));
                return;
            }
        }
}

// The search over the signs of the pipe axes and plane normals.
class SignSearch {
public:
    SignSearch(const std::vector<VectorPair>& positions, const std::vector<VectorPair>& fixedDirections,
        const std::vector<VectorPair>& signedDirections, double threshold)
        : positions(positions)
        , fixedDirections(fixedDirections)
        , signedDirections(signedDirections)
        , threshold(threshold)
        , chosen(signedDirections.size())
    {
    }

    // True with the one pose the pairs allow. Pairs that allow two poses
    // (two crossing pipes alone: turned half round their common
    // perpendicular) fix none: degenerate.
    bool run()
    {
        descend(0);
        if (ambiguous)
            degenerate = true;
        return found && !ambiguous;
    }

    Matrix rotation;
    Vector3d translation;
    double residual = -1.0;
    bool degenerate = false;

private:
    // Every choice of signs is tried, so that a second pose is noticed;
    // the choices that keep the angles are few unless the axes are
    // parallel, where the solves are capped.
    void descend(std::size_t slot)
    {
        if (ambiguous || solves >= MaxSignSolves)
            return;
        if (slot == signedDirections.size()) {
            ++solves;
            solve();
            return;
        }
        for (double sign : { 1.0, -1.0 }) {
            chosen[slot] = signedDirections[slot].second * sign;
            if (keepsAngles(slot))
                descend(slot + 1);
        }
    }

    // A rigid motion keeps the angles between directions: a choice that
    // does not is no candidate.
    bool keepsAngles(std::size_t slot) const
    {
        for (std::size_t e = 0; e < slot; ++e)
            if (std::fabs(dot(signedDirections[slot].first, signedDirections[e].first) - dot(chosen[slot], chosen[e]))
                > DirectionAngleSlack)
                return false;
        return true;
    }

    bool solve()
    {
        if (positions.empty()) {
            degenerate = true;
            return false;
        }
        std::vector<RegistrationPair> pointPairs;
        for (const VectorPair& p : positions)
            pointPairs.emplace_back(columnOf(p.first), columnOf(p.second));
        std::vector<RegistrationPair> directionPairs;
        std::vector<VectorPair> directions = fixedDirections;
        for (std::size_t i = 0; i < signedDirections.size(); ++i)
            directions.emplace_back(signedDirections[i].first, chosen[i]);
        directionPairs.clear();
        for (const VectorPair& d : directions)
            directionPairs.emplace_back(columnOf(d.first), columnOf(d.second));
        appendFirstNormal(directions, directionPairs);

        Matrix r;
        Matrix t;
        const double mean = solveAbsoluteOrientation(
            pointPairs.data(), directionPairs.data(), int(pointPairs.size()), int(directionPairs.size()), r, t);
        if (r.getRows() != 3) {
            // Nothing written: the pairs fix no rotation.
            degenerate = true;
            return false;
        }
        // -1: the mean or a pair is too far off. A perfect fit (0) is as
        // good as a small residual.
        if (mean < 0.0)
            return false;
        if (!pairsWithinBounds(r, t))
            return false;
        const Vector3d shift(t[0], t[1], t[2]);
        if (found) {
            if (!samePose(r, shift))
                ambiguous = true;
            return true;
        }
        found = true;
        rotation = r;
        translation = shift;
        residual = mean;
        return true;
    }

    bool samePose(const Matrix& r, const Vector3d& t) const
    {
        for (int i = 0; i < 9; ++i)
            if (std::fabs(r[i] - rotation[i]) > SamePoseTolerance)
                return false;
        return length(t - translation) <= SamePoseTolerance;
    }

    static Vector3d apply(const Matrix& r, const Vector3d& v)
    {
        return Vector3d(r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
            r[6] * v.x + r[7] * v.y + r[8] * v.z);
    }

    // No single pair beyond 0.1 (centred positions and unit directions, as
    // the mean is taken), and every position within the threshold of its
    // reference once moved.
    bool pairsWithinBounds(const Matrix& r, const Matrix& t) const
    {
        Vector3d ca(0, 0, 0), cb(0, 0, 0);
        for (const VectorPair& p : positions) {
            ca += p.first;
            cb += p.second;
        }
        ca = ca / double(positions.size());
        cb = cb / double(positions.size());
        const Vector3d shift(t[0], t[1], t[2]);
        for (const VectorPair& p : positions) {
            if (length((p.first - ca) - apply(r, p.second - cb)) > MaxPairResidual)
                return false;
            if (length(p.first - (apply(r, p.second) + shift)) > threshold)
                return false;
        }
        for (const VectorPair& d : fixedDirections)
            if (length(d.first - apply(r, d.second)) > MaxPairResidual)
                return false;
        for (std::size_t i = 0; i < signedDirections.size(); ++i)
            if (length(signedDirections[i].first - apply(r, chosen[i])) > MaxPairResidual)
                return false;
        return true;
    }

    const std::vector<VectorPair>& positions;
    const std::vector<VectorPair>& fixedDirections;
    const std::vector<VectorPair>& signedDirections;
    double threshold;
    std::vector<Vector3d> chosen;
    bool found = false;
    bool ambiguous = false;
    int solves = 0;
};

} // namespace

MatchObject::MatchObject()
{
    matIdentity(4, 4, inNode);
    matIdentity(4, 4, nodeToSide);
}

void nodeFrameIn(const RotVkNode* node, const RotVkNode* ancestor, double* out)
{
    if (!node || !ancestor || node == ancestor) {
        matIdentity(4, 4, out);
        return;
    }
    node->getTransfToLevel(out, ancestor->getLevel() + 1, false);
}

MatchObject matchObjectOf(ThreeDEntity* copy, ThreeDEntity& original, const RotVkNode* side)
{
    MatchObject m;
    m.object = copy;
    m.host = original.getHostNode();
    if (original.getEntityKind() == EntityKindGeometric)
        static_cast<Global3DEntity&>(original).getFrameInNode(m.inNode);
    else if (!original.getTransform(m.inNode, 0))
        matIdentity(4, 4, m.inNode);
    nodeFrameIn(m.host, side, m.nodeToSide);
    return m;
}

RegistrationMatcher::RegistrationMatcher(double threshold_)
    : threshold(threshold_)
{
}

RegistrationMatcher::~RegistrationMatcher() = default;

namespace {

// A new point at the first point of side plus each offset, put into the
// model beside it; its working-list entry is appended to the points.
void addPseudoPoints(std::vector<MatchObject>& side, TypeLists& types, const std::vector<Vector3d>& offsets,
    std::vector<ThreeDEntity*>& made, std::vector<std::unique_ptr<ThreeDEntity>>& detached)
{
    const MatchObject first = *types.points.front();
    Vector3d position;
    Vector3d unused;
    first.object->registrationGeometry(position, unused);
    const Vector3d inNode = rowPoint(position, first.inNode);
    side.reserve(side.size() + offsets.size());
    for (const Vector3d& offset : offsets) {
        auto* point = new PointObject(inNode + offset);
        if (first.host) {
            first.host->addObject(point);
            first.host->getObjectList().addTail(point);
            made.push_back(point);
        } else {
            detached.emplace_back(point);
        }
        MatchObject m;
        m.object = point;
        m.host = first.host;
        matCopy(16, first.nodeToSide, m.nodeToSide);
        side.push_back(m);
    }
    // The vector moved: its pointers are taken again.
    types = TypeLists(side);
}

} // namespace

int RegistrationMatcher::run(std::vector<MatchObject> reference, std::vector<MatchObject> unregistered)
{
    degenerate = false;
    residual = -1.0;
    if (reference.size() != unregistered.size())
        return MatchNoFit;
    TypeLists ref(reference);
    TypeLists unreg(unregistered);
    if (!ref.sameCounts(unreg))
        return MatchNoFit;
    const bool onlyPoints = ref.pipes.empty() && ref.planes.empty() && ref.spheres.empty();
    if (!onlyPoints && reference.size() < 2)
        return MatchTooFewObjects;

    if (onlyPoints && (ref.points.size() == 1 || ref.points.size() == 2)) {
        std::vector<Vector3d> offsets { Vector3d(0, 0, 1) };
        if (ref.points.size() == 1) {
            Vector3d p;
            Vector3d unused;
            ref.points.front()->object->registrationGeometry(p, unused);
            offsets.push_back(std::fabs(p.x) > std::fabs(p.y) ? Vector3d(0, 1, 0) : Vector3d(1, 0, 0));
        }
        addPseudoPoints(reference, ref, offsets, pseudoPoints, detached);
        addPseudoPoints(unregistered, unreg, offsets, pseudoPoints, detached);
    }

    std::vector<VectorPair> positions;
    for (const auto& p : geometryPairs(ref.points, unreg.points))
        positions.emplace_back(p.first.point, p.second.point);
    for (const auto& p : geometryPairs(ref.spheres, unreg.spheres))
        positions.emplace_back(p.first.point, p.second.point);
    const auto pipes = geometryPairs(ref.pipes, unreg.pipes);
    for (std::size_t i = 0; i + 1 < pipes.size(); ++i) {
        Vector3d a, b;
        if (commonPerpendicularMiddle(pipes[i].first, pipes[i + 1].first, a)
            && commonPerpendicularMiddle(pipes[i].second, pipes[i + 1].second, b))
            positions.emplace_back(a, b);
    }
    const auto planes = geometryPairs(ref.planes, unreg.planes);
    if (pipes.empty() && planes.size() >= 3) {
        const SideGeometry a[3] = { planes[0].first, planes[1].first, planes[2].first };
        const SideGeometry b[3] = { planes[0].second, planes[1].second, planes[2].second };
        Vector3d pa, pb;
        if (threePlanePoint(a, pa) && threePlanePoint(b, pb))
            positions.emplace_back(pa, pb);
    }

    std::vector<VectorPair> fixedDirections;
    triangleDirections(positions, fixedDirections);
    std::vector<VectorPair> signedDirections;
    for (const auto& p : pipes)
        signedDirections.emplace_back(p.first.direction, p.second.direction);
    for (const auto& p : planes)
        signedDirections.emplace_back(p.first.direction, p.second.direction);

    SignSearch search(positions, fixedDirections, signedDirections, threshold);
    if (search.run()) {
        double r[9];
        for (int i = 0; i < 9; ++i)
            r[i] = search.rotation[i];
        double v[3];
        matToExp3(r, v);
        rotation = Vector3d(v[0], v[1], v[2]);
        translation = search.translation;
        residual = search.residual;
        return MatchSucceeded;
    }
    degenerate = search.degenerate;
    return degenerate ? MatchNotEnoughInformation : MatchNoFit;
}
