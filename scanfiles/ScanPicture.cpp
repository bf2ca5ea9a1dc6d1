// Reduced views of a scanner scan: the byte overview of the masks that the
// views colour by mask kind, the per-pixel mask classification, the PNG
// picture of the intensity image and the intensity display limits.
#include "scanfiles/ScannerScan.h"

#include "scanimage/ScanCallbacks.h"
#include "scanimage/ScanLine.h"
#include "platform/Paths.h"
#include "services/FileNames.h"
#include "services/SaveFile.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The first mask of a type whose shown flag is set.
ImageMask* firstShownMask(List<ImageMask>& masks, int type)
{
    // The list may hold nodes with a null item, so the item is tested before its type. Later shown
    // masks of the same type are not looked at.
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next)
        if (node->item && node->item->getType() == type && node->item->isShown())
            return node->item;
    return nullptr;
}

} // namespace

// Returns one byte per factor x factor block, row by row, 0 where no shown mask hides the sampled
// pixel. The buffer belongs to the scan and is freed when a later call asks for another factor, so
// callers must neither delete nor keep it.
unsigned char* ScannerScan::renderMaskOverview(int factor)
{
    // A factor of zero or less, or the same factor again, reuses the buffer and repaints it at the
    // last factor.
    if (factor > 0 && factor != maskOverviewFactor) {
        maskOverviewFactor = factor;
        delete[] maskOverview;
        // Dividing the whole area never gives less than columns * rows: 10 x 7 pixels at factor 3
        // give 70 / 9 = 7 cells, while 3 x 2 = 6 are painted. The product is made in 64 bits so
        // that large scans do not overflow.
        const long long cells = static_cast<long long>(width) * height / (static_cast<long long>(factor) * factor);
        maskOverview = cells >= 0 ? new (std::nothrow) unsigned char[static_cast<size_t>(cells) + 1] : nullptr;
    }
    if (maskOverviewFactor == 0 || !maskOverview)
        return nullptr;
    const int f = maskOverviewFactor;
    const int columns = width / f;
    const int rows = height / f;
    std::memset(maskOverview, 0, static_cast<size_t>(columns) * static_cast<size_t>(rows));
    // A cell keeps the first code written to it: this order is the priority.
    paintMaskIntoOverview(PartialMask, columns, rows, 'F');
    paintMaskIntoOverview(DeletionMask, columns, rows, '@');
    paintMaskIntoOverview(MixedPixelMask, columns, rows, 'A');
    paintMaskIntoOverview(VolumeClipMask, columns, rows, 'C');
    // Too far and too low share 'E', and too near and too high share 'D', so a reader of the
    // overview cannot tell these pairs apart.
    paintMaskIntoOverview(TooFarMask, columns, rows, 'E');
    paintMaskIntoOverview(TooNearMask, columns, rows, 'D');
    paintMaskIntoOverview(TooLowMask, columns, rows, 'E');
    paintMaskIntoOverview(TooHighMask, columns, rows, 'D');
    syncMasks();
    return maskOverview;
}

// A cell takes its code from its first pixel alone, not from the whole block: at factor 4, cell x
// 2, y 1 tests row 4, column 8. No shown mask of the type counts as success with nothing painted.
bool ScannerScan::paintMaskIntoOverview(int type, int columns, int rows, unsigned char code)
{
    const ImageMask* mask = firstShownMask(masks, type);
    if (!mask || !maskOverview)
        return true;
    const int f = maskOverviewFactor;
    for (int x = 0; x < columns; ++x) {
        // Columns without intensity data stay 0 for the other masks; only the partial mask is
        // painted there too.
        if (type != PartialMask && !intensity.hasData(x * f))
            continue;
        for (int y = 0; y < rows; ++y) {
            unsigned char& cell = maskOverview[static_cast<size_t>(y) * columns + x];
            // A clear mask bit means the pixel is masked out.
            if (cell == 0 && !mask->testBit(y * f, x * f))
                cell = code;
        }
    }
    return true;
}

// Answers MixedPixelCode for an invalid pixel that a mixed pixel mask hides, else 0. With anyMask
// set, masks that are not shown count as well. The mask calls take row before column, the reverse
// of this method's parameters.
unsigned char ScannerScan::classifyMixedPixel(int column, int row, bool anyMask)
{
    if (isPixelValid(row, column) || masks.count == 0)
        return 0;
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next) {
        const ImageMask* mask = node->item;
        if (!mask || mask->getType() != MixedPixelMask || mask->testBit(row, column))
            continue;
        if (anyMask || mask->isShown())
            return MixedPixelCode;
    }
    return 0;
}

// Unlike the mixed pixel test, this ignores the shown flag, so a hidden partial mask still
// classifies the pixel.
unsigned char ScannerScan::classifyPartialPixel(int column, int row)
{
    if (isPixelValid(row, column) || masks.count == 0)
        return 0;
    for (ListNode<ImageMask>* node = masks.head; node; node = node->next) {
        const ImageMask* mask = node->item;
        if (mask && mask->getType() == PartialMask && !mask->testBit(row, column))
            return PartialCode;
    }
    return 0;
}

