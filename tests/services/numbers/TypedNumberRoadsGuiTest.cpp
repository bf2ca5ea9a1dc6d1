// One table of what users type, run down every road a typed number takes:
// the text read by a field's rule (a prompt's text, a stored option), the
// same keys typed into a guarded field, pasted into it, and read as a cell.
// Each gives the same number, or the same words of its refusal.
#include "services/LengthUnits.h"
#include "services/numbers/NumberCellDelegate.h"
#include "services/numbers/NumberField.h"
#include "services/numbers/NumberSpinBox.h"

#include "services/LogText.h"
#include "services/OptionsObject.h"
#include "support/TypeKeys.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

namespace typednumberroadsguitest {
namespace {

// The options object gives the units a guarded field reads its text in.
struct TypedNumberRoads : OptionsObject {};

enum class Field { Spacing, Angle, Steps, Far };

NumberFieldRule ruleOf(Field field)
{
    switch (field) {
    case Field::Spacing:
        return sizeFieldRule("Spacing", true);
    case Field::Angle:
        return NumberFieldRule{"Angle", false, -180.0, 180.0, NumberGuardLimits::Slack, "degrees"};
    case Field::Steps:
        return countFieldRule("Steps", 100);
    case Field::Far:
        return NumberFieldRule{"Far", true, 0.0001, 1e100, NumberGuardLimits::Exact, ""};
    }
    return NumberFieldRule{};
}

struct Case {
    const char* text;
    int ioUnits;
    Field field;
    double value;      // the number taken (metres for a length), when said is ""
    const char* said;  // the refusal, "" when the field takes the number
    // The refusal where keys are typed into a guarded field, when the field
    // refused some of them as they were typed; nullptr: as said.
    const char* typedSaid = nullptr;
};

const Case cases[] = {
    // Lengths with their units, whatever the units of the field.
    {"5 mm", ioUnitsMetres, Field::Spacing, 0.005, ""},
    {"2.5in", ioUnitsMetres, Field::Spacing, 0.0635, ""},
    {"1.5 ft", ioUnitsMetres, Field::Spacing, 0.4572, ""},
    {"12 cm", ioUnitsFeetDecimalInches, Field::Spacing, 0.12, ""},
    {"0.3 m", ioUnitsFeetSixteenths, Field::Spacing, 0.3, ""},
    {"5 kg", ioUnitsMetres, Field::Spacing, 0,
     "Spacing was not taken: \"5 kg\" names the unit \"kg\", which a length does not take here: type it in mm, "
     "cm, m, in or ft.",
     "Spacing was not taken: \"5 kg\" names the unit \"kg\", which a length does not take here: type it in mm, "
     "cm, m, in or ft; the field shows \"5 \"."},
    // Feet and inches.
    {"5'6.25\"", ioUnitsFeetDecimalInches, Field::Spacing, 1.68275, ""},
    {"5' 6-3/8\"", ioUnitsFeetSixteenths, Field::Spacing, 1.685925, ""},
    {"6\"", ioUnitsFeetDecimalInches, Field::Spacing, 0.1524, ""},
    {"5", ioUnitsFeetDecimalInches, Field::Spacing, 0,
     "Spacing was not taken: \"5\" has neither a foot mark (') nor an inch mark (\") after its number: type "
     "5'6.25\", or give a unit (mm, cm, m, in or ft)."},
    {"3/0\"", ioUnitsFeetSixteenths, Field::Spacing, 0, "Spacing was not taken: \"3/0\"\" cannot be read as a number."},
    // Signs, exponents, blanks.
    {"+4.5", ioUnitsMetres, Field::Spacing, 4.5, ""},
    {"-2.5e+2", ioUnitsMetres, Field::Angle, -250, "Angle must be from -180 to 180 degrees: -2.5e+2 was not taken."},
    {"1.5E-3", ioUnitsMetres, Field::Spacing, 0.0015, ""},
    {"2e", ioUnitsMetres, Field::Angle, 0, "Angle was not taken: \"2e\" cannot be read as a number."},
    {"-", ioUnitsMetres, Field::Angle, 0, "Angle was not taken: \"-\" cannot be read as a number."},
    {"", ioUnitsMetres, Field::Angle, 0, "Angle was not taken: no number was given."},
    // Sizes of zero and below, limits at and past their ends.
    {"0", ioUnitsMetres, Field::Spacing, 0, "Spacing must be above 0 m: 0 was not taken."},
    {"-0", ioUnitsMetres, Field::Spacing, 0, "Spacing must be above 0 m: -0 was not taken."},
    {"-1 mm", ioUnitsMetres, Field::Spacing, 0, "Spacing must be above 0 m: -1 mm was not taken."},
    {"180", ioUnitsMetres, Field::Angle, 180, ""},
    {"181", ioUnitsMetres, Field::Angle, 181, ""},
    {"181.5", ioUnitsMetres, Field::Angle, 0, "Angle must be from -180 to 180 degrees: 181.5 was not taken."},
    {"1e101", ioUnitsMetres, Field::Far, 0, "Far must be at most 1e+100 m: 1e101 was not taken."},
    {"0.0001", ioUnitsMetres, Field::Far, 0.0001, ""},
    {"0.00009", ioUnitsMetres, Field::Far, 0, "Far must be at least 0.0001 m: 0.00009 was not taken."},
    // Numbers a double cannot hold as typed.
    {"1e400", ioUnitsMetres, Field::Angle, 0, "Angle was not taken: \"1e400\" is too large a number."},
    {"1e-400", ioUnitsMetres, Field::Angle, 0, "Angle was not taken: \"1e-400\" is too small a number to hold."},
    {"1.23456789012345678", ioUnitsMetres, Field::Angle, 0,
     "Angle was not taken: \"1.23456789012345678\" has more than the 17 significant digits a number here holds."},
    {"nan", ioUnitsMetres, Field::Angle, 0, "Angle was not taken: \"nan\" cannot be read as a number.",
     "Angle was not taken: \"nan\" was typed, and \"n\", \"a\" and \"n\" cannot be part of the number; the field "
     "shows \"\"."},
    {"inf", ioUnitsMetres, Field::Angle, 0, "Angle was not taken: \"inf\" cannot be read as a number.",
     "Angle was not taken: \"inf\" was typed, and \"i\", \"n\" and \"f\" cannot be part of the number; the field "
     "shows \"\"."},
    // Decimal commas and separators of thousands.
    {"1,5", ioUnitsMetres, Field::Angle, 1.5, ""},
    {"1,000", ioUnitsMetres, Field::Angle, 0,
     "Angle was not taken: \"1,000\" could be 1.000 or 1000; type the one meant."},
    {"1.000,5", ioUnitsMetres, Field::Angle, 0,
     "Angle was not taken: \"1.000,5\" cannot be read as a number: its decimal separator here is \".\", and "
     "thousands take no separator."},
    // Counts.
    {"7", ioUnitsMetres, Field::Steps, 7, ""},
    {"7.5", ioUnitsMetres, Field::Steps, 0, "Steps must be a whole number: 7.5 was not taken."},
    {"101.5", ioUnitsMetres, Field::Steps, 0, "Steps must be a whole number from 0 to 100: 101.5 was not taken."},
    {"1e2", ioUnitsMetres, Field::Steps, 100, ""},
    {"100", ioUnitsMetres, Field::Steps, 100, ""},
    {"101", ioUnitsMetres, Field::Steps, 0, "Steps must be from 0 to 100: 101 was not taken."},
    {"-1", ioUnitsMetres, Field::Steps, 0, "Steps must be from 0 to 100: -1 was not taken."},
    {"0", ioUnitsMetres, Field::Steps, 0, ""},
    {" 42 ", ioUnitsMetres, Field::Steps, 42, ""},
    // A key refused among the digits, the number then completed.
    {"1a5", ioUnitsMetres, Field::Angle, 0, "Angle was not taken: \"1a5\" cannot be read as a number.",
     "Angle was not taken: \"1a5\" was typed, and \"a\" cannot be part of the number; the field shows \"15\"."},
    {"5--", ioUnitsMetres, Field::Angle, 0, "Angle was not taken: \"5--\" cannot be read as a number.",
     "Angle was not taken: \"5--\" was typed, and \"-\" and \"-\" cannot be part of the number; the field shows "
     "\"5\"."},
};

void expectTaken(const Case& c, const std::string& said, double value, double tolerance)
{
    if (*c.said) {
        EXPECT_EQ(said, c.said);
        return;
    }
    EXPECT_EQ(said, "");
    EXPECT_NEAR(value, c.value, tolerance);
}

// The case down every road, with the decimal separator of the locale and
// the field (separator).
void expectEveryRoad(const Case& c, char separator)
{
    SCOPED_TRACE(std::string("\"") + c.text + "\" in units " + std::to_string(c.ioUnits) + ", decimal separator "
                 + separator);
    const NumberFieldRule rule = ruleOf(c.field);
    NumberGuardSettings settings;
    settings.ioUnits = c.ioUnits;
    settings.shownSeparator = separator;
    settings.localeSeparator = separator;
    gv->defaultIOUnits = c.ioUnits;

    // The text of a prompt; an inch is 1/39.3700787 m there.
    double value = 0;
    const std::string saidOfText = readNumberFieldText(c.text, rule, settings, &value);
    expectTaken(c, saidOfText, value, 1e-8);

    // The same as a cell reads it.
    double values[2] = {0, 0};
    const std::string saidOfCell = readNumberCellText(QString::fromUtf8(c.text), NumberCell{rule}, settings, values);
    expectTaken(c, saidOfCell, values[0], 1e-8);

    // Typed key by key into a guarded field.
    {
        QLineEdit edit;
        guardNumberInput(&edit, rule.isLength);
        orvtest::typeKeys(&edit, QString::fromUtf8(c.text));
        double typed = -99;
        std::string errors;
        const std::string said = readNumberField(&edit, rule, &typed, &errors);
        const Case asTyped{c.text, c.ioUnits, c.field, c.value, c.typedSaid ? c.typedSaid : c.said};
        expectTaken(asTyped, said, typed, 1e-12);
        if (*asTyped.said) {
            EXPECT_EQ(typed, -99) << "a refused field's number is left as it was";
        }
        // The apply step alone refuses what the rule refuses for its
        // reading or its limits.
        if (errors.find_first_not_of("MW") != std::string::npos) {
            double applied = 0;
            std::string applyErrors;
            EXPECT_EQ(numberInputApplyGuard(&edit, rule.isLength, &applied, rule.lower, rule.upper, rule.limits,
                                            currentNumberGuardSettings(), &applyErrors),
                      1);
            EXPECT_EQ(applyErrors, errors);
        }
    }

    // Set into a field no guard watches: read as a guarded one shows it.
    {
        QLineEdit edit(QString::fromUtf8(c.text));
        double read = 0;
        const std::string said = readNumberField(&edit, rule, &read);
        expectTaken(c, said, read, 1e-12);
    }

    // Typed over the value of a spin box of counts and taken by Return.
    if (c.field == Field::Steps && !c.typedSaid && *c.text) {
        QWidget window;
        auto* box = new NumberSpinBox(&window, "Steps");
        box->setRange(0, 100);
        box->setValue(15);
        window.show();
        QApplication::setActiveWindow(&window);
        box->setFocus();
        ASSERT_TRUE(orvtest::waitFor([&] { return box->hasFocus(); }));
        QLineEdit* boxEdit = box->findChild<QLineEdit*>();
        ASSERT_NE(boxEdit, nullptr);
        boxEdit->selectAll();
        orvtest::typeKeys(boxEdit, QString::fromUtf8(c.text));
        LogText status;
        QTest::keyClick(box, Qt::Key_Return);
        if (*c.said) {
            EXPECT_EQ(box->value(), 15);
            EXPECT_EQ(status.str(), "showStatusMessage ==> " + std::string(c.said) + "\n");
        } else {
            EXPECT_EQ(box->value(), static_cast<int>(c.value));
            EXPECT_EQ(status.str().find("not taken"), std::string::npos) << status.str();
        }
    }

    // Pasted whole into an empty guarded field, with blanks about it as
    // a table gives them: where the guard takes the text, as typed.
    if (!c.typedSaid && *c.text) {
        QLineEdit edit;
        guardNumberInput(&edit, rule.isLength);
        QApplication::clipboard()->setText(QStringLiteral(" ") + QString::fromUtf8(c.text)
                                           + QStringLiteral(" "));
        edit.paste();
        if (edit.text() == QString::fromUtf8(c.text)) {
            double pasted = 0;
            const std::string saidOfPaste = readNumberField(&edit, rule, &pasted);
            expectTaken(c, saidOfPaste, pasted, 1e-12);
        }
    }
}

// Where the locale's decimal separator is the comma, which the fields show.
const Case commaCases[] = {
    {"1,5", ioUnitsMetres, Field::Angle, 1.5, ""},
    {"1.5", ioUnitsMetres, Field::Angle, 1.5, ""},
    {"1,000", ioUnitsMetres, Field::Angle, 1.0, ""},
    {"1.000", ioUnitsMetres, Field::Angle, 0,
     "Angle was not taken: \"1.000\" could be 1,000 or 1000; type the one meant."},
    {"1.000,5", ioUnitsMetres, Field::Angle, 0,
     "Angle was not taken: \"1.000,5\" cannot be read as a number: its decimal separator here is \",\", and "
     "thousands take no separator."},
    {"2,5 mm", ioUnitsMetres, Field::Spacing, 0.0025, ""},
    {"181,5", ioUnitsMetres, Field::Angle, 0, "Angle must be from -180 to 180 degrees: 181,5 was not taken."},
    {"0,00009", ioUnitsMetres, Field::Far, 0, "Far must be at least 0,0001 m: 0,00009 was not taken."},
    {"7,5", ioUnitsMetres, Field::Steps, 0, "Steps must be a whole number: 7,5 was not taken."},
    {"5'6,25\"", ioUnitsFeetDecimalInches, Field::Spacing, 1.68275, ""},
    {"1,5e3", ioUnitsMetres, Field::Spacing, 1500, ""},
};

} // namespace

TEST_F(TypedNumberRoads, EveryRoadTakesTheSameNumberOrSaysTheSameRefusal)
{
    for (const Case& c : cases)
        expectEveryRoad(c, '.');
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const Case& c : commaCases)
        expectEveryRoad(c, ',');
    QLocale::setDefault(locale);
}

