// Browser entries: their menus, where their rows go, the stand-alones page's
// actions, and targets of scan nodes renamed and deleted through the browser.
#include "BrowserFixture.h"

#include "model/entities/CompBrowserEntry.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/ComponentsBrowserHooks.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ListViewHooks.h"
#include "model/scenetree/ImageNode.h"
#include "targets/Target.h"
#include "services/PopFunction.h"

namespace {

// An entry of a chosen type that counts its own end.
class TypedEntry : public CompBrowserEntry {
public:
    // The counter is optional. When given, it must outlive the entry, because the destructor
    // writes to it.
    explicit TypedEntry(int type_, const char* name_ = "doc", CompBrowserEntry* parent = nullptr, int* ends_ = nullptr)
        : CompBrowserEntry(parent)
        , type(type_)
        , name(name_)
        , ends(ends_)
    {
    }
    ~TypedEntry() override
    {
        if (ends)
            ++*ends;
    }
    int getEntryType() const override { return type; }
    const char* getName() const override { return name.c_str(); }
    bool changeName(const char* newName, int) override
    {
        // One fixed name is refused, which lets a test reach the rename failure without a second
        // entry.
        if (std::string(newName) == "taken")
            return false;
        name = newName;
        return true;
    }
    int executeMenuItem(int, int, int) override
    {
        ++runs;
        // Passes the chosen answer on to the flag that a run over several entries looks at after
        // each one.
        stopMultipleEntries = stops;
        return 1;
    }

    int type;
    std::string name;
    int* ends;
    int runs = 0;
    bool stops = false;
};

std::vector<std::string> labels(const std::list<PopFunction>* menu)
{
    std::vector<std::string> out;
    for (const PopFunction& entry : *menu)
        out.push_back(entry.label);
    return out;
}

// Puts a target in the node's map and gives it a row. The map stores a copy, so the parent and the
// row are set on that copy and the returned pointer refers to it; it holds only until the target
// is renamed or deleted.
Target* addTarget(ImageNode* node, const char* name, float x)
{
    Target target(name, Vector3d(x, 0, 0), Vector3d(0, 0, 1), false);
    // Set before the insert so that the stored copy carries the type, which selects the target's
    // menus.
    target.entityType = 114;
    auto inserted = node->getTargetMap().insert(target);
    Target* t = &inserted.first->second;
    // The parent comes before idItem, since the row is placed under the parent's own row.
    t->setParentNode(node);
    t->idItem();
    return t;
}

std::vector<std::string> childTexts(const QTreeWidgetItem* item)
{
    std::vector<std::string> texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts.push_back(item->child(i)->text(0).toStdString());
    return texts;
}

} // namespace

using CompBrowserEntryTest = BrowserTest;

TEST_F(CompBrowserEntryTest, MenuListsHoldTheirEntriesInOrder)
{
    // The unique_ptr frees the vector handed out, but not the lists it points to, which later
    // requests share.
    std::unique_ptr<std::vector<const std::list<PopFunction>*>> standalone(standaloneMenuLists());
    ASSERT_EQ(standalone->size(), 5u);
    EXPECT_EQ(labels((*standalone)[0]), (std::vector<std::string> { "&Delete", "&Rename" }));
    EXPECT_EQ(labels((*standalone)[1]), (std::vector<std::string> { "&Delete" }));
    EXPECT_EQ(labels((*standalone)[4]), (std::vector<std::string> { "&Delete", "&Rename" }));
    std::unique_ptr<std::vector<const std::list<PopFunction>*>> infos(infoMenuLists());
    ASSERT_EQ(infos->size(), 2u);
    EXPECT_EQ(labels((*infos)[0]), (std::vector<std::string> { "&Copy" }));
    EXPECT_EQ(labels((*infos)[1]), (std::vector<std::string> { "&Break Connection", "&Add Actuator" }));
    const auto model = modelEntryMenuLists();
    ASSERT_EQ(model.size(), 6u);
    EXPECT_EQ(labels(model[0]).back(), "Image not Loaded");
    EXPECT_EQ(labels(model[1]).size(), 8u);
    // Two places in the table carry the same labels, so a label alone does not tell which list it
    // came from.
    EXPECT_EQ(labels(model[2]), labels(model[3]));
    EXPECT_EQ(labels(model[4]).front(), "Load");
    EXPECT_EQ(labels(model[5]).size(), 4u);
    // Built once: every request hands out the same lists.
    std::unique_ptr<std::vector<const std::list<PopFunction>*>> again(standaloneMenuLists());
    // Compares addresses, not contents: the second vector is new, yet it points to the same list.
    EXPECT_EQ((*again)[0], (*standalone)[0]);
}

