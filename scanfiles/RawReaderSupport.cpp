/*
 * Turns the numbered header parameters of a raw scan into members of ScanFile and completes the
 * object once its lines are read. The typed getters go through one lookup, so an absent parameter
 * becomes a caller's default instead of an error. The header functions share state through the
 * ScanFile: findElevationOffset compares against the velocity and filter bank that
 * readCommonHeader stores, so it has to run after it. applyHeaderRecord likewise expects a record
 * already filled. finishRawRead comes last, since it sizes masks and takes statistics from the
 * loaded layers.
 */
#include "scanfiles/RawReaderSupport.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "targets/Target.h"
#include "scanfiles/CalibrationRecord.h"
#include "scanfiles/ScanFile.h"
#include "services/MessageKind.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <cstdlib>
#include <limits>

namespace rawscan {

namespace {

// Null means the id is absent. The pointer refers to the entry inside scan.parameters, so it must
// not be kept once that entry may be removed.
const ScanParameter* find(const ScanFile& scan, int id)
{
    auto it = scan.parameters.find(id);
    return it == scan.parameters.end() ? nullptr : &it->second;
}


} // namespace

bool has(const ScanFile& scan, int id)
{
    return find(scan, id) != nullptr;
}

// A pair yields its first element. A kind without a numeric reading, such as text, gives the
// fallback just as an absent id does.
int paramInt(const ScanFile& scan, int id, int fallback)
{
    const ScanParameter* p = find(scan, id);
    if (!p)
        return fallback;
    switch (p->kind) {
    case ScanParameter::Int:
        return p->getInt();
    case ScanParameter::IntPair:
        return p->getIntPair(0);
    case ScanParameter::Double: {
        const double v = p->getDouble();
        // Written as a negated comparison so that NaN, which fails every comparison, is caught
        // too. Such a value, or one whose cast would not fit an int, gives 0 and not the fallback.
        if (!(std::fabs(v) < 2147483647.0))
            return 0;
        return static_cast<int>(v);
    }
    default:
        return fallback;
    }
}

double paramDouble(const ScanFile& scan, int id, double fallback)
{
    const ScanParameter* p = find(scan, id);
    if (!p)
        return fallback;
    switch (p->kind) {
    case ScanParameter::Double:
        return p->getDouble();
    case ScanParameter::Int:
        return p->getInt();
    case ScanParameter::IntPair:
        return p->getIntPair(0);
    default:
        return fallback;
    }
}

void setInt(ScanFile& scan, int id, int value)
{
    setIntParameter(scan.parameterBlock, scan.parameterBlockSize, scan.parameters, scan.parameterEndIndex, id, value);
}

void setDouble(ScanFile& scan, int id, double value)
{
    setDoubleParameter(scan.parameterBlock, scan.parameterBlockSize, scan.parameters, scan.parameterEndIndex, id,
                       value);
}

void showStatus(int status, const std::string& fileName)
{
    ScanFile::scanFileMessage(formatMessage(scanStatusText(status), stripPath(fileName.c_str())), MessageError);
}

void readCommonHeader(ScanFile& scan)
{
    scan.elevationVelocity = static_cast<float>(paramDouble(scan, 70));
    scan.filterBank = static_cast<int>(paramDouble(scan, 11015));
    scan.scannerID = paramInt(scan, 11003);
    // A non-zero 11014 overrides the number from 11003; absent or zero leaves the first one in
    // place.
    if (const int id = paramInt(scan, 11014))
        scan.scannerID = id;
    // With 11001 = 10 the interval is 10 x 32768 x 0.001 = 327.68, and 655.36 when 11005 equals
    // 129.
    double ambiguity = paramDouble(scan, 11001) * 32768.0 * 0.001;
    if (paramDouble(scan, 11005) == 129.0)
        ambiguity *= 2.0;
    scan.ambiguityInterval = static_cast<float>(ambiguity);
    scan.rangeOffsetBase = static_cast<float>(paramDouble(scan, 425) * 0.001);
    scan.rangeOffsetZero = static_cast<float>(paramDouble(scan, 410) * 0.001);
    scan.rawParam3 = paramInt(scan, 3);
    scan.rawParam20 = paramInt(scan, 20);
    scan.fullWidth = paramInt(scan, 21);
    scan.fullHeight = paramInt(scan, 22);
    scan.azimuthStepDeg = static_cast<float>(paramDouble(scan, 40));
    scan.elevationStepDeg = static_cast<float>(paramDouble(scan, 44));
    scan.rawParam45 = static_cast<float>(paramDouble(scan, 45));
    scan.rowSubsample = paramInt(scan, 65);
    scan.columnSubsample = paramInt(scan, 66);
    // The defaults apply to absent parameters only: a zero that is present in the header is stored
    // as zero.
    scan.azimuthCountsPerTurn = paramInt(scan, 74, 36000);
    scan.elevationCountsPerTurn = paramInt(scan, 73, 20000);
}

void fillRecordFromParameters(const ScanFile& scan, CalibrationRecord& record)
{
    record.reset();
    record.values[0] = paramDouble(scan, 15002, -1.0);
    record.values[1] = paramDouble(scan, 15003);
    record.values[2] = paramDouble(scan, 15004);
    record.values[CalibrationRecord::MirrorCorrection] = paramDouble(scan, 15005);
    record.values[CalibrationRecord::CotanCorrection] = paramDouble(scan, 15006);
    // Relies on the four encoder slots being consecutive in the record, in the order of ids 15007
    // to 15010.
    for (int k = 0; k < 4; ++k)
        record.values[CalibrationRecord::AzimuthEncoderGain + k] = paramDouble(scan, 15007 + k);
}

void applyHeaderRecord(ScanFile& scan, const CalibrationRecord& record)
{
    scan.setBeamDirection(Vector3d(record.values[0], record.values[1], record.values[2]));
    scan.setMirrorCorrectionAngle(record.values[CalibrationRecord::MirrorCorrection]);
    scan.mirrorCorrectionAngle = static_cast<float>(record.values[CalibrationRecord::MirrorCorrection]);
    scan.setRangeToReference(record.values[CalibrationRecord::CotanCorrection]);
    // Has to run before the wobble members are set below, because they read elements 2 and 3 of
    // this array.
    for (int k = 0; k < 4; ++k)
        scan.calibrationFloats[k] = static_cast<float>(record.values[CalibrationRecord::AzimuthEncoderGain + k]);
    scan.azimuthEncoderGain = record.values[CalibrationRecord::AzimuthEncoderGain];
    scan.azimuthEncoderPhase = record.values[CalibrationRecord::AzimuthEncoderPhase];
    // The wobble values pass through float precision on their way.
    scan.elevationWobbleGain = scan.calibrationFloats[2];
    scan.elevationWobblePhase = scan.calibrationFloats[3];
}

void readCarriedParameters(ScanFile& scan)
{
    const int n = paramInt(scan, 510);
    // The second condition ends the loop at id 32767 however large a count 510 claims.
    for (int k = 0; k < n && 511 + k <= 32767; ++k) {
        StringParameter sp;
        if (const ScanParameter* p = find(scan, 511 + k))
            if (p->kind == ScanParameter::Text && p->getText())
                sp.text = p->getText();
        // Pushed even when the parameter is missing or not text, so that the k-th entry added here
        // still belongs to id 511 + k.
        scan.stringParameters.push_back(sp);
    }
    scan.rawParam450 = static_cast<int>(paramDouble(scan, 450));
    scan.rawParam451 = static_cast<int>(paramDouble(scan, 451));
    scan.rawParam452 = static_cast<int>(paramDouble(scan, 452));
    scan.rawParam453 = static_cast<int>(paramDouble(scan, 453));
}

void readSensorModel(ScanFile& scan)
{
    // Without 15001 the sensorModel already in the object stays and decides whether the
    // coefficients are read.
    if (has(scan, 15001))
        scan.sensorModel = paramInt(scan, 15001);
    if (scan.sensorModel != 1005)
        return;
    // Pairs of calibration index and parameter id. The ids do not follow the index order, and
    // indices 6, 7, 16 and 17 have no parameter, so they keep their earlier values here.
    static const int slotTable[][2] = {{0, 15500},  {1, 15501},  {2, 15518},  {3, 15519},  {4, 15502},
                                   {5, 15503},  {8, 15504},  {9, 15505},  {10, 15514}, {11, 15515},
                                   {12, 15516}, {13, 15506}, {14, 15507}, {15, 15517}, {18, 15508},
                                   {19, 15509}, {20, 15510}, {21, 15511}, {22, 15512}, {23, 15513}};
    for (const auto& slot : slotTable)
        scan.calibration[slot[0]] = paramDouble(scan, slot[1]);
    // A first coefficient beyond 1000 in magnitude discards the whole set, including the slots the
    // table does not fill. The calibration still counts as valid, with all coefficients zero.
    if (std::fabs(paramDouble(scan, 15500)) > 1000.0)
        for (double& c : scan.calibration)
            c = 0.0;
    scan.calibrationValid = true;
}

bool findElevationOffset(ScanFile& scan)
{
    // 15100 counts values, not entries, and an entry takes three: speed, rate code, offset. A
    // count of 6 gives two entries, at 15101 to 15103 and 15104 to 15106; an incomplete last entry
    // is dropped by the division.
    const int entries = paramInt(scan, 15100) / 3;
    for (int k = 0; k < entries && 15103 + 3 * k <= 32767; ++k) {
        // paramInt would report a missing code as 0, which would wrongly match a filter bank of 0.
        if (!has(scan, 15102 + 3 * k))
            continue; // an entry without its rate code matches nothing
        const double speed = paramDouble(scan, 15101 + 3 * k);
        const int rate = paramInt(scan, 15102 + 3 * k);
        // The speed needs a tolerance because elevationVelocity was rounded to float, while the
        // table value is a double.
        if (std::fabs(speed - scan.elevationVelocity) < 0.001 && rate == scan.filterBank) {
            // The table holds radians and the member degrees. Without a match elevationOffset is
            // left untouched.
            scan.elevationOffset = static_cast<float>(paramDouble(scan, 15103 + 3 * k) * 180.0 / M_PI);
            return true;
        }
    }
    return false;
}

void readScannerPose(ScanFile& scan)
{
    if (!has(scan, 320))
        return;
    double m[16] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const int id = 320 + 4 * r + c;
            // Ids 320 to 331 hold three rows of four, so row 1, column 3 is 320 + 4 + 3 = 327.
            // Missing elements take their identity value, which keeps a partly filled matrix
            // usable.
            m[4 * r + c] = paramDouble(scan, id, (c == r) ? 1.0 : 0.0);
        }
    m[15] = 1.0;
    Vector3d rotation;
    Vector3d position;
    splitTransform(m, rotation, position);
    const double p[3] = {position.x, position.y, position.z};
    const double r[3] = {rotation.x, rotation.y, rotation.z};
    for (int k = 0; k < 3; ++k) {
        scan.scannerPosition[k] = static_cast<float>(p[k]);
        scan.scannerOrientation[k] = static_cast<float>(r[k]);
    }
    scan.hasScannerPoseFlag = 1;
    scan.modified = true;
}

