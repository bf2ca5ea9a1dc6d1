/*
 * Holds a scan in memory as row-major layers of intensity, range and points that share one pixel
 * index, row * width + column. Allocation and copying build new layers first and then set the
 * header to match, and the accessors check that header's size before they read. Rectangular
 * partials limit the filter and the statistics to parts of the image, and an empty list stands for
 * all of it. Pixels are ruled out by clearing bits in separate masks, which syncMasks then gathers
 * into the combined mask that isPixelValid consults.
 */
#include "scanimage/XYZim.h"

#include "math/DeviationTest.h"
#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanStatus.h"
#include "services/MessageKind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <new>
#include <sstream>

namespace {

// At least one element is allocated, so an empty image still gets a non-null pointer and null
// means nothing but a failed allocation. The elements are cleared bytewise, so T must be a type
// for which all zero bytes are a proper value.
template <class T>
T* newZeroed(long long n)
{
    T* p = new (std::nothrow) T[n > 0 ? n : 1];
    if (p)
        std::memset(static_cast<void*>(p), 0, sizeof(T) * (n > 0 ? n : 1));
    return p;
}

// A missing source layer counts as success and leaves target as it was, so callers set target to
// null beforehand. False therefore means that memory ran out.
template <class T>
bool copyLayer(T*& target, const T* source, long long n)
{
    if (!source)
        return true;
    target = new (std::nothrow) T[n > 0 ? n : 1];
    if (!target)
        return false;
    std::memcpy(static_cast<void*>(target), source, sizeof(T) * n);
    return true;
}

// The signed angle about the y axis from the horizontal direction d to the z
// axis, in degrees (for d = (sin a, 0, cos a) it is -a): the y component of
// the rotation that takes d onto z and keeps y fixed. A direction the solver
// refuses (a zero vector) gives 0.
double angleToZAboutY(const Vector3d& d)
{
    double rotation[3] = {0.0, 0.0, 0.0};
    rotationFromVectorPairs(d, Vector3d(0, 0, 1), Vector3d(0, 1, 0), Vector3d(0, 1, 0), rotation);
    return rotation[1] * 180.0 / M_PI;
}

} // namespace

XYZim::XYZim()
{
    header.setDefaults();
    combinedMask.create(nullptr, DrawMask, 0, 0);
    rangeHigh = 8000;
    rangeLow = 1000;
    // The callback is shared by all images, so one that is already installed is kept.
    if (!xyzimMessageCallback)
        xyzimMessageCallback = defaultScanMessage;
}

XYZim::~XYZim()
{
    clear();
}

// Nulling the pointers lets this run repeatedly and makes the accessors report a missing layer.
// displayLayer is reset but not deleted here.
void XYZim::freeLayers()
{
    delete[] intensity;
    delete[] range;
    delete[] xyz;
    delete[] extra;
    intensity = range = extra = nullptr;
    xyz = nullptr;
    displayLayer = nullptr;
}

void XYZim::deleteMasks()
{
    masks.deleteAll(true);
}

void XYZim::deletePartials()
{
    partials.deleteAll(true);
}

// Returns the image to the empty state that allocateImage starts from. Of the header, just the
// size and the layer flags are reset here; position, orientation and the other fields keep their
// values.
void XYZim::clear()
{
    fileByteOrder = -1;
    deletePartials();
    freeLayers();
    std::fill(std::begin(activeRegion), std::end(activeRegion), 0);
    header.width = 0;
    header.height = 0;
    header.hasIntensity = header.hasRange = header.hasXYZ = 0;
    deleteMasks();
    combinedMask.clear();
    detachClouds();
    fileName.clear();
}

