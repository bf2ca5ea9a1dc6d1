// The report viewer on small reports: the colours of displacements against
// the tolerance (by range when the report says so), the climb of colours to
// the ancestors, the tolerance edit and a report that cannot be read.

#include "RegistrationScene.h"

#include "registration/ReportDisplay.h"
#include "services/numbers/NumberField.h"
#include "support/TypeKeys.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <functional>

namespace {

// One target of a generated report. Cases list the fields in order and may stop early, so { "T1",
// 0.004 } has a range and { "T1", 0.015, false } has none.
struct ReportTarget {
    const char* name;
    double displacement; // < 0: no counterpart (no displacement written)
    bool withRange = true; // targetPositionLocal 25 m from the scanner
};

// Builds a report of one viewpoint with one image, the targets following in the order given. A
// null tolerance leaves the element out; a text goes in as it stands, so it can carry the "_0" or
// "_1" suffix.
std::string reportFileText(const char* tolerance, const std::vector<ReportTarget>& targets)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<model\n   xmlns = \"Modeller\"\n"
                      "   xmlns:Model = \"Modeller/model\"\n   numViewpoints=\"1\">\n"
                      "   <Model:filename>plant.ovr</Model:filename>\n";
    if (tolerance)
        out += std::string("   <tolerance units=\"metres\">") + tolerance + "</tolerance>\n";
    out += "   <viewpoint index = \"2\">\n      <Viewpoint:name>site1</Viewpoint:name>\n"
           "      <image scannerID = \"7\">\n         <Image:filename>scan1.qjc</Image:filename>\n";
    for (const ReportTarget& t : targets) {
        out += "         <target index = \"0\"";
        // The three coordinates give the range: sqrt(15 * 15 + 20 * 20 + 0) = 25.
        if (t.withRange)
            out += "\n         targetPositionLocal = \"15.000\t20.000\t0.000\"";
        out += ">\n            <Target:name>" + std::string(t.name) + "</Target:name>\n";
        // Zero is still a match and gets written, so { "T2", 0.0 } counts as a perfect target, not
        // as one without a counterpart.
        if (t.displacement >= 0) {
            // The vector lies along x, so its length equals the resultant distance. std::to_string
            // writes six decimals: 0.004 becomes 0.004000.
            const std::string d = std::to_string(t.displacement);
            out += "            <resultantDistance>" + d + "</resultantDistance>\n            <displacementVector>\n"
                + "               <Target:x>" + d + "</Target:x>\n               <Target:y>0.0</Target:y>\n"
                + "               <Target:z>0.0</Target:z>\n            </displacementVector>\n";
        }
        out += "         </target>\n";
    }
    out += "      </image>\n   </viewpoint>\n</model>\n";
    return out;
}

enum class ReportColour { None, Green, Orange, Red, Blue };

// Turns the item's flags into one colour, the worst first, since several may be set at once. An
// image that is both near the tolerance and partly matched is Orange; Blue shows just when none of
// the three verdicts is set. A null item gives None, so a node that was not found fails the
// comparison instead of crashing.
ReportColour reportColourOf(const ReportItem* item)
{
    if (!item)
        return ReportColour::None;
    if (item->beyondTolerance)
        return ReportColour::Red;
    if (item->nearTolerance)
        return ReportColour::Orange;
    if (item->withinTolerance)
        return ReportColour::Green;
    if (item->partlyMatched)
        return ReportColour::Blue;
    return ReportColour::None;
}

class ReportDisplayGuiTest : public ::testing::Test {
protected:
    // Writes the text to report.ovr in the fixture's directory and builds a display on it, which
    // reads the file while being constructed. A later call in the same test overwrites the file.
    // The check on opening is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<ReportDisplay> open(const std::string& text, double defaultTolerance = 0.003)
    {
        const QString path = dir.filePath(QStringLiteral("report.ovr"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), qint64(text.size()));
        // Closing flushes the buffered bytes, so the display finds the whole report on disk.
        file.close();
        return std::make_unique<ReportDisplay>(
            Qt::Horizontal, nullptr, "", path.toStdString(), defaultTolerance, false);
    }
    // The item under Model > Viewpoint > Image at these child indices.
    static ReportItem* at(ReportView* view, std::initializer_list<int> path)
    {
        // Each index goes one level down from the root. An index out of range gives null, which is
        // carried to the end and returned, and an empty path would give the root itself.
        QTreeWidgetItem* item = view->topLevelItem(0);
        for (int i : path)
            item = item ? item->child(i) : nullptr;
        return dynamic_cast<ReportItem*>(item);
    }
    // Model's children: filename has no node; 0 Tolerance (when written),
    // then the viewpoint.
    static ReportItem* image(ReportView* view, bool withTolerance = true)
    {
        // Without a Tolerance node the viewpoint moves up from child 1 to child 0, so the flag has
        // to agree with the report that was written.
        return at(view, { withTolerance ? 1 : 0, 0 });
    }
    // The displacement is the first child of its target node. A null image is allowed, but the
    // target index must exist under the image.
    static ReportItem* displacementOf(ReportItem* image, int target)
    {
        return image ? dynamic_cast<ReportItem*>(image->child(target)->child(0)) : nullptr;
    }

