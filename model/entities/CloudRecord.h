#pragma once
// One scan's part of a cloud object: the cloud mask that selects the scan's
// pixels (attached to the scan's cloud list), the selection polygon handed
// down from the cloud object's area, and the statistics the 3D view's area
// selection fills in.

#include "math/List.h"
#include "math/Vector3.h"
#include "model/report/UnreadMarkup.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CloudMask;

// The pixels of a mask and their points in the scan's frame: an XYZim
// scan's point layer, else the cartesian image of a scanner scan. Empty
// when the mask's scan has neither.
struct MaskPixels {
    std::vector<std::pair<int, int>> pixels; // (row, column)
    std::vector<Vector3f> points;
};
MaskPixels cloudMaskPixels(CloudMask& mask);

class CloudRecord : public MyNode {
public:
    // Takes the mask (null: a record without a mask).
    explicit CloudRecord(CloudMask* mask = nullptr);
    // Deletes the mask, which leaves its scan's cloud list.
    ~CloudRecord() override;
    CloudRecord(const CloudRecord&) = delete;
    CloudRecord& operator=(const CloudRecord&) = delete;

    CloudMask* getMask() const { return mask.get(); }
    // A copy of the record with a mask of its own: the same pixels, the
    // same rectangle and steps, attached to the same scans.
    CloudRecord* copy() const;

    // The name of the scan node whose pixels the mask selects, as a model
    // report names it: the mask is attached to that scan when it loads.
    std::string scanName;
    // What the mask's element in the report held that the program does not
    // read; null for none. Copies take it along.
    std::unique_ptr<UnreadMarkup> kept;
    // The polygon slot.
    int polygonFlag = 0;
    std::vector<Vector3d> polygon;
    // Statistics: the number of valid points seen, their count and their
    // bounding corners.
    int validCount = 0;
    int statisticsPointCount = 0;
    Vector3d lowerCorner;
    Vector3d upperCorner;

private:
    std::unique_ptr<CloudMask> mask;
};
