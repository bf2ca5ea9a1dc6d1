// The scanner scan object: construction, opening with the overview, pose,
// limits, partials, masks, browser rows and the ScanObject operations.
#include "scanfiles/ScannerScan.h"

#include "math/MatFunctions.h"
#include "math/Strings.h"
#include "targets/BrowserEntryBase.h"
#include "scanimage/CloudMask.h"
#include "scanimage/ScanCallbacks.h"
#include "services/MessageKind.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Null until a ScannerScan is constructed or a message is sent. Both install the printing default,
// so setting a null callback brings printing back with the next message rather than silencing the
// module.
ScannerScanMessageCallback scannerScanMessageCallback = nullptr;

// The default answers 1 to every message without asking anyone. The flush puts each line out at
// once, even when stdout is buffered.
int printScannerScanMessage(const char* text, int kind)
{
    std::printf("%s %d\n", text ? text : "", kind);
    std::fflush(stdout);
    return 1;
}

// A grey ramp for scans that have no intensity lookup yet.
const unsigned char* linearGreyTable()
{
    // Built on the first call and then shared by all scans, so callers may keep the pointer but
    // must not free it. Dividing by 4 folds the 1024 indices onto the 256 byte values: index 512
    // gives 128 and index 1023 gives 255.
    static unsigned char table[1024];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 1024; ++i)
            table[i] = static_cast<unsigned char>(i / 4);
        made = true;
    }
    return table;
}

} // namespace

// Returns the callback just installed, not the one it replaces. Code that wants to put the old one
// back has to read scannerScanMessageFunction before calling this.
ScannerScanMessageCallback setScannerScanMessageCallback(ScannerScanMessageCallback callback)
{
    scannerScanMessageCallback = callback;
    return callback;
}

ScannerScanMessageCallback scannerScanMessageFunction() { return scannerScanMessageCallback; }

// This setter and the four after it write into the shared scanProgressCallbacks, not into a scan,
// so a change holds for every scan. Like the message setter, they return the new callback.
ScanProgressBeginCallback setScannerScanProgressBeginCallback(ScanProgressBeginCallback callback)
{
    scanProgressCallbacks.begin = callback;
    return callback;
}

ScanProgressStepCallback setScannerScanProgressStepCallback(ScanProgressStepCallback callback)
{
    scanProgressCallbacks.step = callback;
    return callback;
}

ScanProgressTextCallback setScannerScanProgressTextCallback(ScanProgressTextCallback callback)
{
    scanProgressCallbacks.text = callback;
    return callback;
}

ScanProgressEndCallback setScannerScanProgressEndCallback(ScanProgressEndCallback callback)
{
    scanProgressCallbacks.end = callback;
    return callback;
}

ScanProgressQueryCallback setScannerScanProgressQueryCallback(ScanProgressQueryCallback callback)
{
    scanProgressCallbacks.query = callback;
    return callback;
}

// The callback always receives a real string, since a null text is replaced here by an empty one.
// The result is whatever the callback answers.
int ScannerScan::scannerScanMessage(const char* text, int kind)
{
    if (!scannerScanMessageCallback)
        scannerScanMessageCallback = printScannerScanMessage;
    return scannerScanMessageCallback(text ? text : "", kind);
}

// ---- construction and lifetime ----

ScannerScan::ScannerScan()
{
    // A callback set before the first scan exists is kept; only a null one is replaced.
    if (!scannerScanMessageCallback)
        scannerScanMessageCallback = printScannerScanMessage;
    setSourceKind(SourceScannerFile);
    intensityHigh = 0;
    intensityLow = 0;
}

ScannerScan::~ScannerScan()
{
    // Runs while cloudHost still exists, so that clouds which outlive the scan have their pointers
    // to it cleared and are not left pointing at a destroyed host.
    reset();
}