    // Each test gets its own directory, which is removed together with the fixture.
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReportDisplayGuiTest, DisplacementsAreColouredAgainstTheTolerance)
{
    struct ColourCase {
        const char* name;
        const char* tolerance;
        ReportTarget target;
        ReportColour colour;
    };
    // The suffix chooses the rule: at 25 m, 0.02 against 0.01 is Red by distance ("_0") and Green
    // by angle ("_1"). This fits a tolerance that holds at 10 m and grows with the range, as 0.01
    // * 25 / 10 = 0.025 is above 0.02. By distance, Orange starts above the tolerance and Red at
    // twice its size.
    const ColourCase cases[] = {
        { "25 m away, by angle", "0.01_1", { "T1", 0.004 }, ReportColour::Green },
        { "25 m away, by distance", "0.01_0", { "T1", 0.004 }, ReportColour::Green },
        { "1.5 times the tolerance", "0.01_0", { "T1", 0.015 }, ReportColour::Orange },
        { "twice the tolerance", "0.01_0", { "T1", 0.02 }, ReportColour::Red },
        { "by angle but no range given: 10 m, by distance", "0.01_1", { "T1", 0.015, false }, ReportColour::Orange },
        { "twice the tolerance but 25 m away, by angle", "0.01_1", { "T1", 0.02 }, ReportColour::Green },
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two exact targets go with the one under test, so the image has three matches; the next
        // test shows that two are too few for an image.
        std::vector<ReportTarget> targets { c.target, { "T2", 0.0 }, { "T3", 0.0 } };
        auto display = open(reportFileText(c.tolerance, targets));
        ASSERT_TRUE(display->readProblem().isEmpty()) << display->readProblem().toStdString();
        for (ReportView* view : { display->getLeftView(), display->getRightView() })
            EXPECT_EQ(reportColourOf(displacementOf(image(view), 0)), c.colour);
    }
}

TEST_F(ReportDisplayGuiTest, ImagesAndTheirAncestorsShowTheWorstOfTheirTargets)
{
    auto display = open(reportFileText("0.01_0", { { "T1", 0.001 }, { "T2", 0.002 } }));
    ReportView* view = display->getLeftView();
    // Two matched targets are too few, however good they are.
    EXPECT_EQ(reportColourOf(displacementOf(image(view), 0)), ReportColour::Green);
    // The verdict on the image comes from the count and not from the displacements, and it climbs
    // through the viewpoint to the model.
    EXPECT_EQ(reportColourOf(image(view)), ReportColour::Red);
    EXPECT_EQ(reportColourOf(at(view, { 1 })), ReportColour::Red);
    EXPECT_TRUE(dynamic_cast<ReportItem*>(view->topLevelItem(0))->beyondTolerance);

    // Now three targets match, and the worst of them, 0.015 against 0.01, makes the image Orange.
    // T4 has no counterpart and just sets partlyMatched, which is checked on its own because
    // Orange hides it in reportColourOf.
    display = open(reportFileText("0.01_0", { { "T1", 0.001 }, { "T2", 0.002 }, { "T3", 0.015 }, { "T4", -1 } }));
    // The old panes went with the old display, so the view has to be fetched again before it is
    // used.
    view = display->getLeftView();
    EXPECT_EQ(reportColourOf(image(view)), ReportColour::Orange);
    EXPECT_TRUE(image(view)->partlyMatched);
    // Column 1 holds a node's value; the tolerance is shown as written, suffix included.
    EXPECT_EQ(image(view)->text(1), QStringLiteral("scan1.qjc"));
    EXPECT_EQ(at(view, { 1 })->text(1), QStringLiteral("site1"));
    EXPECT_EQ(at(view, { 0 })->text(1), QStringLiteral("0.01_0"));
    // Both panes number their nodes alike.
    EXPECT_EQ(image(view)->itemId, image(display->getRightView())->itemId);
}

