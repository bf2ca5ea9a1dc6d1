// SimpleScan files read into and written from XYZim images.

#include "math/MatFunctions.h"
#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanStatus.h"
#include "scanimage/SimpleScan.h"
#include "scanimage/XYZim.h"
#include "scanimage/XYZimFile.h"
#include "services/FileNames.h"
#include "services/MessageKind.h"
#include "services/SaveFile.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// The comparison with this limit is strict: 25,000,000 pixels are still read whole, 25,000,001 are
// read in blocks.
long long XYZim::simpleScanWholeReadLimit = 25000001;
// 262,144 pixels a block, so an image of 25,000,001 pixels takes 96 block reads.
long long XYZim::simpleScanBlockPixels = 1 << 18;

// Reads the scan's header first, checks the file length against it, then loads the pixels whole or
// in blocks; both ways pass through storeRun. A full read returns ScanReadOk, a header-only read
// ScanFileReadOk. Failures found before the pixels are read return without calling clear().
int XYZim::readSimpleScanFile(const std::string& path, bool headerOnly)
{
    SimpleScan scan;
    if (!scan.read(path, true)) {
        switch (scan.readFailure) {
        case SimpleScan::ReadCannotOpen:
            status = ScanCannotOpen;
            xyzimMessage(scanStatusMessage(ScanCannotOpen, path).c_str(), MessageError);
            break;
        // An empty file is reported through the status alone, without a message.
        case SimpleScan::ReadZeroSize:
            status = ScanZeroSize;
            break;
        default:
            status = ScanLengthMismatch;
            xyzimMessage(scanStatusMessage(ScanLengthMismatch, path).c_str(), MessageError);
            break;
        }
        return status;
    }
    Vector3d orientation, position;
    splitTransform(scan.transform, orientation, position);
    auto setPose = [&]() {
        header.position[0] = position.x;
        header.position[1] = position.y;
        header.position[2] = position.z;
        header.orientation[0] = orientation.x;
        header.orientation[1] = orientation.y;
        header.orientation[2] = orientation.z;
    };
    // Only the size and the pose are taken over here; status and the pixel layers are left as they
    // are.
    if (headerOnly) {
        header.width = scan.width;
        header.height = scan.height;
        setPose();
        header.posePresent = 1;
        return ScanFileReadOk;
    }

    const int width = scan.width;
    const int height = scan.height;
    const long long n = static_cast<long long>(width) * height;
    const bool grid = width != 1 && height != 1;
    const bool whole = n < simpleScanWholeReadLimit;

    // Everything the header declares must be in the file before anything of
    // that size is allocated.
    QFile file(toQtFileName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        status = ScanCannotOpen;
        xyzimMessage(scanStatusMessage(ScanCannotOpen, path).c_str(), MessageError);
        return status;
    }
    if (!scan.fitsFileLength(file.size())) {
        status = ScanLengthMismatch;
        xyzimMessage(scanStatusMessage(ScanLengthMismatch, path).c_str(), MessageError);
        return status;
    }
    // From here to the end of the load the pixels exist twice, in scan and in the image, which is
    // why only images under the limit go this way.
    if (whole) {
        file.close();
        if (!scan.read(path, false)) {
            clear();
            status = scan.readFailure == SimpleScan::ReadNoMemory ? ScanNoMemory : ScanLengthMismatch;
            xyzimMessage(status == ScanNoMemory ? scanStatusText(ScanNoMemory)
                                                : scanStatusMessage(ScanLengthMismatch, path).c_str(),
                MessageError);
            return status;
        }
    }

    fileName = path;
    if (!allocateImage(width, height, grid, false, true))
        return status;
    // A single line keeps its values in the extra layer, whichever way the
    // file is read; it has no intensity layer to fill.
    if (!grid) {
        extra = new (std::nothrow) uint16_t[n]();
        if (!extra) {
            clear();
            status = ScanNoMemory;
            xyzimMessage(scanStatusText(ScanNoMemory), MessageError);
            return status;
        }
    }
    auto* deletion = new (std::nothrow) ImageMask(path.c_str(), DeletionMask, width, height, true, true);
    if (!deletion || !deletion->getBits()) {
        delete deletion;
        clear();
        status = ScanNoMemory;
        xyzimMessage(scanStatusText(ScanNoMemory), MessageError);
        return status;
    }
    // Owns the mask until it joins the mask list, so a return after a failed block read also frees
    // it.
    std::unique_ptr<ImageMask> deletionOwner(deletion);

    // A result of 0 means this call started the meter. Otherwise an outer operation is already
    // showing one, and this method must not end it.
    const bool ownMeter = scanProgressBegin("Loading " + path, width) == 0;
    if (!ownMeter)
        scanProgressStep(static_cast<unsigned>(scanProgressQuery()), width, false);
    uint16_t* valueLayer = grid ? intensity : extra;
    // The image is stored row by row whatever the file's order: row 2, column 3 of an image 10
    // wide is index 23. A pixel counts as deleted only when its value and all three coordinates
    // are zero, so a point at the origin with value 5 stays.
    auto store = [&](int column, int row, const Vector3f& p, uint16_t value) {
        const long long i = static_cast<long long>(row) * width + column;
        xyz[i] = p;
        valueLayer[i] = value;
        if (value == 0 && p.x == 0.0f && p.y == 0.0f && p.z == 0.0f)
            deletion->clearBit(row, column);
    };

    // The pixels are taken in the file's own order, a run at a time: the
    // meter counts columns and advances by the share of the image stored.
    long long columnsShown = 0;
    // Turns a position in the file into a column and row. With column-major data of height 4,
    // pixel 9 is column 2, row 1.
    auto storeRun = [&](long long first, long long count, const uint16_t* values, const float* points) {
        for (long long k = 0; k < count; ++k) {
            const long long i = first + k;
            const int c = static_cast<int>(scan.columnMajor ? i / height : i % width);
            const int r = static_cast<int>(scan.columnMajor ? i % height : i / width);
            store(c, r, Vector3f(points[3 * k], points[3 * k + 1], points[3 * k + 2]), values[k]);
        }
        // For a 1000 by 1000 image, the first 262,144 pixels give 262 columns. columnsShown lives
        // outside the lambda, so each run advances the meter only by the difference.
        const long long columnsDone = static_cast<long long>(static_cast<double>(first + count) / n * width);
        for (; columnsShown < columnsDone; ++columnsShown)
            scanProgressAdvance();
    };
    // At least 1, because a block of 0 would keep the loops below from advancing; at most n, so
    // the buffers never exceed the image.
    const long long block = std::max(1LL, std::min(simpleScanBlockPixels, n));
    bool ok = true;
    if (whole) {
        for (long long first = 0; first < n; first += block)
            storeRun(first, std::min(block, n - first), scan.values + first, scan.points + 3 * first);
    } else {
        // Too large to hold twice: read a block of pixels at a time, which
        // costs two seeks a block.
        std::vector<uint16_t> values(static_cast<size_t>(block));
        std::vector<float> points(3 * static_cast<size_t>(block));
        // The last block may be short: 600,000 pixels are read as 262,144, 262,144 and 75,712. The
        // first failed read ends the loop.
        for (long long first = 0; ok && first < n; first += block) {
            const long long count = std::min(block, n - first);
            ok = scan.readPixels(file, first, count, values.data(), points.data());
            if (ok)
                storeRun(first, count, values.data(), points.data());
        }
    }
    // Some blocks may already be stored by now, so the image is cleared rather than left half
    // filled.
    if (!ok) {
        if (ownMeter)
            scanProgressEnd();
        clear();
        status = ScanLengthMismatch;
        xyzimMessage(scanStatusMessage(ScanLengthMismatch, path).c_str(), MessageError);
        return status;
    }

    header.hasIntensity = grid;
    header.hasRange = 0;
    header.hasXYZ = 1;
    header.width = width;
    header.height = height;
    setPose();
    // The list takes over the mask here, and syncMasks follows once the combined mask has been
    // created at the image's size.
    masks.addTail(deletionOwner.release());
    combinedMask.create(path.c_str(), DrawMask, width, height, true, true);
    syncMasks();
    status = ScanReadOk;
    setFileName(path);
    activeRegion[0] = activeRegion[1] = 0;
    activeRegion[2] = width;
    activeRegion[3] = height;
    if (ownMeter)
        scanProgressEnd();
    computeIntensityLimits(0);
    return status;
}

