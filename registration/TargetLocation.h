#pragma once
// Target location in scanner scans: a predicted target (a Target whose pixel
// says roughly where it lies in the intensity image) is measured in the
// scan's intensities and 3D points round that pixel, and the measured target
// is added to the scan's main target list. The target type chooses the
// method:
//   0, 1, 3, 5  checkerboard-like targets: the patch locator on a window
//               sized from the target's physical size
//   2           sphere targets: region growing and a sphere fit of fixed
//               radius (SphereTargetSize is the diameter)
//   4           flat targets: a plane fit in a box (FlatTargetSize wide), the
//               centre on the ray through the predicted pixel
//
// Failures reach the user through the module's message function (text,
// kind: 0 error, 1 information), which main installs; until then the texts
// go to standard output.

#include "fitting/ModelFit.h"
#include "math/Vector3.h"

class ScanImage;
class ScannerScan;
class Target;

using TargetLocationMessageFunction = int (*)(const char* text, int kind);
// Installs the message function; null restores the console printer.
// Answers the previous one.
TargetLocationMessageFunction setTargetLocationMessageFunction(TargetLocationMessageFunction function);

// Where the plane and sphere fits send their progress: the function is
// called with the context after every reclassification, when the context is
// set (the 3D view's option dialog shows the numbers).
struct TargetFitReport {
    FitReportCallback callback = nullptr;
    void* context = nullptr;
};

// The window limit of the patch method. A call within 10 pixels of the
// previous call's pixel is a repeat: the first three repeats are limited to
// 20 pixels each way, later ones to 10; any other call to 40.
class PatchRepeatTracker {
public:
    int limitFor(int column, int row);

private:
    bool hasLast = false;
    int lastColumn = 0;
    int lastRow = 0;
    int repeats = 0;
};
// The tracker of the patch method, shared by every scan and caller.
PatchRepeatTracker& patchRepeatTracker();

// Locates the predicted target in the scan and adds the measured one to its
// main target list. Unless keepType, the target's type becomes `type`
// first. Null, without a message, when the scan is not a scanner scan with
// intensities or the type is not 0 to 5; null, with a message, when the
// target cannot be located; null when it has no name or the scan refuses it
// (a full list, or a name the user would not replace). Otherwise the scan's
// copy, its entity type set from the target type.
Target* locateTarget(
    Target& target, bool keepType, ScanImage* scan, int type, const TargetFitReport* fitReport = nullptr);

Target* locatePlaneTarget(ScannerScan& scan, const Target& target, const TargetFitReport* fitReport);
Target* locateSphereTarget(ScannerScan& scan, const Target& target, const TargetFitReport* fitReport);
Target* locatePatchTarget(const Target& target, ScannerScan& scan, int type);

// The centre of the sphere target seen at (column, row): grows the region of
// valid pixels round it within the sphere's reach and fits a sphere of the
// configured radius, widening the search once when the first fit allows.
// False when no sphere could be fitted (the fitting engine has shown why).
bool fitSphereCentre(ScanImage& image, int column, int row, const TargetFitReport* fitReport, Vector3d& centre);

// Finds the scan's listed targets again: each target of the main list whose
// type the locators handle is located afresh round its pixel and replaced by
// what was measured; one that is not found stays as it was. No messages.
struct AutoTargetCount {
    int listed = 0; // targets of a type the locators handle
    int found = 0;
};
AutoTargetCount locateListedTargets(ScannerScan& scan);
