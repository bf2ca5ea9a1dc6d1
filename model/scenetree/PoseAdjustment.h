#pragma once
// A least-squares adjustment of viewpoint poses over shared targets: the
// step that finishes a bundle adjustment whose passes have not settled.
//
// Each pass of the bundle adjustment registers one viewpoint at a time to
// the bundle of the others, so what the survey at the ends of a long
// corridor knows travels one viewpoint a pass along it. This adjustment
// moves every pose at once: Gauss-Newton with Levenberg-Marquardt damping on
// the six degrees of freedom of each free pose, every target that the survey
// does not fix taken at the mean of where the poses put it (its optimum for
// given poses, so the targets drop out of the normal equations).
//
// A pose maps a viewpoint's own coordinates p to R p + t. The adjustment
// minimises the sum over every observation of |R p + t - X|^2, X the survey
// position of a surveyed target and the mean of the observations otherwise.
//
// The normal equations reduced to the poses are block-sparse (two poses
// meet only where their viewpoints share a target) and are solved as such:
// a sparse LDL^T factorisation whose ordering is found once per adjustment.
//
// What the observations do not determine is held as it came, and says why:
// any step along a direction that nothing holds would lower the sum of
// squares by fitting the noise, and carry the viewpoint metres off.

#include "math/Vector3.h"

#include <array>
#include <functional>
#include <vector>

struct PoseAdjustment {
    struct Observation {
        int target; // index into targets
        Vector3d local; // in the viewpoint's own frame
    };
    // Why adjust() held a free pose, or part of it, as it came.
    enum class Held {
        No,
        // Neither the survey nor another viewpoint places any of its targets.
        Unplaced,
        // It shares targets only with viewpoints that, like it, reach
        // neither a surveyed target nor a fixed pose.
        Island,
        // What places its targets leaves it free to turn or shift: they lie
        // on one line or near it, or are one or two, or the group of
        // viewpoints it belongs to hangs on such targets. It keeps its pose
        // along the directions they leave free and is adjusted along the
        // others.
        Undetermined,
    };
    struct Viewpoint {
        std::array<double, 9> rotation; // row-major R
        Vector3d translation;
        bool fixed = false; // keeps its pose (the datum without a survey)
        std::vector<Observation> seen;
        Held held = Held::No; // set by adjust() for a pose that is not fixed
    };
    struct TargetPoint {
        bool surveyed = false;
        Vector3d position; // the survey's, for a surveyed target
    };

    // A step has settled the poses when it moves no target by more than this
    // share of the site's reach about its middle (at least a metre), wherever
    // the site lies in its frame.
    static constexpr double RelativeTolerance = 1e-10;
    // A direction of the free poses is held when a move along it that
    // carries their targets a metre changes the sum of squares by less than
    // a square millimetre: a turn counts by how far it carries the targets
    // of its viewpoint.
    static constexpr double UndeterminedStiffness = 1e-6;

    std::vector<Viewpoint> viewpoints;
    std::vector<TargetPoint> targets;
    // Asked before each step; true ends the adjustment where it stands.
    std::function<bool()> stop;

    // Adjusts the poses of the free viewpoints in place; answers false (the
    // poses as they came) when nothing can be adjusted, the normal equations
    // cannot be solved or no step lowers the sum of squares. iterations
    // receives the steps taken: only a step that lowered the sum of squares
    // counts, and none is taken once the poses have settled. A free pose
    // that nothing places, or that belongs to a group tied to nothing, keeps
    // the pose it came with and counts as fixed for the others; one that its
    // observations determine only in part keeps it along the directions they
    // leave free. Its held says which.
    bool adjust(int maxIterations = 50, int* iterations = nullptr);
    // The root mean square of the residuals of every observation of a
    // target that a survey position or a second observation places.
    double rms() const;
};

// The rotation vector of a row-major rotation matrix, accurate down to the
// smallest angles and up to a half turn.
Vector3d rotationVectorOf(const double* rotation);
