/*
 * Keeps sets of scan pixels as clouds and applies work to them: drawing, picking, ASCII output,
 * and deleting or restoring through the scan's deletion mask. A cloud covers a rectangle with a
 * grid of cells, held either as sorted runs or as bits; reading works on both, while changing
 * cells first turns runs into bits. The inverted flag swaps the meaning of the cells and takes in
 * the pixels outside the rectangle. The functions at the end carry an operation over the pixels of
 * a scan's visible clouds, with currentDeletionMask passing the mask on to it.
 */
#include "scanimage/CloudMask.h"

#include "scanimage/AsciiPoints.h"
#include "scanimage/CartImage.h"
#include "scanimage/ImageMask.h"
#include "scanimage/PixelIndexList.h"
#include "scanimage/ScanImage.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>

// forEachCloudPixel sets this before it runs an operation, because a CloudPixelOperation receives
// only the scan and an index. While it is null, deletePixelByIndex and restorePixelByIndex do
// nothing.
ImageMask* currentDeletionMask = nullptr;

namespace {
// The next stamp a cloud mask takes (CloudMask::stamp): masks are made and
// changed on any thread that loads or cuts clouds.
std::atomic<std::uint64_t> nextCloudMaskStamp { 1 };
} // namespace

// The number is drawn at the first request, not at the change itself. Counting starts at 1, so 0
// can mean that none has been taken. Relaxed order is enough, as the numbers only have to differ
// between threads.
std::uint64_t CloudMask::stamp() const
{
    if (changeStamp == 0)
        changeStamp = nextCloudMaskStamp.fetch_add(1, std::memory_order_relaxed);
    return changeStamp;
}

// Sets bits first to first + count - 1, highest bit of a word first. A run of 40 from bit 30 sets
// 30 and 31 singly, word 1 in one store, then 64 to 69 singly. No bounds are checked, so the
// caller must keep the run inside the array.
void setBitRun(std::uint32_t* words, long long first, long long count)
{
    long long k = first;
    const long long end = first + count;
    // The part word before the first whole word, the whole words, the rest.
    for (; k < end && (k & 31); ++k)
        words[k >> 5] |= 0x80000000u >> (k & 31);
    for (; k + 32 <= end; k += 32)
        words[k >> 5] = 0xffffffffu;
    for (; k < end; ++k)
        words[k >> 5] |= 0x80000000u >> (k & 31);
}

CloudHost::~CloudHost() = default;
CartImage* CloudHost::getCartImage(CloudMask&) { return nullptr; }
void CloudHost::renderMaskOverview(int) {}

// Searches the mask list of an XYZim directly, and asks other scans through findImageMask. Callers
// must be ready for null.
ImageMask* findMaskWithoutCreating(ScanImage& scan, int type)
{
    if (XYZim* image = dynamic_cast<XYZim*>(&scan)) {
        List<ImageMask>& masks = image->getMasks();
        ListNode<ImageMask>* node = masks.head;
        for (int k = 0; k < masks.count && node; ++k, node = node->next)
            if (node->item && node->item->getType() == type)
                return node->item;
        return nullptr;
    }
    return scan.findImageMask(type);
}

// Steps of 1 give every pixel of the rectangle a cell of its own.
CloudMask::CloudMask(int column0_, int row0_, int width_, int height_, int imageWidth_, int imageHeight_)
    : CloudMask(column0_, row0_, width_, height_, imageWidth_, imageHeight_, 1, 1)
{
}

CloudMask::CloudMask(int column0_, int row0_, int width_, int height_, int imageWidth_, int imageHeight_,
                     int columnStep_, int rowStep_)
    : imageWidth(imageWidth_)
    , imageHeight(imageHeight_)
    , column0(column0_)
    , row0(row0_)
    , width(width_)
    , height(height_)
{
    init(columnStep_, rowStep_);
}

CloudMask::CloudMask(int column0_, int row0_, int width_, int height_, int imageWidth_, int imageHeight_,
                     int columnStep_, int rowStep_, CellRuns cellRuns)
    : imageWidth(imageWidth_)
    , imageHeight(imageHeight_)
    , column0(column0_)
    , row0(row0_)
    , width(width_)
    , height(height_)
{
    // Has to come first: the checks below need gridCols and gridRows. No bits are made, so the
    // cloud starts out in run form.
    init(columnStep_, rowStep_, false);
    // Only runs inside the grid, in order and apart, are kept: the caller
    // has checked them, and a grid that could not be made holds nothing.
    const long long cells = static_cast<long long>(gridCols) * gridRows;
    long long end = 0;
    long long count = 0;
    for (const auto& run : cellRuns) {
        const long long first = run.first;
        const long long length = run.second;
        // A run may begin exactly where the last one ended: after (10, 5), a run from 15 passes
        // but one from 14 does not. A single bad run discards them all, so the cloud is then empty
        // rather than partly filled.
        if (length <= 0 || first < end || length > cells - first) {
            cellRuns.clear();
            count = 0;
            break;
        }
        end = first + length;
        count += length;
    }
    runs = std::move(cellRuns);
    runs.shrink_to_fit();
    // Capped before the cast, so that the total fits an int.
    pointCount = static_cast<int>(std::min<long long>(count, maxGridCells));
}