// A number past a limit that stands for none is told that limit, by every
// road: also where a field no guard watches holds it in characters of other
// codes (a minus sign, full-width digits), read as the number they are.
TEST_F(TypedNumberRoads, ANumberPastAnOpenLimitIsToldThatLimit)
{
    const NumberFieldRule depth{"Depth", false, -1e100, 1000.0, NumberGuardLimits::Exact, ""};
    const NumberFieldRule far = ruleOf(Field::Far);
    const struct {
        const char* text;
        const NumberFieldRule& rule;
        const char* said;
        const char* typedSaid; // typed into a guarded field, which shows the characters as what they are
    } cases[] = {
        {"-1e200", depth, "Depth must be at least -1e+100: -1e200 was not taken.",
         "Depth must be at least -1e+100: -1e200 was not taken."},
        {"\u22121e200", depth, "Depth must be at least -1e+100: \u22121e200 was not taken.",
         "Depth must be at least -1e+100: -1e200 was not taken."},
        {"1e200", far, "Far must be at most 1e+100 m: 1e200 was not taken.",
         "Far must be at most 1e+100 m: 1e200 was not taken."},
        {"\uff11e200", far, "Far must be at most 1e+100 m: \uff11e200 was not taken.",
         "Far must be at most 1e+100 m: 1e200 was not taken."},
        {"1e200 mm", far, "Far must be at most 1e+100 m: 1e200 mm was not taken.",
         "Far must be at most 1e+100 m: 1e200 mm was not taken."},
    };
    gv->defaultIOUnits = ioUnitsMetres;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        QLineEdit unguarded(text);
        double value = 7;
        EXPECT_EQ(readNumberField(&unguarded, c.rule, &value), c.said);
        EXPECT_EQ(value, 7);

        QLineEdit guarded;
        guardNumberInput(&guarded, c.rule.isLength);
        orvtest::typeKeys(&guarded, text);
        EXPECT_EQ(readNumberField(&guarded, c.rule, &value), c.typedSaid);
        EXPECT_EQ(value, 7);
    }
}

