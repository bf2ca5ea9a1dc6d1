#pragma once

// How far a pipe or a sphere fitted by least squares to a scanner's points
// may be off: the spread a fit states, and by which it is made, put to the
// user or refused.
//
// Two parts. The first falls as more points are fitted: the unknowns'
// covariance from the points' distances from the surface. The second does
// not: the bias that the scanner's range noise gives a fit of a curved
// surface. The noise lies along the beams; where a beam meets the surface
// obliquely, part of a range's error runs along the surface, and a point
// moved along a curved surface stands off it on the outside by the square
// of that over twice the radius, while the direction in which it pulls the
// fit turns with it. Over many points these do not average out: the fit
// comes out off by an amount that grows with the square of the noise over
// the radius, much more over a narrow arc, where the radius and the
// axis's depth slide along one valley. A thin pipe seen over a third of its
// circle through millimetres of noise comes out several percent small;
// seen over one flank, several percent large.
//
// To first order in the noise's variance the bias is -N^-1 E[sum r g]: N
// the fit's normal matrix, r a point's distance from the surface and g its
// derivatives by the unknowns, both moved by the noise along the beam. It
// needs the beams' directions, so the places the points were scanned from:
// where those are not known for certain (several scanners, any of which
// may have seen a point, or only the eye the outline was drawn from
// standing for one, or nothing), the bias is reckoned for each guess worth
// making, the fit is corrected by the middle of what they give, and how far
// they differ goes into the spread. So does what a first-order reckoning
// leaves out: a share of the bias for noise that does not lie wholly along
// the beams, and the next order, about as large as the bias's own share of
// the size times itself several times over. A bias beyond a tenth of the
// size, or noise beyond a quarter of it, is past reckoning this way: the
// points do not fix the size at all.

#include "math/Vector3.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace fitspread {

// A fit states its diameter and its axis (or centre) each within a spread
// that holds the truth with the other 19 times in 20: so many standard
// deviations of each (of a distance in every direction across the axis, or
// round the centre), where two hold each alone that often; and, added,
// what may remain of the bias once it is taken out.
constexpr double spreadDeviations = 2.24;

// A figure is given without a question only where its spread holds the
// diameter to a hundredth of it and the axis or centre to 2.5 mm (the
// spreads as above): one held more loosely is put to the user or refused.
constexpr double firmDiameterShare = 0.01;
constexpr double firmPlaceSpread = 0.0025;
inline bool firm(double diameterSpread, double diameter, double placeSpread)
{
    return diameterSpread <= firmDiameterShare * diameter && placeSpread <= firmPlaceSpread;
}

// A beam's spot widens with the range: at a curved object's silhouette
// its points stand outside it and its flanks' ranges come out long. The
// fits of the points whose beams meet the surface nearer square than each
// of these sines of the angle from its normal (across a pipe's axis) are
// set against the fit of all of them, where at least so many points
// remain; one narrower by more than so many standard deviations of their
// difference (a spot widens what it meets), or wider, or with its axis or
// centre apart by more than so many (a spot wide beside the object
// flattens all its profile), shows the pull.
constexpr double silhouetteSines[] = { 0.85, 0.7 };
constexpr std::size_t fewestAwayFromTheSilhouette = 20;
constexpr double silhouetteNarrowerChance = 2.5;
constexpr double silhouetteChance = 3.0;
// The inner points are taken about each fit of them, at most so often.
constexpr int silhouetteRounds = 4;
// Of more points an even share of about this many is tried.
constexpr std::size_t silhouetteMostPoints = 20000;
// An inner fit may hold as much of the pull again as it shed: so many
// times its difference from the whole's widens the spread.
constexpr double silhouetteDoubt = 2.0;

// Where beams come from: a place (a scanner, or an eye standing for one),
// or, for beams from far away, only their direction (pointing along them).
struct Source {
    Vector3d at;
    bool parallel = false;
};
// One guess at where the points were scanned from: each point from the
// source among these that faces it most squarely.
using Guess = std::vector<Source>;

// The guesses worth reckoning with: with scanners' places known, each of
// them alone and, with several, all together; else the eye alone; else
// beams from far away square to the middle of the points' outward normals
// of the surface fitted (which normals gives, only then), and turned from
// there each way about the widest normal as far as every point stays seen.
std::vector<Guess> guessesFor(
    const std::vector<Vector3d>& stations, const Vector3d* eye, const std::function<std::vector<Vector3d>()>& normals);

// The unit beam to point (outward normal given) under the guess: from the
// source that faces it most squarely; straight into the surface where none
// faces it. With rangeSquared, the squared distance from that source (or
// the first of the guess where none faces it), 1 for beams from far away.
Vector3d beamTo(const Guess& guess, const Vector3d& point, const Vector3d& normal, double* rangeSquared = nullptr);

constexpr int mostUnknowns = 5;

// The bias of a fit's unknowns under one guess, with the standard
// deviation of a range's error along the beams it was reckoned from.
struct Bias {
    std::vector<double> unknowns;
    double noise = 0.0;
    // A bias the fit is not corrected by, whose difference from the one it
    // is corrected by widens its spread.
    bool widensOnly = false;
};

// A fit's correction for the bias, and how far the correction may be off.
struct Correction {
    // To add to each unknown of the fit.
    double step[mostUnknowns] = {};
    // How far each unknown may still be off after it, at most.
    double doubt[mostUnknowns] = {};
    // The largest bias of the size reckoned, as a share of the size.
    double share = 0.0;
    // The bias is past reckoning.
    bool pastReckoning = false;
    // Whether any guess could be reckoned.
    bool reckoned = false;
};

