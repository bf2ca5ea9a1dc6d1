// The line records of the long-range scanner (raw QJS format 215): 8-byte
// pixels, compressed or plain records in interleaved, planar or two-window
// layout, range split into a coarse layer (3.2 mm) and a fine layer
// (0.2 mm), and an encoder layer with each sample's elevation increment and
// azimuth offset.

#include "scanfiles/CalibrationRecord.h"
#include "scanfiles/RawReaderSupport.h"
#include "scanfiles/RawScanLine.h"
#include "scanfiles/ScanFile.h"

#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <istream>
#include <new>
#include <vector>

namespace {

// Bounds a compressed record, its inflated bytes and the line header alike. The decode buffer is
// this size plus the header length, so a header copied in front of a full inflated line still
// fits; it also holds a plain line to 150000 pixels of eight bytes.
constexpr int kRecordCapacity = 1200000;

// Thrown from inside the nested pass and line loops to leave them at once with a status. Running
// out of memory travels as std::bad_alloc instead, because that ending also clears the scan.
struct LongRangeFailure {
    int status;
};

using rawscan::readBytes;

// The values of one scan line on their way into the layers, indexed by image row. Index 0 is the
// front half, read downwards from the split sample, and index 1 the back half, read upwards from
// it.
struct Columns {
    std::vector<std::uint16_t> range[2], fine[2], intensity[2], encoder[2];
    std::vector<std::int16_t> azimuth[2];

    // The size must cover both the rows the halves fill and the image height, as setLine copies a
    // whole layer line out of these vectors whatever was filled.
    void allocate(size_t n)
    {
        for (int k = 0; k < 2; ++k) {
            range[k].assign(n, 0);
            fine[k].assign(n, 0);
            intensity[k].assign(n, 0);
            encoder[k].assign(n, 0);
            azimuth[k].assign(n, 0);
        }
    }
    // Runs before each line's pixels are placed, so rows the line does not reach are stored as 0
    // and not as the preceding line's values. The sizes stay as allocated.
    void clear()
    {
        for (int k = 0; k < 2; ++k) {
            std::fill(range[k].begin(), range[k].end(), 0);
            std::fill(fine[k].begin(), fine[k].end(), 0);
            std::fill(intensity[k].begin(), intensity[k].end(), 0);
            std::fill(encoder[k].begin(), encoder[k].end(), 0);
            std::fill(azimuth[k].begin(), azimuth[k].end(), 0);
        }
    }
};

// Stores one image column. The line has to be made plain first, since setLine leaves an empty line
// untouched; values must hold at least the store's lineLength entries.
void storeLine(LineStore& store, int i, const std::vector<std::uint16_t>& values)
{
    if (ScanLine* line = store.getLine(i))
        if (!line->makeRaw())
            throw std::bad_alloc();
    store.setLine(i, values.data());
    store.lineStatistics(i);
}

} // namespace

