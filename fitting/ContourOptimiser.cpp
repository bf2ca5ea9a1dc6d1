/*
 * Turns a ring of outline points into a polygon fitted to them. Each point starts on an edge of
 * its own, joined at the midpoints between neighbours; vertices are then moved, edges collapsed
 * and edges split while a cost goes down: the points' squared distances from their edges, a spring
 * on the squared edge lengths, and crep for each vertex. A point's edge pointer and the edges'
 * point sets mirror each other and are changed together, and the cached distance2 is what
 * collapses and splits compare against. optimiseContour runs it in order: build, scale to a box,
 * stages of falling spring strength, scale back, check, export.
 */
#include "fitting/ContourOptimiser.h"

#include "math/Random.h"

#include <algorithm>
#include <cmath>

// The id is one past the highest present, so the id of a removed last vertex is given out again.
// The polygon owns the vertex; the raw pointer holds until the vertex is removed.
ContourVertex* ContourPolygon::addVertex(double x, double y)
{
    const int id = vertices.empty() ? 1 : vertices.rbegin()->first + 1;
    auto v = std::make_unique<ContourVertex>();
    v->x = x;
    v->y = y;
    v->id = id;
    ContourVertex* raw = v.get();
    vertices[id] = std::move(v);
    return raw;
}

ContourEdge* ContourPolygon::addEdge()
{
    const int id = edges.empty() ? 1 : edges.rbegin()->first + 1;
    auto e = std::make_unique<ContourEdge>();
    e->id = id;
    ContourEdge* raw = e.get();
    edges[id] = std::move(e);
    return raw;
}

