// Thinning a cloud to one point per cell: the cell rule on plain points, and
// the "Thin" command's copy of a cloud cut from a scan.
#include "model/SceneFixture.h"

#include "model/entities/CloudObject.h"
#include "model/entities/CloudThinning.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CloudMask.h"

#include <set>

// Thinning is checked at two levels. The table feeds plain points to the cell rule and compares
// the indices it keeps. The fixture then builds a small scan with known positions, lays masks over
// its rows and runs the whole command, which reads positions through the masks and makes a second
// cloud object beside the source.
TEST(CloudThinning, OnePointPerCellTheFirstOfEach)
{
    const struct {
        const char* what;
        std::vector<Vector3f> points;
        double spacing;
        // Indices into points, ordered by cell and not by input. In the last case x is 0.25, 0.05
        // and 0.15, so the cells in rising order hold points 1, 2 and 0.
        std::vector<int> kept;
    } cases[] = {
        { "no points", {}, 0.01, {} },
        { "a spacing the grid refuses", { { 0, 0, 0 } }, 0.0, {} },
        { "everything in one cell keeps the first visited",
            { { 0.5f, 0.5f, 0.5f }, { 0.51f, 0.5f, 0.5f }, { 0.5f, 0.52f, 0.5f } }, 100.0, { 0 } },
        { "two clusters a metre apart at 10 cm",
            { { 0.0f, 0, 0 }, { 0.001f, 0, 0 }, { 1.05f, 0, 0 }, { 0.002f, 0, 0 }, { 1.052f, 0, 0 } }, 0.1, { 0, 2 } },
        { "a sparse grid of a billion cells keeps its occupied cells in order",
            { { 100.05f, 100.05f, 100.05f }, { 0.05f, 0, 0 }, { 0.06f, 0, 0 }, { 100.06f, 100.05f, 100.05f },
                { -0.5f, 0, 0 } },
            0.1, { 4, 1, 0 } },
        { "points further apart than the spacing all stay",
            { { 0.25f, 0, 0 }, { 0.05f, 0, 0 }, { 0.15f, 0, 0 } }, 0.1, { 1, 2, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(thinByCell(c.points, c.spacing), c.kept) << c.what;
}

namespace {
class CloudThinningCommand : public SiteModelTest {
protected:
    // A 10 x 2 scan: row 0 two clusters of five points (x near 0 and near
    // 1.05), row 1 one point per pixel 20 cm apart.
    void SetUp() override
    {
        SiteModelTest::SetUp();
        // An assertion, because the loop below writes straight into the layer this call allocates.
        ASSERT_TRUE(scan.allocateImage(10, 2, false, false, true));
        for (int column = 0; column < 10; ++column) {
            // Columns 0 to 4 give x from 0 to 0.004 and columns 5 to 9 give 1.05 to 1.054, so
            // cells of 0.1 see two groups.
            const float x = column < 5 ? 0.001f * float(column) : 1.05f + 0.001f * float(column - 5);
            scan.xyzLayer()[column] = Vector3f(x, 0, 0);
            // The layer is stored row by row, ten pixels each, so row 1 starts at index 10. Its y
            // of 5 keeps it clear of row 0.
            scan.xyzLayer()[10 + column] = Vector3f(0.2f * float(column), 5, 0);
        }
    }
    CloudMask* maskOver(int row)
    {
        auto* mask = new CloudMask(0, 0, 10, 2, 10, 2);
        for (int column = 0; column < 10; ++column)
            mask->add(row, column);
        // A mask holds only pixels; the link to the scan is what leads from a pixel to its
        // position.
        mask->attachToXYZimScan(&scan);
        return mask;
    }
    static std::set<std::pair<int, int>> pixelsOf(const CloudMask& mask)
    {
        std::set<std::pair<int, int>> pixels;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 10; ++column)
                if (mask.contains(row, column))
                    pixels.emplace(row, column);
        return pixels;
    }

    XYZimScan scan;
};
} // namespace

TEST_F(CloudThinningCommand, TheCopyKeepsOnePixelPerCellBesideTheHiddenSource)
{
    List<CloudRecord> records;
    records.addTail(new CloudRecord(maskOver(0)));
    records.addTail(new CloudRecord(maskOver(1)));
    auto* source = addTop(new CloudObject(records, site, nullptr, 3));
    source->setCloudName("cloudNo3");
    source->setHostNode(site);
    source->setVisible(1);

    long long in = 0, out = 0;
    CloudObject* thinned = thinCloudPoints(*source, 0.1f, &in, &out);
    ASSERT_NE(thinned, nullptr);
    EXPECT_EQ(in, 20);
    // Row 0 shrinks from 10 pixels to 2, one per cluster, while row 1 keeps all 10: 12 of 20
    // remain.
    EXPECT_EQ(out, 12);
    EXPECT_EQ(thinned->getCloudName(), "cloudNo3_thinned");
    EXPECT_FALSE(source->isVisible());
    EXPECT_TRUE(thinned->isVisible());
    EXPECT_EQ(thinned->getHostNode(), site);
    EXPECT_EQ(site->getObjectList().tail->item, thinned);
    EXPECT_NE(thinned->getListItem(), nullptr);
    EXPECT_EQ(thinned->getTotalPointCount(), 12);
    ASSERT_EQ(thinned->getClouds().count, 2);
    const CloudMask& clusters = *thinned->getClouds().head->item->getMask();
    // The survivors are the first pixel of each cluster, columns 0 and 5.
    EXPECT_EQ(pixelsOf(clusters), (std::set<std::pair<int, int>> { { 0, 0 }, { 0, 5 } }));
    // At 20 cm apart and a spacing of 10 cm, no two pixels of this row share a cell.
    EXPECT_EQ(pixelsOf(*thinned->getClouds().tail->item->getMask()).size(), 10u);
    // The source keeps all its pixels.
    EXPECT_EQ(pixelsOf(*source->getClouds().head->item->getMask()).size(), 10u);
}

TEST_F(CloudThinningCommand, ASpacingThatIsNotPositiveMakesNoCopy)
{
    List<CloudRecord> records;
    records.addTail(new CloudRecord(maskOver(0)));
    auto* source = addTop(new CloudObject(records, site, nullptr, 4));
    const int before = site->getObjectList().count;
    EXPECT_EQ(thinCloudPoints(*source, 0.0f), nullptr);
    EXPECT_EQ(thinCloudPoints(*source, -1.0f), nullptr);
    // A refused spacing must also leave the site as it was, with no half-made copy on its list.
    EXPECT_EQ(site->getObjectList().count, before);
}
