// The picture placement and point placement prompts: filling with clamps,
// typing in metres and in feet and inches, accepting, refusing and
// cancelling, and what reaches the caller's record.
#include "dialogs/AttachPicturePopUp.h"
#include "dialogs/PointPlacementPopUp.h"

#include "options/OptionsFixture.h"
#include "support/DialogDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

using dialogdriver::Driver;

namespace {

// Replaces the field's text as the user would: select all, then type.
void typeInto(QLineEdit* field, const char* text)
{
    field->selectAll();
    // An empty text gives keyClicks no key to press, so the selection is deleted explicitly;
    // otherwise the old text would stay.
    if (!*text)
        QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromLatin1(text));
}

using Pic = AttachPicturePopUp;
using Pnt = PointPlacementPopUp;

} // namespace

TEST(AttachPicturePromptBox, BuildsTheDialogAndNeverWritesTheFileName)
{
    OptionsFixture options;
    const char* file = "D:/photos/valve 12.png";
    PicturePlacementData data { file, 12.34f, 1.5f, -2.25f };
    // The steps are handed over first because the prompt call below blocks in a modal dialog until
    // one of them ends it.
    Driver<Pic>::run({ [](Pic* d) {
        EXPECT_EQ(d->objectName(), "quill");
        EXPECT_TRUE(d->isModal());
        EXPECT_EQ(d->windowTitle(), "Attaching a Picture to a Plan");
        EXPECT_EQ(d->maximumSize(), QSize(470, 250));
        EXPECT_EQ(d->picFilenameTextBox->text(), "D:/photos/valve 12.png");
        EXPECT_TRUE(d->picFilenameTextBox->isReadOnly());
        // Shown with one decimal: accepting as shown writes back 12.3.
        EXPECT_EQ(d->picOrientationTextBox->text(), "12.3");
        EXPECT_EQ(d->placementXPosTextField->text(), "1.5000");
        EXPECT_EQ(d->placementYPosTextField->text(), "-2.2500");
        EXPECT_EQ(d->placementUnitsX->text(), "m");
        EXPECT_EQ(d->placementUnitsY->text(), "m");
        QTest::mouseClick(d->buttonOk, Qt::LeftButton);
    } });
    ASSERT_EQ(attachPicturePromptBox(data), promptAccepted);
    EXPECT_EQ(data.fileName, file);
    EXPECT_FLOAT_EQ(data.direction, 12.3f);
    EXPECT_FLOAT_EQ(data.x, 1.5f);
    EXPECT_FLOAT_EQ(data.y, -2.25f);
    // A dialog built directly carries its class name, while the one the prompt function shows is
    // called "quill", as checked above.
    EXPECT_EQ(AttachPicturePopUp().objectName(), "AttachPicturePopUp");
}