// Brings steps and sizes into range, then derives the grid from them. Width 10 with step 4 gives
// (10 + 3) / 4 = 3 columns, for the pixels at offsets 0, 4 and 8.
void CloudMask::init(int columnStep_, int rowStep_, bool withBits)
{
    touch();
    columnStep = std::max(1, columnStep_);
    rowStep = std::max(1, rowStep_);
    width = std::max(0, width);
    height = std::max(0, height);
    // The grid has a cell for every started step, so a rectangle whose size
    // is not a multiple of the steps still gets a bit for its last row and
    // column of pixels. Worked out in 64 bits: a grid whose bit numbers would
    // not fit an int holds nothing rather than wrap to a few words.
    const long long columns = (static_cast<long long>(width) + columnStep - 1) / columnStep;
    const long long rows = (static_cast<long long>(height) + rowStep - 1) / rowStep;
    if (columns * rows > maxGridCells) {
        width = height = 0;
        gridCols = gridRows = 0;
    } else {
        gridCols = static_cast<int>(columns);
        gridRows = static_cast<int>(rows);
    }
    const long long cellsTotal = static_cast<long long>(gridCols) * gridRows;
    wordCount = static_cast<int>((cellsTotal + 31) / 32);
    // A new cloud holds no pixel.
    if (withBits)
        bits = new uint32_t[static_cast<size_t>(std::max(wordCount, 1))]();
}

// A non-null bits is the sign that the cloud is in bit form, which is why even an empty grid gets
// one word.
void CloudMask::makeBits()
{
    if (bits)
        return;
    bits = new uint32_t[static_cast<size_t>(std::max(wordCount, 1))]();
    CellRuns kept;
    // The runs are moved out first, so the cloud is never left holding both forms. setCells calls
    // back into makeBits, which returns at once because bits is already set.
    kept.swap(runs);
    for (const auto& run : kept)
        setCells(run.first, run.second);
}

// The binary search relies on the runs being in order. With runs (10, 5) and (20, 2), cell 12
// finds the run at 10 and lies below its end 15, cell 17 finds the same run but lies past it, and
// cell 5 comes before all runs.
bool CloudMask::testCell(long long k) const
{
    if (bits)
        return testBit(static_cast<int>(k));
    // The last run that starts at or before k.
    auto after = std::upper_bound(runs.begin(), runs.end(), k,
        [](long long cell, const std::pair<std::uint32_t, std::uint32_t>& run) { return cell < run.first; });
    if (after == runs.begin())
        return false;
    --after;
    return k < static_cast<long long>(after->first) + after->second;
}

CloudMask::~CloudMask()
{
    delete[] bits;
    delete[] viewArrayA;
    delete[] viewArrayB;
    delete[] viewArrayC;
    emptyRegions();
}

// The regions belong to this cloud: setRegions makes them with new, and the flag has the list free
// the items too.
void CloudMask::emptyRegions() { regions.deleteAll(true); }

// Beyond the rectangle there are no cells to ask, so the answer is the inverted flag itself: an
// inverted cloud holds everything outside.
bool CloudMask::contains(int row, int column) const
{
    const int dc = column - column0;
    const int dr = row - row0;
    if (dc < 0 || dc >= width || dr < 0 || dr >= height)
        return inverted;
    const bool bit = testCell(gridIndex(row, column));
    return inverted ? !bit : bit;
}

// Returns -1 and changes nothing for a pixel outside the rectangle. pointCount grows with each
// accepted call, even where the bit was already set; recount gives the number of cells that are
// set.
int CloudMask::add(int row, int column)
{
    const int dc = column - column0;
    const int dr = row - row0;
    if (dc < 0 || dc >= width || dr < 0 || dr >= height)
        return -1;
    makeBits();
    setBit(gridIndex(row, column));
    ++pointCount;
    changed = true;
    touch();
    return 0;
}

