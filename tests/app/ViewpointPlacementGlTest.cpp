// A viewpoint's menu in the running program, on the sample model: its
// placement window shows the viewpoint's name whole, says why it cannot move
// the viewpoint outside the Registration task and becomes usable when the
// task changes, says so when a rotation outside its range is typed, and
// stays on its viewpoint when a target's row is clicked; "Register to
// Reference", offered with nothing behind it, says so too. A translation and
// rotations typed together all go to the viewpoint, by Apply or by Return in
// any input; a rotation refused is said and the rest is applied. Keys typed
// over a selected field give the number meant (a decimal comma, blanks about
// it) or a refusal that says why, as does a step no step can be; a key
// refused among the digits refuses the field, naming what was typed.
#include "ProgramFixture.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "dialogs/PlacementPopUp.h"
#include "dialogs/PlacementPromptBox.h"
#include "dialogs/PositionFields.h"
#include "model/entities/EntityListViewItem.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"
#include "view3d/ThreeDrawMulti.h"
#include "support/TypeKeys.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <functional>
#include <string>

namespace {

// The viewpoint menu's entries used here.
constexpr int viewpointMenu = 1;
constexpr int registerToReferenceEntry = 2;
constexpr int placementEntry = 15;

class ViewpointPlacementInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        station = view->getBaseNode()->getViewpoints(ViewpointSet::Scan).at(0);
    }

    bool statusShown(const std::string& text) const
    {
        return program.log().find("showStatusMessage ==> " + text) != std::string::npos;
    }

    PlacementPopUp* openPlacement()
    {
        nodeMenuChosen(station, viewpointMenu, placementEntry, 0);
        EXPECT_TRUE(orvtest::waitFor([] { return viewpointPlacementWindow(false) != nullptr; }))
            << "the placement window";
        return viewpointPlacementWindow(false);
    }

    // What the station holds on the axis of the placement input named: its
    // translation as the input shows it (metres), or its rotation (degrees).
    double heldFor(const char* name) const
    {
        const int axis = name[0] - 'x';
        if (QString::fromLatin1(name).contains(QLatin1String("Rot")))
            return component(station->getRotation(), axis) * 180.0 / M_PI;
        const Vector3d offset = originOffsetShown() ? modelOriginOffset(view) : Vector3d();
        return component(station->getTranslation(), axis) + component(offset, axis);
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    RotVkNode* station = nullptr;
};

QLineEdit* input(PlacementPopUp* window, const char* name)
{
    return window->findChild<QLineEdit*>(QString::fromLatin1(name));
}

} // namespace

TEST_F(ViewpointPlacementInProgram, TheWindowsTitleShowsTheNameWhole)
{
    const char* const name = "Drain D-1 <\xc3\xa4&>";
    station->setName(name);
    PlacementPopUp* window = openPlacement();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->getFrame(), nullptr);
    const QString expected = QString::fromUtf8(name) + QStringLiteral(" [placement]");
    EXPECT_EQ(window->getFrame()->title(), expected);
    // As the title bar shows it: every character, no markup read into it.
    auto* shown = window->getFrame()->findChild<QLabel*>(QStringLiteral("titleLabel"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), QStringLiteral(" ") + expected);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_EQ(input(window, "nameTextBox")->text(), QString::fromUtf8(name));
}

TEST_F(ViewpointPlacementInProgram, OutsideRegistrationTheWindowSaysWhyItCannotMoveTheViewpoint)
{
    mainWindow->pipeworkTask();
    PlacementPopUp* window = openPlacement();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(input(window, "zRotInput")->isEnabled());
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("buttonApply"))->isEnabled());
    EXPECT_EQ(window->lockedReason().toStdString(), viewpointPlacementLockedReason);
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("lockedLabel"))->isVisible());
    EXPECT_TRUE(statusShown(viewpointPlacementLockedReason));

    // Choosing the Registration task makes the open window usable.
    mainWindow->registrationTask();
    EXPECT_TRUE(input(window, "zRotInput")->isEnabled());
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("buttonApply"))->isEnabled());
    EXPECT_TRUE(window->lockedReason().isEmpty());
    EXPECT_FALSE(window->findChild<QLabel*>(QStringLiteral("lockedLabel"))->isVisible());
}