void ScannerScan::reset()
{
    overview.clear();
    overviewFactor = 32;
    partials.deleteAll(true);
    cloudImages.clear();
    // The clouds belong to the model's cloud objects and the views, which
    // free them; the scan only lets go of them.
    for (ListNode<CloudMask>* node = clouds.head; node; node = node->next) {
        CloudMask* cloud = node->item;
        // A cloud is released only if it still points at this scan's host. The two back pointers
        // are tested separately because either may already refer to another host, and that link
        // must survive.
        if (cloud && cloud->scannerScan == &cloudHost)
            cloud->scannerScan = nullptr;
        if (cloud && cloud->xyzimScan == &cloudHost)
            cloud->xyzimScan = nullptr;
    }
    clouds.clear();
    delete[] maskOverview;
    maskOverview = nullptr;
    maskOverviewFactor = 0;
    for (auto& word : windowWords)
        word = 0;
    predictedTargets.clear();
    automaticTargetFindingDone = false;
    loadStatus = ScanUnoccupied;
    objectStatus = ScanOperationOk;
    // The scene tree opens another file (or the same one again) into the
    // object: nothing of the last file may remain.
    ScanFile::clearToNew();
    // The same three values the constructor sets, given again after the file part has been
    // cleared, so that a reused object starts like a new one.
    setSourceKind(SourceScannerFile);
    intensityHigh = 0;
    intensityLow = 0;
}

// ---- opening ----

int ScannerScan::openScan(const std::string& path, const std::list<LoadBox>& requestedBoxes, bool headerOnlyOpen,
                          float blindAngle)
{
    // The reader rewrites the request to the columns still missing; the
    // caller's list stays as it was.
    std::list<LoadBox> requested(requestedBoxes);
    int result = openByExtension(path, requested, headerOnlyOpen, blindAngle);
    // The reader's reset forgets what kind of scan this is.
    setSourceKind(SourceScannerFile);
    // Two codes can mean success here; they are folded into one so that the test below and the
    // callers need to compare with ScanFileReadOk only.
    if (result == ScanOperationOk)
        result = ScanFileReadOk;
    // A header-only open leaves before loadStatus is set, so it can succeed without isLoaded
    // becoming true.
    if (headerOnlyOpen || result != ScanFileReadOk)
        return result;
    // The outcome of the overview does not enter the result: a scan whose overview could not be
    // allocated still counts as loaded.
    buildOverview();
    loadStatus = ScanOperationOk;
    return result;
}

int ScannerScan::openScanWithoutBoxes(const std::string& path, bool headerOnlyOpen, float blindAngle)
{
    std::list<LoadBox> whole;
    return openScan(path, whole, headerOnlyOpen, blindAngle);
}

// Picks one step for both directions from the pixel count. The bound 20,480,000 is 20,000 * 32 *
// 32, the size from which step 32 still leaves 20,000 cells. Below it the step is halved until
// enough cells remain: a scan of 1000 x 500 gives 1953 cells at 16, 7812 at 8 and 31,250 at 4, so
// it gets step 4 and an overview of 250 x 125.
void ScannerScan::buildOverview()
{
    const unsigned w = static_cast<unsigned>(width > 0 ? width : 0);
    const unsigned h = static_cast<unsigned>(height > 0 ? height : 0);
    const unsigned long long pixels = static_cast<unsigned long long>(w) * h;
    overviewFactor = 32;
    int f = 32;
    if (pixels < 20480000ULL) {
        // The largest of 16, 8, 4, 2 that still leaves 20,000 cells, or 1.
        for (;;) {
            f = overviewFactor / 2;
            overviewFactor = f;
            // Halving 1 gives 0, which happens when even the full resolution has fewer than 20,000
            // pixels, as with 100 x 100. The step must be put back to 1 here, before the division
            // below.
            if (f < 1) {
                overviewFactor = 1;
                f = 1;
                break;
            }
            if (pixels / static_cast<unsigned long long>(f * f) >= 20000ULL)
                break;
        }
    }
    // The cell counts are rounded down, so up to f - 1 columns and rows at the far edges stay
    // outside the overview: 1003 columns at step 4 make 250 cells, which cover 1000.
    if (!overview.allocate(static_cast<int>(w), static_cast<int>(h), 0, 0, static_cast<int>(w) / f,
                           static_cast<int>(h) / f, f, f, this))
        return; // the scan stays open without an overview
    const unsigned char* table = lookupBuffer ? lookupBuffer : linearGreyTable();
    overview.setIntensityLimits(intensityLow, intensityHigh, table, 64);
    overview.fill(table, 64, false);
}