// Refuses a run that leaves the grid without touching the cloud. pointCount is not brought up to
// date here, which makeBits relies on when it replays runs already counted; after adding new
// cells, call recount.
bool CloudMask::setCells(long long first, long long count)
{
    const long long cells = static_cast<long long>(gridCols) * gridRows;
    // Written as a subtraction, so that first + count cannot overflow for large arguments.
    if (first < 0 || count < 0 || first > cells || count > cells - first)
        return false;
    makeBits();
    setBitRun(bits, first, count);
    changed = true;
    touch();
    return true;
}

void CloudMask::clear()
{
    // Dropped before makeBits, which would otherwise turn each run into bits only to have them
    // wiped.
    runs = CellRuns();
    makeBits();
    std::memset(bits, 0, sizeof(uint32_t) * static_cast<size_t>(wordCount));
    pointCount = 0;
    touch();
}

// Counts cells as stored, without regard to inverted. Whole words may be counted because no bits
// are set past the last cell of the grid.
void CloudMask::recount()
{
    if (!bits) {
        long long count = 0;
        for (const auto& run : runs)
            count += run.second;
        pointCount = static_cast<int>(std::min<long long>(count, maxGridCells));
        return;
    }
    int n = 0;
    for (int k = 0; k < wordCount; ++k)
        n += __builtin_popcount(bits[k]);
    pointCount = n;
}

// With all set, the cloud becomes just the selected pixels. Without it the cloud is inverted, so
// marking a pixel takes it out: first the invalid pixels of the rectangle, then the selected ones.
void CloudMask::fillWithImage(bool all, XYZim& scan, const PixelIndexList& selection)
{
    inverted = !all;
    clear();
    if (!all) {
        // Bit set = pixel masked out of the combined mask; with the cloud
        // inverted it stands for the kept pixels of the rectangle.
        for (int gr = 0; gr < gridRows; ++gr) {
            const int row = row0 + gr * rowStep;
            for (int gc = 0; gc < gridCols; ++gc) {
                const int column = column0 + gc * columnStep;
                if (!scan.isPixelValid(row, column))
                    setBit(gr * gridCols + gc);
            }
        }
        touch();
    }
    const int w = scan.getWidth();
    // indices are linear: at a width of 1000, 5003 is row 5, column 3. add ignores those outside
    // the rectangle.
    if (w > 0 && selection.indices)
        for (int k = 0; k < std::min(selection.count, selection.capacity()); ++k)
            add(selection.indices[k] / w, selection.indices[k] % w);
    changed = true;
}

// With fill false this only empties the cloud. The indices are split by imageWidth, so they must
// come from a scan of that width.
void CloudMask::fillWithIndexList(bool fill, const PixelIndexList& list)
{
    clear();
    if (!fill || imageWidth <= 0 || !list.indices)
        return;
    for (int k = 0; k < std::min(list.count, list.capacity()); ++k)
        add(list.indices[k] / imageWidth, list.indices[k] % imageWidth);
    changed = true;
}

// Copies the rectangles, so the caller keeps its own. The old regions are freed first, so partials
// must not be this cloud's own list. An empty or null list gives one region over the whole
// attached scan, or one of size 0 when there is none.
void CloudMask::setRegions(const List<XYZimPartial>* partials)
{
    emptyRegions();
    if (partials && partials->count > 0) {
        ListNode<XYZimPartial>* node = partials->head;
        for (int k = 0; k < partials->count && node; ++k, node = node->next) {
            const XYZimPartial* p = node->item;
            regions.addTail(new XYZimPartial(p->column0, p->row0, p->column1, p->row1));
        }
        return;
    }
    ScanImage* image = xyzimScan ? xyzimScan->getCloudScan() : nullptr;
    regions.addTail(new XYZimPartial(0, 0, image ? image->getWidth() : 0, image ? image->getHeight() : 0));
}

// Keeps slot and the hosts' cloud lists in step: the cloud leaves the old host's list before it
// joins the new one, and the getNodeOf test prevents a second entry. A null scan just detaches.
void CloudMask::attach(CloudHost*& slot, CloudHost* scan)
{
    if (slot == scan)
        return;
    if (slot)
        slot->getCloudList().removeItem(this);
    if (scan && !scan->getCloudList().getNodeOf(this))
        scan->getCloudList().addTail(this);
    slot = scan;
}

// A scan that takes the mask draws it from its runs as well as from bits:
// a mask kept as runs stays so until its cells are changed, so that a model
// of many masks over one scan costs what its runs are once the scan is
// loaded too, not a scan's bits a mask.
void CloudMask::attachToXYZimScan(CloudHost* scan) { attach(xyzimScan, scan); }