TEST_F(ViewpointPlacementInProgram, ARotationOutsideItsRangeIsSaidAndChangesNothing)
{
    PlacementPopUp* window = openPlacement();
    ASSERT_NE(window, nullptr);
    QLineEdit* z = input(window, "zRotInput");
    ASSERT_TRUE(z->isEnabled());
    const double before = station->getRotation().z;
    const std::string shown = z->text().toStdString();
    const struct {
        const char* typed;
        bool taken;
    } cases[] = { { "200", false }, { "181", false }, { "-180.5", false }, { "180", true } };
    for (const auto& c : cases) {
        z->setText(QString::fromLatin1(c.typed));
        window->zRotApply();
        const std::string said = std::string("Z Rotation must be from -180 to 180 degrees: ") + c.typed
            + " was not taken; the field shows " + shown + " again.";
        if (c.taken) {
            EXPECT_NEAR(station->getRotation().z * 180.0 / M_PI, 180.0, 1e-9) << c.typed;
            EXPECT_FALSE(statusShown(said)) << c.typed;
        } else {
            EXPECT_DOUBLE_EQ(station->getRotation().z, before) << c.typed;
            EXPECT_TRUE(statusShown(said)) << c.typed;
            EXPECT_EQ(z->text().toStdString(), shown) << c.typed;
        }
    }
    EXPECT_EQ(program.log().find("Error codes"), std::string::npos);
}

TEST_F(ViewpointPlacementInProgram, RegisterToReferenceSaysItIsNotAvailable)
{
    const Vector3d rotation = station->getRotation();
    nodeMenuChosen(station, viewpointMenu, registerToReferenceEntry, 0);
    EXPECT_TRUE(statusShown("Register to Reference is not available in this version."));
    EXPECT_DOUBLE_EQ(station->getRotation().z, rotation.z);
}

TEST_F(ViewpointPlacementInProgram, ClickingATargetsRowLeavesThePlacementWindowOnItsViewpoint)
{
    PlacementPopUp* window = openPlacement();
    ASSERT_NE(window, nullptr);
    const QString title = window->getFrame()->title();
    EXPECT_EQ(title, QString::fromStdString(station->getNameString()) + QStringLiteral(" [placement]"));
    // The survey's points and the targets of the station's scan, each row
    // as the browser shows it.
    station->getChildNode(0)->loadImage(true, {});
    QTreeWidget* list = station->getTreeObject() ? station->getTreeObject()->treeWidget() : nullptr;
    ASSERT_NE(list, nullptr);
    const auto targetRows = [list] {
        std::vector<QTreeWidgetItem*> rows;
        for (QTreeWidgetItemIterator it(list); *it; ++it) {
            auto* row = dynamic_cast<EntityListViewItem*>(*it);
            auto* parent = row ? dynamic_cast<EntityListViewItem*>(row->parent()) : nullptr;
            const bool surveyPoint = parent && parent->getItemType() == 140;
            if (row && (isTargetItemType(row->getItemType()) || surveyPoint))
                rows.push_back(row);
        }
        return rows;
    };
    EXPECT_TRUE(orvtest::waitFor([&] {
        return station->getChildNode(0)->getImageInterface() != nullptr && targetRows().size() >= 12;
    })) << "the scan loaded, its targets listed";
    const std::vector<QTreeWidgetItem*> rows = targetRows();
    ASSERT_GE(rows.size(), 12u) << "the survey's six points and the scan's six targets";
    for (QTreeWidgetItem* row : rows) {
        for (QTreeWidgetItem* up = row->parent(); up; up = up->parent())
            up->setExpanded(true);
        list->scrollToItem(row);
        ASSERT_TRUE(orvtest::waitFor([&] {
            return list->viewport()->rect().contains(list->visualItemRect(row).center());
        })) << "the row in sight: "
            << row->text(0).toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
        ASSERT_TRUE(orvtest::waitFor([&] { return list->currentItem() == row; }))
            << "the row clicked: " << row->text(0).toStdString();
        RunningProgram::settle(20); // shows that the window does not go to the row's object
        EXPECT_EQ(window->getFrame()->title(), title) << row->text(0).toStdString();
        EXPECT_EQ(window->getTarget(), static_cast<void*>(station)) << row->text(0).toStdString();
        EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("nameTextBox"))->text().toStdString(),
            station->getNameString());
    }
}

