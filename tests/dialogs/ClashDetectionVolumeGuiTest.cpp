// The clash-detection volume window: typed, stepped and picked corners, the
// grain size, and the three ways it ends its caller's wait.
#include "dialogs/ClashDetectionVolumePopUp.h"

#include "options/OptionsFixture.h"
#include "services/NestedLoop.h"
#include "support/DialogDriver.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

using dialogdriver::Driver;

namespace {

// Both arguments must have the same vector type, since V is deduced from each. The EXPECT macros
// do not stop the test, so a mismatch on several axes is reported axis by axis.
template <class V> void clashExpect(const V& expected, const V& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-6);
    EXPECT_NEAR(expected.y, actual.y, 1e-6);
    EXPECT_NEAR(expected.z, actual.z, 1e-6);
}

using ClashPopUp = ClashDetectionVolumePopUp;

// Stands in for the view behind the record: the callbacks receive its address as their void*
// context and count themselves here. pickAnswer chooses whether a pick succeeds and hands out the
// point in picked.
struct ClashViewCalls {
    int updates = 0;
    int clears = 0;
    int picks = 0;
    bool pickAnswer = true;
    // Each coordinate lies above the fixture's lower corner (-1, -2, -3), so applying it as the
    // maximum swaps no axis. The values are also exact in float and in four decimals.
    Vector3d picked { 2.5, -1.25, 0.75 };
};

// Works through key events, so the field counts the text as modified by the user, which setText
// would not do. Emptying the field first means an empty text leaves it blank. No Return is sent:
// the number stays pending until the caller commits it.
void clashTypeInto(QLineEdit* field, const char* text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromLatin1(text));
}

class ClashPopUpTest : public ::testing::Test {
protected:
    // Also called from inside a test to restore the record between cases. It does not reset the
    // counters in calls.
    void SetUp() override
    {
        record = ClashVolumeParameters();
        record.lower = Vector3f(-1, -2, -3);
        record.upper = Vector3f(1, 2, 3);
        record.cellSize = 0.1f;
        // The record keeps a plain pointer, so tests reset calls by assigning to it in place,
        // which leaves this address valid.
        record.viewContext = &calls;
        record.updateCallback = [](void* v) { ++static_cast<ClashViewCalls*>(v)->updates; };
        record.clearCallback = [](void* v) { ++static_cast<ClashViewCalls*>(v)->clears; };
        record.pickCallback = [](void* v, Vector3d& p) {
            auto* c = static_cast<ClashViewCalls*>(v);
            ++c->picks;
            // A refused pick leaves the caller's point untouched.
            if (c->pickAnswer)
                p = c->picked;
            return c->pickAnswer;
        };
    }

    // Shows the window on the record, lets the steps act, and waits as the
    // view's command does; the exit code the record holds then.
    int run(std::vector<Driver<ClashPopUp>::Step> steps)
    {
        // The steps are handed over before the window is shown because enterLoop blocks until one
        // of them ends the wait.
        Driver<ClashPopUp>::run(std::move(steps));
        EXPECT_EQ(0, showClashDetectionVolumePopUp(record));
        NestedLoop::enterLoop();
        // The window is hidden, not destroyed, when the wait ends. The same window serves the next
        // show, so whatever it does not reload carries over.
        EXPECT_FALSE(clashDetectionVolumePopUp()->isVisible());
        return record.exitCode;
    }

    OptionsFixture options;
    // Declared before record, so it is destroyed after the record that points to it.
    ClashViewCalls calls;
    ClashVolumeParameters record;
};

} // namespace

TEST(ClashVolumeParameters, StartsAsAUnitBoxOfFineGrain)
{
    const ClashVolumeParameters fresh;
    clashExpect(Vector3f(0, 0, 0), fresh.lower);
    clashExpect(Vector3f(1, 1, 1), fresh.upper);
    EXPECT_FLOAT_EQ(fresh.cellSize, 0.02f);
    EXPECT_EQ(fresh.viewContext, nullptr);
    EXPECT_EQ(fresh.updateCallback, nullptr);
    EXPECT_EQ(fresh.pickCallback, nullptr);
}

