// The reader of raw QJS scanner files, formats 14, 114 and 115 (format 215
// goes to LongRangeReader.cpp after the header). Each raw line is one mirror
// turn at one azimuth; it is cut at the zenith into a front half (columns
// 0 .. L-1, stored top-down from the split) and a back half (columns
// L .. 2L-1), and a band of the blind angle around the nadir is dropped.

#include "scanfiles/CalibrationRecord.h"
#include "scanfiles/RawReaderSupport.h"
#include "scanfiles/RawScanLine.h"
#include "scanfiles/ScanFile.h"

#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"
#include "services/FileNames.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <vector>

namespace {

// Both record buffers have this size. readRawLine refuses a compressed count that reaches it and a
// plain record that exceeds it before reading a byte, so raising or lowering it moves those checks
// and the buffers together.
constexpr int kRecordBufferSize = 600000;

using rawscan::readBytes;

// The four bytes go into a local array first, so v keeps its old value when the read fails and is
// set only from a complete word.
bool readInt32(std::istream& in, std::int32_t& v)
{
    unsigned char b[4];
    if (!readBytes(in, b, 4))
        return false;
    v = readLE32(b);
    return true;
}

// One failure of the line loop, carried out to readQJS.
struct ReadFailure {
    // A scan status code. readQJS catches the failure, stores the code in the scan and returns it,
    // after ending the progress display.
    int status;
};

// Everything the column assembly of one read needs besides the scan.
struct QjsRead {
    // One stream serves both passes: the second pass seeks back to lineStart, so the stream has to
    // stay open until assembleColumns returns.
    std::ifstream in;
    std::string fileName;
    int format = 0;
    bool compressed = false;
    // Looked at only when compressed is set: 1 means a 4-byte count followed by an inflatable
    // stream, 0 a record stored plain at a fixed length. Another value fails on the first line.
    int compressionKind = 0;
    int headerLength = 0;   // U = p7 + p8
    int pixelSize = 5;      // P
    int samplesPerLine = 0; // p2
    // File offset of the first line record, which is the header length H. A second pass starts
    // reading here again.
    std::streampos lineStart;
    int lineIndex = 0; // of the line being read, for the traces

    // geometry of the read
    int W0 = 0;
    // half is W0 / 2, the middle of the turn before any column shift. The actual cut between front
    // and back is PassState::split, which is half minus the shift.
    int half = 0;
    int blind = 0;
    // Rows of the finished image. It is computed from fullWidth and the blind angle, while the
    // column buffers are K rows high; the two can differ, above all with a window, where K leaves
    // out no blind band.
    int Hr = 0;
    int L = 0;
    // Elevation counts per stored sample. Clip window counts are divided by it to get sample
    // positions, so readQJS rejects zero and negative values before it gets here.
    int rs = 1;
    bool windowActive = false;
    bool secondRegion = false;
    bool frontOnly = false; // a window kept as a single revolution: one column a line
    bool regionsAdjacent = false;
    // Sample positions of the window's regions, taken from the clip window counts divided by rs.
    // The ends are inclusive except e1 in format 14, which is one past the last sample of the
    // first region.
    int s1 = 0, e1 = 0, s2 = 0, e2 = 0;
    bool offsetFound = false;
    double blindAngle = 24.0;

    // A holds the line as it was recorded, B the same samples at their positions on the full turn.
    // The assemble functions read only B.
    RawScanLine A;
    RawScanLine B;
    // Turn positions that received a window sample. Nothing clears the flags between lines or
    // passes, which works because the window is the same for every line of a read.
    std::vector<bool> covered;
    std::vector<unsigned char> compressedBuffer;
    std::vector<unsigned char> plainBuffer;
    // Pixels after the planes have been merged. It grows on demand and is never shrunk, so it may
    // hold stale bytes past the current record; only the first M * ps bytes belong to the line.
    std::vector<unsigned char> unpacked;
    // Sum of the lines' range corrections in units of 0.01 mm. It is reset at the start of each
    // pass, otherwise the line read by a first pass would count twice.
    double correctionSum = 0.0;
};

// The front and back column of one line while they are being assembled, row 0 being next to the
// split. The same buffers are reused for every line, so they have to be cleared before each one.
struct ColumnBuffers {
    std::vector<std::uint16_t> frontRange, frontIntensity, frontEncoder, backRange, backIntensity, backEncoder;
    int K = 0;

