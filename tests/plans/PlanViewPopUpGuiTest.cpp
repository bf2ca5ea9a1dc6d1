// The orthophoto dialog offscreen: its starting states, the image size it
// shows and the sizes it refuses, the check boxes that exclude each other,
// the output name, a run refused by the generator, and number fields that
// take a decimal comma as the point.
#include "plans/PlanViewHost.h"
#include "plans/PlanViewImageGenerator.h"
#include "plans/PlanViewPopUp.h"
#include "support/NumberFields.h"
#include "support/ShownFileDialog.h"

#include "math/Trace.h"
#include "services/GlobalVariables.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Plays the host for the dialog under test. A pick succeeds or fails depending only on whether
// corners has been filled.
class PopUpTestHost : public PlanViewHost {
public:
    bool hasCurrentView() override { return true; }
    // With no corners it returns false before touching the request. Otherwise it writes the plane
    // z = 0 and one outline point per corner.
    bool pickPlane(PlanViewParameters& request) override
    {
        if (corners.empty())
            return false;
        request.planeNormal = Vector3f(0, 0, 1);
        request.planeDistance = 0;
        // Without this, a second pick into the same request would add four more corners to the old
        // outline.
        request.outline.clear();
        for (const Vector3d& c : corners)
            request.outline.emplace_back(c, 0);
        return true;
    }
    void redrawHighlight() override { ++redraws; }
    std::vector<PlanViewScanSlot> visibleScans() override { return {}; }
    bool openPictureDocument(const std::string&) override { return true; }
    // A floor rectangle from the origin to (x, y).
    void floor(double x, double y)
    {
        // The corners go round the rectangle in order, so neighbours in the list share an edge.
        corners = { Vector3d(0, 0, 0), Vector3d(x, 0, 0), Vector3d(x, y, 0), Vector3d(0, y, 0) };
    }
    std::vector<Vector3d> corners;
    int redraws = 0;
};

// The message hook is a plain function pointer, so its answer and the questions it was asked live
// outside the fixture. SetUp clears the questions but not the answer, so a test that changes the
// answer has to put 1 back.
int popUpTestAnswer = 1;
std::vector<std::string> popUpTestQuestions;
int popUpTestMessage(const char* text, int)
{
    popUpTestQuestions.push_back(text);
    return popUpTestAnswer;
}

class PlanViewDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both setters hand back what was installed before, and TearDown puts that back.
        previousHost = setPlanViewHost(&host);
        previousMessage = setPlanViewMessageHook(popUpTestMessage);
        setLogStream(&log);
        popUpTestQuestions.clear();
        // Message boxes are read from the log and closed as they show.
        QObject::connect(&boxCloser, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                box->done(0);
        });
        // A modal box runs its own event loop, in which this timer still fires every 10 ms. That
        // ends the box, which would otherwise wait for a click.
        boxCloser.start(10);
    }
    void TearDown() override
    {
        boxCloser.stop();
        // The stream is a member of the fixture, so logging has to let go of it before the fixture
        // is destroyed.
        setLogStream(nullptr);
        setPlanViewHost(previousHost);
        setPlanViewMessageHook(previousMessage);
    }
    // Searches everything logged since SetUp, so a text logged by an earlier step of the same test
    // matches too.
    bool logged(const std::string& text) const { return log.str().find(text) != std::string::npos; }
    // The floor is set first because the button press asks the host for it at once. populate()
    // drops the plane of an earlier pick, so one dialog can serve several picks.
    void pick(PlanViewPopUp& dialog, double x, double y)
    {
        host.floor(x, y);
        dialog.populate();
        dialog.thinButtonSelectPlane_pressed();
    }

    PopUpTestHost host;
    PlanViewHost* previousHost = nullptr;
    PlanViewMessageFunction previousMessage = nullptr;
    std::ostringstream log;
    QTimer boxCloser;
};

} // namespace

TEST_F(PlanViewDialog, StartsWithThePlaneToPickAndTheLoadedImagesAsAsked)
{
    for (const bool useLoaded : { true, false }) {
        PlanViewPopUp dialog(useLoaded);
        dialog.populate();
        EXPECT_EQ("PlanViewPopUp", dialog.objectName().toStdString());
        EXPECT_EQ("Orthophoto Options", dialog.windowTitle().toStdString());
        EXPECT_EQ(QSize(265, 540), dialog.size());
        EXPECT_EQ(useLoaded, dialog.checkUseLoaded->isChecked());
        // OK stays off until a plane has been picked, whichever way the images box starts.
        EXPECT_FALSE(dialog.thinButtonOk->isEnabled());
        EXPECT_TRUE(dialog.thinButtonSelectPlane->isEnabled());
        EXPECT_EQ("1", dialog.planViewDepthForwardField->text().toStdString());
        EXPECT_EQ("0.01", dialog.planViewGridSizeField->text().toStdString());
        EXPECT_EQ("No plane selected", dialog.imageSizeLabel->text().toStdString());
    }
}

