// Target and TargetMap behaviour: naming, copies, renames and re-keying, the
// browser-entry operations through installed hooks, text forms and the small
// free utilities.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "math/Random.h"
#include "targets/BrowserEntryHooks.h"
#include "targets/Target.h"
#include "targets/TargetMap.h"

namespace {

// Gives the number behind a default name, so "unnamed_12" yields 12. A wrong prefix is reported
// but does not stop the function, and std::stoi throws when no digits follow.
int counterOf(const Target& t)
{
    const std::string prefix = "unnamed_";
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // "starts with" test.
    EXPECT_EQ(t.name.rfind(prefix, 0), 0u) << t.name;
    return std::stoi(t.name.substr(prefix.size()));
}

Target named(const std::string& name, double x = 0, double y = 0, double z = 0)
{
    return Target(name, Vector3d(x, y, z), Vector3d(0, 0, 0), false);
}

// Records what the browser and the scene tree are asked to do.
struct RecordingHooks : BrowserEntryHooks, ScanNodeHooks {
    // One log for both hook interfaces, in call order. Tests compare it whole, so they clear it
    // after their setup steps.
    std::vector<std::string> calls;
    bool loaded = true;
    int rows = 0;
    EntityListViewItem* createRow(BrowserEntryBase& e) override
    {
        calls.push_back(std::string("createRow ") + e.getName());
        ++rows;
        // The counter is raised first, so the first row is 1 and a row pointer is never null. It
        // is only a token and must not be dereferenced.
        return reinterpret_cast<EntityListViewItem*>(std::uintptr_t(rows));
    }
    void destroyRow(EntityListViewItem*) override { calls.push_back("destroyRow"); }
    void repaintRowIcon(BrowserEntryBase&, int state) override { calls.push_back("icon " + std::to_string(state)); }
    void refreshEntry(BrowserEntryBase&) override { calls.push_back("refresh"); }
    // Logs before removing, because removeFromOwner() can destroy the entry and leaves e dangling.
    // That order also puts "delete" ahead of the "destroyRow" that follows from it.
    void deleteEntry(BrowserEntryBase& e) override
    {
        calls.push_back("delete");
        e.removeFromOwner();
    }
    void renameEntry(BrowserEntryBase&) override { calls.push_back("rename"); }
    void entryDestroyed(BrowserEntryBase*) override { }
    // A null node never counts as loaded, whatever the loaded switch says.
    bool hasLoadedScan(ImageNode* node) override { return node && loaded; }
    void renameScanTarget(ImageNode*, const std::string& from, const std::string& to) override
    {
        calls.push_back("renameScanTarget " + from + " " + to);
    }
    void setTargetUse(ImageNode*, const std::string& name, bool use) override
    {
        calls.push_back("setTargetUse " + name + (use ? " 1" : " 0"));
    }
};

// Installs one recorder behind both global hook pointers for the length of a test. Maps and
// targets local to a test body are destroyed before TearDown, so their last calls still reach a
// live recorder.
class InstalledHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        setBrowserEntryHooks(&hooks);
        setScanNodeHooks(&hooks);
    }
    void TearDown() override
    {
        // The recorder dies with the fixture, so the global pointers must be reset here or later
        // tests would call into a destroyed object.
        setBrowserEntryHooks(nullptr);
        setScanNodeHooks(nullptr);
    }
    RecordingHooks hooks;
    // Any non-null node will do: the hooks never look inside it.
    ImageNode* node = reinterpret_cast<ImageNode*>(std::uintptr_t(0x10));
};

} // namespace

// Compares two counters instead of fixed numbers, since the count depends on how many unnamed
// targets were made earlier in the run. The named target in between must leave no gap: 4 is
// followed by 5, not 6.
TEST(Target, DefaultNamesCountUpAndNamedTargetsDoNotAdvance)
{
    const Target a;
    const Target named1 = named("X");
    const Target b;
    EXPECT_EQ(counterOf(b), counterOf(a) + 1);
    EXPECT_EQ(named1.name, "X");
    EXPECT_TRUE(a.useForRegistration);
    EXPECT_EQ(a.trafficLight1, -1);
    EXPECT_EQ(a.trafficLight2, -1);
    EXPECT_FALSE(a.hasOrientation);
    EXPECT_EQ(a.entityType, 0);
}