// Keys a guarded field refused, then the number typed on, mended, pasted
// over or set by the program: the field takes the number typed, or says the
// keys it refused, as the apply step and the field's rule read it.
TEST_F(TypedNumberRoads, KeysRefusedThenTheTextCompleted)
{
    enum class Do { Type, SelectAll, Paste, ProgramSets };
    struct Step {
        Do what;
        const char* text;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        double value;     // when said is ""
        const char* said; // the refusal, "" when taken
    } cases[] = {
        {"a letter, then a digit over the value", {{Do::ProgramSets, "30"}, {Do::SelectAll, ""}, {Do::Type, "x5"}}, 0,
         "Angle was not taken: \"x5\" was typed, and \"x\" cannot be part of the number; the field shows \"5\"."},
        {"a letter, deleted back past", {{Do::Type, "12q"}, {Do::Type, "\b"}, {Do::Type, "7"}}, 17, ""},
        {"a letter among the digits", {{Do::Type, "2q0"}}, 0,
         "Angle was not taken: \"2q0\" was typed, and \"q\" cannot be part of the number; the field shows \"20\"."},
        {"a letter, then a number pasted over all", {{Do::Type, "5x"}, {Do::SelectAll, ""}, {Do::Paste, "7.25"}},
         7.25, ""},
        {"a letter, then the program sets the value", {{Do::Type, "5x"}, {Do::ProgramSets, "3"}}, 3, ""},
        {"a second point", {{Do::Type, "1.2.5"}}, 0,
         "Angle was not taken: \"1.2.5\" was typed, and \".\" cannot be part of the number; the field shows "
         "\"1.25\"."},
        {"a sign after the digits", {{Do::Type, "45-"}}, 0,
         "Angle was not taken: \"45-\" was typed, and \"-\" cannot be part of the number; the field shows \"45\"."},
        {"a blank inside, pasted", {{Do::Paste, "1 5"}}, 0,
         "Angle was not taken: \"1 5\" was typed, and \"1 5\" cannot be part of the number; the field shows \"\"."},
        {"blanks about the number typed", {{Do::Type, " 12.5 "}}, 12.5, ""},
        {"a full-width number and a minus sign of another code", {{Do::Type, "\u2212\uff11\uff12"}}, -12, ""},
    };
    gv->defaultIOUnits = ioUnitsMetres;
    const NumberFieldRule angle = ruleOf(Field::Angle);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit edit;
        guardNumberInput(&edit, false);
        for (const Step& step : c.steps) {
            switch (step.what) {
            case Do::Type:
                orvtest::typeKeys(&edit, QString::fromUtf8(step.text));
                break;
            case Do::SelectAll:
                edit.selectAll();
                break;
            case Do::Paste:
                QApplication::clipboard()->setText(QString::fromUtf8(step.text));
                edit.paste();
                break;
            case Do::ProgramSets:
                edit.setText(QString::fromUtf8(step.text));
                break;
            }
        }
        double value = -99;
        std::string errors;
        const std::string said = readNumberField(&edit, angle, &value, &errors);
        if (*c.said) {
            EXPECT_EQ(said, c.said);
            EXPECT_EQ(value, -99);
            // The apply step alone refuses it for the same keys.
            double applied = 0;
            std::string applyErrors;
            EXPECT_EQ(numberInputApplyGuard(&edit, false, &applied, angle.lower, angle.upper, angle.limits,
                                            currentNumberGuardSettings(), &applyErrors),
                      1);
            EXPECT_EQ(applyErrors, errors);
        } else {
            EXPECT_EQ(said, "");
            EXPECT_EQ(value, c.value);
        }
    }
}

} // namespace typednumberroadsguitest
