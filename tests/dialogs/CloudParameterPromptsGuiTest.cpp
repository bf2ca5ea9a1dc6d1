// The cloud parameter prompts: the mixed-pixel parameters, the thinning
// spacing, the segmentation tolerance and the PTX sub-sampling step.
#include "dialogs/MaskMixedPixelsPopUp.h"
#include "dialogs/PointsThinningPopUp.h"
#include "dialogs/SegmentationTolerancePopUp.h"
#include "dialogs/SubSamplePopUp.h"

#include "math/DeviationTest.h"
#include "math/Strings.h"
#include "options/OptionsFixture.h"
#include "support/DialogDriver.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

using dialogdriver::Driver;

namespace {

// Replaces the field's text through key events rather than setText, so the field's own key checks
// run on every character. Because the keys arrive one by one, a refused key drops out while those
// after it still land, which the "0.0x5" case below relies on.
void typeInto(QLineEdit* field, const char* text)
{
    field->selectAll();
    // keyClicks sends nothing for an empty string, so without this Delete the selected text would
    // stay in the field.
    if (!*text)
        QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromLatin1(text));
}

using Ml = MaskMixedPixelsPopUp;
using Thin = PointsThinningPopUp;
using Seg = SegmentationTolerancePopUp;

} // namespace

// Here mode carries the neighbour count and deviation the rejection angle. Each case goes in
// through them and is judged by the prompt's result, both values afterwards and the exact status
// text.
TEST(MlPromptBox, AnswersForEveryWayOut)
{
    // The steps of a case run in order on the open dialog. The last one has to close it, since the
    // prompt's answer is read only after that.
    const struct {
        const char* what;
        int count;
        float angle;
        std::vector<Driver<Ml>::Step> steps;
        int result;
        // On a cancelled case the two outputs repeat the inputs, which shows that nothing typed
        // was written back.
        int countOut;
        float angleOut;
        const char* status;
    } cases[] = {
        { "start values as shown", 2, 5.0f,
          { [](Ml* d) {
               EXPECT_EQ(d->objectName(), "quill");
               EXPECT_EQ(d->windowTitle(), "Mask Mixed Pixels Options");
               EXPECT_EQ(d->size(), QSize(340, 175));
               EXPECT_EQ(d->mixedNeightboursComboBox->count(), 8);
               EXPECT_EQ(d->mixedNeightboursComboBox->currentText(), "2");
               EXPECT_EQ(d->mixedPixelsRejAngleTextField->text(), "5.00");
               QTest::mouseClick(d->thinButtonOk, Qt::LeftButton);
           } },
          promptAccepted, 2, 5.0f, "" },
        { "clamped count and angle", 0, 200.0f,
          { [](Ml* d) {
               // The bad start values are already mended when the dialog first shows, so the
               // fields read 1 and 180.00 although 0 and 200 went in. OK then hands back the
               // mended pair.
               EXPECT_EQ(d->mixedNeightboursComboBox->currentText(), "1");
               EXPECT_EQ(d->mixedPixelsRejAngleTextField->text(), "180.00");
               QTest::mouseClick(d->thinButtonOk, Qt::LeftButton);
           } },
          promptAccepted, 1, 180.0f,
          "INVALID neighbour count = 0 (resetting to 1)\n"
          "INVALID rejection angle = 200.000000 (resetting to 180.000000)\n" },
        { "count chosen, angle typed", 2, 5.0f,
          { [](Ml* d) {
               // The list starts at 1, so index 6 is the entry "7" and the case expects a count of
               // 7.
               d->mixedNeightboursComboBox->setCurrentIndex(6);
               typeInto(d->mixedPixelsRejAngleTextField, "12.5");
               QTest::keyClick(d->mixedPixelsRejAngleTextField, Qt::Key_Return);
           } },
          promptAccepted, 7, 12.5f, "" },
        // An angle a little past either limit is refused as firmly as one
        // far past it, and said.
        { "angle past the limits", 2, 5.0f,
          { [](Ml* d) {
               typeInto(d->mixedPixelsRejAngleTextField, "180.5");
               QTest::mouseClick(d->thinButtonOk, Qt::LeftButton);
           },
            [](Ml* d) {
                // A refusal leaves the same dialog open; were it closed, this step would have
                // nothing to type into.
                EXPECT_TRUE(d->isVisible());
                typeInto(d->mixedPixelsRejAngleTextField, "-0.5");
                QTest::mouseClick(d->thinButtonOk, Qt::LeftButton);
            },
            [](Ml* d) {
                EXPECT_TRUE(d->isVisible());
                QTest::mouseClick(d->thinButtonCancel, Qt::LeftButton);
            } },
          promptCancelled, 2, 5.0f,
          "Rejection angle must be from 0 to 180 degrees: 180.5 was not taken.\n"
          "Rejection angle must be from 0 to 180 degrees: -0.5 was not taken.\n" },
    };
    // The fixture, the log and the record are made afresh for each case, so the status lines
    // compared at the end come from this case alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsFixture options;
        LogCapture log;
        DeviationTest test;
        test.mode = c.count;
        test.deviation = c.angle;
        // The steps must be handed over before mlPromptBox is called, because the call does not
        // return until one of them has closed the dialog.
        Driver<Ml>::run(c.steps);
        // Every capture needs its GetCapturedStdout before the next pass, as googletest allows
        // only one stdout capture at a time. The rfind from position 0 below is a test for a
        // prefix, so later output does no harm.
        testing::internal::CaptureStdout();
        EXPECT_EQ(mlPromptBox(test), c.result);
        // The guard's bell may follow.
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("mlPromptBox start ...\n", 0), 0u);
        EXPECT_EQ(test.mode, c.countOut);
        EXPECT_FLOAT_EQ(test.deviation, c.angleOut);
        EXPECT_EQ(log.statusLines(), c.status);
    }
}