// Failures are returned and also stored in objectStatus; success returns ScanOperationOk and
// leaves objectStatus as it was.
int ScannerScan::exportPicture(const std::string& fileName)
{
    // The picture goes to a temporary file that replaces the old one only
    // when everything was written.
    QSaveFile file(toQtFileName(fileName));
    if (!file.open(QIODevice::WriteOnly)) {
        objectStatus = ScanNoWritePermission;
        return objectStatus;
    }
    // Keeps every third pixel, or every sixth for wide scans: width 11000 gives 3666 picture
    // columns, 11001 gives 1833.
    const int step = width < 11001 ? 3 : 6;
    const int pictureWidth = width / step;
    const int pictureHeight = height / step;
    QImage picture;
    if (pictureWidth > 0 && pictureHeight > 0)
        picture = QImage(pictureWidth, pictureHeight, QImage::Format_RGB32);
    // The picture is null after a failed allocation and also when the scan is smaller than one
    // step in either direction.
    if (picture.isNull()) {
        file.cancelWriting();
        objectStatus = ScanNoMemory;
        return objectStatus;
    }

    // Only a progress display that this call began is ended below.
    const bool started = scanProgressBegin("Saving " + fileName, pictureWidth, false) == 0;
    for (int x = 0; x < pictureWidth; ++x) {
        scanProgressStep(static_cast<unsigned>(x), 0, false);
        for (int y = 0; y < pictureHeight; ++y) {
            const unsigned g = getSecondIntensity(x * step, y * step);
            // The display table has one entry per 64 intensity steps; without it the high byte is
            // the grey. Intensity 25600 reads entry 400, or gives grey 100.
            const int grey = lookupBuffer ? lookupBuffer[g / 64] : static_cast<int>(g >> 8);
            reinterpret_cast<QRgb*>(picture.scanLine(y))[x] = qRgb(grey, grey, grey);
        }
    }
    if (started)
        scanProgressEnd();

    // Text needs the font database of a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The label sits in the lower right corner. The painter must be gone before the picture is
        // saved, which the end of this block ensures.
        QPainter painter(&picture);
        painter.setPen(QColor("red"));
        painter.setFont(QFont("Helvetica [Cronyx]", 40, QFont::Bold, false));
        painter.fillRect(pictureWidth - 700, pictureHeight - 80, 700, 80, QColor("white"));
        painter.drawText(pictureWidth - 690, pictureHeight - 30, toQtFileName(orv::platform::lastComponent(fileName)));
    }

    if (!picture.save(&file, "PNG")) {
        file.cancelWriting();
        objectStatus = ScanWriteError;
        return objectStatus;
    }
    // The old file is replaced only by this commit, so an error before it leaves that file
    // untouched.
    if (!commitSaveFile(file)) {
        objectStatus = ScanWriteError;
        return objectStatus;
    }
    return ScanOperationOk;
}

void ScannerScan::computeImageStatistics(int)
{
    int minimum = 0xffff;
    int maximum = 0;
    long long n = 0;
    double sum = 0.0;
    double sumOfSquares = 0.0;
    // Adds one pixel to the running statistics. Values with a clear lowest bit are left out, and
    // the high byte of the others is the sample.
    auto sample = [&](int column, int row) {
        const std::uint16_t value = intensity.rangeScaledIntensity(column, row, range, false);
        if (!(value & 1))
            return;
        const int v = value >> 8;
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        ++n;
        sum += v / 2.0;
        sumOfSquares += static_cast<double>((v / 2) * (v / 2));
    };
    if (partials.count > 0) {
        ListNode<ScanPartial>* node = partials.head;
        for (int i = 0; i < partials.count; ++i, node = node->getNext()) {
            const ScanPartial* p = node->item;
            // Samples stay off the outermost loaded lines: a rectangle over columns 0 to 100 of
            // 100 loaded lines reads columns 1, 5 and so on up to 97.
            const int columnEnd = std::min(p->endColumn, intensity.lineCount - 1);
            const int rowEnd = std::min(p->endRow, intensity.lineLength - 1);
            for (int c = std::max(p->firstColumn, 1); c < columnEnd; c += 4)
                for (int r = std::max(p->firstRow, 1); r < rowEnd; r += 4)
                    sample(c, r);
            buildIntensityLookup();
        }
    } else {
        for (int c = 0; c < intensity.lineCount; c += 4)
            for (int r = 0; r < intensity.lineLength; r += 4)
                sample(c, r);
        buildIntensityLookup();
    }
    double variance = 1.0;
    // With fewer than two samples the variance stays 1, which avoids dividing by zero. A negative
    // result leaves the old display limits in place.
    if (n >= 2) {
        variance = (sumOfSquares - sum * sum / static_cast<double>(n)) / static_cast<double>(n - 1);
        if (variance < 0.0)
            return;
    }
    const double deviation = std::sqrt(variance);
    const double mean = n ? sum / static_cast<double>(n) : 0.0;
    // The band is wider above the mean for model 0: mean 50 and deviation 10 span 30 to 80 there
    // and 30 to 65 for other models, before the sampled extremes limit it.
    const double k = getScannerModel() == 0 ? 3.0 : 1.5;
    const int low = static_cast<int>(mean - 2.0 * deviation > minimum ? mean - 2.0 * deviation : minimum);
    const int high = static_cast<int>(mean + k * deviation < maximum ? mean + k * deviation : maximum);
    intensityLow = low * 512;
    intensityHigh = high * 512;
    if (intensityHigh < intensityLow)
        std::swap(intensityLow, intensityHigh);
}
