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

#include "math/Vector3.h"

#include <array>
#include <functional>
#include <vector>

struct PoseAdjustment {
    struct Observation {
        int target; // index into targets
        Vector3d local; // in the viewpoint's own frame
    };
    struct Viewpoint {
        std::array<double, 9> rotation; // row-major R
        Vector3d translation;
        bool fixed = false; // keeps its pose (the datum without a survey)
        std::vector<Observation> seen;
    };
    struct TargetPoint {
        bool surveyed = false;
        Vector3d position; // the survey's, for a surveyed target
    };

    // A step has settled the poses when it moves no target by more than this
    // share of the site's reach from its origin, or lowers the sum of
    // squares by no more than this share of it.
    static constexpr double RelativeTolerance = 1e-10;

    std::vector<Viewpoint> viewpoints;
    std::vector<TargetPoint> targets;
    // Asked before each step; true ends the adjustment where it stands.
    std::function<bool()> stop;

    // Adjusts the poses of the free viewpoints in place; answers false (the
    // poses as they came) when nothing can be adjusted, the normal equations
    // cannot be solved or no step lowers the sum of squares. iterations
    // receives the steps taken: only a step that lowered the sum of squares
    // counts, and none is taken once the poses have settled.
    bool adjust(int maxIterations = 50, int* iterations = nullptr);
    // The root mean square of the residuals of every observation of a
    // target that a survey position or a second observation places.
    double rms() const;
};

// The rotation vector of a row-major rotation matrix, accurate down to the
// smallest angles and up to a half turn.
Vector3d rotationVectorOf(const double* rotation);