TEST_F(ViewpointPlacementInProgram, EveryValueTypedTogetherGoesToTheViewpointOrIsSaidRefused)
{
    PlacementPopUp* window = openPlacement();
    ASSERT_NE(window, nullptr);
    auto field = [window](const char* name) { return input(window, name); };
    const char* const inputs[] = { "xTransInput", "yTransInput", "zTransInput", "xRotInput", "yRotInput", "zRotInput" };
    // The inputs show world coordinates where the option asks for them.
    const Vector3d offset = originOffsetShown() ? modelOriginOffset(view) : Vector3d();
    const struct {
        const char* how;
        std::function<void()> apply;
        double values[6];
        int refusedAxis; // a rotation outside its range (3: the translation), or -1
    } cases[] = {
        { "Apply",
            [&] { QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("buttonApply")), Qt::LeftButton); },
            { 0.5, -0.25, 1.2, 10, -20, 30 }, -1 },
        { "Return in a translation input", [&] { QTest::keyClick(field("yTransInput"), Qt::Key_Return); },
            { 1.5, 0.75, -0.2, -35, 12.5, 170 }, -1 },
        { "Return in a rotation input", [&] { QTest::keyClick(field("zRotInput"), Qt::Key_Return); },
            { -2, 0.125, 0.3, 5, 0, -45 }, -1 },
        { "Apply with a rotation out of range",
            [&] { QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("buttonApply")), Qt::LeftButton); },
            { 2.5, -1, 0.4, 200, 15, -60 }, 0 },
        { "Return with a coordinate out of range", [&] { QTest::keyClick(field("xRotInput"), Qt::Key_Return); },
            { 3e6, 1, 0.5, 25, -5, 90 }, 3 },
    };
    for (const auto& c : cases) {
        const Vector3d rotationBefore = station->getRotation();
        const Vector3d translationBefore = station->getTranslation();
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(field(inputs[i]), nullptr) << inputs[i];
            QTest::mouseClick(field(inputs[i]), Qt::LeftButton);
            field(inputs[i])->selectAll();
            QTest::keyClicks(field(inputs[i]), QString::number(c.values[i], 'g', 12));
        }
        c.apply();
        const Vector3d typedTranslation(c.values[0], c.values[1], c.values[2]);
        ASSERT_TRUE(orvtest::waitFor([&] {
            if (c.refusedAxis == 3)
                return statusShown("The translation 3000000, 1, 0.5 was not taken");
            if (c.refusedAxis >= 0)
                return statusShown("X Rotation must be from -180 to 180 degrees: 200 was not taken");
            return length(station->getTranslation() - (typedTranslation - offset)) < 1e-6;
        })) << "the values taken or refused: "
            << c.how;

        const Vector3d typed(c.values[0], c.values[1], c.values[2]);
        if (c.refusedAxis == 3) {
            EXPECT_NEAR(length(station->getTranslation() - translationBefore), 0.0, 1e-12) << c.how;
            EXPECT_TRUE(statusShown("The translation 3000000, 1, 0.5 was not taken: each coordinate must be a length "
                                    "from -1000000 to 1000000 m; the fields show the position again."))
                << c.how;
        } else {
            EXPECT_NEAR(length(station->getTranslation() - (typed - offset)), 0.0, 1e-6) << c.how;
        }
        const double degree = M_PI / 180.0;
        for (int axis = 0; axis < 3; ++axis) {
            const double expected = axis == c.refusedAxis ? component(rotationBefore, axis) : c.values[3 + axis] * degree;
            EXPECT_NEAR(component(station->getRotation(), axis), expected, 1e-9) << c.how << " axis " << axis;
            if (axis != c.refusedAxis) {
                EXPECT_NEAR(field(inputs[3 + axis])->text().toDouble(), c.values[3 + axis], 1e-6) << c.how;
            }
        }
        if (c.refusedAxis >= 0) {
            EXPECT_TRUE(statusShown("X Rotation must be from -180 to 180 degrees: 200 was not taken; the field shows "))
                << c.how;
        }
    }
}

