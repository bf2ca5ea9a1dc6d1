#pragma once
// Simplification of a traced outline into a closed polygon with few vertices
// by energy minimisation: squared distances of the outline points to the
// polygon, a spring term on the squared edge lengths (its constant lowered
// stage by stage) and a cost per vertex. Continuous steps move each vertex to
// its least-squares place; discrete steps try edge collapses and splits in
// random order and keep those that lower the energy.
//
// Coordinates are (x, y) pairs; the region outline passes (row, column).

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

struct ContourEdge;

struct ContourDataPoint {
    double x = 0.0;
    double y = 0.0;
    int index = 0;
    ContourEdge* edge = nullptr;
    double distance2 = 1e30;
};

struct ContourVertex {
    double x = 0.0;
    double y = 0.0;
    int id = 0;
    ContourEdge* inEdge = nullptr;
    ContourEdge* outEdge = nullptr;
};

struct ContourEdge {
    int id = 0;
    ContourVertex* start = nullptr;
    ContourVertex* end = nullptr;
    std::set<int> points;
};

// The local neighbourhood a step works on.
struct ContourStar {
    ContourVertex* previous = nullptr;
    ContourVertex* next = nullptr;
    std::vector<int> points;
};

class ContourPolygon {
public:
    std::map<int, std::unique_ptr<ContourVertex>> vertices;
    std::map<int, std::unique_ptr<ContourEdge>> edges;

    ContourVertex* addVertex(double x, double y);
    ContourEdge* addEdge();
    void removeVertex(int id) { vertices.erase(id); }
    void removeEdge(int id) { edges.erase(id); }

    // One vertex per point, at the midpoint of it and the next point; point i
    // is assigned to edge i.
    void build(std::vector<ContourDataPoint>& points);
    bool isValid() const;
    // Vertex positions from the smallest id along the out-edges.
    std::vector<std::pair<double, double>> exportOutline() const;
};

struct NearestEdge {
    int which = 0; // 0 the edge towards the previous neighbour, 1 the next
    double t = 0.0;
    double distance2 = 1e30;
};

// Projection parameter of p on the segment from (x0, y0) to (x1, y1): exactly
// 0 becomes 0.5, otherwise clamped to [0, 1].
double contourProjection(double px, double py, double x0, double y0, double x1, double y1);
NearestEdge nearestStarEdge(
    const ContourDataPoint& p, double x, double y, const ContourVertex* previous, const ContourVertex* next);
// Cosine of the turn at q from p to r; -2 for a zero-length leg.
double turnCosine(double px, double py, double qx, double qy, double rx, double ry);

class ContourOptimiser {
public:
    ContourOptimiser(ContourPolygon& polygon, std::vector<ContourDataPoint>& points)
        : polygon(polygon)
        , points(points)
    {
    }

    // Refines (x, y) from the star's points and neighbours; returns the
    // energy at the result, 1e30 when the star has no neighbour.
    double fitVertexPosition(const ContourStar& star, double& x, double& y, double spring, int iterations) const;
    // Assigns each point of the star to inEdge or outEdge, whichever of the
    // edges from (x, y) to the star's neighbours is nearer.
    void reassignPoints(const std::vector<int>& starPoints, double x, double y, const ContourVertex* previous,
        const ContourVertex* next, ContourEdge* inEdge, ContourEdge* outEdge);
    ContourStar vertexStar(const ContourVertex& v) const;
    double vertexTurn(const ContourVertex* previous, double x, double y, const ContourVertex* next) const;

    void optimiseVertexPositions(double spring, int passes, int iterations);
    // 0 collapsed, 1 rejected by energy, 2 rejected by turn, 3 not allowed.
    int tryCollapse(ContourEdge* edge, int iterations);
    // 0 split, 1 rejected by energy, 2 rejected by turn.
    int trySplit(ContourEdge* edge, int iterations);
    void run(double representationCost, double spring);

    void setCosts(double representationCost, double spring)
    {
        crep = representationCost;
        k = spring;
    }

private:
    void addCandidate(int id);

    ContourPolygon& polygon;
    std::vector<ContourDataPoint>& points;
    double crep = 0.0001;
    double k = 0.01;
    std::vector<int> candidates;
    std::map<int, int> candidatePosition;
};

// Optimises outline (at least 2 points) at representation level 0..10 with
// 1..4 stages; the polygon goes to out. False (out empty) when the result is
// not a valid polygon.
bool optimiseContour(const std::vector<std::pair<double, double>>& outline, int level, int stages,
    std::vector<std::pair<double, double>>& out);