// Cuts the links from clouds back to this image's host, so that they do not go on pointing at it
// after clear or destruction. A link to a different scan is left alone, and without a cloudHost no
// link is touched.
void XYZim::detachClouds()
{
    for (ListNode<CloudMask>* node = cloudMasks.head; node; node = node->next) {
        CloudMask* cloud = node->item;
        if (!cloud || !cloudHost)
            continue;
        if (cloud->xyzimScan == cloudHost)
            cloud->xyzimScan = nullptr;
        if (cloud->scannerScan == cloudHost)
            cloud->scannerScan = nullptr;
    }
    cloudMasks.clear();
}

// The old content goes first, so a failed call leaves an empty image and not the previous one. A
// negative size takes the same path as failed memory and reports the same status.
bool XYZim::allocateImage(int width, int height, bool withIntensity, bool withRange, bool withXYZ)
{
    clear();
    // The product is formed in 64 bits, since 50000 x 50000 = 2500000000 would overflow a 32-bit
    // int.
    long long n = static_cast<long long>(width) * height;
    bool ok = width >= 0 && height >= 0;
    if (ok && withIntensity)
        ok = (intensity = newZeroed<uint16_t>(n)) != nullptr;
    if (ok && withRange)
        ok = (range = newZeroed<uint16_t>(n)) != nullptr;
    if (ok && withXYZ)
        ok = (xyz = newZeroed<Vector3f>(n)) != nullptr;
    if (ok)
        ok = combinedMask.create(fileName.empty() ? nullptr : fileName.c_str(), DrawMask, width, height);
    // Whichever step failed, clear releases the layers that were already obtained.
    if (!ok) {
        clear();
        status = ScanNoMemory;
        xyzimMessage(scanStatusText(ScanNoMemory), MessageError);
        return false;
    }
    // The header is filled in last, so it does not announce a size or layer that could not be
    // allocated.
    header.width = width;
    header.height = height;
    header.hasIntensity = withIntensity;
    header.hasRange = withRange;
    header.hasXYZ = withXYZ;
    activeRegion[0] = activeRegion[1] = 0;
    activeRegion[2] = width;
    activeRegion[3] = height;
    return true;
}

// Makes a deep copy. All layer copies are obtained before anything here is replaced; if one fails,
// the new copies are released and this image is emptied with ScanNoMemory, so its former content
// is lost.
void XYZim::assignFrom(const XYZim& other)
{
    if (this == &other)
        return;
    const long long n = static_cast<long long>(other.header.width) * other.header.height;
    uint16_t* newIntensity = nullptr;
    uint16_t* newRange = nullptr;
    uint16_t* newExtra = nullptr;
    Vector3f* newXyz = nullptr;
    if (!copyLayer(newIntensity, other.intensity, n) || !copyLayer(newRange, other.range, n)
        || !copyLayer(newExtra, other.extra, n) || !copyLayer(newXyz, other.xyz, n)) {
        // Copies that were not reached are still null, and delete[] on null does nothing.
        delete[] newIntensity;
        delete[] newRange;
        delete[] newExtra;
        delete[] newXyz;
        clear();
        status = ScanNoMemory;
        xyzimMessage(scanStatusText(ScanNoMemory), MessageError);
        return;
    }
    header = other.header;
    fileByteOrder = other.fileByteOrder;
    status = other.status;
    // The old layers must go before the members take the new pointers, otherwise their memory
    // would be lost.
    freeLayers();
    intensity = newIntensity;
    range = newRange;
    xyz = newXyz;
    if (newExtra) {
        extra = newExtra;
        extraLimits[0] = other.extraLimits[0];
        extraLimits[1] = other.extraLimits[1];
        intensityHigh = other.intensityHigh;
        intensityLow = other.intensityLow;
    }
    if (other.masks.count > 0) {
        deleteMasks();
        for (ListNode<ImageMask>* node = other.masks.head; node; node = node->next)
            masks.addTail(new ImageMask(*node->item));
        combinedMask = other.combinedMask;
    }
    deletePartials();
    // New partial objects are made, so later changes to one image's list do not reach the other.
    for (ListNode<XYZimPartial>* node = other.partials.head; node; node = node->next)
        partials.addTail(new XYZimPartial(*node->item));
    int c0, r0, c1, r1;
    // The cast is needed because getActiveRegion is not declared const, although it merely reads
    // the image.
    const_cast<XYZim&>(other).getActiveRegion(c0, r0, c1, r1);
    activeRegion[0] = c0;
    activeRegion[1] = r0;
    activeRegion[2] = c1;
    activeRegion[3] = r1;
    ScanImage::operator=(other);
}

