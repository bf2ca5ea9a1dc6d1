// The cloud slicer's dialog: what Process accepts and stores, the radios of
// the two directions, Restore Defaults and the two views.
#include "dialogs/CloudSlicerPopUp.h"

#include "options/OptionsFixture.h"
#include "support/DialogDriver.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

using dialogdriver::Driver;

namespace {

// Compares each axis to within 1e-6. Expected comes first, and both arguments must have the same
// type. A failure is reported at the lines in here, so callers that loop need a SCOPED_TRACE to
// tell which case it was.
template <class V> void slicerExpect(const V& expected, const V& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-6);
    EXPECT_NEAR(expected.y, actual.y, 1e-6);
    EXPECT_NEAR(expected.z, actual.z, 1e-6);
}

using Slicer = CloudSlicerPopUp;

// Empties the field before typing, whatever the text. If every key is refused, as with "abc", the
// field is left blank; with a mere selection the old valid number would remain.
void slicerTypeInto(QLineEdit* field, const char* text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromLatin1(text));
}

// googletest builds a new one for each test, so the record starts at its defaults and the log
// empty. Within one test both carry over from prompt to prompt, and a loop over cases has to reset
// what it needs.
class CloudSlicerTest : public ::testing::Test {
protected:
    OptionsFixture options;
    LogCapture log;
    CloudSlicerParameters record;
};

} // namespace

TEST(CloudSlicerParameters, StartsWithTheDefaults)
{
    const CloudSlicerParameters r;
    // The codes number the axes from 0, so 2 goes with the normal (0, 0, 1) and 0 with the
    // in-plane direction (1, 0, 0). Each code and its vector have to change together.
    EXPECT_EQ(r.normalCode, 2);
    slicerExpect(Vector3d(0, 0, 1), r.normal);
    EXPECT_EQ(r.planarAxisCode, 0);
    slicerExpect(Vector3d(1, 0, 0), r.planarAxis);
    EXPECT_DOUBLE_EQ(r.thickness, 0.04);
    EXPECT_DOUBLE_EQ(r.width, 100.0);
    EXPECT_EQ(r.rangeClipNear, 50);
    EXPECT_EQ(r.rangeClipFar, 25000);
    EXPECT_EQ(r.intensityClipLow, 20);
    EXPECT_EQ(r.intensityClipHigh, 32768);
    EXPECT_TRUE(r.removeNoise);
    EXPECT_TRUE(r.exportToFileOn);
    EXPECT_EQ(r.fileName, "slice.asc");
    EXPECT_DOUBLE_EQ(r.grainSize, 0.02);
}

