#pragma once
// A lookup table sampled from a clamped cubic B-spline through a few control
// points (range, value). The scan file uses it to correct intensities by range;
// the table is indexed in steps of 0.01 of the control points' x.

#include <cstddef>
#include <vector>

class RangeCurve {
public:
    RangeCurve();
    virtual ~RangeCurve();

    // Copies the n control points (x, y, z each, 3 * n doubles), samples the
    // curve `sampleCount` times and fills a table of `sampleCount` entries:
    // entry i is the y of the first sample whose x exceeds i * 0.01, or 0.
    // False for a null point array.
    bool build(const double* points, int n, int sampleCount);

    // Table entry `index`; 0 outside the table.
    double valueAt(int index) const;

    int tableSize() const { return static_cast<int>(table.size()); }
    int sampleCount() const { return static_cast<int>(samples.size() / 3); }
    const double* sample(int i) const { return &samples[static_cast<size_t>(i) * 3]; }

    // Carried for the scan file, which sets and reads them itself.
    double scale = 1.0;
    double base = 0.0;

private:
    std::vector<double> controlPoints; // x, y, z per point
    std::vector<double> samples;       // x, y, z per sample
    std::vector<double> table;
};