// The thinning spacing and the segmentation tolerance behave alike; each
// case runs on both.
TEST(LengthParameterPrompts, AnswersForEveryWayOut)
{
    using Step = std::function<void(LengthParameterPopUp*)>;
    // These two take the common base class, so the same closing step serves both dialogs.
    const auto ok = [](LengthParameterPopUp* d) { QTest::mouseClick(d->okButton, Qt::LeftButton); };
    const auto cancel = [](LengthParameterPopUp* d) { QTest::mouseClick(d->cancelButton, Qt::LeftButton); };
    const struct {
        const char* what;
        int ioUnits;
        // Both in and out are metres whatever ioUnits says; the units change only what the field
        // shows and how typed text is read.
        double in;
        std::vector<Step> steps;
        int result;
        // A cancelled case expects the caller's own number. Starting from 0.0, the field is raised
        // to 0.0001, yet Cancel leaves 0.0 and not the raised value.
        double out;
        const char* status; // %s: the value's name
    } cases[] = {
        { "as shown", 0, 0.02,
          { [](LengthParameterPopUp* d) {
               EXPECT_EQ(d->lengthField->text(), "0.0200");
               EXPECT_EQ(d->unitsLabel->text(), "m");
           },
            ok },
          promptAccepted, 0.02, "" },
        { "zero raised to the limit", 0, 0.0,
          { [](LengthParameterPopUp* d) { EXPECT_EQ(d->lengthField->text(), "0.0001"); }, ok }, promptAccepted,
          0.0001, "INVALID %s = 0.000000 (resetting to 0.000100)\n" },
        { "zero raised, then cancelled", 0, 0.0, { cancel }, promptCancelled, 0.0,
          "INVALID %s = 0.000000 (resetting to 0.000100)\n" },
        { "typed with Return", 0, 0.02,
          { [](LengthParameterPopUp* d) {
               typeInto(d->lengthField, "0.005");
               QTest::keyClick(d->lengthField, Qt::Key_Return);
           } },
          promptAccepted, 0.005, "" },
        // Zero and negative lengths were let through by the usual slack;
        // each refusal says why.
        { "zero and negative refused", 0, 0.02,
          { [](LengthParameterPopUp* d) {
               typeInto(d->lengthField, "0");
               QTest::keyClick(d->lengthField, Qt::Key_Return);
           },
            [](LengthParameterPopUp* d) {
                EXPECT_TRUE(d->isVisible());
                typeInto(d->lengthField, "-0.5");
                QTest::mouseClick(d->okButton, Qt::LeftButton);
            },
            [](LengthParameterPopUp* d) {
                EXPECT_TRUE(d->isVisible());
                // 0.00009 is only 0.00001 m under the limit, so this fails if the comparison is
                // given any slack of that size.
                typeInto(d->lengthField, "0.00009");
                QTest::mouseClick(d->okButton, Qt::LeftButton);
            },
            [](LengthParameterPopUp* d) {
                EXPECT_TRUE(d->isVisible());
                QTest::keyClick(d->lengthField, Qt::Key_Escape);
            } },
          promptCancelled, 0.02,
          "<Label> must be at least 0.0001 m: 0 was not taken.\n"
          "<Label> must be at least 0.0001 m: -0.5 was not taken.\n"
          "<Label> must be at least 0.0001 m: 0.00009 was not taken.\n" },
        // A key refused among the digits does not let the rest make
        // another length; one too small to hold is not taken as 0.
        { "a key refused among the digits, a length too small to hold", 0, 0.02,
          { [](LengthParameterPopUp* d) {
               // The field keeps "0.0", refuses the x and then takes the 5, ending at "0.05". That
               // is a valid length, so only the memory of the refused key can stop Return from
               // accepting it. Two messages follow: one for the key, one for the Return.
               typeInto(d->lengthField, "0.0x5");
               QTest::keyClick(d->lengthField, Qt::Key_Return);
           },
            [](LengthParameterPopUp* d) {
                EXPECT_TRUE(d->isVisible());
                // The smallest positive double is about 4.9e-324, so 1e-400 would underflow to 0
                // when converted. The message has to name the underflow rather than the 0.0001
                // limit.
                typeInto(d->lengthField, "1e-400");
                QTest::keyClick(d->lengthField, Qt::Key_Return);
            },
            [](LengthParameterPopUp* d) {
                EXPECT_TRUE(d->isVisible());
                QTest::keyClick(d->lengthField, Qt::Key_Escape);
            } },
          promptCancelled, 0.02,
          "\"0.0x\" cannot be read as a number: the field keeps \"0.0\".\n"
          "<Label> was not taken: \"0.0x5\" was typed, and \"x\" cannot be part of the number; the field shows "
          "\"0.05\".\n"
          // (Too small to hold is said as such, not as past the limit.)
          "<Label> was not taken: \"1e-400\" is too small a number to hold.\n" },
        { "feet and inches", 1, 0.0254,
          { [](LengthParameterPopUp* d) {
               // 0.0254 m is exactly one inch. The inch mark is part of the text, so the units
               // label stays empty.
               EXPECT_EQ(d->lengthField->text(), "1.00\"");
               EXPECT_EQ(d->unitsLabel->text(), "");
               // No feet and three inches, which comes back as 3 * 0.0254 = 0.0762 m.
               typeInto(d->lengthField, "0'3\"");
           },
            ok },
          promptAccepted, 3 * 0.0254, "" },
    };
    // What differs between the two prompts is kept here: the name used in the INVALID line, the
    // label used in refusals, the function to call and the driver for its dialog class.
    const struct {
        const char* name;
        const char* valueName;
        const char* label; // the field's, as a refusal names it (for <Label>)
        std::function<int(double&)> prompt;
        std::function<void(std::vector<Step>)> drive;
    } kinds[] = {
        { "thinning", "spacing", "Spacing", thinPointsPromptBox,
          [](std::vector<Step> steps) {
              // A step taking the base pointer can be called with a derived one, so each converts
              // singly. The vectors themselves are unrelated types, hence the copy through
              // iterators.
              std::vector<Driver<Thin>::Step> typed(steps.begin(), steps.end());
              Driver<Thin>::run(typed);
          } },
        { "segmentation", "tolerance", "Tolerance", segmentationTolerancePromptBox,
          [](std::vector<Step> steps) {
              std::vector<Driver<Seg>::Step> typed(steps.begin(), steps.end());
              Driver<Seg>::run(typed);
          } },
    };
    for (const auto& kind : kinds)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            OptionsFixture options;
            LogCapture log;
            // Has to be set before the prompt runs, because the dialog formats its start value in
            // these units: 0 shows metres, 1 feet and inches.
            gv->defaultIOUnits = c.ioUnits;
            double value = c.in;
            kind.drive(c.steps);
            EXPECT_EQ(kind.prompt(value), c.result);
            // Compared with a small tolerance because a length that went through text and inches
            // need not return bit for bit.
            EXPECT_NEAR(value, c.out, 1e-9);
            std::string expected = formatMessage(c.status, kind.valueName);
            // Each pass replaces one marker, 7 being the length of "<Label>", until find gives
            // npos. The loop ends because no label contains the marker itself. A case with three
            // refusals goes round three times.
            for (size_t at; (at = expected.find("<Label>")) != std::string::npos;)
                expected.replace(at, 7, kind.label);
            // The whole text is compared, so an extra or repeated message fails the case as surely
            // as a missing one.
            EXPECT_EQ(log.statusLines(), expected);
        }
}

