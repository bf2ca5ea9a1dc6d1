/*
 * Supplies the fallback behaviour of a scan, for scan kinds to override where they can do better.
 * The defaults do nothing or give an empty answer such as false, zero or null, except for a few
 * built on other virtual methods: getRange uses getRangeRaw, getPointDouble and computePoint use
 * the float getPoint, and volumeClipPixel uses deletePixel. Overriding one of those therefore
 * changes the default that calls it.
 */
#include "scanimage/ScanImage.h"

#include "math/Strings.h"
#include "platform/Paths.h"

ScanImage::ScanImage() = default;

ScanImage::ScanImage(const ScanImage& other) = default;

// Copies field by field, so a field added to the class has to be added here too; the defaulted
// copy constructor picks it up by itself.
ScanImage& ScanImage::operator=(const ScanImage& other)
{
    intensityHigh = other.intensityHigh;
    intensityLow = other.intensityLow;
    rangeHigh = other.rangeHigh;
    rangeLow = other.rangeLow;
    sourceKind = other.sourceKind;
    fileName = other.fileName;
    filePath = other.filePath;
    return *this;
}

ScanImage::~ScanImage() = default;

bool ScanImage::isScannerScan() const { return sourceKind == SourceScannerFile; }
bool ScanImage::isXYZimScan() const { return sourceKind == SourceImageFile; }
int ScanImage::getScanType() const { return 0; }
bool ScanImage::getPoint(int, int, Vector3d&) { return false; }
bool ScanImage::getPoint(int, int, Vector3f&) { return false; }
bool ScanImage::isPositionInImage(float, float, int) { return false; }

double ScanImage::getRange(int index)
{
    // Converts raw millimetres to metres: 12345 becomes 12.345.
    return getRangeRaw(index) * 0.001;
}

double ScanImage::getRange(int column, int row)
{
    return getRangeRaw(column, row) * 0.001;
}

int ScanImage::exportPicture(int) { return -1; }

bool ScanImage::getPointDouble(int column, int row, Vector3d& out)
{
    // The point passes through floats, so the result has only float precision unless a scan kind
    // overrides this. On failure, out is left unchanged.
    Vector3f p;
    if (!getPoint(column, row, p))
        return false;
    out = Vector3d(p.x, p.y, p.z);
    return true;
}

bool ScanImage::computePoint(int column, int row, Vector3f& out)
{
    return getPoint(column, row, out);
}

double ScanImage::getRowAngle(int) { return 0.0; }
void ScanImage::setPixelValid(int, int) {}
void ScanImage::deletePixel(int, int) {}

void ScanImage::volumeClipPixel(int row, int column)
{
    deletePixel(row, column);
}

void ScanImage::resetVolumeClipMask() {}
void ScanImage::resetMask(int) {}
void ScanImage::syncMaskColumn(int) {}
int ScanImage::syncMasks() { return 0; }
ImageMask* ScanImage::getImageMask(int, bool) { return nullptr; }
ImageMask* ScanImage::findImageMask(int) { return nullptr; }
bool ScanImage::findNearbyTarget(int, Target&) { return false; }
bool ScanImage::hasImageMask(int) { return false; }

void ScanImage::getActiveRegion(int& column0, int& row0, int& column1, int& row1)
{
    // All four are set, so that a caller never reads an unset corner.
    column0 = row0 = column1 = row1 = 0;
}

const ImageMask* ScanImage::getValidityMask() const { return nullptr; }

bool ScanImage::setSourceKind(int kind)
{
    if (kind != SourceScannerFile && kind != SourceImageFile)
        return false;
    sourceKind = kind;
    return true;
}

void ScanImage::setFilePath(const std::string& path)
{
    filePath = path;
    fileName = scanStrings::getFolderAndFileName(path);
}

void ScanImage::resetLimits()
{
    // filePath is left as it was, so after a reset it can be set while fileName is empty.
    sourceKind = SourceNotSet;
    fileName.clear();
    intensityHigh = 65535;
    intensityLow = 0;
    rangeHigh = 64535;
    rangeLow = 800;
}

std::string replaceExtension(const std::string& path, const std::string& extension)
{
    return orv::platform::changeExtension(path, extension);
}
