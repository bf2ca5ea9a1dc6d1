/*
 * Checks how the annotation store makes tie-ins, attaches nearby scans to them, verifies those
 * scans and writes them out as text lines. The fixture opens a store on a file in a temporary
 * directory and links it both ways with a fake view. Tests fill the fake's nodes and ranges first,
 * because adding a tie-in picks its scans from them, then read the outcome from the store, the
 * annotation and the fake's records.
 */
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"

#include "AnnotationFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

namespace {

class AnnotationTieInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<AnnotationStore>(fake.view());
        // The store is built from the fake's view, so the fake can only be given its pointer back
        // afterwards.
        fake.store = store.get();
        ASSERT_EQ(store->openFile(dir.filePath("m.ano").toStdString()), 7);
    }

    QTemporaryDir dir;
    FakeAnnotationView fake;
    // Declared last and so destroyed first, while the fake and the directory still exist.
    std::unique_ptr<AnnotationStore> store;
};

TEST_F(AnnotationTieInTest, NearbyQjcScansOnlyWithinTheRadius)
{
    // The radius is exclusive: 14.99 is taken and exactly 15 is not. near.xyz is close enough but
    // has the wrong extension.
    fake.nodes = {{"near.qjc", Vector3d(14.99, 0, 0)}, {"edge.qjc", Vector3d(0, 15, 0)},
                  {"near.xyz", Vector3d(1, 0, 0)}, {"close.qjc", Vector3d(0, 0, 1), true}};
    ASSERT_EQ(store->addAnnotation("Valve A", Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0), TieInAdded::Added);
    AnnotationScan* tieIn = store->firstAnnotation();
    ASSERT_NE(tieIn, nullptr);
    EXPECT_EQ(tieIn->parentEntry(), store->getTieInsFolder());
    ASSERT_EQ(tieIn->extraScanCount(), 2);
    // Listed last among the nodes yet first here, so scans do not simply follow node order.
    EXPECT_EQ(tieIn->extraScanName(0), "close.qjc");
    EXPECT_EQ(tieIn->extraScanName(1), "near.qjc");
    EXPECT_EQ(fake.objects, (std::vector<std::string>{"Tie-In_Valve A"}));
    EXPECT_FALSE(store->holdsLock());

    // The same label again is refused, and the lock is let go.
    EXPECT_EQ(store->addAnnotation("Valve A", Vector3d(5, 5, 5), Vector3d(0, 0, 1), 0), TieInAdded::LabelInUse);
    EXPECT_EQ(store->size(), 1u);
    EXPECT_FALSE(store->holdsLock());

    store->remove(tieIn);
    EXPECT_EQ(fake.removed, (std::vector<std::string>{"Tie-In_Valve A"}));
    EXPECT_EQ(store->size(), 0u);
}

struct RangeCase {
    double size;
    int hundredths;
    double difference;
    bool kept;
};

// Adds only the parameter interface, since the fixture already derives from ::testing::Test.
class TieInRangeCheck : public AnnotationTieInTest, public ::testing::WithParamInterface<RangeCase> { };

TEST_P(TieInRangeCheck, ToleranceGrowsWithSize)
{
    const RangeCase& c = GetParam();
    fake.nodes = {{"s.qjc", Vector3d(1, 0, 0), true}, {"unloaded.qjc", Vector3d(2, 0, 0), true}};
    // Only s.qjc gets a range; unloaded.qjc has none and takes the skipped path below.
    fake.ranges = {{"s.qjc", c.difference}};
    ASSERT_EQ(store->addAnnotation("T", Vector3d(0, 0, 0), Vector3d(0, 0, 1), c.size), TieInAdded::Added);
    AnnotationScan* tieIn = store->firstAnnotation();
    // The size is kept in hundredths: 0.05 gives 5.
    EXPECT_EQ(tieIn->placement2.pixelX, c.hundredths);
    bool verified = false;
    EXPECT_EQ(tieIn->findScanVerified("s.qjc", &verified), c.kept);
    EXPECT_EQ(verified, c.kept);
    // Not loaded: skipped, stays unverified.
    EXPECT_TRUE(tieIn->findScanVerified("unloaded.qjc", &verified));
    // After a kept case the flag was true, so the call itself must clear it.
    EXPECT_FALSE(verified);
}

// A difference of 0.25 fails at size 0 but passes at 0.05; 0.19 and 0.31 bracket the two limits.
INSTANTIATE_TEST_SUITE_P(Sizes, TieInRangeCheck,
                         ::testing::Values(RangeCase{0, 0, 0.25, false}, RangeCase{0.05, 5, 0.25, true},
                                           RangeCase{0, 0, 0.19, true}, RangeCase{0.05, 5, 0.31, false}));

TEST_F(AnnotationTieInTest, NodeListLines)
{
    ASSERT_EQ(store->addAnnotation("Valve A", Vector3d(1.5, 2, 3), Vector3d(0, 0, 1), 0), TieInAdded::Added);
    bool changed = false;
    // Adding let go of the lock, so the list is refreshed before the direct appends and the save.
    ASSERT_EQ(store->refresh(&changed), 7);
    auto* measurement = new AnnotationScan(110, "Gap 1", "None", Vector3d(0.123456789, 0, 0), "s.qjc", 1, 2,
                                           fake.view());
    measurement->setSecondPlacement(Vector3d(1, 1, 1), "t.qjc", 3, 4);
    store->append(measurement);
    store->append(new AnnotationScan(112, "Pump", "Pumps", Vector3d(-1, 0, 2), "s.qjc", 1, 2, fake.view()));
    ASSERT_EQ(store->save(), 8);
    EXPECT_EQ(measurement->parentEntry(), store->getMeasurementsFolder());

    std::ostringstream out;
    store->writeTieInLines(out, false);
    // The measurement gives two lines, one per placement, suffixed start and end. Spaces in labels
    // become underscores, and 0.123456789 is rounded to 0.12345679.
    EXPECT_EQ(out.str(), "TieIn,1.5,2,3,0,0,1,0.02,Valve_A\n"
                         "TieIn,0.12345679,0,0,0,0,1,0.02,Gap_1 start\n"
                         "TieIn,1,1,1,0,0,1,0.02,Gap_1 end\n"
                         "TieIn,-1,0,2,0,0,1,0.02,Pump\n");
    // Without a browser nothing is selected.
    std::ostringstream selected;
    store->writeTieInLines(selected, true);
    EXPECT_EQ(selected.str(), "");
}

} // namespace