    // The assemblers write up to K rows, while storeColumn hands setLine a bare pointer for a
    // column of lineLength values. The larger of the two sizes keeps both inside the buffer
    // whichever way K and the image height differ.
    void allocate(int k, int lineLength)
    {
        K = k;
        const size_t n = static_cast<size_t>(std::max(k, lineLength));
        for (auto* v : all())
            v->assign(n, 0);
    }
    void clear()
    {
        for (auto* v : all())
            std::fill(v->begin(), v->end(), 0);
    }
    // allocate and clear both go through this list, so a new buffer has to be added here to be
    // sized and zeroed.
    std::vector<std::vector<std::uint16_t>*> all()
    {
        return {&frontRange, &frontIntensity, &frontEncoder, &backRange, &backIntensity, &backEncoder};
    }
};

// Reads line record i into r.A and answers the number of samples it held.
// Throws ReadFailure{40} for a record that cannot be read whole or does not
// decode.
int readRawLine(ScanFile& scan, QjsRead& r)
{
    RawScanLine& A = r.A;
    const int P = r.pixelSize;
    const int N = A.pixelCount;
    // An uncompressed record has three header words, twelve more bytes for the larger pixels, and
    // then exactly the bytes A was allocated for. It adds nothing to correctionSum.
    if (!r.compressed) {
        std::int32_t h[3];
        for (std::int32_t& v : h)
            if (!readInt32(r.in, v))
                throw ReadFailure {ScanQjsCorrupted};
        if (P >= 6 && P <= 8) {
            unsigned char skip[12];
            if (!readBytes(r.in, skip, 12))
                throw ReadFailure {ScanQjsCorrupted};
        }
        if (!readBytes(r.in, A.data.data(), static_cast<std::streamsize>(A.data.size())))
            throw ReadFailure {ScanQjsCorrupted};
        A.header[0] = h[0];
        // For the pixel sizes readQJS sets (5, 6 and 7) the second header value is found in the
        // pixels themselves, so this has to come after the pixel data was read.
        A.header[1] = P == 8 ? h[1] : A.firstSyncIndex();
        A.header[2] = h[2];
        A.header[3] = 0;
        A.header[4] = 0;
        return N;
    }

    int decoded = 0;
    unsigned char* plain = r.plainBuffer.data();
    if (r.compressionKind == 1) {
        std::int32_t count = 0;
        // The count comes from the file and is used as a length into compressedBuffer, so it must
        // be checked before the read. Zero and negative counts are damage as well.
        if (!readInt32(r.in, count) || count <= 0 || count >= kRecordBufferSize)
            throw ReadFailure {ScanQjsCorrupted};
        if (!readBytes(r.in, r.compressedBuffer.data(), count))
            throw ReadFailure {ScanQjsCorrupted};
        bool intact = false;
        decoded = inflateRawLineKeeping(kRecordBufferSize, plain, r.compressedBuffer.data(), count, intact);
        if (!intact) {
            // A stream that gave the whole line and only then failed (its
            // check value) keeps its pixels; a shorter one is damage.
            const long long whole = static_cast<long long>(scan.rawParam3) * scan.width + r.headerLength;
            if (decoded < whole) {
                std::cout << "Warning: corrupt compression detected" << std::endl;
                throw ReadFailure {ScanQjsCorrupted};
            }
            rawscan::traceKeptLine(r.lineIndex);
        }
    } else if (r.compressionKind == 0) {
        const long long n = static_cast<long long>(scan.rawParam3) * scan.width + r.headerLength;
        if (n <= 0 || n > kRecordBufferSize || !readBytes(r.in, plain, static_cast<std::streamsize>(n)))
            throw ReadFailure {ScanQjsCorrupted};
        decoded = static_cast<int>(n);
    } else {
        throw ReadFailure {ScanQjsCorrupted};
    }
    const int U = r.headerLength;
    // The header words below are read straight from plain, so the record must hold at least U
    // bytes. The check also keeps decoded - U from going negative in the pixel count.
    if (U < 0 || decoded < U)
        throw ReadFailure {ScanQjsCorrupted};

    // Line header: values 0..2, for formats 114 and 115 also 3 and 4 and,
    // in the low 16 bits of the sixth word, the range correction (0.01 mm);
    // format 14 has none, whatever its header holds there.
    const int headerWords = r.format == 14 ? 3 : 5;
    // A word is taken only if it lies wholly inside the header. With U = 12 in format 114, words 0
    // to 2 are read and words 3 and 4 become 0 instead of being filled with pixel bytes.
    for (int k = 0; k < 5; ++k)
        A.header[k] = (k < headerWords && 4 * k + 4 <= U) ? readLE32(plain + 4 * k) : 0;
    // The correction occupies bytes 20 and 21, hence the minimum header length of 22. It is added
    // as an unsigned 16-bit value.
    if (U >= 22 && r.format != 14)
        r.correctionSum += static_cast<std::uint16_t>(plain[20] | (plain[21] << 8));

    const int P3 = scan.rawParam3;
    const int ps = planarPixelSize(P3);
    // A was allocated with P bytes a pixel. If the unpacked size differed, the samples would land
    // at wrong offsets in A.
    if (ps != P)
        throw ReadFailure {ScanQjsCorrupted};
    // Only whole pixels count; leftover bytes are ignored. With U = 24, P3 = 7 and decoded =
    // 70030, 70006 / 7 gives 10000 pixels and 6 bytes are dropped.
    const int M = (decoded - U) / P3;
    const size_t bytes = static_cast<size_t>(M) * static_cast<size_t>(ps);
    if (r.unpacked.size() < bytes)
        r.unpacked.resize(bytes);
    const unsigned char* planes = plain + U;
    // With two regions, each region has its own set of planes, one after the other, so they must
    // be unpacked separately. For counts 6000 to 7996 and rs = 4 the second region has 1996 / 4 +
    // 1 = 500 pixels; a record of 1500 then has 1000 in the first, and the second set begins at
    // 1000 * P3.
    if (r.secondRegion && (P3 == 6 || P3 == 7)) {
        const long long wide = (static_cast<long long>(scan.clipWindow[3]) - scan.clipWindow[2]) / r.rs + 1;
        if (wide < 0 || wide > M)
            throw ReadFailure {ScanQjsCorrupted};
        const int C2 = static_cast<int>(wide);
        const int C1 = M - C2;
        unpackPlanarPixels(planes, C1, P3, r.unpacked.data());
        unpackPlanarPixels(planes + static_cast<size_t>(C1) * P3, C2, P3,
                           r.unpacked.data() + static_cast<size_t>(C1) * ps);
    } else {
        unpackPlanarPixels(planes, M, P3, r.unpacked.data());
    }
    const size_t capacity = static_cast<size_t>(N) * P;
    size_t copy = bytes;
    // A record with more pixels than the line may hold is cut to the line's capacity with a
    // warning, not refused.
    if (bytes > capacity) {
        std::cout << "Warning: corrupt compression detected" << std::endl;
        copy = capacity;
    }
    // A record without pixels leaves nothing to copy (and no buffer to copy
    // from): the line is all zeros.
    if (copy > 0)
        std::memcpy(A.data.data(), r.unpacked.data(), copy);
    // A is reused from line to line. Without this fill a short record would show the tail of the
    // line before it.
    std::fill(A.data.begin() + static_cast<std::ptrdiff_t>(copy), A.data.end(), 0);
    // The encoder flag follows the pixel layout found in the record. assembleColumns reads it
    // after each line to decide whether encoder columns are stored.
    scan.hasEncoder = P3 == 7 ? 1 : 0;
    return static_cast<int>(copy / static_cast<size_t>(P));
}

// Makes column line i of a store writable (zeroed when it was empty).
void makePlain(LineStore& store, int i)
{
    if (ScanLine* line = store.getLine(i))
        if (!line->makeRaw())
            throw ReadFailure {ScanOutOfMemory};
}

// The order matters: the line must be writable before it is set, and its statistics are taken from
// the values just stored. Values beyond the store's line length stay behind in the buffer.
void storeColumn(LineStore& store, int i, const std::vector<std::uint16_t>& values)
{
    makePlain(store, i);
    store.setLine(i, values.data());
    store.lineStatistics(i);
}


// The wrapped position of a sample of B on the turn.
int wrapIndex(int j, int fullWidth)
{
    // Corrects by one turn only: with fullWidth 10000, -1 becomes 9999 and 10000 becomes 0. A
    // position more than a turn away stays out of range, which coveredAt checks for.
    if (j < 0)
        return j + fullWidth;
    if (j > fullWidth - 1)
        return j - fullWidth;
    return j;
}

// Spreads A over the turn (window active) or copies it into B.
void spreadLine(ScanFile& scan, QjsRead& r)
{
    // Without a window the line already covers the turn. The assignment also gives B its size,
    // since readQJS allocates B only for a window.
    if (!r.windowActive) {
        r.B = r.A;
        return;
    }
    std::copy(std::begin(r.A.header), std::end(r.A.header), std::begin(r.B.header));
    const int fullWidth = scan.fullWidth;
    int next = 0;
    // next runs on through both calls, so the second region continues in A where the first one
    // stopped. For a first region from 100 to 199 that is sample 100. A position off the turn is
    // skipped but still uses up its sample.
    auto copyRange = [&](int first, int last) {
        for (int pos = first; pos <= last && next < r.A.pixelCount; ++pos, ++next) {
            if (pos < 0 || pos >= fullWidth)
                continue;
            std::memcpy(r.B.pixelBytes(pos), r.A.pixel(next).bytes, static_cast<size_t>(r.B.pixelSize));
            r.covered[static_cast<size_t>(pos)] = true;
        }
    };
    // Format 14 counts e1 as one past the end, the other formats as the last sample. The test for
    // regionsAdjacent in readQJS makes the same distinction and has to be kept in step.
    copyRange(r.s1, r.format == 14 ? r.e1 - 1 : r.e1);
    if (r.secondRegion)
        copyRange(r.s2, r.e2);
}

// Removes every mask of the scan, and the scan's range-wrap entries of them.
void deleteAllMasks(ScanFile& scan)
{
    ListNode<ImageMask>* node = scan.masks.head;
    for (int k = 0; k < scan.masks.count && node; ++k, node = node->getNext()) {
        auto& wrap = scan.rangeWrapMasks;
        // rangeWrapMasks holds plain pointers to masks that the list owns, so the entries have to
        // go before the masks are deleted.
        wrap.erase(std::remove(wrap.begin(), wrap.end(), node->item), wrap.end());
    }
    scan.masks.deleteAll(true);
}

// The caller owns the returned mask until it adds it to scan.masks. Failed storage becomes
// std::bad_alloc, which readQJS turns into ScanOutOfMemory.
ImageMask* newClearedMask(const char* name, int type, int w, int h, bool applied)
{
    auto* mask = new ImageMask(name, type, w, h, applied, true);
    if (!mask->isAllocated()) {
        delete mask;
        throw std::bad_alloc();
    }
    mask->fill(false);
    return mask;
}

// What the passes hand on to each other and to the assemblers. firstPass means the column shift s
// may still change; done means the running pass is the one whose columns are kept.
struct PassState {
    bool done = false;
    bool firstPass = true;
    // Column shift in samples: the cut lies at split = half - s, so a positive shift moves it
    // towards the start of the line. split and, with a window, K are worked out from s at the
    // start of each pass and must not be used after s changes.
    int s = 0;
    int W = 0;
    int K = 0;
    int split = 0;
    // Beam height of the sample tested before. The value -10 counts as negative, so in a search
    // for a change from negative to positive the first positive sample after the reset is already
    // a crossing.
    double h = -10.0;
    int cf = 0;
    int cb = 0;
    // Neither mask is owned here; both belong to scan.masks. scratch is null without a window and
    // longRange is null for format 14, which setMaskBit accepts.
    ImageMask* scratch = nullptr;
    ImageMask* longRange = nullptr;
    // The records are collected in two lists because the image holds all front columns before all
    // back columns. Joined in that order after the pass, record n belongs to column n.
    std::vector<LineInfo> front;
    std::vector<LineInfo> back;
};

// Rows beyond the image are dropped here, because K can exceed Hr when a window is active. The
// column is not checked and must be valid.
void setMaskBit(ImageMask* mask, int row, int column, int Hr)
{
    if (mask && row >= 0 && row < Hr)
        mask->setBit(row, column);
}

// Sample positions near the ends of the line are wrapped onto the turn before the lookup. Without
// a window it answers false, so no PartialMask bits are set.
bool coveredAt(const ScanFile& scan, const QjsRead& r, int j)
{
    if (!r.windowActive)
        return false;
    const int w = wrapIndex(j, scan.fullWidth);
    return w >= 0 && w < static_cast<int>(r.covered.size()) && r.covered[static_cast<size_t>(w)];
}

// Walks away from the split on both sides, so row 0 is next to it in both halves. With split 5000
// and K 4333 the front takes samples 4999 down to 667 and the back 5000 up to 9332; the rest is
// the blind band. Only one record is pushed a line, and readQJS doubles the list later.
void assemble14(ScanFile& scan, QjsRead& r, PassState& ps, ColumnBuffers& cbuf, int i, const LineInfo& R)
{
    scan.lineInfo.push_back(R);
    const int count = r.B.pixelCount;
    // Samples before the start of the line do not exist: with a shift
    // larger than the blind band the first rows stay empty.
    for (int j = std::max(0, ps.split - ps.K); j <= ps.split - 1; ++j) {
        if (j >= count)
            continue;
        const int row = ps.split - 1 - j;
        const RawPixel px = r.B.pixel(j);
        cbuf.frontRange[static_cast<size_t>(row)] = px.range();
        cbuf.frontIntensity[static_cast<size_t>(row)] = px.intensity();
        if (coveredAt(scan, r, j))
            setMaskBit(ps.scratch, row, i, r.Hr);
    }
    for (int j = std::max(0, ps.split); j < r.W0 && j < ps.split + ps.K && j < count; ++j) {
        const int row = j - ps.split;
        const RawPixel px = r.B.pixel(j);
        cbuf.backRange[static_cast<size_t>(row)] = px.range();
        cbuf.backIntensity[static_cast<size_t>(row)] = px.intensity();
        if (coveredAt(scan, r, j))
            setMaskBit(ps.scratch, row, i + r.L, r.Hr);
    }
}

// Fills both halves outward from the split, sets the mask bits and pushes one front record a line,
// plus a back record when there is a back half. On the first line of a first pass it also looks
// for the beam's zero crossings and leaves them in cf and cb, from which assembleColumns corrects
// the shift.
void assemble114(ScanFile& scan, QjsRead& r, PassState& ps, ColumnBuffers& cbuf, int i, LineInfo& R)
{
    const int split = ps.split;
    const int K = ps.K;
    const int s = ps.s;
    const int count = r.B.pixelCount;
    const size_t want = static_cast<size_t>(i) + 1;
    int fi = split - 1;
    // When the two regions touch, both halves start on sample split - 1, so that sample appears in
    // row 0 of each.
    int bi = r.regionsAdjacent ? split - 1 : split;
    int fr = 0;
    int br = 0;
    bool frontOn = true;
    const int t = scan.singleRevolution > 0 ? s + r.s1 : r.blind - s - 1;
    if (t > split) {
        fi = split;
        frontOn = false;
        bi = t;
        br = r.e1;
    } else if (r.s2 == 0 && K >= r.e1) {
        // A single region that ends before the split: the front starts at its last sample, in the
        // row this sample would have had anyway. For a turn of 10000, s = 0 and e1 = 3000, fi is
        // 3000 and fr is 5000 - 3000 - 1 = 1999, the same as split - 1 - j. The rows nearer the
        // split stay zero.
        fi = r.e1 - s;
        bi = split + 1;
        fr = (scan.elevationCountsPerTurn / r.rs) / 2 - r.e1 - 1;
    }
    ps.h = -10.0;
    ps.cf = 0;
    ps.cb = 0;
    // The crossing search costs a beam height per sample and is needed once, so it is limited to
    // the first line of a pass that may still move the shift.
    const bool search = ps.firstPass && !ps.done && i == 0;

    if (frontOn) {
        for (int row = fr, j = fi; row < K && j >= 0; ++row, --j) {
            // fr can start below zero. Such rows are skipped while j still moves on, so the
            // remaining samples keep their places.
            if (row < 0)
                continue;
            // A single revolution skips the back loop, which otherwise pushes the record, so it is
            // pushed here. The size test against want lets only the first sample of the line do
            // it.
            if (scan.singleRevolution > 0 && ps.front.size() < want) {
                R.value[2] = 0;
                ps.front.push_back(R);
            }
            if (j >= count)
                continue;
            const RawPixel px = r.B.pixel(j);
            cbuf.frontRange[static_cast<size_t>(row)] = px.range();
            cbuf.frontIntensity[static_cast<size_t>(row)] = px.intensity();
            if (search && j > r.W0 / 8) {
                const double hn = scan.unitBeamHeight(j + s);
                if (ps.h < 0 && hn > 0)
                    ps.cf = j + s + 1;
                ps.h = hn;
            }
            if (coveredAt(scan, r, j))
                setMaskBit(ps.scratch, row, i, r.Hr);
            if (px.rangeWrap())
                setMaskBit(ps.longRange, row, i, r.Hr);
        }
    }
    if (scan.singleRevolution < 1) {
        int m = 0;
        for (int row = br, j = bi; row < K && j < r.W0; ++row, ++j) {
            if (ps.front.size() < want) {
                R.value[2] = 0;
                ps.front.push_back(R);
                ps.back.push_back(R);
            }
            if (m >= K || row < 0 || j < 0 || j >= count)
                continue;
            const RawPixel px = r.B.pixel(j);
            cbuf.backRange[static_cast<size_t>(row)] = px.range();
            cbuf.backIntensity[static_cast<size_t>(row)] = px.intensity();
            if (search && j < (r.W0 * 7) / 8) {
                const double hn = scan.unitBeamHeight(j + s);
                if (ps.h < 0 && hn > 0)
                    ps.cb = j + s - 1;
                ps.h = hn;
            }
            if (coveredAt(scan, r, j))
                setMaskBit(ps.scratch, m, i + r.L, r.Hr);
            if (px.rangeWrap())
                setMaskBit(ps.longRange, m, i + r.L, r.Hr);
            ++m;
        }
    }
}

// Walks B once in sample order and sorts each sample by position into the lead-in, the front, the
// gap around the split, the back or the tail. The front is written from high rows down, the back
// from row 0 up, while c adds up the elevation increments. i is a reference because a first pass
// ends itself by moving it to the last line.
void assemble115(ScanFile& scan, QjsRead& r, PassState& ps, ColumnBuffers& cbuf, int& i, LineInfo& R)
{
    std::cout << "WARNING: REWRITE THIS BLOCK FOR TYPE 115" << std::endl;
    const int split = ps.split;
    const int K = ps.K;
    const int W0 = r.W0;
    const int ecpt = scan.elevationCountsPerTurn;
    const int rs = r.rs;
    const int count = r.B.pixelCount;
    const size_t want = static_cast<size_t>(i) + 1;

    // These limits are inclusive sample positions. Without a window, for W0 = 10000, blind = 666,
    // K = 4333 and s = 0, the front covers 667 to 5000 and the back 5001 to 9333.
    int frontStart = r.blind - ps.s;
    int frontEnd = split;
    int backStart = split + 1;
    int backEnd = K + W0 - split;
    if (r.windowActive) {
        frontStart = r.s1;
        const int b0 = split - K;
        if (r.secondRegion) {
            frontEnd = r.e1 + b0;
            backStart = b0 + r.s2;
            backEnd = b0 + r.e2;
        } else if (split >= r.s1) {
            if (split >= r.e1 + b0) {
                frontEnd = r.e1 + b0;
                backEnd = split + 2;
            } else {
                backEnd = r.e1 + b0;
            }
        } else {
            backStart = r.s1;
            backEnd = r.e1 + b0;
            frontStart = split;
            frontEnd = split;
        }
    }
    // A sample must not belong to both halves. The front test comes first in the loop, so the back
    // is moved on by one.
    if (backStart == frontEnd)
        ++backStart;
    const bool adjacent = r.regionsAdjacent || split == backStart;
    if (i == 0) {
        std::cout << "frontStart " << frontStart << "\n"
                  << "frontEnd " << frontEnd << "\n"
                  << "polarElevationOffset " << split << "\n"
                  << "backStart " << backStart << "\n"
                  << "backEnd " << backEnd << "\n"
                  << "Lieca (spit) Scan " << (adjacent ? "Yes" : "No") << std::endl;
    }

    int fp = K - 2;
    int bp = 0;
    // Mask row of the front. It goes down with every sample, stored or not, until it reaches 0, so
    // at sample j it is split - 2 - j; fp by contrast moves only when a front row is written or
    // zeroed.
    int f = W0 / 2 - ps.s - 2;
    int n = 0;
    // The running elevation count; 64 bits, as a damaged file's increments
    // can carry it past an int (stored counts wrap like the register).
    long long c = (scan.clipWindow[0] / 4) * 4;
    ps.h = -10.0;
    ps.cf = 0;
    ps.cb = 0;
    // The row stops at 0 and backUp stops at K - 1, so a surplus of samples overwrites the end row
    // instead of leaving the buffer.
    auto frontDown = [&]() {
        if (fp > 0)
            --fp;
        else if (i == 0)
            std::cout << "Not incremented" << std::endl;
    };
    auto backUp = [&]() {
        if (bp < K - 1)
            ++bp;
    };
    auto frontZero = [&]() {
        if (fp >= 0) {
            cbuf.frontRange[static_cast<size_t>(fp)] = 0;
            cbuf.frontIntensity[static_cast<size_t>(fp)] = 0;
            cbuf.frontEncoder[static_cast<size_t>(fp)] = 0;
        }
    };
    auto backZero = [&]() {
        cbuf.backRange[static_cast<size_t>(bp)] = 0;
        cbuf.backIntensity[static_cast<size_t>(bp)] = 0;
        cbuf.backEncoder[static_cast<size_t>(bp)] = 0;
    };
    auto frontTest = [&](int j) {
        if (ps.firstPass && !ps.done && i == 0 && j > W0 / 8) {
            const double hn = scan.unitBeamHeight(j + ps.s);
            if (ps.h > 0 && hn < 0) {
                std::cout << "Front crossing point = " << j + ps.s << std::endl;
                ps.cf = j + ps.s;
            }
            ps.h = hn;
        }
    };
    auto backTest = [&](int j) {
        if (ps.firstPass && !ps.done && i == 0 && j < (W0 * 7) / 8) {
            const double hn = scan.unitBeamHeight(j + ps.s);
            if (ps.h < 0 && hn > 0) {
                std::cout << "Back crossing point = " << j + ps.s - 1 << std::endl;
                ps.cb = j + ps.s - 1;
            }
            ps.h = hn;
        }
    };

    for (int j = 0; j < count; ++j) {
        const RawPixel px = r.B.pixel(j);
        // In a 7-byte pixel byte 5 is the elevation increment and at the same time the high byte
        // of the stored encoder value: bytes 4 and 10 give the increment 4 and the value 1034.
        // Smaller pixels contribute 0 to both.
        const int increment = px.size == 7 ? px.bytes[5] : 0;
        const std::uint16_t encoderValue =
            px.size == 7 ? static_cast<std::uint16_t>(px.bytes[5] * 256 + px.bytes[6]) : 0;
        if (j <= frontStart) {
            // Samples that are not stored still add to c, because the count at the split must
            // include the whole path of the mirror up to there.
            c += increment;
            frontTest(j);
            if (r.windowActive) {
                frontZero();
                frontDown();
            }
        } else if (j <= frontEnd) {
            c += increment;
            if (fp >= 0) {
                cbuf.frontRange[static_cast<size_t>(fp)] = px.range();
                cbuf.frontIntensity[static_cast<size_t>(fp)] = px.intensity();
            }
            frontTest(j);
            // The encoder value goes one row above the sample's own, to the row the previous
            // sample filled. Starting fp at K - 2 leaves row K - 1 free for the value of the first
            // front sample.
            if (fp + 1 < K && fp + 1 >= 0)
                cbuf.frontEncoder[static_cast<size_t>(fp + 1)] = encoderValue;
            if (j + 1 == frontEnd && fp >= 0)
                cbuf.frontEncoder[static_cast<size_t>(fp)] = 0;
            frontDown();
            if (coveredAt(scan, r, j))
                setMaskBit(ps.scratch, f, i, r.Hr);
            if (px.rangeWrap())
                setMaskBit(ps.longRange, f, i, r.Hr);
        } else if (j <= split && !adjacent) {
            if (i == 0)
                std::cout << "Second ignored region" << std::endl;
            c += increment;
            frontTest(j);
            if (r.secondRegion) {
                frontZero();
                frontDown();
            }
        } else if (j < backStart) {
            if (i == 0)
                std::cout << "Second ignored region, keep accumulating" << std::endl;
            c += increment;
            backTest(j);
            backZero();
            backUp();
            ++n;
        } else if (j > backEnd) {
            backZero();
            backUp();
        } else {
            // The first back sample is where c has reached the split. d is its distance from half
            // a turn and, halved and expressed in samples, gives the shift: with rs = 4, 40000
            // counts a turn and c = 20040, d is 40 and s becomes 40 / 4 / 2 = 5.
            if (ps.front.size() < want) {
                const long long d = c - ecpt / 2;
                R.value[2] = rawscan::wrapCount(rs - d);
                if (ps.firstPass && !ps.done) {
                    const long long shift = (d / rs) / 2;
                    // The limit is tested in 64 bits before the cast, so the shift fits an int and
                    // leaves headroom for the sums it enters later.
                    if (shift >= 0x3fffffff || shift <= -0x3fffffff)
                        throw ReadFailure {ScanQjsCorrupted};
                    ps.s = static_cast<int>(shift);
                    // Clearing firstPass while done stays false makes assembleColumns run a second
                    // pass with the new s. It also keeps the crossing correction after this line
                    // from changing s again.
                    ps.firstPass = false;
                    i = r.L - 1; // this pass ends after this line
                }
                ps.front.push_back(R);
                R.value[2] = rawscan::wrapCount(r.secondRegion ? static_cast<long long>(R.value[4]) - ecpt / 2 : d);
                ps.back.push_back(R);
            }
            if (n < K) {
                cbuf.backRange[static_cast<size_t>(bp)] = px.range();
                cbuf.backIntensity[static_cast<size_t>(bp)] = px.intensity();
                backTest(j);
                // The sample at the split advances the count by one nominal step of rs instead of
                // its own increment.
                if (j == split) {
                    cbuf.backEncoder[static_cast<size_t>(bp)] = 0;
                    c += rs;
                } else {
                    cbuf.backEncoder[static_cast<size_t>(bp)] = encoderValue;
                    c += increment;
                }
                backUp();
                if (coveredAt(scan, r, j))
                    setMaskBit(ps.scratch, n, i + r.L, r.Hr);
                if (px.rangeWrap())
                    setMaskBit(ps.longRange, n, i + r.L, r.Hr);
                ++n;
            }
        }
        if (f >= 1)
            --f;
    }
    for (int row = 0; row < fp && row < K; ++row) {
        cbuf.frontRange[static_cast<size_t>(row)] = 0;
        cbuf.frontIntensity[static_cast<size_t>(row)] = 0;
        cbuf.frontEncoder[static_cast<size_t>(row)] = 0;
    }
    if (scan.singleRevolution < 1)
        for (int row = bp; row < K; ++row) {
            cbuf.backRange[static_cast<size_t>(row)] = 0;
            cbuf.backIntensity[static_cast<size_t>(row)] = 0;
            cbuf.backEncoder[static_cast<size_t>(row)] = 0;
        }
}

// The column shift for an elevation offset of `offset` at `g` a column.
int columnShift(double offset, double g)
{
    // A shift that the helper cannot compute is treated as file damage, so the callers never go on
    // with the initial 0.
    int shift = 0;
    if (!rawscan::columnShift(offset, g, shift))
        throw ReadFailure {ScanQjsCorrupted};
    return shift;
}

// The passes over the line records (one, or two when the first line moved
// the column shift). Throws ReadFailure or std::bad_alloc.
int assembleColumns(ScanFile& scan, QjsRead& r, bool& progressStarted)
{
    PassState ps;
    const int L = r.L;
    const int rs = r.rs;
    const double p45 = rawscan::paramDouble(scan, 45);
    const int p61 = scan.clipWindow[0];
    const bool has114or115 = r.format == 114 || r.format == 115;
    const int total = std::max(1, L / 300);
    ColumnBuffers cbuf;

    // Runs at most twice: a second turn of the loop sets done at its top and leaves at its bottom.
    for (;;) {
        if (!ps.firstPass) {
            ps.done = true;
            // clear() comes first because a stream in a failed state ignores seekg. The line
            // records of the first pass are dropped, as this pass adds a complete set again.
            r.in.clear();
            r.in.seekg(r.lineStart);
            scan.lineInfo.clear();
        }
        // Column shift and elevation offsets.
        const double g = rs * static_cast<double>(scan.elevationStepDeg);
        if (r.format == 115) {
            if (ps.firstPass)
                ps.s = 0;
            else
                deleteAllMasks(scan);
        } else if (scan.useElevationRemainder == 0) {
            ps.s = 0;
        } else if (r.offsetFound) {
            const int q = p61 % 4;
            ps.s = columnShift(scan.elevationOffset, g) - q / rs;
            scan.elevationOffset = static_cast<float>(scan.elevationOffset - q * scan.elevationStepDeg);
        } else if (ps.firstPass) {
            // Without a known offset, the first pass takes it from parameter 45, in degrees. What
            // does not make a whole step stays as the remainder: 0.1 degrees at 0.036 a step
            // leaves 0.028, kept in radians.
            ps.s = columnShift(p45, g);
            scan.elevationOffset = static_cast<float>(p45 * M_PI / 180.0);
            const double back = scan.elevationOffset * 180.0 / M_PI;
            scan.remainderElevationOffset =
                static_cast<float>((g != 0.0 ? std::fmod(back, g) : 0.0) * M_PI / 180.0);
            if (r.format == 14)
                ps.done = true;
        } else {
            // By now s holds the shift measured on the first line, so the remainder is what the
            // offset leaves beyond it. For 0.1 degrees, 0.036 a step and s = 3 that is -0.008
            // degrees; it may be negative.
            scan.remainderElevationOffset =
                static_cast<float>((scan.elevationOffset * 180.0 / M_PI - g * ps.s) * M_PI / 180.0);
        }

        // Image width and column height.
        if (r.frontOnly) {
            // One column a line and no back half. singleRevolution is what the assemblers and the
            // storing code below test, and done is set so that the shift is not searched for.
            ps.W = L;
            scan.singleRevolution = 1.0f;
            ps.done = true;
        } else {
            ps.W = 2 * L;
        }
        // The blind band is cut off only for a full turn, as blind is 0 with a window. For half =
        // 5000 and blind = 666, K is 4333.
        ps.K = r.windowActive ? r.half - ps.s : r.half - r.blind - 1;
        // A column shift back by more than a whole turn (from wild encoder
        // counts) is damage, not a column of millions of rows.
        if (ps.K < 2 || ps.K > r.half + std::max(scan.fullWidth, 0))
            throw ReadFailure {ScanQjsCorrupted};

        // Masks.
        ps.scratch = nullptr;
        if (r.windowActive) {
            if (ImageMask* old = scan.findImageMask(PartialMask)) {
                auto& wrap = scan.rangeWrapMasks;
                wrap.erase(std::remove(wrap.begin(), wrap.end(), old), wrap.end());
                delete old;
            }
            // Marks the pixels that the window really measured, in image coordinates. scan.masks
            // takes ownership, and ps.scratch only borrows the mask for this pass.
            ps.scratch = newClearedMask("ScratchPad", PartialMask, ps.W, r.Hr, true);
            scan.masks.addTail(ps.scratch);
        }
        ps.longRange = nullptr;
        if (has114or115) {
            scan.hasFineRange = 0;
            // Format 114 finds the mask of its first pass here and clears it. Format 115 has
            // deleted all masks by then and gets a new one.
            ImageMask* existing = scan.findImageMask(LongRangeMask);
            if (!existing) {
                existing = newClearedMask("LongRange", LongRangeMask, ps.W, r.Hr, false);
                scan.masks.addTail(existing);
                scan.rangeWrapMasks.push_back(existing);
            } else if (!ps.firstPass) {
                existing->fill(false); // the first pass cut the line elsewhere
            }
            ps.longRange = existing;
        }

        // Layers.
        scan.hasIntensityFlag = 1;
        scan.hasRangeFlag = 1;
        scan.headerFlagC = 0;
        // The store's offsets are ints: a scan whose columns reach past them
        // cannot be held, whatever memory there is.
        const long long storageBase = (static_cast<long long>(ps.W) + 10) * ps.K * 2;
        if (storageBase > 0x7fffffffLL)
            throw ReadFailure {ScanOutOfMemory};
        // The last argument is the byte size of W + 10 columns of K 16-bit values: W = 4000 and K
        // = 4333 give 4010 * 4333 * 2 = 34750660.
        scan.range.create(ps.W, r.Hr, 16, static_cast<int>(storageBase));
        scan.intensity.create(ps.W, r.Hr, 16, 0);
        bool layersOk = scan.range.storeStatus != 0 && scan.intensity.storeStatus != 0;
        if (r.format == 115) {
            scan.encoder.create(ps.W, r.Hr, 16, 0);
            layersOk = layersOk && scan.encoder.storeStatus != 0;
        }
        if (!layersOk)
            throw std::bad_alloc();
        scan.intensity.encoding = has114or115 ? 1 : 0;

        ps.split = r.half - ps.s;
        // The display starts once for both passes. The flag lives in readQJS, which can then end
        // the display even when an exception leaves this function.
        if (ps.firstPass && !progressStarted) {
            progressStarted = true;
            scan.progressShown = scanProgressBegin("Loading " + r.fileName, total) == 0;
            scanProgressStep(0, total, false);
        }
        cbuf.allocate(ps.K, r.Hr);
        r.correctionSum = 0.0;
        ps.front.clear();
        ps.back.clear();

        // Weighs the samples read against the columns stored. It is new for each pass, so the line
        // read by a first pass does not count towards the second.
        rawscan::SampleLedger ledger(r.Hr);
        unsigned step = 0;
        for (int i = 0; i < L; ++i) {
            if (i % 300 == 0)
                scanProgressStep(step++, 0, false);
            r.lineIndex = i;
            ledger.addSamples(readRawLine(scan, r));
            spreadLine(scan, r);
            // Value 0 is the sample count and values 1 to 5 are the five header words. Formats 114
            // and 115 then replace value 2 in the stored records.
            LineInfo R;
            R.value[0] = r.B.pixelCount;
            for (int k = 0; k < 5; ++k)
                R.value[k + 1] = r.B.header[k];
            // Rows that no sample of this line reaches stay empty.
            cbuf.clear();
            // Kept apart from i because assemble115 may set i to the last line to end the pass.
            // The columns of this line must still go to its own place.
            const int line = i;
            if (r.format == 14) {
                ps.done = true;
                assemble14(scan, r, ps, cbuf, line, R);
            } else {
                if (r.format == 114)
                    assemble114(scan, r, ps, cbuf, i, R);
                else
                    assemble115(scan, r, ps, cbuf, i, R);
                // A line whose samples never reached the back half still
                // gets its records, so that columns and records stay paired.
                if (ps.front.size() < static_cast<size_t>(line) + 1) {
                    R.value[2] = 0;
                    ps.front.push_back(R);
                    if (scan.singleRevolution < 1)
                        ps.back.push_back(R);
                }
            }
            const bool withEncoder = r.format == 115 && scan.hasEncoder;
            // Each stored column takes its whole height in every layer.
            if (!ledger.admitColumns(scan.singleRevolution < 1 ? 2 : 1))
                throw ReadFailure {ScanQjsCorrupted};
            storeColumn(scan.range, line, cbuf.frontRange);
            storeColumn(scan.intensity, line, cbuf.frontIntensity);
            if (withEncoder)
                storeColumn(scan.encoder, line, cbuf.frontEncoder);
            // The back column lies L columns after its front column, matching the order in which
            // the records are joined below.
            if (scan.singleRevolution < 1) {
                storeColumn(scan.range, line + L, cbuf.backRange);
                storeColumn(scan.intensity, line + L, cbuf.backIntensity);
                if (withEncoder)
                    storeColumn(scan.encoder, line + L, cbuf.backEncoder);
            }
            if (has114or115 && ps.firstPass && !ps.done) {
                // The shift is right when the two crossings lie evenly about the middle of the
                // turn. With W0 = 10000, cf = 4990 and cb = 5016, mid is 5003, s grows by 3 and
                // the pass ends after this line. If mid is 5000 the pass goes on and is final.
                const int mid = (ps.cf + ps.cb) / 2;
                if (mid == r.W0 / 2) {
                    ps.done = true;
                } else {
                    ps.s += mid - r.W0 / 2;
                    i = L - 1;
                }
                rawscan::setInt(scan, 15902, ps.s);
                ps.firstPass = false;
            }
        }

        // Records without a single sample make no scan.
        if (ledger.sampleCount() == 0)
            throw ReadFailure {ScanQjsCorrupted};

        // Mean range correction of the lines.
        const double mean = r.correctionSum / L * 0.01;
        // The sum is in hundredths of a millimetre: 500000 over 2000 lines is 250, a mean of 2.5
        // mm, which goes into rangeOffsetZero as 0.0025. rangeOffset depends on it and is worked
        // out again.
        rawscan::setDouble(scan, 410, mean);
        scan.rangeOffsetZero = static_cast<float>(mean * 0.001);
        scan.rangeOffset = scan.rangeOffsetBase - scan.rangeOffsetZero;
        if (has114or115) {
            scan.lineInfo.insert(scan.lineInfo.end(), ps.front.begin(), ps.front.end());
            scan.lineInfo.insert(scan.lineInfo.end(), ps.back.begin(), ps.back.end());
        }
        if (ps.done)
            break;
        ps.firstPass = false;
    }
    return ps.W;
}

} // namespace

