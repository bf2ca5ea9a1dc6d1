// The placement window on a model object and on a viewpoint: typed
// placements read back from the target, unchanged fields that move nothing,
// Reset and Close, the clipboard text and the prompt functions.
#include "dialogs/PlacementFixture.h"

#include "math/MatFunctions.h"
#include "model/entities/EntityTransforms.h"
#include "model/entities/PointObject.h"
#include "services/ActiveDiscipline.h"
#include "services/BackingFrame.h"
#include "services/BoxAnswerer.h"
#include "services/numbers/TypedNumbersOnClose.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Radians in one degree. The window shows and takes degrees while the poses hold radians, so a
// typed 30 is expected in the pose as 30 * degree, about 0.5236.
constexpr double degree = 0.017453292519943295;

// R(r) p + t in the column convention: the 4x4 of makeTransform maps the
// column (p, 1).
Vector3d throughColumnMatrix(const double* m, const Vector3d& p)
{
    // The fourth component 1 is what lets the translation in the last column take effect. The
    // fourth result is dropped, since a rotation with a translation leaves it at 1.
    const double column[4] = { p.x, p.y, p.z, 1.0 };
    double out[4];
    matMul(4, 4, 1, m, column, out);
    return Vector3d(out[0], out[1], out[2]);
}

// The column-convention product a x b of two 4x4s.
std::array<double, 16> columnProduct(const double* a, const double* b)
{
    std::array<double, 16> out;
    // A column point meets b first and a second, so the outer frame goes on the left:
    // columnProduct(world, site) takes a point of the site's frame into the world.
    matMul(4, 4, 4, a, b, out.data());
    return out;
}

// Gives the pose as a matrix by value, so that products can be nested without the caller keeping
// buffers.
std::array<double, 16> columnPose(const Vector3d& r, const Vector3d& t)
{
    std::array<double, 16> m;
    makeTransform(r, t, m.data());
    return m;
}

// Takes a copy, not the entity's own pointer, so that a snapshot from before an edit still holds
// the old numbers afterwards. Comparing two snapshots is exact, element by element, with no
// tolerance.
std::array<double, 16> transformOf(ThreeDEntity* e)
{
    std::array<double, 16> m;
    std::memcpy(m.data(), e->getLocalTransform(), sizeof(double) * 16);
    return m;
}

// Finds the title label by its ending, as the frame may hold other labels. With no match it
// returns an empty string, which fails a title comparison instead of crashing.
QString frameTitle(PlacementPopUp* window)
{
    for (QLabel* label : window->getFrame()->findChildren<QLabel*>())
        if (label->text().endsWith(QStringLiteral("[placement]")))
            return label->text();
    return QString();
}

} // namespace