TEST_F(PlanViewDialog, PickEnablesTheImageWidgetsAndAFailedPickLeavesThemOff)
{
    PlanViewPopUp dialog(false);
    dialog.populate();
    // No floor has been set yet, so the host's pickPlane returns false.
    dialog.thinButtonSelectPlane_pressed();
    EXPECT_FALSE(dialog.thinButtonOk->isEnabled());

    pick(dialog, 1, 0.5);
    EXPECT_TRUE(dialog.thinButtonOk->isEnabled());
    EXPECT_TRUE(dialog.checkEnlargePixels->isChecked());
    EXPECT_TRUE(dialog.checkAdjustIntensity->isChecked());
    // Partials depend on loaded images, and this dialog was built with those off.
    EXPECT_FALSE(dialog.checkUsePartials->isEnabled());
    EXPECT_FALSE(dialog.planViewExistingFilename->isEnabled());
    // 1 m / 0.01 m gives 100 columns and 0.5 m / 0.01 m gives 50 rows.
    EXPECT_EQ("100x50", dialog.imageSizeLabel->text().toStdString());

    // Opening again forgets the plane and its size.
    dialog.populate();
    EXPECT_TRUE(dialog.getRequest().outline.empty());
    EXPECT_EQ("No plane selected", dialog.imageSizeLabel->text().toStdString());
    EXPECT_FALSE(dialog.thinButtonOk->isEnabled());
}

TEST_F(PlanViewDialog, SizeLabelAndTheLargestImage)
{
    // Two limits are probed from both sides. 32000x3125 is exactly 100,000,000 pixels and fits,
    // while one more row makes 100,032,000 and does not. 32001x100 has few pixels but is refused
    // for its side alone, in either direction. The rows without a usable size still expect true,
    // as there is no size to refuse.
    const struct {
        double x, y;
        const char* pixel;
        const char* label;
        bool fits;
    } cases[] = {
        { 320, 31.25, "0.01", "32000x3125", true },
        { 320.01, 1, "0.01", "32001x100", false },
        { 1, 320.01, "0.01", "100x32001", false },
        { 320, 31.26, "0.01", "32000x3126", false },
        { 1, 0.5, "0", "Zero grid size", true },
        // Typed as OK reads it: a decimal comma is the decimal point, never
        // dropped, and a comma that may group thousands is no size yet.
        { 1, 0.5, "0,01", "100x50", true },
        { 1, 0.5, "1,000", "\"1,000\" could be 1.000 or 1000; type the one meant", true },
    };
    PlanViewPopUp dialog(false);
    for (const auto& c : cases) {
        pick(dialog, c.x, c.y);
        // The typed keys replace the selected text instead of joining it. Key clicks pass through
        // the field's own input handling, which setText would bypass.
        dialog.planViewGridSizeField->selectAll();
        QTest::keyClicks(dialog.planViewGridSizeField, QString::fromLatin1(c.pixel));
        EXPECT_EQ(c.fits, dialog.updateImageSize()) << c.label;
        EXPECT_EQ(c.label, dialog.imageSizeLabel->text().toStdString());
    }
}

TEST_F(PlanViewDialog, RefusesAZeroPixelAndATooLargeImageBeforeTheGenerator)
{
    PlanViewPopUp dialog(false);
    pick(dialog, 1, 0.5);
    dialog.planViewGridSizeField->setText(QStringLiteral("0"));
    dialog.thinButtonOk_pressed();
    EXPECT_TRUE(logged("Invalid/missing parameter for image, please try again."));
    EXPECT_TRUE(logged("Pixel dimension must be above 0 and at most 1000 m: 0 was not taken."));
    // No generator exists, so the run ended at the parameter check.
    EXPECT_EQ(nullptr, dialog.getGenerator());

    // 500 m at 0.01 m is 50000 columns, beyond the 32000 that fit.
    pick(dialog, 500, 1);
    dialog.planViewGridSizeField->setText(QStringLiteral("0.01"));
    dialog.thinButtonOk_pressed();
    EXPECT_TRUE(logged("Image size is too large, try increasing pixel dimension."));
    // The refusal also changes the field: at 0.1 the same floor is 5000x10, which fits.
    EXPECT_EQ("0.1", dialog.planViewGridSizeField->text().toStdString());
    EXPECT_EQ(nullptr, dialog.getGenerator());
}

TEST_F(PlanViewDialog, LoadedImagesPartialsAndShrinkingExcludeEachOther)
{
    PlanViewPopUp dialog(true);
    pick(dialog, 1, 0.5);
    EXPECT_TRUE(dialog.checkUsePartials->isEnabled());
    // Shrinking is checked first so that checking partials has something to clear and lock.
    dialog.checkShrinkPlane->setChecked(true);
    dialog.checkUsePartials->setChecked(true);
    EXPECT_FALSE(dialog.checkShrinkPlane->isChecked());
    EXPECT_FALSE(dialog.checkShrinkPlane->isEnabled());
    EXPECT_TRUE(dialog.getRequest().useSelectedPartials);

    // Turning loaded images off takes partials with it, and that in turn frees the shrink box.
    dialog.checkUseLoaded->setChecked(false);
    EXPECT_FALSE(dialog.checkUsePartials->isChecked());
    EXPECT_FALSE(dialog.checkUsePartials->isEnabled());
    EXPECT_TRUE(dialog.checkShrinkPlane->isEnabled());
    EXPECT_FALSE(dialog.getRequest().useLoadedImages);
}