TEST(AttachPicturePromptBox, AnswersForEveryWayOut)
{
    const struct {
        const char* what;
        int ioUnits;
        PicturePlacementData in;
        // Run in order while the dialog is open. A refused OK leaves it open, so a case that
        // expects a refusal has a further step to carry on, and its last step must end the dialog.
        std::vector<Driver<Pic>::Step> steps;
        int result;
        // What the caller's record must hold afterwards: the accepted values or, after a cancel,
        // the values it came with.
        float direction, x, y;
        // The exact status lines in order; an empty string means that nothing may be reported.
        const char* status;
    } cases[] = {
        { "clamped angle and x written back", 0, { "a.png", 400.0f, 2e6f, 3.0f },
          { [](Pic* d) {
               // Values are limited while the dialog is filled, so OK without typing still changes
               // the record: 400 becomes 360 and 2000000 becomes 1000000, each with its log line.
               // The y of 3 is within range and passes unreported.
               EXPECT_EQ(d->picOrientationTextBox->text(), "360.0");
               EXPECT_EQ(d->placementXPosTextField->text(), "1000000.0000");
               QTest::mouseClick(d->buttonOk, Qt::LeftButton);
           } },
          promptAccepted, 360.0f, 1e6f, 3.0f,
          "INVALID angle = 400.000000 (resetting to 360.000000)\n"
          "INVALID x position = 2000000.000000 (resetting to 1000000.000000)\n" },
        { "typed values", 0, { "a.png", 0.0f, 0.0f, 0.0f },
          { [](Pic* d) {
               typeInto(d->picOrientationTextBox, "-45.5");
               typeInto(d->placementXPosTextField, "10.25");
               typeInto(d->placementYPosTextField, "-3");
               QTest::mouseClick(d->buttonOk, Qt::LeftButton);
           } },
          promptAccepted, -45.5f, 10.25f, -3.0f, "" },
        // Past a full turn by less than the guard's usual slack: still
        // refused, OK keeps the dialog open and says why.
        { "angle just past a turn", 0, { "a.png", 10.0f, 1.0f, 2.0f },
          { [](Pic* d) {
               typeInto(d->picOrientationTextBox, "360.5");
               QTest::mouseClick(d->buttonOk, Qt::LeftButton);
           },
            [](Pic* d) {
                EXPECT_TRUE(d->isVisible());
                typeInto(d->placementXPosTextField, "");
                // The limit itself is allowed, so -360 draws no complaint and the only new message
                // is the one about the empty x.
                typeInto(d->picOrientationTextBox, "-360");
                QTest::mouseClick(d->buttonOk, Qt::LeftButton);
            },
            [](Pic* d) {
                EXPECT_TRUE(d->isVisible()); // x is empty
                // Although the angle was acceptable by now, cancelling leaves all three values of
                // the record as they came in.
                QTest::mouseClick(d->buttonCancel, Qt::LeftButton);
            } },
          promptCancelled, 10.0f, 1.0f, 2.0f,
          "Orientation must be from -360 to 360 degrees: 360.5 was not taken.\n"
          "X was not taken: no number was given.\n" },
        { "Esc", 0, { "a.png", 10.0f, 1.0f, 2.0f },
          { [](Pic* d) {
               typeInto(d->picOrientationTextBox, "20");
               QTest::keyClick(d->picOrientationTextBox, Qt::Key_Escape);
           } },
          promptCancelled, 10.0f, 1.0f, 2.0f, "" },
        { "feet and inches", 1, { "a.png", 90.0f, 1.5f, 0.0f },
          { [](Pic* d) {
               // 1.5 m is 59.055 inches, which is 4 feet and 11.06 inches at two decimals. The
               // unit label is empty because the text carries its own marks.
               EXPECT_EQ(d->placementXPosTextField->text(), "4'11.06\"");
               EXPECT_EQ(d->placementUnitsX->text(), "");
               EXPECT_EQ(d->picOrientationTextBox->text(), "90.0");
               typeInto(d->placementYPosTextField, "10'6\"");
               // Return in a field accepts the dialog as OK does; 10'6" is 126 inches, or 3.2004
               // m.
               QTest::keyClick(d->placementYPosTextField, Qt::Key_Return);
           } },
          promptAccepted, 90.0f, float(4 * 0.3048 + 11.06 * 0.0254), float(126 * 0.0254), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made inside the loop so that each case starts with fresh options and an empty log; the
        // units are then set before the dialog is filled.
        OptionsFixture options;
        LogCapture log;
        gv->defaultIOUnits = c.ioUnits;
        // The prompt writes into its argument, so it gets a copy and the table stays as it is.
        PicturePlacementData data = c.in;
        Driver<Pic>::run(c.steps);
        EXPECT_EQ(attachPicturePromptBox(data), c.result);
        EXPECT_NEAR(data.direction, c.direction, 1e-4);
        EXPECT_NEAR(data.x, c.x, 1e-3);
        EXPECT_NEAR(data.y, c.y, 1e-3);
        EXPECT_EQ(log.statusLines(), c.status);
    }
}

// With northing-easting coordinates a compass letter ends a number and gives
// its sign: the picture gets the angle OK checked, never the number its
// text makes without the letter.
TEST(AttachPicturePromptBox, AnAngleEndingInACompassLetterIsTakenWithItsSign)
{
    OptionsFixture options;
    LogCapture log;
    // Makes compass letters valid number endings, so it has to be set before the dialog reads any
    // text.
    gv->coordinateSystem = 1;
    PicturePlacementData data{ "a.png", 0.0f, 0.0f, 0.0f };
    Driver<Pic>::run({ [](Pic* d) {
        typeInto(d->picOrientationTextBox, "45 S");
        typeInto(d->placementXPosTextField, "2.5W");
        typeInto(d->placementYPosTextField, "3");
        // The typed blank does not appear in the field, so the letter follows the digits directly.
        EXPECT_EQ(d->picOrientationTextBox->text(), "45S");
        QTest::mouseClick(d->buttonOk, Qt::LeftButton);
    } });
    EXPECT_EQ(attachPicturePromptBox(data), promptAccepted);
    // S and W make a number negative, giving -45 and -2.5, while the 3 without a letter stays
    // positive.
    EXPECT_FLOAT_EQ(data.direction, -45.0f);
    EXPECT_FLOAT_EQ(data.x, -2.5f);
    EXPECT_FLOAT_EQ(data.y, 3.0f);
    EXPECT_EQ(log.str().find("not taken"), std::string::npos) << log.str();
}

TEST(PointPlacementPromptBox, AnswersForEveryWayOut)
{
    const struct {
        const char* what;
        int ioUnits;
        Vector3d in;
        std::vector<Driver<Pnt>::Step> steps;
        int result;
        // The position expected in the caller's vector, unchanged from the input wherever the
        // result is a cancel.
        Vector3d out;
        const char* status;
    } cases[] = {
        { "the origin as shown", 0, Vector3d(0, 0, 0),
          { [](Pnt* d) {
               EXPECT_EQ(d->objectName(), "PointPlacementPopUp");
               EXPECT_EQ(d->windowTitle(), "Point Placement");
               EXPECT_EQ(d->xTransInput->text(), "0.0000");
               EXPECT_EQ(d->yTransInput->text(), "0.0000");
               EXPECT_EQ(d->zTransInput->text(), "0.0000");
               EXPECT_EQ(d->xTransUnits->text(), "m");
               // The dialog opens with the focus in x, so that typing can start at once.
               EXPECT_EQ(d->focusWidget(), d->xTransInput);
               QTest::mouseClick(d->buttonOK, Qt::LeftButton);
           } },
          promptAccepted, Vector3d(0, 0, 0), "" },
        { "typed position", 0, Vector3d(1, 2, 3),
          { [](Pnt* d) {
               // Only x and z are typed. The y of 2 has to come back unchanged beside them.
               typeInto(d->xTransInput, "4.5");
               typeInto(d->zTransInput, "-0.25");
               QTest::mouseClick(d->buttonOK, Qt::LeftButton);
           } },
          promptAccepted, Vector3d(4.5, 2, -0.25), "" },
        { "clamped components", 0, Vector3d(2e9, 5, -2e9),
          { [](Pnt* d) { QTest::mouseClick(d->buttonOK, Qt::LeftButton); } }, promptAccepted,
          Vector3d(999999999, 5, -999999999),
          "INVALID x position = 2000000000.000000 (resetting to 999999999.000000)\n"
          "INVALID z position = -2000000000.000000 (resetting to -999999999.000000)\n" },
        // A field emptied, then one past the limits by less than the
        // guard's usual slack: each OK gives the message and the dialog
        // again, and Cancel leaves the vector whole although x was good.
        { "badly formed, then cancelled", 0, Vector3d(1, 2, 3),
          { [](Pnt* d) {
               typeInto(d->xTransInput, "7");
               typeInto(d->yTransInput, "");
               QTest::mouseClick(d->buttonOK, Qt::LeftButton);
           },
            [](Pnt* d) {
                // A refused OK keeps what was typed, so the user corrects one field without
                // entering the others again.
                EXPECT_EQ(d->xTransInput->text(), "7");
                // Only half a metre past the limit of 999999999, so a check with some slack would
                // let it through.
                typeInto(d->yTransInput, "999999999.5");
                QTest::mouseClick(d->buttonOK, Qt::LeftButton);
            },
            [](Pnt* d) { QTest::mouseClick(d->buttonCancel, Qt::LeftButton); } },
          promptCancelled, Vector3d(1, 2, 3),
          "Badly formed position: Y was not taken: no number was given.\n"
          "Badly formed position: Y must be from -999999999 to 999999999 m: 999999999.5 was not taken.\n" },
        { "Esc", 0, Vector3d(1, 2, 3),
          { [](Pnt* d) {
               typeInto(d->xTransInput, "7");
               QTest::keyClick(d->xTransInput, Qt::Key_Escape);
           } },
          promptCancelled, Vector3d(1, 2, 3), "" },
        { "feet and inches", 1, Vector3d(1.5, 0, 0),
          { [](Pnt* d) {
               // In this prompt the accepted value is the shown text read back: 4'11.06" is
               // 1.500124 m, not the 1.5 passed in, and the 1e-6 tolerance below tells the two
               // apart.
               EXPECT_EQ(d->xTransInput->text(), "4'11.06\"");
               EXPECT_EQ(d->xTransUnits->text(), "");
               typeInto(d->yTransInput, "10'6\"");
               QTest::mouseClick(d->buttonOK, Qt::LeftButton);
           } },
          promptAccepted, Vector3d(4 * 0.3048 + 11.06 * 0.0254, 126 * 0.0254, 0), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsFixture options;
        LogCapture log;
        gv->defaultIOUnits = c.ioUnits;
        Vector3d position = c.in;
        // The steps are set up before the call, as the prompt does not return until the dialog has
        // been closed.
        Driver<Pnt>::run(c.steps);
        EXPECT_EQ(pointPlacementPromptBox(position), c.result);
        EXPECT_NEAR(position.x, c.out.x, 1e-6);
        EXPECT_NEAR(position.y, c.out.y, 1e-6);
        EXPECT_NEAR(position.z, c.out.z, 1e-6);
        EXPECT_EQ(log.statusLines(), c.status);
    }
    // One dialog serves the whole run, and each call shows its own caller's
    // values, not what was typed before.
    OptionsFixture options;
    PointPlacementPopUp* first = pointPlacementDialog();
    // Numbers that none of the cases used, so a field still holding older text would be noticed.
    Vector3d position(8, 9, 10);
    Driver<Pnt>::run({ [](Pnt* d) {
        EXPECT_EQ(d->xTransInput->text(), "8.0000");
        // Ends the modal call with the same result as the Cancel button.
        d->reject();
    } });
    EXPECT_EQ(pointPlacementPromptBox(position), promptCancelled);
    // The same address before and after the call shows that the prompt used the existing dialog
    // and did not build a second one.
    EXPECT_EQ(pointPlacementDialog(), first);
}