TEST_F(ViewpointPlacementInProgram, NumbersAreTakenAsTypedExponentsIncludedAndAnApplyThatTakesPartSaysWhich)
{
    PlacementPopUp* window = openPlacement();
    ASSERT_NE(window, nullptr);
    const Vector3d offset = originOffsetShown() ? modelOriginOffset(view) : Vector3d();
    const struct {
        const char* what;
        const char* x; // typed into the X translation, a key at a time
        const char* z; // into the Z rotation ("" leaves it)
        const char* xShown; // what the X field then shows
        bool moved; // the station moved to x (less the offset)
        double x0;
        bool turned; // the station turned to z degrees
        double z0;
        std::vector<std::string> said;
    } cases[] = {
        { "an exponent", "1.5e1", "", "1.5e1", true, 15.0, false, 0.0, {} },
        { "a negative exponent", "-2.5E-1", "", "-2.5E-1", true, -0.25, false, 0.0, {} },
        { "a letter no number holds", "2x", "", "2", false, 0.0, false, 0.0,
            { "\"2x\" cannot be read as a number: the field keeps \"2\".",
                "The translation 2, 0.0000, 0.0000 was not taken: \"2x\" names the unit \"x\"" } },
        { "an exponent past the limits, a rotation taken", "2e6", "30", "2e6", false, 0.0, true, 30.0,
            { "The translation 2e6, ", "was not taken: each coordinate must be a length from -1000000 to 1000000 m",
                "Applied all the same: Z Rotation." } },
        { "an unfinished exponent, a rotation taken", "1e", "-45", "1e", false, 0.0, true, -45.0,
            { "was not taken: \"1e\" cannot be read as a number; the fields show the position again.",
                "Applied all the same: Z Rotation." } },
        { "a translation taken, an unfinished rotation", "0.5", "2e", "0.5", true, 0.5, false, 0.0,
            { "Z Rotation was not taken: \"2e\" cannot be read as a number;",
                "Applied all the same: the translation." } },
    };
    QLineEdit* x = input(window, "xTransInput");
    QLineEdit* z = input(window, "zRotInput");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(z, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Vector3d translationBefore = station->getTranslation();
        const Vector3d rotationBefore = station->getRotation();
        const size_t logBefore = program.log().size();
        x->selectAll();
        QTest::keyClicks(x, QString::fromLatin1(c.x));
        EXPECT_EQ(x->text(), QString::fromLatin1(c.xShown));
        if (*c.z) {
            z->selectAll();
            QTest::keyClicks(z, QString::fromLatin1(c.z));
        }
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("buttonApply")), Qt::LeftButton);
        const double expectedX = c.moved ? c.x0 - offset.x : translationBefore.x;
        const double expectedZ = c.turned ? c.z0 * M_PI / 180.0 : rotationBefore.z;
        EXPECT_TRUE(orvtest::waitFor([&] {
            const std::string said = program.log().substr(logBefore);
            for (const std::string& words : c.said)
                if (said.find(words) == std::string::npos)
                    return false;
            return std::fabs(station->getTranslation().x - expectedX) < 1e-9
                && std::fabs(station->getRotation().z - expectedZ) < 1e-9;
        })) << "the values applied and the refusals said";
        EXPECT_NEAR(station->getTranslation().x, expectedX, 1e-9);
        EXPECT_NEAR(station->getRotation().z, expectedZ, 1e-9);
        const std::string said = program.log().substr(logBefore);
        for (const std::string& words : c.said)
            EXPECT_NE(said.find(words), std::string::npos) << words << "\nnot in:\n" << said;
        if (c.said.empty()) {
            EXPECT_EQ(said.find("not taken"), std::string::npos) << said;
        }
    }
}