TEST_F(PlacementTest, ATypedPlacementReachesTheObjectInItsNodesFrame)
{
    // Set before the window opens, because the fields are filled then. The object's x of
    // 1.23456789 appears as 101.2346 and its z of 0.000123 as 7.5001, both rounded to four
    // decimals.
    viewHooks.originOffset = Vector3d(100.0, -50.0, 7.5);
    PlacementPopUp* window = openOnObject();
    // World coordinates are shown: the offset is added.
    EXPECT_EQ(input(window, "xTransInput")->text(), QStringLiteral("101.2346"));
    EXPECT_EQ(input(window, "zTransInput")->text(), QStringLiteral("7.5001"));

    type(window, "xTransInput", "102.5");
    type(window, "yTransInput", "-51.25");
    type(window, "zTransInput", "8.25");
    type(window, "zRotInput", "30");
    click(window, "buttonApply");

    const Vector3d t = objectPoseTranslation();
    // The offset is taken off again on the way to the object: 102.5 - 100 = 2.5, -51.25 + 50 =
    // -1.25 and 8.25 - 7.5 = 0.75.
    expectNear(t, Vector3d(2.5, -1.25, 0.75), 1e-12);
    const Vector3d r = objectPoseRotation();
    // Only z was typed, so x and y must come through as they were. The angles are worked back out
    // of the local transform, hence a tolerance instead of equality.
    expectNear(r, Vector3d(objectRotation.x, objectRotation.y, 30 * degree), 1e-9);
    EXPECT_TRUE(object->usesLocalTransform());
    EXPECT_FALSE(window->hasChanged());
    EXPECT_EQ(input(window, "zRotInput")->text(), QStringLiteral("30.000000"));

    // Through every frame up to the world, row vectors and translation in
    // the last row, against the column convention built from the poses.
    const Vector3d q(0.3, -0.7, 1.1);
    double frame[16];
    object->getFrameInWorld(frame);
    const Vector3d rowWorld = throughRowMatrix(frame, q);
    // The innermost call runs first: the object's pose takes q into the viewpoint, the viewpoint's
    // pose into the world view, and the world view's pose into the world. Swapping two of them
    // would give another point.
    expectNear(rowWorld, poseApply(worldRotation, worldTranslation, poseApply(siteRotation, siteTranslation,
                             poseApply(r, t, q))));
    const auto world = columnPose(worldRotation, worldTranslation);
    const auto siteInWorld = columnProduct(world.data(), columnPose(siteRotation, siteTranslation).data());
    // The same chain as one matrix, outermost frame leftmost. It is built from the poses alone, so
    // a transposed or wrongly ordered frame matrix in the model can't agree with it by accident.
    const auto objectInWorld = columnProduct(siteInWorld.data(), columnPose(r, t).data());
    expectNear(rowWorld, throughColumnMatrix(objectInWorld.data(), q));
    EXPECT_GT(scene->view.refreshes, 0);
}

TEST_F(PlacementTest, ATypedPlacementReachesTheViewpointAndItsMatrices)
{
    viewHooks.originOffset = Vector3d(100.0, -50.0, 7.5);
    // A viewpoint can be edited only while this discipline is active, and the window looks at it
    // when shown. Without this line the fields would be disabled and the typing below would change
    // nothing.
    setActiveDisciplineSource([] { return std::string("Registration"); });
    PlacementPopUp* window = openOnSite();
    EXPECT_EQ(input(window, "xTransInput")->text(), QStringLiteral("104.2500"));

    type(window, "xTransInput", "110");
    type(window, "yTransInput", "-40");
    type(window, "zTransInput", "10");
    type(window, "xRotInput", "-12.5");
    click(window, "buttonApply");
    // The source outlives the test, so it is taken out again before a later test can pick up its
    // answer.
    setActiveDisciplineSource(nullptr);

    // With the offset removed, 110 - 100 = 10, -40 + 50 = 10 and 10 - 7.5 = 2.5. The viewpoint's
    // translation is relative to the world view, so no world pose enters here.
    expectNear(site->getTranslation(), Vector3d(10.0, 10.0, 2.5), 1e-12);
    expectNear(site->getRotation(), Vector3d(-12.5 * degree, siteRotation.y, siteRotation.z), 1e-12);

    // The node's pose pair maps its origin and points into the world view's
    // frame and on into the world, as the column convention does.
    const Vector3d q(1.0, 2.0, -3.0);
    double toWorld[16];
    // Level 0 takes the point through the world view's pose as well, which is why the expected
    // value applies the site's pose first and the world view's pose after it.
    site->getTransfToLevel(toWorld, 0, false);
    const Vector3d rowWorld = throughRowMatrix(toWorld, q);
    expectNear(rowWorld,
        poseApply(worldRotation, worldTranslation, poseApply(site->getRotation(), site->getTranslation(), q)));
    const auto siteInWorld = columnProduct(columnPose(worldRotation, worldTranslation).data(),
        columnPose(site->getRotation(), site->getTranslation()).data());
    expectNear(rowWorld, throughColumnMatrix(siteInWorld.data(), q));
}

