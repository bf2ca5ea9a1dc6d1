#pragma once
// When a bundle adjustment has settled. Each pass hands in its deviation;
// once five are held, the principal axis of the points (deviation, pass)
// tells how fast the deviation still changes, and the adjustment has
// settled when that is less than 0.04 mm per pass, whichever way it goes.

#include <deque>

class BundleConvergence {
public:
    static constexpr int Window = 5;
    static constexpr double SettledChange = 0.00004; // metres per pass

    // Keeps value among the last Window deviations; true once Window are
    // held and they have settled.
    bool converged(double value);
    void reset() { values.clear(); }

private:
    std::deque<double> values;
};
