/*
 * Builds, empties and resets the scan object and keeps its masks, header text and small lookups.
 * clear frees what a scan holds, and clearToNew then puts back the declared defaults and the
 * starting buffers, so one object can take several scans in turn. A set mask bit keeps a pixel;
 * the listed masks are the source and combinedMask is derived from the applied ones, so a change
 * to a listed mask shows there only after syncMasks or syncMaskColumn. The message callback and
 * the converter version are shared by all scans of the program.
 */
#include "scanfiles/ScanFile.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "targets/Target.h"
#include "scanfiles/RangeCurve.h"
#include "services/MessageKind.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <locale>
#include <new>
#include <sstream>

namespace {

ScanFileMessageCallback scanFileMessageCallback = nullptr;
int converterVersion = 0;

// Prints the text, a blank and the flag: the state before main installs the
// message box.
int printScanFileMessage(const char* text, int flag)
{
    std::cout << (text ? text : "") << " " << flag << std::endl;
    return 1;
}

} // namespace

// Returns the callback that was installed, so a caller can put it back later. Passing null brings
// back the console printer at the next message or the next scan constructed.
ScanFileMessageCallback ScanFile::setScanFileMessageCallback(ScanFileMessageCallback callback)
{
    ScanFileMessageCallback old = scanFileMessageCallback;
    scanFileMessageCallback = callback;
    return old;
}

int ScanFile::scanFileMessage(const char* text, int flag)
{
    if (!scanFileMessageCallback)
        scanFileMessageCallback = printScanFileMessage;
    return scanFileMessageCallback(text, flag);
}

void ScanFile::setConverterVersion(int version)
{
    converterVersion = version;
}

int ScanFile::getConverterVersion()
{
    return converterVersion;
}

ScanFile::ScanFile()
{
    if (!scanFileMessageCallback)
        scanFileMessageCallback = printScanFileMessage;
    // ScanImage is a virtual base, so the conversion is done once here and the four layers get the
    // same base pointer as their owner.
    ScanImage* image = this;
    intensity.setOwner(image, nullptr);
    range.setOwner(image, nullptr);
    encoder.setOwner(image, nullptr);
    fineRange.setOwner(image, nullptr);
    intensity.create(0, 0, 0, 0);
    range.create(0, 0, 0, 0);
    encoder.create(0, 0, 0, 0);
    fineRange.create(0, 0, 0, 0);
    allocateDefaults();
    status = ScanOperationOk;
}

// Overwrites the three pointers without freeing them, so they must be null on entry, as they are
// in a new object and after clear(). The sizes must be set before the call. An allocation that
// fails leaves its pointer null and makes the result false.
bool ScanFile::allocateDefaults()
{
    // The trailing parentheses zero the bytes; the weights have none and are filled with 1 below.
    parameterBlock = new (std::nothrow) unsigned char[static_cast<size_t>(parameterBlockSize)]();
    lookupBuffer = new (std::nothrow) unsigned char[static_cast<size_t>(lookupBufferSize)]();
    weights = new (std::nothrow) float[static_cast<size_t>(weightCount)];
    if (weights)
        for (int i = 0; i < weightCount; ++i)
            weights[i] = 1.0f;
    return parameterBlock && lookupBuffer && weights;
}

ScanFile::~ScanFile()
{
    clear(false);
}

void ScanFile::addBackgroundReader(const void* key, std::function<void()> finish)
{
    // Dropping an older entry keeps one entry per key, so registering again replaces the finish
    // function instead of running both.
    removeBackgroundReader(key);
    backgroundReaders.emplace_back(key, std::move(finish));
}

void ScanFile::removeBackgroundReader(const void* key)
{
    for (auto it = backgroundReaders.begin(); it != backgroundReaders.end(); ++it)
        if (it->first == key) {
            backgroundReaders.erase(it);
            // The erase invalidates the iterator, so the loop must end here; a key is listed at
            // most once. An unknown key changes nothing.
            return;
        }
}

void ScanFile::finishBackgroundReaders()
{
    // A reader that ends removes itself: each is taken off the list first.
    while (!backgroundReaders.empty()) {
        // Moved out before the pop, which destroys the entry. finish() may change the list through
        // removeBackgroundReader, so the loop holds no iterator and looks at the list afresh each
        // time; the last one registered ends first.
        std::function<void()> finish = std::move(backgroundReaders.back().second);
        backgroundReaders.pop_back();
        if (finish)
            finish();
    }
}