// Keys typed over a field's selected text, as a new user types them: the
// number meant is what the viewpoint gets, never one made of what was left
// of the keys.
TEST_F(ViewpointPlacementInProgram, KeysTypedOverAFieldGiveTheNumberMeant)
{
    PlacementPopUp* window = openPlacement();
    ASSERT_NE(window, nullptr);
    auto* apply = window->findChild<QPushButton*>(QStringLiteral("buttonApply"));
    ASSERT_NE(apply, nullptr);
    const struct {
        const char* what;
        const char* field;
        const char* keys;
        const char* shown;
        double applied; // to the translation (metres) or rotation (degrees) of the field's axis
    } cases[] = {
        { "a decimal comma", "xTransInput", "1,5", "1,5", 1.5 },
        { "a blank first, over a rotation", "zRotInput", " 45", "45", 45.0 },
        // (A blank after a length may come before its unit: it stays.)
        { "blanks about a coordinate", "xTransInput", " 2 ", "2 ", 2.0 },
        { "a decimal comma in a rotation", "yRotInput", "-12,25", "-12,25", -12.25 },
        // A minus sign of another code turns the viewpoint the way it says.
        { "the minus sign U+2212 over a rotation", "zRotInput", "\u22125", "-5", -5.0 },
        { "an en dash over a coordinate", "xTransInput", "\u20133", "-3", -3.0 },
        { "a full-width 5", "yRotInput", "\uff15", "5", 5.0 },
        { "a plus sign", "yTransInput", "+2", "+2", 2.0 },
        // A refused key typed last is still typed: 2x is not 2, and the
        // coordinate keeps what it held; one deleted back past leaves
        // nothing of it.
        { "a letter typed last", "xTransInput", "2x", "2", -3.0 },
        { "a refused key deleted back past", "yTransInput", "12a5\b\b9", "19", 19.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit* field = input(window, c.field);
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        const QString before = field->text();
        // A refused first key leaves the selection it was typed over, so
        // that the next key replaces it.
        const QString keys = QString::fromUtf8(c.keys);
        orvtest::typeKeys(field, keys.left(1));
        if (c.keys[0] == ' ') {
            EXPECT_EQ(field->text(), before);
            EXPECT_EQ(field->selectedText(), before);
        }
        orvtest::typeKeys(field, keys.mid(1));
        EXPECT_EQ(field->text().toStdString(), c.shown);
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_TRUE(orvtest::waitFor([&] { return std::fabs(heldFor(c.field) - c.applied) < 1e-9; }))
            << "applied " << heldFor(c.field);
    }

    // A step no step can be is refused with the limits named, never put
    // back without a word: the rotation step stays 1 degree.
    QTest::mouseClick(input(window, "zRotInput"), Qt::LeftButton);
    QLineEdit* step = input(window, "stepSizeTextField");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->text(), QStringLiteral("1.000000"));
    for (const char* typed : { "1e400", "-0", "0" }) {
        SCOPED_TRACE(typed);
        const size_t logBefore = program.log().size();
        step->selectAll();
        QTest::keyClicks(step, QString::fromLatin1(typed));
        QTest::mouseClick(apply, Qt::LeftButton);
        // (A number past what a double holds is said to be one.)
        const std::string said = std::string(typed) == "1e400"
            ? std::string("Step size was not taken: \"1e400\" is too large a number.")
            : std::string("Step size must be from 0.0001 to 1000 degrees: ") + typed + " was not taken.";
        EXPECT_TRUE(orvtest::waitFor([&] { return program.log().find(said, logBefore) != std::string::npos; }))
            << program.log().substr(logBefore);
        EXPECT_EQ(window->getRotationStep(), 1.0);
        EXPECT_EQ(step->text(), QStringLiteral("1.000000"));
    }
}

