// The browser menus of annotations, folders and scan rows: what each hides
// by the entry's type, state and the store's mode, and the commands run
// through the shared file's refresh, change, save cycle, also when another
// user removed the annotation in the meantime.

#include "AnnotationFixture.h"
#include "support/DialogDriver.h"

#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationWindowHooks.h"
#include "options/RenameObjectPopUp.h"
#include "services/GlobalVariables.h"

#include <QFile>
#include <QInputDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Shared by the message recorder and the tests: each text shown is collected in order, and every
// question gets the same answer until a test changes it. SetUp assigns a fresh one, so each test
// starts with no texts and the answer 1.
struct MenuMessages {
    std::vector<std::string> texts;
    int answer = 1; // Yes
};

// The recorder is a free function with no fixture to write to, so the texts live in a static that
// it and the tests both reach.
MenuMessages& menuMessages()
{
    static MenuMessages messages;
    return messages;
}

// Installed in place of the message box, so a question returns at once with the prepared answer
// instead of waiting for a click. The second argument is not recorded.
int recordMenuMessage(const char* text, int)
{
    menuMessages().texts.emplace_back(text);
    return menuMessages().answer;
}

// The model view of the menus: scans loaded or not, and what was asked.
class MenuView : public FakeAnnotationView {
public:
    // The name alone gives the state: "loaded" is 1, "narrow" is 2 and anything else is 0. The
    // scan row test uses the three to reach each variant of the row's menu.
    int scanLoadState(threeDrawClass_c*, const std::string& name) override
    {
        return name == "loaded" ? 1 : name == "narrow" ? 2 : 0;
    }
    // The commands are only written down, and the load state does not follow them. One row can
    // therefore run Load, Unload and both views in turn, and the order in asked is the order of
    // the calls.
    void loadScan(threeDrawClass_c*, const std::string& name) override { asked.push_back("load " + name); }
    void unloadScan(threeDrawClass_c*, const std::string& name) override { asked.push_back("unload " + name); }
    void showScan(threeDrawClass_c*, const std::string& name, bool bubble) override
    {
        asked.push_back((bubble ? "bubble " : "2D ") + name);
    }
    void exportNodeList(threeDrawClass_c*) override { asked.emplace_back("export"); }
    std::vector<std::string> asked;
};

// The bubble windows' side: a measurement being placed.
class MenuWindows : public AnnotationWindowHooks {
public:
    // Keeps the label rather than the pointer, so the record can still be read after the
    // annotation is freed.
    void goTo(AnnotationScan& a) override { wentTo.push_back(a.label); }
    AnnotationScan* activeMeasurement() override { return measurement; }
    void measurementStored(AnnotationScan& a) override
    {
        // Only the very object being placed ends the placing. A test that finds measurement null
        // afterwards knows that the store handed back that object and not a copy.
        if (measurement == &a)
            measurement = nullptr;
        stored.push_back(a.label);
    }
    AnnotationScan* measurement = nullptr;
    std::vector<std::string> wentTo;
    std::vector<std::string> stored;
};

// The labels in list order, so a comparison also checks the order.
std::vector<std::string> menuLabels(const AnnotationStore& store)
{
    std::vector<std::string> out;
    for (const AnnotationScan* a : store.list())
        out.push_back(a->label);
    return out;
}