TEST_F(ReportDisplayGuiTest, EditingTheToleranceColoursEveryNodeAgain)
{
    auto display = open(reportFileText("0.01_0", { { "T1", 0.004 }, { "T2", 0.015 }, { "T3", 0.02 } }));
    // Reads the right pane although the edits below are made in the left one, so a matching result
    // also shows that an edit reaches both panes. The items are looked up again on each call.
    auto colours = [&] {
        std::vector<ReportColour> out;
        for (int t = 0; t < 3; ++t)
            out.push_back(reportColourOf(displacementOf(image(display->getRightView()), t)));
        return out;
    };
    ASSERT_EQ(colours(), (std::vector<ReportColour> { ReportColour::Green, ReportColour::Orange, ReportColour::Red }));
    QTreeWidgetItem* tolerance = at(display->getLeftView(), { 0 });
    // Qt opens a cell editor just for items with this flag. The setText calls below would work
    // without it, so it is checked by itself.
    ASSERT_TRUE(tolerance->flags() & Qt::ItemIsEditable);

    // A tolerance is a size: what is not one is refused saying why, the
    // colours and the value shown stay those in force. 2.5.1 is no number
    // (never 2.5), a full-width 5 is 5 (never 0), and an empty text none.
    struct EditCase {
        const char* text;
        std::vector<ReportColour> colours;
        const char* said; // the box's text, "" for none
        const char* shown;
    };
    // The order matters: a refused edit is expected to leave the result of the row before it. With
    // 0.012, 0.02 is Orange because it is below 0.024; with 0.003, 0.004 is Orange and 0.015 is
    // Red because it is past 0.006. The texts carry no suffix, and the targets at 25 m are still
    // judged by distance. An accepted text stays as entered, so "1e-2" is not rewritten as 0.01.
    const EditCase edits[] = {
        { "0.05", { ReportColour::Green, ReportColour::Green, ReportColour::Green }, "", "0.05" },
        { "0.012", { ReportColour::Green, ReportColour::Orange, ReportColour::Orange }, "", "0.012" },
        { "0.003", { ReportColour::Orange, ReportColour::Red, ReportColour::Red }, "", "0.003" },
        { "-1", { ReportColour::Orange, ReportColour::Red, ReportColour::Red },
            "Invalid tolerance value: Tolerance must be above 0 m: -1 was not taken.", "0.003" },
        { "1e-2", { ReportColour::Green, ReportColour::Orange, ReportColour::Red }, "", "1e-2" },
        { "0.5.1", { ReportColour::Green, ReportColour::Orange, ReportColour::Red },
            "Invalid tolerance value: Tolerance was not taken: \"0.5.1\" cannot be read as a number.", "1e-2" },
        { "", { ReportColour::Green, ReportColour::Orange, ReportColour::Red },
            "Invalid tolerance value: Tolerance was not taken: no number was given.", "1e-2" },
        { "\uff15", { ReportColour::Green, ReportColour::Green, ReportColour::Green }, "", "\uff15" },
    };
    for (const EditCase& e : edits) {
        SCOPED_TRACE(e.text);
        // Has to exist before the edit, since the box comes up inside setText. A new one for each
        // row starts with no texts.
        MessageBoxAnswers answers;
        tolerance->setText(1, QString::fromUtf8(e.text));
        EXPECT_EQ(colours(), e.colours);
        // A row without a message expects an empty list, so an unexpected box fails the test too.
        EXPECT_EQ(answers.texts, *e.said ? std::vector<std::string> { e.said } : std::vector<std::string> {});
        EXPECT_EQ(tolerance->text(1).toStdString(), e.shown);
    }
}

