#pragma once
// Simulated survey sites with known poses: targets spread over a plant
// area or along a corridor, scanner stations that see the targets within
// their range through seeded noise, and control on some targets. Each site
// gives the oracle's network of the same observations.

#include "BundleOracle.h"

#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RegistrationSupport.h"
#include "model/scenetree/SceneTreeState.h"
#include "targets/Target.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace simsite {

struct Station {
    std::string name;
    Eigen::Vector3d rotation; // rotation vector, station to site
    Eigen::Vector3d translation;
    std::vector<bundleoracle::Observation> seen; // noisy, in the station's frame
};

struct Site {
    std::vector<Station> stations;
    std::map<std::string, Eigen::Vector3d> truth; // every target
    std::map<std::string, Eigen::Vector3d> control; // the surveyed ones, exact

    // The oracle's network, every station starting at its true pose;
    // without control the first station is the datum.
    bundleoracle::Network network() const
    {
        bundleoracle::Network n;
        n.control = control;
        for (const Station& s : stations) {
            bundleoracle::Station o;
            o.seen = s.seen;
            o.rotation = bundleoracle::rotationFromVector(s.rotation);
            o.translation = s.translation;
            n.stations.push_back(o);
        }
        if (control.empty() && !n.stations.empty())
            n.stations.front().fixed = true;
        return n;
    }
};

// The site as the scene tree holds it: target positions, surveyed and
// observed, are single precision there. The least-squares optimum the
// registration can reach is that of these numbers.
inline Site asStored(Site site)
{
    // Through memory: GCC 12 at -O2 lets a vectorised double to float to
    // double round trip of a vector's three members pass unrounded.
    auto single = [](double v) {
        volatile float stored = float(v);
        return double(stored);
    };
    auto rounded
        = [&single](const Eigen::Vector3d& p) { return Eigen::Vector3d(single(p.x()), single(p.y()), single(p.z())); };
    for (auto& c : site.control)
        c.second = rounded(c.second);
    for (Station& s : site.stations)
        for (bundleoracle::Observation& o : s.seen)
            o.local = rounded(o.local);
    return site;
}

inline std::string targetName(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "T%03d", i);
    return text;
}

inline std::string stationName(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "S%02d", i);
    return text;
}

// What a station at (rotation, translation) sees of the named targets, with
// noise of sigma metres on every coordinate.
inline std::vector<bundleoracle::Observation> observe(const Eigen::Vector3d& rotation,
    const Eigen::Vector3d& translation, const std::map<std::string, Eigen::Vector3d>& truth,
    const std::vector<std::string>& names, double sigma, std::mt19937& random)
{
    std::normal_distribution<double> noise(0.0, sigma);
    const Eigen::Matrix3d back = bundleoracle::rotationFromVector(rotation).transpose();
    std::vector<bundleoracle::Observation> out;
    for (const std::string& name : names) {
        const Eigen::Vector3d local = back * (truth.at(name) - translation);
        out.push_back({ name, local + Eigen::Vector3d(noise(random), noise(random), noise(random)) });
    }
    return out;
}

struct PlantShape {
    int stations = 10;
    int targets = 40;
    double noise = 0.001; // metres, per coordinate
    unsigned seed = 1;
    double controlShare = 0.2; // of the targets; none gives a network without control
    double range = 25.0; // how far a station sees
    int minimumSeen = 6; // a station sees at least its nearest so many
};