// Opens each dialog once and closes it with reject(), so the looks are tested without depending on
// any button or key.
TEST(LengthParameterPrompts, EachDialogLooksAsItsCommandExpects)
{
    OptionsFixture options;
    double spacing = 0.01;
    Driver<Thin>::run({ [](Thin* d) {
        EXPECT_EQ(d->objectName(), "quill");
        EXPECT_EQ(d->windowTitle(), "Points Thinning Options");
        EXPECT_EQ(d->size(), QSize(270, 140));
        EXPECT_EQ(d->lengthField->objectName(), "pointsThinningTextField");
        EXPECT_EQ(d->toolTip(), "The minimum distance between adjacent data points (> 0.0001 m).");
        d->reject();
    } });
    EXPECT_EQ(thinPointsPromptBox(spacing), promptCancelled);
    double tolerance = 0.02;
    Driver<Seg>::run({ [](Seg* d) {
        EXPECT_EQ(d->windowTitle(), "Segmentation");
        EXPECT_EQ(d->size(), QSize(230, 130));
        EXPECT_EQ(d->lengthField->objectName(), "segmentatonToleranceTextField");
        EXPECT_TRUE(d->okButton->isDefault());
        d->reject();
    } });
    EXPECT_EQ(segmentationTolerancePromptBox(tolerance), promptCancelled);
    // Built directly, a dialog carries its class name; the thinning one opened by its prompt above
    // answers to "quill" instead.
    EXPECT_EQ(PointsThinningPopUp().objectName(), "PointsThinningPopUp");
    EXPECT_EQ(SegmentationTolerancePopUp().objectName(), "SegmentationTolerancePopUp");
}

