// The placement window's arrows and step field: numeric steps of objects
// and viewpoints in every unit, the text steps in feet, inches and
// sixteenths, and the stepping mode.
#include "dialogs/PlacementFixture.h"

#include "dialogs/PositionFields.h"
#include "model/scenetree/ImageNode.h"
#include "targets/Target.h"
#include "services/ActiveDiscipline.h"
#include "services/LengthUnits.h"

#include <QLabel>

#include <cmath>
#include <string>
#include <QLineEdit>

namespace placementsteppingguitest {

namespace {

constexpr double degree = 0.017453292519943295;
constexpr double sixteenth = 0.0254 / 16.0;

class PlacementSteppingTest : public PlacementTest {
protected:
    void SetUp() override
    {
        PlacementTest::SetUp();
        setActiveDisciplineSource([] { return std::string("Registration"); });
    }
    void TearDown() override
    {
        setActiveDisciplineSource(nullptr);
        PlacementTest::TearDown();
    }

    Vector3d rotationOf(bool forObject) { return forObject ? objectPoseRotation() : site->getRotation(); }
    Vector3d translationOf(bool forObject) { return forObject ? objectPoseTranslation() : site->getTranslation(); }
};

QString stepUnits(PlacementPopUp* window)
{
    return window->findChild<QLabel*>(QStringLiteral("stepSizeUnits"))->text();
}

} // namespace

// One arrow press moves or turns the target by one step; the units change
// only how the translation arrows work, never the rotation arrows.
struct ArrowCase {
    int ioUnits;
    bool forObject;
    const char* arrow;
    bool translation;
    int axis;
    double delta; // metres or radians
};

class ArrowTest : public PlacementSteppingTest, public ::testing::WithParamInterface<ArrowCase> { };

TEST_P(ArrowTest, OnePressStepsTheTargetOnce)
{
    const ArrowCase c = GetParam();
    gv->defaultIOUnits = c.ioUnits;
    PlacementPopUp* window = c.forObject ? openOnObject() : openOnSite();
    const Vector3d r = rotationOf(c.forObject);
    const Vector3d t = translationOf(c.forObject);

    click(window, c.arrow);

    const Vector3d before = c.translation ? t : r;
    const Vector3d after = c.translation ? translationOf(c.forObject) : rotationOf(c.forObject);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(component(after, axis), component(before, axis) + (axis == c.axis ? c.delta : 0.0), 1e-9)
            << "axis " << axis;
    const Vector3d untouched = c.translation ? rotationOf(c.forObject) : translationOf(c.forObject);
    expectNear(untouched, c.translation ? r : t, 1e-9);
    EXPECT_TRUE(window->hasChanged());
    EXPECT_EQ(window->isSteppingTranslation(), c.translation);
    // Lengths in feet and inches carry their own marks: no unit label.
    const QString lengthUnits = c.ioUnits == 0 ? QStringLiteral("m") : QString();
    EXPECT_EQ(stepUnits(window), c.translation ? lengthUnits : QStringLiteral("degs"));
}

INSTANTIATE_TEST_SUITE_P(UnitsTargetsAndArrows, ArrowTest,
    ::testing::Values(ArrowCase { 0, true, "xTransSpinBoxUpArrow", true, 0, 0.01 },
        ArrowCase { 0, false, "zTransSpinBoxDownArrow", true, 2, -0.01 },
        ArrowCase { 1, true, "yTransSpinBoxDownArrow", true, 1, -0.01 },
        ArrowCase { 1, false, "xTransSpinBoxUpArrow", true, 0, 0.01 },
        ArrowCase { 0, true, "zRotSpinBoxUpArrow", false, 2, degree },
        ArrowCase { 1, false, "xRotSpinBoxDownArrow", false, 0, -degree },
        ArrowCase { 2, true, "yRotSpinBoxUpArrow", false, 1, degree },
        ArrowCase { 2, false, "yRotSpinBoxDownArrow", false, 1, -degree }));

// With feet, inches and sixteenths the translation arrows step the input's
// text by the step field's text, exactly in sixteenths, and apply it.
struct TextStepCase {
    const char* value;
    const char* step;
    bool up;
    long long expected; // sixteenths of an inch
};

class FeetInchStepTest : public PlacementSteppingTest, public ::testing::WithParamInterface<TextStepCase> { };

TEST_P(FeetInchStepTest, TheInputTextStepsInSixteenths)
{
    const TextStepCase c = GetParam();
    gv->defaultIOUnits = ioUnitsFeetSixteenths;
    for (const bool forObject : { true, false }) {
        SCOPED_TRACE(forObject ? "object" : "viewpoint");
        PlacementPopUp* window = forObject ? openOnObject() : openOnSite();
        const double y = translationOf(forObject).y;
        type(window, "xTransInput", c.value);
        type(window, "stepSizeTextField", c.step);
        ASSERT_EQ(input(window, "stepSizeTextField")->text(), QString::fromLatin1(c.step));

        click(window, c.up ? "xTransSpinBoxUpArrow" : "xTransSpinBoxDownArrow");

        EXPECT_NEAR(translationOf(forObject).x, c.expected * sixteenth - viewHooks.originOffset.x, 1e-9);
        EXPECT_EQ(translationOf(forObject).y, y);
        EXPECT_FALSE(window->hasChanged());
        // The input shows the target's value again.
        EXPECT_NE(input(window, "xTransInput")->text(), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Sixteenths, FeetInchStepTest,
    ::testing::Values(TextStepCase { "1' 11-15/16\"", "1/16\"", true, 384 },
        TextStepCase { "2'", "1/16\"", false, 383 }, TextStepCase { "-8/16\"", "4/16\"", true, -4 },
        TextStepCase { "-8/16\"", "4/16\"", false, -12 }, TextStepCase { "-2/16\"", "4/16\"", true, 2 },
        TextStepCase { "-8/16\"", "1/2\"", true, 0 }, TextStepCase { "0\"", "1/2\"", false, -8 },
        TextStepCase { "5' 3-7/16\"", "-1\"", true, 5 * 192 + 2 * 16 + 7 }));

// A decimal comma typed among sixteenths stays in its field; the arrows
// refuse to step from it, saying why, rather than read 1,5 as 15. So they do
// from a field whose keys refused among its digits made another number.
TEST_F(PlacementSteppingTest, TheTextStepRefusesADecimalCommaOrPoint)
{
    gv->defaultIOUnits = ioUnitsFeetSixteenths;
    PlacementPopUp* window = openOnObject();
    const Vector3d before = translationOf(true);
    const struct {
        const char* field;
        const char* text;
        const char* shown;
        const char* said;
    } cases[] = {
        { "stepSizeTextField", "1,5\"", "1,5\"",
          "Step size was not taken: \"1,5\"\" cannot be read as a number: feet, inches and sixteenths take no "
          "decimal point." },
        { "xTransInput", "2.5\"", "2.5\"",
          "X was not taken: \"2.5\"\" cannot be read as a number: feet, inches and sixteenths take no decimal "
          "point." },
        { "xTransInput", "2x1\"", "21\"",
          "X was not taken: \"2x1\"\" was typed, and \"x\" cannot be part of the number; the field shows "
          "\"21\"\"." },
        { "stepSizeTextField", "1-x1/2\"", "1-1/2\"",
          "Step size was not taken: \"1-x1/2\"\" was typed, and \"x\" cannot be part of the number; the field "
          "shows \"1-1/2\"\"." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        type(window, c.field, c.text);
        ASSERT_EQ(input(window, c.field)->text(), QString::fromLatin1(c.shown));
        LogCapture log;
        click(window, "xTransSpinBoxUpArrow");
        EXPECT_EQ(log.statusLines(), std::string(c.said) + "\n");
        EXPECT_NEAR(length(translationOf(true) - before), 0.0, 1e-12);
        type(window, c.field, "1\"");
    }
}

// In metres an arrow steps from what the window holds: a number typed into
// an input or the step field and not applied is applied first (the step
// from there), or refused saying why and nothing stepped; never dropped.
TEST_F(PlacementSteppingTest, AnArrowTakesANumberTypedFirstOrSaysWhyNot)
{
    gv->defaultIOUnits = ioUnitsMetres;
    gv->objectInfoInWorldCoords = 0; // X as the object holds it
    const struct {
        const char* field;
        const char* text;
        double x;        // the X the arrow leaves, metres; NAN: as before
        const char* said; // in part; "" when nothing was refused
    } cases[] = {
        { "xTransInput", "5", 5.01, "" },
        { "xTransInput", "5 mm", 0.015, "" },
        { "stepSizeTextField", "0.5", NAN, "" },
        { "xTransInput", "5-", NAN, "\"5-\" was typed, and \"-\" cannot be part of the number" },
        { "stepSizeTextField", "5000", NAN, "Step size must be from 0.0001 to 1000 m: 5000 was not taken." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.text);
        PlacementPopUp* window = openOnObject();
        const double before = translationOf(true).x;
        type(window, c.field, c.text);
        LogCapture log;
        click(window, "xTransSpinBoxUpArrow");
        if (std::isnan(c.x) && *c.said) {
            EXPECT_NEAR(translationOf(true).x, before, 1e-12) << "nothing stepped";
        } else if (std::isnan(c.x)) {
            EXPECT_NEAR(translationOf(true).x, before + 0.5, 1e-9) << "stepped by the step typed";
            EXPECT_DOUBLE_EQ(window->getTranslationStep(), 0.5);
        } else {
            EXPECT_NEAR(translationOf(true).x, c.x, 1e-9);
        }
        if (*c.said) {
            EXPECT_NE(log.statusLines().find(c.said), std::string::npos) << log.statusLines();
        } else {
            EXPECT_EQ(log.statusLines().find("not taken"), std::string::npos) << log.statusLines();
        }
    }
}

// The same texts left by Apply and by Return: the whole text typed is the
// number applied, or nothing is and the status line says why.
TEST_F(PlacementSteppingTest, ApplyAndReturnTakeTheWholeTextTyped)
{
    gv->defaultIOUnits = ioUnitsMetres;
    gv->objectInfoInWorldCoords = 0;
    const struct {
        const char* text;
        double x; // NAN: as before
        const char* said;
    } cases[] = {
        { "5 mm", 0.005, "" },
        { "2.5in", 0.0635, "" },
        { "3", 3.0, "" },
        { "5\u00b2", NAN, "\"5\u00b2\" was typed" },
        { "5 qq", NAN, "names the unit \"qq\"" },
        { "1e400", NAN, "\"1e400\" is too large a number" },
    };
    for (const bool byApply : { true, false })
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (byApply ? " by Apply" : " by Return"));
            PlacementPopUp* window = openOnObject();
            const double before = translationOf(true).x;
            LogCapture log;
            if (byApply) {
                type(window, "xTransInput", QString::fromUtf8(c.text));
                click(window, "buttonApply");
            } else {
                typeAndReturn(window, "xTransInput", QString::fromUtf8(c.text));
            }
            EXPECT_NEAR(translationOf(true).x, std::isnan(c.x) ? before : c.x, 1e-9);
            if (*c.said) {
                EXPECT_NE(log.statusLines().find(c.said), std::string::npos) << log.statusLines();
            } else {
                EXPECT_EQ(log.statusLines().find("not taken"), std::string::npos) << log.statusLines();
            }
        }
}

TEST(FormatFeetInch, WritesFeetInchesAndSixteenthsUnreduced)
{
    struct Case {
        bool positive;
        long long feet;
        int inches;
        int sixteenths;
        const char* text;
    };
    for (const Case c : { Case { true, 5, 3, 7, "5' 3-7/16\"" }, Case { true, 5, 3, 0, "5' 3\"" },
             Case { true, 0, 3, 7, "3-7/16\"" }, Case { true, 5, 0, 7, "5'7/16\"" }, Case { true, 2, 0, 0, "2'" },
             Case { false, 0, 0, 8, "-8/16\"" }, Case { false, 1, 0, 0, "-1'" }, Case { true, 0, 0, 0, "0\"" },
             Case { false, 0, 0, 0, "0\"" } })
        EXPECT_EQ(formatFeetInch(c.positive, c.feet, c.inches, c.sixteenths), c.text) << c.text;
}

TEST_F(PlacementSteppingTest, WithoutATargetOnlyTheFeetInchArrowsRewriteTheirInput)
{
    PlacementPopUp* window = makeWindow(false);
    gv->defaultIOUnits = ioUnitsFeetSixteenths;
    type(window, "xTransInput", "1'");
    type(window, "stepSizeTextField", "1\"");
    gv->defaultIOUnits = ioUnitsMetres;
    click(window, "xTransSpinBoxUpArrow"); // a numeric step: nothing happens
    EXPECT_EQ(input(window, "xTransInput")->text(), QStringLiteral("1'"));

    gv->defaultIOUnits = ioUnitsFeetSixteenths;
    click(window, "xTransSpinBoxUpArrow");
    EXPECT_EQ(input(window, "xTransInput")->text(), QStringLiteral("1' 1\""));
    EXPECT_EQ(site->getTranslation().x, siteTranslation.x);
}

TEST_F(PlacementSteppingTest, TheStepFieldFollowsTheInputClickedAndTheArrowPressed)
{
    PlacementPopUp* window = openOnSite();
    QLineEdit* step = input(window, "stepSizeTextField");
    EXPECT_EQ(step->text(), QStringLiteral("0.0100"));
    EXPECT_EQ(stepUnits(window), QStringLiteral("m"));

    pressInto(window, "yRotInput");
    EXPECT_FALSE(window->isSteppingTranslation());
    EXPECT_EQ(step->text(), QStringLiteral("1.000000"));
    EXPECT_EQ(stepUnits(window), QStringLiteral("degs"));
    pressInto(window, "xTransInput");
    EXPECT_EQ(step->text(), QStringLiteral("0.0100"));
    EXPECT_EQ(stepUnits(window), QStringLiteral("m"));

    // A rotation arrow switches the field to the rotation step first.
    click(window, "zRotSpinBoxUpArrow");
    EXPECT_EQ(step->text(), QStringLiteral("1.000000"));

    // A step typed and applied with Return serves every rotation arrow.
    typeAndReturn(window, "stepSizeTextField", "2.5");
    EXPECT_EQ(window->getRotationStep(), 2.5);
    const double z = site->getRotation().z;
    click(window, "zRotSpinBoxDownArrow");
    click(window, "zRotSpinBoxDownArrow");
    EXPECT_NEAR(site->getRotation().z, z - 2 * 0.04363323129985824, 1e-15);

    // A step typed and not applied is lost when an input is clicked.
    type(window, "stepSizeTextField", "0.7");
    pressInto(window, "xRotInput");
    EXPECT_EQ(step->text(), QStringLiteral("2.500000"));
    EXPECT_EQ(window->getRotationStep(), 2.5);

    // Steps outside 0.0001 to 1000, 0 and negative ones included, are refused
    // and the step in force is shown again.
    for (const char* refused : { "2000", "1000.5", "0", "-0.5", "0.00001" }) {
        typeAndReturn(window, "stepSizeTextField", refused);
        EXPECT_EQ(window->getRotationStep(), 2.5) << refused;
        EXPECT_EQ(step->text(), QStringLiteral("2.500000")) << refused;
    }
    typeAndReturn(window, "stepSizeTextField", "1000");
    EXPECT_EQ(window->getRotationStep(), 1000.0);

    pressInto(window, "zTransInput");
    for (const char* refused : { "2000", "0", "-0.5" }) {
        typeAndReturn(window, "stepSizeTextField", refused);
        EXPECT_EQ(window->getTranslationStep(), 0.01) << refused;
    }
    typeAndReturn(window, "stepSizeTextField", "0.125");
    EXPECT_EQ(window->getTranslationStep(), 0.125);
    const double x = site->getTranslation().x;
    click(window, "xTransSpinBoxUpArrow");
    EXPECT_NEAR(site->getTranslation().x, x + 0.125, 1e-15);
}

TEST_F(PlacementSteppingTest, InFeetAndInchesTheStepShowsAsALengthWithoutUnit)
{
    gv->defaultIOUnits = ioUnitsFeetSixteenths;
    PlacementPopUp* window = openOnObject();
    EXPECT_EQ(input(window, "stepSizeTextField")->text(), QStringLiteral("3/8\""));
    EXPECT_EQ(stepUnits(window), QString());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("xTransUnits"))->text(), QString());
    pressInto(window, "zRotInput");
    EXPECT_EQ(stepUnits(window), QStringLiteral("degs"));
}

// Every step of a viewpoint judges its scans' targets again: a light left
// on a target that no longer takes part does not survive the step.
TEST_F(PlacementSteppingTest, AViewpointStepRecomputesTheTrafficLightsOfItsScans)
{
    auto* scan = new ImageNode(asView(scene->view), site, "ImageNode");
    scan->setName("site1\\a.qjc");
    Target stale;
    stale.name = "A";
    stale.trafficLight1 = 2;
    stale.trafficLight2 = 2;
    stale.useForRegistration = false;
    scan->getTargetMap().insert(stale);
    ASSERT_EQ(scan->getTargetMap().findTarget("A")->trafficLight1, 2);

    PlacementPopUp* window = openOnSite();
    click(window, "xTransSpinBoxUpArrow");

    EXPECT_EQ(scan->getTargetMap().findTarget("A")->trafficLight1, -1);
    EXPECT_EQ(scan->getTargetMap().findTarget("A")->trafficLight2, -1);
}

} // namespace placementsteppingguitest