// Writes the image as a SimpleScan file, asking first if the path can already be opened. Both int
// arguments are ignored. Failures return the status they set, while success returns 1 and leaves
// status unchanged.
int XYZim::exportSimpleScan(const std::string& path, int, int)
{
    double matrix[16];
    // Identity matrix: indices 0, 5, 10 and 15 are the diagonal. It stays in use when there is no
    // old file or its header cannot be read.
    for (int i = 0; i < 16; ++i)
        matrix[i] = (i % 5 == 0) ? 1.0 : 0.0;
    {
        QFile existing(toQtFileName(path));
        if (existing.open(QIODevice::ReadOnly)) {
            existing.close();
            // An answer of 0 declines the overwrite, and the old file stays untouched.
            if (xyzimMessage(scanStatusText(ScanFileExists), MessageWarningYesNo) == 0) {
                status = ScanFileExists;
                return status;
            }
            // The placement kept in the file being replaced carries over.
            SimpleScan old;
            if (old.read(path, true))
                std::memcpy(matrix, old.transform, sizeof matrix);
        }
    }
    const int width = header.width;
    const int height = header.height;
    SimpleScan scan(width, height, false);
    scan.setGreyScale(0.1f);
    if (!scan.isValid()) {
        status = ScanNoMemory;
        xyzimMessage(scanStatusText(ScanNoMemory), MessageError);
        return status;
    }
    const bool ownMeter = scanProgressBegin("Writing SimpleScan file", 10) == 0;
    // Advances the meter about five times: height 100 gives every 20th row. Heights under 5 would
    // give 0 and a division by zero in the modulo, so they use 1.
    const int every = height / 5 > 0 ? height / 5 : 1;
    int count = 0;
    for (int r = 0; r < height; ++r) {
        if (r % every == 0)
            scanProgressAdvance();
        for (int c = 0; c < width; ++c) {
            Vector3f p;
            // isPixelValid takes the row first, getPoint and setPoint the column first.
            if (isPixelValid(r, c) && getPoint(c, r, p)) {
                // Distance from the origin of the coordinates: the point (3, 4, 12) gives 13.
                const float rangeMetres = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
                scan.setPoint(c, r, p, getIntensity(c, r), rangeMetres);
                ++count;
            } else {
                // Every grid position is set, so an invalid pixel becomes all zeros, which
                // readSimpleScanFile turns back into a deleted pixel.
                scan.setPoint(c, r, Vector3f(0, 0, 0), 0, 0.0f);
            }
        }
    }
    scan.setTransform(matrix);
    // Counts the valid pixels only, so it can be less than width times height.
    scan.pointCount = count;
    std::string failure;
    const bool written = scan.write(path, &failure);
    if (ownMeter)
        scanProgressEnd();
    if (!written) {
        // The status is the same for every write failure; only the message tells the causes apart.
        status = ScanNoWritePermission;
        // The cause in words: a folder that is not there, a protected file, a
        // full disk.
        xyzimMessage(writeFailureReason(path, failure).c_str(), MessageError);
        return status;
    }
    return 1;
}
