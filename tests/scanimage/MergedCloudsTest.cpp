// The clouds of one scan merged for drawing: every pixel that any visible
// mask selects, once, whatever the masks are (kept as runs or as bits,
// inverted, thinned, reaching past the image, on grids of their own), and
// the merging follows every change of its masks.
#include "scanimage/CartImage.h"
#include "scanimage/CloudMask.h"
#include "scanimage/MergedClouds.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace mergedclouds {

// A scan's cloud host whose images cover the whole image on each grid its
// masks ask for, one an image and grid.
class GridHost : public CloudHost {
public:
    GridHost(int width, int height)
        : width(width)
        , height(height)
    {
    }
    List<CloudMask>& getCloudList() override { return clouds; }
    ScanImage* getCloudScan() override { return nullptr; }
    CartImage* getCartImage(CloudMask& mask) override
    {
        const auto key
            = std::make_tuple(mask.columnStep, mask.rowStep, mask.column0 % mask.columnStep, mask.row0 % mask.rowStep);
        std::unique_ptr<CartImage>& image = images[key];
        if (!image) {
            image = std::make_unique<CartImage>();
            const int c0 = std::get<2>(key) < 0 ? std::get<2>(key) + mask.columnStep : std::get<2>(key);
            const int r0 = std::get<3>(key) < 0 ? std::get<3>(key) + mask.rowStep : std::get<3>(key);
            image->allocate(width, height, c0, r0, (width - c0 + mask.columnStep - 1) / mask.columnStep,
                (height - r0 + mask.rowStep - 1) / mask.rowStep, mask.columnStep, mask.rowStep, nullptr);
        }
        return image.get();
    }

    List<CloudMask> clouds;
    std::map<std::tuple<int, int, int, int>, std::unique_ptr<CartImage>> images;
    int width;
    int height;
};

using Pixel = std::tuple<const CartImage*, int, int>;

// What the merging visits, with how often each pixel came.
std::map<Pixel, int> visited(MergedClouds& merged, GridHost& host)
{
    std::map<Pixel, int> out;
    merged.forEachPixel(host.clouds, [&out](CartImage* image, int row, int column) { ++out[{ image, row, column }]; });
    return out;
}

// What the visible masks select, each on its own, as a set.
std::map<Pixel, int> expected(GridHost& host)
{
    std::map<Pixel, int> out;
    for (ListNode<CloudMask>* n = host.clouds.head; n; n = n->next) {
        CloudMask& mask = *n->item;
        if (!mask.visible)
            continue;
        const CartImage* image = host.getCartImage(mask);
        mask.forEachContainedPixel([&](int row, int column) { out[{ image, row, column }] = 1; });
    }
    return out;
}

// A mask that leaves its scan's list as it goes, as a cloud's record
// makes it.
struct Leave {
    void operator()(CloudMask* mask) const
    {
        mask->attachToScannerScan(nullptr);
        delete mask;
    }
};
using Mask = std::unique_ptr<CloudMask, Leave>;

// A mask of the host's image kept as the runs given, attached.
Mask runsMask(
    GridHost& host, int column0, int row0, int width, int height, int columnStep, int rowStep, CloudMask::CellRuns runs)
{
    Mask mask(
        new CloudMask(column0, row0, width, height, host.width, host.height, columnStep, rowStep, std::move(runs)));
    mask->attachToScannerScan(&host);
    return mask;
}

} // namespace mergedclouds

using namespace mergedclouds;

