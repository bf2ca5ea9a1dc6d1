#include "fitting/FitSpread.h"

#include <algorithm>
#include <cmath>

namespace fitspread {

// Beams from far away may meet the points at up to this angle from their
// normals: a scan seen more obliquely leaves its points too far apart to
// show the surface.
constexpr double steepestIncidence = 80.0 * M_PI / 180.0;

// What a first-order reckoning leaves out, as shares of the bias: noise
// that does not lie wholly along the beams (a tenth), and the next order,
// this many times the bias's share of the size (against the bias found in
// sweeps of thin pipes through deep noise, a half to three times it).
constexpr double modelShare = 0.1;
constexpr double nextOrderInShares = 4.0;
// A bias beyond this share of the size is past reckoning to first order,
// as is noise along the beams beyond this share of it (the reckoning takes
// a point's error as small beside the radius).
constexpr double reckonableShare = 0.1;
constexpr double reckonableNoise = 0.25;

std::vector<Guess> guessesFor(
    const std::vector<Vector3d>& stations, const Vector3d* eye, const std::function<std::vector<Vector3d>()>& normalsOf)
{
    std::vector<Guess> guesses;
    if (!stations.empty()) {
        for (const Vector3d& station : stations)
            guesses.push_back({ Source { station, false } });
        if (stations.size() > 1) {
            Guess all;
            for (const Vector3d& station : stations)
                all.push_back({ station, false });
            guesses.push_back(all);
        }
        return guesses;
    }
    if (eye) {
        guesses.push_back({ Source { *eye, false } });
        return guesses;
    }
    // Nothing known of where they were seen from: from far away, square to
    // the middle of what the points face, and turned from there towards
    // either side of the widest normal until a point meets its beam at the
    // steepest incidence.
    const std::vector<Vector3d> normals = normalsOf();
    Vector3d middle;
    for (const Vector3d& n : normals)
        middle += n;
    if (!(length(middle) > 0.0))
        return guesses;
    middle = unit(middle);
    Vector3d widest = middle;
    double widestCosine = 1.0;
    for (const Vector3d& n : normals) {
        const double c = dot(n, middle);
        if (c < widestCosine) {
            widestCosine = c;
            widest = n;
        }
    }
    guesses.push_back({ Source { -middle, true } });
    const Vector3d side = widest - middle * dot(widest, middle);
    const double turn = steepestIncidence - std::acos(std::clamp(widestCosine, -1.0, 1.0));
    if (length(side) > 0.0 && turn > 0.0) {
        const Vector3d across = unit(side);
        for (const double sign : { -1.0, 1.0 })
            guesses.push_back({ Source { -(middle * std::cos(turn) + across * (sign * std::sin(turn))), true } });
    }
    return guesses;
}

Vector3d beamTo(const Guess& guess, const Vector3d& point, const Vector3d& normal)
{
    Vector3d best = -normal;
    double squarest = 0.0;
    for (const Source& source : guess) {
        const Vector3d beam = source.parallel ? unit(source.at) : unit(point - source.at);
        const double facing = -dot(beam, normal);
        if (facing > squarest) {
            squarest = facing;
            best = beam;
        }
    }
    return best;
}

Correction correctionOf(const std::vector<Guess>& guesses, const std::function<Bias(const Guess&)>& biasOf,
    int unknowns, int sizeUnknown, double size)
{
    Correction out;
    std::vector<Bias> biases;
    for (const Guess& guess : guesses) {
        Bias bias = biasOf(guess);
        if (int(bias.unknowns.size()) == unknowns)
            biases.push_back(std::move(bias));
    }
    if (biases.empty() || unknowns > mostUnknowns || !(size > 0.0))
        return out;
    out.reckoned = true;
    double largest = 0.0, noise = 0.0;
    for (const Bias& bias : biases) {
        largest = std::max(largest, std::fabs(bias.unknowns[std::size_t(sizeUnknown)]));
        noise = std::max(noise, bias.noise);
    }
    out.share = largest / size;
    out.pastReckoning = !(out.share <= reckonableShare) || !(noise <= reckonableNoise * size);
    for (int j = 0; j < unknowns; ++j) {
        double low = biases.front().unknowns[std::size_t(j)], high = low;
        for (const Bias& bias : biases) {
            low = std::min(low, bias.unknowns[std::size_t(j)]);
            high = std::max(high, bias.unknowns[std::size_t(j)]);
        }
        // The fit came out off by the bias: it is taken back.
        out.step[j] = -0.5 * (low + high);
        out.doubt[j] = 0.5 * (high - low)
            + (modelShare + nextOrderInShares * out.share) * std::max(std::fabs(low), std::fabs(high));
    }
    return out;
}

Bias biasOf(
    const double* sum, const double* inverse, int unknowns, double sumOfSquares, int count, double sumOfSquaredCosines)
{
    Bias bias;
    if (count <= unknowns || !(sumOfSquaredCosines > 0.0))
        return bias;
    const double variance = sumOfSquares / double(count - unknowns) * double(count) / sumOfSquaredCosines;
    if (!(variance > 0.0))
        return bias;
    bias.noise = std::sqrt(variance);
    bias.unknowns.assign(std::size_t(unknowns), 0.0);
    for (int j = 0; j < unknowns; ++j)
        for (int k = 0; k < unknowns; ++k)
            bias.unknowns[std::size_t(j)] -= inverse[j * unknowns + k] * sum[k] * variance;
    return bias;
}

void sandwichCovariance(const double* inverse, const double* middle, int unknowns, int count, double* covariance)
{
    const double fewer = count > unknowns ? double(count) / double(count - unknowns) : 0.0;
    for (int j = 0; j < unknowns; ++j)
        for (int k = 0; k < unknowns; ++k) {
            double sum = 0.0;
            for (int a = 0; a < unknowns; ++a)
                for (int b = 0; b < unknowns; ++b)
                    sum += inverse[j * unknowns + a] * middle[a * unknowns + b] * inverse[b * unknowns + k];
            covariance[j * unknowns + k] = fewer * sum;
        }
}

} // namespace fitspread