// The overview and the images in cloudImages are refilled in place, while the partials' images are
// only emptied. The cloud images cannot wait for a later request, because makeCartImage returns an
// image it finds without filling it again.
void ScannerScan::refreshPointClouds()
{
    if (!overview.isEmpty())
        overview.fill(lookupBuffer ? lookupBuffer : linearGreyTable(), 64, false);
    for (ListNode<ScanPartial>* n = partials.head; n; n = n->next)
        if (n->item)
            n->item->overview.clear();
    for (const std::unique_ptr<CartImage>& image : cloudImages)
        image->fill(lookupBuffer ? lookupBuffer : linearGreyTable(), 64, false);
}

// ---- pose and frame ----

void ScannerScan::setScannerPose(const Vector3d& position, const Vector3d& orientation)
{
    // Position fills places 0 to 2 and orientation 3 to 5; the loops below rely on that order. A
    // pose whose six values all lie within 0.00001 of zero counts as no pose, so a scanner
    // standing exactly at the origin without rotation makes getScanToWorld return false. The
    // values are stored as floats either way.
    const double values[6] = {position.x, position.y, position.z, orientation.x, orientation.y, orientation.z};
    bool any = false;
    for (double v : values)
        if (std::fabs(v) > 0.00001)
            any = true;
    for (int i = 0; i < 3; ++i) {
        scannerPosition[i] = static_cast<float>(values[i]);
        scannerOrientation[i] = static_cast<float>(values[3 + i]);
    }
    hasScannerPoseFlag = any ? 1 : 0;
    setModified(true);
}

// The caller provides room for 16 doubles, and they are filled in every case, so the matrix can be
// used even when the answer is false.
bool ScannerScan::getScanToWorld(double* m) const
{
    // In a 4 x 4 matrix stored by rows the diagonal lies at 0, 5, 10 and 15, the multiples of 5.
    // The loop below overwrites the upper three rows only, so the last row stays 0 0 0 1.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
    if (!hasScannerPoseFlag)
        return false;
    double r[9];
    const Vector3d orientation(scannerOrientation[0], scannerOrientation[1], scannerOrientation[2]);
    expToMat3(orientation, r);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m[row * 4 + col] = r[row * 3 + col];
        m[row * 4 + 3] = scannerPosition[row];
    }
    return true;
}

// ---- limits ----

int ScannerScan::setLimits(int intensityLowLimit, int intensityHighLimit, int rangeLowLimit, int rangeHighLimit, int)
{
    rangeLimit.low = rangeLowLimit;
    rangeLimit.high = rangeHighLimit;
    intensityLimit.low = intensityLowLimit;
    intensityLimit.high = intensityHighLimit;
    // Limits stored in the file win over the caller's.
    if (getParamKind(15050) != 0) {
        // Parameter 15050 alone decides for the pair. If 15051 is not stored, the caller's high
        // limit serves as its default.
        rangeLimit.low = getParamInt(15050, rangeLowLimit);
        rangeLimit.high = getParamInt(15051, rangeHighLimit);
    } else {
        // With nothing stored, the caller's limits go into the file's parameters, where a later
        // call finds them and prefers them to its own arguments.
        setParamInt(15050, rangeLowLimit);
        setParamInt(15051, rangeHighLimit);
    }
    // The intensity pair is decided apart from the range pair, so one may come from the file and
    // the other from the caller. Its order is reversed: 15052 holds the high limit and 15053 the
    // low one, whereas 15050 is the low range.
    if (getParamKind(15052) != 0) {
        intensityLimit.high = getParamInt(15052, intensityHighLimit);
        intensityLimit.low = getParamInt(15053, intensityLowLimit);
    } else {
        setParamInt(15052, intensityHighLimit);
        setParamInt(15053, intensityLowLimit);
    }
    // Limit masks are brought up to date only if they were created before; otherwise just the
    // numbers change.
    if (limitMasksCreated) {
        applyRangeIntensityLimits(true, true, false);
        syncMasks();
    }
    return 1;
}

