// The connection to the annotation database is cut with a COMMIT: before it
// reaches the server (nothing was made) or after it ran (its answer lost).
// The store reaches the database again and looks at what it holds (the
// row of the annotation's id, of its key) before it tells the user, and
// says what was made. Against the test's MariaDB behind a proxy that cuts.

#include "AnnotationIdentityFixture.h"
#include "support/CuttingProxy.h"

namespace {

enum class Operation { Add, Rename, Delete };

struct LostCase {
    const char* name;
    Operation operation;
    orvtest::CuttingProxy::Cut cut;
    // Labels a store opened afresh lists afterwards.
    std::vector<std::string> labels;
    // A part of the one box, or of the status line when there is no box.
    const char* said;
    bool box;
    // The server cannot be reached after the cut until the next change.
    bool awayAfter = false;
};

using Cut = orvtest::CuttingProxy::Cut;

const LostCase lostCases[] = {
    { "AddAnswerLost", Operation::Add, Cut::AfterItRan, { "Old-1", "Twin-B1" },
        "was lost as it answered; the database holds \"Twin-B1\": it is written", false },
    { "AddNeverRan", Operation::Add, Cut::BeforeItRuns, { "Old-1" }, "\"Twin-B1\" is kept in the model", true },
    { "RenameAnswerLost", Operation::Rename, Cut::AfterItRan, { "Old-2" },
        "was lost as it answered; the database holds the new label \"Old-2\"", false },
    { "RenameNeverRan", Operation::Rename, Cut::BeforeItRuns, { "Old-1" }, "\"Old-1\" keeps its label", true },
    { "DeleteAnswerLost", Operation::Delete, Cut::AfterItRan, {}, "was lost as it answered; \"Old-1\" is deleted there",
        false },
    { "DeleteNeverRan", Operation::Delete, Cut::BeforeItRuns, { "Old-1" }, "\"Old-1\" was not deleted", true },
    // What the database holds cannot be told yet: said so, and settled at
    // the next change.
    { "AddAnswerLostServerAway", Operation::Add, Cut::AfterItRan, { "Old-1", "Twin-B1" },
        "whether it took the change cannot be told yet", true, true },
    { "RenameAnswerLostServerAway", Operation::Rename, Cut::AfterItRan, { "Old-2" },
        "\"Old-1\" may or may not have the label \"Old-2\" now", true, true },
    { "DeleteAnswerLostServerAway", Operation::Delete, Cut::AfterItRan, {}, "\"Old-1\" may or may not be deleted",
        true, true },
};

class AnnotationLostAnswer : public ::testing::TestWithParam<LostCase> {
protected:
    void SetUp() override { ASSERT_EQ(keeping.prepare(), ""); }

    IdentityCase env { Kind::MariaDb };
    Keeping keeping { Kind::MariaDb };
};

std::vector<std::string> labelsNow(Keeping& keeping)
{
    ModelDocument document;
    std::unique_ptr<AnnotationStore> store = keeping.open(document, "lost_fresh");
    return labelsOf(*store);
}

} // namespace

TEST_P(AnnotationLostAnswer, TheStoreLooksBeforeItTellsAndSaysWhatWasMade)
{
    const LostCase& c = GetParam();
    orvtest::CuttingProxy proxy(Keeping::server().port());
    ASSERT_GT(proxy.port(), 0);
    SqlServerLogin login = Keeping::server().userLogin();
    login.port = proxy.port();
    const SqlConnection connection = openSqlConnection("lost_store", login);
    ASSERT_TRUE(connection.isOpen());
    ASSERT_EQ(useDatabase(keeping.name, connection), 0);
    ModelDocument document;
    document.setAnnotationDatabaseName(keeping.name);
    AnnotationStore store(nullptr);
    store.setDocument(&document);
    store.setConnection(connection);
    ASSERT_TRUE(store.loadFromDatabase());
    bool changed = false;
    ASSERT_EQ(store.refresh(&changed), 7);
    AnnotationScan* old = made(&store, 111, "Old-1", 1.0);
    store.append(old);
    ASSERT_EQ(store.storeNewAnnotation(old), AnnotationStored::Stored);
    ASSERT_EQ(store.refresh(&changed), 7);

    proxy.arm("commit", c.cut, c.awayAfter);
    AnnotationScan* b = nullptr;
    // Told as made: the answer lost and the database reached again.
    const bool toldMade = c.cut == Cut::AfterItRan && !c.awayAfter;
    switch (c.operation) {
    case Operation::Add:
        b = made(&store, 111, "Twin-B1", 2.0);
        store.append(b);
        EXPECT_EQ(store.storeNewAnnotation(b), toldMade ? AnnotationStored::Stored : AnnotationStored::KeptInModel);
        EXPECT_TRUE(store.contains(b));
        EXPECT_EQ(b->keptInModel, !toldMade);
        break;
    case Operation::Rename:
        EXPECT_EQ(store.relabelStored(old, "Old-2"),
            toldMade ? AnnotationStore::Relabelled::Done : AnnotationStore::Relabelled::NotStored);
        EXPECT_EQ(old->label, toldMade ? "Old-2" : "Old-1");
        break;
    case Operation::Delete:
        EXPECT_EQ(store.remove(old), toldMade);
        break;
    }
    EXPECT_EQ(proxy.cutsMade(), 1);
    EXPECT_EQ(labelsNow(keeping), sorted(c.labels));
    if (c.box) {
        ASSERT_EQ(env.shown.size(), 1u) << env.log.str();
        EXPECT_NE(env.shown[0].find(c.said), std::string::npos) << env.shown[0];
    } else {
        EXPECT_TRUE(env.shown.empty()) << env.shown.front();
        EXPECT_NE(env.log.str().find(c.said), std::string::npos) << env.log.str();
    }
    // The next change settles it: what was kept is written once, the list
    // shows what the database holds.
    proxy.setClosed(false);
    ASSERT_EQ(store.refresh(&changed), 7);
    if (b) {
        EXPECT_FALSE(b->keptInModel);
        EXPECT_EQ(labelsNow(keeping), sorted({ "Old-1", "Twin-B1" }));
    }
    EXPECT_EQ(labelsOf(store), labelsNow(keeping));
    removeSqlConnection(connection.name());
}

INSTANTIATE_TEST_SUITE_P(Cuts, AnnotationLostAnswer, ::testing::ValuesIn(lostCases),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });
