#include "fitting/PerforatedPlane.h"

#include "fitting/OutlinedObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <unordered_map>

namespace perforatedplane {

namespace {

    // The view about the middle is taken as far across as the outline shows on
    // every side of it, up to this (metres at the front's distance), and
    // looked at in cells of a third of that: a grating's holes and a plate's
    // are smaller than a cell, the gap between two pipes of a rack is not.
    constexpr double widestWindow = 0.3;
    constexpr double cellsAcrossWindow = 3.0;
    // The share of the cells holding any point that must hold the plane's.
    constexpr double leastCoveredShare = 0.85;
    constexpr int fewestCells = 5;
    // The plane's first guess comes from the points nearest the eye in cells of
    // this share of the window, searched this many times.
    constexpr double frontCellShare = 1.0 / 8.0;
    constexpr int guesses = 300;
    // Before the plane, at most this share of the points about the middle
    // (of each part of the view, and of those about the middle); parts of
    // the view with more before it (something standing on it) are left
    // out, up to this share of them.
    constexpr double mostBefore = 0.02;
    constexpr double mostStandingShare = 0.25;
    constexpr int fewestPoints = 30;
    // Points within this many tolerances of the plane are taken for it, and
    // its layer found among them in bins of this width (metres), summed this
    // many either side; the plane is fitted to the points within this share of
    // the tolerance of the densest.
    constexpr double widestBandInTolerances = 2.0;
    constexpr double layerBin = 0.0005;
    constexpr int layerBins = 1;
    constexpr double layerShareOfTolerance = 0.6;
    // A layer over the densest (a bin holding more than those either side) is
    // the surface's where it holds this share of the densest's points, in bins
    // summed one either side...
    constexpr double highestLayerShare = 0.08;
    // ... and no more than this share of its points lie further over it.
    constexpr double mostOverTheTops = 0.05;
    // A grating's tops over a layer of its sides: more than this many times the
    // points just over the layer as just under it, and at least this share of
    // the layer's.
    constexpr double topsOverSidesShare = 2.0;
    constexpr double topsShareOfLayer = 0.1;
    constexpr std::size_t mostPointsLooked = 200000;
    // A plane seen nearer edge on than this shows nothing of itself.
    constexpr double leastFacing = 0.035;

    struct Seen {
        int index;
        double x, y, along;
    };

    std::int64_t cellOf(double x, double y, double size)
    {
        const auto cx = static_cast<std::int64_t>(std::floor(x / size));
        const auto cy = static_cast<std::int64_t>(std::floor(y / size));
        return cx * 1000003 + cy;
    }

    double quantileOf(std::vector<double> values, double share)
    {
        const auto at = values.begin() + long(share * double(values.size() - 1));
        std::nth_element(values.begin(), at, values.end());
        return *at;
    }

    // The profile across the tops of a plane's points: the tops are the
    // points within this share of the tolerance of the plane, the shoulders
    // those from one to three tolerances under it (deeper than the tops'
    // noise, shallow enough to lie beside the tops they fall from).
    constexpr double topsShareOfTolerance = 0.6;
    constexpr double shouldersFromInTolerances = 1.0;
    constexpr double shouldersToInTolerances = 3.0;
    // The profile is read at the tolerance's depth and again at a share of it.
    constexpr double profileDepthShares[] = { 1.0, 0.4 };
    // The profile is looked at along this many directions over half a turn,
    // then about the best of them in steps of a sixth of one; its tops are
    // gathered in bins this wide (metres), bins this many apart joined into
    // one top.
    constexpr int profileDirections = 60;
    constexpr int finerSteps = 6;
    constexpr double profileBin = 0.0015;
    constexpr int joinedBins = 2;
    constexpr std::size_t mostProfilePoints = 4000;
    // The eye looks along the tops (and sees both sides of each) where its
    // ray is turned within this of them on the plane.
    constexpr double alongTheTops = 0.34; // sin 20 deg
    // The profile about a shoulder (its points within a tolerance of it
    // across and up, at least this many, up to this share of the profile's
    // points looked at) runs along one way where it spreads this many times
    // further along it than across it. Running up by less than this share
    // of how far it runs across, it is level; across by less than this share
    // of how far up, a wall; else an arc where it rises towards the eye's
    // side of the tops.
    constexpr int fewestAboutAShoulder = 6;
    constexpr std::size_t profileShare = 3;
    constexpr double leastElongation = 4.0;
    constexpr double flatInProfile = 0.1;
    constexpr double wallInProfile = 0.3;
    // A round top's arcs hold at least this share of as many points as the
    // tops.
    constexpr double leastShoulderShareOfTops = 0.2;