// The cases form a chain through the global lastSubSample: each dialog starts from the step the
// one before left there. Reordering them, or adding one in the middle, changes what the later ones
// must expect.
TEST(SubSamplePopUp, OkGivesTheStepCancelGivesNoneAndBothRememberIt)
{
    // The first case accepts the start value untouched and expects 8, so with another start the
    // chain means nothing and the test stops here.
    ASSERT_EQ(lastSubSample, 8);
    const struct {
        const char* what;
        std::function<void(SubSamplePopUp*)> act;
        bool accepted;
        // Expected after a cancel as well: Cancel changes only what run() returns, while the
        // number in the box is still remembered.
        int step;
    } cases[] = {
        { "OK as shown", [](SubSamplePopUp* d) { QTest::mouseClick(d->buttonOK, Qt::LeftButton); }, true, 8 },
        { "4 and Cancel",
          [](SubSamplePopUp* d) {
              d->SubBox1->setValue(4);
              QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
          },
          false, 4 },
        { "next run starts at 4; 40 typed is held to 32, Return",
          [](SubSamplePopUp* d) {
              // This is a new dialog object, so the 4 can only have come through lastSubSample,
              // and from a run that was cancelled.
              EXPECT_EQ(d->SubBox1->value(), 4);
              d->SubBox1->selectAll();
              // The 4 is taken, but the 0 that would make 40 is not, so the value ends at 4 and
              // not at the upper limit.
              QTest::keyClicks(d->SubBox1, QStringLiteral("40"));
              QTest::keyClick(d->SubBox1, Qt::Key_Return);
          },
          true, 4 },
        { "Esc", [](SubSamplePopUp* d) { QTest::keyClick(d, Qt::Key_Escape); }, false, 4 },
        { "typed 16 and OK",
          [](SubSamplePopUp* d) {
              d->SubBox1->selectAll();
              QTest::keyClicks(d->SubBox1, QStringLiteral("16"));
              QTest::mouseClick(d->buttonOK, Qt::LeftButton);
          },
          true, 16 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SubSamplePopUp dialog(nullptr, nullptr, true);
        EXPECT_EQ(dialog.objectName(), "SubSamplePopUp");
        EXPECT_EQ(dialog.windowTitle(), "PTX Export");
        Driver<SubSamplePopUp>::run({ c.act });
        EXPECT_EQ(dialog.run(), c.accepted);
        EXPECT_FALSE(dialog.isVisible());
        // Read after the dialog has closed, so the value must outlive the run. The global is then
        // held to the same number.
        EXPECT_EQ(dialog.getValue(), c.step);
        EXPECT_EQ(lastSubSample, c.step);
    }
}