// Masks over one grid and over grids of their own (thinned, shifted), kept
// as runs or as bits, plain or inverted, one reaching past the image and
// one starting before it: every pixel any visible one selects comes once,
// and no other; a mask kept as runs stays so once its scan takes it.
TEST(MergedClouds, EveryPixelAnyVisibleMaskSelectsComesOnce)
{
    GridHost host(40, 20);
    std::vector<Mask> masks;
    masks.push_back(runsMask(host, 0, 0, 40, 20, 1, 1, { { 0, 800 } })); // the whole image
    masks.push_back(runsMask(host, 0, 0, 40, 20, 1, 1, { { 0, 800 } })); // again
    masks.push_back(runsMask(host, 5, 3, 10, 4, 1, 1, { { 2, 5 }, { 12, 20 } }));
    masks.push_back(runsMask(host, 30, 15, 20, 10, 1, 1, { { 0, 3 }, { 15, 40 } })); // past the image
    masks.push_back(runsMask(host, 1, 1, 20, 10, 2, 3, { { 0, 7 }, { 20, 9 } })); // thinned
    masks.push_back(runsMask(host, 3, 0, 20, 10, 2, 3, { { 4, 30 } })); // thinned, shifted
    masks.push_back(runsMask(host, 2, 2, 9, 9, 1, 1, { { 10, 30 } }));
    masks.back()->inverted = true;
    masks.push_back(runsMask(host, -3, -2, 8, 6, 1, 1, { { 0, 48 } })); // before the image
    Mask made(new CloudMask(10, 10, 6, 6, 40, 20, 1, 1));
    made->add(11, 12);
    made->add(15, 15);
    made->attachToScannerScan(&host);
    const CloudMask* bits = made.get();
    masks.push_back(std::move(made));
    for (const auto& mask : masks) {
        if (mask.get() != bits) {
            EXPECT_TRUE(mask->keptAsRuns());
        }
    }

    // Each on its own, then all but the whole image, then all.
    MergedClouds merged;
    const std::map<Pixel, int> all = visited(merged, host);
    EXPECT_EQ(all, expected(host));
    masks[0]->visible = false;
    masks[1]->visible = false;
    EXPECT_EQ(visited(merged, host), expected(host));
    for (const auto& mask : masks)
        mask->visible = false;
    EXPECT_TRUE(visited(merged, host).empty());
    for (const auto& mask : masks) {
        mask->visible = true;
        EXPECT_EQ(visited(merged, host), expected(host));
        mask->visible = false;
    }
}

// The merging follows its masks: cells set, a mask inverted, cleared,
// dropped by its scan, deleted and another made (perhaps in its place);
// a frame after no change visits what it visited.
TEST(MergedClouds, TheMergingFollowsEveryChangeOfItsMasks)
{
    GridHost host(24, 16);
    Mask first = runsMask(host, 0, 0, 24, 16, 1, 1, { { 0, 10 } });
    Mask second = runsMask(host, 4, 4, 8, 8, 1, 1, { { 3, 4 } });
    MergedClouds merged;
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(visited(merged, host), expected(host));
        EXPECT_EQ(visited(merged, host), expected(host)) << "kept";
    };
    check("as made");
    second->setCells(40, 9);
    check("cells set");
    first->inverted = true;
    check("inverted");
    first->inverted = false;
    first->clear();
    check("cleared");
    first->add(7, 7);
    check("a pixel added");
    second->attachToScannerScan(nullptr);
    check("dropped by its scan");
    second.reset();
    first.reset();
    check("deleted");
    Mask made = runsMask(host, 0, 0, 24, 16, 1, 1, { { 100, 50 } });
    check("another made");
}

// Thousands of masks, each the whole scan: the merging visits each pixel
// once, however many masks select it.
TEST(MergedClouds, ThousandsOfWholeMasksVisitEachPixelOnce)
{
    GridHost host(1000, 500);
    std::vector<Mask> masks;
    for (int i = 0; i < 8000; ++i)
        masks.push_back(runsMask(host, 0, 0, 1000, 500, 1, 1, { { 0, 500000 } }));
    MergedClouds merged;
    long long visits = 0;
    merged.forEachPixel(host.clouds, [&visits](CartImage*, int, int) { ++visits; });
    EXPECT_EQ(visits, 500000);
}