// The correction from the biases that biasesOf reckons under each of the
// guesses (unknowns each, the size the one numbered sizeUnknown, of value
// size); a bias it cannot reckon is passed over.
Correction correctionOf(const std::vector<Guess>& guesses,
    const std::function<std::vector<Bias>(const Guess&)>& biasesOf, int unknowns, int sizeUnknown, double size);

// What the points give the bias of a fit under one guess at the beams. A
// scanner's noise is of two kinds: a range's error along the beam, and the
// beam's direction off the one its encoders report, which moves a point
// across the beam by the angle times the range. Where a beam grazes the
// surface the first moves a point along it and the second off it; where it
// meets the surface squarely, the other way round. So the points far from
// the scanner and those it sees square on scatter by one, those near and
// at the outline by the other, and the fit bends by both: the bias of a
// small pipe far away comes mostly of the beams' directions.
//
// Per unknown, the sums over the points of E[r g] (r a point's distance
// from the surface, g its derivatives) for a unit variance of a range's
// error (along) and for a unit variance of the beam's angle (across: the
// two directions across the beam, times the squared range), and what the
// two variances are told apart by: each point's squared distance from the
// surface against its squared cosine between beam and normal and its
// squared range times the squared sine.
struct NoiseSums {
    explicit NoiseSums(int unknownCount)
        : unknowns(unknownCount)
    {
    }
    // alongTerm: the point's E[r g] per unknown for a unit variance along
    // its beam; cosine: between the beam and the surface's normal;
    // distance: the point's from the surface.
    void add(const double* alongTerm, double cosine, double rangeSquared, double distance);
    // acrossTerm: the same for each of two unit directions across the beam,
    // added.
    void addAcross(const double* acrossTerm, double rangeSquared);

    int unknowns;
    double along[mostUnknowns] = {};
    double across[mostUnknowns] = {};
    int count = 0;
    // Sums of x = cos^2, y = range^2 sin^2 and the squared distance d2: of
    // x, y, d2, x x, x y, y y, x d2, y d2, d2 d2.
    double x = 0.0, y = 0.0, d2 = 0.0, xx = 0.0, xy = 0.0, yy = 0.0, xd = 0.0, yd = 0.0, dd = 0.0;
};

// The biases of the unknowns, -N^-1 (sum along times the variance of a
// range's error, plus sum across times that of a beam's angle) (inverse:
// N^-1, unknowns by unknowns, row by row), the two variances split by least
// squares of the squared distances and holding their sum: with all of it
// along the beams, and (widening the spread only, where the split puts more
// than twice its standard error on the beams' directions) at the split
// found and twice its standard error beyond. None without a variance.
// addAcross adds every point's terms across its beam to the sums, asked
// only where the points show the beams' directions.
std::vector<Bias> biasesOf(
    NoiseSums& sums, const double* inverse, const std::function<void(NoiseSums&)>& addAcross);

// The unknowns' covariance from the fit's own residuals: the points in
// blocks (by where they lie on the surface), and the fit made again
// without each block in turn, one Gauss-Newton step from the fit (a
// delete-a-block jackknife). The points' scatter alone assumes that their
// errors are independent and of the kind the noise model knows; where
// something else moves them (points a scanner mixed at an outline, noise
// that grows across the surface), the fits without one block or another
// move apart, and the spread with them, instead of the fit hiding it.
class BlockResampling {
public:
    explicit BlockResampling(int unknowns);
    // A point of the block: its derivatives g by the unknowns and its
    // distance r from the surface.
    void add(int block, const double* g, double r);
    // The covariance (unknowns by unknowns, row by row); false with fewer
    // than fewestBlocks blocks of points, or where a fit without one is not
    // fixed.
    bool covariance(double* out) const;

    static constexpr int fewestBlocks = 6;
    // Of more points an even share of about this many is resampled.
    static constexpr std::size_t mostPoints = 20000;
    // The resampled spread is taken where it exceeds the one the fit states
    // from its points and the noise model by more than this share of it:
    // over a narrow arc the blocks at its ends weigh most, and without one
    // of them the fit moves more than their scatter alone would move it, so
    // that pure range noise leaves the resampled spread up to three fifths
    // wider than the one stated (a wide pipe seen over a third of its
    // circle through 5 mm of noise), and chance a little more.
    static constexpr double beyondChance = 1.8;

private:
    struct Sums {
        double matrix[mostUnknowns * mostUnknowns] = {};
        double rhs[mostUnknowns] = {};
        int count = 0;
    };
    int unknowns;
    std::vector<Sums> blocks;
};

// The block of a point by two of its places on the surface, each from low
// to high in that many steps (a place outside is put in the nearest).
int blockOf(double first, double firstLow, double firstHigh, int firstSteps, double second, double secondLow,
    double secondHigh, int secondSteps);

// The unknowns' covariance (unknowns by unknowns, row by row) from each
// point's own distance from the surface: N^-1 (sum g g' r^2) N^-1, scaled
// by count over count less the unknowns. A scanner's noise moves a point
// off the surface by the cosine between beam and surface, so the points a
// beam meets squarely scatter more than those it grazes, and one variance
// for all of them misjudges what the fit rests on. middle holds the sum of
// g g' r^2 over the points.
void sandwichCovariance(const double* inverse, const double* middle, int unknowns, int count, double* covariance);

} // namespace fitspread