// Cuts the active region of other, which is its first partial or else the whole image, into this
// image. Layers that other lacks stay absent here.
void XYZim::makeSubImage(XYZim& other)
{
    int c0, r0, c1, r1;
    other.getActiveRegion(c0, r0, c1, r1);
    // The region comes from partials that nothing checked: keep it inside
    // the source so that no layer is read outside its bounds.
    const int w = other.header.width;
    const int h = other.header.height;
    c0 = std::clamp(c0, 0, w);
    // Using c0 as the lower bound keeps the width from going negative. In an image 100 wide,
    // columns 90 to 130 become 90 to 100, and columns 120 to 130 become the empty range 100 to
    // 100.
    c1 = std::clamp(c1, c0, w);
    r0 = std::clamp(r0, 0, h);
    r1 = std::clamp(r1, r0, h);
    const int sw = c1 - c0;
    const int sh = r1 - r0;
    const long long n = static_cast<long long>(sw) * sh;

    uint16_t* newIntensity = other.intensity ? newZeroed<uint16_t>(n) : nullptr;
    uint16_t* newRange = other.range ? newZeroed<uint16_t>(n) : nullptr;
    Vector3f* newXyz = other.xyz ? newZeroed<Vector3f>(n) : nullptr;
    // A null copy is a failure only where the source has that layer.
    if ((other.intensity && !newIntensity) || (other.range && !newRange) || (other.xyz && !newXyz)) {
        delete[] newIntensity;
        delete[] newRange;
        delete[] newXyz;
        clear();
        status = ScanNoMemory;
        xyzimMessage(scanStatusText(ScanNoMemory), MessageError);
        return;
    }
    for (int r = 0; r < sh; ++r) {
        // Source rows are w pixels apart and target rows sw. With w = 100, c0 = 20, r0 = 10 and sw
        // = 30, row 2 is copied from index 1220 to index 60.
        const long long from = static_cast<long long>(r + r0) * w + c0;
        const long long to = static_cast<long long>(r) * sw;
        if (newIntensity)
            std::memcpy(newIntensity + to, other.intensity + from, sizeof(uint16_t) * sw);
        if (newRange)
            std::memcpy(newRange + to, other.range + from, sizeof(uint16_t) * sw);
        if (newXyz)
            std::memcpy(static_cast<void*>(newXyz + to), other.xyz + from, sizeof(Vector3f) * sw);
    }
    fileByteOrder = other.fileByteOrder;
    header = other.header;
    status = ScanCopyConstructed;
    // This also drops any extra layer held here; none is cut from the source to replace it.
    freeLayers();
    intensity = newIntensity;
    range = newRange;
    xyz = newXyz;
    if (other.masks.count > 0) {
        deleteMasks();
        for (ListNode<ImageMask>* node = other.masks.head; node; node = node->next) {
            ImageMask* cut = new ImageMask(*node->item);
            // Masks are cut with the same clamped bounds as the layers, so that a mask bit and a
            // pixel keep the same column and row.
            cut->getPartial(*node->item, c0, r0, c1, r1, false);
            masks.addTail(cut);
        }
        combinedMask.getPartial(other.combinedMask, c0, r0, c1, r1, false);
    }
    // The header was copied whole from the source, so its size has to be corrected to that of the
    // cut.
    header.width = sw;
    header.height = sh;
    fileName = other.fileName;
    filePath = other.filePath;
    // These bounds are pixels of the source and tell where the cut came from; they are not
    // positions in this smaller image.
    activeRegion[0] = c0;
    activeRegion[1] = r0;
    activeRegion[2] = c1;
    activeRegion[3] = r1;
}