    // The tops' extent along the profile: from start to end.
    struct Top {
        double start, end;
    };

    // The tops along the profile across direction across, from the tops'
    // places on the plane; their share of the profile's length.
    std::vector<Top> topsAcross(const std::vector<std::pair<double, double>>& tops, double cosine, double sine,
        double& covered)
    {
        std::vector<double> xs;
        xs.reserve(tops.size());
        for (const auto& [u, v] : tops)
            xs.push_back(u * cosine + v * sine);
        std::sort(xs.begin(), xs.end());
        std::vector<Top> runs;
        covered = 1.0;
        if (xs.empty())
            return runs;
        runs.push_back({ xs.front(), xs.front() });
        for (const double x : xs)
            if (x - runs.back().end <= joinedBins * profileBin)
                runs.back().end = x;
            else
                runs.push_back({ x, x });
        double width = 0.0;
        for (const Top& top : runs)
            width += top.end - top.start + profileBin;
        covered = width / (xs.back() - xs.front() + profileBin);
        return runs;
    }

    // The size across of the round tops of the points of window on the plane
    // (normal towards the eye, offset) seen along looking: 0 where the
    // profile across them shows flat tops with walls or holes beside them.
    // The profile is taken along the direction in which the tops cover the
    // least of it (along a row's pipes or a grating's bars; a grating's
    // cross bars cover it along every one).
    double roundTopsAcross(const std::vector<Vector3d>& points, const std::vector<Seen>& window, const Vector3d& normal,
        double offset, const Vector3d& looking, double tolerance)
    {
        const Vector3d first = perpendicular(normal), second = cross(normal, first);
        const double topsDeep = topsShareOfTolerance * tolerance;
        std::vector<std::pair<double, double>> tops, shoulders;
        std::vector<double> depths;
        std::vector<Vector3d> profile; // every point from the shoulders' foot up: on the plane, and how high
        for (const Seen& s : window) {
            const Vector3d& p = points[std::size_t(s.index)];
            const double d = dot(normal, p) - offset;
            const std::pair<double, double> on(dot(p, first), dot(p, second));
            if (d >= -shouldersToInTolerances * tolerance && d <= topsDeep)
                profile.push_back(Vector3d(on.first, on.second, d));
            if (std::fabs(d) <= topsDeep)
                tops.push_back(on);
            else if (d <= -shouldersFromInTolerances * tolerance && d >= -shouldersToInTolerances * tolerance) {
                shoulders.push_back(on);
                depths.push_back(-d - topsDeep);
            }
        }
        if (tops.size() < std::size_t(fewestPoints) || shoulders.size() < std::size_t(fewestPoints))
            return 0.0;
        const auto thin = [](auto& values) {
            const std::size_t step = (values.size() + mostProfilePoints - 1) / mostProfilePoints;
            if (step <= 1)
                return;
            std::size_t kept = 0;
            for (std::size_t i = 0; i < values.size(); i += step)
                values[kept++] = values[i];
            values.resize(kept);
        };
        thin(tops);
        {
            const std::size_t step = (shoulders.size() + mostProfilePoints - 1) / mostProfilePoints;
            if (step > 1) {
                std::size_t kept = 0;
                for (std::size_t i = 0; i < shoulders.size(); i += step, ++kept) {
                    shoulders[kept] = shoulders[i];
                    depths[kept] = depths[i];
                }
                shoulders.resize(kept);
                depths.resize(kept);
            }
        }
        // The direction across the profile in which the tops are narrowest.
        double bestAngle = 0.0, least = 2.0;
        const double turn = M_PI / profileDirections;
        const auto tryAngle = [&](double angle) {
            double covered = 1.0;
            topsAcross(tops, std::cos(angle), std::sin(angle), covered);
            if (covered < least) {
                least = covered;
                bestAngle = angle;
            }
        };
        for (int k = 0; k < profileDirections; ++k)
            tryAngle(k * turn);
        const double coarse = bestAngle;
        for (int k = -finerSteps + 1; k < finerSteps; ++k)
            if (k != 0)
                tryAngle(coarse + k * turn / finerSteps);
        double cosine = std::cos(bestAngle), sine = std::sin(bestAngle);
        // Along the profile, further is away from the eye.
        double away = dot(looking, first * cosine + second * sine);
        const double level = std::sqrt(std::max(0.0, 1.0 - dot(looking, normal) * dot(looking, normal)));
        if (away < 0.0) {
            cosine = -cosine;
            sine = -sine;
            away = -away;
        }
        const bool bothSides = !(level > 0.0) || away < alongTheTops * level;
        double covered = 1.0;
        const std::vector<Top> runs = topsAcross(tops, cosine, sine, covered);
        // The size of the round tops, for naming them: of the circle through
        // the middle of a top and each shoulder beside it on the eye's side
        // (the far side of a bar seen obliquely holds the mixed points of its
        // edge along the beams).
        std::vector<double> sizes;
        for (std::size_t i = 0; i < shoulders.size(); ++i) {
            const double x = shoulders[i].first * cosine + shoulders[i].second * sine;
            auto next = std::lower_bound(
                runs.begin(), runs.end(), x, [](const Top& top, double at) { return top.end < at; });
            double reach = 0.0, half = 0.0;
            if (next == runs.end() || x < next->start) {
                const bool hasNext = next != runs.end(), hasLast = next != runs.begin();
                const double toNext = hasNext ? next->start - x : 1e300;
                const double toLast = hasLast ? x - std::prev(next)->end : 1e300;
                const bool nearSide = toNext <= toLast;
                if (!bothSides && !nearSide)
                    continue;
                const Top& top = nearSide ? *next : *std::prev(next);
                reach = nearSide ? toNext : toLast;
                half = 0.5 * (top.end - top.start);
            }
            const double fromMiddle = reach + half, depth = depths[i] + topsDeep;
            sizes.push_back((fromMiddle * fromMiddle + depth * depth) / depth);
        }
        if (sizes.empty())
            return 0.0;
        // How the profile runs at each shoulder: the way its points about it
        // lie, from the shoulder up towards the tops. Under a grating's bar
        // it runs straight down (a wall), beside a round top it runs up and
        // across towards the top (an arc), on the eye's side, or either side
        // where the eye looks along the tops.
        std::vector<std::pair<double, double>> inProfile; // across, height
        {
            const std::size_t step = std::max<std::size_t>(
                1, (profile.size() + profileShare * mostProfilePoints - 1) / (profileShare * mostProfilePoints));
            for (std::size_t i = 0; i < profile.size(); i += step)
                inProfile.push_back({ profile[i].x * cosine + profile[i].y * sine, profile[i].z });
            std::sort(inProfile.begin(), inProfile.end());
        }
        int arcs = 0, others = 0, topsIn = 0;
        for (std::size_t i = 0; i < inProfile.size(); ++i) {
            const auto [x, d] = inProfile[i];
            topsIn += d >= -topsDeep ? 1 : 0;
            if (d > -shouldersFromInTolerances * tolerance)
                continue;
            double sx = 0.0, sd = 0.0, sxx = 0.0, sdd = 0.0, sxd = 0.0;
            int n = 0;
            const auto from = std::lower_bound(inProfile.begin(), inProfile.end(), std::pair(x - tolerance, -1e300));
            for (auto j = from; j != inProfile.end() && j->first <= x + tolerance; ++j) {
                const double dx = j->first - x, dd = j->second - d;
                if (std::fabs(dd) > tolerance)
                    continue;
                sx += dx;
                sd += dd;
                sxx += dx * dx;
                sdd += dd * dd;
                sxd += dx * dd;
                ++n;
            }
            if (n < fewestAboutAShoulder)
                continue;
            const double cxx = sxx / n - (sx / n) * (sx / n), cdd = sdd / n - (sd / n) * (sd / n);
            const double cxd = sxd / n - (sx / n) * (sd / n);
            const double mean = 0.5 * (cxx + cdd), spread = std::sqrt(0.25 * (cxx - cdd) * (cxx - cdd) + cxd * cxd);
            const double longest = mean + spread, shortest = mean - spread;
            // Points lying along no one way: no line of the profile.
            if (!(longest > leastElongation * shortest))
                continue;
            double across = longest - cdd, up = cxd;
            if (std::fabs(across) + std::fabs(up) < 1e-18) {
                across = cxd;
                up = longest - cxx;
            }
            if (up < 0.0) {
                across = -across;
                up = -up;
            }
            // Going up, how far across (away from the eye) per metre up.
            if (up < flatInProfile * std::fabs(across))
                continue; // the level of a top or of the floor
            if (std::fabs(across) >= wallInProfile * up && (across > 0.0 || bothSides))
                ++arcs;
            else
                ++others;
        }
        // Round where most of the shoulders' profile runs as arcs, over a
        // good share of the width the tops hold (a round top's shoulders are
        // about as wide as its top; the few strays under a plate's top,
        // noise or mixed points at its edges, are no shoulder).
        if (arcs < fewestPoints || arcs < others || double(arcs) < leastShoulderShareOfTops * topsIn)
            return 0.0;
        return quantileOf(sizes, 0.5);
    }

} // namespace

bool planeWithHoles(const std::vector<Vector3d>& points, const Vector3d& eye, const Vector3d& looking, double away,
    double tolerance, Plane& plane)
{
    if (points.size() < std::size_t(fewestPoints) || !(away > 0.0) || !(tolerance > 0.0))
        return false;
    const Vector3d right = perpendicular(looking), up = cross(looking, right);
    const std::size_t step = std::max<std::size_t>(1, (points.size() + mostPointsLooked - 1) / mostPointsLooked);
    // Every point as the eye sees it, across the middle's ray at the
    // front's distance.
    std::vector<Seen> seen;
    seen.reserve(points.size() / step + 1);
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < points.size(); i += step) {
        const Vector3d w = points[i] - eye;
        const double along = dot(w, looking);
        if (!(along > 0.0))
            continue;
        const double x = dot(w, right) * away / along, y = dot(w, up) * away / along;
        seen.push_back({ int(i), x, y, along });
        xs.push_back(x);
        ys.push_back(y);
    }
    if (seen.size() < std::size_t(fewestPoints))
        return false;
    const double reach = std::min(
        { widestWindow, -quantileOf(xs, 0.05), quantileOf(xs, 0.95), -quantileOf(ys, 0.05), quantileOf(ys, 0.95) });
    if (!(reach > 0.0))
        return false;
    std::vector<Seen> window;
    for (const Seen& s : seen)
        if (std::hypot(s.x, s.y) <= reach)
            window.push_back(s);
    if (window.size() < std::size_t(fewestPoints))
        return false;
    // The points nearest the eye, one in each small cell of the view.
    std::unordered_map<std::int64_t, std::size_t> nearestIn;
    const double frontCell = frontCellShare * reach;
    for (std::size_t k = 0; k < window.size(); ++k) {
        const auto [at, added] = nearestIn.emplace(cellOf(window[k].x, window[k].y, frontCell), k);
        if (!added && window[k].along < window[at->second].along)
            at->second = k;
    }
    std::vector<Vector3d> front;
    for (const auto& [cell, k] : nearestIn)
        front.push_back(points[std::size_t(window[k].index)]);
    if (front.size() < 3)
        return false;
    std::sort(front.begin(), front.end(), [](const Vector3d& a, const Vector3d& b) {
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    });
    // The plane those hold most of with fewest before it.
    std::mt19937 random(136);
    std::uniform_int_distribution<std::size_t> pick(0, front.size() - 1);
    Vector3d bestNormal;
    double bestOffset = 0.0;
    int bestScore = 0;
    for (int g = 0; g < guesses; ++g) {
        const Vector3d a = front[pick(random)], b = front[pick(random)], c = front[pick(random)];
        const Vector3d n = cross(b - a, c - a);
        if (!(length(n) > 1e-12))
            continue;
        Vector3d normal = unit(n);
        if (dot(normal, eye - a) < 0.0)
            normal = normal * -1.0;
        if (std::fabs(dot(normal, looking)) < leastFacing)
            continue;
        const double offset = dot(normal, a);
        int score = 0;
        for (const Vector3d& p : front) {
            const double d = dot(normal, p) - offset;
            score += std::fabs(d) <= tolerance ? 1 : d > tolerance ? -3 : 0;
        }
        if (score > bestScore) {
            bestScore = score;
            bestNormal = normal;
            bestOffset = offset;
        }
    }
    if (bestScore < 3)
        return false;
    // Fitted to every point about the middle on it, a few times over; then
    // to the highest layer of them along its normal that holds a good share
    // of them: seen obliquely, a grating's bars show their sides under
    // their tops, which would pull a plane through all of them below the
    // tops.
    Vector3d normal = bestNormal;
    double offset = bestOffset, scatter = 0.0;
    std::vector<Vector3d> on;
    const auto fitTo = [&](double low, double high) {
        on.clear();
        for (const Seen& s : window) {
            const Vector3d& p = points[std::size_t(s.index)];
            const double d = dot(normal, p) - offset;
            if (d >= low && d <= high)
                on.push_back(p);
        }
        if (on.size() < std::size_t(fewestPoints))
            return false;
        Vector3d n;
        double o = 0.0;
        scatter = outlinedobject::planeScatter(on, &n, &o);
        if (dot(n, normal) < 0.0) {
            n = n * -1.0;
            o = -o;
        }
        normal = n;
        offset = o;
        return true;
    };
    const double wide = widestBandInTolerances * tolerance;
    for (int round = 0; round < 2; ++round)
        if (!fitTo(-wide, wide))
            return false;
    for (int round = 0; round < 2; ++round) {
        std::vector<int> bins(std::size_t(2.0 * wide / layerBin) + 1, 0);
        for (const Seen& s : window) {
            const double d = dot(normal, points[std::size_t(s.index)]) - offset;
            if (d >= -wide && d <= wide)
                ++bins[std::size_t((d + wide) / layerBin)];
        }
        // The highest layer that holds a good share of the densest: a
        // grating seen at a slant shows its bars' tops over their sides.
        const int count = int(bins.size());
        std::vector<int> sums(bins.size(), 0);
        for (int i = 0; i < count; ++i)
            for (int j = std::max(0, i - layerBins); j <= std::min(count - 1, i + layerBins); ++j)
                sums[std::size_t(i)] += bins[std::size_t(j)];
        const int most = *std::max_element(sums.begin(), sums.end());
        int best = int(std::max_element(sums.begin(), sums.end()) - sums.begin());
        for (int i = count - 1; i > best; --i) {
            const int here = sums[std::size_t(i)];
            const int bin = bins[std::size_t(i)];
            if (double(here) < highestLayerShare * double(most) || bin < bins[std::size_t(i - 1)]
                || (i + 1 < count && bin < bins[std::size_t(i + 1)]))
                continue;
            // A layer of its own, further over the densest than its noise
            // spreads.
            if (double(i - best) * layerBin < layerShareOfTolerance * tolerance || here < fewestPoints)
                continue;
            // ... with next to nothing over it: noise spreads both ways.
            const int layerHalf = int(layerShareOfTolerance * tolerance / layerBin);
            int within = 0, over = 0;
            for (int j = 0; j < count; ++j)
                (j > i + layerHalf ? over : j >= i - layerHalf ? within : j) += bins[std::size_t(j)];
            if (double(over) <= mostOverTheTops * double(within)) {
                best = i;
                break;
            }
        }
        const double level = -wide + (best + 0.5) * layerBin;
        const double half = layerShareOfTolerance * tolerance;
        if (!fitTo(level - half, level + half))
            return false;
    }
    // Seen obliquely, a grating shows the tops of its bars as a few points
    // over the sides under them, too few to make a layer of their own: the
    // densest layer lies in the sides, with far more points just over it
    // than under it (a plate's noise lies evenly about it). The plane is
    // then that of the highest point of each small part of the view, less
    // the noise, of which the highest take the most.
    {
        const double half = layerShareOfTolerance * tolerance;
        int over = 0, under = 0;
        for (const Seen& s : window) {
            const double d = dot(normal, points[std::size_t(s.index)]) - offset;
            over += d > half && d <= wide ? 1 : 0;
            under += d < -half && d >= -wide ? 1 : 0;
        }
        if (over > topsOverSidesShare * under && over >= int(topsShareOfLayer * double(on.size()))) {
            std::unordered_map<std::int64_t, std::pair<double, int>> highest;
            for (const Seen& s : window) {
                const double d = dot(normal, points[std::size_t(s.index)]) - offset;
                if (std::fabs(d) > wide)
                    continue;
                const auto [at, added] = highest.emplace(cellOf(s.x, s.y, frontCell), std::pair(d, s.index));
                if (!added && d > at->second.first)
                    at->second = { d, s.index };
            }
            std::vector<double> levels;
            for (const auto& [key, top] : highest)
                levels.push_back(top.first);
            const double level = levels.empty() ? 0.0 : quantileOf(levels, 0.5);
            std::vector<Vector3d> tops;
            for (const auto& [key, top] : highest)
                if (std::fabs(top.first - level) <= 0.5 * wide)
                    tops.push_back(points[std::size_t(top.second)]);
            Vector3d n;
            double o = 0.0;
            if (tops.size() >= std::size_t(fewestPoints) && outlinedobject::planeScatter(tops, &n, &o) > 0.0) {
                if (dot(n, normal) < 0.0) {
                    n = n * -1.0;
                    o = -o;
                }
                normal = n;
                offset = o - scatter;
            }
        }
    }
    // Seen face on enough, met by the middle's ray no further than the
    // points there, with next to nothing before it.
    const double facing = dot(normal, looking);
    if (std::fabs(facing) < leastFacing)
        return false;
    const double meets = (offset - dot(normal, eye)) / facing;
    // Where the middle meets the points was found among those about its
    // ray, which a surface seen obliquely brings nearer the eye.
    const double slant = std::sqrt(std::max(0.0, 1.0 - facing * facing)) / std::fabs(facing);
    if (!(meets > 0.0) || meets > away + (reach * slant + wide) / std::fabs(facing))
        return false;
    // Every part of the view holds some of its points, but for the parts
    // where something stands before it (a pipe lying on a grating beside
    // the middle), which are left out: at most a share of the parts, none
    // about the middle, which shows the plane first.
    struct Part {
        char holds = 0;
        int all = 0, before = 0;
    };
    std::unordered_map<std::int64_t, Part> cells;
    const double cell = reach / cellsAcrossWindow;
    int nearMiddle = 0, beforeNearMiddle = 0;
    plane.on.clear();
    constexpr char holdsIt = 1, showsBehind = 2;
    for (const Seen& s : window) {
        const Vector3d& p = points[std::size_t(s.index)];
        const double d = dot(normal, p) - offset;
        Part& part = cells[cellOf(s.x, s.y, cell)];
        ++part.all;
        part.before += d > wide ? 1 : 0;
        if (std::hypot(s.x, s.y) <= 0.5 * cell) {
            ++nearMiddle;
            beforeNearMiddle += d > wide ? 1 : 0;
        }
        if (std::fabs(d) <= tolerance) {
            part.holds |= holdsIt;
            plane.on.push_back(s.index);
        } else if (d < -wide)
            part.holds |= showsBehind;
    }
    if (double(beforeNearMiddle) > mostBefore * double(nearMiddle))
        return false;
    int before = 0, kept = 0, standing = 0, covered = 0, through = 0;
    for (const auto& [key, part] : cells) {
        if (double(part.before) > mostBefore * double(part.all)) {
            ++standing;
            continue;
        }
        before += part.before;
        kept += part.all;
        covered += (part.holds & holdsIt) != 0 ? 1 : 0;
        through += part.holds == (holdsIt | showsBehind) ? 1 : 0;
    }
    const int parts = int(cells.size()) - standing;
    if (double(standing) > mostStandingShare * double(cells.size()) || double(before) > mostBefore * double(kept))
        return false;
    if (parts < fewestCells || double(covered) < leastCoveredShare * double(parts))
        return false;
    plane.seenThrough = double(through) / double(covered);
    plane.normal = normal;
    plane.offset = offset;
    plane.scatter = scatter;
    // Small round tops (cables, thin lines) and tops seen at a grazing angle
    // (where the row's things hide all of each other but their tops) show
    // their shoulders only in a shallower profile.
    plane.roundAcross = 0.0;
    for (const double depthShare : profileDepthShares)
        if (plane.roundAcross == 0.0)
            plane.roundAcross = roundTopsAcross(points, window, normal, offset, looking, depthShare * tolerance);
    return true;
}

} // namespace perforatedplane
