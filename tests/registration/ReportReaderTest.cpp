// The report viewer's reading of model reports: a report the scene tree
// writes reads back as its tree, and damaged input gives the reason, never
// a crash.

#include "registration/ReportReader.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/RotVkNode.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// Reads a report from memory instead of a file. QBuffer needs a non-const array that outlives it,
// hence the local copy. The fallback is a tolerance of 0.003, judged by distance.
bool readReportBytes(const QByteArray& bytes, ReportTree& tree)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readReportTree(buffer, tree, 0.003, false);
}

} // namespace

TEST(ReportReader, AReportTheSceneTreeWroteReadsBackAsItsTree)
{
    auto world = std::make_unique<RotVkNode>(nullptr, nullptr, "baseNode");
    // Two viewpoints without images, named so that their order can be checked after reading.
    for (const char* name : { "north", "south" }) {
        auto* viewpoint = new RotVkNode(nullptr, world.get(), "ViewNode");
        viewpoint->setName(name);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plant.ovr"));
    ASSERT_TRUE(saveModelReport(*world, path.toStdString()));
    world->clearNode();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ReportTree tree;
    // The defaults passed here, 0.5 and true, differ on purpose from what the writer puts in the
    // file, so the 0.003 and false checked below can just come from the report.
    ASSERT_TRUE(readReportTree(file, tree, 0.5, true)) << tree.problem.toStdString();
    ASSERT_EQ(tree.roots.size(), 1u);
    const ReportNode& model = *tree.roots[0];
    EXPECT_EQ(model.label, QStringLiteral("Model"));
    EXPECT_TRUE(model.expanded);
    // The tolerance and the two viewpoints, which come back in the order they were created.
    ASSERT_EQ(model.children.size(), 3u);
    EXPECT_EQ(model.children[0]->label, QStringLiteral("Tolerance"));
    EXPECT_TRUE(model.children[0]->editable);
    // The writer's own tolerance replaces the defaults.
    EXPECT_EQ(model.children[0]->value, QStringLiteral("0.003_0"));
    EXPECT_DOUBLE_EQ(tree.tolerance, 0.003);
    EXPECT_FALSE(tree.scaleWithRange);
    EXPECT_EQ(model.children[1]->value, QStringLiteral("north"));
    EXPECT_EQ(model.children[2]->value, QStringLiteral("south"));
    EXPECT_NE(model.children[1]->details.indexOf(QStringLiteral("index\t")), -1);
    // The sibling viewpoints, which hold no images, get consecutive ids.
    EXPECT_EQ(model.children[2]->itemId, model.children[1]->itemId + 1);
}

TEST(ReportReader, DamagedInputGivesItsReasonAndKeepsWhatWasRead)
{
    struct DamagedCase {
        const char* name;
        QByteArray bytes;
        // How many roots remain in the tree after reading: a model that was opened before the
        // damage is kept, so the report cut short still has 1.
        size_t roots;
    };
    const DamagedCase cases[] = {
        { "empty", QByteArray(), 0 },
        { "not XML", QByteArray("PK\x03\x04 zip"), 0 },
        { "cut short", QByteArray("<model>\n <viewpoint index=\"1\">\n  <Viewpoint:name>a</Viewpoint:name>"), 1 },
        { "mismatched tags", QByteArray("<model><image></model>"), 1 },
        { "elements outside a model", QByteArray("<target><resultantDistance>9</resultantDistance></target>"), 0 },
        { "a model inside a model", QByteArray("<model><viewpoint><model/></viewpoint></model>"), 1 },
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReportTree tree;
        const bool read = readReportBytes(c.bytes, tree);
        EXPECT_EQ(tree.roots.size(), c.roots);
        // The table fixes the number of roots but not whether the read succeeds; it just demands a
        // reason when the read fails.
        if (!read) {
            EXPECT_FALSE(tree.problem.isEmpty());
        }
    }
    ReportTree tree;
    EXPECT_FALSE(readReportBytes(QByteArray("<model><image></model>"), tree));
    EXPECT_TRUE(tree.problem.contains(QStringLiteral("line 1")));
}

TEST(ReportReader, TheColourRuleJudgesFarTargetsByAngleOnlyWhenAsked)
{
    struct RuleCase {
        double d, range, t;
        bool scale;
        int verdict;
    };
    // Verdict 0 is within the tolerance, 1 beyond it and 2 at twice its size or more: against
    // 0.01, 0.015 gives 1 and 0.02 gives 2. The sign is ignored, so -0.015 also gives 1. At 10 m
    // the angle rule changes nothing. A tolerance of zero gives 2 even for a displacement of zero,
    // since 0 already reaches twice 0.
    const RuleCase cases[] = {
        { 0.004, 25, 0.01, true, 0 },
        { 0.004, 25, 0.01, false, 0 },
        { 0.015, 25, 0.01, false, 1 },
        { 0.02, 25, 0.01, false, 2 },
        { 0.02, 25, 0.01, true, 0 },
        { 0.015, 10, 0.01, true, 1 },
        { -0.015, 10, 0.01, false, 1 },
        { 0.0, 10, 0.0, false, 2 },
    };
    for (const RuleCase& c : cases)
        EXPECT_EQ(judgeDisplacement(c.d, c.range, c.t, c.scale), c.verdict)
            << c.d << " at " << c.range << " m against " << c.t << (c.scale ? " by angle" : "");
    // Takes the number at the start and drops the rest, unlike the tolerance edit, which refuses
    // "0.5.1". A null string counts as 0.
    EXPECT_DOUBLE_EQ(reportLeadingNumber(QStringLiteral("0.5.1")), 0.5);
    EXPECT_DOUBLE_EQ(reportLeadingNumber(QString()), 0.0);
}
