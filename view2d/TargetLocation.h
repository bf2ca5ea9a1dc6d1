#pragma once
// Locating a survey target at a picked pixel of a scanner scan's intensity
// image, by the kind of target chosen: a checkerboard found in a box of the
// target's apparent size and laid onto the plane fitted there, the pick
// itself on that plane, a sphere fitted about the pick, or a centre fit of
// the intensities about the pick laid onto the plane fitted there.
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
    // Keeps a located target that has a name.
    std::function<void(Target&)> store;
};

// The target located about the pick's pixel; a default target (flags 0)
// when none was found. With useOwnType 0 the pick takes the locator's kind;
// otherwise the pick's own kind chooses the checkerboard's polarity.
Target locateTargetAtPixel(const TargetPickLocator& locator, Target& pick, int useOwnType, double size);

// The centre fit about a predicted pixel: a window about it (sized by the
// scanner's settings) gives a plane of its points and, from its normalised
// intensities, the target's centre, which is laid onto the plane; the
// located target has the kind targetType and the predicted one's name. A
// default target (flags 0) when none was found; marks, when given, gets the
// centre's pixel.
Target locateTargetCentreInScan(ScannerScan& scan, Target& predicted, int targetType,
                                std::vector<std::pair<int, int>>* marks);

// Keeps a located target in the scan's main list, its entity type that of
// its kind, and marks the scan modified; the kept record, or null.
Target* keepLocatedTarget(ScannerScan& scan, const Target& located);