void CloudMask::attachToScannerScan(CloudHost* scan) { attach(scannerScan, scan); }

// Paints the cloud in shades of green from the grey bytes. Pixel indices are built with imageWidth
// and split again by the CartImage with its own width, so the two have to agree.
void CloudMask::draw()
{
    if (!visible || !scannerScan)
        return;
    CartImage* cart = scannerScan->getCartImage(*this);
    if (!cart || cart->isEmpty())
        return;
    glBegin(GL_POINTS);
    Vector3f p;
    forEachContainedPixel([&](int row, int column) {
        const int i = row * imageWidth + column;
        glColor3f(0, cart->getGreyAtPixel(i) / 256.0f, 0);
        cart->getPointAtPixel(p, i);
        glVertex3fv(&p.x);
    });
    glEnd();
}

void CloudMask::drawForPicking()
{
    if (!visible || !scannerScan)
        return;
    CartImage* cart = scannerScan->getCartImage(*this);
    if (!cart || cart->isEmpty())
        return;
    Vector3f p;
    forEachContainedPixel([&](int row, int column) {
        const int i = row * imageWidth + column;
        cart->getPointAtPixel(p, i);
        // The name is the linear pixel index of the scan, not a cell index as in
        // CartImage::drawForPicking. It has to be pushed outside glBegin and glEnd.
        glPushName(GLuint(i));
        glBegin(GL_POINTS);
        glVertex3fv(&p.x);
        glEnd();
        glPopName();
    });
}

// A set bit in the deletion mask keeps a pixel, a cleared one deletes it. Callers must have
// checked scannerScan. The scan's masks are synchronised once, after all bits are changed and
// before the overview is drawn.
void CloudMask::editDeletionMask(bool restore)
{
    ScanImage* scan = scannerScan->getCloudScan();
    if (!scan)
        return;
    ImageMask* mask = findMaskWithoutCreating(*scan, DeletionMask);
    if (!mask)
        return;
    forEachContainedPixel([&](int row, int column) {
        if (restore)
            mask->setBit(row, column);
        else
            mask->clearBit(row, column);
    });
    scan->syncMasks();
    scannerScan->renderMaskOverview(-1);
}

// Hidden clouds are left untouched. The mask is brought to the wanted display state first, so that
// the overview drawn by editDeletionMask already follows it.
void CloudMask::deletePoints(bool shown)
{
    if (!visible || !scannerScan)
        return;
    ScanImage* scan = scannerScan->getCloudScan();
    ImageMask* mask = scan ? findMaskWithoutCreating(*scan, DeletionMask) : nullptr;
    if (!mask)
        return;
    if (mask->isShown() != shown)
        mask->toggleShown();
    editDeletionMask(false);
}

void CloudMask::restorePoints()
{
    if (!visible || !scannerScan)
        return;
    editDeletionMask(true);
}

// Goes over the rectangle in steps of the grid, so each cell gives at most one line; for an
// inverted cloud the pixels outside the rectangle are not written. The result is 1 in every case,
// so it says nothing about success.
int CloudMask::writeAscii(std::ostream& stream, const double* m, bool withGrey)
{
    if (!visible || !scannerScan)
        return 1;
    CartImage* cart = scannerScan->getCartImage(*this);
    if (!cart || cart->isEmpty())
        return 1;
    Vector3f p;
    for (int row = row0; row < rowEnd(); row += rowStep)
        for (int column = column0; column < columnEnd(); column += columnStep) {
            if (row < 0 || column < 0 || !contains(row, column))
                continue;
            const int i = row * imageWidth + column;
            cart->getPointAtPixel(p, i);
            writeAsciiPointLine(stream, p, m, withGrey, static_cast<unsigned>(cart->getGreyAtPixel(i) & 0xff));
        }
    return 1;
}

// ---- per-pixel operations of XYZim scans ----

namespace {
bool indexInScan(const XYZim& scan, int index)
{
    return index >= 0 && index < scan.getWidth() * scan.getHeight();
}

// Changes the distance from the coordinate origin and keeps the direction: (3, 0, 4) has length 5,
// and a delta of 1 makes it (3.6, 0, 4.8). The index must have been checked by the caller.
void moveAlongRay(XYZim& scan, int index, double delta)
{
    Vector3f* xyz = scan.xyzLayer();
    if (!xyz)
        return;
    Vector3d p(xyz[index]);
    const double len = length(p);
    xyz[index] = Vector3f(unit(p) * (len + delta));
}
} // namespace

