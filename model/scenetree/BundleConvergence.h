#pragma once
// When a bundle adjustment has settled. Each pass hands in how far it moved
// the poses: the largest displacement, over every registered viewpoint, of
// one of its targets (metres). The passes close in on their fixed point
// about geometrically, each moving the poses by a nearly constant share q
// of the pass before, so a pass that moved them by m leaves about
// m q / (1 - q) still to go. The adjustment has settled once that
// estimate, with q the largest such share within the last Window passes, is
// below SettledDistance. The window is long enough that the quick shrinking
// of the first passes, before only the slow directions are left, does not
// pass for the tail. A deviation (how well the targets fit) says nothing of
// the kind: it can stand still while the poses still travel by millimetres
// a pass along a weakly held direction.

#include <deque>

class BundleConvergence {
public:
    static constexpr int Window = 8;
    static constexpr double SettledDistance = 0.0002; // metres still to go
    // Below this the passes only shuffle rounding (target positions are
    // single precision): a window of such moves has settled whatever its q.
    static constexpr double RoundingMove = 0.000002;

    // Keeps movement among the last Window; true once Window are held and
    // the poses are within SettledDistance of where the passes lead.
    bool converged(double movement);
    // The estimate of how far the poses still have to go (metres); infinite
    // while fewer than Window passes are held or the moves do not shrink.
    double remaining() const;
    void reset() { moves.clear(); }

private:
    std::deque<double> moves;
};
