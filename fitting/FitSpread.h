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
// faces it.
Vector3d beamTo(const Guess& guess, const Vector3d& point, const Vector3d& normal);

constexpr int mostUnknowns = 5;

// The bias of a fit's unknowns under one guess, with the standard
// deviation of a range's error along the beams it was reckoned from.
struct Bias {
    std::vector<double> unknowns;
    double noise = 0.0;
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

// The correction from the biases that biasOf reckons under each of the
// guesses (unknowns each, the size the one numbered sizeUnknown, of value
// size); a guess it cannot reckon is passed over.
Correction correctionOf(const std::vector<Guess>& guesses, const std::function<Bias(const Guess&)>& biasOf,
    int unknowns, int sizeUnknown, double size);

// The bias of the unknowns, -N^-1 sum times the variance of a range's
// error along the beams (inverse: N^-1, unknowns by unknowns, row by row;
// sum: over the points, per unknown, of E[r g] for a unit variance). That
// variance comes from the points' distances from the surface (the sum of
// their squares, over count less the unknowns) and the sum over them of
// the squared cosines between beam and surface normal: a range's error
// moves a point off the surface by that cosine. None without a variance.
Bias biasOf(
    const double* sum, const double* inverse, int unknowns, double sumOfSquares, int count, double sumOfSquaredCosines);

// The unknowns' covariance (unknowns by unknowns, row by row) from each
// point's own distance from the surface: N^-1 (sum g g' r^2) N^-1, scaled
// by count over count less the unknowns. A scanner's noise moves a point
// off the surface by the cosine between beam and surface, so the points a
// beam meets squarely scatter more than those it grazes, and one variance
// for all of them misjudges what the fit rests on. middle holds the sum of
// g g' r^2 over the points.
void sandwichCovariance(const double* inverse, const double* middle, int unknowns, int count, double* covariance);

} // namespace fitspread