// The path first goes through getFolderAndFileName. The result is true whatever the path, and
// nothing here tests whether the file exists.
bool XYZim::setFileName(const std::string& path)
{
    std::string t = scanStrings::getFolderAndFileName(path);
    sourceKind = SourceImageFile;
    setFilePath(t);
    return true;
}

std::string XYZim::getHeaderText(bool indent) const
{
    std::ostringstream out;
    // The classic locale keeps the decimal point and adds no digit grouping, so a width of 1024 is
    // not written as 1,024 and the commas between values stay unambiguous.
    out.imbue(std::locale::classic());
    const char* lead = indent ? "\t\t" : "";
    auto q = [](auto v) {
        std::ostringstream s;
        s.imbue(std::locale::classic());
        s << '"' << v << '"';
        return s.str();
    };
    out << lead << "XYZimVersionNumber =" << q(header.version) << "\n";
    char title[81];
    // The title field is copied as 80 raw bytes that need not end in a zero, so the terminator is
    // added in an 81st byte.
    std::memcpy(title, header.title, 80);
    title[80] = 0;
    out << lead << "TitleString  =" << q(title) << "\n";
    out << lead << "SizeXY =\"" << header.width << "," << header.height << "\"\n";
    out << lead << "H_FOV = " << q(header.horizontalFieldOfView) << "\n";
    out << lead << "V_FOV = " << q(header.verticalFieldOfView) << "\n";
    out << lead << "imageCaptureTime =\"" << header.captureTime[3] << ":" << header.captureTime[2] << ","
        << header.captureTime[1] << "\"\n";
    out << lead << "imageCaptureDate =\"" << header.captureDate[0] << ":" << header.captureDate[1] << ","
        << header.captureDate[2] << "\"\n";
    out << lead << "ScannerPosition =\"" << header.position[0] << "," << header.position[1] << ","
        << header.position[2] << "\"\n";
    out << lead << "ScannerOrientation =\"" << header.orientation[0] << "," << header.orientation[1] << ","
        << header.orientation[2] << "\"\n";
    out << lead << "Precision = " << (header.xyzPrecision == 1 ? "\"Double\"" : "\"Float\"") << "\n";
    // An absent layer has its line left out; no "No" is written for it.
    if (header.hasRange)
        out << lead << "RangeImagePresent = \"Yes\"\n";
    if (header.hasIntensity)
        out << lead << "IntensityImagePresent = \"Yes\"\n";
    if (header.hasXYZ)
        out << lead << "XYZImagePresent = \"Yes\"\n";
    // This closes a tag whose opening is not written here, so the caller has to supply it.
    out << lead << ">\n";
    return out.str();
}

int XYZim::getScanType() const { return 2; }
int XYZim::getWidth() const { return header.width; }
int XYZim::getHeight() const { return header.height; }
const uint16_t* XYZim::getIntensityData() const { return intensity; }
const uint16_t* XYZim::getRangeData() const { return range; }

// The order here is column, row, while isPixelValid and the mask bit calls take row, column. Both
// are plain ints, so the compiler will not notice a swap.
bool XYZim::inImage(int column, int row) const
{
    return column >= 0 && row >= 0 && column < header.width && row < header.height;
}

bool XYZim::isPixelValid(int row, int column) const
{
    if (!inImage(column, row))
        return false;
    // An image read without an XYZ layer has no combined-mask bits: nothing
    // has been masked out of it, so its pixels count as valid.
    if (!combinedMask.getBits() || combinedMask.getWidth() != header.width
        || combinedMask.getHeight() != header.height)
        return true;
    return combinedMask.testBit(row, column) != 0;
}

// On false the output is left untouched, so the caller must test the result before using it.
bool XYZim::getPoint(int column, int row, Vector3d& out)
{
    if (!xyz || !inImage(column, row))
        return false;
    const Vector3f& p = xyz[static_cast<long long>(row) * header.width + column];
    out = Vector3d(p.x, p.y, p.z);
    return true;
}