TEST_F(CompBrowserEntryTest, EachEntryTypeGetsItsMenuOnEachPage)
{
    struct Case {
        // The type, then the index expected on each page. A type without a menu on a page gives
        // -2, as 135 does on all three. Standalone and info indexes start at 0, those of the model
        // page at 3.
        int type, standalone, model, info;
    };
    const Case cases[] = {
        { 104, 4, -2, -2 }, { 106, 1, -2, -2 }, { 107, 2, -2, -2 }, { 108, 3, -2, -2 }, { 110, -2, 4, -2 },
        { 111, -2, 5, -2 }, { 112, -2, 6, -2 }, { 113, -2, 7, -2 }, { 114, 0, 3, -2 }, { 126, 0, 3, -2 },
        { 150, -2, 8, -2 }, { 130, -2, -2, 0 }, { 134, -2, -2, 0 }, { 135, -2, -2, -2 }, { 136, -2, -2, 1 },
    };
    for (const Case& c : cases) {
        TypedEntry entry(c.type);
        EXPECT_EQ(getIndexCmpBrsrStandAlones(&entry), c.standalone) << c.type;
        EXPECT_EQ(getIndexCmpBrsrModelEntries(&entry), c.model) << c.type;
        EXPECT_EQ(getIndexCmpBrsrInfos(&entry), c.info) << c.type;
    }
    // A null entry gives -1, distinct from the -2 of an entry whose type has no menu.
    EXPECT_EQ(getIndexCmpBrsrStandAlones(nullptr), -1);
    EXPECT_EQ(getIndexCmpBrsrModelEntries(nullptr), -1);
    EXPECT_EQ(getIndexCmpBrsrInfos(nullptr), -1);
    // The helpers taking an entry pointer accept null too: the table id becomes 999 and the calls
    // answer 0.
    EXPECT_EQ(getMenuTableIdOf(nullptr), 999);
    EXPECT_EQ(executeMenuItemOf(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(linkCallCmpBrsrOf(nullptr, 0, 0), 0);
}

TEST_F(CompBrowserEntryTest, RowsGoUnderTheirParentOrAtTheTopOfTheirList)
{
    GenericListView* scans = browser->getStandalonesListView();
    TypedEntry loose(106, "loose.qjc");
    EXPECT_EQ(loose.idItem(), 0); // no list view to add to
    EXPECT_EQ(loose.getListViewItem(), nullptr);

    TypedEntry document(106, "scan.qjc");
    // The list view has to be known before idItem, which otherwise adds no row and returns 0, as
    // for the loose entry above.
    document.setEntryListView(scans);
    EXPECT_EQ(document.idItem(), 1);
    ASSERT_NE(document.getListViewItem(), nullptr);
    EXPECT_EQ(topTexts(scans), (std::vector<std::string> { "scan.qjc" }));
    EXPECT_EQ(document.getListViewItem()->getItemType(), 106);

    TypedEntry orphan(104, "child", nullptr);
    TypedEntry rowless(104, "rowless");
    // A parent takes precedence, but one without a row offers no place for the child, so no row is
    // made.
    orphan.setParentEntry(&rowless);
    EXPECT_EQ(orphan.idItem(), 0); // the parent has no row

    // No list view is set here: the parent's row is enough to place the child.
    TypedEntry child(104, "child", &document);
    EXPECT_EQ(child.idItem(), 1);
    EXPECT_EQ(childTexts(document.getListViewItem()), (std::vector<std::string> { "child" }));

    // Assignment lets the row go without destroying it.
    EntityListViewItem* row = child.getListViewItem();
    TypedEntry other(104, "other");
    // The target of an assignment forgets its row, and the row stays under its parent in the tree.
    child = other;
    EXPECT_EQ(child.getListViewItem(), nullptr);
    EXPECT_EQ(document.getListViewItem()->childCount(), 1);
    // No entry holds this row any more, so the test frees it. Deleting a tree item also takes it
    // out of its parent.
    delete row;
}

TEST_F(CompBrowserEntryTest, StandaloneMenuActionsAskBeforeTheyDelete)
{
    GenericListView* scans = browser->getStandalonesListView();
    int ends = 0;
    // On the heap, because the confirmed delete at the end destroys the entry itself.
    auto* entry = new TypedEntry(104, "notes.txt", nullptr, &ends);
    entry->setEntryListView(scans);
    entry->idItem();

    // Another menu's "Delete" on an entry that is no target is refused.
    EXPECT_EQ(entry->linkCallCmpBrsr(0, 0), 1);
    EXPECT_EQ(messages, (std::vector<std::string> { "Warning Please Identify This Operation|3" }));

    messages.clear();
    // The answer 0 stands for No: the question is asked, but the entry and its row stay.
    messageAnswer = 0;
    entry->linkCallCmpBrsr(4, 0);
    EXPECT_EQ(messages, (std::vector<std::string> { "Are you sure you wish to\ndelete 'notes.txt'?|2" }));
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(scans->topLevelItemCount(), 1);

    // Rename: the prompt, then the entry's answer.
    renameAnswer = 0;
    renameTo = "taken";
    messages.clear();
    // Table 4, position 1 is "&Rename". The prompt is accepted, then changeName refuses the name
    // and the row keeps its old text.
    entry->linkCallCmpBrsr(4, 1);
    EXPECT_EQ(messages.back(), "A target of this name already exists|1");
    EXPECT_EQ(topTexts(scans), (std::vector<std::string> { "notes.txt" }));
    renameTo = "memo.txt";
    entry->linkCallCmpBrsr(4, 1);
    EXPECT_EQ(topTexts(scans), (std::vector<std::string> { "memo.txt" }));

    messageAnswer = 1;
    entry->linkCallCmpBrsr(4, 0);
    // The entry has been destroyed exactly once, and the pointer must not be used from here on.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(scans->topLevelItemCount(), 0);
}

TEST_F(CompBrowserEntryTest, ATargetOfAScanNodeIsListedOnlyInTheRegistrationDiscipline)
{
    buildScene();
    EntityListViewItem* nodeRow = scan1->getTreeObject();
    ASSERT_NE(nodeRow, nullptr);
    // Added in reverse on purpose: the rows must come out by distance from the origin, 1 before 2,
    // and not by order of insertion.
    addTarget(scan1, "T2", 2.0f);
    addTarget(scan1, "T1", 1.0f);
    // Sorted by the lengths of their positions.
    EXPECT_EQ(childTexts(nodeRow), (std::vector<std::string> { "T1", "T2" }));
    EXPECT_EQ(getIndexCmpBrsrModelEntries(scan1->getTargetMap().findTarget("T1")), 3);

    // The discipline is changed before the target is added, because it is consulted when the row
    // would be made. The target still enters the map, just without a row.
    discipline = "Pipework";
    Target* hidden = addTarget(scan2, "T3", 1.0f);
    EXPECT_EQ(hidden->listItem(), nullptr);
    EXPECT_EQ(scan2->getTreeObject()->childCount(), 0);
}

TEST_F(CompBrowserEntryTest, RenameOfATargetGoesThroughTheHooksToItsScanNode)
{
    buildScene();
    addTarget(scan1, "T1", 1.0f);
    addTarget(scan1, "T2", 2.0f);
    scan1->setTargetsChanged(false);

    renameAnswer = 0;
    renameTo = "T2";
    scan1->getTargetMap().findTarget("T1")->rename();
    // Two messages are logged by the one call, the prompt and then the refusal, hence the look at
    // the last but one.
    EXPECT_EQ(messages[messages.size() - 2], "prompt:T1|Enter New Name|New Name");
    EXPECT_EQ(messages.back(), "A target of this name already exists|1");
    EXPECT_NE(scan1->getTargetMap().findTarget("T1"), nullptr);

    renameTo = "T9";
    scan1->getTargetMap().findTarget("T1")->rename();
    EXPECT_EQ(scan1->getTargetMap().findTarget("T1"), nullptr);
    // The map is keyed by name, so a rename moves the target to a new entry. It has to be looked
    // up again; an earlier pointer would be stale.
    Target* renamed = scan1->getTargetMap().findTarget("T9");
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->name, "T9");
    ASSERT_NE(renamed->listItem(), nullptr);
    EXPECT_EQ(renamed->listItem()->text(0), "T9");
    // The renamed target keeps its place: rows go by position, and T9 is still at 1 while T2 is at
    // 2.
    EXPECT_EQ(childTexts(scan1->getTreeObject()), (std::vector<std::string> { "T9", "T2" }));

    // Cancelled: nothing changes.
    renameAnswer = -1;
    renamed->rename();
    EXPECT_NE(scan1->getTargetMap().findTarget("T9"), nullptr);
}

// The host's activation after a rename may re-key the target itself (a
// 2D window's activation does), which replaces the entry with a copy: the
// rename then goes on with the map alone and the target stays, once, under
// its new name.
class RekeyingBrowserHost : public ComponentsBrowserHost {
public:
    void activateTargetInBubble(BrowserEntryBase& entry) override
    {
        if (auto* target = dynamic_cast<Target*>(&entry))
            rekeyed = target->rekeyRenamedTarget();
    }
    bool rekeyed = false;
};

TEST_F(CompBrowserEntryTest, ARenameSurvivesAnActivationThatReKeysTheTarget)
{
    buildScene();
    addTarget(scan1, "T1", 1.0f);
    addTarget(scan1, "T2", 2.0f);
    RekeyingBrowserHost host;
    // The host is installed globally and lives on this stack frame, so it is taken out again
    // straight after the rename.
    setComponentsBrowserHost(&host);
    renameAnswer = 0;
    renameTo = "T9";
    scan1->getTargetMap().findTarget("T1")->rename();
    setComponentsBrowserHost(nullptr);
    EXPECT_TRUE(host.rekeyed);
    // Still two targets: neither a leftover under the old name nor a second copy under the new
    // one.
    EXPECT_EQ(scan1->getTargetMap().size(), 2u);
    EXPECT_EQ(scan1->getTargetMap().findTarget("T1"), nullptr);
    ASSERT_NE(scan1->getTargetMap().findTarget("T9"), nullptr);
    EXPECT_EQ(scan1->getTargetMap().findTarget("T9")->name, "T9");
}

TEST_F(CompBrowserEntryTest, DeleteOfAnEntryRemovesItEverywhere)
{
    buildScene();
    addTarget(scan1, "T1", 1.0f);
    addTarget(scan1, "T2", 2.0f);
    // Cleared first, since adding targets may have set it; the refusal must leave it false and the
    // real delete must set it.
    scan1->setTargetsChanged(false);

    // Undo cannot bring a target back: "&Delete" asks first, and No keeps
    // it with its row.
    messages.clear();
    messageAnswer = 0;
    // Table 3 is the target menu of the model page, and position 2 in it is "&Delete".
    ASSERT_EQ(scan1->getTargetMap().findTarget("T1")->executeMenuItem(3, 2, 0), 1);
    EXPECT_EQ(messages, (std::vector<std::string> { "Are you sure you wish to\ndelete 'T1'?|2" }));
    EXPECT_NE(scan1->getTargetMap().findTarget("T1"), nullptr);
    EXPECT_EQ(childTexts(scan1->getTreeObject()), (std::vector<std::string> { "T1", "T2" }));
    EXPECT_FALSE(scan1->getTargetsChanged());
    messageAnswer = 1;

    // "&Delete" of the model page's target menu.
    ASSERT_EQ(scan1->getTargetMap().findTarget("T1")->executeMenuItem(3, 2, 0), 1);
    EXPECT_EQ(scan1->getTargetMap().findTarget("T1"), nullptr);
    EXPECT_EQ(childTexts(scan1->getTreeObject()), (std::vector<std::string> { "T2" }));
    EXPECT_TRUE(scan1->getTargetsChanged());

    // A target on the stand-alones page: table 0, "&Delete".
    GenericListView* scans = browser->getStandalonesListView();
    TargetMap loose;
    // Points at the element inside the map, the one that the delete below removes; it dangles
    // after that call.
    Target* t = &loose.insert(Target("L1", Vector3d(), Vector3d(), false)).first->second;
    t->entityType = 114;
    // A target without a scan node gets its row from a list view, which again must be set before
    // idItem.
    t->setParentListView(scans);
    t->idItem();
    ASSERT_EQ(scans->topLevelItemCount(), 1);
    linkCallEntry(*t, 0, 0);
    EXPECT_EQ(loose.size(), 0u);
    EXPECT_EQ(scans->topLevelItemCount(), 0);
}

TEST_F(CompBrowserEntryTest, AMultipleSelectionStopsAtTheEntryThatAnsweredForAll)
{
    TypedEntry a(110), b(110), c(110);
    b.stops = true;
    // The null in the middle must be skipped without ending the run.
    std::vector<BrowserEntryBase*> entries { &a, nullptr, &b, &c };
    executeMenuItemAll(entries, 4, 0, 0);
    EXPECT_EQ(a.runs, 1);
    EXPECT_EQ(b.runs, 1);
    // The run stops after b raised the flag, so c is never asked.
    EXPECT_EQ(c.runs, 0);
    // The selection is emptied even though the run ended early, leaving no pointers to entries the
    // action may have deleted.
    EXPECT_TRUE(entries.empty());
}