// ---- partials ----

ScanPartial* ScannerScan::addPartial(int firstColumn, int firstRow, int endColumn, int endRow)
{
    // The list keeps the new box, and the caller's pointer is good only until clearPartials or
    // reset. The corners are stored as given, not clipped to the scan.
    auto* partial = new ScanPartial(firstColumn, firstRow, endColumn, endRow);
    partials.addTail(partial);
    return partial;
}

void ScannerScan::clearPartials()
{
    partials.deleteAll(true);
}

int ScannerScan::getNumPartials() const
{
    return partials.count;
}

// Only the first partial counts, whatever its hidden and active flags say; further partials are
// ignored. Without partials the region is the whole scan, with exclusive ends in both cases.
void ScannerScan::getActiveRegion(int& firstColumn, int& firstRow, int& endColumn, int& endRow)
{
    if (partials.count > 0 && partials.head && partials.head->item) {
        const ScanPartial* p = partials.head->item;
        firstColumn = p->firstColumn;
        firstRow = p->firstRow;
        endColumn = p->endColumn;
        endRow = p->endRow;
        return;
    }
    firstColumn = 0;
    firstRow = 0;
    endColumn = width;
    endRow = height;
}

// Appends every box, hidden ones included, unlike copyActivePartials.
void ScannerScan::copyPartialBoxes(std::list<PartialRect>& boxes)
{
    ListNode<ScanPartial>* node = partials.head;
    for (int i = 0; i < partials.count; ++i, node = node->getNext()) {
        const ScanPartial* p = node->item;
        PartialRect rect;
        rect.firstColumn = p->firstColumn;
        rect.firstRow = p->firstRow;
        rect.endColumn = p->endColumn;
        rect.endRow = p->endRow;
        boxes.push_back(rect);
    }
}

// Selection goes by hidden, not by active, which is merely copied along. The new objects pass to
// the caller's list; they carry the box and the active flag, but neither the volume mark nor the
// overview image.
void ScannerScan::copyActivePartials(List<ScanPartial>& list)
{
    ListNode<ScanPartial>* node = partials.head;
    for (int i = 0; i < partials.count; ++i, node = node->getNext()) {
        const ScanPartial* p = node->item;
        if (p->hidden)
            continue;
        auto* copy = new ScanPartial(p->firstColumn, p->firstRow, p->endColumn, p->endRow);
        copy->active = p->active;
        list.addTail(copy);
    }
}

// The fallback depends on the list's total count, so the caller should pass an empty list: one
// that already holds a box never gets the whole-scan box, even if all partials are hidden.
void ScannerScan::copyActivePartialsOrWhole(List<ScanPartial>& list)
{
    copyActivePartials(list);
    if (list.count == 0)
        list.addTail(new ScanPartial(0, 0, width, height));
}

// ---- masks ----

ImageMask* ScannerScan::getImageMask(int type, bool forceNew)
{
    // These types all get the one combined mask, and forceNew has no effect on them.
    if (type >= UnspecifiedMask && type <= DrawMask)
        return &combinedMask;
    if (type < DeletionMask || type > LongRangeMask) {
        if (imageMaskMessageCallback)
            imageMaskMessageCallback(
                formatMessage("getImageMask() ==> type %i = %s unknown!!", type, imageMaskTypeName(type)),
                MessageError);
        return nullptr;
    }
    return ScanFile::getImageMask(type, forceNew);
}