// Leaves the object without its parameter block, lookup buffer and weights; the pointers stay null
// until allocateDefaults runs again. Pointers are set to null as they are freed, so a second call,
// such as the destructor's after an explicit clear, frees nothing twice.
void ScanFile::clear(bool keepFlags)
{
    // Must come first: background work may still be reading the buffers and lines that are freed
    // below.
    finishBackgroundReaders();
    delete[] lookupBuffer;
    lookupBuffer = nullptr;
    delete[] parameterBlock;
    parameterBlock = nullptr;
    if (!keepFlags) {
        headerFlagC = 1;
        hasIntensityFlag = 0;
        hasRangeFlag = 0;
    }
    intensity.release();
    range.release();
    encoder.release();
    fineRange.release();

    // A mask leaves every list that holds it as it is destroyed.
    // A mask may be listed more than once: delete each only once.
    for (size_t k = 0; k < rangeWrapMasks.size(); ++k)
        if (std::find(rangeWrapMasks.begin(), rangeWrapMasks.begin() + static_cast<std::ptrdiff_t>(k),
                      rangeWrapMasks[k])
            == rangeWrapMasks.begin() + static_cast<std::ptrdiff_t>(k))
            delete rangeWrapMasks[k];
    rangeWrapMasks.clear();
    // Comes after the wrap masks: one that was in this list too has left it on its deletion and is
    // not deleted a second time.
    masks.deleteAll(true);
    combinedMask.clear();

    lineInfo.clear();
    targets.clear();
    secondTargets.clear();
    extraTargets.clear();

    for (auto& scratch : rawScratch) {
        delete[] scratch;
        scratch = nullptr;
    }
    delete[] weights;
    weights = nullptr;
    delete[] elevationCache;
    elevationCache = nullptr;
    // Reset together with the array, so that count and column do not describe a cache that is
    // gone.
    elevationCacheCount = -1;
    elevationCacheColumn = -1;
    delete intensityCorrection;
    intensityCorrection = nullptr;

    resetLimits();
    resetGeometry();
}

void ScanFile::clearToNew()
{
    // Runs before the defaults are set, since it still has to free what the last scan allocated.
    clear(false);

    // Everything clear() leaves as the last file set it. The values are
    // those the members are declared with.
    titleString.clear();
    // These values repeat the initialisers in the class declaration: a default changed there, or a
    // member added, has to be changed here as well.
    byteOrderWord = 999;
    status = ScanOperationOk;
    qjcVersionNumber = 2;
    loadedFormat = 0;
    hasScannerPoseFlag = 0;
    for (int i = 0; i < 3; ++i) {
        scannerPosition[i] = 0;
        scannerOrientation[i] = 0;
    }
    elevationOffset = 0;
    remainderElevationOffset = 0;
    elevationVelocity = 0;
    mirrorCorrectionAngle = 0;
    rangeOffsetApplied = 0;
    rangeOffset = 0;
    rangeOffsetBase = 0;
    rangeOffsetZero = 0;
    rangeDriftStart = 0;
    rangeDriftPerColumn = 0;
    useElevationRemainder = 1;
    headerFlagA = 1;
    headerFlagB = 1;
    scannerID = 0;
    // allocateDefaults at the end takes its sizes from this member, lookupBufferSize and
    // weightCount, so all three must be back at their defaults by then.
    parameterBlockSize = 8192;
    parameterEndIndex = 0;
    ambiguityInterval = 0;
    headerFloatA = 0;
    width = 0;
    height = 0;
    rawParam3 = 5;
    rawParam20 = 0;
    fullWidth = 0;
    fullHeight = 0;
    azimuthStepDeg = 0.01f;
    elevationStepDeg = 0.018f;
    rawParam45 = 0;
    columnSubsample = 1;
    rowSubsample = 1;
    filterBank = 0;
    azimuthCountsPerTurn = 36000;
    elevationCountsPerTurn = 20000;
    modelAngleScale = 1.0f;
    modelAzimuthScale = 0.005f;
    modelElevationScale = 0.005f;
    headerFlagD = 0;
    hasEncoder = 0;
    hasFineRange = 0;
    // The layers are made empty as in the constructor, and their statistics are cleared as well.
    // Their owner is not set again.
    for (LineStore* store : { &intensity, &range, &encoder, &fineRange }) {
        store->create(0, 0, 0, 0);
        store->statisticsValid = false;
        store->highValue = 0;
        store->lowValue = 0;
        store->blockPosition = 0;
    }
    fileRead = false;
    headerFlagE = 1;
    hasXYZFlag = 0;
    partialBoxes.clear();
    lineStatisticsPresent = false;
    for (float& v : calibrationFloats)
        v = 0;
    lineStatisticsMarker = 0;
    columnTablePresent = 0;
    columnTablePosition = 0;
    layersPresent = 0;
    singleRevolution = 0;
    headerFloatB = 0;
    convertedWith = 0;
    azimuthCountsPerColumn = 0;
    displayFlag = 0;
    intensityDisplayHigh = 65535;
    displaySpare = 0;
    rangeDisplayHigh = 65535;
    readerFlags[0] = readerFlags[1] = false;
    iniTable.clear();
    parameters.clear();
    sensorModel = 1;
    calibrationValid = false;
    for (double& v : spareDoubles)
        v = 0;
    for (std::int32_t& v : clipWindow)
        v = 0;
    stringParameters.clear();
    rawParam450 = rawParam451 = rawParam452 = rawParam453 = 0;
    limitMasksCreated = false;
    iniDirectory.clear();
    for (double& v : calibration)
        v = 0;
    lookupBufferSize = 1024;
    weightCount = 800;
    weightStep = 0.1f;
    headerOnly = false;
    pointProvider = nullptr;
    rangeProvider = nullptr;
    intensityProvider = nullptr;
    progressCount = 0;
    progressShown = false;
    modified = false;
    columnDivisor = 1;
    reversedAzimuth = false;
    rangeLimit = LimitSetting();
    intensityLimit = LimitSetting();
    filePath.clear();
    combinedMask.create(nullptr, NullMask, 0, 0);
    combinedMask.clear();
    // The parameter block, the intensity lookup table and the weights a new
    // scan file starts with.
    allocateDefaults();
}