TEST_F(PlanViewDialog, OutputNameLosesSpacesAndBracesInTheFileNameOnly)
{
    // Each space or brace becomes one underscore, so "{a} b" turns into "_a__b". Only the part
    // after the last slash or backslash changes, and ".png" is added where it is lacking.
    const struct {
        const char* chosen;
        const char* name;
    } cases[] = {
        { "my plan{1}", "my_plan_1_.png" },
        { "/data/site one/{a} b.png", "/data/site one/_a__b.png" },
        { "C:\\site one\\plan 2", "C:\\site one\\plan_2.png" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, planViewImageFileName(c.chosen)) << c.chosen;

    // Through the file button: the field shows the name as chosen.
    QTemporaryDir dir;
    // The timer closes any active modal dialog, so it could dismiss the file dialog before the
    // answer arrives.
    boxCloser.stop();
    PlanViewPopUp dialog(false);
    pick(dialog, 1, 0.5);
    const QString chosen = dir.path() + "/my plan{1}";
    // The answer is lined up before the press, because the press itself opens the dialog.
    answerNextFileDialog(chosen);
    dialog.selectFileBtn_pressed();
    EXPECT_EQ(chosen, dialog.planViewPNGFilename->text());
    // The request holds the cleaned name as soon as the file is chosen, without OK.
    EXPECT_EQ((dir.path() + "/my_plan_1_.png").toStdString(), dialog.getRequest().imageName);
}

TEST_F(PlanViewDialog, DeclinedOverwriteLeavesTheDialogShownAndDisabled)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Anything written under a relative name now lands in the temporary folder. The old folder is
    // restored at the end.
    QDir::setCurrent(dir.path());
    const QString png = dir.path() + "/plan.png";
    {
        // The inner block closes the file, so its bytes are on disk before the dialog looks for
        // it.
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    // 0 is the answer that declines the overwrite.
    popUpTestAnswer = 0;
    PlanViewPopUp dialog(false);
    dialog.show();
    pick(dialog, 1, 0.5);
    dialog.planViewPNGFilename->setText(png);
    dialog.thinButtonOk_pressed();
    EXPECT_EQ(std::vector<std::string> { "A file with this name already exists.\nDo you wish to overwrite it?" },
              popUpTestQuestions);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isEnabled());
    // Unlike the size refusals, this one comes after the generator has been made.
    ASSERT_NE(nullptr, dialog.getGenerator());
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ("kept", f.readAll().toStdString());
    popUpTestAnswer = 1;
    QDir::setCurrent(previous);
}

// With northing-easting coordinates a compass letter ends a number and gives
// its sign: the request gets the depths OK took, never 0 for a text that is
// no number without the letter. (OK reads the fields so once it took them.)
TEST_F(PlanViewDialog, ADepthEndingInACompassLetterIsTakenWithItsSign)
{
    GlobalVariables options;
    GlobalVariables* const saved = gv;
    // The dialog lives in the inner block, so it is gone before gv points back and options ends.
    gv = &options;
    options.coordinateSystem = 1;
    {
        PlanViewPopUp dialog(false);
        dialog.show();
        pick(dialog, 1, 0.5);
        // The fields are emptied first, or the typed text could mix with the starting values.
        for (QLineEdit* field : { dialog.planViewDepthForwardField, dialog.planViewDepthBackwardField,
                 dialog.planViewGridSizeField }) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
        }
        QTest::keyClicks(dialog.planViewDepthForwardField, QStringLiteral("0.5 N"));
        QTest::keyClicks(dialog.planViewDepthBackwardField, QStringLiteral("0.25S"));
        QTest::keyClicks(dialog.planViewGridSizeField, QStringLiteral("0.01"));
        // Reads the fields straight into the request, so no image run is started.
        dialog.readParameters(dialog.getRequest());
        EXPECT_FLOAT_EQ(dialog.getRequest().depthForward, 0.5f);
        // "0.25S" gives -0.25, while "0.5 N" stays positive and may have a space before its
        // letter.
        EXPECT_FLOAT_EQ(dialog.getRequest().depthBackward, -0.25f);
        EXPECT_FLOAT_EQ(dialog.getRequest().pixelDimension, 0.01f);
    }
    gv = saved;
}

TEST_F(PlanViewDialog, EveryNumberFieldIsGuarded)
{
    PlanViewPopUp dialog(false);
    // Both helpers return the fields that fail, so an empty set means that every field passed.
    EXPECT_EQ(orvtest::unguardedNumberEntries(&dialog), std::set<std::string>());
    // No plane has been picked here, so the field is enabled by hand to make sure it can take
    // typed text.
    dialog.planViewGridSizeField->setEnabled(true);
    EXPECT_EQ(orvtest::fieldsNotTakingADecimalComma(&dialog), std::set<std::string>());
}