// Targets over a square plant area whose side grows with the number of
// stations, stations on a jittered grid with any heading and a level within
// a few milliradians.
inline Site makePlant(const PlantShape& shape)
{
    std::mt19937 random(shape.seed);
    Site site;
    const int columns = int(std::ceil(std::sqrt(double(shape.stations))));
    const double spacing = 15.0;
    const double side = spacing * columns;
    std::uniform_real_distribution<double> across(0.0, side);
    std::uniform_real_distribution<double> height(0.3, 6.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::string> names;
    for (int i = 0; i < shape.targets; ++i) {
        names.push_back(targetName(i));
        site.truth[names.back()] = Eigen::Vector3d(across(random), across(random), height(random));
    }
    const int controlled = int(std::lround(shape.controlShare * shape.targets));
    for (int i = 0; i < controlled; ++i) {
        // Spread over the list, which is in random places anyway.
        const std::string& name = names[size_t(i * shape.targets / controlled)];
        site.control[name] = site.truth[name];
    }
    std::uniform_real_distribution<double> jitter(-0.3 * spacing, 0.3 * spacing);
    std::uniform_real_distribution<double> tilt(-0.003, 0.003);
    for (int v = 0; v < shape.stations; ++v) {
        Station s;
        s.name = stationName(v);
        const double x = spacing * (0.5 + v % columns) + jitter(random);
        const double y = spacing * (0.5 + v / columns) + jitter(random);
        s.translation = Eigen::Vector3d(x, y, 1.5);
        const Eigen::Matrix3d turned = Eigen::AngleAxisd(2.0 * M_PI * unit(random), Eigen::Vector3d::UnitZ())
            * Eigen::AngleAxisd(tilt(random), Eigen::Vector3d::UnitX())
            * Eigen::AngleAxisd(tilt(random), Eigen::Vector3d::UnitY()).toRotationMatrix();
        const Eigen::AngleAxisd axisAngle(turned);
        s.rotation = axisAngle.axis() * axisAngle.angle();
        std::vector<std::pair<double, std::string>> byDistance;
        for (const auto& t : site.truth)
            byDistance.emplace_back((t.second - s.translation).norm(), t.first);
        std::sort(byDistance.begin(), byDistance.end());
        std::vector<std::string> seen;
        for (size_t i = 0; i < byDistance.size(); ++i)
            if (byDistance[i].first < shape.range || int(i) < shape.minimumSeen)
                seen.push_back(byDistance[i].second);
        s.seen = observe(s.rotation, s.translation, site.truth, seen, shape.noise, random);
        site.stations.push_back(s);
    }
    return site;
}

struct CorridorShape {
    int stations = 20;
    double spacing = 15.0; // between stations along the corridor
    double targetSpacing = 6.0; // between targets along each wall
    double width = 4.0;
    double range = 18.0;
    double noise = 0.002;
    unsigned seed = 1;
    double controlLength = 12.0; // targets this far from either end are surveyed
};

// A long corridor: stations along its middle, targets on both walls, the
// control at its two ends only.
inline Site makeCorridor(const CorridorShape& shape)
{
    std::mt19937 random(shape.seed);
    Site site;
    const double length = shape.spacing * (shape.stations - 1);
    std::uniform_real_distribution<double> height(0.5, 3.5);
    std::uniform_real_distribution<double> along(-1.0, 1.0);
    int count = 0;
    for (double x = -5.0; x <= length + 5.0; x += shape.targetSpacing)
        for (int wall = 0; wall < 2; ++wall) {
            const std::string name = targetName(count++);
            const Eigen::Vector3d p(x + along(random), wall ? shape.width / 2 : -shape.width / 2, height(random));
            site.truth[name] = p;
            if (p.x() < shape.controlLength || p.x() > length - shape.controlLength)
                site.control[name] = p;
        }
    std::uniform_real_distribution<double> heading(-M_PI, M_PI);
    for (int v = 0; v < shape.stations; ++v) {
        Station s;
        s.name = stationName(v);
        s.translation = Eigen::Vector3d(shape.spacing * v, 0.0, 1.5);
        s.rotation = Eigen::Vector3d(0, 0, heading(random));
        std::vector<std::string> seen;
        for (const auto& t : site.truth)
            if (std::fabs(t.second.x() - s.translation.x()) < shape.range)
                seen.push_back(t.first);
        s.seen = observe(s.rotation, s.translation, site.truth, seen, shape.noise, random);
        site.stations.push_back(s);
    }
    return site;
}

// The sites of a plant of the size users scan: four targets a viewpoint,
// 2 mm of noise on every observed target, levelled scanners, a viewpoint
// of an area seeing 9 to 30 or so, one of a corridor 6 to 10 (the fewer, the
// weaker each link along it). An area has no survey: its first
// viewpoint is meant as the Registration Reference, standing at its true
// pose. A corridor is surveyed at both ends.
inline Site plantScaleArea(int stations, unsigned seed = 3)
{
    PlantShape shape;
    shape.stations = stations;
    shape.targets = 4 * stations;
    shape.noise = 0.002;
    shape.controlShare = 0.0;
    shape.range = 20.0;
    shape.minimumSeen = 9;
    shape.seed = seed;
    return makePlant(shape);
}

inline Site plantScaleCorridor(int stations, unsigned seed = 3)
{
    CorridorShape shape;
    shape.stations = stations;
    shape.targetSpacing = 7.5;
    shape.noise = 0.002;
    shape.seed = seed;
    return makeCorridor(shape);
}

// The largest distance between where the stations' poses and the
// optimum's put any observed target, over the stations that only (when
// given) marks. aligned first carries the stations by the rigid motion
// that fits them best to the optimum's, which a network without survey
// does not fix.
inline double farthestFromOptimum(const Site& site, const std::vector<RotVkNode*>& stations,
    const bundleoracle::Solution& best, bool aligned = false, const std::vector<bool>& only = {})
{
    std::vector<Eigen::Vector3d> from;
    std::vector<Eigen::Vector3d> to;
    for (size_t s = 0; s < stations.size(); ++s) {
        if (!only.empty() && !only[s])
            continue;
        const Vector3d r = stations[s]->getRotation();
        const Vector3d t = stations[s]->getTranslation();
        const Eigen::Matrix3d rotation = bundleoracle::rotationFromVector(Eigen::Vector3d(r.x, r.y, r.z));
        for (const bundleoracle::Observation& o : site.stations[s].seen) {
            from.push_back(rotation * o.local + Eigen::Vector3d(t.x, t.y, t.z));
            to.push_back(best.rotations[s] * o.local + best.translations[s]);
        }
    }
    Eigen::Matrix4d frame = Eigen::Matrix4d::Identity();
    if (aligned && !from.empty()) {
        Eigen::Matrix3Xd a(3, Eigen::Index(from.size()));
        Eigen::Matrix3Xd b(3, Eigen::Index(to.size()));
        for (size_t i = 0; i < from.size(); ++i) {
            a.col(Eigen::Index(i)) = from[i];
            b.col(Eigen::Index(i)) = to[i];
        }
        frame = Eigen::umeyama(a, b, false);
    }
    double largest = 0.0;
    for (size_t i = 0; i < from.size(); ++i)
        largest = std::max(
            largest, (frame.topLeftCorner<3, 3>() * from[i] + frame.topRightCorner<3, 1>() - to[i]).norm());
    return largest;
}

inline Target makeTarget(const std::string& name, const Eigen::Vector3d& position)
{
    Target t;
    t.name = name;
    t.position = Vector3f(float(position.x()), float(position.y()), float(position.z()));
    return t;
}

// A scan node under parent holding the targets (in parent's frame), with a
// browser item of a type.
template <class ItemMaker>
ImageNode* addTargetNode(RotVkNode* parent, const std::string& name, const std::vector<bundleoracle::Observation>& seen,
    ItemMaker& item, int type = 103)
{
    auto* node = new ImageNode(parent->getView(), parent, "ImageNode");
    node->setName(name.c_str());
    node->setTreeObject(item(type));
    for (const bundleoracle::Observation& o : seen)
        node->getTargetMap().insert(makeTarget(o.name, o.local));
    node->setTargetsGathered(true);
    return node;
}

// The site in a multi-model world view, as a user's project has it before
// registration: the control in a survey data node under the Survey
// viewpoint, each station a viewpoint at the zero pose with one scan node
// holding what it saw. item(type) makes a browser item of a type. first,
// when given, is an existing viewpoint that takes the first station.
template <class ItemMaker>
std::vector<RotVkNode*> buildSiteTree(const Site& site, RotVkNode& world, ItemMaker item, RotVkNode* first = nullptr)
{
    RotVkNode* surveyViewpoint = world.getViewpoints(ViewpointSet::All).front();
    surveyViewpoint->setTreeObject(item(SurveyViewpointItem));
    if (!site.control.empty()) {
        std::vector<bundleoracle::Observation> control;
        for (const auto& c : site.control)
            control.push_back({ c.first, c.second });
        addTargetNode(surveyViewpoint, "survey", control, item, SurveyDataItem);
    }
    std::vector<RotVkNode*> out;
    for (const Station& station : site.stations) {
        RotVkNode* v = first;
        if (v) {
            first = nullptr;
            v->setName(station.name.c_str());
        } else {
            v = new RotVkNode(world.getView(), &world, "ViewNode");
            v->setName(station.name.c_str());
        }
        v->setTreeObject(item(RegisteredViewpointItem));
        addTargetNode(v, station.name + "_scan", station.seen, item);
        out.push_back(v);
    }
    return out;
}

// How a bundle adjustment's result compares with the oracle's: the RMS of
// the observations with every free target at the mean of where the
// stations put it (what the adjustment itself reports), and the largest
// distance between where the result and the oracle put a station's target.
struct Comparison {
    double rms = 0.0;
    double oracleRms = 0.0;
    double poseDistance = 0.0; // from the oracle, metres
    double truthDistance = 0.0; // of the result from the true poses
    double oracleTruthDistance = 0.0; // of the oracle from the true poses
};

inline Comparison compare(const Site& site, const std::vector<RotVkNode*>& stations, const bundleoracle::Solution& best)
{
    const bundleoracle::Network network = site.network();
    std::vector<Eigen::Matrix3d> rotations;
    std::vector<Eigen::Vector3d> translations;
    for (const RotVkNode* node : stations) {
        const Vector3d r = node->getRotation();
        const Vector3d t = node->getTranslation();
        rotations.push_back(bundleoracle::rotationFromVector(Eigen::Vector3d(r.x, r.y, r.z)));
        translations.push_back(Eigen::Vector3d(t.x, t.y, t.z));
    }
    std::map<std::string, Eigen::Vector3d> points = network.control;
    std::map<std::string, std::pair<Eigen::Vector3d, int>> sums;
    for (size_t s = 0; s < stations.size(); ++s)
        for (const bundleoracle::Observation& o : network.stations[s].seen)
            if (!network.control.count(o.name)) {
                auto& sum = sums.emplace(o.name, std::make_pair(Eigen::Vector3d::Zero().eval(), 0)).first->second;
                sum.first += rotations[s] * o.local + translations[s];
                ++sum.second;
            }
    for (const auto& sum : sums)
        points[sum.first] = sum.second.first / double(sum.second.second);

    Comparison out;
    out.rms = bundleoracle::networkRms(network, rotations, translations, points);
    out.oracleRms = best.rms;
    if (network.control.empty()) {
        // Without control any rigid motion of the whole network fits as
        // well: the result is compared in the oracle's frame.
        std::vector<Eigen::Vector3d> from;
        std::vector<Eigen::Vector3d> to;
        for (size_t s = 0; s < stations.size(); ++s)
            for (const bundleoracle::Observation& o : network.stations[s].seen) {
                from.push_back(rotations[s] * o.local + translations[s]);
                to.push_back(best.rotations[s] * o.local + best.translations[s]);
            }
        Eigen::Matrix3Xd a(3, Eigen::Index(from.size()));
        Eigen::Matrix3Xd b(3, Eigen::Index(to.size()));
        for (size_t i = 0; i < from.size(); ++i) {
            a.col(Eigen::Index(i)) = from[i];
            b.col(Eigen::Index(i)) = to[i];
        }
        const Eigen::Matrix4d frame = Eigen::umeyama(a, b, false);
        for (size_t s = 0; s < stations.size(); ++s) {
            rotations[s] = frame.topLeftCorner<3, 3>() * rotations[s];
            translations[s] = frame.topLeftCorner<3, 3>() * translations[s] + frame.topRightCorner<3, 1>();
        }
    }
    for (size_t s = 0; s < stations.size(); ++s) {
        const Eigen::Matrix3d truth = bundleoracle::rotationFromVector(site.stations[s].rotation);
        for (const bundleoracle::Observation& o : network.stations[s].seen) {
            const Eigen::Vector3d result = rotations[s] * o.local + translations[s];
            const Eigen::Vector3d oracle = best.rotations[s] * o.local + best.translations[s];
            const Eigen::Vector3d real = truth * o.local + site.stations[s].translation;
            out.poseDistance = std::max(out.poseDistance, (result - oracle).norm());
            out.truthDistance = std::max(out.truthDistance, (result - real).norm());
            out.oracleTruthDistance = std::max(out.oracleTruthDistance, (oracle - real).norm());
        }
    }
    return out;
}

} // namespace simsite
