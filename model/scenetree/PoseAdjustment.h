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

#include "math/Vector3.h"

#include <array>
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

    std::vector<Viewpoint> viewpoints;
    std::vector<TargetPoint> targets;

    // Adjusts the poses of the free viewpoints in place; answers false (the
    // poses as they came) when nothing can be adjusted or the normal
    // equations cannot be solved. iterations receives the steps taken.
    bool adjust(int maxIterations = 50, int* iterations = nullptr);
    // The root mean square of the residuals of every observation of a
    // target that a survey position or a second observation places.
    double rms() const;
};

// The rotation vector of a row-major rotation matrix, accurate down to the
// smallest angles and up to a half turn.
Vector3d rotationVectorOf(const double* rotation);