bool XYZim::getPoint(int index, Vector3f& out)
{
    if (!xyz || index < 0 || static_cast<long long>(index) >= static_cast<long long>(header.width) * header.height)
        return false;
    out = xyz[index];
    return true;
}

bool XYZim::getPoint(int column, int row, Vector3f& out)
{
    if (!xyz || !inImage(column, row))
        return false;
    out = xyz[static_cast<long long>(row) * header.width + column];
    return true;
}

// These three answers come from the header flags and not from the layer pointers, which is why the
// accessors test the pointers themselves.
bool XYZim::hasRange() const { return header.hasRange != 0; }
bool XYZim::hasIntensity() const { return header.hasIntensity != 0; }
bool XYZim::hasXYZ() const { return header.hasXYZ != 0; }

uint16_t XYZim::getIntensity(int column, int row)
{
    if (!intensity || !inImage(column, row))
        return 0;
    return intensity[static_cast<long long>(row) * header.width + column];
}

uint16_t XYZim::getIntensity(int index)
{
    if (!intensity || index < 0 || static_cast<long long>(index) >= static_cast<long long>(header.width) * header.height)
        return 0;
    return intensity[index];
}

// There is a single intensity layer, so the second intensity is the same value as the first.
uint16_t XYZim::getSecondIntensity(int column, int row) { return getIntensity(column, row); }
uint16_t XYZim::getSecondIntensity(int index) { return getIntensity(index); }

uint16_t XYZim::getRangeRaw(int column, int row)
{
    if (!range || !inImage(column, row))
        return 0;
    return range[static_cast<long long>(row) * header.width + column];
}

uint16_t XYZim::getRangeRaw(int index)
{
    if (!range || index < 0 || static_cast<long long>(index) >= static_cast<long long>(header.width) * header.height)
        return 0;
    return range[index];
}

// Derives display limits from a sample of the intensities: two deviations below the mean and three
// above, held to the extremes seen. The statistics use the high byte (0 to 255), and the results
// are scaled back by 256.
void XYZim::computeIntensityLimits(int)
{
    if (!intensity) {
        intensityHigh = 65535;
        intensityLow = 0;
        return;
    }
    const int w = header.width;
    const int h = header.height;
    double sum = 0.0, squares = 0.0;
    long long count = 0;
    int maximum = 0, minimum = 65535;
    auto sample = [&](long long index) {
        int v = intensity[index] >> 8;
        ++count;
        sum += v;
        squares += static_cast<double>(v) * v;
        // Both bounds are followed on every sample; tying the minimum to
        // "not a new maximum" would leave it unset on rising data.
        if (v > maximum)
            maximum = v;
        if (v < minimum)
            minimum = v;
    };
    if (partials.count == 0) {
        const long long n = static_cast<long long>(w) * h;
        // Without partials every fourth pixel in index order is taken, which is enough for a mean
        // and a deviation.
        for (long long i = 0; i < n; i += 4)
            sample(i);
    } else {
        for (ListNode<XYZimPartial>* node = partials.head; node; node = node->next) {
            const XYZimPartial& p = *node->item;
            const int cEnd = std::min(w - 1, p.column1);
            const int rEnd = std::min(h - 1, p.row1);
            // Inside a partial every second column and row is taken, and the outermost columns and
            // rows of the image are left out. Pixels shared by overlapping partials count once for
            // each partial.
            for (int c = std::max(p.column0 == 0 ? 1 : p.column0, 0); c < cEnd; c += 2)
                for (int r = std::max(p.row0 == 0 ? 1 : p.row0, 0); r < rEnd; r += 2)
                    sample(static_cast<long long>(r) * w + c);
        }
    }
    // Fewer than two samples have no deviation: keep the full range.
    if (count < 2) {
        intensityHigh = 65535;
        intensityLow = 0;
        return;
    }
    const double mean = sum / count;
    // Rounding can push the difference slightly below zero when the samples are nearly equal, and
    // the square root would then be NaN.
    const double variance = std::max(0.0, (squares - sum * sum / count) / (count - 1));
    const double deviation = std::sqrt(variance);
    // With mean 100, deviation 10, minimum 60 and maximum 120, the low bound is 80 and the high
    // bound is 120 instead of 130, which gives limits of 20480 and 30720.
    const double lowValue = mean - 2.0 * deviation > minimum ? mean - 2.0 * deviation : minimum;
    const double highValue = mean + 3.0 * deviation < maximum ? mean + 3.0 * deviation : maximum;
    intensityLow = static_cast<int>(lowValue) * 256;
    intensityHigh = static_cast<int>(highValue) * 256;
    if (intensityHigh < intensityLow)
        std::swap(intensityHigh, intensityLow);
}