TEST_F(ClashPopUpTest, ShowsTheRecordAndEndsTheWaitByEachButton)
{
    const struct {
        const char* what;
        // A pointer to member, because the window the button belongs to is only known once the
        // step runs.
        QPushButton* ClashPopUp::*button;
        int exitCode;
        int clears;
    } endings[] = {
        { "Process", &ClashPopUp::buttonProcess, 1, 0 },
        { "Clear", &ClashPopUp::buttonClear, 2, 1 },
        { "Cancel", &ClashPopUp::buttonCancel, 3, 0 },
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.what);
        calls = ClashViewCalls();
        const int code = run({ [&](ClashPopUp* d) {
            EXPECT_EQ(d->windowTitle(), "Clash Detection Volume Clipping");
            EXPECT_EQ(d->objectName(), "ClashDetectionVolumePopUp");
            EXPECT_FALSE(d->isModal());
            // The first index is the corner, 0 for the minimum and 1 for the maximum; the second
            // is the axis. So [1][2] is the upper z, 3.
            EXPECT_EQ(d->cornerInputs[0][0]->text(), "-1.0000");
            EXPECT_EQ(d->cornerInputs[1][2]->text(), "3.0000");
            EXPECT_EQ(d->grainSizeTextField->text(), "0.1000");
            EXPECT_FALSE(d->autoCheckBox->isChecked());
            // Left checked on purpose: the next ending expects the box unchecked again, and the
            // zero update count below shows that checking it does not redraw by itself.
            d->autoCheckBox->setChecked(true);
            QTest::mouseClick(d->*ending.button, Qt::LeftButton);
        } });
        EXPECT_EQ(code, ending.exitCode);
        EXPECT_EQ(calls.clears, ending.clears);
        EXPECT_EQ(calls.updates, 0);
    }
    // Every wait entered was also left, so no nested loop stays behind.
    EXPECT_EQ(NestedLoop::loopLevel(), 0);
}

// On x, 4 and -2 are exchanged to give -2 and 4; on y, two equal values stay as a box without
// thickness; z is not typed and keeps -3 and 3. The Cancel that follows does not take back what
// Apply stored.
TEST_F(ClashPopUpTest, ApplyOrdersTheCornersPerAxisAndKeepsAFlatBox)
{
    run({ [&](ClashPopUp* d) {
        clashTypeInto(d->cornerInputs[0][0], "4");
        clashTypeInto(d->cornerInputs[1][0], "-2"); // maximum below the minimum
        clashTypeInto(d->cornerInputs[0][1], "0.5");
        clashTypeInto(d->cornerInputs[1][1], "0.5"); // flat on y
        clashTypeInto(d->grainSizeTextField, "0.25");
        QTest::mouseClick(d->buttonApply, Qt::LeftButton);
        EXPECT_EQ(d->cornerInputs[0][0]->text(), "-2.0000");
        EXPECT_EQ(d->cornerInputs[1][0]->text(), "4.0000");
        // One redraw for the whole Apply, however many fields changed, and without the auto-update
        // box.
        EXPECT_EQ(calls.updates, 1);
        QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
    } });
    clashExpect(Vector3f(-2, 0.5f, -3), record.lower);
    clashExpect(Vector3f(4, 0.5f, 3), record.upper);
    EXPECT_FLOAT_EQ(record.cellSize, 0.25f);
}

TEST_F(ClashPopUpTest, ArrowsStepTheFieldAndTheRecordAndRedrawOnlyWithAutoUpdate)
{
    run({ [&](ClashPopUp* d) {
        clashTypeInto(d->stepSizeTextField, "0.5");
        // Return commits the step before an arrow uses it: -3 + 0.5 gives -2.5 on the lower z, and
        // two steps down take the upper x from 1 to 0.
        QTest::keyClick(d->stepSizeTextField, Qt::Key_Return);
        QTest::mouseClick(d->upArrows[0][2], Qt::LeftButton);
        EXPECT_EQ(d->cornerInputs[0][2]->text(), "-2.5000");
        EXPECT_EQ(calls.updates, 0);
        d->autoCheckBox->setChecked(true);
        QTest::mouseClick(d->downArrows[1][0], Qt::LeftButton);
        QTest::mouseClick(d->downArrows[1][0], Qt::LeftButton);
        EXPECT_EQ(d->cornerInputs[1][0]->text(), "0.0000");
        EXPECT_EQ(calls.updates, 2);
        QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
    } });
    // Arrows write to the record directly, so no Apply was needed for these values.
    EXPECT_FLOAT_EQ(record.lower.z, -2.5f);
    EXPECT_FLOAT_EQ(record.upper.x, 0.0f);
    // The step size is the window's own and stays for the next show; the
    // check box starts unchecked again.
    run({ [&](ClashPopUp* d) {
        EXPECT_EQ(d->stepSizeTextField->text(), "0.5000");
        EXPECT_FLOAT_EQ(d->getStepSize(), 0.5f);
        EXPECT_FALSE(d->autoCheckBox->isChecked());
        QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
    } });
}