bool ScannerScan::hasImageMask(int type)
{
    return findImageMask(type) != nullptr;
}

// ---- clouds ----

int ScannerScan::countActiveClouds() const
{
    int count = 0;
    for (ListNode<CloudMask>* node = clouds.head; node; node = node->next)
        if (node->item && node->item->visible)
            ++count;
    return count;
}

namespace {
// Requires exactly the cloud's window and steps. The image's extent is its cell count times its
// step: 250 columns at step 4 match a cloud 1000 wide.
bool cartImageMatches(const CartImage& image, const CloudMask& cloud)
{
    return !image.isEmpty() && image.originCol == cloud.column0 && image.originRow == cloud.row0
        && image.nCols * image.colStep == cloud.width && image.nRows * image.rowStep == cloud.height
        && image.colStep == cloud.columnStep && image.rowStep == cloud.rowStep;
}

// Whether the image samples the cloud's grid: the same steps, starting where
// the cloud's start.
bool sameGrid(const CartImage& image, const CloudMask& cloud)
{
    // The steps are tested for being positive before the remainders are taken, which keeps a zero
    // step from dividing. The start may lie on either side: with step 4 and an image origin of
    // 100, a cloud at 92 is on the grid (-8 leaves 0) and one at 94 is not. Widening to long long
    // keeps the subtraction from overflowing.
    return !image.isEmpty() && image.colStep == cloud.columnStep && image.rowStep == cloud.rowStep
        && cloud.columnStep > 0 && cloud.rowStep > 0
        && (static_cast<long long>(cloud.column0) - image.originCol) % cloud.columnStep == 0
        && (static_cast<long long>(cloud.row0) - image.originRow) % cloud.rowStep == 0;
}

// Whether an image of the cloud's grid samples every cell of the cloud.
bool gridImageHolds(const CartImage& image, const CloudMask& cloud)
{
    // Ends are exclusive, so equal ends still fit: an image from 100 with 50 cells of step 4 ends
    // at 300 and holds a cloud from 200 that is 100 wide.
    return sameGrid(image, cloud) && cloud.column0 >= image.originCol && cloud.row0 >= image.originRow
        && static_cast<long long>(cloud.column0) + cloud.width
        <= image.originCol + static_cast<long long>(image.nCols) * image.colStep
        && static_cast<long long>(cloud.row0) + cloud.height
        <= image.originRow + static_cast<long long>(image.nRows) * image.rowStep;
}
} // namespace

// Only searches and never allocates; the image stays owned by the scan. Both tests reject an empty
// image first, so partials whose overview has been cleared are passed over.
CartImage* ScannerScan::getCartImage(const CloudMask& cloud)
{
    if (cartImageMatches(overview, cloud))
        return &overview;
    for (ListNode<ScanPartial>* node = partials.head; node; node = node->next)
        if (node->item && cartImageMatches(node->item->overview, cloud))
            return &node->item->overview;
    for (const std::unique_ptr<CartImage>& image : cloudImages)
        if (gridImageHolds(*image, cloud))
            return image.get();
    // An image of the scan's own that samples the cloud's grid over its
    // window serves as well.
    if (gridImageHolds(overview, cloud))
        return &overview;
    for (ListNode<ScanPartial>* node = partials.head; node; node = node->next)
        if (node->item && gridImageHolds(node->item->overview, cloud))
            return &node->item->overview;
    return nullptr;
}