// Each test gets a shared file in its own temporary directory and one store open on it. Messages,
// window hooks and options are process-wide, so SetUp points them at the fixture and TearDown
// takes them back.
class AnnotationMenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("model.ano").toStdString();
        menuMessages() = MenuMessages();
        setAnnotationMessageFunction(&recordMenuMessage);
        setAnnotationWindowHooks(&windows);
        gv = &options;
        fake.store = &mine;
        // In these tests a successful open or refresh gives 7 and a successful save gives 8.
        ASSERT_EQ(mine.openFile(path), 7);
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so no global is left pointing at options
        // or windows once they are gone.
        gv = nullptr;
        setAnnotationWindowHooks(nullptr);
        setAnnotationMessageFunction(nullptr);
    }
    // An annotation added to the store through its cycle.
    AnnotationScan* add(int type, const std::string& label)
    {
        // The order matters: refresh takes the lock and reads in what others saved, append changes
        // the list, and save writes it and lets the lock go. The returned pointer holds only until
        // a later refresh finds the annotation missing from the file.
        bool changed = false;
        EXPECT_EQ(mine.refresh(&changed), 7);
        auto* a = new AnnotationScan();
        a->type = type;
        a->label = label;
        a->setView(fake.view());
        a->setStore(&mine);
        a->placement1.point = Vector3d(1, 2, 3);
        a->placement1.scanName = "loaded";
        mine.append(a);
        EXPECT_EQ(mine.save(), 8);
        return a;
    }
    // Another user's store removes the annotation from the shared file.
    void removedElsewhere(const std::string& label)
    {
        // A second store on the same path plays the other user. Its refresh needs the lock, so the
        // fixture's store must not be between its own refresh and save when this is called.
        AnnotationStore theirs(nullptr);
        ASSERT_EQ(theirs.openFile(path), 7);
        bool changed = false;
        ASSERT_EQ(theirs.refresh(&changed), 7);
        // Walks a copy of the list, because remove changes the list itself.
        for (AnnotationScan* a : std::vector<AnnotationScan*>(theirs.list().begin(), theirs.list().end()))
            if (a->label == label)
                theirs.remove(a);
        ASSERT_EQ(theirs.save(), 8);
    }
    std::string fileText() const
    {
        QFile file(QString::fromStdString(path));
        // Gives an empty string when the file cannot be opened.
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // The positions the entry leaves out of its menu of count items.
    static std::set<int> hidden(BrowserEntryBase& entry, int count)
    {
        // A flag that is not zero hides its position. Eight flags of 1,1,1,0,1,0,1,0 come back as
        // the set 0, 1, 2, 4, 6.
        std::vector<int> flags(static_cast<size_t>(count), 0);
        entry.setPopUpMenuFlags(flags.data());
        std::set<int> out;
        for (int i = 0; i < count; ++i)
            if (flags[static_cast<size_t>(i)])
                out.insert(i);
        return out;
    }

    QTemporaryDir dir;
    std::string path;
    GlobalVariables options;
    MenuView fake;
    MenuWindows windows;
    // Declared after fake because it is built with that view; members are destroyed in reverse
    // order, so the store goes first.
    AnnotationStore mine { fake.view() };
};

} // namespace

TEST_F(AnnotationMenusTest, EachEntryTypeHidesWhatDoesNotApplyToItsStateAndTheStoresMode)
{
    AnnotationScan* measurement = add(110, "Gap");
    AnnotationScan* tie = add(111, "TIE");
    mine.ensureMeasurementsFolder();
    AnnotationScan* folder = mine.getMeasurementsFolder();
    struct Case {
        const char* what;
        AnnotationScan* entry;
        bool shown;
        bool database;
        int count;
        std::set<int> hidden;
    };
    // Show is hidden for a shown entry and Hide for a hidden one, and Refresh appears only in
    // database mode. The folder in file mode thus loses Delete, Rename and Go To, then Show (4)
    // and Refresh (6). The tie-in's list has no Add Active, so its Show, Hide and Refresh each
    // stand one position earlier, at 3, 4 and 5.
    const Case cases[] = {
        // Delete, Rename, Go To, Add Active, Show, Hide, Refresh, Export.
        { "measurements folder", folder, true, false, 8, { 0, 1, 2, 4, 6 } },
        { "measurements folder, database", folder, false, true, 8, { 0, 1, 2, 5 } },
        { "measurement", measurement, true, false, 8, { 3, 4, 6 } },
        // Delete, Rename, Go To, Show, Hide, Refresh, Export.
        { "tie-in", tie, true, true, 7, { 3 } },
        { "hidden tie-in", tie, false, false, 7, { 4, 5 } },
    };
    for (const Case& c : cases) {
        // State and mode are set just before the flags are asked for, so the same three entries
        // serve all the cases.
        c.entry->shown = c.shown;
        options.annotationsInDatabase = c.database ? 1 : 0;
        EXPECT_EQ(hidden(*c.entry, c.count), c.hidden) << c.what;
    }
    // An entry of another type leaves the flags as they were.
    AnnotationScan other;
    other.type = 113;
    // Starts from 7 so that a 0 or a 1 written to any position would show.
    std::vector<int> flags(8, 7);
    other.setPopUpMenuFlags(flags.data());
    EXPECT_EQ(flags, std::vector<int>(8, 7));
}