double XYZim::getColumnAngle(int) { return 0.0; }
double XYZim::getAngularSpan() { return 0.0; }
double XYZim::getHorizontalSpan() { return 0.0; }
bool XYZim::hasScannerPose() const { return header.posePresent != 0; }

void XYZim::getScannerPosition(Vector3d& out) const
{
    out = Vector3d(header.position[0], header.position[1], header.position[2]);
}

void XYZim::getScannerOrientation(Vector3d& out) const
{
    out = Vector3d(header.orientation[0], header.orientation[1], header.orientation[2]);
}

void XYZim::clearPartials() { deletePartials(); }
int XYZim::getNumPartials() const { return partials.count; }

// The combined mask and the single masks are all filled, so they agree without a call to
// syncMasks. The masks themselves stay in the list.
void XYZim::resetMasks()
{
    combinedMask.fill(true);
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next)
        node->item->fill(true);
}

int XYZim::applyRangeMixedPixelFilter(float, int, int, int, int, int, bool, int)
{
    return 0;
}

// Marks mixed pixels by clearing their bits in the MixedPixelMask, then rebuilds the combined
// mask. Results of an earlier run are wiped first, so pixels outside the partials end up set.
// Without points the mask simply stays full.
void XYZim::applyMixedPixelFilter(float angleDegrees, int maxCount, bool shown)
{
    ImageMask* mask = getImageMask(MixedPixelMask, true);
    if (!mask)
        return;
    mask->fill(true);
    mask->setShown(shown);
    if (!xyz) {
        syncMasks();
        return;
    }
    DeviationTest test;
    // The angle is turned into a cosine without its sign, so 60 and 120 degrees both give a
    // tolerance of 0.5.
    test.tolerance = static_cast<float>(std::fabs(std::cos(angleDegrees * M_PI / 180.0)));
    const int w = header.width;
    const int h = header.height;
    XYZimPartial* temporary = nullptr;
    // A partial covering the whole image lets the same loop serve both cases. It must not outlive
    // this call, because a non-empty list would change what the other methods treat as the active
    // region.
    if (partials.count == 0) {
        temporary = new XYZimPartial(0, 0, w, h);
        partials.addTail(temporary);
    }
    for (ListNode<XYZimPartial>* node = partials.head; node; node = node->next) {
        const XYZimPartial& p = *node->item;
        // The outer frame is skipped so that neighbours one step away exist; the lookup below has
        // no bounds check of its own. A 100 x 50 image is tested in columns 1 to 98 and rows 1 to
        // 48.
        const int c0 = std::max(p.column0, 1);
        const int c1 = std::min(p.column1, w - 1);
        const int r0 = std::max(p.row0, 1);
        const int r1 = std::min(p.row1, h - 1);
        scanProgressAdvance();
        // Progress advances about twenty times per partial. The lower limit of 1 avoids a division
        // by zero when fewer than 20 columns are tested.
        const int stepColumns = std::max(1, (c1 - c0) / 20);
        for (int c = c0; c < c1; ++c) {
            if ((c - c0) % stepColumns == 0)
                scanProgressAdvance();
            for (int r = r0; r < r1; ++r) {
                auto at = [&](int cc, int rr) -> const Vector3f& { return xyz[static_cast<long long>(rr) * w + cc]; };
                const auto neighbour = [&](int dc, int dr) { return at(c + dc, r + dr); };
                if (test.pointIsMixed(at(c, r), neighbour, maxCount))
                    mask->clearBit(r, c);
                else
                    mask->setBit(r, c);
            }
        }
    }
    if (temporary)
        delete temporary; // leaves the partial list as it dies
    syncMasks();
}