// A key refused among the digits never lets the keys after it make another
// number of the rest: Apply refuses the field, naming what was typed, and
// the viewpoint stays. Typed anew over the whole field, the number is taken.
TEST_F(ViewpointPlacementInProgram, AKeyRefusedAmongTheDigitsRefusesTheFieldNamingWhatWasTyped)
{
    PlacementPopUp* window = openPlacement();
    ASSERT_NE(window, nullptr);
    auto* apply = window->findChild<QPushButton*>(QStringLiteral("buttonApply"));
    ASSERT_NE(apply, nullptr);
    const struct {
        const char* what;
        const char* field;
        const char* keys;
        const char* shown;
        const char* said;
        const char* again; // typed anew over the whole field, and taken
    } cases[] = {
        { "a letter among a coordinate's digits", "xTransInput", "1a5", "15",
            "was not taken: \"1a5\" was typed, and \"a\" cannot be part of the number; the fields show the "
            "position again.",
            "15" },
        { "points as separators of thousands", "yTransInput", "1.500.000", "1.500000",
            "was not taken: \"1.500.000\" was typed, and \".\" cannot be part of the number;", "1.5" },
        { "a letter among a rotation's digits", "zRotInput", "3a0", "30",
            "Z Rotation was not taken: \"3a0\" was typed, and \"a\" cannot be part of the number; the field "
            "shows ",
            "30" },
        // The key refused over the selected value is typed before the one
        // that then replaces the selection.
        { "a key refused over a rotation, then a digit", "zRotInput", "x5", "5",
            "Z Rotation was not taken: \"x5\" was typed, and \"x\" cannot be part of the number; the field "
            "shows ",
            "5" },
        { "a comma before three digits", "xTransInput", "1,000", "1,000",
            "\"1,000\" could be 1.000 or 1000; type the one meant", "1000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit* field = input(window, c.field);
        ASSERT_NE(field, nullptr);
        const Vector3d translationBefore = station->getTranslation();
        const Vector3d rotationBefore = station->getRotation();
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.keys));
        EXPECT_EQ(field->text().toStdString(), c.shown);
        const size_t logBefore = program.log().size();
        QTest::mouseClick(apply, Qt::LeftButton);
        EXPECT_TRUE(orvtest::waitFor([&] { return program.log().find(c.said, logBefore) != std::string::npos; }))
            << program.log().substr(logBefore);
        EXPECT_NEAR(length(station->getTranslation() - translationBefore), 0.0, 1e-12);
        EXPECT_NEAR(length(station->getRotation() - rotationBefore), 0.0, 1e-12);

        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(c.again));
        QTest::mouseClick(apply, Qt::LeftButton);
        const double again = QString::fromLatin1(c.again).toDouble();
        EXPECT_TRUE(orvtest::waitFor([&] { return std::fabs(heldFor(c.field) - again) < 1e-9; }))
            << "applied " << heldFor(c.field);
    }
}

// Feet, inches and sixteenths take no decimal point: a comma typed among
// them stays in the field, and Apply refuses the translation naming it.
TEST_F(ViewpointPlacementInProgram, ADecimalCommaAmongSixteenthsIsRefusedNamingWhatWasTyped)
{
    gv->defaultIOUnits = 2;
    PlacementPopUp* window = openPlacement();
    ASSERT_NE(window, nullptr);
    const Vector3d before = station->getTranslation();
    QLineEdit* x = input(window, "xTransInput");
    QTest::mouseClick(x, Qt::LeftButton);
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("1,5\""));
    EXPECT_EQ(x->text(), QStringLiteral("1,5\""));
    const size_t logBefore = program.log().size();
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("buttonApply")), Qt::LeftButton);
    const std::string said
        = "was not taken: \"1,5\"\" cannot be read as a number: feet, inches and sixteenths take no decimal point;";
    EXPECT_TRUE(orvtest::waitFor([&] { return program.log().find(said, logBefore) != std::string::npos; }))
        << program.log().substr(logBefore);
    EXPECT_NEAR(length(station->getTranslation() - before), 0.0, 1e-12);
    gv->defaultIOUnits = 0;
}