TEST_F(ClashPopUpTest, ReturnStoresOnlyACheckedValueInTheShownUnits)
{
    const struct {
        const char* what;
        int units;
        const char* text;
        float lowerX;
    } cases[] = {
        { "metres", 0, "2.5", 2.5f },
        { "feet and inches", 1, "1'6\"", 0.4572f },
        { "empty text", 0, "", -1.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the lower x back to -1, so the empty text is checked against the starting value and
        // not the previous case's result.
        SetUp();
        gv->defaultIOUnits = c.units;
        run({ [&](ClashPopUp* d) {
            clashTypeInto(d->cornerInputs[0][0], c.text);
            QTest::keyClick(d->cornerInputs[0][0], Qt::Key_Return);
            EXPECT_TRUE(d->isVisible()); // Return applies the field alone
            EXPECT_EQ(calls.updates, 0);
            QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
        } });
        EXPECT_NEAR(record.lower.x, c.lowerX, 1e-5);
        clashExpect(Vector3f(1, 2, 3), record.upper);
    }
    // The units live in shared state outside the record, so they are put back to metres.
    gv->defaultIOUnits = 0;
}

TEST_F(ClashPopUpTest, AGrainOfZeroOrLessIsRefused)
{
    // The last value is above zero but would read 0.0000 in the field's four decimals; it is
    // refused as well.
    for (const char* grain : { "0", "-0.5", "0.00001" }) {
        SCOPED_TRACE(grain);
        record.cellSize = 0.1f;
        run({ [&](ClashPopUp* d) {
            clashTypeInto(d->grainSizeTextField, grain);
            QTest::keyClick(d->grainSizeTextField, Qt::Key_Return);
            EXPECT_FLOAT_EQ(record.cellSize, 0.1f);
            // Typed again so that Apply meets the bad text whatever Return left in the field.
            // Process still ends the wait after the refusal.
            clashTypeInto(d->grainSizeTextField, grain);
            QTest::mouseClick(d->buttonApply, Qt::LeftButton);
            QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
        } });
        EXPECT_FLOAT_EQ(record.cellSize, 0.1f);
    }
}

TEST_F(ClashPopUpTest, APickFillsTheFieldsAndTakesEffectOnApply)
{
    // A pick then Cancel: the record stays; a refused pick keeps the texts.
    run({ [&](ClashPopUp* d) {
        QTest::mouseClick(d->maxCornerPickButton, Qt::LeftButton);
        EXPECT_EQ(d->cornerInputs[1][0]->text(), "2.5000");
        EXPECT_EQ(d->cornerInputs[1][1]->text(), "-1.2500");
        calls.pickAnswer = false;
        QTest::mouseClick(d->minCornerPickButton, Qt::LeftButton);
        EXPECT_EQ(d->cornerInputs[0][0]->text(), "-1.0000");
        QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
    } });
    EXPECT_EQ(calls.picks, 2);
    // Picked texts are not stored by Cancel, unlike typed ones that are still pending.
    clashExpect(Vector3f(1, 2, 3), record.upper);

    calls.pickAnswer = true;
    run({ [&](ClashPopUp* d) {
        QTest::mouseClick(d->maxCornerPickButton, Qt::LeftButton);
        QTest::mouseClick(d->buttonApply, Qt::LeftButton);
        QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
    } });
    clashExpect(Vector3f(-1, -2, -3), record.lower);
    clashExpect(Vector3f(2.5f, -1.25f, 0.75f), record.upper);
}

// Guards the round trip from record to four-decimal text and back: the second use starts from what
// the first one stored, so any drift or exchange of corners would show.
TEST_F(ClashPopUpTest, ASecondUseWithoutChangesKeepsTheCorners)
{
    for (int use = 0; use < 2; ++use)
        run({ [&](ClashPopUp* d) {
            QTest::mouseClick(d->buttonApply, Qt::LeftButton);
            QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
        } });
    clashExpect(Vector3f(-1, -2, -3), record.lower);
    clashExpect(Vector3f(1, 2, 3), record.upper);
    EXPECT_FLOAT_EQ(record.cellSize, 0.1f);
}

// A number typed and left in its field when the window is closed (Esc, its
// close box, Cancel) is applied as leaving the field would apply it, or
// refused saying why: never passed over.
TEST_F(ClashPopUpTest, ANumberTypedAndNotLeftIsAppliedWhenTheWindowCloses)
{
    const struct {
        const char* what;
        std::function<void(ClashPopUp*)> close;
    } closings[] = {
        {"Esc", [](ClashPopUp* d) { QTest::keyClick(d->grainSizeTextField, Qt::Key_Escape); }},
        {"the close box", [](ClashPopUp* d) { d->close(); }},
        {"Cancel", [](ClashPopUp* d) { d->buttonCancel->click(); }},
    };
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.what);
        // The previous closing stored 0.25 and -4, so without this reset the later ones would pass
        // without applying anything.
        record.cellSize = 0.1f;
        record.lower = Vector3f(-1, -2, -3);
        const int code = run({[&](ClashPopUp* d) {
            clashTypeInto(d->cornerInputs[0][0], "-4");
            clashTypeInto(d->grainSizeTextField, "0.25");
            ASSERT_TRUE(d->grainSizeTextField->isModified());
            closing.close(d);
        }});
        // All three ways of closing report the exit code of Cancel, even though the pending
        // numbers were stored.
        EXPECT_EQ(code, 3);
        EXPECT_FLOAT_EQ(record.cellSize, 0.25f);
        EXPECT_FLOAT_EQ(record.lower.x, -4.0f);
    }
}