// Applying what the window shows moves nothing, whatever the units, the
// world-coordinates option and the model's origin offset; a new typed value
// loses the offset exactly where the shown values carry it.
struct UnchangedCase {
    bool forObject;
    // With 1 the shown positions carry the model's origin offset, with 0 they don't.
    int worldCoords;
    // As the cases below use it, 0 is metres, 1 is feet and inches with decimals and 2 is feet and
    // whole inches.
    int ioUnits;
    const char* typedX;
    // What typedX amounts to in metres as typed, before any offset is removed: 339' 11" is
    // 103.3272 + 0.2794 = 103.6066.
    double typedMetres;
};

// The fixture supplies the scene and windows, and the parameter interface adds GetParam without a
// second test base class.
class UnchangedFieldsTest : public PlacementTest, public ::testing::WithParamInterface<UnchangedCase> { };

TEST_P(UnchangedFieldsTest, ApplyingUnchangedFieldsMovesNothing)
{
    const UnchangedCase c = GetParam();
    // Units and coordinates are chosen before the window opens, since they decide the text its
    // fields are filled with.
    gv->objectInfoInWorldCoords = c.worldCoords;
    gv->defaultIOUnits = c.ioUnits;
    viewHooks.originOffset = Vector3d(100.0, -50.0, 7.5);
    setActiveDisciplineSource([] { return std::string("Registration"); });
    PlacementPopUp* window = c.forObject ? openOnObject() : openOnSite();
    // The window settled whether its fields are enabled when it was shown, so the source can go
    // now and the viewpoint's fields still take the typing below.
    setActiveDisciplineSource(nullptr);
    const auto transform = transformOf(object);
    const Vector3d r = site->getRotation();
    const Vector3d t = site->getTranslation();
    // Compares exactly on purpose. The fields show rounded text, down to whole inches in some
    // cases, so a value read back from its own text would differ from the stored one and be caught
    // here.
    auto unmoved = [&] {
        EXPECT_EQ(transformOf(object), transform);
        EXPECT_EQ(site->getRotation().x, r.x);
        EXPECT_EQ(site->getRotation().z, r.z);
        EXPECT_EQ(site->getTranslation().x, t.x);
        EXPECT_EQ(site->getTranslation().y, t.y);
        EXPECT_EQ(site->getTranslation().z, t.z);
    };

    click(window, "buttonApply");
    unmoved();
    // Return is signalled in each field without typing, so every field's own handler runs on
    // unmodified text. This is a separate path from the Apply button above.
    for (const char* field : { "xTransInput", "yTransInput", "zTransInput", "xRotInput", "yRotInput", "zRotInput" })
        emit input(window, field)->returnPressed();
    unmoved();
    EXPECT_FALSE(window->hasChanged());

    typeAndReturn(window, "xTransInput", c.typedX);
    // Where world coordinates are shown, the typed number includes the offset's x of 100, so 103
    // is stored as 3. Otherwise 3 is stored as typed.
    const double expected = c.typedMetres - (c.worldCoords == 1 ? 100.0 : 0.0);
    const double stored = c.forObject ? objectPoseTranslation().x : site->getTranslation().x;
    EXPECT_NEAR(stored, expected, 1e-6);
    const double otherY = c.forObject ? objectPoseTranslation().y : site->getTranslation().y;
    // Applying x must not send the rounded text of y along with it, so y is compared exactly with
    // the pose the scene was built with.
    EXPECT_EQ(otherY, c.forObject ? objectTranslation.y : siteTranslation.y);
}

// Typed values are near 103 m where the offset is shown and near 3 m where it isn't, so the stored
// x always ends up between 2.9972 and 3.6066. An offset removed wrongly, or not at all, would miss
// by 100.
INSTANTIATE_TEST_SUITE_P(UnitsAndOffsets, UnchangedFieldsTest,
    ::testing::Values(UnchangedCase { true, 1, 0, "103.0000", 103.0 }, UnchangedCase { true, 0, 0, "3.0000", 3.0 },
        UnchangedCase { true, 1, 2, "339' 11\"", 339 * 0.3048 + 11 * 0.0254 },
        UnchangedCase { true, 0, 1, "9'10.00\"", 118 * 0.0254 }, UnchangedCase { false, 1, 0, "103.0000", 103.0 },
        UnchangedCase { false, 0, 2, "9' 10\"", 118 * 0.0254 }));

