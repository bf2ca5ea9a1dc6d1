// The bubble image's conversions between pixels, directions and points, its
// range tiles and the sharing of one set of data between images.

#include "bubble/BubbleImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {


double azimuthDegrees(const Vector3f& d)
{
    double a = std::atan2(d.x, d.y) * 180.0 / M_PI;
    return a < 0 ? a + 360.0 : a;
}

// A full sweep of 180 degrees over 720 columns and 150 degrees over 300 rows:
// two columns and two rows per degree.
void makeHalfDegreeImage(BubbleImage& image)
{
    image.width = 720;
    image.height = 300;
    image.setAngles(0.0f, 180.0f, 0.0f, 150.0f);
}

} // namespace

TEST(BubbleImageConversions, DerivedValuesOfAHalfDegreeImage)
{
    BubbleImage image;
    makeHalfDegreeImage(image);
    EXPECT_FLOAT_EQ(image.pixelsPerDegreeH, 2.0f);
    EXPECT_FLOAT_EQ(image.pixelsPerDegreeV, 2.0f);
    EXPECT_EQ(image.getColumnsPerTurn(), 720);
    EXPECT_EQ(image.getRowsPerTurn(), 720);
    EXPECT_FALSE(image.isPartialSweep());
    image.setDoubled(true);
    EXPECT_EQ(image.getDisplayColumns(), 1440);
}

