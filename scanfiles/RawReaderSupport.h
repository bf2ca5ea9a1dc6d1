#pragma once
// Helpers shared by the raw-scan readers (QjsReader.cpp, LongRangeReader.cpp,
// ScanFileCalibration.cpp): header parameters by id with the readers'
// defaults, and the header members both readers derive the same way.

#include <cstdint>
#include <istream>
#include <string>

class ScanFile;
class CalibrationRecord;

namespace rawscan {

// The whole columns an elevation offset shifts the image by, at `step` a
// column (0 for a zero step). False for an offset that is not a number or
// shifts past any image: such a header is damaged.
bool columnShift(double offset, double step, int& shift);

// The encoder count of a window's last sample, p61 + (p2 - 1) x p65. False
// when it does not fit an int: such a header is damaged.
bool lastWindowCount(const ScanFile& scan, int& count);

// The line header length, p7 + p8. False when the sum does not fit an int.
bool lineHeaderLength(const ScanFile& scan, int& length);

// Encoder counts are 32-bit registers: sums of a damaged file's counts wrap
// as the register would, never overflow an int.
inline std::int32_t wrapCount(long long v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long long>(v)));
}

// Reads exactly n bytes into out; false when the stream ends first. A
// negative count is refused, none reads nothing.
inline bool readBytes(std::istream& in, void* out, std::streamsize n)
{
    if (n <= 0)
        return n == 0;
    in.read(static_cast<char*>(out), n);
    return in.gcount() == n;
}

bool has(const ScanFile& scan, int id);
// An integer parameter (a real one is truncated); fallback when absent.
int paramInt(const ScanFile& scan, int id, int fallback = 0);
// A real parameter (an integer one converted); fallback when absent.
double paramDouble(const ScanFile& scan, int id, double fallback = 0.0);
// Writes a numeric parameter into the block and the map.
void setInt(ScanFile& scan, int id, int value);
void setDouble(ScanFile& scan, int id, double value);

// Shows a status's text, its "%s" filled with the file name without its
// folder, through the scan-file message function (kind 0).
void showStatus(int status, const std::string& fileName);

// The members both raw readers take from the header: velocity, rate code,
// serial number, ambiguity interval, range offsets and the raw geometry
// values (width, height and the clip window are the callers').
void readCommonHeader(ScanFile& scan);
// Parameters 15002..15010 into the record (15002 defaults to -1).
void fillRecordFromParameters(const ScanFile& scan, CalibrationRecord& record);
// Beam direction, mirror correction, range to reference and the encoder
// corrections of a record filled by fillRecordFromParameters.
void applyHeaderRecord(ScanFile& scan, const CalibrationRecord& record);
// The text parameters 511.. and the carried values 450..453.
void readCarriedParameters(ScanFile& scan);
// sensorModel from 15001 and the coefficients of model 1005.
void readSensorModel(ScanFile& scan);
// The first entry of the elevation-offset table that matches the mirror
// speed and the rate code sets elevationOffset (degrees); false when none.
bool findElevationOffset(ScanFile& scan);
// The scanner pose of parameters 320..331, when 320 is present.
void readScannerPose(ScanFile& scan);
// The trace on standard output of a raw line whose pixels came whole out of
// a zlib stream that then failed (its check value): the line is kept.
void traceKeptLine(int line);

} // namespace rawscan

namespace rawscan {

// The image a raw header claims is held in memory whole (columns of the
// image height, per layer, and the masks over it), so it must be one that
// the file's line records can fill: a header that promises a large image
// over records of hardly any samples is damage, not a scan. A full-turn
// scan has about one pixel a sample; a windowed one leaves the rest of each
// column empty. Users do scan narrow bands, so windows down to about a
// fortieth of the turn (some 9 degrees; half that when only one column a
// line is kept) still read, while a few kilobytes of records can no longer
// claim gigabytes of image. The slack lets small images, and the first
// columns of any, through before a sample is seen.
constexpr long long imagePixelsPerSample = 32;
constexpr long long imagePixelSlack = 1LL << 20;

inline bool imageFillable(long long imagePixels, long long samples)
{
    // Divided rather than multiplied: a header's counts can be large enough
    // to overflow the product.
    return imagePixels <= imagePixelSlack
        || (imagePixels - imagePixelSlack + imagePixelsPerSample - 1) / imagePixelsPerSample <= samples;
}

// The most samples `lines` line records can hold in `bytes` bytes of file.
// Records of a fixed size hold samplesPerRecord each; a compressed record
// holds at most samplesPerRecord, and no more than its bytes inflate to
// (zlib expands at most 1032 to 1) over pixelBytes bytes a sample.
long long recordSampleLimit(long long bytes, long long lines, long long samplesPerRecord, long long fixedRecordBytes,
                            bool compressed, int pixelBytes);

// Counts, during a read, the samples the line records really held against
// the image columns stored for them, so that memory follows the data and
// not the header.
class SampleLedger {
public:
    explicit SampleLedger(long long columnPixels)
        : columnPixels(columnPixels)
    {
    }
    void addSamples(long long n) { samples += n; }
    // Records `columns` more stored columns; false when the image stored so
    // far is more than the samples read can fill.
    bool admitColumns(int columns)
    {
        stored += columns * columnPixels;
        return imageFillable(stored, samples);
    }
    long long sampleCount() const { return samples; }

private:
    long long columnPixels;
    long long samples = 0;
    long long stored = 0;
};

// The end of a successful raw read: columns per azimuth step from the line
// records, the limit and deletion masks and the combined mask sized as the
// intensity layer, display limits, fileRead. Returns 30.
int finishRawRead(ScanFile& scan, bool markLimitMasks);
} // namespace rawscan