void traceKeptLine(int line)
{
    std::cout << "Warning: raw line " << line << " ends without a valid zlib check; its pixels are kept"
              << std::endl;
}

} // namespace rawscan

namespace rawscan {

bool columnShift(double offset, double step, int& shift)
{
    shift = 0;
    if (step == 0.0)
        return true;
    // Truncation is toward zero: an offset of -0.25 at a step of 0.1 gives -2.
    const double q = std::trunc(offset / step);
    // Must precede the cast, which is undefined for NaN, infinity or values outside int. The limit
    // is about half the int range, leaving room to add the shift to another count.
    if (!std::isfinite(q) || std::fabs(q) >= 0x3fffffff)
        return false;
    shift = static_cast<int>(q);
    return true;
}

namespace {

// On failure out is not written, so callers must test the result before using it.
bool toInt(long long v, int& out)
{
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

bool lastWindowCount(const ScanFile& scan, int& count)
{
    // Widened before the multiplication; two int-sized factors and the addend fit 64 bits. With p2
    // = 100, p65 = 4 and p61 = 1000 the count is 99 x 4 + 1000 = 1396.
    return toInt((static_cast<long long>(paramInt(scan, 2)) - 1) * paramInt(scan, 65) + paramInt(scan, 61), count);
}

bool lineHeaderLength(const ScanFile& scan, int& length)
{
    return toInt(static_cast<long long>(paramInt(scan, 7)) + paramInt(scan, 8), length);
}

int finishRawRead(ScanFile& scan, bool markLimitMasks)
{
    const size_t n = scan.lineInfo.size();
    scan.azimuthCountsPerColumn = 0.0f;
    if (n > 0) {
        const int i10 = static_cast<int>(n * 0.1);
        const int i45 = static_cast<int>(n * 0.45);
        // Fails for fewer than three lines, where both indices are 0; the counts per column then
        // stay 0 and no division by zero can occur.
        if (i45 - i10 > 0 && static_cast<size_t>(i45) < n) {
            // Encoder counts of a damaged file can be anything: no int sums.
            const long long a10 = scan.lineInfo[static_cast<size_t>(i10)].value[3];
            long long a45 = scan.lineInfo[static_cast<size_t>(i45)].value[3];
            if (a45 < a10)
                a45 += scan.azimuthCountsPerTurn;
            scan.azimuthCountsPerColumn = static_cast<float>(a45 - a10) / static_cast<float>(i45 - i10);
        }
    }

    const int w = scan.intensity.lineCount;
    const int h = scan.intensity.lineLength;
    for (int type : {TooNearMask, TooFarMask, TooLowMask, TooHighMask, DeletionMask}) {
        if (type == DeletionMask && markLimitMasks)
            scan.limitMasksCreated = true;
        auto* mask = new ImageMask("", type, w, h, true, true);
        mask->fill(true);
        scan.masks.addTail(mask);
    }
    scan.combinedMask.create("", DrawMask, w, h, true, true);
    scan.combinedMask.fill(true);

    int low = 0;
    int high = 0;
    scan.intensity.computeStatistics(low, high, 32);
    scan.intensityLow = low;
    scan.intensityHigh = high;
    scan.range.computeStatistics(low, high, 32);
    scan.rangeLow = low;
    scan.rangeHigh = high;
    scan.computeIntensityLimits(1); // the image statistics of the scan object
    scan.syncMasks();
    scan.fileRead = true;
    return ScanOperationOk;
}

} // namespace rawscan

namespace rawscan {

long long recordSampleLimit(long long bytes, long long lines, long long samplesPerRecord, long long fixedRecordBytes,
                            bool compressed, int pixelBytes)
{
    // A limit of 0 leaves imageFillable with nothing but its fixed slack to admit an image.
    if (bytes <= 0 || lines <= 0 || samplesPerRecord <= 0 || pixelBytes <= 0)
        return 0;
    // Dividing before multiplying keeps the product small: 1000000 bytes at 4 a pixel allow 250000
    // x 1032 samples.
    if (compressed)
        return std::min(lines * samplesPerRecord, bytes / pixelBytes * 1032);
    if (fixedRecordBytes <= 0)
        return 0;
    // The division counts whole records only: 1050 bytes of 200-byte records hold 5, even if 10
    // lines are claimed.
    return std::min(lines, bytes / fixedRecordBytes) * samplesPerRecord;
}

} // namespace rawscan