// ---- own virtual operations ----

void ScanFile::setMirrorCorrectionAngle(double a)
{
    // The angle is in radians and is kept as its difference from 45 degrees: 0.80 is stored as
    // about 0.0146. It goes into mirrorAngle; the member mirrorCorrectionAngle stays as it was.
    constexpr double quarterTurn = 3.14159265358979323846 / 4.0;
    mirrorAngle = a - quarterTurn;
}

void ScanFile::setRangeToReference(double d)
{
    rangeToReference = d;
}

int ScanFile::openWhole(const std::string& fileName, bool headerOnlyRead, double blindAngle)
{
    // An empty box list asks openByExtension for the whole scan.
    std::list<LoadBox> whole;
    const int result = openByExtension(fileName, whole, headerOnlyRead, blindAngle);
    // Set whatever the outcome, so success has to be read from the result.
    fileRead = true;
    return result;
}

// Leaves the list as it was passed; a derived class can override it to do more.
void ScanFile::copyPartialBoxes(std::list<PartialRect>&)
{
}

int ScanFile::getScannerModelName(std::string& name)
{
    switch (getScannerModel()) {
    case -1:
        name = "Vistar 7100";
        break;
    case 0:
        name = "Vistar 7130";
        break;
    case 1:
        name = "Vistar 7160";
        break;
    case 2:
        name = "Vistar 7200";
        break;
    // An unknown model leaves name untouched, and the result is 1 all the same, so the caller
    // should give name a value first.
    default:
        break;
    }
    return 1;
}

int ScanFile::getScannerModel()
{
    // The model is the encoding of the intensity layer, so setting that encoding also changes
    // which branch getRangeNative takes.
    return intensity.encoding;
}

// ---- header text ----

std::string ScanFile::getHeaderText(bool) const
{
    std::ostringstream out;
    // The classic locale keeps the decimal point and adds no digit grouping, whatever the
    // program's locale is.
    out.imbue(std::locale::classic());
    const char* pad = "         ";
    out << pad << "scannerID = \"" << scannerID << "\"\n";
    out << pad << "qjcVersionNumber = \"" << qjcVersionNumber << "\"\n";
    out << pad << "ConvertedWith   = \"" << convertedWith << "\"\n";
    // The title is the user's text and goes into an XML attribute.
    out << pad << "titleString = \"" << escapeXml(titleString) << "\"\n";
    out << pad << "SizeXY = \"" << width << "," << height << "\"\n";
    out << pad << "filterBank = \"" << filterBank << "\"\n";
    out << pad << "elevationVelocity = \"" << elevationVelocity << "\"\n";
    // Holds for all numbers from here on: the pose and the matrix get 8 decimals, while the values
    // above use the stream's default format.
    out << std::fixed << std::setprecision(8);
    out << pad << "scannerPosition = \"" << scannerPosition[0] << " ," << scannerPosition[1] << " ,"
        << scannerPosition[2] << "\"\n";
    out << pad << "scannerOrientation = \"" << scannerOrientation[0] << " ," << scannerOrientation[1] << " ,"
        << scannerOrientation[2] << "\"\n";
    double matrix[16];
    makeTransform(Vector3d(scannerOrientation[0], scannerOrientation[1], scannerOrientation[2]),
                  Vector3d(scannerPosition[0], scannerPosition[1], scannerPosition[2]), matrix);
    out << pad << "scannerMatrix = \"";
    for (int r = 0; r < 4; ++r) {
        out << "\n";
        for (int c = 0; c < 4; ++c)
            out << (c ? "\t" : "") << matrix[r * 4 + c];
    }
    // Closes the last attribute and the tag itself, so the tag's opening has to be written by the
    // caller, and no attribute can follow this text.
    out << "\">\n";
    return out.str();
}