// The tolerance typed into its cell as a user types it, through the guard:
// a full-width 5 is 5, 2.5.1 is refused naming what was typed.
TEST_F(ReportDisplayGuiTest, AToleranceTypedIntoItsCellIsTheNumberMeantOrSaysWhyNot)
{
    auto display = open(reportFileText("0.01_0", { { "T1", 0.004 }, { "T2", 0.015 }, { "T3", 0.02 } }));
    ReportView* view = display->getLeftView();
    QTreeWidgetItem* tolerance = at(view, { 0 });
    // The keys go to a real editor widget inside the view, so the window is shown first.
    display->show();
    // Here the guard changes the text while it is typed: the full-width 5 ends up as "5" and the
    // comma as a point, where setText above kept the text as given. The third target is 0.02 m
    // off: Green against 5, Orange against 0.015 because it is below 0.03. The last two rows are
    // refused and keep 0.015.
    const struct {
        const char* keys;
        const char* shown;
        ReportColour third;
        const char* said;
    } cases[] = {
        { "\uff15", "5", ReportColour::Green, "" },
        { "0,015", "0.015", ReportColour::Orange, "" },
        { "2.5.1", "0.015", ReportColour::Orange,
            "Invalid tolerance value: Tolerance was not taken: \"2.5.1\" was typed, and \".\" cannot be part of the "
            "number; the field shows \"2.51\"." },
        { "0", "0.015", ReportColour::Orange, "Invalid tolerance value: Tolerance must be above 0 m: 0 was not taken." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        view->editItem(tolerance, 1);
        QLineEdit* edit = nullptr;
        // An open editor is what indexWidget returns for its cell. This is an ASSERT because the
        // pointer is used right after.
        ASSERT_TRUE(orvtest::waitFor([&] {
            edit = qobject_cast<QLineEdit*>(view->indexWidget(view->indexFromItem(tolerance, 1)));
            return edit != nullptr;
        }));
        EXPECT_TRUE(isGuardedNumberInput(edit));
        MessageBoxAnswers answers;
        // The editor opens with the old value; selecting it makes the first key replace it instead
        // of adding to it.
        edit->selectAll();
        orvtest::typeKeys(edit, QString::fromUtf8(c.keys));
        QTest::keyClick(edit, Qt::Key_Return);
        // Return commits the text and closes the editor. Without waiting for it to go, the next
        // round could pick up the old editor.
        EXPECT_TRUE(orvtest::waitFor([&] { return !view->indexWidget(view->indexFromItem(tolerance, 1)); }));
        EXPECT_EQ(tolerance->text(1).toStdString(), c.shown);
        EXPECT_EQ(reportColourOf(displacementOf(image(view), 2)), c.third);
        EXPECT_EQ(answers.texts, *c.said ? std::vector<std::string> { c.said } : std::vector<std::string> {});
    }
}

TEST_F(ReportDisplayGuiTest, AReportWithoutAToleranceIsJudgedByTheViewsThreshold)
{
    // The fallback of 0.01 makes 0.015 Orange. The usual default of 0.003 would make it Red, so
    // the colour shows which threshold was used.
    auto display = open(reportFileText(nullptr, { { "T1", 0.015 }, { "T2", 0.0 }, { "T3", 0.0 } }), 0.01);
    EXPECT_DOUBLE_EQ(display->getTolerance(), 0.01);
    EXPECT_EQ(reportColourOf(displacementOf(image(display->getLeftView(), false), 0)), ReportColour::Orange);
}

TEST_F(ReportDisplayGuiTest, AReportThatCannotBeReadSaysSo)
{
    // The display is built through a function so that this happens inside the loop, after the
    // message box handler is in place.
    struct BadCase {
        const char* name;
        std::function<std::unique_ptr<ReportDisplay>()> open;
    };
    const BadCase cases[] = {
        { "cut short", [&] { return open("<?xml version=\"1.0\"?>\n<model>\n   <viewpoint index = \"2\">\n"); } },
        { "not XML", [&] { return open("PK\x03\x04 a zip file"); } },
        { "missing",
            [&] {
                // Does not go through the fixture's open, which would create the file first.
                return std::make_unique<ReportDisplay>(
                    Qt::Horizontal, nullptr, "", dir.filePath(QStringLiteral("none.ovr")).toStdString(), 0.003, false);
            } },
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxAnswers answers;
        auto display = c.open();
        EXPECT_FALSE(display->readProblem().isEmpty());
        // Exactly one box is expected for a failed read; the ASSERT also protects the access to
        // texts[0].
        ASSERT_EQ(answers.texts.size(), 1u);
        EXPECT_NE(answers.texts[0].find("could not be read"), std::string::npos) << answers.texts[0];
    }
}

TEST_F(ReportDisplayGuiTest, TheDetailsOfANodeAreReadableEachOnItsLine)
{
    auto display = open(reportFileText("0.01_1", { { "T1", 0.004 } }));
    display->show();
    // Lets the layout run, so the widths measured below are those of the shown window.
    QApplication::processEvents();
    QTextEdit* details = display->getDetailsPane();
    ASSERT_NE(details, nullptr);
    // Measured in the pane's own font, so the limit follows the font of the machine the test runs
    // on.
    const int nameWidth = details->fontMetrics().horizontalAdvance(QStringLiteral("targetPositionLocal"));
    EXPECT_GE(details->viewport()->width(), nameWidth) << "a detail's name is read without scrolling";
    EXPECT_GE(display->getLeftView()->width(), 200);

    ReportView* left = display->getLeftView();
    // Viewpoint 1 after the tolerance, its first image, and that image's first target.
    ReportItem* target = at(left, { 1, 0, 0 });
    ASSERT_NE(target, nullptr);
    // showDetails takes no argument and describes the current item, so the target has to be made
    // current first.
    left->setCurrentItem(target);
    left->showDetails();
    QApplication::processEvents();
    EXPECT_TRUE(details->toPlainText().contains(QStringLiteral("targetPositionLocal\t")))
        << details->toPlainText().toStdString();
    // One attribute to a line, however long it is: nothing wraps.
    for (QTextBlock block = details->document()->begin(); block.isValid(); block = block.next()) {
        // Empty blocks are skipped. A wrapped attribute would have a line count of 2 or more in
        // its block's layout.
        if (block.layout() && !block.text().isEmpty()) {
            EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();
        }
    }
}
