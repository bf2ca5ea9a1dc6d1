#include "samples/SceneArtefacts.h"

#include <algorithm>
#include <cmath>

namespace scenescans {

namespace {

// Rays cast across a beam's spot to find what it straddles.
constexpr int spotRays = 6;
// Rays cast over a widening beam's spot, evenly (a sunflower's seeds) and
// turned at random from beam to beam.
constexpr int divergentRays = 24;

// Two unit directions across d.
void across(const Vector3d& d, Vector3d& u, Vector3d& v)
{
    const Vector3d other = std::fabs(d.z) < 0.9 ? Vector3d(0, 0, 1) : Vector3d(1, 0, 0);
    u = unit(cross(d, other));
    v = cross(d, u);
}

// What a surface returns of a beam: its albedo, lit from the scanner.
double returned(const Hit& hit, const Vector3d& direction)
{
    return std::max(0.05, hit.albedo) * std::max(0.05, std::fabs(dot(hit.normal, direction)));
}

} // namespace

void keepNearer(Hit& best, double t, const Vector3d& normal, double albedo)
{
    if (t > 1e-6 && t < best.t) {
        best.t = t;
        best.normal = normal;
        best.albedo = albedo;
    }
}

Measured measure(const Cast& cast, const Vector3d& origin, const Vector3d& direction, double step,
    double rangeNoise, const Artefacts& artefacts, Noise& noise)
{
    Measured out;
    Vector3d u, v;
    across(direction, u, v);
    // The beam as it left the scanner.
    Vector3d beam = direction;
    if (artefacts.beamNoise > 0.0)
        beam = unit(direction + u * (artefacts.beamNoise * noise.next()) + v * (artefacts.beamNoise * noise.next()));
    out.hit = cast(origin, beam);
    const bool divergent = artefacts.divergence > 0.0 || artefacts.exit > 0.0;
    if (!std::isfinite(out.hit.t) && !divergent)
        return out;
    double range = out.hit.t;
    if (divergent) {
        // The spot as an angle about the beam, at the range its middle met
        // (or, where the middle meets nothing, at the exit's width over a
        // metre's range): its rays give the mean of what it covers, and a
        // return where only part of it met something.
        const double radius
            = 0.5 * (artefacts.divergence + artefacts.exit / (std::isfinite(range) ? std::max(range, 1.0) : 1.0));
        Vector3d bu, bv;
        across(beam, bu, bv);
        Hit spot[divergentRays];
        const double turn = M_PI * noise.next();
        int nearestRay = -1;
        for (int k = 0; k < divergentRays; ++k) {
            const double r = radius * std::sqrt((k + 0.5) / divergentRays);
            const double a = turn + k * 2.39996322972865332;
            spot[k] = cast(origin, unit(beam + bu * (r * std::cos(a)) + bv * (r * std::sin(a))));
            if (std::isfinite(spot[k].t) && (nearestRay < 0 || spot[k].t < spot[nearestRay].t))
                nearestRay = k;
        }
        if (nearestRay < 0)
            return out;
        if (!std::isfinite(out.hit.t))
            out.hit = spot[nearestRay];
        const double nearest = std::min(out.hit.t, spot[nearestRay].t);
        double weights = 0.0, sum = 0.0, farthest = nearest;
        for (const Hit& h : spot)
            if (std::isfinite(h.t) && h.t - nearest < artefacts.mixedTo) {
                const double w = returned(h, beam);
                weights += w;
                sum += w * h.t;
                farthest = std::max(farthest, h.t);
            }
        range = sum / weights;
        out.mixed = farthest - nearest > artefacts.mixedFrom;
    } else if (artefacts.footprint > 0.0) {
        // Rays over the spot, a disc of the footprint's width about the
        // beam: where they meet surfaces within the mixing depth of the
        // nearest but apart by more than an edge's step, the range is what
        // they return together.
        const double radius = 0.5 * artefacts.footprint * step;
        double nearest = range, farthest = range;
        double weights = returned(out.hit, beam), sum = weights * range;
        Vector3d bu, bv;
        across(beam, bu, bv);
        Hit spot[spotRays];
        for (Hit& h : spot) {
            double a = noise.next(), b = noise.next();
            const double r = std::hypot(a, b);
            if (r > 1.0) {
                a /= r;
                b /= r;
            }
            h = cast(origin, unit(beam + bu * (radius * a) + bv * (radius * b)));
            if (std::isfinite(h.t))
                nearest = std::min(nearest, h.t);
        }
        for (const Hit& h : spot)
            if (std::isfinite(h.t) && h.t - nearest < artefacts.mixedTo) {
                const double w = returned(h, beam);
                weights += w;
                sum += w * h.t;
                farthest = std::max(farthest, h.t);
            }
        if (farthest - nearest > artefacts.mixedFrom && range - nearest < artefacts.mixedTo) {
            range = sum / weights;
            out.mixed = true;
        }
    }
    range += artefacts.rangeOffset;
    range += noise.next() * (rangeNoise + artefacts.rangeNoisePerMetre * range);
    // Reported along the direction the encoders give: the beam's range
    // along the direction reported.
    out.range = range;
    return out;
}

} // namespace scenescans