namespace {

// Whether the cloud's window is a whole number of its steps inside a scan of
// width x height.
bool windowFits(const CloudMask& cloud, int width, int height)
{
    // The step tests must come first, as the remainders divide by them. A window 10 wide at step 4
    // fails because 2 columns are left over.
    return cloud.columnStep > 0 && cloud.rowStep > 0 && cloud.width > 0 && cloud.height > 0
        && cloud.width % cloud.columnStep == 0 && cloud.height % cloud.rowStep == 0 && cloud.column0 >= 0
        && cloud.row0 >= 0 && cloud.column0 + cloud.width <= width && cloud.row0 + cloud.height <= height;
}

// Whether two clouds sample one grid: the same steps, starting alike.
bool sameGrid(const CloudMask& a, const CloudMask& b)
{
    return a.columnStep == b.columnStep && a.rowStep == b.rowStep && a.columnStep > 0 && a.rowStep > 0
        && (static_cast<long long>(a.column0) - b.column0) % a.columnStep == 0
        && (static_cast<long long>(a.row0) - b.row0) % a.rowStep == 0;
}

} // namespace

CartImage* ScannerScan::makeCartImage(const CloudMask& cloud)
{
    if (CartImage* found = getCartImage(cloud))
        return found;
    if (!windowFits(cloud, getWidth(), getHeight()))
        return nullptr;
    // One image a grid: an image of the cloud's grid that does not reach
    // over the cloud grows to take it in, so that many clouds over one grid
    // cost one image, however their rectangles lie. It takes in at once
    // every other cloud of the scan on that grid that no image serves yet
    // (clouds attached together, as a model opens over its scans), so that
    // it is made once for all of them rather than grown for each.
    int column0 = cloud.column0;
    int row0 = cloud.row0;
    int column1 = cloud.column0 + cloud.width;
    int row1 = cloud.row0 + cloud.height;
    // This only widens the rectangle; the other clouds find the finished image through
    // getCartImage later. Clouds off the grid, outside the scan or already served must not stretch
    // it.
    for (ListNode<CloudMask>* node = clouds.head; node; node = node->next) {
        const CloudMask* other = node->item;
        if (!other || other == &cloud || !sameGrid(*other, cloud) || !windowFits(*other, getWidth(), getHeight())
            || getCartImage(*other))
            continue;
        column0 = std::min(column0, other->column0);
        row0 = std::min(row0, other->row0);
        column1 = std::max(column1, other->column0 + other->width);
        row1 = std::max(row1, other->row0 + other->height);
    }
    // A new image is added only when none on the grid is found, so the first match is the one to
    // grow.
    auto same = std::find_if(cloudImages.begin(), cloudImages.end(),
        [&cloud](const std::unique_ptr<CartImage>& image) { return sameGrid(*image, cloud); });
    if (same != cloudImages.end()) {
        // The old window has to be read before allocate below replaces it in the same object.
        // Taking it into the union keeps the clouds it already served covered.
        const CartImage& old = **same;
        column0 = std::min(column0, old.originCol);
        row0 = std::min(row0, old.originRow);
        column1 = std::max(column1, old.originCol + old.nCols * old.colStep);
        row1 = std::max(row1, old.originRow + old.nRows * old.rowStep);
    }
    // A grown image stays the same object, so that whoever holds it (the
    // last pick) holds the grown one.
    CartImage* cart = same != cloudImages.end() ? same->get() : nullptr;
    if (!cart) {
        cloudImages.push_back(std::make_unique<CartImage>());
        cart = cloudImages.back().get();
    }
    // Both divisions come out even, because every window in the union starts on the grid and is a
    // whole number of steps long. An old image over columns 200 to 300 and a cloud over 0 to 100,
    // both at step 4, give 0 to 300, or 75 cells.
    if (!cart->allocate(getWidth(), getHeight(), column0, row0, (column1 - column0) / cloud.columnStep,
            (row1 - row0) / cloud.rowStep, cloud.columnStep, cloud.rowStep, this))
        return nullptr;
    cart->fill(lookupBuffer ? lookupBuffer : linearGreyTable(), 64, false);
    return cart;
}