// ---- masks ----

ImageMask* ScanFile::getImageMask(int type, bool forceNew)
{
    // These types share the one combined mask, which is a member and not in the list; the caller
    // must not delete it.
    if (type >= UnspecifiedMask && type <= DrawMask)
        return &combinedMask;
    if (type < DeletionMask || type > LongRangeMask) {
        scanFileMessage(
            formatMessage("getImageMask() ==> type %i = %s unknown!!", type, "(not a mask type)"), MessageError);
        return nullptr;
    }
    // With forceNew a further mask of the same type is added at the tail, and findImageMask goes
    // on giving the earlier one.
    if (!forceNew)
        if (ImageMask* found = findImageMask(type))
            return found;
    ImageMask* mask = new (std::nothrow) ImageMask(titleString.c_str(), type, width, height, true, true);
    if (!mask)
        return nullptr;
    // The list takes the mask over only when addTail succeeds; until then it has to be deleted
    // here.
    if (!mask->isAllocated() || !masks.addTail(mask)) {
        delete mask;
        return nullptr;
    }
    return mask;
}

ImageMask* ScanFile::findImageMask(int type)
{
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next)
        if (node->item && node->item->getType() == type)
            return node->item;
    return nullptr;
}

bool ScanFile::hasImageMask(int type)
{
    return findImageMask(type) != nullptr;
}

void ScanFile::resetMasks()
{
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next) {
        ImageMask* mask = node->item;
        // Types from PartialMask to LongRangeMask keep their bits. combinedMask is not rebuilt
        // here, so syncMasks has to follow for the change to show.
        if (mask && (mask->getType() < PartialMask || mask->getType() > LongRangeMask))
            mask->fill(true);
    }
}

int ScanFile::syncMasks()
{
    // The last result has to go first, or pixels restored in a mask since then would stay cleared.
    combinedMask.fill(true);
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next)
        if (node->item && node->item->isApplied())
            combinedMask |= *node->item;
    return masks.count;
}

// Redoes a single column, which is cheaper than syncMasks after an edit limited to it. A pixel is
// kept only if each applied mask has its bit set: one cleared bit among three masks clears it, and
// with no applied mask the whole column is kept.
void ScanFile::syncMaskColumn(int column)
{
    const int rows = combinedMask.getHeight();
    if (column < 0 || column >= combinedMask.getWidth())
        return;
    for (int r = 0; r < rows; ++r) {
        bool kept = true;
        for (ListNode<ImageMask>* node = masks.head; node && kept; node = node->next) {
            const ImageMask* mask = node->item;
            if (mask && mask->isApplied() && !mask->testBit(r, column))
                kept = false;
        }
        if (kept)
            combinedMask.setBit(r, column);
        else
            combinedMask.clearBit(r, column);
    }
}

void ScanFile::deletePixel(int row, int column)
{
    // Makes the mask on first use. Only this mask changes; combinedMask follows at the next sync,
    // so many pixels can be deleted before one sync.
    ImageMask* mask = getImageMask(DeletionMask, false);
    // The bit index runs row by row: at width 1000, row 2 and column 30 give bit 2030.
    if (mask && row >= 0 && column >= 0 && row < mask->getHeight() && column < mask->getWidth())
        mask->clearBitAt(row * width + column);
}

void ScanFile::volumeClipPixel(int row, int column)
{
    ImageMask* mask = getImageMask(VolumeClipMask, false);
    if (mask && row >= 0 && column >= 0 && row < mask->getHeight() && column < mask->getWidth())
        mask->clearBitAt(row * width + column);
}

void ScanFile::resetVolumeClipMask()
{
    if (ImageMask* mask = getImageMask(VolumeClipMask, false))
        mask->fill(true);
    syncMasks();
}

void ScanFile::resetMask(int type)
{
    // A type without a mask gets a new one here; an unknown type shows a message, and the sync
    // below runs all the same.
    if (ImageMask* mask = getImageMask(type, false))
        mask->fill(true);
    syncMasks();
}