TEST(BubbleImageConversions, PixelToDirectionToPixelOverTheWholePanorama)
{
    BubbleImage image;
    makeHalfDegreeImage(image);
    const int W = image.getWidth();
    int checked = 0;
    for (int c = 0; c < W; ++c) {
        for (int r = 0; r < image.getHeight(); ++r) {
            Vector3f d;
            ASSERT_TRUE(image.pixelToDirection(c, r, d)) << c << "," << r;
            ASSERT_NEAR(length(d), 1.0, 1e-6);
            // Straight up has no azimuth to find the column by; and the
            // start angle itself lies on the seam, which the other half's
            // last column takes.
            if (std::fabs(d.z) > 0.99999f || c == 0)
                continue;
            int column = -1, row = -1;
            ASSERT_TRUE(image.pointToPixel(Vector3d(d) * 7.5, column, row, true));
            EXPECT_EQ(row, r) << "pixel " << c << "," << r;
            // The conversion rounds to the column beside the pixel towards
            // the seam between the halves; across the seam it wraps.
            int dc = std::abs(column - c);
            dc = std::min(dc, W - dc);
            EXPECT_LE(dc, 1) << "pixel " << c << "," << r << " came back as " << column;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200000);
}

TEST(BubbleImageConversions, RowsLookDownFromTheZenithOnBothHalves)
{
    BubbleImage image;
    makeHalfDegreeImage(image);
    Vector3f first, second;
    ASSERT_TRUE(image.pixelToDirection(10, 0, first));
    ASSERT_TRUE(image.pixelToDirection(370, 0, second));
    // Row 0 of the first half is one row (half a degree) below the zenith,
    // row 0 of the second half straight up.
    EXPECT_NEAR(std::acos(first.z) * 180.0 / M_PI, 0.5, 1e-4);
    EXPECT_NEAR(second.z, 1.0, 1e-6);
    // Row 100 of the second half looks down the opposite side.
    ASSERT_TRUE(image.pixelToDirection(370, 100, second));
    EXPECT_NEAR(azimuthDegrees(second), 5.0 + 180.0, 1e-3);
    EXPECT_NEAR(std::acos(second.z) * 180.0 / M_PI, 50.0, 1e-3);
    // Out of range: false and the output untouched.
    Vector3f untouched(9, 9, 9);
    EXPECT_FALSE(image.pixelToDirection(720, 0, untouched));
    EXPECT_FALSE(image.pixelToDirection(0, 300, untouched));
    EXPECT_EQ(untouched.x, 9.0f);
}

TEST(BubbleImageConversions, HalvesOfAnImageWithAColumnOffset)
{
    BubbleImage image;
    image.width = 10100;
    image.height = 4334;
    image.setAngles(0.0f, 180.0f, 0.0f, 156.0f);
    image.columnsPerTurn = 10098;
    image.setColumnOffset(25);
    Vector3f d;
    ASSERT_TRUE(image.pixelToDirection(5073, 100, d));
    EXPECT_NEAR(azimuthDegrees(d), 5073 / image.pixelsPerDegreeH, 1e-3);
    ASSERT_TRUE(image.pixelToDirection(5074, 100, d));
    // The second half starts again at the start angle, seen over the zenith.
    EXPECT_NEAR(azimuthDegrees(d), 180.0, 1e-3);
    EXPECT_GT(d.z, 0.0f);

    // With a full turn of 10100 columns the azimuth restarts at column 5050,
    // while the elevation keeps the first half's form up to column 5074.
    image.columnsPerTurn = 10100;
    ASSERT_TRUE(image.pixelToDirection(5060, 100, d));
    EXPECT_NEAR(azimuthDegrees(d), 10 / image.pixelsPerDegreeH, 1e-3);
    EXPECT_NEAR(std::acos(d.z) * 180.0 / M_PI, 101 / image.pixelsPerDegreeV, 2e-3);
}

// A level direction exactly at the start of either half of a full turn
// (where a bubble view's centre column looks) has its pixel, not (0, 0).
TEST(BubbleImageConversions, DirectionsAtTheStartOfEitherHalfHaveTheirPixel)
{
    BubbleImage image;
    image.width = 2000;
    image.height = 500;
    image.setAngles(0.0f, 359.64f, 0.0f, 180.0f);
    for (const double azimuth : { 0.0, 90.0, 180.0, 270.0 }) {
        SCOPED_TRACE(azimuth);
        const double a = azimuth * M_PI / 180.0;
        int column = -1, row = -1;
        ASSERT_TRUE(image.pointToPixel(Vector3d(std::sin(a), std::cos(a), 0.0), column, row, false));
        EXPECT_NEAR(row, 250, 1);
        EXPECT_NEAR(column, azimuth * image.pixelsPerDegreeH, 2.0);
    }
}

TEST(BubbleImageConversions, PointsWithoutAPixelAndBelowTheImage)
{
    BubbleImage image;
    image.width = 10100;
    image.height = 4334;
    image.setAngles(0.0f, 180.0f, 0.0f, 156.0f);
    int column = -1, row = -1;
    EXPECT_FALSE(image.pointToPixel(Vector3d(0.00005, 0, 0), column, row, true));
    EXPECT_EQ(column, -1);
    ASSERT_TRUE(image.pointToPixel(Vector3d(0, 0, -1), column, row, true));
    EXPECT_NEAR(row, 180.0 * image.pixelsPerDegreeV, 1.0);
    EXPECT_GT(row, image.getHeight());
}

TEST(BubbleImageConversions, RaysOfALevelPixelTurnTowardsZenithOrNadir)
{
    BubbleImage image;
    makeHalfDegreeImage(image);
    // Row 179 of the first half looks 90 degrees below the zenith.
    Vector3f ray, turned;
    ASSERT_TRUE(image.pixelToRays(100, 179, ray, turned, true));
    EXPECT_NEAR(ray.z, 0.0, 1e-5);
    EXPECT_NEAR(dot(ray, turned), 0.0, 1e-5);
    EXPECT_GT(turned.z, 0.99f);
    ASSERT_TRUE(image.pixelToRays(100, 179, ray, turned, false));
    EXPECT_LT(turned.z, -0.99f);
    EXPECT_FALSE(image.pixelToRays(720, 0, ray, turned, false));
}

TEST(BubbleImageRanges, TilesGiveMetresThroughTheRangeScale)
{
    BubbleImage image;
    image.width = 8;
    image.height = 8;
    image.setTileSize(4);
    image.tilesAcross = 2;
    ASSERT_TRUE(image.allocateArrays(8, 8, 2, 2));
    image.setRangeScale(3.2f);
    // A new image's tiles hold "no range" (0xFFFF) until ranges are filled.
    EXPECT_NEAR(image.rangeAt(1, 1), 65.535 * 3.2, 1e-3);
    image.setRangeTile(1, 0);
    EXPECT_EQ(image.rangeAt(5, 2), 0.0f);
    image.setRangeTile(3, 1500);
    EXPECT_NEAR(image.rangeAt(7, 7), 4.8, 1e-5);
    EXPECT_EQ(image.rangeAt(8, 0), 0.0f);
    EXPECT_EQ(image.rangeAt(-1, 0), 0.0f);
    BubbleImage noTiles;
    EXPECT_EQ(noTiles.rangeAt(0, 0), 0.0f);
}

TEST(BubbleImageSharing, DataOutlivesItsOwnerAndSharesRegisterWithTheOwner)
{
    auto* owner = new BubbleImage();
    owner->width = 16;
    owner->height = 4;
    owner->setAngles(0.0f, 180.0f, 0.0f, 90.0f);
    ASSERT_TRUE(owner->allocateArrays(16, 4, 0, 0));
    owner->intensityArray[5] = 77;

    BubbleImage* first = owner->share();
    BubbleImage* second = first->share();
    EXPECT_TRUE(first->isSharedFrom(owner));
    EXPECT_TRUE(second->isSharedFrom(owner));
    EXPECT_EQ(owner->sharers.size(), 2u);
    EXPECT_EQ(second->getColumnsPerTurn(), owner->getColumnsPerTurn());
    EXPECT_EQ(second->getCodes(), owner->getCodes());

    delete owner;
    // The first sharer owns the data now, the second shares it from there.
    EXPECT_EQ(first->master, nullptr);
    EXPECT_TRUE(second->isSharedFrom(first));
    EXPECT_EQ(first->getCodes()[5], 77);
    delete second;
    EXPECT_TRUE(first->sharers.empty());
    EXPECT_EQ(first->getCodes()[5], 77);
    delete first;
}

TEST(BubbleImageSharing, FilledFlagsAreClearedOnlyWhereThereAreAny)
{
    BubbleImage memory;
    memory.width = 10;
    memory.clearFilled();
    EXPECT_EQ(memory.getFilled(), nullptr);
    ASSERT_TRUE(memory.allocateArrays(10, 2, 0, 0));
    memory.filledArray[3] = 1;
    memory.clearFilled();
    EXPECT_EQ(memory.filledArray[3], 0);
    EXPECT_FALSE(memory.allColumnsFilled());

    BubbleImage mapped;
    mapped.width = 10;
    mapped.mappedExisting = true;
    mapped.clearFilled();
    ASSERT_NE(mapped.getFilled(), nullptr);
    EXPECT_EQ(mapped.getFilled()[9], 0);
}