void extendPixelRange(XYZim& scan, int index)
{
    if (!indexInScan(scan, index))
        return;
    const double a = scan.getHeader().ambiguityInterval;
    moveAlongRay(scan, index, a);
    if (uint16_t* range = scan.rangeLayer()) {
        // The range layer counts thousandths of the coordinate unit, hence the factor 1000. An
        // interval of 10 takes 60000 to 70000, which is clamped to 65535 instead of wrapping in 16
        // bits.
        const long long v = static_cast<long long>(range[index]) + static_cast<long long>(a * 1000);
        range[index] = static_cast<uint16_t>(std::clamp<long long>(v, 0, 65535));
    }
}

void shortenPixelRange(XYZim& scan, int index)
{
    if (!indexInScan(scan, index))
        return;
    // The same distance appears below as 12480 thousandths; change both together, or points and
    // ranges drift apart. Ranges shorter than that stop at 0.
    moveAlongRay(scan, index, -12.48);
    if (uint16_t* range = scan.rangeLayer())
        range[index] = static_cast<uint16_t>(std::max(0, int(range[index]) - 12480));
}

// The index is split by the scan's width, but forEachCloudPixel builds it with the cloud's
// imageWidth, so the right pixel is reached only while both are equal.
void deletePixelByIndex(XYZim& scan, int index)
{
    const int w = scan.getWidth();
    if (currentDeletionMask && w > 0 && index >= 0)
        currentDeletionMask->clearBit(index / w, index % w);
}

void restorePixelByIndex(XYZim& scan, int index)
{
    const int w = scan.getWidth();
    if (currentDeletionMask && w > 0 && index >= 0)
        currentDeletionMask->setBit(index / w, index % w);
}

// Runs the operation pixel by pixel for each visible cloud in turn. A pixel held by two clouds
// gets it twice, which matters for operations that add up, such as extendPixelRange.
void forEachCloudPixel(XYZim& scan, List<CloudMask>& clouds, CloudPixelOperation operation)
{
    if (!scan.hasXYZ() || !operation)
        return;
    currentDeletionMask = findMaskWithoutCreating(scan, DeletionMask);
    ListNode<CloudMask>* node = clouds.head;
    for (int k = 0; k < clouds.count && node; ++k, node = node->next) {
        CloudMask* cloud = node->item;
        if (!cloud || !cloud->visible)
            continue;
        if (cloud->inverted) {
            // Rectangles are half open, with c1 and r1 left out, and are clipped to the scan.
            // Pixels that are already invalid are skipped here, unlike in the branch for plain
            // clouds.
            auto visit = [&](int c0, int r0, int c1, int r1) {
                for (int row = std::max(r0, 0); row < std::min(r1, scan.getHeight()); ++row)
                    for (int column = std::max(c0, 0); column < std::min(c1, scan.getWidth()); ++column)
                        if (cloud->contains(row, column) && scan.isPixelValid(row, column))
                            operation(scan, column + row * cloud->imageWidth);
            };
            // An inverted cloud also holds pixels outside its own rectangle, so the regions, or
            // the whole scan when there are none, set the area to search.
            if (cloud->regions.count == 0) {
                visit(0, 0, scan.getWidth(), scan.getHeight());
            } else {
                ListNode<XYZimPartial>* r = cloud->regions.head;
                for (int j = 0; j < cloud->regions.count && r; ++j, r = r->next)
                    visit(r->item->column0, r->item->row0, r->item->column1, r->item->row1);
            }
        } else {
            const int rowEnd = std::min(cloud->row0 + cloud->height, scan.getHeight());
            const int columnEnd = std::min(cloud->column0 + cloud->width, scan.getWidth());
            // Goes pixel by pixel whatever the steps are. There is no validity test, so
            // restorePixelByIndex can reach pixels that were deleted.
            for (int row = std::max(cloud->row0, 0); row < rowEnd; ++row)
                for (int column = std::max(cloud->column0, 0); column < columnEnd; ++column)
                    if (cloud->contains(row, column))
                        operation(scan, column + row * cloud->imageWidth);
        }
    }
    // Once for all clouds, after the last operation, since the operations change mask bits
    // directly.
    scan.syncMasks();
}

// Goes by pointCount alone, so cells set through setCells do not count until recount has run.
int XYZim::countActiveCloudMasks() const
{
    int n = 0;
    for (ListNode<CloudMask>* node = cloudMasks.head; node; node = node->next)
        if (node->item && node->item->pointCount != 0)
            ++n;
    return n;
}

// The leading :: is needed: without it the name would mean this member function, which takes a
// single argument.
void XYZim::forEachCloudPixel(CloudPixelOperation operation) { ::forEachCloudPixel(*this, cloudMasks, operation); }
