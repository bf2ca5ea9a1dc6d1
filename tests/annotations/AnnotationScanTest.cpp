/*
 * Checks an annotation on its own, with no store or file: the order of its further scans, the text
 * placement kept for each scan, and what makes two annotations the same. A fake view supplies the
 * scanner positions the sorting needs.
 */
#include "annotations/AnnotationScan.h"

#include "AnnotationFixture.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> namesOf(const AnnotationScan& a)
{
    std::vector<std::string> names;
    for (int i = 0; i < a.extraScanCount(); ++i)
        names.push_back(a.extraScanName(i));
    return names;
}

TEST(AnnotationScanTest, FurtherScansSortByScannerDistanceWithTiesBehind)
{
    FakeAnnotationView fake;
    // The distances from the annotation at the origin are 5, 2, 5 and 1, giving d, b, a, c. The
    // scans a and c tie at 5, and a stays ahead because it was added first.
    fake.nodes = {{"a.qjc", Vector3d(5, 0, 0)}, {"b.qjc", Vector3d(0, 2, 0)}, {"c.qjc", Vector3d(0, 0, 5)},
                  {"d.qjc", Vector3d(1, 0, 0)}};
    AnnotationScan a;
    a.setView(fake.view());
    for (const char* name : {"a.qjc", "b.qjc", "c.qjc", "d.qjc"})
        a.addScan(name, false, new AnnotationScanEntry(name, &a, fake.view()));
    EXPECT_EQ(namesOf(a), (std::vector<std::string>{"d.qjc", "b.qjc", "a.qjc", "c.qjc"}));

    // A scan the model does not know stands at the origin: first here.
    a.addScan("unknown", true, new AnnotationScanEntry("unknown", &a, fake.view()));
    EXPECT_EQ(a.extraScanName(0), "unknown");
    bool verified = false;
    EXPECT_TRUE(a.findScanVerified("unknown", &verified));
    EXPECT_TRUE(verified);

    a.removeScan("b.qjc");
    // Removing a name that is not in the list changes nothing.
    a.removeScan("not there");
    EXPECT_EQ(namesOf(a), (std::vector<std::string>{"unknown", "d.qjc", "a.qjc", "c.qjc"}));
    EXPECT_EQ(a.findScanEntry("b.qjc"), nullptr);
    EXPECT_EQ(a.findScanEntry("a.qjc")->scanName, "a.qjc");
}

TEST(AnnotationScanTest, UnknownScanTextPlacementLeavesFontAlone)
{
    AnnotationScan a;
    a.addScan("s", false, new AnnotationScanEntry("s", &a, nullptr));
    a.setScanTextPlacement("s", 4, 5, 12, "Mono", 77, 60, true);
    // An unknown scan sets x, y and size to -1 but leaves font and colour alone, so both start
    // with values that would show a write.
    int x = 0, y = 0, size = 0, colour = 3;
    std::string font = "kept";
    a.getScanTextPlacement("other", &x, &y, &size, &font, &colour);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(font, "kept");
    EXPECT_EQ(colour, 3);
    a.getScanTextPlacement("s", &x, &y, &size, &font, &colour);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(font, "Mono");
    EXPECT_EQ(colour, 77);
}

TEST(AnnotationScanTest, IdentityIsTypeLabelAndCategory)
{
    AnnotationScan a;
    AnnotationScan b;
    EXPECT_EQ(a.category, "None");
    a.type = b.type = 112;
    a.label = b.label = "Valve";
    // Point and scan name differ on purpose: neither counts towards identity.
    a.placement1.point = Vector3d(1, 2, 3);
    b.placement1.scanName = "x.qjc";
    EXPECT_TRUE(a.sameIdentity(&b));
    b.category = "Pumps";
    EXPECT_FALSE(a.sameIdentity(&b));
    EXPECT_FALSE(a.sameIdentity(nullptr));
}

} // namespace