TEST_F(AnnotationMenusTest, ScanRowsOfferLoadingByTheScansStateAndRemovalOnlyForTieIns)
{
    AnnotationScan* tie = add(111, "TIE");
    AnnotationScan* note = add(112, "Note");
    struct Case {
        const char* scan;
        AnnotationScan* owner;
        std::set<int> hidden;
    };
    // Load, Unload, View 2D, View Bubble, Remove scan from tie-in.
    const Case cases[] = {
        { "unloaded", tie, { 1, 2, 3 } },
        { "loaded", tie, { 0 } },
        { "narrow", tie, { 0, 3 } },
        { "loaded", note, { 0, 4 } },
        { "unloaded", nullptr, { 1, 2, 3 } },
    };
    for (const Case& c : cases) {
        AnnotationScanEntry row(c.scan, c.owner, fake.view());
        EXPECT_EQ(hidden(row, 5), c.hidden) << c.scan << " " << (c.owner ? c.owner->label : "none");
    }
    // Without a view the flags are left alone.
    AnnotationScanEntry alone("loaded", tie, nullptr);
    std::vector<int> flags(5, 7);
    alone.setPopUpMenuFlags(flags.data());
    EXPECT_EQ(flags, std::vector<int>(5, 7));

    AnnotationScanEntry row("loaded", tie, fake.view());
    // Scan rows answer to list 7. The call with list 6 also returns 1, so the return value does
    // not tell whether a command ran; the four entries in asked do.
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(row.executeMenuItem(7, index, 0), 1);
    EXPECT_EQ(row.executeMenuItem(6, 0, 0), 1);
    EXPECT_EQ(fake.asked, (std::vector<std::string> { "load loaded", "unload loaded", "2D loaded", "bubble loaded" }));
}

TEST_F(AnnotationMenusTest, DeleteAsksRemovesAndStoresAndANoChangesNothing)
{
    add(112, "Keep");
    AnnotationScan* gone = add(112, "Gone");
    // Refusing comes first: the question is asked once, and the list keeps both annotations.
    menuMessages().answer = 0;
    gone->executeMenuItem(6, 0, 0);
    EXPECT_EQ(menuLabels(mine), (std::vector<std::string> { "Keep", "Gone" }));
    ASSERT_EQ(menuMessages().texts.size(), 1u);
    EXPECT_EQ(menuMessages().texts[0], "Are you sure you wish to\ndelete 'Gone'?");

    menuMessages().answer = 1;
    gone->executeMenuItem(6, 0, 0);
    EXPECT_EQ(menuLabels(mine), std::vector<std::string> { "Keep" });
    EXPECT_FALSE(mine.holdsLock());
    // The file must equal the store's own text, which shows that the deletion was saved and not
    // only made in memory.
    EXPECT_EQ(fileText(), mine.fileText());
    EXPECT_EQ(fileText().find("Gone"), std::string::npos);

    // A folder is never deleted.
    mine.ensureMeasurementsFolder();
    // Cleared first, so that even a question asked about the folder would be noticed.
    menuMessages().texts.clear();
    mine.getMeasurementsFolder()->deleteAnnotation();
    EXPECT_TRUE(menuMessages().texts.empty());
}