// Each cloud is looked up afresh, so one image made early can settle later ones: of three fitting
// clouds on one new grid, the first builds the image over all three and the other two are found.
// Empty list nodes are not counted.
int ScannerScan::makeCloudImages()
{
    int without = 0;
    for (ListNode<CloudMask>* node = clouds.head; node; node = node->next) {
        if (!node->item || getCartImage(*node->item))
            continue;
        // Caught for each cloud, so that one too large for memory does not keep the remaining
        // clouds from getting theirs.
        try {
            without += makeCartImage(*node->item) ? 0 : 1;
        } catch (const std::bad_alloc&) {
            ++without;
        }
    }
    return without;
}

List<CloudMask>& ScannerScanCloudHost::getCloudList()
{
    return scan_.clouds;
}

ScanImage* ScannerScanCloudHost::getCloudScan()
{
    return &scan_;
}

// Looks up without building. A cloud that neither the overview nor a partial's image serves gets
// null until makeCartImage or makeCloudImages has made its image.
CartImage* ScannerScanCloudHost::getCartImage(CloudMask& cloud)
{
    return scan_.getCartImage(cloud);
}

void ScannerScanCloudHost::renderMaskOverview(int factor)
{
    scan_.renderMaskOverview(factor > 0 ? factor : 0);
}

// ---- browser and linked files ----

void ScannerScan::addTargetsToBrowser(BrowserEntryBase* parentEntry)
{
    for (auto& entry : targets) {
        entry.second.setParentEntry(parentEntry);
        entry.second.idItem();
    }
}

// The names are built from the file's parameters alone: 510 holds the count and the names follow
// from 511, so a count of 2 reads 511 and 512. The files are not looked for on disk, so a listed
// one need not exist.
std::list<std::string> ScannerScan::listLinkedScanFiles()
{
    std::list<std::string> files;
    std::string prefix = convertToBackslashes(getFolderName(getFilePath()));
    const std::string::size_type cut = prefix.rfind('\\');
    // The last backslash is kept so that a name can be appended directly. A prefix without any
    // backslash stays as it is.
    if (cut != std::string::npos)
        prefix.erase(cut + 1);
    const int count = getParamInt(510, 0);
    for (int i = 0; i < count; ++i)
        files.push_back(changeExtension(prefix + getParamString(511 + i, ""), ".qjc"));
    return files;
}

// ---- other ScanObject operations ----

void ScannerScan::getWindowWords(int& a, int& b, int& c, int& d)
{
    a = windowWords[0];
    b = windowWords[1];
    c = windowWords[2];
    d = windowWords[3];
}

int ScannerScan::saveScan(const std::string& path, int updateTargetsOnly, int forceUpgrade)
{
    return ScanFile::saveQJC(path, updateTargetsOnly != 0, forceUpgrade != 0);
}

int ScannerScan::getValidPoint(int column, int row, Vector3f& out)
{
    // isPixelValid takes the row first, the reverse of this method and getPoint. For an invalid
    // pixel out is left untouched.
    if (!isPixelValid(row, column))
        return 0;
    return ScanFile::getPoint(column, row, out) ? 1 : 0;
}

bool ScannerScan::getPointWithinRange(int column, int row, double nearRange, double farRange, Vector3f& out)
{
    const double r = getRange(column, row);
    // Both bounds are exclusive: with limits 1 and 50, a range of exactly 50 is refused. Written
    // as a negated test, it also refuses a range that is not a number. On refusal out keeps its
    // old value.
    if (!(r > nearRange && r < farRange) || !isPixelValid(row, column))
        return false;
    ScanFile::getPoint(column, row, out);
    return true;
}

// The new pose is in place before the save and is not taken back if the save fails; the result is
// the status of the save alone.
int ScannerScan::setPoseAndSave(const std::string& path, const Vector3d& position, const Vector3d& orientation)
{
    setScannerPose(position, orientation);
    return saveScan(path, 1, 0);
}