TEST_F(PlacementTest, ResetAndANoToSavingPutTheTargetBackWhereTheWindowFoundIt)
{
    setActiveDisciplineSource([] { return std::string("Registration"); });
    struct Target {
        bool forObject;
        const char* how;
    };
    for (const Target target : { Target { true, "Reset" }, Target { true, "No" }, Target { false, "Reset" },
             Target { false, "No" } }) {
        SCOPED_TRACE(std::string(target.forObject ? "object " : "viewpoint ") + target.how);
        // Taken afresh before each window opens. Each round should leave its target where it was,
        // so all four start from the same pose.
        const auto transform = transformOf(object);
        const Vector3d r = site->getRotation();
        const Vector3d t = site->getTranslation();
        PlacementPopUp* window = target.forObject ? openOnObject() : openOnSite();
        // Typing, arrows and Apply are mixed so that undoing has several edits to take back. Apply
        // clears the changed flag but does not move the point Reset returns to; the arrow click
        // after it raises the flag again, so that Close has something to ask about.
        typeAndReturn(window, "zRotInput", "45");
        typeAndReturn(window, "xTransInput", "20");
        click(window, "yTransSpinBoxUpArrow");
        click(window, "xRotSpinBoxDownArrow");
        click(window, "buttonApply");
        click(window, "zTransSpinBoxUpArrow");
        ASSERT_TRUE(window->hasChanged());
        // Makes sure the target really moved. Without this, a window that applied nothing would
        // pass the comparisons below.
        ASSERT_TRUE(target.forObject ? transformOf(object) != transform : site->getTranslation().x != t.x);

        if (std::string(target.how) == "Reset") {
            click(window, "buttonReset");
            EXPECT_FALSE(window->hasChanged());
            EXPECT_TRUE(window->getFrame()->isVisible());
        } else {
            SeenBox seen;
            // The answer is arranged before the click, because the question is modal and the click
            // does not return until it has been answered.
            answerNextBox(clickStandard(QMessageBox::No), &seen);
            click(window, "buttonClose");
            EXPECT_TRUE(seen.seen);
            EXPECT_EQ(seen.text, QStringLiteral("Placement has changed.\nDo you want to save the changes?."));
            EXPECT_TRUE(window->hasChanged()); // the next Close asks again
            EXPECT_FALSE(window->getFrame()->isVisible());
        }
        EXPECT_EQ(transformOf(object), transform);
        EXPECT_EQ(site->getRotation().x, r.x);
        EXPECT_EQ(site->getRotation().z, r.z);
        EXPECT_EQ(site->getTranslation().x, t.x);
        EXPECT_EQ(site->getTranslation().y, t.y);
        EXPECT_EQ(site->getTranslation().z, t.z);
        if (std::string(target.how) == "Reset") {
            // Reset leaves the step sizes at 0.01 for translations and 1 degree for rotations,
            // besides putting the pose back.
            EXPECT_EQ(window->getTranslationStep(), 0.01);
            EXPECT_EQ(window->getRotationStep(), 1.0);
        }
    }
    setActiveDisciplineSource(nullptr);
}