TEST_F(AnnotationMenusTest, AnAnnotationAnotherUserRemovedIsReportedGoneAndNothingElseChanges)
{
    add(111, "Keep");
    struct Case {
        const char* what;
        std::function<void(AnnotationScan*)> command;
    };
    const Case cases[] = {
        { "delete", [](AnnotationScan* a) { a->executeMenuItem(5, 0, 0); } },
        { "rename", [](AnnotationScan* a) { a->executeMenuItem(5, 1, 0); } },
        { "remove scan", [this](AnnotationScan* a) {
             // The scan is added to the object in memory only, with no save after it, so that
             // there is a row whose removal can be asked for.
             a->addScan("loaded", true, new AnnotationScanEntry("loaded", a, fake.view()));
             a->findScanEntry("loaded")->removeScanFromOwner();
         } },
    };
    for (const Case& c : cases) {
        // A new one for each command, since the one before was freed. After the command runs,
        // doomed must not be used again.
        AnnotationScan* doomed = add(111, "Doomed");
        removedElsewhere("Doomed");
        menuMessages().texts.clear();
        // The refresh of the command reloads the file and frees the object
        // the command was chosen on.
        c.command(doomed);
        // The last message is compared because a command may ask something first, as delete does
        // with its confirmation.
        EXPECT_EQ(menuMessages().texts.back(), "This annotation no longer exists.") << c.what;
        EXPECT_EQ(menuLabels(mine), std::vector<std::string> { "Keep" }) << c.what;
        EXPECT_FALSE(mine.holdsLock()) << c.what;
    }
}

TEST_F(AnnotationMenusTest, RenameStoresTheNewLabelAndACancelledPromptStillSaves)
{
    AnnotationScan* a = add(112, "Old");
    // The driver is given its steps before the menu command, because the prompt opens and is
    // answered inside that call.
    dialogdriver::Driver<RenameObjectPopUp>::run({ [](RenameObjectPopUp* d) { d->reject(); } });
    a->executeMenuItem(6, 1, 0);
    EXPECT_EQ(a->label, "Old");
    EXPECT_FALSE(mine.holdsLock()) << "the cancelled rename saved and let the lock go";

    dialogdriver::Driver<RenameObjectPopUp>::run({ [](RenameObjectPopUp* d) {
        d->setText("New");
        d->accept();
    } });
    a->executeMenuItem(6, 1, 0);
    EXPECT_EQ(a->label, "New");
    EXPECT_FALSE(mine.holdsLock());
    EXPECT_NE(fileText().find("New"), std::string::npos);
}

TEST_F(AnnotationMenusTest, ShowHideGoToAndExportRunByTheirPositionInEachList)
{
    AnnotationScan* measurement = add(110, "Gap");
    AnnotationScan* tie = add(111, "TIE");
    // The same position means different things in the two lists: 4 is Show for a measurement in
    // list 4 but Hide for a tie-in in list 5, because Add Active takes position 3 of the
    // measurement's list.
    measurement->executeMenuItem(4, 5, 0);
    EXPECT_FALSE(measurement->shown);
    measurement->executeMenuItem(4, 4, 0);
    EXPECT_TRUE(measurement->shown);
    tie->executeMenuItem(5, 4, 0);
    EXPECT_FALSE(tie->shown);
    tie->executeMenuItem(5, 3, 0);
    EXPECT_TRUE(tie->shown);
    measurement->executeMenuItem(4, 2, 0);
    tie->executeMenuItem(5, 2, 0);
    // A null annotation is passed over, so wentTo still holds just the two labels.
    goToAnnotation(nullptr);
    EXPECT_EQ(windows.wentTo, (std::vector<std::string> { "Gap", "TIE" }));
    measurement->executeMenuItem(4, 7, 0);
    tie->executeMenuItem(5, 6, 0);
    exportNodesOf(nullptr);
    EXPECT_EQ(fake.asked, (std::vector<std::string> { "export", "export" }));
    // Another list, or a position past its end, does nothing.
    EXPECT_EQ(tie->executeMenuItem(7, 4, 0), 1);
    // The tie-in's list has seven items, 0 to 6, so 7 is the first position past its end.
    EXPECT_EQ(tie->executeMenuItem(5, 7, 0), 1);
    EXPECT_TRUE(tie->shown);
}