// Reads and checks the header, decodes the parameters, chooses the pixel layout by format, works
// out window and image size, and only then lets assembleColumns read the lines. A headerOnly scan
// stops after the format is known, and format 215 is handed to readLongRangeQJS. While the lines
// are read, width and height mean samples a turn and number of lines; they become the image size
// at the end.
int ScanFile::readQJS(const char* fileNameText, double blindAngleDeg, int passOn)
{
    const std::string name = fileNameText ? fileNameText : "";
    QjsRead r;
    r.fileName = name;
    r.blindAngle = blindAngleDeg;

    r.in.open(name, std::ios::binary);
    if (!r.in.is_open()) {
        status = ScanCannotOpen;
        rawscan::showStatus(ScanCannotOpen, name);
        return ScanCannotOpen;
    }

    {
        // Cuts at the last ".qjs", so "scan1.qjs" becomes "scan1.qjc". A name without it just gets
        // the ending added: "scan1.dat" becomes "scan1.dat.qjc".
        const size_t dot = name.rfind(".qjs");
        setFilePath((dot == std::string::npos ? name : name.substr(0, dot)) + ".qjc");
    }

    auto notQjs = [&]() {
        status = ScanNotReallyQjs;
        rawscan::showStatus(ScanNotReallyQjs, name);
        return static_cast<int>(ScanNotReallyQjs);
    };

    unsigned char head[128] = {};
    r.in.read(reinterpret_cast<char*>(head), sizeof head);
    const std::streamsize got = r.in.gcount();
    if (got < 8 || head[0] != 'Q' || head[1] != 'J' || head[2] != 'S')
        return notQjs();
    // A file shorter than the 128 bytes asked for has put the stream into a failed state, which
    // must be cleared before the seek back to 0.
    r.in.clear();

    // The header length is a little-endian 16-bit value in bytes 5 and 6: 0x10 and 0x04 give
    // 0x0410, or 1040 bytes.
    const int H = head[5] | (head[6] << 8);
    if (H < 8)
        return status = ScanQjsCorrupted; // a header shorter than its own preamble
    // Room after the file's records for the few parameters the reader adds.
    const int blockSize = H + 16 * 16;
    unsigned char* block = new (std::nothrow) unsigned char[static_cast<size_t>(blockSize)]();
    if (!block)
        return status = ScanOutOfMemory;
    r.in.seekg(0);
    if (!readBytes(r.in, block, H)) {
        delete[] block;
        return status = ScanQjsCorrupted;
    }
    // The old block is released only once the new one has been read whole, so an earlier failure
    // leaves the scan's block untouched. From here the scan owns the new one.
    delete[] parameterBlock;
    parameterBlock = block;
    parameterBlockSize = blockSize;
    parameterEndIndex = 0;
    {
        ScanParameterMap decoded;
        const int end = walkParameterBlock(block, H, decoded);
        if (end < 0)
            return status = ScanQjsCorrupted;
        parameterEndIndex = end;
        for (auto& entry : decoded)
            parameters.emplace(entry.first, entry.second);
    }

    // A headerOnly read returns before the later call for the pose, so it is fetched here.
    if (headerOnly)
        rawscan::readScannerPose(*this);

    if (!rawscan::lineHeaderLength(*this, r.headerLength))
        return status = ScanQjsCorrupted;
    const std::uint32_t formatWord = static_cast<std::uint32_t>(rawscan::paramInt(*this, 1));
    // The top bit of parameter 1 marks compression and the rest is the format: 0x80000072 is a
    // compressed file of format 114.
    r.compressed = (formatWord & 0x80000000u) != 0;
    r.format = static_cast<int>(formatWord & 0x7fffffffu);
    r.compressionKind = rawscan::paramInt(*this, 13);
    setSourceKind(1);

    switch (r.format) {
    case 14:
        intensity.encoding = 0;
        selectRangeEncoding(0);
        hasFineRange = 0;
        r.pixelSize = 5;
        break;
    case 114:
    case 115:
        intensity.encoding = 1;
        selectRangeEncoding(1);
        hasFineRange = 0;
        r.pixelSize = r.format == 114 ? 6 : 7;
        break;
    case 215:
        intensity.encoding = 2;
        hasFineRange = 1;
        break;
    default:
        return notQjs();
    }

    if (headerOnly) {
        status = ScanFileReadOk;
        return ScanFileReadOk;
    }

    if (r.format == 215) {
        r.in.clear();
        r.in.seekg(H);
        const int result = readLongRangeQJS(r.in, 21.0, passOn, name);
        if (status == ScanNotReallyQjs)
            rawscan::showStatus(ScanNotReallyQjs, name);
        return result;
    }

    // ---- header members (formats 14, 114, 115) ----
    rawscan::readCommonHeader(*this);
    width = rawscan::paramInt(*this, 2);
    const int p4 = rawscan::paramInt(*this, 4);
    // The line count is rounded down to a multiple of 4 and the rest is kept in parameter 15903:
    // 2003 lines give a height of 2000 and a rest of 3.
    height = (p4 / 4) * 4;
    rawscan::setInt(*this, 15903, p4 - height);
    const int p61 = rawscan::paramInt(*this, 61);
    const int p62 = rawscan::paramInt(*this, 62);
    const int p63 = rawscan::paramInt(*this, 63);
    const int p64 = rawscan::paramInt(*this, 64);
    const int p65 = rawscan::paramInt(*this, 65);
    clipWindow[0] = p61;
    clipWindow[1] = p62;
    clipWindow[2] = p63;
    clipWindow[3] = p64;
    // Here the first region would end after the second begins, so the four counts are not read as
    // two regions. Format 14 goes on with the last count worked out anew and -1 in both
    // second-region counts, which the secondRegion test below takes as none; the other formats are
    // refused.
    if (p63 >= 11 && p62 > p63) {
        rowSubsample = p65;
        if (!rawscan::lastWindowCount(*this, clipWindow[1]))
            return status = ScanQjsCorrupted;
        if (r.format == 14) {
            clipWindow[2] = clipWindow[3] = -1;
        } else {
            clipWindow[2] = clipWindow[3] = 0;
            return notQjs();
        }
    }
    // A header without a row step cannot place a sample on the turn.
    if (rowSubsample <= 0 || elevationCountsPerTurn <= 0)
        return status = ScanQjsCorrupted;
    r.rs = rowSubsample;
    if (p61 != 0 && clipWindow[1] != elevationCountsPerTurn - rowSubsample)
        fullWidth = elevationCountsPerTurn / rowSubsample;

    CalibrationRecord record;
    rawscan::fillRecordFromParameters(*this, record);
    setElevationEncoderGain(rawscan::paramDouble(*this, 15011));
    rawscan::readCarriedParameters(*this);

    // The partial-revolution window and its second region.
    r.windowActive = p61 != 0 && clipWindow[1] != elevationCountsPerTurn - rowSubsample;
    r.secondRegion = r.windowActive && !((clipWindow[2] == 0 && clipWindow[3] == 0)
                                         || (clipWindow[2] == -1 && clipWindow[3] == -1));
    r.s1 = p61 / r.rs;
    r.e1 = clipWindow[1] / r.rs;
    r.s2 = clipWindow[2] / r.rs;
    r.e2 = clipWindow[3] / r.rs;
    r.regionsAdjacent = r.secondRegion && r.s2 == (r.format == 14 ? r.e1 : r.e1 + 1);
    // A single region that ends within 9/16 of the turn, 22500 of 40000 counts, is kept as one
    // column a line. The long long constant keeps the product from overflowing.
    r.frontOnly = r.windowActive && !r.secondRegion && clipWindow[1] <= (elevationCountsPerTurn * 9LL) / 16;
    // The samples are spread over the whole turn before assembly, so the geometry uses the turn's
    // width. samplesPerLine keeps the recorded count from parameter 2.
    if (r.windowActive)
        width = fullWidth;

    rawscan::readSensorModel(*this);
    r.offsetFound = rawscan::findElevationOffset(*this);
    if (r.format == 14 && !r.offsetFound) {
        // Sets the status and tells the user, but does not stop: the shift then comes from
        // parameter 45 in assembleColumns.
        status = ScanNoOffsetFound;
        rawscan::showStatus(ScanNoOffsetFound, name);
    }

    rawscan::readScannerPose(*this);

    if (r.format == 14 && (sensorModel < 1 || rawscan::paramInt(*this, 15100) == 0)) {
        // The calibration file overrides the header's calibration values.
        if (readCalIni())
            rawscan::fillRecordFromParameters(*this, record);
    }
    rawscan::applyHeaderRecord(*this, record);
    rangeOffset = rangeOffsetBase - rangeOffsetZero;
    // The header read has left the stream at H already, so the first pass begins without a seek.
    r.lineStart = static_cast<std::streamoff>(H);
    convertedWith = static_cast<std::uint32_t>(getConverterVersion());

    // ---- the line loop ----
    r.samplesPerLine = rawscan::paramInt(*this, 2);
    r.W0 = width;
    r.L = height;
    r.half = r.W0 / 2;
    // For W0 = 10000 and 24 degrees this is 5000 * 24 / 180 = 666 samples at each end of the turn.
    // With fullWidth also 10000 the image height below becomes 4333, equal to K without a window.
    r.blind = r.windowActive ? 0 : static_cast<int>(r.half * r.blindAngle / 180.0);
    r.Hr = static_cast<int>((1.0 - r.blindAngle / 180.0) * fullWidth * 0.5);
    if (r.L <= 0 || r.samplesPerLine <= 0 || r.W0 <= 0 || r.Hr <= 0 || (r.windowActive && fullWidth <= 0))
        return status = ScanQjsCorrupted;
    {
        // A line, or the full mirror turn its samples are placed on (whose
        // half is the image height), holds no more pixels than the file has
        // bytes (compressed: than those bytes can inflate to, at most 1032
        // to 1). A header claiming more is damaged; its line buffers and
        // image are never allocated.
        const long long fileBytes = QFileInfo(toQtFileName(name)).size();
        const long long limit = fileBytes * (r.compressed ? 1032 : 1);
        const long long lineBytes = static_cast<long long>(r.samplesPerLine) * r.pixelSize;
        const long long turnBytes = static_cast<long long>(fullWidth) * r.pixelSize;
        if (lineBytes > limit || turnBytes > limit)
            return status = ScanQjsCorrupted;
        // Every line record takes at least a 4-byte count and one byte, so a
        // header counting more lines than that is damaged; this also keeps
        // the image width (two columns a line) within an int.
        if (r.L > (fileBytes - H) / 5 || r.L > 0x3fffffff)
            return status = ScanQjsCorrupted;
        // The image (two columns a line, or one, of the image height) must
        // be one the records can fill; checked before its masks and layers.
        long long samples = 0;
        const long long recordBytes = fileBytes - H;
        if (!r.compressed) {
            // These sizes mirror the uncompressed branch of readRawLine: 12 header bytes, 12 more
            // from pixel size 6 up, then the pixels. A change to one needs the same change in the
            // other.
            const long long fixed = 12 + (r.pixelSize >= 6 ? 12 : 0) + lineBytes;
            samples = rawscan::recordSampleLimit(recordBytes, r.L, r.samplesPerLine, fixed, false, r.pixelSize);
        } else if (r.compressionKind == 1) {
            samples = rawscan::recordSampleLimit(recordBytes, r.L, r.samplesPerLine, 0, true,
                                                 std::max(4, rawParam3));
        } else if (r.compressionKind == 0) {
            const long long fixed = static_cast<long long>(rawParam3) * width + r.headerLength;
            samples = rawscan::recordSampleLimit(recordBytes, r.L, std::min(r.samplesPerLine, width), fixed, false,
                                                 r.pixelSize);
        }
        const long long imagePixels = static_cast<long long>(r.frontOnly ? 1 : 2) * r.L * r.Hr;
        if (!rawscan::imageFillable(imagePixels, samples))
            return status = ScanQjsCorrupted;
    }

    progressShown = false;
    bool progressStarted = false;
    int result = ScanOperationOk;
    int imageWidth = 0;
    try {
        r.A.allocate(r.samplesPerLine, r.pixelSize);
        if (r.windowActive)
            r.B.allocate(fullWidth, r.pixelSize);
        // One flag for each position of the turn, and at least one so that the vector is not empty
        // when fullWidth is 0.
        r.covered.assign(static_cast<size_t>(std::max(fullWidth, 1)), false);
        if (r.compressed) {
            r.compressedBuffer.assign(kRecordBufferSize, 0);
            r.plainBuffer.assign(kRecordBufferSize, 0);
        }
        imageWidth = assembleColumns(*this, r, progressStarted);
    } catch (const std::bad_alloc&) {
        result = ScanOutOfMemory;
    } catch (const ReadFailure& failure) {
        result = failure.status;
    }
    // Comes before the returns for failures, so a display that was started is ended whatever the
    // outcome.
    if (progressStarted && progressShown)
        scanProgressEnd();
    // Every failure leaves its status in the scan as well as in the result.
    if (result == ScanOutOfMemory) {
        // Only lack of memory empties the scan. A damaged record leaves the layers as far as they
        // were filled, with the error in status.
        clear(false);
        return status = result;
    }
    if (result != ScanOperationOk)
        return status = result;
    (void)passOn;

    // From here width and height are those of the image, for example 4000 by 4333 for 2000 lines
    // in two halves, no longer samples a turn and lines.
    width = imageWidth;
    height = r.Hr;
    headerFlagA = headerFlagB;
    if (r.format == 14) {
        // Front column c and back column c + L share the line's record.
        const std::vector<LineInfo> copy = lineInfo;
        lineInfo.insert(lineInfo.end(), copy.begin(), copy.end());
    }
    rangeDriftStart = rawscan::paramDouble(*this, 428);
    rangeDriftPerColumn = rawscan::paramDouble(*this, 427);
    rangeOffsetBase = static_cast<float>(rawscan::paramDouble(*this, 425));
    rangeOffsetZero = static_cast<float>(rawscan::paramDouble(*this, 410));
    r.in.close();
    return rawscan::finishRawRead(*this, false);
}
