#pragma once
// Pipes fitted from the groups of picks a bubble pick loop leaves: two picks
// along a pipe's surface give a line that is sampled in the scan; from each
// sample a walk across the pipe on both sides collects cross-section
// points; a cylinder fitted to them, optionally held to the standard size
// of the active pipe run, becomes a pipe of the model cut to the length
// between the picks, and its outline is drawn over the panorama.

#include "math/Vector3.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class BubbleViewer;
class PipeObject;
class ScanImage;

struct PipeProfile {
    int column = 0;
    int row = 0;
    Vector3d centre;
    std::vector<std::pair<int, int>> sideAPixels;
    std::vector<Vector3d> sideAPoints;
    std::vector<std::pair<int, int>> sideBPixels;
    std::vector<Vector3d> sideBPoints;
    int centreValid = 0;
};

// How a pipe run finds its standard size: the row chosen from the pipe
// tables (interactive: the user chooses, the fitted diameter offered;
// otherwise the row of the nominal size, without asking) and the outside
// diameter ("da") the row gives. An empty row name is a cancelled choice;
// no diameter is a row without "da".
struct BubbleStandardsLookup {
    std::function<std::string(BubbleViewer* viewer, double fittedDiameter, double nominalSize, bool interactive,
                              double* chosenDiameter)>
        chooseRow;
    std::function<std::optional<double>(BubbleViewer* viewer, const std::string& row, double chosenDiameter)>
        outsideDiameter;
};
// The lookup in use (the 3D view's pipe tables unless replaced); replacing
// it with an empty lookup restores those.
void setBubbleStandardsLookup(const BubbleStandardsLookup& lookup);

class BubblePipeFit {
public:
    BubblePipeFit(BubbleViewer* viewer1, int column1, int row1, BubbleViewer* viewer2, int column2, int row2);

    void collectProfiles(int step, double maxDistance);
    // Fits and adds the pipe to the model; the pipe made, else null.
    PipeObject* fitPipe(BubbleViewer* viewer, double* standardDiameter, double* nominalSize, int kind,
                        std::string* rowName);
    std::pair<int, int> profilePixel(int column, int row, double axial, const Vector3d& axis, BubbleViewer* viewer);
    int countFitPoints() const;

    int pick1Column, pick1Row;
    int pick2Column, pick2Row;
    double stepColumn = 0.0, stepRow = 0.0;
    double profileTolerance = 0.025;
    std::vector<PipeProfile> profiles;
    BubbleViewer* viewer1;
    BubbleViewer* viewer2;
};

// Moves (column, row) to the pixel whose scan point lies nearer the target,
// estimated from the angles; false when the first guess was kept.
bool refinePixel(ScanImage* scan, const Vector3d& target, int* column, int* row);
