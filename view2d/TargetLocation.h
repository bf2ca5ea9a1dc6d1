#pragma once
// Locating a survey target at a picked pixel of a scanner scan's intensity
// image, by the kind of target chosen: a checkerboard found in a box of the
// target's apparent size and laid onto the plane fitted there, the pick
// itself on that plane, a sphere fitted about the pick, or a centre fit.
// The 2D window and the bubble views both name targets this way; what each
// does with a located target is its own.

#include <functional>
#include <utility>
#include <vector>

class ScannerScan;
class Target;
class twoDrawClass_c;

struct TargetPickLocator {
    ScannerScan* scan = nullptr;
    // The kind the window or view is set to: 0 and 1 checkerboards of
    // either polarity, 2 centre fit, 3 the pick itself, 4 sphere.
    int targetType = 1;
    // Where a target was found, for the window to mark; may be null.
    std::vector<std::pair<int, int>>* marks = nullptr;
    // A 2D window whose 3D view turns to look at a sphere's seed; may be null.
    twoDrawClass_c* window = nullptr;
    // The centre fit; without one that kind finds nothing.
    std::function<Target(Target&)> locateCentre;
    // Keeps a located target that has a name (not for the centre fit,
    // which keeps its own).
    std::function<void(Target&)> store;
};

// The target located about the pick's pixel; a default target (flags 0)
// when none was found. With useOwnType 0 the pick takes the locator's kind;
// otherwise the pick's own kind chooses the checkerboard's polarity.
Target locateTargetAtPixel(const TargetPickLocator& locator, Target& pick, int useOwnType, double size);

// Keeps a located target in the scan's main list, its entity type that of
// its kind, and marks the scan modified; the kept record, or null.
Target* keepLocatedTarget(ScannerScan& scan, const Target& located);