// Touches the combined mask alone, so the next syncMasks, which rebuilds that mask from the list,
// does not remember this call.
void XYZim::setPixelValid(int row, int column)
{
    combinedMask.setBit(row, column);
}

// Records the deletion in the DeletionMask, which is created on first use. The combined mask is
// not rebuilt here, so syncMasks has to run after a batch of deletions.
void XYZim::deletePixel(int row, int column)
{
    if (!inImage(column, row))
        return;
    ImageMask* mask = getImageMask(DeletionMask, true);
    if (mask)
        mask->clearBitAt(row * header.width + column);
}

// Like deletePixel, this leaves the combined mask to a later syncMasks. The mask is made at the
// first clipped pixel; if that fails, the pixel stays unclipped and neither status nor message
// tells of it.
void XYZim::volumeClipPixel(int row, int column)
{
    if (!inImage(column, row))
        return;
    ImageMask* mask = findMaskOfType(VolumeClipMask);
    if (!mask) {
        mask = new (std::nothrow) ImageMask(fileName.empty() ? nullptr : fileName.c_str(), VolumeClipMask,
                                            header.width, header.height, true, true);
        if (!mask || !mask->getBits()) {
            delete mask;
            return;
        }
        masks.addTail(mask);
    }
    mask->clearBit(row, column);
}

// Without a clip mask nothing was clipped, so none is created just to be filled.
void XYZim::resetVolumeClipMask()
{
    ImageMask* mask = findMaskOfType(VolumeClipMask);
    if (!mask)
        return;
    mask->fill(true);
    syncMasks();
}

// Rebuilds the combined mask from a full one, so bits set or cleared in it directly do not last.
// Masks that are not applied are passed over, yet the returned count includes them.
int XYZim::syncMasks()
{
    combinedMask.fill(true);
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next) {
        if (node->item->isApplied())
            combinedMask |= *node->item;
    }
    return masks.count;
}

// Returns the first match. A second mask of the same type, which addMask does not prevent, would
// not be found here although syncMasks would still merge it.
ImageMask* XYZim::findMaskOfType(int type) const
{
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next) {
        if (node->item->getType() == type)
            return node->item;
    }
    return nullptr;
}

// Finds a mask by type and creates a missing one whatever the second argument says. Types in the
// first range share the combined mask, which is not in the list; those in the second have their
// own entry. Both tests rely on the order of the enum values. The result is null for an unknown
// type or when memory runs out, so callers must check it.
ImageMask* XYZim::getImageMask(int type, bool)
{
    if (type >= UnspecifiedMask && type <= DrawMask)
        return &combinedMask;
    if (type >= DeletionMask && type <= CombinedOredMask) {
        if (ImageMask* found = findMaskOfType(type))
            return found;
        ImageMask* mask = new (std::nothrow) ImageMask(fileName.empty() ? nullptr : fileName.c_str(), type,
                                                       header.width, header.height, true, true);
        // The object can exist without its bit storage, so both are tested before the mask joins
        // the list.
        if (!mask || !mask->getBits()) {
            delete mask;
            status = ScanNoMemory;
            xyzimMessage(scanStatusText(ScanNoMemory), MessageError);
            return nullptr;
        }
        masks.addTail(mask);
        return mask;
    }
    xyzimMessage(scanStrings::formatMessage("XYZim::getImageMask() ==> type %i = %s unknown!!", type,
                                            imageMaskTypeName(type)),
                 MessageError);
    return nullptr;
}