TEST_F(PlacementTest, AYesToSavingKeepsTheChangesAndTheNextCloseAsksNothing)
{
    PlacementPopUp* window = openOnObject();
    click(window, "xTransSpinBoxUpArrow");
    // Taken after the arrow click, so this is the kept placement: x one translation step of 0.01
    // further on. It is the reference for both the Yes and the later Reset.
    const auto moved = transformOf(object);
    answerNextBox(clickStandard(QMessageBox::Yes));
    click(window, "buttonClose");
    EXPECT_FALSE(window->hasChanged());
    EXPECT_FALSE(window->getFrame()->isVisible());
    EXPECT_EQ(transformOf(object), moved);
    EXPECT_NEAR(objectPoseTranslation().x, objectTranslation.x + 0.01, 1e-12);

    // Nothing is asked now: a box would stay unanswered and the close hang.
    showPlacementPromptBox(window);
    click(window, "buttonClose");
    EXPECT_FALSE(window->getFrame()->isVisible());

    // Shown again, Reset goes back to the kept placement, not to the one
    // the window first opened with.
    showPlacementPromptBox(window);
    // One rotation step makes a difference for Reset to undo. The result must still contain the
    // earlier 0.01 in x, which shows that Yes moved the point Reset returns to.
    click(window, "zRotSpinBoxUpArrow");
    click(window, "buttonReset");
    EXPECT_EQ(transformOf(object), moved);
}