// ---- pixel flags and pose ----

int ScanFile::tooNearFarFlag(int column, int row)
{
    // A set bit in the combined mask means that no applied mask hides the pixel, so there is
    // nothing to explain. testBit takes the row first, unlike this method.
    if (combinedMask.testBit(row, column) || masks.isEmpty())
        return 0;
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next) {
        const ImageMask* mask = node->item;
        // Masks that are not shown or that keep the pixel are passed over, as are other types
        // below, so the first near, low, far or high mask in list order decides.
        if (!mask || !mask->isShown() || mask->testBit(row, column))
            continue;
        const int type = mask->getType();
        if (type == TooNearMask || type == TooLowMask)
            return 69; // 'E'
        if (type == TooFarMask || type == TooHighMask)
            return 68; // 'D'
    }
    return 0;
}

int ScanFile::clipFlag(int column, int row)
{
    if (combinedMask.testBit(row, column) || masks.isEmpty())
        return 0;
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next)
        if (node->item && node->item->getType() == ClipMask && !node->item->testBit(row, column))
            return 246;
    return 0;
}

std::uint16_t ScanFile::getRangeNative(int column, int row)
{
    const int model = getScannerModel();
    if (model == 0)
        return range.get(column, row);
    if (model == 1 && sensorModel == 1005) {
        const std::uint16_t value = range.get(column, row);
        // Scales by 8/5, so 5000 becomes 8000. The long-range mask is not looked at in this case.
        if (hasFineRange)
            return static_cast<std::uint16_t>((value & 0xffff) * 8 / 5);
        // findImageMask is used because getImageMask would create a missing mask. A set bit gives
        // the largest 16-bit value in place of the stored one.
        if (ImageMask* longRange = findImageMask(LongRangeMask))
            if (longRange->testBit(row, column))
                return 65535;
        return value;
    }
    if (model == 2 && sensorModel == 1005)
        return range.get(column, row);
    // Other combinations of model and sensorModel have no native range and give 0.
    return 0;
}

void ScanFile::storeScannerPose(const Vector3d& position, const Vector3d& orientation)
{
    // The pose is kept in single precision, so reading it back can differ from what was passed in
    // the last digits.
    scannerPosition[0] = static_cast<float>(position.x);
    scannerPosition[1] = static_cast<float>(position.y);
    scannerPosition[2] = static_cast<float>(position.z);
    scannerOrientation[0] = static_cast<float>(orientation.x);
    scannerOrientation[1] = static_cast<float>(orientation.y);
    scannerOrientation[2] = static_cast<float>(orientation.z);
    hasScannerPoseFlag = 1;
    modified = true;
}

// Needs a scan with columns: at width 0 a column of 0 or more gives -1. At width 100, column 100
// gives 99.
int ScanFile::clampColumn(int column) const
{
    if (column < 0)
        return 0;
    return column > width - 1 ? width - 1 : column;
}

int ScanFile::clampRow(int row) const
{
    if (row < 0)
        return 0;
    return row > height - 1 ? height - 1 : row;
}

int ScanFile::intParameter(int id, int fallback) const
{
    const auto it = parameters.find(id);
    // A parameter of another kind counts as absent and gives the fallback; it is not converted.
    if (it == parameters.end() || it->second.kind != ScanParameter::Int)
        return fallback;
    return it->second.getInt();
}

int ScanFile::reportStatus(int statusValue)
{
    // The local copy keeps the characters alive while stripPath and formatMessage work on them.
    const std::string path = getFilePath();
    scanFileMessage(formatMessage(scanStatusText(statusValue), stripPath(path.c_str())), MessageError);
    // Handed back unchanged, so a caller can report and return in one statement.
    return statusValue;
}

bool ScanFile::hasCaptureTime() const
{
    // The same six ids that getCaptureTime prints; 11303 is in neither. An absent one reads as 0,
    // and a single value other than 0 is enough.
    for (int id : { 11300, 11301, 11302, 11304, 11305, 11306 })
        if (intParameter(id) != 0)
            return true;
    return false;
}

void ScanFile::getCaptureTime(std::string& text) const
{
    char buffer[64];
    // Ids 11304 to 11306 come before the blank and 11300 to 11302 after it. Each is padded to two
    // digits, so 7 prints as 07 and an absent one as 00; snprintf cuts text that is too long for
    // the buffer.
    std::snprintf(buffer, sizeof buffer, "%02d-%02d-%02d %02d:%02d:%02d", intParameter(11304), intParameter(11305),
                  intParameter(11306), intParameter(11300), intParameter(11301), intParameter(11302));
    text = buffer;
}