TEST(Target, NamedConstructorNarrowsAndMarksOrientation)
{
    // The coordinates are multiples of 0.25, which a float holds exactly, so narrowing loses
    // nothing and the exact comparisons below are valid.
    const Target t("S1", Vector3d(1.25, 2.5, 3.75), Vector3d(0, 1, 0), true);
    EXPECT_TRUE(t.hasOrientation);
    EXPECT_TRUE(t.fromSurvey);
    EXPECT_EQ(t.position.y, 2.5f);
    EXPECT_EQ(t.orientation.y, 1.0f);
    EXPECT_DOUBLE_EQ(t.distanceFromOrigin(), std::sqrt(1.25 * 1.25 + 2.5 * 2.5 + 3.75 * 3.75));
    EXPECT_DOUBLE_EQ(targetDistanceFromOrigin(&t), t.distanceFromOrigin());
}

TEST(Target, CopyDropsMarkAssignmentKeepsIt)
{
    Target t = named("A", 1, 2, 3);
    t.mark = true;
    t.trafficLight1 = 2;
    t.targetType = 4;
    const Target copy(t);
    EXPECT_FALSE(copy.mark);
    EXPECT_EQ(copy.name, "A");
    EXPECT_EQ(copy.trafficLight1, 2);
    EXPECT_EQ(copy.targetType, 4);
    // Declared first and filled on the next line, because "Target assigned = t" would run the copy
    // constructor and drop the mark.
    Target assigned;
    assigned = t;
    EXPECT_TRUE(assigned.mark);
    EXPECT_EQ(assigned.name, "A");
    EXPECT_EQ(assigned.position.z, 3.0f);
}

// Assignment takes over the values but not the map pointer when the left side is stored in a map.
// Otherwise the entry in map would end up pointing at other.
TEST(TargetMap, AssigningIntoAnEntryKeepsItsMap)
{
    TargetMap map;
    map.insert(named("A", 1));
    TargetMap other;
    other.insert(named("A", 5));
    Target* stored = map.findTarget("A");
    EXPECT_TRUE(stored->isEntryOfOwnerMap());
    {
        const Target update = *other.findTarget("A"); // points at `other`
        *stored = update;
    }
    EXPECT_EQ(stored->position.x, 5.0f);
    EXPECT_EQ(stored->ownerMap, &map);
    EXPECT_TRUE(stored->isEntryOfOwnerMap());
    // A free copy takes the other's map, as copies do.
    Target loose;
    loose = *stored;
    EXPECT_EQ(loose.ownerMap, &map);
    // loose has the same name and map pointer as the stored entry, so the answer has to depend on
    // which object is asked, not on those two fields.
    EXPECT_FALSE(loose.isEntryOfOwnerMap());
}

TEST(Target, UseFlagAndTrafficLights)
{
    Target t;
    t.trafficLight1 = 1;
    t.trafficLight2 = 2;
    EXPECT_EQ(targetTrafficLight(&t, 1), 1);
    EXPECT_EQ(targetTrafficLight(&t, 2), 2);
    // Only lights 1 and 2 exist. Another number gives -1, the same value as an unset light or a
    // null target.
    EXPECT_EQ(targetTrafficLight(&t, 3), -1);
    EXPECT_EQ(targetTrafficLight(nullptr, 1), -1);
    EXPECT_TRUE(setTargetUseForRegistration(&t, true));
    EXPECT_EQ(t.trafficLight1, 1); // setting leaves the lights alone
    // Taking a target out of registration also resets both lights to -1, so 1 and 2 from above are
    // lost.
    EXPECT_TRUE(setTargetUseForRegistration(&t, false));
    EXPECT_FALSE(t.useForRegistration);
    EXPECT_EQ(t.trafficLight1, -1);
    EXPECT_EQ(t.trafficLight2, -1);
    EXPECT_FALSE(setTargetUseForRegistration(nullptr, true));
}

