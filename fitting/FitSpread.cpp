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

Vector3d beamTo(const Guess& guess, const Vector3d& point, const Vector3d& normal, double* rangeSquared)
{
    Vector3d best = -normal;
    double squarest = 0.0;
    const Source* from = guess.empty() ? nullptr : &guess.front();
    for (const Source& source : guess) {
        const Vector3d beam = source.parallel ? unit(source.at) : unit(point - source.at);
        const double facing = -dot(beam, normal);
        if (facing > squarest) {
            squarest = facing;
            best = beam;
            from = &source;
        }
    }
    if (rangeSquared) {
        const Vector3d w = from && !from->parallel ? point - from->at : Vector3d(1, 0, 0);
        *rangeSquared = dot(w, w);
    }
    return best;
}

Correction correctionOf(const std::vector<Guess>& guesses,
    const std::function<std::vector<Bias>(const Guess&)>& biasesOf, int unknowns, int sizeUnknown, double size)
{
    Correction out;
    std::vector<Bias> biases;
    for (const Guess& guess : guesses)
        for (Bias& bias : biasesOf(guess))
            if (int(bias.unknowns.size()) == unknowns)
                biases.push_back(std::move(bias));
    if (biases.empty() || unknowns > mostUnknowns || !(size > 0.0))
        return out;
    out.reckoned = true;
    double largest = 0.0, noise = 0.0;
    for (const Bias& bias : biases) {
        if (!bias.widensOnly)
            largest = std::max(largest, std::fabs(bias.unknowns[std::size_t(sizeUnknown)]));
        noise = std::max(noise, bias.noise);
    }
    out.share = largest / size;
    out.pastReckoning = !(out.share <= reckonableShare) || !(noise <= reckonableNoise * size);
    for (int j = 0; j < unknowns; ++j) {
        bool any = false;
        double low = 0.0, high = 0.0;
        for (const Bias& bias : biases)
            if (!bias.widensOnly) {
                const double b = bias.unknowns[std::size_t(j)];
                low = any ? std::min(low, b) : b;
                high = any ? std::max(high, b) : b;
                any = true;
            }
        // The fit came out off by the bias: it is taken back. What the
        // biases that only widen the spread differ from it by stays in the
        // spread.
        out.step[j] = -0.5 * (low + high);
        double apart = 0.5 * (high - low);
        for (const Bias& bias : biases)
            apart = std::max(apart, std::fabs(bias.unknowns[std::size_t(j)] + out.step[j]));
        out.doubt[j] = apart + (modelShare + nextOrderInShares * out.share) * std::max(std::fabs(low), std::fabs(high));
    }
    return out;
}

void NoiseSums::addAcross(const double* acrossTerm, double rangeSquared)
{
    for (int j = 0; j < unknowns; ++j)
        across[j] += rangeSquared * acrossTerm[j];
}

void NoiseSums::add(const double* alongTerm, double cosine, double rangeSquared, double distance)
{
    for (int j = 0; j < unknowns; ++j)
        along[j] += alongTerm[j];
    const double px = cosine * cosine, py = rangeSquared * std::max(0.0, 1.0 - px), pd = distance * distance;
    ++count;
    x += px;
    y += py;
    d2 += pd;
    xx += px * px;
    xy += px * py;
    yy += py * py;
    xd += px * pd;
    yd += py * pd;
    dd += pd * pd;
}

namespace {

// The split of the squared distances between the two variances is given
// at its least-squares value and this many standard errors either side.
constexpr double splitErrors = 2.0;

Bias biasFor(const NoiseSums& sums, const double* inverse, double rangeVariance, double angleVariance,
    double meanRangeSquared)
{
    Bias bias;
    bias.noise = std::sqrt(std::max(rangeVariance, angleVariance * meanRangeSquared));
    bias.unknowns.assign(std::size_t(sums.unknowns), 0.0);
    for (int j = 0; j < sums.unknowns; ++j)
        for (int k = 0; k < sums.unknowns; ++k)
            bias.unknowns[std::size_t(j)] -= inverse[j * sums.unknowns + k]
                * (sums.along[k] * rangeVariance + sums.across[k] * angleVariance);
    return bias;
}

} // namespace

std::vector<Bias> biasesOf(
    NoiseSums& sums, const double* inverse, const std::function<void(NoiseSums&)>& addAcross)
{
    std::vector<Bias> biases;
    const int n = sums.count;
    if (n <= sums.unknowns + 2 || !(sums.x > 0.0))
        return biases;
    // The squared distances summed, less the unknowns fitted to them: what
    // the split holds.
    const double total = sums.d2 * double(n) / double(n - sums.unknowns);
    if (!(total > 0.0))
        return biases;
    // The split by least squares of d2 = a x + c y, neither negative.
    const double det = sums.xx * sums.yy - sums.xy * sums.xy;
    double a = 0.0, c = 0.0, errorOfC = 0.0;
    if (det > 1e-12 * sums.xx * sums.yy && sums.yy > 0.0) {
        a = (sums.xd * sums.yy - sums.yd * sums.xy) / det;
        c = (sums.yd * sums.xx - sums.xd * sums.xy) / det;
        if (a < 0.0) {
            a = 0.0;
            c = sums.yd / sums.yy;
        } else if (c < 0.0) {
            c = 0.0;
            a = sums.xd / sums.xx;
        }
        // The standard error of c from the scatter of d2 about the split.
        const double left = sums.dd - 2.0 * (a * sums.xd + c * sums.yd) + a * a * sums.xx + 2.0 * a * c * sums.xy
            + c * c * sums.yy;
        errorOfC = std::sqrt(std::max(0.0, left) / double(n - 2) * sums.xx / det);
    }
    const double meanRangeSquared = sums.y > 0.0 && sums.x < double(n) ? sums.y / (double(n) - sums.x) : 1.0;
    // The split held to the total: c as given, a what remains of it.
    const auto held = [&](double angleVariance) {
        angleVariance = std::clamp(angleVariance, 0.0, total / std::max(sums.y, 1e-300));
        const double rangeVariance = std::max(0.0, (total - angleVariance * sums.y) / sums.x);
        return biasFor(sums, inverse, rangeVariance, angleVariance, meanRangeSquared);
    };
    const double fitted = a * sums.x + c * sums.y;
    const double scale = fitted > 0.0 ? total / fitted : 0.0;
    if (!(scale > 0.0) || (c == 0.0 && errorOfC == 0.0)) {
        biases.push_back(held(0.0));
        return biases;
    }
    // The fit is corrected as for noise along the beams alone; the beams'
    // directions, which first order reckons to bend a thin pipe outward
    // where sweeps of far pipes find them to bend it little either way,
    // widen its spread by what they would give.
    // Only where the points show them: a share of the scatter that their
    // split puts on the beams' directions within its own error of none, or
    // less than the ranges' own, is the range noise's (a fit of a narrow
    // arc through deep range noise leaves a pattern of distances that the
    // split reads as a little of both).
    biases.push_back(held(0.0));
    const double rangeVariance = (total - c * scale * sums.y) / sums.x;
    if (!(c > splitErrors * errorOfC) || !(c * scale * meanRangeSquared > rangeVariance))
        return biases;
    addAcross(sums);
    for (const double angleVariance : { c, c + splitErrors * errorOfC }) {
        biases.push_back(held(angleVariance * scale));
        biases.back().widensOnly = true;
    }
    return biases;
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
