// The ScanImage operations as a scanner scan file answers them. Pixel
// accessors answer 0 (or the documented value) outside the image or when a
// layer or provider is missing; they never fail.
#include "scanfiles/ScanFile.h"

#include "targets/Target.h"

// Answers questions about pixels, points and pose from two line layers, intensity and range, and
// from three member-function pointers (point, range, second intensity) that may be null. A column
// is a line of a layer and a row a position along it. A flat index runs across the columns first,
// so index % lineCount is the column and index / lineCount the row. Several operations have no
// work to do at this level and only give a fixed answer.
int ScanFile::getScanType() const
{
    return 1;
}

int ScanFile::getWidth() const
{
    return width;
}

int ScanFile::getHeight() const
{
    return height;
}

const uint16_t* ScanFile::getIntensityData() const
{
    return nullptr; // the layers are not one contiguous array
}

const uint16_t* ScanFile::getRangeData() const
{
    return nullptr;
}

// Takes the row first, unlike the point, intensity and range accessors, which take the column
// first.
bool ScanFile::isPixelValid(int row, int column) const
{
    return combinedMask.testBit(row, column) != 0;
}

bool ScanFile::getPoint(int column, int row, Vector3d& out)
{
    // Seeded from the caller's value, so a pixel the float overload turns down comes back as it
    // went in, rounded to single precision.
    Vector3f point(out);
    getPoint(column, row, point);
    out = Vector3d(point);
    return true;
}

bool ScanFile::getPoint(int index, Vector3f& out)
{
    // With 100 lines, index 250 becomes column 50, row 2. The upper bound of the row is left to
    // the overload called below.
    const int lines = range.lineCount;
    if (lines <= 0 || index < 0)
        return false;
    return getPoint(index % lines, index / lines, out);
}

bool ScanFile::getPoint(int column, int row, Vector3f& out)
{
    if (column < 0 || row < 0 || column >= intensity.lineCount || row >= intensity.lineLength)
        return false;
    if (!pointProvider)
        return false;
    return (this->*pointProvider)(static_cast<float>(column), static_cast<float>(row), out);
}

bool ScanFile::getPoint(float column, float row, Vector3f& out)
{
    // Written as a negated "inside" test so that a NaN coordinate, for which every comparison is
    // false, is refused too.
    if (!(column >= 0.0f && row >= 0.0f && column < intensity.lineCount && row < intensity.lineLength))
        return false;
    if (!pointProvider)
        return false;
    return (this->*pointProvider)(column, row, out);
}

bool ScanFile::isPositionInImage(float x, float y, int)
{
    return x >= 0.0f && y >= 0.0f && x < intensity.lineCount && y < intensity.lineLength;
}

bool ScanFile::hasRange() const
{
    return hasRangeFlag != 0;
}

bool ScanFile::hasIntensity() const
{
    return hasIntensityFlag != 0;
}

bool ScanFile::hasXYZ() const
{
    return hasXYZFlag != 0;
}

uint16_t ScanFile::getIntensity(int column, int row)
{
    return intensity.get(column, row);
}

uint16_t ScanFile::getIntensity(int index)
{
    return intensity.getByIndex(index);
}

uint16_t ScanFile::getSecondIntensity(int column, int row)
{
    if (!intensityProvider)
        return 0;
    return (this->*intensityProvider)(column, row);
}

// Works from the two layers directly and does not go through intensityProvider as the column and
// row overload does.
uint16_t ScanFile::getSecondIntensity(int index)
{
    return intensity.rangeScaledIntensityByIndex(index, range);
}

uint16_t ScanFile::getRangeRaw(int column, int row)
{
    return range.get(column, row);
}

uint16_t ScanFile::getRangeRaw(int index)
{
    return range.getByIndex(index);
}

double ScanFile::getRange(int index)
{
    // A bad index is passed on as pixel (-1, -1), so the range provider decides the answer for
    // "outside"; without a provider it is 0.00001.
    const int lines = range.lineCount;
    if (lines <= 0 || index < 0)
        return getRange(-1, -1);
    return getRange(index % lines, index / lines);
}

double ScanFile::getRange(int column, int row)
{
    if (!rangeProvider)
        return 0.00001;
    return (this->*rangeProvider)(column, row);
}

void ScanFile::computeIntensityLimits(int)
{
}

// The angle from one row to the next, not that of the whole image: imageToRawPixel uses the same
// product as its row step. A subsample of 2 and a step of 0.5 give 1.0.
double ScanFile::getAngularSpan()
{
    return rowSubsample * static_cast<double>(elevationStepDeg);
}

bool ScanFile::hasScannerPose() const
{
    return hasScannerPoseFlag != 0;
}

// Without a pose the answer is the zero vector, which a real position could equal too;
// hasScannerPose tells the two apart.
void ScanFile::getScannerPosition(Vector3d& out) const
{
    if (!hasScannerPoseFlag) {
        out = Vector3d(0, 0, 0);
        return;
    }
    out = Vector3d(scannerPosition[0], scannerPosition[1], scannerPosition[2]);
}

void ScanFile::getScannerOrientation(Vector3d& out) const
{
    if (!hasScannerPoseFlag) {
        out = Vector3d(0, 0, 0);
        return;
    }
    out = Vector3d(scannerOrientation[0], scannerOrientation[1], scannerOrientation[2]);
}

void ScanFile::clearPartials()
{
}

int ScanFile::getNumPartials() const
{
    return 1;
}

int ScanFile::applyRangeMixedPixelFilter(float, int, int, int, int, int, bool, int)
{
    return 0; // the scanner scan object runs it partial by partial
}

int ScanFile::exportPicture(int)
{
    return -1;
}

// Calls computePoint directly and passes its result on. The output is overwritten even when that
// result is false, so use it only after true.
bool ScanFile::getPointDouble(int column, int row, Vector3d& out)
{
    Vector3f point;
    const bool result = computePoint(column, row, point);
    out = Vector3d(point);
    return result;
}

void ScanFile::setPixelValid(int, int)
{
}

bool ScanFile::findNearbyTarget(int, Target&)
{
    return false; // the scanner scan object matches targets
}

// First and end are equal in both directions, which describes an empty region.
void ScanFile::getActiveRegion(int& firstColumn, int& firstRow, int& endColumn, int& endRow)
{
    firstColumn = 0;
    firstRow = 0;
    endColumn = 0;
    endRow = 0;
}