TEST(TargetMap, InsertIsUniqueAndOwnsItsTargets)
{
    TargetMap map;
    EXPECT_TRUE(map.insert(named("B", 1)).second);
    // A second insert under a used name changes nothing: it returns the existing entry, whose x is
    // still 1 and not 2.
    const auto again = map.insert(named("B", 2));
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first->second.position.x, 1.0f);
    map.insert(named("A"));
    map.insert(named("a"));
    std::vector<std::string> keys;
    for (const auto& e : map) {
        keys.push_back(e.first);
        EXPECT_EQ(e.second.ownerMap, &map);
    }
    EXPECT_EQ(keys, (std::vector<std::string> { "A", "B", "a" })); // byte order
    // "AA" sorts after "A" and before "B", so the first key not below it is "B".
    EXPECT_EQ(map.lower_bound("AA")->first, "B");

    TargetMap copy(map);
    for (const auto& e : copy)
        EXPECT_EQ(e.second.ownerMap, &copy);
    TargetMap assigned;
    assigned = copy;
    // Copying, assigning and moving a map must each point the entries at their new container; an
    // entry left with the old pointer would look itself up in the wrong map. copy is not read
    // again after the move.
    TargetMap moved(std::move(copy));
    for (const auto& e : assigned)
        EXPECT_EQ(e.second.ownerMap, &assigned);
    for (const auto& e : moved)
        EXPECT_EQ(e.second.ownerMap, &moved);
    EXPECT_EQ(moved.size(), 3u);

    EXPECT_EQ(map.erase("A"), 1u);
    map.eraseRange(map.begin(), map.end());
    EXPECT_TRUE(map.empty());
}

// The marks are set on the stored entries, since a copied target starts unmarked. Clearing through
// "A" must also reach "B", which it can only find by way of the shared map.
TEST(TargetMap, MarksAreClearedForTheWholeSet)
{
    TargetMap map;
    map.insert(named("A"));
    map.insert(named("B"));
    for (auto& e : map)
        e.second.mark = true;
    map.findTarget("A")->clearMarksInSet();
    for (const auto& e : map)
        EXPECT_FALSE(e.second.mark);
}

// Renaming takes two steps: setName() changes the name inside the entry, then rekeyRenamedTarget()
// moves the entry to the matching key. Pointers to the entry are invalid after the second step, so
// the test looks it up again.
TEST(TargetMap, RenameIsRefusedForANameInUseAndRekeyedAfterwards)
{
    TargetMap map;
    map.insert(named("A", 1));
    map.insert(named("B", 2));
    Target* a = map.findTarget("A");
    EXPECT_FALSE(a->setName("B", false));
    EXPECT_EQ(a->name, "A");
    EXPECT_TRUE(a->setName("A", false)); // its own key is not another target's
    EXPECT_TRUE(a->setName("C", false));
    // The entry keeps its old key until it is re-keyed.
    EXPECT_TRUE(map.contains("A"));
    EXPECT_TRUE(a->rekeyRenamedTarget()); // a is gone now
    EXPECT_FALSE(map.contains("A"));
    ASSERT_NE(map.findTarget("C"), nullptr);
    EXPECT_EQ(map.findTarget("C")->position.x, 1.0f);
    EXPECT_EQ(map.findTarget("C")->ownerMap, &map);
    // Key and name already agree, so there is nothing to move and the result is false.
    EXPECT_FALSE(map.findTarget("C")->rekeyRenamedTarget());

    // force takes a name even when it is in use.
    EXPECT_TRUE(map.findTarget("B")->setName("C", true));

    // Without a map any name is taken.
    Target loose = named("L");
    EXPECT_TRUE(loose.setName("B", false));
    EXPECT_EQ(loose.name, "B");
    // A null name is refused even with force, which only overrides the check for a name in use.
    EXPECT_FALSE(loose.setName(nullptr, true));
}

TEST(TargetMap, RemoveFromOwnerErasesItsEntry)
{
    TargetMap map;
    map.insert(named("A"));
    map.insert(named("B"));
    map.findTarget("A")->removeFromOwner(); // destroys the entry it runs on
    EXPECT_FALSE(map.contains("A"));
    // A copy that points at the map removes the map's entry of its name.
    Target copy = *map.findTarget("B");
    // The lookup goes by name through the copied map pointer, so the stored "B" is erased while
    // copy itself lives on and can be called again.
    copy.removeFromOwner();
    EXPECT_TRUE(map.empty());
    // Nothing to erase: nothing happens.
    copy.removeFromOwner();
    // This target never had a map, unlike copy, whose map is merely empty by now.
    Target loose;
    loose.removeFromOwner();
}