TEST_F(AnnotationMenusTest, TheActiveMeasurementIsStoredUnderALabelNotYetInUse)
{
    add(110, "Taken");
    mine.ensureMeasurementsFolder();
    AnnotationScan* folder = mine.getMeasurementsFolder();

    // Nothing being placed: the store is saved and nothing asked.
    folder->executeMenuItem(4, 3, 0);
    EXPECT_FALSE(mine.holdsLock());

    // Not appended to the store here: the folder's Add Active command does that once it has a
    // label.
    auto* placing = new AnnotationScan();
    placing->type = 110;
    placing->setView(fake.view());
    windows.measurement = placing;
    using Dialog = QInputDialog;
    // One step for each prompt, in order: "Taken" is refused and brings the prompt up again, then
    // "Fresh" is accepted.
    dialogdriver::Driver<Dialog>::run({ [](Dialog* d) {
                                           d->setTextValue("Taken");
                                           d->accept();
                                       },
        [](Dialog* d) {
            d->setTextValue("Fresh");
            d->accept();
        } });
    folder->executeMenuItem(4, 3, 0);
    EXPECT_EQ(menuMessages().texts.back(), "That label is already in use for a measurement.");
    EXPECT_EQ(menuLabels(mine), (std::vector<std::string> { "Taken", "Fresh" }));
    // A single entry shows that the hook ran for the accepted label and not for the refused one.
    EXPECT_EQ(windows.stored, std::vector<std::string> { "Fresh" });
    EXPECT_EQ(windows.measurement, nullptr);
    EXPECT_FALSE(mine.holdsLock());
    EXPECT_NE(fileText().find("Fresh"), std::string::npos);
}

// A label another annotation of the same kind and category has is refused
// with the kind's message and asked for again: a tie-in renamed onto
// another's label would make two tie-ins of one, with two objects of one
// name in the model.
TEST_F(AnnotationMenusTest, RenameRefusesALabelInUseAndAsksAgain)
{
    struct Case {
        int type;
        const char* message;
    };
    const Case cases[] = {
        { 111, "That label is already in use for a tie-in." },
        { 110, "That label is already in use for a measurement." },
        { 112, "That label is already in use for an annotation." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The type number keeps the labels of the three rounds apart, as all of them share one
        // store: "Taken 111" and "Mine 111", then "Taken 110" and so on.
        const std::string taken = "Taken " + std::to_string(c.type);
        add(c.type, taken);
        AnnotationScan* a = add(c.type, "Mine " + std::to_string(c.type));
        menuMessages().texts.clear();
        dialogdriver::Driver<RenameObjectPopUp>::run({ [&](RenameObjectPopUp* d) {
                                                          d->setText(taken);
                                                          d->accept();
                                                      },
            [](RenameObjectPopUp* d) {
                // Each round ends on this same label. It is accepted again for the next type,
                // because a label need only be unique within its kind.
                d->setText("Grüe 配管");
                d->accept();
            } });
        // The list number picks the command here, so list 6 renames a tie-in or a measurement too,
        // while the refusal follows the annotation's own type.
        a->executeMenuItem(6, 1, 0);
        // Comparing the whole list shows that there was one refusal and that the second label
        // brought no message.
        EXPECT_EQ(menuMessages().texts, std::vector<std::string> { c.message });
        EXPECT_EQ(a->label, "Grüe 配管");
        EXPECT_FALSE(mine.holdsLock());
        EXPECT_NE(fileText().find("\nLabel,Grüe 配管\n"), std::string::npos);
    }
}