// Gives the place of the foot along the segment as a fraction, 0 at the first end and 1 at the
// second, clamped to the segment.
double contourProjection(double px, double py, double x0, double y0, double x1, double y1)
{
    const double ex = x1 - x0, ey = y1 - y0;
    double len2 = ex * ex + ey * ey;
    // Keeps the division defined for a segment without length; t then comes out 0 and 0.5 is
    // returned, so that both ends share the point equally in fitVertexPosition.
    if (len2 == 0.0)
        len2 = 1.0;
    const double t = ((px - x0) * ex + (py - y0) * ey) / len2;
    if (t == 0.0)
        return 0.5;
    return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

namespace {

// The fraction t weighs the second end, as contourProjection returns it.
double footDistance2(double px, double py, double x0, double y0, double x1, double y1, double t)
{
    const double fx = t * x1 + (1.0 - t) * x0, fy = t * y1 + (1.0 - t) * y0;
    return (px - fx) * (px - fx) + (py - fy) * (py - fy);
}

// A missing edge counts as 0, which lets tryCollapse add up the edges beside an open end without
// testing for them.
double squaredLength(const ContourEdge* e)
{
    if (!e || !e->start || !e->end)
        return 0.0;
    const double dx = e->end->x - e->start->x, dy = e->end->y - e->start->y;
    return dx * dx + dy * dy;
}

} // namespace

// Edge i runs from the midpoint before point i to the midpoint after it, and owns that point
// alone. With (0,0), (2,0), (2,2), (0,2), edge 1 goes from (1,0) to (2,1), and its point (2,0)
// lies at squared distance 0.5.
void ContourPolygon::build(std::vector<ContourDataPoint>& pts)
{
    const int n = static_cast<int>(pts.size());
    if (n == 0)
        return;
    std::vector<ContourVertex*> v(n);
    std::vector<ContourEdge*> e(n);
    for (int i = 0; i < n; ++i) {
        const ContourDataPoint& p = pts[i];
        const ContourDataPoint& q = pts[(i + 1) % n];
        e[i] = addEdge();
        v[i] = addVertex((p.x + q.x) * 0.5, (p.y + q.y) * 0.5);
        e[i]->end = v[i];
        v[i]->inEdge = e[i];
        double ax, ay;
        if (i > 0) {
            e[i]->start = v[i - 1];
            v[i - 1]->outEdge = e[i];
            ax = v[i - 1]->x;
            ay = v[i - 1]->y;
        } else {
            // The first edge starts at the last vertex, which does not exist yet: its place is
            // worked out from the last and first points, and the link is made after the loop.
            ax = (pts[n - 1].x + p.x) * 0.5;
            ay = (pts[n - 1].y + p.y) * 0.5;
        }
        const double t = contourProjection(p.x, p.y, ax, ay, v[i]->x, v[i]->y);
        pts[i].edge = e[i];
        pts[i].distance2 = footDistance2(p.x, p.y, ax, ay, v[i]->x, v[i]->y, t);
        e[i]->points.insert(i);
    }
    e[0]->start = v[n - 1];
    v[n - 1]->outEdge = e[0];
}

// Asks that links agree in both directions, comparing ids. A vertex may lack one of its edges, as
// at an open end, but not both, and an edge may not start and end at the same vertex, so a ring
// built from a single point fails.
bool ContourPolygon::isValid() const
{
    if (vertices.empty() || edges.empty())
        return false;
    for (const auto& item : edges) {
        const ContourEdge* e = item.second.get();
        if (!e->start || !e->end || e->start->id == e->end->id || e->id < 0)
            return false;
        if (!e->start->outEdge || e->start->outEdge->id != e->id)
            return false;
        if (!e->end->inEdge || e->end->inEdge->id != e->id)
            return false;
    }
    for (const auto& item : vertices) {
        const ContourVertex* v = item.second.get();
        if ((!v->inEdge && !v->outEdge) || v->id < 0)
            return false;
        if (v->inEdge && (!v->inEdge->end || v->inEdge->end->id != v->id))
            return false;
        if (v->outEdge && (!v->outEdge->start || v->outEdge->start->id != v->id))
            return false;
        if (v->inEdge && v->outEdge && v->inEdge->id == v->outEdge->id)
            return false;
    }
    return true;
}

std::vector<std::pair<double, double>> ContourPolygon::exportOutline() const
{
    std::vector<std::pair<double, double>> out;
    if (vertices.empty())
        return out;
    const ContourVertex* first = vertices.begin()->second.get();
    const ContourVertex* v = first;
    // The count bounds the walk, should the links lead into a loop that does not come back to the
    // first vertex. The first vertex is not repeated at the end.
    for (std::size_t n = 0; v && n < vertices.size(); ++n) {
        out.emplace_back(v->x, v->y);
        if (!v->outEdge)
            break;
        v = v->outEdge->end;
        if (v == first)
            break;
    }
    return out;
}

// Takes the vertex as being at (x, y), which may be a trial position, and measures p against the
// segments to its two neighbours. In the result, which is 0 for previous and 1 for next, and t
// grows from the vertex towards the neighbour; a tie stays with previous.
NearestEdge nearestStarEdge(
    const ContourDataPoint& p, double x, double y, const ContourVertex* previous, const ContourVertex* next)
{
    NearestEdge best;
    const ContourVertex* neighbours[2] = { previous, next };
    bool have = false;
    for (int which = 0; which < 2; ++which) {
        const ContourVertex* f = neighbours[which];
        if (!f)
            continue;
        const double t = contourProjection(p.x, p.y, x, y, f->x, f->y);
        const double d2 = footDistance2(p.x, p.y, x, y, f->x, f->y, t);
        if (!have || d2 < best.distance2) {
            best.which = which;
            best.t = t;
            best.distance2 = d2;
            have = true;
        }
    }
    return best;
}

// The cosine of the change of direction at q: 1 straight on, 0 for a right angle, -1 for doubling
// back.
double turnCosine(double px, double py, double qx, double qy, double rx, double ry)
{
    const double ax = qx - px, ay = qy - py, bx = rx - qx, by = ry - qy;
    const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    // Lower than any cosine, so a vertex lying on its neighbour ranks as sharper than any real
    // turn.
    if (la == 0.0 || lb == 0.0)
        return -2.0;
    const double c = (ax * bx + ay * by) / (la * lb);
    // Rounding can carry the quotient slightly past 1 or -1.
    return c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
}

// An open end has no turn and counts as straight, so the sharpness tests do not hold it back.
double ContourOptimiser::vertexTurn(const ContourVertex* previous, double x, double y, const ContourVertex* next) const
{
    if (!previous || !next)
        return 1.0;
    return turnCosine(previous->x, previous->y, x, y, next->x, next->y);
}

ContourStar ContourOptimiser::vertexStar(const ContourVertex& v) const
{
    ContourStar star;
    star.previous = v.inEdge ? v.inEdge->start : nullptr;
    star.next = v.outEdge ? v.outEdge->end : nullptr;
    if (v.inEdge)
        star.points.insert(star.points.end(), v.inEdge->points.begin(), v.inEdge->points.end());
    // Without the second test, an edge that both enters and leaves the vertex would list its
    // points twice.
    if (v.outEdge && v.outEdge != v.inEdge)
        star.points.insert(star.points.end(), v.outEdge->points.begin(), v.outEdge->points.end());
    return star;
}

// Alternates two steps: find each point's foot with the vertex held, then solve for the vertex
// with the feet's fractions held, which is linear least squares. The result is the energy, springs
// included, at the last solution with the fractions used to reach it. x and y are both the start
// and the answer; nothing in the polygon changes, so callers can try positions freely.
double ContourOptimiser::fitVertexPosition(
    const ContourStar& star, double& x, double& y, double spring, int iterations) const
{
    const ContourVertex* neighbours[2] = { star.previous, star.next };
    int w = 0;
    for (const ContourVertex* n : neighbours)
        if (n)
            ++w;
    // With no neighbour there is no segment to fit; the huge energy makes the position lose any
    // comparison.
    if (w == 0)
        return 1e30;
    double energy = 0.0;
    for (int it = 0; it < iterations; ++it) {
        double numX = 0.0, numY = 0.0, den = 0.0, sqX = 0.0, sqY = 0.0;
        for (int index : star.points) {
            const ContourDataPoint& p = points[index];
            const NearestEdge near = nearestStarEdge(p, x, y, star.previous, star.next);
            const ContourVertex* f = neighbours[near.which];
            // The foot is t f + (1 - t) v, so the vertex answers for the share b and the
            // neighbour's part is taken off the point first. With t = 0.25, f at 0 and p at 3, b
            // is 0.75 and the point alone would put v at 2.25 / 0.5625 = 4, whose foot is 3.
            const double b = 1.0 - near.t;
            const double ax = p.x - near.t * f->x, ay = p.y - near.t * f->y;
            numX += b * ax;
            numY += b * ay;
            den += b * b;
            sqX += ax * ax;
            sqY += ay * ay;
        }
        for (const ContourVertex* n : neighbours) {
            if (!n)
                continue;
            numX += spring * n->x;
            numY += spring * n->y;
            sqX += spring * n->x * n->x;
            sqY += spring * n->y * n->y;
        }
        den += spring * w;
        // Happens when there is no spring and no point has a share in the vertex; the position
        // then stays as it was.
        if (den <= 0.0)
            break;
        x = numX / den;
        y = numY / den;
        // The least value of the quadratic, from the sums alone, without a second pass over the
        // points. Rounding can take a near-perfect fit below zero, hence the max.
        energy = std::max(0.0, sqX - numX * numX / den) + std::max(0.0, sqY - numY * numY / den);
    }
    return energy;
}

// Takes a list apart from the edges' sets, since those sets are changed inside the loop. distance2
// is refreshed even where the point keeps its edge, because the edge itself has moved.
void ContourOptimiser::reassignPoints(const std::vector<int>& starPoints, double x, double y,
    const ContourVertex* previous, const ContourVertex* next, ContourEdge* inEdge, ContourEdge* outEdge)
{
    for (int index : starPoints) {
        ContourDataPoint& p = points[index];
        const NearestEdge near = nearestStarEdge(p, x, y, previous, next);
        ContourEdge* target = near.which == 0 ? inEdge : outEdge;
        if (!target)
            continue;
        p.distance2 = near.distance2;
        if (p.edge != target) {
            if (p.edge)
                p.edge->points.erase(index);
            target->points.insert(index);
            p.edge = target;
        }
    }
}

// Vertices are moved one at a time, and points are handed over at once, so that the next vertex is
// fitted to its neighbour's new place and points.
void ContourOptimiser::optimiseVertexPositions(double spring, int passes, int iterations)
{
    for (int pass = 0; pass < passes; ++pass) {
        for (auto& item : polygon.vertices) {
            ContourVertex& v = *item.second;
            const ContourStar star = vertexStar(v);
            const double c0 = vertexTurn(star.previous, v.x, v.y, star.next);
            double x = v.x, y = v.y;
            fitVertexPosition(star, x, y, spring, iterations);
            if (star.previous && star.next) {
                const double c1 = vertexTurn(star.previous, x, y, star.next);
                // A cosine under -1/3 is a turn of more than about 109.5 degrees, an inner angle
                // under about 70.5. Such a corner is accepted only if it is no sharper than
                // before; otherwise the vertex stays put.
                if (c1 < -1.0 / 3.0 && c1 < c0)
                    continue;
            }
            v.x = x;
            v.y = y;
            reassignPoints(star.points, x, y, star.previous, star.next, v.inEdge, v.outEdge);
        }
    }
}

// Replaces the edge by a single vertex if that costs less than the crep saved. Returns 0 when
// done, 1 when it costs too much, 2 when the corner would be too sharp and 3 when the shape does
// not allow it. After a 0 the edge no longer exists and the caller must not use it.
int ContourOptimiser::tryCollapse(ContourEdge* edge, int iterations)
{
    ContourVertex* s = edge->start;
    ContourVertex* e = edge->end;
    const bool startIsEnd = !s->inEdge || !s->outEdge;
    const bool endIsEnd = !e->inEdge || !e->outEdge;
    // Refuses an edge that is the whole of an open chain, and a ring of two edges, which would be
    // left with one edge from a vertex to itself.
    if ((startIsEnd && endIsEnd) || (s->inEdge && s->inEdge == e->outEdge))
        return 3;

    ContourStar star;
    star.previous = s->inEdge ? s->inEdge->start : nullptr;
    star.next = e->outEdge ? e->outEdge->end : nullptr;
    for (const ContourEdge* part : { s->inEdge, edge, e->outEdge })
        if (part)
            star.points.insert(star.points.end(), part->points.begin(), part->points.end());

    // The sharper of the two present corners. In an equilateral triangle both are -0.5, while a
    // collapse would leave an edge out and back with a turn of -1, so the triangle stays.
    const double m0 = std::min(vertexTurn(star.previous, s->x, s->y, e), vertexTurn(s, e->x, e->y, star.next));
    double e0 = 0.0;
    for (int index : star.points)
        e0 += points[index].distance2;
    e0 += k * (squaredLength(s->inEdge) + squaredLength(edge) + squaredLength(e->outEdge));

    const double sharp = -1.0 / 3.0;
    bool kept = false;
    double keptT = 0.0, keptEnergy = 0.0;
    // The fit settles near where it starts, since the feet depend on the position; one cheap round
    // from each end and from the middle picks the start for the full fit.
    for (double t : { 0.0, 0.5, 1.0 }) {
        double x = s->x + t * (e->x - s->x), y = s->y + t * (e->y - s->y);
        const double energy = fitVertexPosition(star, x, y, k, 1);
        const double turn = vertexTurn(star.previous, x, y, star.next);
        if (turn < sharp && turn < m0)
            continue;
        if (!kept || energy < keptEnergy) {
            kept = true;
            keptT = t;
            keptEnergy = energy;
        }
    }
    if (!kept)
        return 2;
    double x = s->x + keptT * (e->x - s->x), y = s->y + keptT * (e->y - s->y);
    const double energy = fitVertexPosition(star, x, y, k, iterations);
    const double turn = vertexTurn(star.previous, x, y, star.next);
    if (turn < sharp && turn < m0)
        return 2;
    // One vertex fewer saves crep, so the energy may rise by anything less than that.
    if (energy - e0 - crep >= 0.0)
        return 1;

    // Detached before the edge goes, or reassignPoints would erase them from the set of an edge
    // that is gone.
    for (int index : edge->points) {
        points[index].edge = nullptr;
        points[index].distance2 = 1e30;
    }
    ContourEdge* taken = e->outEdge;
    s->outEdge = taken;
    // The edge after e must hang on s before e is removed. Where there is none, s becomes the open
    // end.
    if (taken)
        taken->start = s;
    const int edgeId = edge->id;
    polygon.removeVertex(e->id);
    polygon.removeEdge(edgeId);
    s->x = x;
    s->y = y;
    reassignPoints(star.points, x, y, star.previous, star.next, s->inEdge, s->outEdge);
    return 0;
}

// Puts a vertex into the edge if the energy falls by more than crep. Returns 0 when done, 1 when
// it gains too little, 2 when the corner would be too sharp. The springs alone can pay for it: an
// edge 0.5 long without points, at k = 0.01, goes from 0.0025 to 0.00125 when halved, more than a
// crep of 0.0001.
int ContourOptimiser::trySplit(ContourEdge* edge, int iterations)
{
    ContourStar star;
    star.previous = edge->start;
    star.next = edge->end;
    star.points.assign(edge->points.begin(), edge->points.end());
    double e0 = 0.0;
    for (int index : star.points)
        e0 += points[index].distance2;
    e0 += k * squaredLength(edge);

    double x = (edge->start->x + edge->end->x) * 0.5, y = (edge->start->y + edge->end->y) * 0.5;
    const double energy = fitVertexPosition(star, x, y, k, iterations);
    if (turnCosine(edge->start->x, edge->start->y, x, y, edge->end->x, edge->end->y) < -1.0 / 3.0)
        return 2;
    if (energy - e0 + crep >= 0.0)
        return 1;

    ContourVertex* oldEnd = edge->end;
    ContourVertex* v = polygon.addVertex(x, y);
    ContourEdge* added = polygon.addEdge();
    added->start = v;
    added->end = oldEnd;
    oldEnd->inEdge = added;
    edge->end = v;
    v->inEdge = edge;
    v->outEdge = added;
    // The old edge now ends at the new vertex, so it takes the points nearer the previous side and
    // the added edge the others.
    reassignPoints(star.points, x, y, star.previous, star.next, edge, added);
    // Both halves go back into the draw, as either may be worth splitting again.
    addCandidate(edge->id);
    addCandidate(added->id);
    return 0;
}

void ContourOptimiser::addCandidate(int id)
{
    if (candidatePosition.count(id))
        return;
    candidatePosition[id] = static_cast<int>(candidates.size());
    candidates.push_back(id);
}

// Draws edges in random order until none is left. A draw takes one candidate out, and only a
// split, which must lower the energy by more than crep, puts any back.
void ContourOptimiser::run(double representationCost, double spring)
{
    crep = representationCost;
    k = spring;
    candidates.clear();
    candidatePosition.clear();
    for (const auto& item : polygon.edges)
        addCandidate(item.first);
    while (!candidates.empty()) {
        const int n = static_cast<int>(candidates.size());
        // The wide type keeps the product from overflowing; a draw equal to ORV_RAND_MAX gives n,
        // which the next test brings back into range.
        int j = static_cast<int>(static_cast<long long>(n) * orvRand() / ORV_RAND_MAX);
        if (j >= n)
            j = n - 1;
        const int id = candidates[j];
        const int last = candidates.back();
        // Fills the gap with the last candidate, so removal does not shift the list. The erase
        // comes after the position is written: when the drawn id is itself the last, the other
        // order would leave its entry behind, and addCandidate would then refuse it after a split.
        candidates[j] = last;
        candidatePosition[last] = j;
        candidates.pop_back();
        candidatePosition.erase(id);
        auto found = polygon.edges.find(id);
        if (found == polygon.edges.end())
            continue;
        ContourEdge* edge = found->second.get();
        if (tryCollapse(edge, 4) != 0)
            trySplit(edge, 7);
    }
}

namespace {

// Starts inside out, so that the first point added sets all four sides.
struct NormalisingBox {
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    void add(double x, double y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    double cx() const { return (minX + maxX) * 0.5; }
    double cy() const { return (minY + maxY) * 0.5; }
    double scale() const
    {
        // One scale for both axes keeps the shape: a region 200 by 50 becomes 1 by 0.25. Points
        // that all coincide get 1, to avoid dividing by zero.
        const double s = std::max(maxX - minX, maxY - minY);
        return s > 0.0 ? s : 1.0;
    }
};

} // namespace

// Returns false with out empty for fewer than two points or a polygon that fails its check. out is
// cleared before outline is read, so the two must be different vectors. level and stages are
// clamped to 0..10 and 1..4, the latter to stay within the springs.
bool optimiseContour(const std::vector<std::pair<double, double>>& outline, int level, int stages,
    std::vector<std::pair<double, double>>& out)
{
    out.clear();
    if (outline.size() < 2)
        return false;
    level = std::max(0, std::min(10, level));
    stages = std::max(1, std::min(4, stages));
    // The cost of a vertex as a squared distance in the box: 1e-4 at level 0, 1e-5 at level 5,
    // 1e-6 at level 10. Higher levels therefore keep more detail.
    const double crep = std::pow(10.0, -(0.2 * level + 4.0));
    // Strong springs first even out the edge lengths; the last is so weak that the points alone
    // practically decide.
    const double springs[4] = { 0.01, 0.001, 0.0001, 0.00000001 };

    std::vector<ContourDataPoint> points(outline.size());
    for (std::size_t i = 0; i < outline.size(); ++i) {
        points[i].x = outline[i].first;
        points[i].y = outline[i].second;
        points[i].index = static_cast<int>(i);
    }
    ContourPolygon polygon;
    polygon.build(points);

    // Optimise in a unit box so that the costs do not depend on the region's
    // size in pixels.
    NormalisingBox box;
    for (const ContourDataPoint& p : points)
        box.add(p.x, p.y);
    for (const auto& item : polygon.vertices)
        box.add(item.second->x, item.second->y);
    const double cx = box.cx(), cy = box.cy(), scale = box.scale();
    for (ContourDataPoint& p : points) {
        p.x = (p.x - cx) / scale;
        p.y = (p.y - cy) / scale;
    }
    for (auto& item : polygon.vertices) {
        item.second->x = (item.second->x - cx) / scale;
        item.second->y = (item.second->y - cy) / scale;
    }

    ContourOptimiser optimiser(polygon, points);
    for (int stage = 0; stage < stages; ++stage) {
        const double k = springs[stage];
        // Comes before run because build measured distance2 in the outline's own units; the
        // vertices moved here have their points measured again in the box's.
        optimiser.optimiseVertexPositions(k, 2, 3);
        optimiser.run(crep, k);
        optimiser.optimiseVertexPositions(k, 2, 3);
    }

    // Only the vertices are scaled back, since the outline is exported from them and the points
    // are a local copy.
    for (auto& item : polygon.vertices) {
        item.second->x = item.second->x * scale + cx;
        item.second->y = item.second->y * scale + cy;
    }
    if (!polygon.isValid())
        return false;
    out = polygon.exportOutline();
    return true;
}