TEST(Target, MenuWithoutBrowserOrSceneTree)
{
    // No hooks: a target under a (missing) scan node has no loaded scan.
    Target t;
    int flags[5] = {};
    t.setPopUpMenuFlags(flags);
    // A 1 greys the choice. Slots 0 and 1 match menu items 0 (stop using) and 1 (use), so a target
    // in use normally has slot 1 greyed.
    EXPECT_EQ(std::vector<int>(flags, flags + 5), (std::vector<int> { 1, 1, 1, 1, 0 }));
    // Under a parent entry only the current use choice is greyed.
    Target parent;
    // Declared after parent and so destroyed before it, which keeps the parent pointer valid for
    // the child's whole life.
    Target child;
    child.setParentEntry(&parent);
    int childFlags[5] = {};
    child.setPopUpMenuFlags(childFlags);
    EXPECT_EQ(std::vector<int>(childFlags, childFlags + 5), (std::vector<int> { 0, 1, 0, 0, 0 }));
    // The menu still changes the flag; there is nobody to tell.
    EXPECT_EQ(child.executeMenuItem(3, 0, 0), 1);
    EXPECT_FALSE(child.useForRegistration);
    EXPECT_EQ(child.executeMenuItem(8, 1, 0), 1);
    EXPECT_TRUE(child.useForRegistration);
    EXPECT_EQ(child.getMenuTableId(), 1);
}

TEST_F(InstalledHooks, MenuFlagsUnderAScanNode)
{
    // Survey points follow the use flag even with loaded set to false, as the second row shows,
    // while entity 115 without a loaded scan has both use choices greyed. Slot 4 is 1 only in the
    // two loaded scan rows.
    const struct {
        const char* what;
        qint32 entity;
        bool use;
        bool loaded;
        std::vector<int> flags;
    } cases[] = {
        { "survey point in use", 150, true, true, { 0, 1, 1, 1, 0 } },
        { "survey point not used", 151, false, false, { 1, 0, 1, 1, 0 } },
        { "loaded scan, in use", 115, true, true, { 0, 1, 0, 0, 1 } },
        { "loaded scan, not used", 115, false, true, { 1, 0, 0, 0, 1 } },
        { "scan not loaded", 115, true, false, { 1, 1, 1, 1, 0 } },
    };
    for (const auto& c : cases) {
        // Adds the row's description to a failure message, since the rows share one check.
        SCOPED_TRACE(c.what);
        Target t;
        t.setParentNode(node);
        t.entityType = c.entity;
        t.useForRegistration = c.use;
        hooks.loaded = c.loaded;
        int flags[5] = {};
        t.setPopUpMenuFlags(flags);
        EXPECT_EQ(std::vector<int>(flags, flags + 5), c.flags);
    }
}

TEST_F(InstalledHooks, MenuChoicesReachBrowserAndNode)
{
    TargetMap map;
    map.insert(named("T"));
    Target* t = map.findTarget("T");
    t->setParentNode(node);
    t->idItem();
    // Moves the light off its default of -1, so that the reset caused by menu item 0 can be seen.
    t->trafficLight1 = 0;
    hooks.calls.clear();

    EXPECT_EQ(t->executeMenuItem(3, 0, 0), 1);
    EXPECT_FALSE(t->useForRegistration);
    EXPECT_EQ(t->trafficLight1, -1);
    EXPECT_EQ(hooks.calls, (std::vector<std::string> { "icon 0", "refresh", "setTargetUse T 0" }));
    hooks.calls.clear();
    t->executeMenuItem(8, 1, 0);
    EXPECT_EQ(hooks.calls, (std::vector<std::string> { "icon 1", "refresh", "setTargetUse T 1" }));
    hooks.calls.clear();
    t->executeMenuItem(3, 3, 0);
    t->executeMenuItem(5, 2, 0); // other tables do nothing
    t->executeMenuItem(3, 7, 0);
    EXPECT_EQ(hooks.calls, (std::vector<std::string> { "rename" }));
    hooks.calls.clear();
    // t dangles after this call, so only the map and the log are checked.
    t->executeMenuItem(3, 2, 0); // the browser deletes the target
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(hooks.calls, (std::vector<std::string> { "delete", "destroyRow" }));
}

// The node hears of the rename from setName(), with the old name first. Re-keying must not report
// it again; it only asks for a row for the entry under its new key.
TEST_F(InstalledHooks, RenameUnderAScanNodeIsForwardedOnceAndRekeyMakesARow)
{
    TargetMap map;
    map.insert(named("OLD"));
    Target* t = map.findTarget("OLD");
    t->setParentNode(node);
    hooks.calls.clear();
    EXPECT_TRUE(t->setName("NEW", false));
    EXPECT_EQ(hooks.calls, (std::vector<std::string> { "renameScanTarget OLD NEW" }));
    hooks.calls.clear();
    EXPECT_TRUE(t->rekeyRenamedTarget());
    EXPECT_EQ(hooks.calls, (std::vector<std::string> { "createRow NEW" }));
    EXPECT_NE(map.findTarget("NEW")->listItem(), nullptr);
}