int ScanFile::readLongRangeQJS(std::istream& in, double blindAngle, int passOn, std::string fileName)
{
    (void)passOn;
    using namespace rawscan;

    // ---- setup from the header ----
    readCommonHeader(*this);
    CalibrationRecord record;
    fillRecordFromParameters(*this, record);
    setElevationEncoderGain(paramDouble(*this, 15011));

    const double p45 = paramDouble(*this, 45);
    bool shiftFixed = false;
    int shift = 0;
    {
        // A non-empty text in parameter 500 fixes the shift from parameter 45, so no crossing
        // search is made and one pass is enough.
        auto it = parameters.find(500);
        if (it != parameters.end() && it->second.kind == ScanParameter::Text && it->second.getText()
            && it->second.getText()[0] != '\0') {
            shiftFixed = true;
            const double g = rowSubsample * static_cast<double>(elevationStepDeg);
            if (!columnShift(p45, g, shift))
                return status = ScanQjsCorrupted;
            remainderElevationOffset = static_cast<float>(p45 * M_PI / 180.0);
        }
    }
    readCarriedParameters(*this);
    readSensorModel(*this);
    const bool offsetFound = findElevationOffset(*this);
    readScannerPose(*this);
    applyHeaderRecord(*this, record);
    rangeOffset = rangeOffsetBase - rangeOffsetZero;

    const int p2 = paramInt(*this, 2);
    const int p4 = paramInt(*this, 4);
    width = p2;
    height = p4;
    if (height == 0)
        return status = ScanQjsCorrupted;
    // Lines are taken in multiples of four and the number dropped is kept in parameter 15903: 1003
    // lines give a height of 1000 and a stored 3.
    height = (p4 / 4) * 4;
    setInt(*this, 15903, p4 - height);
    // Fewer than four lines leave nothing to read (and nothing that would
    // end a first pass).
    if (height <= 0)
        return status = ScanQjsCorrupted;

    const int p61 = paramInt(*this, 61);
    const int p62 = paramInt(*this, 62);
    const int p63 = paramInt(*this, 63);
    const int p64 = paramInt(*this, 64);
    const int p65 = paramInt(*this, 65);
    clipWindow[0] = p61;
    clipWindow[1] = p62;
    clipWindow[2] = p63;
    clipWindow[3] = p64;
    // A second window that starts before the first one ends is not read here. The sample step and
    // the adjusted window are left in the members before ScanNotReallyQjs is returned.
    if (10 < p63 && p63 < p62) {
        if (!lastWindowCount(*this, clipWindow[1]))
            return status = ScanQjsCorrupted;
        rowSubsample = p65;
        clipWindow[2] = clipWindow[3] = 0;
        status = ScanNotReallyQjs;
        return ScanNotReallyQjs;
    }
    const int rs = rowSubsample;
    const int ecpt = elevationCountsPerTurn;
    if (rs <= 0 || ecpt <= 0 || p2 <= 0)
        return status = ScanQjsCorrupted;

    // Both conditions must hold for a partial window. With 36000 counts a turn and a step of 10, a
    // record from 0, or one ending at 35990, is treated as a whole turn.
    const bool window = p61 != 0 && p62 != ecpt - rs;
    bool narrow = false;
    bool startBeyondHalf = false;
    bool secondWindow = false;
    // A scan is narrow when it has fewer lines than half the samples of a turn: 36000 counts at
    // step 10 make fullWidth 3600, so 1000 lines are narrow and 1800 are not. A narrow scan keeps
    // its recorded sample count as width, others take the whole turn. A second window is absent
    // when both its ends are 0 or both are -1.
    if (window) {
        fullWidth = ecpt / rs;
        narrow = height < fullWidth / 2;
        startBeyondHalf = narrow && ecpt / 2 < p61;
        if (!narrow)
            width = fullWidth;
        secondWindow = !((p63 == 0 && p64 == 0) || (p63 == -1 && p64 == -1));
    }
    if (window && fullWidth <= 0)
        return status = ScanQjsCorrupted;

    // L1 takes the samples as recorded, L2 the positions they are spread over: the whole turn for
    // a window, otherwise the same count.
    const int L1count = window ? p2 : width;
    const int half = width / 2;
    // Samples of a half turn lost to the blind angle: 1800 samples and 45 degrees give 450. A
    // window has none, as its own ends say what was recorded.
    int blindPixels = static_cast<int>(std::trunc(half * blindAngle / 180.0));
    const int L2count = window ? fullWidth : width;
    if (window)
        blindPixels = 0;
    // The first line record's position, to which a second pass returns.
    const std::streampos lineStart = in.tellg();
    const bool gainPresent = has(*this, 429);
    const double gain = paramDouble(*this, 429);
    convertedWith = static_cast<std::uint32_t>(getConverterVersion());
    int U = 0;
    const bool headerLengthOk = lineHeaderLength(*this, U);
    // The image height: the samples of a narrow window, else the part of a
    // half turn outside the blind angle.
    const int imageRows =
        narrow ? width : static_cast<int>(std::trunc((1.0 - blindAngle / 180.0) * fullWidth * 0.5));
    // Layout 0 has whole pixels one after another and 1 or more has them split into planes; 2 in
    // addition keeps the line header outside the compressed data. Record kind 1 is compressed with
    // a length in front, 0 is plain with a length known from the header.
    const int layout = paramInt(*this, 12);
    const int recordKind = paramInt(*this, 13);
    const double p425 = paramDouble(*this, 425);
    if (!headerLengthOk || U < 0 || U > kRecordCapacity)
        return status = ScanQjsCorrupted;
    // The range offset (mm) becomes a 64-bit count of tenths of a
    // millimetre for each line: one past a million kilometres is damage.
    if (!std::isfinite(p425) || std::fabs(p425) > 1e12)
        return status = ScanQjsCorrupted;
    // The intensity gain becomes a 64-bit factor: not a number, or past one,
    // is damage.
    if (gainPresent && (!std::isfinite(gain) || std::fabs(gain) >= 9.2e18))
        return status = ScanQjsCorrupted;
    {
        // Lines, a line's samples and the samples of a mirror turn (whose
        // half is the image height) are bounded by what the file holds: a
        // line record takes at least five bytes, a pixel eight, and a
        // compressed record inflates at most 1032 to 1. A header claiming
        // more is damaged; nothing is allocated for it.
        const std::streampos here = in.tellg();
        in.seekg(0, std::ios::end);
        const long long end = static_cast<long long>(in.tellg());
        // A failed seek would otherwise block the return to the first record. A stream that cannot
        // tell its size counts as 0 bytes, and the height test then refuses it.
        in.clear();
        in.seekg(here);
        const long long bytes = here >= 0 && end >= static_cast<long long>(here) ? end - here : 0;
        const long long limit = bytes * (recordKind == 1 ? 1032 : 1);
        const long long widest = std::max({static_cast<long long>(L1count), static_cast<long long>(L2count),
                                           static_cast<long long>(fullWidth)});
        // With 1000000 bytes left, at most 200000 lines pass, and for plain records at most 125000
        // samples in a line or turn.
        if (height > bytes / 5 || height > 0x3fffffff || widest * 8 > limit)
            return status = ScanQjsCorrupted;
        // The image (two columns a line at the most, of the image height)
        // must be one the records can fill; checked before its masks and
        // layers.
        long long samples = 0;
        if (recordKind == 1)
            samples = recordSampleLimit(bytes, height, L1count, 0, true, 8);
        else if (recordKind == 0)
            samples = recordSampleLimit(bytes, height, L1count, U + 8LL * L1count, false, 8);
        if (!imageFillable(2LL * height * std::max(imageRows, 0), samples))
            return status = ScanQjsCorrupted;
    }

    bool done = false;
    bool firstPass = true;
    bool progressStarted = false;
    progressShown = false;
    int W = 0;
    int H = 0;
    int result = ScanOperationOk;
    std::vector<LineInfo> frontInfo;
    std::vector<LineInfo> backInfo;

    try {
        RawScanLine L1(L1count, 8);
        RawScanLine L2(L2count, 8);
        // Positions of the turn that received a recorded sample. It is not reset between lines or
        // passes, since the windows come from the header and are the same for every line.
        std::vector<bool> coveredBits(static_cast<size_t>(std::max(fullWidth, 1)), false);
        std::vector<unsigned char> compressedBuffer(kRecordCapacity);
        std::vector<unsigned char> decodedBuffer(static_cast<size_t>(kRecordCapacity) + static_cast<size_t>(U));
        std::vector<unsigned char> pixelBuffer;
        Columns cols;

        for (;;) {
            // 1. pass start
            if (narrow || shiftFixed)
                done = true;
            // The second pass is the last. The stream flags are cleared so the seek works, and
            // lineInfo is emptied because the first pass has already appended its records to it.
            if (!firstPass) {
                done = true;
                in.clear();
                in.seekg(lineStart);
                lineInfo.clear();
            }
            // 2. column shift and remainder
            if (useElevationRemainder == 0) {
                shift = 0;
            } else if (offsetFound) {
                const int q = p61 % 4;
                const double g = rs * static_cast<double>(elevationStepDeg);
                if (!columnShift(elevationOffset, g, shift))
                    throw LongRangeFailure {ScanQjsCorrupted};
                shift -= q / rs;
                elevationOffset = static_cast<float>(elevationOffset - q * elevationStepDeg);
            } else if (!shiftFixed) {
                const float g = static_cast<float>(rs * elevationStepDeg);
                if (!narrow && !done) {
                    if (!columnShift(p45, g, shift))
                        throw LongRangeFailure {ScanQjsCorrupted};
                    elevationOffset = static_cast<float>(p45 * M_PI / 180.0);
                    const double back = elevationOffset * 180.0 / M_PI;
                    remainderElevationOffset =
                        static_cast<float>((g != 0.0f ? std::fmod(back, static_cast<double>(g)) : 0.0) * M_PI / 180.0);
                } else {
                    remainderElevationOffset = static_cast<float>(p45 * M_PI / 180.0);
                }
            }
            // 3. sizes
            if (window && !secondWindow && p62 <= (ecpt * 9LL) / 16) {
                W = height;
                singleRevolution = 1.0f;
                done = true;
            } else if (startBeyondHalf) {
                W = height;
                singleRevolution = 1.0f;
            } else {
                // Two columns a line: the front half of line i goes to column i and its back half
                // to column height + i.
                W = 2 * height;
            }
            // Rows a half may fill, which can differ from the image height H. For a whole turn of
            // 3600 samples with 450 blind ones it is 1800 - 450 - 1 = 1349.
            int R;
            if (!window)
                R = half - blindPixels - 1;
            else if (!narrow) {
                // As in the other raw reader: a shift back by more than a
                // whole turn is damage, not a column of millions of rows.
                const long long rows = static_cast<long long>(half) - blindPixels - shift;
                if (rows > static_cast<long long>(half) + std::max(fullWidth, 0))
                    throw LongRangeFailure {ScanQjsCorrupted};
                R = static_cast<int>(rows);
            } else {
                R = width;
            }
            H = imageRows;
            if (R < 1 || H < 1)
                throw LongRangeFailure {ScanQjsCorrupted};

            // 4. the ScratchPad mask of the recorded pixels
            ImageMask* scratch = nullptr;
            if (window) {
                // The mask found here may be the one made by the first pass. It is taken out of
                // rangeWrapMasks before it is deleted, so that list keeps no dangling pointer.
                if (ImageMask* old = findImageMask(PartialMask)) {
                    rangeWrapMasks.erase(std::remove(rangeWrapMasks.begin(), rangeWrapMasks.end(), old),
                                         rangeWrapMasks.end());
                    delete old;
                }
                scratch = new ImageMask("ScratchPad", PartialMask, W, H, true, true);
                if (!scratch->isAllocated()) {
                    delete scratch;
                    throw std::bad_alloc();
                }
                scratch->fill(false);
                // Until this call nothing but the local pointer holds the mask, which is why a
                // failed allocation deletes it by hand.
                masks.addTail(scratch);
            }

            // 5. layers
            hasFineRange = 1;
            hasIntensityFlag = 1;
            hasRangeFlag = 1;
            headerFlagC = 0;
            // A store line is an image column of H values. Creating the stores on each pass also
            // drops what a cut-short first pass put into them.
            range.create(W, H, 16, (W + 10) * R * 2);
            intensity.create(W, H, 16, 0);
            encoder.create(W, H, 16, 0);
            fineRange.create(W, H, 16, 0);
            if (!range.storeStatus || !intensity.storeStatus || !encoder.storeStatus || !fineRange.storeStatus)
                throw std::bad_alloc();
            intensity.encoding = 2;
            selectRangeEncoding(2);

            // 6. split pixel
            const int s = narrow ? (ecpt / 2) / rs : half - shift;

            // 7. progress
            const int total = std::max(1, height / 300);
            if (firstPass && !progressStarted) {
                progressStarted = true;
                progressShown = scanProgressBegin("Loading " + fileName, total) == 0;
                scanProgressStep(0, total, false);
            }

            // 8. buffers
            cols.allocate(static_cast<size_t>(std::max(R, H)));
            double correctionSum = 0.0;
            hasEncoder = 0;
            frontInfo.clear();
            backInfo.clear();
            // The running elevation count, kept in 64 bits: a damaged file's
            // increments can carry it past an int (stored counts wrap).
            long long E = 0;
            // The smallest azimuth of a front column (plus a header word when narrow), held until
            // the next line record that takes it.
            std::int32_t D = 0;
            LineInfo templ;

            SampleLedger ledger(H);
            unsigned progressStep = 0;
            for (int i = 0; i < height; ++i) {
                if (i % 300 == 0)
                    scanProgressStep(progressStep++, 0, false);

                // -- 1. the record --
                int decoded = 0;
                if (recordKind == 1) {
                    unsigned char lengthBytes[4];
                    if (!readBytes(in, lengthBytes, 4))
                        throw LongRangeFailure {ScanQjsCorrupted};
                    const std::int32_t n = readLE32(lengthBytes);
                    // The length is checked before it is used as a read size, so a zero, negative
                    // or oversized one never reaches the buffer.
                    if (n < 1 || n > kRecordCapacity - 1)
                        throw LongRangeFailure {ScanQjsCorrupted};
                    if (!readBytes(in, compressedBuffer.data(), n))
                        throw LongRangeFailure {ScanQjsCorrupted};
                    bool intact = false;
                    // Here the header lies uncompressed in front of the compressed pixels, so it
                    // is copied and the rest inflated behind it. Both branches thus leave header
                    // then pixels in decodedBuffer, with decoded counting the two together.
                    if (layout == 2) {
                        if (n < U)
                            throw LongRangeFailure {ScanQjsCorrupted};
                        std::memcpy(decodedBuffer.data(), compressedBuffer.data(), static_cast<size_t>(U));
                        const int got = inflateRawLineKeeping(kRecordCapacity, decodedBuffer.data() + U,
                                                              compressedBuffer.data() + U, n - U, intact);
                        decoded = got < 0 ? -1 : got + U;
                    } else {
                        decoded = inflateRawLineKeeping(kRecordCapacity, decodedBuffer.data(), compressedBuffer.data(),
                                                        n, intact);
                    }
                    if (!intact) {
                        // A stream that gave the whole line and only then
                        // failed (its check value) keeps its pixels; a
                        // shorter one is damage.
                        if (decoded < U + 8LL * L1.pixelCount) {
                            std::cout << "Warning: corrupt compression detected" << std::endl;
                            throw LongRangeFailure {ScanQjsCorrupted};
                        }
                        rawscan::traceKeptLine(i);
                    }
                } else if (recordKind == 0) {
                    // Plain records carry no length of their own: each is the line header plus
                    // eight bytes for every recorded sample.
                    const long long n = U + 8LL * L1.pixelCount;
                    if (n > static_cast<long long>(decodedBuffer.size())
                        || !readBytes(in, decodedBuffer.data(), static_cast<std::streamsize>(n)))
                        throw LongRangeFailure {ScanQjsCorrupted};
                    decoded = static_cast<int>(n);
                } else {
                    throw LongRangeFailure {ScanQjsCorrupted};
                }

                // -- 2. pixel size --
                hasEncoder = 0;
                if (rawParam3 != 8)
                    throw LongRangeFailure {ScanQjsCorrupted};
                // A stream can be intact and still shorter than the header; without this test the
                // unsigned pixel byte count below would wrap to a huge number.
                if (decoded < U)
                    throw LongRangeFailure {ScanQjsCorrupted};

                // -- 3. pixel layout --
                const unsigned char* header = decodedBuffer.data();
                const unsigned char* pixels = decodedBuffer.data() + U;
                size_t pixelBytes = static_cast<size_t>(decoded - U);
                if (secondWindow) {
                    std::cout << "UNTESTED CLIP MODE 7200" << std::endl;
                    // Window ends are inclusive: 30000 to 30090 at step 10 is 10 samples. The
                    // remaining pixels of the record belong to the first window.
                    const long long C2 = (static_cast<long long>(p64) - p63) / rs + 1;
                    const long long C1 = static_cast<long long>(pixelBytes / 8) - C2;
                    if (C1 < 0 || C2 < 0)
                        throw LongRangeFailure {ScanQjsCorrupted};
                    pixelBuffer.resize(static_cast<size_t>(C1 + C2) * 8);
                    unpackTwoWindowPixels(pixels, static_cast<int>(C1), static_cast<int>(C2), pixelBuffer.data());
                    pixels = pixelBuffer.data();
                    pixelBytes = pixelBuffer.size();
                } else if (layout >= 1) {
                    // Unpacking turns planes into whole pixels and drops trailing bytes that do
                    // not fill one. Interleaved records skip this and are used where they were
                    // decoded.
                    const int M = static_cast<int>(pixelBytes / 8);
                    pixelBuffer.resize(static_cast<size_t>(M) * 8);
                    unpackEightPlanes(pixels, M, pixelBuffer.data());
                    pixels = pixelBuffer.data();
                    pixelBytes = pixelBuffer.size();
                }

                // -- 4. line header --
                hasEncoder = 1;
                // Five little-endian words; those beyond a short header stay 0. The second is the
                // elevation count at which the line starts.
                std::int32_t hv[5] = {0, 0, 0, 0, 0};
                for (int k = 0; k < 5; ++k)
                    if (4 * k + 4 <= U)
                        hv[k] = readLE32(header + 4 * k);
                const int h5 = U >= 22 ? (header[20] | (header[21] << 8)) : 0;
                const double lineRange = (p425 - h5 * 0.01) * 0.001;
                // The line's range offset in tenths of a millimetre, negated because it is
                // subtracted from the raw range. With an offset of 1000 mm and h5 50000 (500 mm),
                // lineRange is 0.5 m and T is -5000, so 5000 is added to each raw range.
                const std::int64_t T = static_cast<std::int64_t>(std::trunc(-10000.0 * lineRange));
                correctionSum += h5;
                rangeOffsetApplied = 1;

                // -- 5. pixels into L1 --
                const size_t l1Bytes = static_cast<size_t>(L1.pixelCount) * 8;
                size_t copy = std::min(pixelBytes, l1Bytes);
                // The ledger counts samples the record really supplied, not the zeros that pad a
                // short line.
                ledger.addSamples(static_cast<long long>(copy / 8));
                if (pixelBytes > l1Bytes)
                    std::cout << "Warning: corrupt compression detected" << std::endl;
                // A planar record of less than one pixel leaves an empty
                // unpacking buffer: nothing to copy, the line is all zeros.
                if (copy > 0)
                    std::memcpy(L1.data.data(), pixels, copy);
                // L1 is reused for every line, so without this a short record would show the
                // preceding line's pixels at its end.
                std::fill(L1.data.begin() + static_cast<std::ptrdiff_t>(copy), L1.data.end(), 0);
                std::copy(hv, hv + 5, L1.header);

                // -- 6. crossing search on the first line --
                if (!done) {
                    std::uint32_t x = static_cast<std::uint32_t>(hv[1]);
                    double previous = -1.0;
                    int front = -1;
                    int back = -1;
                    remainderElevationOffset = static_cast<float>(p45 * M_PI / 180.0);
                    for (int j = 0; j < L1.pixelCount; ++j) {
                        x += L1.pixel(j).bytes[5];
                        const double elevation = static_cast<double>(x) / ecpt * 2.0 * M_PI;
                        double az = 0.0;
                        double el = 0.0;
                        calibratedAngles(0.0, elevation, 1.0, az, el);
                        double px = 0.0, py = 0.0, pz = 0.0;
                        sphericalToCartesian(el, az, 1.0, px, py, pz);
                        if (front < 0) {
                            if (previous < 0 && pz > 0)
                                front = j;
                        } else if (previous > 0 && pz < 0) {
                            back = j - 1;
                            break;
                        }
                        previous = pz;
                    }
                    if (front >= 0 && back >= 0) {
                        const int m = (front + back) / 2;
                        const int p = paramInt(*this, 2) / 2;
                        shift += p - m + 1;
                        setInt(*this, 15902, m - p + 1);
                        // The pass ends with done still false, so the outer loop goes round again
                        // from the first record with the corrected shift.
                        firstPass = false;
                        break; // nothing of this line is stored
                    }
                }

                // -- 7. column assembly --
                if (i == 0 || singleRevolution == 0.0f)
                    E = hv[1];
                bool lastHalf = false;
                if (!window) {
                    L2 = L1;
                } else {
                    std::copy(std::begin(L1.header), std::end(L1.header), std::begin(L2.header));
                    int next = 0;
                    // Puts successive recorded samples at turn positions first to last. A position
                    // outside the turn still uses up its sample, so later ones keep their places.
                    // The window 1000 to 1990 at step 10 sends samples 0 to 99 to positions 100 to
                    // 199, and a second window carries on with the next unused sample.
                    auto place = [&](int first, int last) {
                        for (int pos = first; pos <= last && next < L1.pixelCount; ++pos, ++next) {
                            if (pos < 0 || pos >= L2.pixelCount)
                                continue;
                            std::memcpy(L2.pixelBytes(pos), L1.pixel(next).bytes, 8);
                            coveredBits[static_cast<size_t>(pos)] = true;
                        }
                    };
                    if (narrow)
                        place(0, width - 1);
                    else
                        place(p61 / rs, p62 / rs);
                    if (secondWindow) {
                        place(p63 / rs, p64 / rs);
                        lastHalf = p63 / rs == p62 / rs + 1;
                    }
                }
                templ.value[0] = L2.pixelCount;
                for (int k = 0; k < 5; ++k)
                    templ.value[k + 1] = hv[k];

                // Integer division in two steps: a gain of 1024000 gives 2000 and then 2. The
                // product is capped at 65535 when stored.
                const long long factor = gainPresent ? (static_cast<long long>(gain) / 512) / 1000 : 1;
                cols.clear();

                // f is the sample where the front half starts counting down and e the row it fills
                // first; b is the sample where the back half starts counting up from row 0. The
                // cases below switch off a half the window does not reach.
                int f = s - 1;
                int b = lastHalf ? s - 1 : s;
                int e = 0;
                bool frontOn = true;
                bool backOn = true;
                const long long limit = singleRevolution > 0 ? static_cast<long long>(p61 / rs) + shift
                                                             : static_cast<long long>(blindPixels) - shift - 1;
                if (s < limit) {
                    frontOn = false;
                    b = 0;
                } else if (p63 / rs == 0 && p62 / rs <= R) {
                    // The window ends before the split, so there is a front half alone, starting
                    // lower down. With 3600 samples a turn, a window end at position 1500 and
                    // shift 0, e is 1800 - 1500 - 1 = 299: rows 0 to 298 stay 0 and sample 1500
                    // lands in row 299.
                    f = p62 / rs - shift;
                    b = s + 1;
                    e = (ecpt / rs) / 2 - p62 / rs - 1;
                    backOn = false;
                } else if (narrow) {
                    if (p61 / rs <= (ecpt / rs) / 2) {
                        f = width - 1;
                        e = 0;
                        backOn = false;
                    } else {
                        frontOn = false;
                        b = 0;
                    }
                }

                // Tells whether the turn position of sample j was recorded. The index is taken
                // round the turn, with a negative remainder brought back into range.
                auto covered = [&](int j) {
                    int w = j;
                    if (fullWidth > 0) {
                        w %= fullWidth;
                        if (w < 0)
                            w += fullWidth;
                    }
                    return w >= 0 && w < static_cast<int>(coveredBits.size()) && coveredBits[static_cast<size_t>(w)];
                };
                // Splits one pixel over the four columns. The raw range counts tenths of a
                // millimetre: 100000 with T = -5000 becomes 105000, stored as coarse 3281 (10499.2
                // mm) and fine 4 (0.8 mm), together 10500 mm.
                auto putPixel = [&](int side, int row, int j, bool encoderAbove) {
                    const RawPixel px = L2.pixel(j);
                    const std::uint32_t raw = px.bytes[0] | (px.bytes[1] << 8) | (px.bytes[2] << 16);
                    const std::uint32_t shifted = static_cast<std::uint32_t>(static_cast<std::int64_t>(raw) - T);
                    cols.range[side][static_cast<size_t>(row)] = static_cast<std::uint16_t>((shifted >> 5) & 0xffff);
                    cols.fine[side][static_cast<size_t>(row)] = static_cast<std::uint16_t>((shifted >> 1) & 15);
                    long long value = px.intensity();
                    if (gainPresent)
                        value = std::min<long long>(value * factor, 65535);
                    cols.intensity[side][static_cast<size_t>(row)] = static_cast<std::uint16_t>(value);
                    // A sample's increment is the step from the sample before it. Moving it up one
                    // row in the back half makes row r hold the step between rows r and r + 1 in
                    // both halves.
                    const int incrementRow = encoderAbove ? row - 1 : row;
                    if (incrementRow >= 0)
                        cols.encoder[side][static_cast<size_t>(incrementRow)] =
                            static_cast<std::uint16_t>((px.bytes[5] & 255) << 8);
                    cols.azimuth[side][static_cast<size_t>(row)] =
                        static_cast<std::int16_t>(px.bytes[6] | (px.bytes[7] << 8));
                    E += px.bytes[5];
                };

                // -- front half --
                if (frontOn) {
                    for (int r = e, j = f;; ++r, --j) {
                        if (r >= R) {
                            // Samples past the last row are not stored, but their increments still
                            // count, or the elevation count at the split would come out too small.
                            for (int k = std::min(j, L2.pixelCount - 1); k >= 0; --k)
                                E += L2.pixel(k).bytes[5];
                            break;
                        }
                        if (j < 0)
                            break;
                        if (r < 0)
                            continue;
                        if (singleRevolution > 0 && frontInfo.size() < static_cast<size_t>(i)) {
                            templ.value[2] = wrapCount(E);
                            templ.value[3] = D;
                            D = 0;
                            frontInfo.push_back(templ);
                            E = hv[1];
                        }
                        if (j >= L2.pixelCount)
                            continue;
                        putPixel(0, r, j, false);
                        if (scratch && r < H && covered(j))
                            scratch->setBit(r, i);
                    }
                }
                // -- back half --
                const size_t want = static_cast<size_t>(i) + 1;
                if (backOn) {
                    for (int r = 0, j = b; r < R && j < width; ++r, ++j) {
                        if (j < 0 || j >= L2.pixelCount)
                            continue;
                        if (frontInfo.size() < want) {
                            if (!narrow) {
                                // With singleRevolution 0, E is by now the header's start count
                                // plus the increments of the front samples, which is the count at
                                // the split.
                                templ.value[2] = wrapCount(E);
                                templ.value[3] = wrapCount(static_cast<long long>(templ.value[3]) + D);
                                D = 0;
                                frontInfo.push_back(templ);
                            } else if (!frontOn) {
                                templ.value[2] = hv[1];
                            }
                            if ((narrow || singleRevolution < 1) && backInfo.size() < want) {
                                // The back half's first increment has no row above it to be stored
                                // in, so it goes into the start count of the back record.
                                templ.value[2] = wrapCount(static_cast<long long>(templ.value[2]) + L2.pixel(j).bytes[5]);
                                backInfo.push_back(templ);
                            }
                        }
                        putPixel(1, r, j, true);
                        if (scratch && r < H && covered(j))
                            scratch->setBit(r, narrow ? i : height + i);
                    }
                }
                // A line whose halves gave no record still gets one, so that
                // columns and records stay paired.
                if (!narrow && frontInfo.size() < want) {
                    templ.value[2] = wrapCount(E);
                    frontInfo.push_back(templ);
                }
                if (!narrow && singleRevolution < 1 && backInfo.size() < want)
                    backInfo.push_back(templ);

                // -- storing --
                auto orAzimuth = [&](int side) {
                    std::int16_t m = 0;
                    for (std::int16_t v : cols.azimuth[side])
                        m = std::min(m, v);
                    for (size_t k = 0; k < cols.encoder[side].size(); ++k)
                        cols.encoder[side][k] = static_cast<std::uint16_t>(
                            cols.encoder[side][k] | static_cast<std::uint16_t>(cols.azimuth[side][k] - m));
                    return static_cast<int>(m);
                };
                // Each stored column takes its whole height in every layer.
                if (!ledger.admitColumns((frontOn ? 1 : 0) + (backOn ? 1 : 0)))
                    throw LongRangeFailure {ScanQjsCorrupted};
                if (frontOn) {
                    const int m = orAzimuth(0);
                    D = wrapCount(static_cast<long long>(m) + (narrow ? hv[2] : 0));
                    storeLine(range, i, cols.range[0]);
                    storeLine(fineRange, i, cols.fine[0]);
                    storeLine(intensity, i, cols.intensity[0]);
                    storeLine(encoder, i, cols.encoder[0]);
                }
                if (backOn) {
                    const int m = orAzimuth(1);
                    const int column = (narrow || singleRevolution >= 1) ? i : height + i;
                    storeLine(range, column, cols.range[1]);
                    storeLine(fineRange, column, cols.fine[1]);
                    storeLine(intensity, column, cols.intensity[1]);
                    storeLine(encoder, column, cols.encoder[1]);
                    if (!backInfo.empty())
                        backInfo.back().value[3] = wrapCount(static_cast<long long>(backInfo.back().value[3]) + m);
                }

                // -- 8. no crossing found on the first line --
                if (!done && firstPass) {
                    if (width / 2 == 0) {
                        done = true;
                    } else {
                        shift -= width / 2;
                        i = height; // the pass ends after this line
                    }
                    firstPass = false;
                }
            }

            // 10. after the lines; records without a single sample make no
            // scan (a pass cut short by the crossing search stored nothing)
            if (done && ledger.sampleCount() == 0)
                throw LongRangeFailure {ScanQjsCorrupted};
            if (singleRevolution > 0 && !frontInfo.empty())
                frontInfo.push_back(templ);
            // The mean of the lines' corrections, in millimetres for parameter 410 and in metres
            // for the offsets: a mean of 2500 is 25 mm or 0.025 m. The figure of a cut-short pass
            // is overwritten by the next one.
            const float meanCorrection = static_cast<float>(correctionSum / height) * 0.01f;
            setDouble(*this, 410, meanCorrection);
            rangeOffsetZero = meanCorrection * 0.001f;
            rangeOffset = rangeOffsetBase - meanCorrection * 0.001f;
            // Four 4-bit fine ranges fit one 16-bit value. Packing waits until the lines are in,
            // because they are stored one column at a time.
            fineRange.pack(2, 2);
            // Front records come first and back records after them, the order of the columns in a
            // two-column image.
            lineInfo.insert(lineInfo.end(), frontInfo.begin(), frontInfo.end());
            lineInfo.insert(lineInfo.end(), backInfo.begin(), backInfo.end());
            frontInfo.clear();
            backInfo.clear();
            if (done)
                break;
            firstPass = false;
        }
    } catch (const std::bad_alloc&) {
        result = ScanOutOfMemory;
    } catch (const LongRangeFailure& failure) {
        result = failure.status;
    }

    // The end call is made only when the begin call answered 0, and on failures as well as on
    // success.
    if (progressStarted && progressShown)
        scanProgressEnd();
    // Every failure leaves its status in the scan as well as in the result.
    if (result == ScanOutOfMemory) {
        clear(false);
        return status = result;
    }
    if (result != ScanOperationOk)
        return status = result;

    // ---- finishing ----
    if (narrow)
        singleRevolution = 1.0f;
    // Not before this point may the members take the image size, as both passes use height as the
    // line count and width as the samples of a line. For 1000 whole-turn lines of 3600 samples at
    // 45 degrees blind angle, the image is 2000 by 1350.
    width = W;
    height = H;
    headerFlagA = headerFlagB;
    rangeDriftStart = paramDouble(*this, 428);
    rangeDriftPerColumn = paramDouble(*this, 427);
    rangeOffsetBase = static_cast<float>(paramDouble(*this, 425));
    // Parameter 410 was written after the lines, so this takes the mean correction of the pass
    // that was kept.
    rangeOffsetZero = static_cast<float>(paramDouble(*this, 410));
    return finishRawRead(*this, true);
}