// Numbers typed and not applied are not passed over when the window is
// closed, by its Close button or its frame's close box: the window asks,
// naming them; Apply applies them and closes, Discard closes and shows the
// values in force again, Cancel keeps the window open as typed.
TEST_F(PlacementTest, ClosingWithTypedNumbersAppliesOrDiscardsThemAsAnswered)
{
    setActiveDisciplineSource([] { return std::string("Registration"); });
    const struct {
        const char* closeWith; // "buttonClose", or the frame's "closeButton"
        const char* answer;
    } cases[] = {
        {"buttonClose", "Apply"},
        {"closeButton", "Apply"},
        {"buttonClose", "Discard"},
        {"closeButton", "Discard"},
        {"buttonClose", "Cancel"},
        {"closeButton", "Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.closeWith) + " " + c.answer);
        // The Apply rounds leave z at 12 degrees, so each round starts by putting the pose back.
        // The matrices follow only after rebuildMatrices, which therefore comes before the window
        // is opened.
        site->setRT(siteRotation.x, siteRotation.y, siteRotation.z, siteTranslation.x, siteTranslation.y,
                    siteTranslation.z);
        site->rebuildMatrices();
        PlacementPopUp* window = openOnSite();
        QLineEdit* z = input(window, "zRotInput");
        z->selectAll();
        // Real key presses mark the field as modified, which setting its text from code would not
        // do. No Return follows, so 12 stays typed but not applied.
        QTest::keyClicks(z, QStringLiteral("12"));
        // A second typed number, in a field that isn't part of the pose: the question has to name
        // both, and Apply has to take both.
        type(window, "stepSizeTextField", "0.25");
        SeenBox seen;
        answerNextBox(clickButton(QString::fromLatin1(c.answer)), &seen);
        // The Close button belongs to the window and the close box to its frame. Both are driven
        // through the same checks so that neither way out drops typed numbers silently.
        QAbstractButton* close = std::string(c.closeWith) == "buttonClose"
            ? window->findChild<QAbstractButton*>(QStringLiteral("buttonClose"))
            : window->getFrame()->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
        ASSERT_NE(close, nullptr);
        close->click();
        // Waits for the question to have been seen instead of assuming it was already shown and
        // answered when the click returned.
        ASSERT_TRUE(orvtest::waitFor([&] { return seen.seen; }));
        EXPECT_TRUE(seen.text.startsWith(QStringLiteral("The numbers 12 and 0.25 typed into")))
            << seen.text.toStdString();
        EXPECT_TRUE(seen.text.contains(QStringLiteral("have not been applied"))) << seen.text.toStdString();
        const std::string answer = c.answer;
        EXPECT_EQ(window->getFrame()->isVisible(), answer == "Cancel");
        if (answer == "Apply") {
            // Apply stores 12 degrees as about 0.2094 radians and takes the new step too. After
            // Discard or Cancel both the angle and the step must be the old ones.
            EXPECT_NEAR(site->getRotation().z, 12 * degree, 1e-15);
            EXPECT_EQ(window->getTranslationStep(), 0.25);
        } else {
            EXPECT_EQ(site->getRotation().z, siteRotation.z);
            EXPECT_EQ(window->getTranslationStep(), 0.01);
        }
        if (answer == "Cancel") {
            EXPECT_EQ(z->text(), QStringLiteral("12"));
        } else {
            // A field left marked as modified would be asked about again at the next close, so
            // both Apply and Discard have to clear the mark.
            EXPECT_FALSE(z->isModified());
        }
        if (answer == "Discard") {
            EXPECT_NE(z->text(), QStringLiteral("12"));
        }
        // Nothing typed is left: the next close asks nothing about typing.
        if (answer == "Cancel") {
            // After Cancel the window is still open with 12 and 0.25 in it. Closing it again with
            // Discard leaves nothing typed for the next round.
            answerNextBox(clickButton(QStringLiteral("Discard")));
            close->click();
            EXPECT_TRUE(orvtest::waitFor([&] { return !window->getFrame()->isVisible(); }));
        }
        EXPECT_TRUE(typedNumbersNotApplied(window).isEmpty());
    }
    setActiveDisciplineSource(nullptr);
}

TEST_F(PlacementTest, CopyPutsSixNumbersOnTheClipboard)
{
    viewHooks.originOffset = Vector3d(100.0, -50.0, 7.5);
    PlacementPopUp* window = openOnObject();
    QClipboard* clipboard = QApplication::clipboard();

    // Typed values, not applied: model coordinates and radians.
    type(window, "xTransInput", "101.5");
    type(window, "yTransInput", "-52");
    type(window, "zTransInput", "7.75");
    type(window, "xRotInput", "0");
    type(window, "yRotInput", "1");
    type(window, "zRotInput", "180");
    click(window, "buttonCopy");
    // The position loses the offset (101.5 - 100, -52 + 50, 7.75 - 7.5) and the angles turn into
    // radians: 1 degree is 0.01745329 and 180 degrees 3.14159265. Each number has eight decimals.
    EXPECT_EQ(clipboard->text(), QStringLiteral("1.50000000,-2.00000000,0.25000000,0.00000000,0.01745329,3.14159265"));
    // Element 12 is the x translation, the last row being the translation. Copy reads the typed
    // fields without applying them, so the object stays where it was.
    EXPECT_EQ(transformOf(object)[12], objectTranslation.x);

    // An invalid (here emptied) translation copies nothing.
    clipboard->setText(QStringLiteral("before"));
    type(window, "yTransInput", "");
    click(window, "buttonCopy");
    EXPECT_EQ(clipboard->text(), QStringLiteral("before"));

    // Fields as shown stand for the object's exact values.
    populatePlacementPromptBox(object, window, "flange 12", 0);
    click(window, "buttonCopy");
    const QStringList numbers = clipboard->text().split(QLatin1Char(','));
    ASSERT_EQ(numbers.size(), 6);
    // Read back from the shown 101.2346, this would be 1.23460000, and z would be 0.00010000. The
    // full digits show that unmodified fields are copied from the object and not from their text.
    EXPECT_EQ(numbers[0], QStringLiteral("1.23456789"));
    EXPECT_EQ(numbers[2], QStringLiteral("0.00012300"));
    EXPECT_EQ(numbers[5], QString::number(objectRotation.z, 'f', 8));
}

TEST_F(PlacementTest, AValueTypedIntoARotationInputIsAppliedWithReturn)
{
    setActiveDisciplineSource([] { return std::string("Registration"); });
    PlacementPopUp* window = openOnSite();
    setActiveDisciplineSource(nullptr);
    typeAndReturn(window, "zRotInput", "12");
    EXPECT_NEAR(site->getRotation().z, 12 * degree, 1e-15);
    EXPECT_TRUE(window->hasChanged());
    EXPECT_EQ(input(window, "zRotInput")->text(), QStringLiteral("12.000000"));

    // Out of range: nothing happens to the node, the input shows its value.
    typeAndReturn(window, "yRotInput", "300");
    EXPECT_EQ(site->getRotation().y, siteRotation.y);
    // The refused 300 is replaced by the value in force, 0.3 radians, which is 17.188734 degrees.
    EXPECT_EQ(input(window, "yRotInput")->text(), QStringLiteral("17.188734"));

    // Apply with an emptied translation input keeps the translation and
    // still takes the rotations and the step.
    type(window, "xTransInput", "");
    type(window, "xRotInput", "5");
    type(window, "stepSizeTextField", "0.25");
    click(window, "buttonApply");
    EXPECT_EQ(site->getTranslation().x, siteTranslation.x);
    EXPECT_NEAR(site->getRotation().x, 5 * degree, 1e-15);
    EXPECT_EQ(window->getTranslationStep(), 0.25);
    // Apply clears the changed flag even though the emptied x was passed over.
    EXPECT_FALSE(window->hasChanged());
}

TEST_F(PlacementTest, OutOfRangeValuesAreShownAtTheirLimitsAndReported)
{
    // Set on the node directly, past the window's limits, to give the window a value it can't
    // show.
    site->setRT(200 * degree, 0.0, 0.0, 1.0, 2.0, 3.0);
    site->rebuildMatrices();
    PlacementPopUp* window = openOnSite();
    EXPECT_EQ(input(window, "xRotInput")->text(), QStringLiteral("180.000000"));
    EXPECT_TRUE(log.contains("INVALID X Rotation = 200.000000 (resetting to 180.000000)"));
    // The limit applies to the shown text only: opening the window must not turn the node from 200
    // to 180 degrees.
    EXPECT_NEAR(site->getRotation().x, 200 * degree, 1e-15);
    EXPECT_EQ(input(window, "stepSizeTextField")->text(), QStringLiteral("0.0100"));
    EXPECT_EQ(input(window, "nameTextBox")->text(), QStringLiteral("site1"));
}

TEST_F(PlacementTest, ThePromptFunctionsTitleClearAndRefuseNoWindow)
{
    PlacementPopUp* window = makeWindow(true);
    EXPECT_EQ(window->objectName(), QStringLiteral("ObjectPlacementPopUp"));
    EXPECT_EQ(makeWindow(false)->objectName(), QStringLiteral("ViewpointPlacementPopUp"));

    EXPECT_EQ(populatePlacementPromptBox(object, window, "C:\\plant\\areas/Area 5", 2), 0);
    // The name is what follows the last separator, whether a slash or a backslash, so the folders
    // before "Area 5" are left out of both title and name field.
    EXPECT_EQ(frameTitle(window), QStringLiteral(" Area 5 [placement]"));
    EXPECT_EQ(input(window, "nameTextBox")->text(), QStringLiteral("Area 5"));
    EXPECT_EQ(window->getFrame()->getBorderColour(), 2);
    // A long name is kept whole.
    const std::string longName(120, 'n');
    populatePlacementPromptBox(object, window, longName.c_str(), 2);
    EXPECT_EQ(frameTitle(window), QString::fromStdString(" " + longName + " [placement]"));
    // A window of the other kind does not take the target.
    EXPECT_EQ(populatePlacementPromptBox(site, window, "site1", 2), -2);
    EXPECT_EQ(window->getTarget(), object);

    click(window, "xTransSpinBoxUpArrow");
    ASSERT_TRUE(window->hasChanged());
    EXPECT_EQ(clearPlacementPromptBox(window), 0);
    EXPECT_EQ(frameTitle(window), QStringLiteral(" - [placement]"));
    EXPECT_EQ(input(window, "nameTextBox")->text(), QStringLiteral("[nothing selected]"));
    EXPECT_EQ(input(window, "xTransInput")->text(), QString());
    EXPECT_EQ(input(window, "stepSizeTextField")->text(), QString());
    // Clearing takes away the target and the texts but not the changed flag, so the later hide
    // still asks its question.
    EXPECT_TRUE(window->hasChanged());

    // Without a target nothing reaches the object; Close still hides.
    const auto transform = transformOf(object);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // None of these buttons has a target to work on, so the object keeps its transform and the
    // clipboard its marker text.
    for (const char* name : { "buttonApply", "buttonReset", "xTransSpinBoxUpArrow", "zRotSpinBoxDownArrow",
             "buttonCopy" })
        click(window, name);
    EXPECT_EQ(transformOf(object), transform);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(showPlacementPromptBox(window), 0);
    // Needed because the flag from the arrow click before the clearing is still set. Hiding would
    // otherwise wait on an unanswered question.
    answerNextBox(clickStandard(QMessageBox::Yes));
    EXPECT_EQ(hidePlacementPromptBox(window), 0);
    EXPECT_FALSE(window->getFrame()->isVisible());

    // Each prompt function turns down a null window with -2 and its own log line, checked by the
    // loop below.
    EXPECT_EQ(populatePlacementPromptBox(object, nullptr, "x", 0), -2);
    EXPECT_EQ(showPlacementPromptBox(nullptr), -2);
    EXPECT_EQ(hidePlacementPromptBox(nullptr), -2);
    EXPECT_EQ(clearPlacementPromptBox(nullptr), -2);
    for (const char* line : { "populatePlacementPromptBox ==> no pop-up box to populate !!",
             "showPlacementPromptBox ==> no pop-up box to show !!", "hidePlacementPromptBox ==> no pop-up box to hide !!",
             "clearPlacementPromptBox ==> no pop-up box to clear !!" })
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(PlacementTest, AViewpointIsEditableOnlyWhileRegistering)
{
    auto editable = [](PlacementPopUp* window) {
        std::vector<bool> states;
        // A sample of seven controls, inputs, buttons and arrows; the vectors compared with it
        // must have the same length and order.
        for (const char* name : { "xTransInput", "zRotInput", "stepSizeTextField", "buttonApply", "buttonReset",
                 "yTransSpinBoxUpArrow", "zRotSpinBoxDownArrow" })
            states.push_back(window->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled());
        return states;
    };
    const std::vector<bool> all(7, true);
    const std::vector<bool> none(7, false);

    PlacementPopUp* viewpoint = openOnSite(); // the options' "Pipework"
    EXPECT_EQ(editable(viewpoint), none);
    // Without the main window's answer, the discipline the options keep.
    gv->lastActiveDiscipline = "Registration";
    // The discipline is looked at when the window is shown, so each change below is followed by
    // showing it again.
    showPlacementPromptBox(viewpoint);
    EXPECT_EQ(editable(viewpoint), all);
    gv->lastActiveDiscipline = "Pipework";
    showPlacementPromptBox(viewpoint);
    EXPECT_EQ(editable(viewpoint), none);
    // Copy and Close don't change the viewpoint, so they stay enabled when editing is locked.
    EXPECT_TRUE(viewpoint->findChild<QPushButton*>(QStringLiteral("buttonCopy"))->isEnabled());
    EXPECT_TRUE(viewpoint->findChild<QPushButton*>(QStringLiteral("buttonClose"))->isEnabled());
    setActiveDisciplineSource([] { return std::string("Pipework"); });
    showPlacementPromptBox(viewpoint);
    EXPECT_EQ(editable(viewpoint), none);
    // The options still say "Pipework" here, so this shows that a source, once set, is preferred
    // to the discipline kept in the options.
    setActiveDisciplineSource([] { return std::string("Registration"); });
    showPlacementPromptBox(viewpoint);
    EXPECT_EQ(editable(viewpoint), all);

    setActiveDisciplineSource([] { return std::string("Pipework"); });
    // The lock concerns viewpoints only: an object's window stays fully editable under the same
    // discipline.
    EXPECT_EQ(editable(openOnObject()), all);
    setActiveDisciplineSource(nullptr);
}