// Reports the first partial only, exactly as it was added, and does not consult the activeRegion
// array. column1 and row1 lie one past the last pixel, as the full-image case shows.
void XYZim::getActiveRegion(int& column0, int& row0, int& column1, int& row1)
{
    if (partials.count > 0) {
        const XYZimPartial& p = *partials.head->item;
        column0 = p.column0;
        row0 = p.row0;
        column1 = p.column1;
        row1 = p.row1;
        return;
    }
    column0 = 0;
    row0 = 0;
    column1 = header.width;
    row1 = header.height;
}

// The bounds are stored unchecked, so code that indexes a layer through a partial has to clamp
// them first.
void XYZim::addPartial(int column0, int row0, int column1, int row1)
{
    partials.addTail(new XYZimPartial(column0, row0, column1, row1));
}

// Appends to what the list already holds. With no partials it adds one that covers the whole
// image, so the caller needs no special case.
void XYZim::copyPartials(List<XYZimPartial>& list) const
{
    if (partials.count == 0) {
        list.addTail(new XYZimPartial(0, 0, header.width, header.height));
        return;
    }
    for (ListNode<XYZimPartial>* node = partials.head; node; node = node->next)
        list.addTail(new XYZimPartial(*node->item));
}

// The list keeps the pointer itself and not a copy, so the caller must not delete the mask while
// it is listed. It affects isPixelValid only after syncMasks.
void XYZim::addMask(ImageMask* mask)
{
    if (mask)
        masks.addTail(mask);
}

// A missing point comes back as (0,0,0), which cannot be told from a real point at the origin;
// getPoint reports the difference.
Vector3d XYZim::getPointD(int column, int row) const
{
    if (!xyz || !inImage(column, row))
        return Vector3d(0.0, 0.0, 0.0);
    const Vector3f& p = xyz[static_cast<long long>(row) * header.width + column];
    return Vector3d(p.x, p.y, p.z);
}

Vector3d XYZim::getPointD(int index) const
{
    if (!xyz || index < 0 || static_cast<long long>(index) >= static_cast<long long>(header.width) * header.height)
        return Vector3d(0.0, 0.0, 0.0);
    const Vector3f& p = xyz[index];
    return Vector3d(p.x, p.y, p.z);
}

// Measures the horizontal sweep from the points themselves: the lowest point of the first and of
// the last column each give a direction, and the span is the angle between them. Without points
// both angles are 0, while the two range values still come from the header.
void XYZim::getHorizontalExtent(double& startDegrees, double& spanDegrees, double& standOffRange,
                                double& ambiguityInterval)
{
    startDegrees = 0.0;
    spanDegrees = 0.0;
    const int w = header.width;
    const int h = header.height;
    if (xyz && w > 0 && h > 0) {
        auto lowest = [&](int column) {
            Vector3f best = xyz[column];
            for (int r = 1; r < h; ++r) {
                const Vector3f& p = xyz[static_cast<long long>(r) * w + column];
                if (p.y < best.y)
                    best = p;
            }
            // Dropping the height leaves the horizontal direction, so the elevation of the lowest
            // point does not affect the angle.
            Vector3d d(best.x, 0.0, best.z);
            normalise(d);
            return d;
        };
        const double start = angleToZAboutY(lowest(0));
        double end = angleToZAboutY(lowest(w - 1));
        // Angles wrap at 180 degrees, so a sweep across that seam would come out negative. A start
        // of 170 and an end of -170 become 170 and 190, a span of 20.
        if (end < start)
            end += 360.0;
        startDegrees = start;
        spanDegrees = end - start;
    }
    standOffRange = header.standOffRange;
    // An interval of zero in the header counts as not given and is replaced by the fixed default.
    ambiguityInterval = header.ambiguityInterval != 0.0 ? header.ambiguityInterval : 12.5199;
}