// Numbers come out with eight decimals whatever precision the caller set, and the orientation line
// appears only when the target has one.
TEST(Target, PrintLine)
{
    Target t("P", Vector3d(1, 2, 3), Vector3d(0, 0, 1), false);
    t.pixelX = 10.5f;
    t.pixelY = 20.25f;
    t.azimuth = 1.0f;
    t.elevation = 2.0f;
    t.targetType = 2;
    std::ostringstream out;
    out.precision(3);
    t.print(out);
    EXPECT_EQ(out.str(),
        "P 10.50000000 20.25000000 1.00000000 2.00000000 2 "
        "1.00000000,2.00000000,3.00000000\n"
        " 0.00000000,0.00000000,1.00000000");
    EXPECT_EQ(out.precision(), 3); // the caller's settings come back

    t.hasOrientation = false;
    std::ostringstream plain;
    t.print(plain);
    EXPECT_EQ(plain.str().back(), '\n');

    std::ostringstream failed;
    failed.setstate(std::ios::failbit);
    t.print(failed);
    // clear() resets the error state but not the text, so an empty string proves that nothing was
    // written while the stream was failed.
    failed.clear();
    EXPECT_EQ(failed.str(), "");
}

TEST(Target, DumpWritesToStandardOutput)
{
    Target t("D", Vector3d(1, 2, 3), Vector3d(0, 0, 1), false);
    // Capture has to begin before dump() runs; GetCapturedStdout() ends it and hands back the
    // text.
    testing::internal::CaptureStdout();
    t.dump();
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text,
        "   Name: D Use for Registration: 1\n"
        " X: 0.00000000 Y: 0.00000000 Azi 0.00000000 Ele 0.00000000 Orientation 0"
        "   Position: 1.00000000,2.00000000,3.00000000\n"
        "   Orientation: 0.00000000,0.00000000,1.00000000\n");
}

TEST(TargetUtilities, StripPath)
{
    // Both separators count, also mixed. A separator after a folder name leaves an empty tail,
    // while the two paths made only of separators keep one. In the source "\\\\" stands for two
    // backslashes.
    const struct {
        const char* path;
        const char* tail;
    } table[] = {
        { "C:\\scans\\site\\a.qjc", "a.qjc" },
        { "/data/scans/b.qjs", "b.qjs" },
        { "mixed/dir\\c.tgt", "c.tgt" },
        { "plain.qjc", "plain.qjc" },
        { "", "" },
        { "folder\\", "" },
        { "\\folder\\", "" },
        { "\\\\", "\\" },
        { "/", "/" },
    };
    for (const auto& row : table)
        EXPECT_STREQ(stripPath(row.path), row.tail) << row.path;
    // Three characters, so path + 3 is the terminating null. Comparing pointers shows that the
    // result is no copy and lives only as long as the path.
    const char* path = "a\\\\";
    EXPECT_EQ(stripPath(path), path + 3); // a pointer into the path
    EXPECT_STREQ(stripPath(nullptr), "");
}

TEST(TargetUtilities, RoundHalfUpAndRandomUnit)
{
    // Halves go towards plus infinity, so -2.5 becomes -2, where std::round would give -3.
    EXPECT_EQ(roundHalfUp(2.5), 3.0);
    EXPECT_EQ(roundHalfUp(-2.5), -2.0);
    EXPECT_EQ(roundHalfUp(2.49), 2.0);
    EXPECT_EQ(roundHalfUp(-0.51), -1.0);

    orvSrand(7);
    std::vector<int> raw;
    for (int i = 0; i < 50; ++i)
        raw.push_back(orvRand());
    // The same seed replays the same draws, so raw[i] is the number behind the i-th randomUnit().
    // This holds only while each call uses exactly one draw. Both bounds are included: 32767 gives
    // 1.0.
    orvSrand(7);
    for (int i = 0; i < 50; ++i) {
        const double u = randomUnit();
        EXPECT_DOUBLE_EQ(u, raw[size_t(i)] / 32767.0);
        EXPECT_GE(u, 0.0);
        EXPECT_LE(u, 1.0);
    }
}