// Each row spoils one input of an otherwise valid default record, so the message found must belong
// to that input. The dialog must stay open after Process, and is then cancelled.
TEST_F(CloudSlicerTest, ProcessRefusesEachBadInputWithItsMessage)
{
    const struct {
        // A pointer to member lets a row name its field before any dialog exists, and lets the
        // step below recognise the rows that need more setting up.
        QLineEdit* Slicer::*field;
        // Some texts sit exactly on a limit: Far is typed as 50 against the default Near of 50,
        // and High as 20 against the default Low of 20. Both are refused, so equal ends do not
        // count as a range.
        const char* text;
        // Looked for as a part of the status text, so a row may give only the beginning of a
        // longer message.
        const char* message;
    } cases[] = {
        { &Slicer::thicknessLineEdit, "0.0005", "Invalid slice thickness! (Must be greater than 0.001 m.)" },
        // Keys refused as typed refuse what the field shows (nothing here).
        { &Slicer::widthLineEdit, "abc",
            "Slice width was not taken: \"abc\" was typed, and \"a\", \"b\" and \"c\" cannot be part of the "
            "number" },
        { &Slicer::widthLineEdit, "0.0005", "Invalid slice width! (Must be greater than 0.001 m.)" },
        { &Slicer::depthLineEdit, "-1", "Invalid slice depth! (Must be greater than 0.001 m.)" },
        { &Slicer::ranClipNearTextField, "-3", "Invalid Near Range Clipping! (Must be greater than 0.)" },
        { &Slicer::ranClipFarTextField, "50", "Invalid Range Clipping! (Far must be greater than Near.)" },
        { &Slicer::intClipHighTextField, "20", "Invalid Intensity Clipping! (High must be greater than Low.)" },
        { &Slicer::intClipLowTextField, "", "Invalid Low Intensity Clipping! (Must be greater than 0.)" },
        { &Slicer::grainLineEdit, "0.00005", "Invalid post-slice grain size! (Must be greater than 0.0001 m.)" },
        // A count takes no fraction; a key refused among the digits is named
        // with what was typed, not taken for the number the rest made.
        { &Slicer::intClipLowTextField, "20.5", "Low Intensity Clipping must be a whole number: 20.5 was not taken." },
        { &Slicer::thicknessLineEdit, "0.1x5",
            "Slice thickness was not taken: \"0.1x5\" was typed, and \"x\" cannot be part of the number; the field "
            "shows \"0.15\"." },
        // A number no double holds is said to be one, not that it must be
        // greater than the limit, and never taken as 0 or infinity.
        { &Slicer::ranClipNearTextField, "1e400", "Near Range Clipping was not taken: \"1e400\" is too large a number." },
        { &Slicer::thicknessLineEdit, "1e-400",
            "Slice thickness was not taken: \"1e-400\" is too small a number to hold." },
        { &Slicer::intClipHighTextField, "-1e-400",
            "High Intensity Clipping was not taken: \"-1e-400\" is too small a number to hold." },
        { &Slicer::normalYLineEdit, "1e-400", "Normal Y was not taken: \"1e-400\" is too small a number to hold." },
        { &Slicer::normalXLineEdit, "0", "Invalid normal direction! (Must not be of zero length.)" },
        { &Slicer::planarAxisZLineEdit, "1", "Invalid slice plane direction! (Must not be parallel to the normal.)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CloudSlicerParameters before = record;
        // The log is shared by all rows; without this a message left by an earlier row could
        // satisfy the search for a later one.
        log.clear();
        Driver<Slicer>::run({ [&](Slicer* d) {
                                 // The default normal is (0, 0, 1), so its Z must be cleared too
                                 // before a 0 in X makes a vector of zero length.
                                 if (c.field == &Slicer::normalXLineEdit)
                                     slicerTypeInto(d->normalZLineEdit, "0");
                                 // Clearing X and Y and then typing 1 into Z turns the default
                                 // in-plane direction (1, 0, 0) into (0, 0, 1), the same as the
                                 // normal and therefore parallel to it.
                                 if (c.field == &Slicer::planarAxisZLineEdit) {
                                     slicerTypeInto(d->planarAxisXLineEdit, "0");
                                     slicerTypeInto(d->planarAxisYLineEdit, "0");
                                 }
                                 slicerTypeInto(d->*c.field, c.text);
                                 QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
                                 EXPECT_TRUE(d->isVisible());
                             },
            [](Slicer* d) { QTest::mouseClick(d->buttonCancel, Qt::LeftButton); } });
        // The step above captured locals by reference. That holds because the prompt plays it
        // within this same pass of the loop.
        EXPECT_EQ(cloudSlicerPromptBox(record), promptCancelled);
        EXPECT_NE(log.statusLines().find(c.message), std::string::npos) << log.statusLines();
        // These two stand in for the whole record: one is a length and one a count, and both are
        // fields that some row tries to change.
        EXPECT_EQ(record.thickness, before.thickness);
        EXPECT_EQ(record.rangeClipFar, before.rangeClipFar);
    }
}

// The counts are kept as ints: a fraction typed into one is refused with
// why, never cut to the count below it, and the dialog stays open to mend it.
TEST_F(CloudSlicerTest, ProcessStoresEveryFieldAndRefusesAFractionOfACount)
{
    // Goes in through the record, is seen in the dialog and must come out unchanged, since no step
    // edits it.
    record.directory = "/data/out";
    Driver<Slicer>::run({ [this](Slicer* d) {
        EXPECT_EQ(d->objectName(), "quill");
        EXPECT_EQ(d->windowTitle(), "Points Data Slicing");
        EXPECT_FALSE(d->exportToFileCheckBox->isEnabled());
        EXPECT_EQ(d->directoryLineEdit->text(), "/data/out");
        slicerTypeInto(d->centreXLineEdit, "1.5");
        slicerTypeInto(d->thicknessLineEdit, "0.1");
        // Two counts are given fractions at once. Mending Near alone is not enough, as the second
        // click must still be refused because of High.
        slicerTypeInto(d->ranClipNearTextField, "50.9");
        slicerTypeInto(d->intClipHighTextField, "4000.7");
        d->rotate90CheckBox->setChecked(true);
        d->removeNoiseCheckBox->setChecked(false);
        d->export2DPlaneCheckBox->setChecked(true);
        slicerTypeInto(d->filenamesLineEdit, "cut.asc");
        QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        EXPECT_NE(log.statusLines().find("Near Range Clipping must be a whole number: 50.9 was not taken."),
            std::string::npos)
            << log.statusLines();
        slicerTypeInto(d->ranClipNearTextField, "50");
        QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        // The log is not cleared between clicks, so this searches everything said so far; the
        // different field name is what tells this refusal from the first.
        EXPECT_NE(log.statusLines().find("High Intensity Clipping must be a whole number: 4000.7 was not taken."),
            std::string::npos)
            << log.statusLines();
        slicerTypeInto(d->intClipHighTextField, "4000");
        // With both counts whole the third click is accepted and closes the dialog, which is why
        // no visibility check follows.
        QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
    } });
    // An ASSERT, because the record holds the typed values only after acceptance and the checks
    // below would otherwise just repeat one failure.
    ASSERT_EQ(cloudSlicerPromptBox(record), promptAccepted);
    // Only X was typed; Y and Z keep the zeros they started with.
    slicerExpect(Vector3d(1.5, 0, 0), record.centre);
    EXPECT_DOUBLE_EQ(record.thickness, 0.1);
    EXPECT_EQ(record.rangeClipNear, 50);
    EXPECT_EQ(record.intensityClipHigh, 4000);
    EXPECT_TRUE(record.rotate90);
    EXPECT_FALSE(record.removeNoise);
    EXPECT_TRUE(record.export2DPlaneOn);
    EXPECT_EQ(record.fileName, "cut.asc");
    EXPECT_EQ(record.directory, "/data/out");
    // Refused fractions are worded "must be a whole number", so the absence of "Invalid" shows
    // that no limit was broken on the way.
    EXPECT_EQ(log.statusLines().find("Invalid"), std::string::npos);
}

// A radio sets a direction to an axis and its code to 0, 1 or 2, while a typed vector makes the
// code -1. The cases also hold the in-plane direction away from the normal.
TEST_F(CloudSlicerTest, TheRadiosSetTheDirectionsAndTheirCodes)
{
    const struct {
        const char* what;
        std::function<void(Slicer*)> act;
        int normalCode;
        Vector3d normal;
        int planarCode;
        Vector3d planar;
    } cases[] = {
        { "normal X puts the plane on Z", [](Slicer* d) { d->normalXRadioButton->click(); },
          0, Vector3d(1, 0, 0), 2, Vector3d(0, 0, 1) },
        { "normal Y puts the plane on Z", [](Slicer* d) { d->normalYRadioButton->click(); },
          1, Vector3d(0, 1, 0), 2, Vector3d(0, 0, 1) },
        { "in-plane X under normal X is refused",
          [](Slicer* d) {
              d->normalXRadioButton->click();
              // Normal X has already moved the plane to Z. Choosing X here would make the two
              // directions parallel, so the choice springs back to Z.
              d->planarAxisXRadioButton->click();
              EXPECT_FALSE(d->planarAxisXRadioButton->isChecked());
              EXPECT_TRUE(d->planarAxisZRadioButton->isChecked());
          },
          0, Vector3d(1, 0, 0), 2, Vector3d(0, 0, 1) },
        { "typed vectors make both codes -1",
          [](Slicer* d) {
              // Only X changes, giving (1, 0, 1) from the default (0, 0, 1). The record is
              // expected to hold it as typed, not scaled to unit length.
              slicerTypeInto(d->normalXLineEdit, "1");
              QTest::keyClick(d->normalXLineEdit, Qt::Key_Return);
              slicerTypeInto(d->planarAxisYLineEdit, "1");
              // With Y at 1 and X at 0 the direction is (0, 1, 0), exactly the Y axis. Its code is
              // still -1, because it was typed and not chosen by a radio.
              slicerTypeInto(d->planarAxisXLineEdit, "0");
              QTest::keyClick(d->planarAxisXLineEdit, Qt::Key_Return);
              EXPECT_FALSE(d->normalZRadioButton->isChecked());
          },
          -1, Vector3d(1, 0, 1), -1, Vector3d(0, 1, 0) },
        { "a radio chosen again gives its code",
          [](Slicer* d) {
              // Return in a vector field comes first, so the click on the Y radio has to set the
              // code to 1 afresh along with the vector.
              QTest::keyClick(d->planarAxisXLineEdit, Qt::Key_Return);
              d->planarAxisYRadioButton->click();
          },
          2, Vector3d(0, 0, 1), 1, Vector3d(0, 1, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An accepted case stores its directions in the record, and the next case must start from
        // normal Z and in-plane X again.
        record = CloudSlicerParameters();
        Driver<Slicer>::run({ [&](Slicer* d) {
            // The button toggles and the dialog reopens in the view last used, so an unconditional
            // click would hide the advanced view on every second case.
            if (!d->isAdvancedShown())
                QTest::mouseClick(d->buttonAdvanced, Qt::LeftButton);
            c.act(d);
            QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
        } });
        ASSERT_EQ(cloudSlicerPromptBox(record), promptAccepted);
        EXPECT_EQ(record.normalCode, c.normalCode);
        slicerExpect(c.normal, record.normal);
        EXPECT_EQ(record.planarAxisCode, c.planarCode);
        slicerExpect(c.planar, record.planarAxis);
    }
}

// Restore Defaults acts on the fields alone. Two runs on one record show it: Cancel discards the
// restored values, Process stores them.
TEST_F(CloudSlicerTest, RestoreDefaultsChangesTheRecordOnlyOnProcess)
{
    // All three values differ from the defaults, so a restore that missed one of them would show.
    record.thickness = 0.5;
    record.directory = "/keep";
    record.rangeClipFar = 900;
    Driver<Slicer>::run({ [](Slicer* d) {
        QTest::mouseClick(d->buttonDefaults, Qt::LeftButton);
        EXPECT_EQ(d->thicknessLineEdit->text(), "0.0400");
        EXPECT_EQ(d->ranClipFarTextField->text(), "25000");
        QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
    } });
    EXPECT_EQ(cloudSlicerPromptBox(record), promptCancelled);
    EXPECT_DOUBLE_EQ(record.thickness, 0.5);
    EXPECT_EQ(record.directory, "/keep");

    Driver<Slicer>::run({ [](Slicer* d) {
        EXPECT_EQ(d->thicknessLineEdit->text(), "0.5000"); // refilled from the record
        QTest::mouseClick(d->buttonDefaults, Qt::LeftButton);
        QTest::mouseClick(d->buttonProcess, Qt::LeftButton);
    } });
    ASSERT_EQ(cloudSlicerPromptBox(record), promptAccepted);
    EXPECT_DOUBLE_EQ(record.thickness, 0.04);
    EXPECT_EQ(record.rangeClipFar, 25000);
    // The default directory is empty, so restoring it really does replace "/keep".
    EXPECT_EQ(record.directory, "");
}

// The view outlives the dialog, even one that was cancelled, and so carries over between tests
// too. The first run therefore brings it to a known state before changing it.
TEST_F(CloudSlicerTest, TheDialogReopensInTheViewLastChosen)
{
    // Set inside the second run and tested after it, so if that step never ran the value stays
    // false and the test fails.
    bool advancedWasShown = false;
    Driver<Slicer>::run({ [&](Slicer* d) {
        // An earlier test may have left the advanced view on; going back to the standard one first
        // makes the next click a real change.
        if (d->isAdvancedShown())
            QTest::mouseClick(d->buttonAdvanced, Qt::LeftButton);
        EXPECT_FALSE(d->widthLineEdit->isVisible());
        EXPECT_TRUE(d->thicknessLineEdit->isVisible());
        QTest::mouseClick(d->buttonAdvanced, Qt::LeftButton);
        EXPECT_TRUE(d->widthLineEdit->isVisible());
        // The button names the view a click would lead to, not the one showing.
        EXPECT_EQ(d->buttonAdvanced->text(), "Standard");
        QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
    } });
    EXPECT_EQ(cloudSlicerPromptBox(record), promptCancelled);
    Driver<Slicer>::run({ [&](Slicer* d) {
        // Asks for the flag and for a visible field together, so a remembered flag without the
        // matching layout does not pass.
        advancedWasShown = d->isAdvancedShown() && d->widthLineEdit->isVisible();
        QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
    } });
    EXPECT_EQ(cloudSlicerPromptBox(record), promptCancelled);
    EXPECT_TRUE(advancedWasShown);
}
