#include "services/numbers/NumberField.h"

#include "services/LogText.h"
#include "support/TypeKeys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QObject>
#include <QSignalBlocker>
#include <QTest>

#include <cmath>
#include <functional>

namespace numberguardguitest {
namespace {

const NumberGuardSettings metres{0, 0};
const NumberGuardSettings decimalInches{1, 0};
const NumberGuardSettings sixteenths{2, 0};
const NumberGuardSettings metresCompass{0, 1};
const NumberGuardSettings metresGerman{0, 0, 0, ','};

// A numeric field as a dialog wires it: every text change goes through the
// change step with the field's own previous text.
struct GuardedEdit {
    QLineEdit edit;
    QString previous;
    GuardedEdit(bool isLength, NumberGuardSettings settings)
    {
        QObject::connect(&edit, &QLineEdit::textChanged, [this, isLength, settings] {
            numberInputChangeGuard(&edit, &previous, isLength, settings);
        });
    }
    // Types the text one character at a time; returns the first refused prefix
    // (or "" when every keystroke was accepted).
    std::string type(const std::string& text)
    {
        for (char c : text) {
            const QString before = edit.text();
            edit.insert(QString(QChar::fromLatin1(c)));
            if (edit.text() == before)
                return (before + QChar::fromLatin1(c)).toStdString();
        }
        return "";
    }
};

std::string statusLine(const std::string& text) { return "showStatusMessage ==> " + text + "\n"; }

} // namespace

TEST(NumberGuard, FormChecksOfEachStep)
{
    struct Case {
        const char* text;
        bool isLength;
        NumberGuardSettings settings;
        const char* changeErrors;
        const char* applyFormErrors;
    };
    const Case cases[] = {
        // Plain numbers and metres.
        {"1.2.3", true, metres, "D", "D"},
        {"-4.5", true, metres, "", ""},
        {"4-5", true, metres, "C", "C"},
        {"4a", false, metres, "B", "B"},
        {"12.5 S", false, metres, "B", "B"},
        // Exponents, as users type them; "2e" and "2e-" are on their way.
        {"2e6", false, metres, "", ""},
        {"1.5E-3", true, metres, "", ""},
        {"-2.5e+2", false, metres, "", ""},
        {"2e", false, metres, "", "Q"},
        {"2e-", true, metres, "", "Q"},
        {"e5", false, metres, "Q", "Q"},
        {"-.e5", false, metres, "Q", "Q"},
        {"2e5e1", false, metres, "Q", "Q"},
        {"2e1.5", false, metres, "Q", "Q"},
        {"2e--1", false, metres, "Q", "Q"},
        {"2e1-", false, metres, "Q", "Q"},
        {"2+e1", false, metres, "C", "C"},
        {"2e6\"", true, decimalInches, "B", "B"},
        // Feet, inches and sixteenths.
        {"5' 6-3/8\"", true, sixteenths, "", ""},
        {"5' 6-3//8\"", true, sixteenths, "G", "G"},
        {"5'' 6\"", true, sixteenths, "E", "E"},
        {"5\"6\"", true, sixteenths, "FH", "FH"},
        {"6\"5'", true, sixteenths, "HI", "HI"},
        {"5' 6", true, sixteenths, "", "I"},
        {"3/8\" 1", true, sixteenths, "H", "H"},
        {"3/8 5'", true, sixteenths, "K", "K"},
        // A decimal point among sixteenths stays while the user types, for the
        // apply step to refuse, as does a decimal comma anywhere.
        {"5.5\"", true, sixteenths, "", "B"},
        {"1,5\"", true, sixteenths, "", "B"},
        {"1,5", true, metres, "", "B"},
        {"5'6,25\"", true, decimalInches, "", "B"},
        {"1-2-3\"", true, sixteenths, "C", "C"},
        {"-1-2-3\"", true, sixteenths, "C", "C"},
        {"5' 6-", true, sixteenths, "", "IC"},
        {"6-/8\"", true, sixteenths, "C", "C"},
        {"5' 16-1/2\"", true, sixteenths, "", ""},
        {"5'1-1/2\"", true, sixteenths, "", "C"},
        {"123-1/2\"", true, sixteenths, "C", "C"},
        {"12-1/2\"", true, sixteenths, "", ""},
        {"1-1/2\"", true, sixteenths, "", ""},
        {"-1-1/2\"", true, sixteenths, "", ""},
        // Feet and decimal inches.
        // Decimal inches are written without a blank, as lengths are shown.
        {"5'6.25\"", true, decimalInches, "", ""},
        {"5' 6.25\"", true, decimalInches, "B", "B"},
        {"-3.5\"", true, decimalInches, "", ""},
        {"5' 6/8\"", true, decimalInches, "B", "B"},
        {"5'6.2.5\"", true, decimalInches, "D", "D"},
        {"6\".5", true, decimalInches, "HJ", "HJ"},
        {"5'-6\"", true, decimalInches, "", "CC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numberInputFormErrors(c.text, c.isLength, false, c.settings), c.changeErrors)
            << c.text;
        EXPECT_EQ(numberInputFormErrors(c.text, c.isLength, true, c.settings), c.applyFormErrors)
            << c.text;
    }
}

TEST(NumberGuard, ApplyStepValuesAndErrors)
{
    struct Case {
        const char* text;
        bool isLength;
        NumberGuardSettings settings;
        double lower, upper;
        NumberGuardLimits limits;
        int result;
        const char* errors;
        double value;
    };
    const double big = 1000000.0;
    const auto slack = NumberGuardLimits::Slack;
    const auto exact = NumberGuardLimits::Exact;
    const Case cases[] = {
        {"5' 6-3/8\"", true, sixteenths, -big, big, slack, 0, "", 1.685925},
        {"5", true, sixteenths, -big, big, slack, 1, "L", 0.0},
        {"5' 6", true, sixteenths, -big, big, slack, 1, "I", 1.524},
        {"5'", true, sixteenths, -big, big, slack, 0, "", 1.524},
        {"1/0\"", true, sixteenths, -big, big, slack, 1, "N", 0.0254},
        {"5 6 7", true, sixteenths, -big, big, slack, 1, "PL", 0.0},
        {"-2' 11-1/2\"", true, sixteenths, -big, big, slack, 0, "", -(24 + 11.5) * 0.0254},
        // A blank before a mark is no part of the number: 5 ' is five feet.
        // A blank between two whole numbers (5 3") leaves one of them
        // unread: refused, never the 3 inches alone.
        {"5 '", true, sixteenths, -big, big, slack, 0, "", 1.524},
        {"5 ' 3 \"", true, sixteenths, -big, big, slack, 0, "", 63 * 0.0254},
        {"5 '3\"", true, sixteenths, -big, big, slack, 0, "", 63 * 0.0254},
        {"-5 ' 3 \"", true, sixteenths, -big, big, slack, 0, "", -63 * 0.0254},
        {"5 ' 3 1/2\"", true, sixteenths, -big, big, slack, 0, "", 63.5 * 0.0254},
        {"5 \"", true, sixteenths, -big, big, slack, 0, "", 5 * 0.0254},
        {"5 3\"", true, sixteenths, -big, big, slack, 1, "P", 3 * 0.0254},
        {"5 3'", true, sixteenths, -big, big, slack, 1, "P", 36 * 0.0254},
        {"-3.5\"", true, decimalInches, -big, big, slack, 0, "", -0.0889},
        {"5'6.25\"", true, decimalInches, -big, big, slack, 0, "", 66.25 * 0.0254},
        {"12.5 S", false, metresCompass, -big, big, slack, 0, "", -12.5},
        {"12.5W", false, metresCompass, -big, big, slack, 0, "", -12.5},
        {"12.5 N", false, metresCompass, -big, big, slack, 0, "", 12.5},
        {"2.5", true, metres, -big, big, slack, 0, "", 2.5},
        {"1.5e1", true, metres, -big, big, slack, 0, "", 15.0},
        {"-2.5E-1", false, metres, -big, big, slack, 0, "", -0.25},
        {"2e6", true, metres, -big, big, slack, 1, "M", 2e6},
        {"1e", true, metres, -big, big, slack, 1, "Q", 1.0},
        // With the survey coordinates an E that ends the number is East;
        // one with more after it, an exponent.
        {"2E", false, metresCompass, -big, big, slack, 0, "", 2.0},
        {"2E3", false, metresCompass, -big, big, slack, 0, "", 2000.0},
        {"2 N3", false, metresCompass, -big, big, slack, 1, "B", 2.0},
        // The one-unit slack on the limits...
        {"10.9", false, metres, 0, 10, slack, 0, "", 10.9},
        {"11.1", false, metres, 0, 10, slack, 1, "M", 11.1},
        {"-1.5", false, metres, 0, 10, slack, 1, "M", -1.5},
        {"-0.9", false, metres, 0, 10, slack, 0, "", -0.9},
        // ...and exact limits for fields that must stay inside their range.
        {"-0.9", false, metres, 0, 10, exact, 1, "M", -0.9},
        {"10.1", false, metres, 0, 10, exact, 1, "M", 10.1},
        {"10", false, metres, 0, 10, exact, 0, "", 10.0},
        {"0", false, metres, 1, 100, exact, 1, "M", 0.0},
        {"", false, metres, -big, big, slack, 1, "A", 0.0},
        // A number too large to hold is refused whatever the limits.
        // (Nothing is written that is no number.)
        {"1e400", false, metres, -1e100, 1e100, slack, 1, "RM", -99.0},
        {"-1e400", true, metres, -big, big, exact, 1, "RM", -99.0},
        // So is one not 0 too small to hold, which would read as 0 (or
        // lose its digits); 0 itself, with any exponent, is a number.
        {"1e-400", false, metres, -big, big, slack, 1, "R", 0.0},
        {"-2.5E-310", true, metres, -big, big, slack, 1, "R", -2.5e-310},
        {"1e-300", false, metres, -big, big, slack, 0, "", 1e-300},
        {"0e-400", false, metres, -big, big, slack, 0, "", 0.0},
        {"0.000e-999", true, metres, -big, big, slack, 0, "", 0.0},
        {"99999999999'", true, sixteenths, -1e100, 1e100, slack, 1, "R", 2147483647 * 0.3048},
        // More digits than a double holds would apply another number: refused.
        {"1234567890123456789012345678901", false, metres, -1e100, 1e100, slack, 1, "V",
         1234567890123456789012345678901.0},
        {"12345678901234567890123456789012", false, metres, -1e100, 1e100, slack, 1, "BV",
         12345678901234567890123456789012.0},
        {"12345678901234567", false, metres, -1e100, 1e100, slack, 0, "", 12345678901234567.0},
        {"0.000012345678901234567", false, metres, -1e100, 1e100, slack, 0, "", 0.000012345678901234567},
        {"0.0000123456789012345678", false, metres, -1e100, 1e100, slack, 1, "V", 0.0000123456789012345678},
        // Blanks about a number are no part of it; a plus sign before it is
        // taken; a sign or a point alone is no number.
        {" 45 ", false, metres, -big, big, slack, 0, "", 45.0},
        {"\t2.5", true, metres, -big, big, slack, 0, "", 2.5},
        {"+2", false, metres, -big, big, slack, 0, "", 2.0},
        {"+2.5e+1", true, metres, -big, big, slack, 0, "", 25.0},
        {"+5' 6\"", true, sixteenths, -big, big, slack, 0, "", 66 * 0.0254},
        {"+", false, metres, -big, big, slack, 1, "A", 0.0},
        {"++2", false, metres, -big, big, slack, 1, "C", 0.0},
        {"+-2", false, metres, -big, big, slack, 1, "C", 0.0},
        {"-", false, metres, -big, big, slack, 1, "A", 0.0},
        {".", true, metres, -big, big, slack, 1, "A", 0.0},
        // Never a number a double cannot hold as one.
        {"nan", false, metres, -1e100, 1e100, slack, 1, "BAR", -99.0},
        {"-inf", true, metres, -1e100, 1e100, slack, 1, "BARM", -99.0},
        // A minus sign and digits of other codes, in a field no guard
        // stands before.
        {"\u2212\uff15", false, metres, -big, big, slack, 0, "", -5.0},
        // Decimal separators: the one the field shows, or the locale's
        // (metres: a point), the other where it can be nothing else.
        {"1,5", false, metres, -big, big, slack, 0, "", 1.5},
        {"1,000", false, metres, -big, big, slack, 1, "UB", 1.0},
        {"1,000", false, metresGerman, -big, big, slack, 0, "", 1.0},
        {"1.000", false, metresGerman, -big, big, slack, 1, "U", 1.0},
        {"1.5,3", false, metres, -big, big, slack, 1, "SB", 1.5},
        {"5'6,25\"", true, decimalInches, -big, big, slack, 0, "", 66.25 * 0.0254},
        {"5'1,250\"", true, decimalInches, -big, big, slack, 1, "UB", 1310 * 0.0254},
    };
    for (const auto& c : cases) {
        QLineEdit edit;
        edit.setText(QString::fromUtf8(c.text));
        double value = -99.0;
        std::string errors;
        EXPECT_EQ(numberInputApplyGuard(&edit, c.isLength, &value, c.lower, c.upper, c.limits,
                                           c.settings, &errors),
                  c.result)
            << c.text;
        EXPECT_EQ(errors, c.errors) << c.text;
        if (std::isinf(c.value))
            EXPECT_EQ(value, c.value) << c.text;
        else
            EXPECT_NEAR(value, c.value, 1e-9 * std::max(1.0, std::fabs(c.value))) << c.text;
    }
}

TEST(NumberGuard, TextFormOfTheApplyStep)
{
    double value = 0.0;
    std::string errors;
    // Inches converted with 1/39.3700787 metres.
    EXPECT_EQ(numberInputApplyGuard("5' 6-3/8\"", true, &value, -1e6, 1e6,
                                       NumberGuardLimits::Slack, sixteenths, &errors),
              0);
    EXPECT_NEAR(value, 66.375 / 39.3700787, 1e-12);
    // A second blank is read as the whole inches, not refused.
    EXPECT_EQ(numberInputApplyGuard("5 6 7", true, &value, -1e6, 1e6, NumberGuardLimits::Slack,
                                       sixteenths, &errors),
              1);
    EXPECT_EQ(errors, "L");
    // A blank before a mark is no part of the number; one between two
    // whole numbers before a mark leaves one unread, and is refused.
    const struct {
        const char* text;
        int result;
        double inches;
    } blanks[] = {{"5 '", 0, 60}, {"5 ' 3 \"", 0, 63}, {"5 '3\"", 0, 63}, {"5 3\"", 1, 0}, {"5  3\"", 1, 0}};
    for (const auto& b : blanks) {
        SCOPED_TRACE(b.text);
        errors.clear();
        EXPECT_EQ(numberInputApplyGuard(b.text, true, &value, -1e6, 1e6, NumberGuardLimits::Slack, sixteenths,
                                           &errors),
                  b.result);
        if (b.result == 0)
            EXPECT_NEAR(value, b.inches / 39.3700787, 1e-9);
        else
            EXPECT_EQ(errors, "P");
    }
    EXPECT_EQ(numberInputApplyGuard(static_cast<const char*>(nullptr), false, &value, -1, 1, NumberGuardLimits::Slack,
                                       metres, &errors),
              1);
    EXPECT_EQ(errors, "A");
}

TEST(NumberGuard, UnknownUnitsLeaveTheValueAlone)
{
    QLineEdit edit;
    edit.setText("12");
    double value = -99.0;
    std::string errors;
    numberInputApplyGuard(&edit, true, &value, -1e6, 1e6, NumberGuardLimits::Slack,
                             NumberGuardSettings{5, 0}, &errors);
    EXPECT_EQ(value, -99.0);
    // A plain number does not depend on the units.
    numberInputApplyGuard(&edit, false, &value, -1e6, 1e6, NumberGuardLimits::Slack,
                             NumberGuardSettings{5, 0}, &errors);
    EXPECT_EQ(value, 12.0);
}

TEST(NumberGuard, ChangeStepWhileTyping)
{
    {
        GuardedEdit field(true, sixteenths);
        EXPECT_EQ(field.type("5' 6-3/8\""), "");
        EXPECT_EQ(field.edit.text(), "5' 6-3/8\"");
        EXPECT_EQ(field.previous, "5' 6-3/8\"");
    }
    {
        GuardedEdit field(true, sixteenths);
        EXPECT_EQ(field.type("5' 6-3/"), "");
        // A second slash is refused and the text before it comes back.
        EXPECT_EQ(field.type("/"), "5' 6-3//");
        EXPECT_EQ(field.edit.text(), "5' 6-3/");
        // The next keystroke is checked again.
        EXPECT_EQ(field.type("8/"), "5' 6-3/8/");
        EXPECT_EQ(field.edit.text(), "5' 6-3/8");
    }
    {
        GuardedEdit field(true, metres);
        EXPECT_EQ(field.type("1.2.3"), "1.2.");
        EXPECT_EQ(field.edit.text(), "1.2");
        field.edit.clear();
        EXPECT_EQ(field.previous, "");
        EXPECT_EQ(field.type("-4.5"), "");
        EXPECT_EQ(field.type("-"), "-4.5-");
    }
    {
        // An exponent is typed a character at a time: nothing is dropped.
        GuardedEdit field(false, metres);
        EXPECT_EQ(field.type("2e6"), "");
        EXPECT_EQ(field.edit.text(), "2e6");
        field.edit.clear();
        EXPECT_EQ(field.type("1.5e1"), "");
        EXPECT_EQ(field.edit.text(), "1.5e1");
        // A letter that is no part of a number is refused, and said.
        field.edit.clear();
        EXPECT_EQ(field.type("2x"), "2x");
        EXPECT_EQ(field.edit.text(), "2");
    }
    {
        // An empty text passes the change step; the apply step refuses it.
        GuardedEdit field(false, metres);
        field.type("7");
        field.edit.setText("");
        EXPECT_EQ(field.previous, "");
        double value = 0;
        EXPECT_EQ(numberInputApplyGuard(&field.edit, false, &value, 0, 10,
                                           NumberGuardLimits::Slack, metres),
                  1);
    }
}

TEST(NumberGuard, RefusalThatChangesNothingDoesNotSkipTheNextCheck)
{
    // The previous text is the text itself: restoring it brings no change
    // notification, and the next bad text must still be refused.
    QLineEdit edit;
    QString previous = "4-5";
    numberInputChangeGuard(&edit, &previous, false, metres); // empty: accepted
    edit.setText("4-5");
    previous = "4-5";
    numberInputChangeGuard(&edit, &previous, false, metres);
    edit.setText("1.1.1");
    numberInputChangeGuard(&edit, &previous, false, metres);
    EXPECT_EQ(edit.text(), "4-5");
}

TEST(NumberGuard, CompassSuffix)
{
    struct Case {
        const char* text;
        int coordinateSystem;
        int sign;
        const char* rest;
    };
    const Case cases[] = {
        {"12.5 S", 1, -1, "12.5"}, {"12.5W", 1, -1, "12.5"}, {"3 N", 1, 1, "3"},
        {"3E", 1, 1, "3"},         {"3l", 1, 1, "3"},        {"3", 1, 1, "3"},
        {"12.5 S", 0, 1, "12.5 S"}, {"4 N S", 1, -1, "4 N"},
        // Only a letter that ends the number: nothing typed after it goes.
        {"2E6", 1, 1, "2E6"}, {"3 S ", 1, -1, "3"}, {"3S4", 1, 1, "3S4"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(compassSuffixSign(text, c.coordinateSystem), c.sign) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
    EXPECT_TRUE(hasRepeatedChar("a.b.", "."));
    EXPECT_FALSE(hasRepeatedChar("a.b", "."));
    EXPECT_FALSE(hasRepeatedChar("a..", ""));
}

// Keys typed into a real guarded field, over what it had selected: what the
// field then shows, and what its apply step takes or refuses.
TEST(NumberGuard, KeysTypedIntoAGuardedField)
{
    const NumberGuardSettings metresCompass{0, 1};
    constexpr int all = -1;
    constexpr int refused = 1;
    const struct {
        const char* what;
        NumberGuardSettings settings;
        bool isLength;
        const char* start;
        int selectFrom; // all: the whole text; else the cursor, and
        int selectLength; // this many characters after it
        const char* keys;
        const char* shown;
        int result;
        double value;
        const char* refusal; // what the refusal says of the text
    } cases[] = {
        {"a blank over a selection leaves it selected", metres, false, "30.007907", all, 0, " 45", "45", 0, 45.0, ""},
        {"blanks about a number", metres, true, "0.0001", all, 0, " 2 ", "2 ", 0, 2.0, ""},
        {"blanks about a plain number", metres, false, "0.0001", all, 0, " 2 ", "2", 0, 2.0, ""},
        // A key refused among the digits is remembered: the keys typed after
        // it do not make another number of the rest.
        {"a letter mid-text: the selection stays, and Apply refuses", metres, false, "12345", 1, 2, "x9", "1945",
         refused, 0.0, "\"1x945\" was typed, and \"x\" cannot be part of the number"},
        {"a letter at the cursor: the cursor stays, and Apply refuses", metres, false, "12", 1, 0, "a3", "132",
         refused, 0.0, "\"1a32\" was typed, and \"a\" cannot be part of the number"},
        {"a letter among the digits", metres, false, "7", all, 0, "1a5", "15", refused, 0.0,
         "\"1a5\" was typed, and \"a\" cannot be part of the number"},
        {"points as separators of thousands", metres, true, "", 0, 0, "1.500.000", "1.500000", refused, 0.0,
         "\"1.500.000\" was typed, and \".\" cannot be part of the number"},
        {"a blank among the digits", metres, false, "", 0, 0, "1 5", "15", refused, 0.0,
         "\"1 5\" was typed, and \" \" cannot be part of the number"},
        {"two keys refused", metres, false, "", 0, 0, "1a2b3c4", "1234", refused, 0.0,
         "\"1a2b3c4\" was typed, and \"a\", \"b\" and \"c\" cannot be part of the number"},
        {"among feet and sixteenths", sixteenths, true, "", 0, 0, "5'x6\"", "5'6\"", refused, 0.0,
         "\"5'x6\"\" was typed, and \"x\" cannot be part of the number"},
        // A refused key typed last leaves what the user saw before it.
        // A refused key typed last is as much typed as one among the
        // digits: the number shown is not what was typed.
        {"a letter typed last", metres, false, "", 0, 0, "2x", "2", refused, 0.0,
         "\"2x\" was typed, and \"x\" cannot be part of the number"},
        {"a letter typed last mid-text", metres, false, "12", 1, 0, "x", "12", refused, 0.0,
         "\"1x2\" was typed, and \"x\" cannot be part of the number"},
        {"a sign after the number", metres, true, "", 0, 0, "5-", "5", refused, 0.0,
         "\"5-\" was typed, and \"-\" cannot be part of the number"},
        {"a superscript two", metres, false, "", 0, 0, "5\u00b2", "5", refused, 0.0,
         "\"5\u00b2\" was typed, and \"\u00b2\" cannot be part of the number"},
        {"hundreds of digits", metres, true, "", 0, 0,
         "111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
         "111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
         "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111",
         "1111111111111111111111111111111", refused, 0.0,
         "\"1111111111111111111111111111111...\" (304 characters) has more than the 31 characters a number here "
         "may have"},
        // A unit after a length, typed with its blank.
        {"millimetres in a metre field", metres, true, "1", all, 0, "5 mm", "5 mm", 0, 0.005, ""},
        {"inches in a metre field", metres, true, "", 0, 0, "2.5in", "2.5in", 0, 0.0635, ""},
        {"a blank typed after a length, left", metres, true, "", 0, 0, "5 ", "5 ", 0, 5.0, ""},
        {"millimetres among sixteenths", sixteenths, true, "1'", all, 0, "5 mm", "5 mm", 0, 0.005, ""},
        {"a unit no length takes", metres, true, "", 0, 0, "5 kg", "5 ", refused, 0.0,
         "\"5 kg\" names the unit \"kg\", which a length does not take here: type it in mm, cm, m, in or ft"},
        {"a unit in a plain number", metres, false, "", 0, 0, "5 mm", "5", refused, 0.0,
         "\"5 mm\" was typed, and \" \", \"m\" and \"m\" cannot be part of the number"},
        {"a blank typed first into an empty field", metres, false, "", 0, 0, " 45", "45", 0, 45.0, ""},
        {"keys after the refused one deleted again", metres, false, "", 0, 0, "1a5\b", "1", refused, 0.0,
         "\"1a\" was typed, and \"a\" cannot be part of the number"},
        {"deleting back past the refused key", metres, false, "", 0, 0, "12a5\b\b9", "19", 0, 19.0, ""},
        {"deleting what followed, typing on", metres, false, "", 0, 0, "1a5\b7", "17", refused, 0.0,
         "\"1a7\" was typed, and \"a\" cannot be part of the number"},
        // A decimal comma stays as typed and is read as the decimal point
        // where it can be nothing else.
        {"a decimal comma is the decimal point", metres, true, "7", all, 0, "1,5", "1,5", 0, 1.5, ""},
        {"in a plain number with an exponent", metres, false, "", 0, 0, "-2,25e1", "-2,25e1", 0, -22.5, ""},
        {"and among feet and decimal inches", decimalInches, true, "", 0, 0, "5'6,25\"", "5'6,25\"", 0,
         66.25 * 0.0254, ""},
        {"a second decimal separator stays, refused", metres, true, "", 0, 0, "1.5,3", "1.5,3", refused, 0.0,
         "\"1.5,3\" cannot be read as a number: its decimal separator here is \".\", and thousands take no "
         "separator"},
        {"a comma among sixteenths stays, refused", sixteenths, true, "", 0, 0, "1,5\"", "1,5\"", refused, 0.0,
         "\"1,5\"\" cannot be read as a number: feet, inches and sixteenths take no decimal point"},
        {"so does a point", sixteenths, true, "2'", all, 0, "5.5\"", "5.5\"", refused, 0.0,
         "\"5.5\"\" cannot be read as a number: feet, inches and sixteenths take no decimal point"},
        {"sixteenths typed whole", sixteenths, true, "0\"", all, 0, "5' 6-3/8\"", "5' 6-3/8\"", 0, 1.685925, ""},
        {"an exponent typed a key at a time", metres, true, "", 0, 0, "1.5e1", "1.5e1", 0, 15.0, ""},
        {"a number too large to hold", metres, false, "1", all, 0, "1e400", "1e400", refused, 0.0,
         "\"1e400\" is too large a number"},
        {"an unfinished exponent reaches the apply step", metres, false, "", 0, 0, "2e", "2e", refused, 0.0,
         "\"2e\" cannot be read as a number"},
        // (In a length a blank may come before a letter; in a plain number
        // it is taken only with the letter after it.)
        {"a compass letter ends a northing", metresCompass, true, "", 0, 0, "12.5 S", "12.5 S", 0, -12.5, ""},
        {"a compass letter ends a plain number", metresCompass, false, "", 0, 0, "12.5 S", "12.5S", 0, -12.5, ""},
        {"a second dash over a selection", metres, false, "-4.5", 2, 2, "-7", "-47", refused, 0.0,
         "\"-4-7\" was typed, and \"-\" cannot be part of the number"},
        {"a number too small to hold", metres, false, "1", all, 0, "1e-400", "1e-400", refused, 0.0,
         "\"1e-400\" is too small a number to hold"},
        // A minus sign of another code is a minus sign, typed over a selected
        // value as anywhere else.
        {"the minus sign U+2212 over a selected value", metres, false, "30", all, 0, "\u22125", "-5", 0, -5.0, ""},
        {"an en dash", metres, true, "0.5", all, 0, "\u20132.5", "-2.5", 0, -2.5, ""},
        {"a full-width hyphen-minus", metres, false, "1", all, 0, "\uff0d7", "-7", 0, -7.0, ""},
        {"a small hyphen-minus in an exponent", metres, false, "", 0, 0, "1e\ufe633", "1e-3", 0, 0.001, ""},
        {"a minus sign among sixteenths", sixteenths, true, "1'", all, 0, "\u22122' 6\"", "-2' 6\"", 0,
         -30 * 0.0254, ""},
        // Full-width digits and points are digits and points.
        {"a full-width 5 over a selected value", metres, false, "0.01", all, 0, "\uff15", "5", 0, 5.0, ""},
        {"full-width digits, point and comma", metres, true, "", 0, 0, "\uff11\uff12\uff0e\uff15", "12.5", 0, 12.5, ""},
        {"digits of another script", metres, false, "", 0, 0, "\u0663\u0664", "34", 0, 34.0, ""},
        // A plus sign before a number is taken, also in an emptied field.
        {"a plus sign over a selection", metres, false, "30", all, 0, "+2", "+2", 0, 2.0, ""},
        {"a plus sign into an emptied field", metres, false, "30", all, 0, "\b+2", "+2", 0, 2.0, ""},
        {"a plus sign before feet and inches", sixteenths, true, "", 0, 0, "+5'", "+5'", 0, 60 * 0.0254, ""},
        {"a sign after the plus sign", metres, false, "", 0, 0, "+-2", "+2", refused, 0.0,
         "\"+-2\" was typed, and \"-\" cannot be part of the number"},
        {"a sign alone is no number", metres, false, "30", all, 0, "-", "-", refused, 0.0,
         "\"-\" cannot be read as a number"},
        // A key refused over the selected value is not dropped when the next
        // key replaces the selection.
        {"a refused key, then a digit over the selection", metres, false, "30", all, 0, "x5", "5", refused, 0.0,
         "\"x5\" was typed, and \"x\" cannot be part of the number"},
        // A comma that may stand between thousands is refused, both readings
        // named; one that can only be a decimal separator is read as one.
        {"a comma before three digits", metres, false, "0.5", all, 0, "1,000", "1,000", refused, 0.0,
         "\"1,000\" could be 1.000 or 1000; type the one meant"},
        {"a negative one", metres, true, "", 0, 0, "-12,345", "-12,345", refused, 0.0,
         "\"-12,345\" could be -12.345 or -12345; type the one meant"},
        {"after a 0 it is a decimal comma", metres, false, "", 0, 0, "0,500", "0,500", 0, 0.5, ""},
        {"after four digits", metres, false, "", 0, 0, "1234,567", "1234,567", 0, 1234.567, ""},
        {"before an exponent", metres, false, "", 0, 0, "1,5e3", "1,5e3", 0, 1500.0, ""},
        {"commas between thousands", metres, false, "", 0, 0, "1,000,000", "1,000,000", refused, 0.0,
         "\"1,000,000\" cannot be read as a number: its decimal separator here is \".\", and thousands take no "
         "separator"},
        // The separator the window shows is the decimal point: a comma where
        // the program wrote one (a German locale), and the locale settles
        // what the other one means.
        {"the field shows a comma", metres, false, "0,15", all, 0, "1,000", "1,000", 0, 1.0, ""},
        {"a German locale", metresGerman, false, "", 0, 0, "1,000", "1,000", 0, 1.0, ""},
        {"a point there", metresGerman, false, "0,15", all, 0, "1.5", "1.5", 0, 1.5, ""},
        {"a point before three digits there", metresGerman, false, "0,15", all, 0, "1.000", "1.000", refused, 0.0,
         "\"1.000\" could be 1,000 or 1000; type the one meant"},
        {"a German locale, the field showing a point", metresGerman, false, "0.15", all, 0, "2,500", "2,500", 0, 2.5,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit edit;
        edit.setText(QString::fromUtf8(c.start));
        guardNumberInput(&edit, c.isLength, c.settings);
        EXPECT_TRUE(isGuardedNumberInput(&edit));
        edit.show();
        if (c.selectFrom == all)
            edit.selectAll();
        else if (c.selectLength > 0)
            edit.setSelection(c.selectFrom, c.selectLength);
        else
            edit.setCursorPosition(c.selectFrom);
        orvtest::typeKeys(&edit, QString::fromUtf8(c.keys));
        EXPECT_EQ(edit.text().toStdString(), c.shown);
        double value = -99.0;
        std::string errors;
        EXPECT_EQ(numberInputApplyGuard(&edit, c.isLength, &value, -1e6, 1e6, NumberGuardLimits::Slack, c.settings,
                                           &errors),
                  c.result)
            << errors;
        if (c.result == 0)
            EXPECT_NEAR(value, c.value, 1e-9 * std::max(1.0, std::fabs(c.value)));
        else
            EXPECT_EQ(numberInputRefusalText(&edit, errors, c.isLength, c.settings), c.refusal);
    }
}

TEST(NumberGuard, ARefusedChangeIsSaidAndLeavesTheFieldAsItWas)
{
    QLineEdit edit(QStringLiteral("30.007907"));
    guardNumberInput(&edit, false, metres);
    edit.show();
    int changes = 0;
    QObject::connect(&edit, &QLineEdit::textChanged, [&changes] { ++changes; });
    {
        LogText status;
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Space);
        EXPECT_EQ(edit.text(), "30.007907");
        EXPECT_EQ(edit.selectedText(), "30.007907");
        EXPECT_EQ(changes, 0) << "a refused key changes nothing, not even for a moment";
        EXPECT_EQ(status.str(), statusLine("\" \" cannot be read as a number: the field keeps \"30.007907\"."));
    }
    {
        // A paste is judged whole, as a key is.
        LogText status;
        QApplication::clipboard()->setText(QStringLiteral("1a"));
        edit.setSelection(0, 2);
        QTest::keySequence(&edit, QKeySequence::Paste);
        EXPECT_EQ(edit.text(), "30.007907");
        EXPECT_EQ(edit.selectedText(), "30");
        EXPECT_EQ(status.str(),
                  statusLine("\"1a.007907\" cannot be read as a number: the field keeps \"30.007907\"."));
        // A pasted decimal comma stays as a typed one does.
        edit.selectAll();
        QApplication::clipboard()->setText(QStringLiteral("12,5"));
        QTest::keySequence(&edit, QKeySequence::Paste);
        EXPECT_EQ(edit.text(), "12,5");
    }
    {
        // A text the program writes that no number can start is put back,
        // and said; the next key is judged again.
        LogText status;
        edit.setText(QStringLiteral("4a"));
        EXPECT_EQ(edit.text(), "12,5");
        EXPECT_EQ(status.str(), statusLine("\"4a\" cannot be read as a number: the field keeps \"12,5\"."));
        edit.selectAll();
        QTest::keyClicks(&edit, QStringLiteral("x8"));
        EXPECT_EQ(edit.text(), "8");
    }
    {
        // A number of more digits than a field takes (a value copied from a
        // spreadsheet) is refused for its length, and the refusal says so.
        LogText status;
        edit.selectAll();
        QApplication::clipboard()->setText(QStringLiteral("3.14159265358979323846264338327950288"));
        QTest::keySequence(&edit, QKeySequence::Paste);
        EXPECT_EQ(edit.text(), "8");
        EXPECT_EQ(status.str(), statusLine("\"3.14159265358979323846264338327950288\" has more than the 31 "
                                           "characters a number here may have: the field keeps \"8\"."));
    }
}

// A number pasted over the whole text, or into an emptied field, comes
// without the blanks it was copied with; pasted among other digits, a blank
// is still no part of a number.
TEST(NumberGuard, APastedNumberIsTakenWithoutTheBlanksAboutIt)
{
    constexpr int all = -1;
    const struct {
        const char* start;
        int cursor; // all: the whole text selected
        const char* pasted;
        const char* shown;
        double applied; // -99: refused
    } cases[] = {
        {"30", all, " 45", "45", 45},
        {"", 0, " 45", "45", 45},
        {"30", all, "45 \n", "45", 45},
        {"30", all, "\u00a0\u22125\t", "-5", -5},
        {"30", all, "\uff14\uff15", "45", 45},
        {"30", all, " 1,5 ", "1,5", 1.5},
        // Among other digits the paste is judged whole, and refused.
        {"1", 1, " 45", "1", 1},
        {"30", all, "4 5", "30", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        QLineEdit edit(QString::fromUtf8(c.start));
        guardNumberInput(&edit, false, metres);
        edit.show();
        if (c.cursor == all)
            edit.selectAll();
        else
            edit.setCursorPosition(c.cursor);
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        QTest::keySequence(&edit, QKeySequence::Paste);
        EXPECT_EQ(edit.text().toStdString(), c.shown);
        double value = -99;
        numberInputApplyGuard(&edit, false, &value, -1e6, 1e6, NumberGuardLimits::Exact, metres);
        EXPECT_EQ(value, c.applied);
    }
}

// A paste refused whole has been said and is no part of what is typed next
// over the whole text: another paste, or keys, are the number applied. (A
// key refused over the whole text stays: a refused sign then 5 is not 5.)
TEST(NumberGuard, ARefusedPasteIsNoPartOfTheTextThatReplacesIt)
{
    const NumberFieldRule rule{"X", false, -1e6, 1e6, NumberGuardLimits::Slack, ""};
    const struct {
        const char* refused; // pasted over the whole text, refused
        bool pasteNext;      // what follows over the whole text: pasted, else typed
        const char* next;
        const char* shown;
        double applied; // -99: refused
    } cases[] = {
        {"4 5", true, "45", "45", 45},
        {"5 km", true, "5", "5", 5},
        {"abc", false, "7", "7", 7},
        {"x", true, "45", "45", 45},
        // A key refused over the whole text, then a key typed over it.
        {"x", false, "7", "7", -99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.refused) + " then " + c.next);
        QLineEdit edit(QStringLiteral("30"));
        guardNumberInput(&edit, false, metres);
        edit.show();
        edit.selectAll();
        QApplication::clipboard()->setText(QString::fromUtf8(c.refused));
        QTest::keySequence(&edit, QKeySequence::Paste);
        ASSERT_EQ(edit.text(), "30");
        edit.selectAll();
        if (c.pasteNext) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.next));
            QTest::keySequence(&edit, QKeySequence::Paste);
        } else {
            QTest::keyClicks(&edit, QString::fromUtf8(c.next));
        }
        EXPECT_EQ(edit.text().toStdString(), c.shown);
        LogText status;
        double value = -99;
        EXPECT_EQ(applyNumberField(&edit, rule, &value), c.applied == -99 ? 1 : 0) << status.str();
        EXPECT_EQ(value, c.applied) << status.str();
    }
}

TEST(NumberGuard, AGuardedFieldSwitchesBetweenLengthAndNumber)
{
    QLineEdit edit;
    guardNumberInput(&edit, true, sixteenths);
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("5' 6\""));
    EXPECT_EQ(edit.text(), "5' 6\"");
    // The same edit as a plain number: the feet mark is no longer taken.
    guardNumberInput(&edit, false);
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("2'5"));
    EXPECT_EQ(edit.text(), "25");
}

TEST(NumberGuard, TheApplyStepOfAFieldSaysWhatItRefusesAndWhy)
{
    NumberFieldRule step{"Step size", false, 0.0001, 1000, NumberGuardLimits::Exact, "degrees"};
    NumberFieldRule length{"X", true, -1e100, 1e100, NumberGuardLimits::Slack, ""};
    NumberFieldRule spacing{"Spacing", true, 0.0001, 1e100, NumberGuardLimits::Exact, ""};
    NumberFieldRule count{"Step size", false, 0, 65535, NumberGuardLimits::Exact, "counts", true};
    const NumberFieldRule diameter = sizeFieldRule("Diameter", true);
    const NumberFieldRule pointSize = sizeFieldRule("Point size", false, "pixels", 100);
    const NumberFieldRule places = countFieldRule("Decimal places", 10);
    const struct {
        const NumberFieldRule* rule;
        NumberGuardSettings settings;
        const char* typed;
        const char* said; // "" when taken
        double value;
    } cases[] = {
        {&step, metres, "0.5", "", 0.5},
        // Past what a number holds is said as such, whatever the limits.
        {&step, metres, "1e400", "Step size was not taken: \"1e400\" is too large a number.", 0},
        {&step, metres, "-0", "Step size must be from 0.0001 to 1000 degrees: -0 was not taken.", 0},
        {&step, metres, "1000.5", "Step size must be from 0.0001 to 1000 degrees: 1000.5 was not taken.", 0},
        // Limits are quoted as the field shows its numbers: with a decimal
        // comma in a German locale, in feet and inches where those are in
        // force.
        {&step, metresGerman, "1000,5", "Step size must be from 0,0001 to 1000 degrees: 1000,5 was not taken.", 0},
        {&diameter, sixteenths, "-5'", "Diameter must be above 0\": -5' was not taken.", 0},
        {&step, metres, "2e", "Step size was not taken: \"2e\" cannot be read as a number.", 0},
        {&step, metres, "", "Step size was not taken: no number was given.", 0},
        {&length, metres, "0.12345678901234567890123456789012",
         "X was not taken: \"0.12345678901234567890123456789012\" has more than the 31 characters a number here may "
         "have.",
         0},
        {&length, metres, "1e400", "X was not taken: \"1e400\" is too large a number.", 0},
        {&length, metres, "-3e5", "", -3e5},
        {&length, sixteenths, "1,5\"",
         "X was not taken: \"1,5\"\" cannot be read as a number: feet, inches and sixteenths take no decimal "
         "point.",
         0},
        {&spacing, metres, "0", "Spacing must be at least 0.0001 m: 0 was not taken.", 0},
        {&length, metres, "1e-400", "X was not taken: \"1e-400\" is too small a number to hold.", 0},
        {&step, metres, "1e-400", "Step size was not taken: \"1e-400\" is too small a number to hold.", 0},
        // A count takes whole numbers, however they are written; a fraction
        // is refused, never cut.
        {&count, metres, "50", "", 50},
        {&count, metres, "5e1", "", 50},
        {&count, metres, "50.0", "", 50},
        {&count, metres, "50.9", "Step size must be a whole number: 50.9 was not taken.", 0},
        {&count, metres, "0.5", "Step size must be a whole number: 0.5 was not taken.", 0},
        {&count, metres, "70000.5", "Step size must be a whole number from 0 to 65535 counts: 70000.5 was not taken.",
         0},
        {&count, metres, "70000", "Step size must be from 0 to 65535 counts: 70000 was not taken.", 0},
        {&count, metres, "1e", "Step size was not taken: \"1e\" cannot be read as a number.", 0},
        // Each kind of field by its own sense: a size above 0, a count a
        // whole number from 0, every number finite.
        {&diameter, metres, "0.15", "", 0.15},
        {&diameter, metres, "0", "Diameter must be above 0 m: 0 was not taken.", 0},
        {&diameter, metres, "-5", "Diameter must be above 0 m: -5 was not taken.", 0},
        {&diameter, metres, "nan", "Diameter was not taken: \"nan\" cannot be read as a number.", 0},
        {&diameter, metres, "inf", "Diameter was not taken: \"inf\" cannot be read as a number.", 0},
        {&diameter, metres, "1e400", "Diameter was not taken: \"1e400\" is too large a number.", 0},
        // Past a limit too far to quote in full, that limit is named, not
        // the other one.
        {&diameter, metres, "1e200", "Diameter must be at most 1e+100 m: 1e200 was not taken.", 0},
        {&spacing, metres, "1e300 mm", "Spacing must be at most 1e+100 m: 1e300 mm was not taken.", 0},
        {&step, metres, "1e200", "Step size must be from 0.0001 to 1000 degrees: 1e200 was not taken.", 0},
        // A unit after a length is read in that unit; one a length does not
        // take is named.
        {&diameter, metres, "5 mm", "", 0.005},
        {&diameter, metres, "5mm", "", 0.005},
        {&diameter, metres, "2.5 in", "", 2.5 * 0.0254},
        {&diameter, metres, "1,5 cm", "", 0.015},
        {&diameter, metres, "2 ft", "", 0.6096},
        {&diameter, metres, "0.3 m", "", 0.3},
        {&diameter, metres, "5 kg",
         "Diameter was not taken: \"5 kg\" names the unit \"kg\", which a length does not take here: type it in "
         "mm, cm, m, in or ft.",
         0},
        {&diameter, metres, "0 mm", "Diameter must be above 0 m: 0 mm was not taken.", 0},
        {&diameter, sixteenths, "5 mm", "", 0.005},
        {&diameter, decimalInches, "2.5in", "", 2.5 * 0.0254},
        {&diameter, sixteenths, "2.5",
         "Diameter was not taken: \"2.5\" has neither a foot mark (') nor an inch mark (\") after its number: "
         "type 5' 6-3/8\", or give a unit (mm, cm, m, in or ft).",
         0},
        {&diameter, decimalInches, "5",
         "Diameter was not taken: \"5\" has neither a foot mark (') nor an inch mark (\") after its number: "
         "type 5'6.25\", or give a unit (mm, cm, m, in or ft).",
         0},
        // A number with more digits than a double holds would be another
        // number: refused, never cut.
        {&diameter, metres, "1.00000000000000000001",
         "Diameter was not taken: \"1.00000000000000000001\" has more than the 17 significant digits a number "
         "here holds.",
         0},
        {&diameter, metres, "123456789012345678",
         "Diameter was not taken: \"123456789012345678\" has more than the 17 significant digits a number here "
         "holds.",
         0},
        {&diameter, metres, "0.30000000000000004", "", 0.30000000000000004},
        {&diameter, metres, "1000000000000000000000", "", 1e21},
        {&pointSize, metres, "100", "", 100},
        {&pointSize, metres, "0", "Point size must be above 0 and at most 100 pixels: 0 was not taken.", 0},
        {&places, metres, "0", "", 0},
        {&places, metres, "-5", "Decimal places must be from 0 to 10: -5 was not taken.", 0},
        {&places, metres, "2.5", "Decimal places must be a whole number: 2.5 was not taken.", 0},
        {&places, metres, "1,000",
         "Decimal places was not taken: \"1,000\" could be 1.000 or 1000; type the one meant.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit edit(QString::fromLatin1(c.typed));
        // A German window shows its numbers with a comma: a guarded field
        // knows the separator its window wrote.
        if (c.settings.localeSeparator == ',')
            guardNumberInput(&edit, c.rule->isLength, c.settings);
        std::string errors;
        double read = 0;
        numberInputApplyGuard(&edit, c.rule->isLength, &read, c.rule->lower, c.rule->upper, c.rule->limits,
                                 c.settings, &errors);
        // (A count's fraction is the field's to refuse, not the apply step's.)
        if (!c.rule->whole && !c.rule->aboveLower) {
            EXPECT_EQ(numberFieldRefusal(*c.rule, c.typed, errors, c.settings), c.said);
        }
        if (c.settings.ioUnits != 0) {
            // Feet and inches: the text read by the field's rule.
            double value = -99;
            EXPECT_EQ(readNumberFieldText(c.typed, *c.rule, c.settings, &value), c.said);
            EXPECT_NEAR(value, *c.said ? -99 : c.value, 1e-12);
        }
        if (c.settings.ioUnits == 0) {
            // The same through the field, with the status line (the options
            // object's units are metres).
            LogText status;
            double value = -99;
            EXPECT_EQ(applyNumberField(&edit, *c.rule, &value), *c.said ? 1 : 0);
            EXPECT_EQ(status.str(), *c.said ? statusLine(c.said) : "");
            EXPECT_EQ(value, *c.said ? -99 : c.value) << "a refused field writes no value";
        }
    }
}

// What the user typed stays remembered only while the keys typed after a
// refused one build on it: typing the whole text anew, emptying the field or
// the program setting it leaves what the field shows to be taken as it is.
TEST(NumberGuard, ARefusedKeyIsForgottenWhenTheTextIsTypedAnewOrSet)
{
    const NumberFieldRule rule{"X", false, -1e6, 1e6, NumberGuardLimits::Slack, ""};
    const struct {
        const char* what;
        std::function<void(QLineEdit&)> then;
        const char* shown;
        double value;
    } cases[] = {
        {"the whole text selected and typed over", [](QLineEdit& e) { e.selectAll(); QTest::keyClicks(&e, "15"); },
         "15", 15.0},
        {"the whole text typed over, the same text", [](QLineEdit& e) { e.selectAll(); QTest::keyClicks(&e, "1"); },
         "1", 1.0},
        {"the field emptied and typed into",
         [](QLineEdit& e) {
             e.selectAll();
             QTest::keyClick(&e, Qt::Key_Backspace);
             QTest::keyClicks(&e, "15");
         },
         "15", 15.0},
        {"the program setting the text", [](QLineEdit& e) { e.setText(QStringLiteral("2.5")); }, "2.5", 2.5},
        {"the program clearing it", [](QLineEdit& e) { e.clear(); QTest::keyClicks(&e, "3"); }, "3", 3.0},
        // A window may set a field without a word, its signals blocked.
        {"the program setting it unheard",
         [](QLineEdit& e) {
             const QSignalBlocker quiet(&e);
             e.setText(QStringLiteral("2.5"));
         },
         "2.5", 2.5},
        {"the program setting it unheard, the user typing on",
         [](QLineEdit& e) {
             {
                 const QSignalBlocker quiet(&e);
                 e.setText(QStringLiteral("2"));
             }
             e.end(false);
             QTest::keyClicks(&e, "5");
         },
         "25", 25.0},
        // (A key refused after all the field shows is still typed: it
        // stays when the user types before it.)
        {"a key refused after all the field shows, the user typing before it",
         [](QLineEdit& e) {
             e.selectAll();
             QTest::keyClicks(&e, "12x");
             e.home(false);
             QTest::keyClicks(&e, "-");
         },
         "-12", -99},
        {"a selected part typed over keeps it",
         [](QLineEdit& e) {
             e.setSelection(1, 1);
             QTest::keyClicks(&e, "7");
         },
         "17", -99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit edit;
        guardNumberInput(&edit, false, metres);
        edit.show();
        QTest::keyClicks(&edit, "1a5");
        EXPECT_EQ(numberInputTypedErrors(&edit, false, metres), "T");
        c.then(edit);
        EXPECT_EQ(edit.text().toStdString(), c.shown);
        LogText status;
        double value = -99;
        EXPECT_EQ(applyNumberField(&edit, rule, &value), c.value == -99 ? 1 : 0);
        EXPECT_EQ(value, c.value);
        if (c.value == -99)
        {
            const bool seventeen = c.shown == std::string("17");
            EXPECT_EQ(status.str(), statusLine(std::string("X was not taken: \"") + (seventeen ? "1a7" : "-12x")
                                               + "\" was typed, and \"" + (seventeen ? "a" : "x")
                                               + "\" cannot be part of the number; the field shows \"" + c.shown
                                               + "\"."));
        }
        else
            EXPECT_EQ(status.str(), "");
    }

    // The apply step of the edit refuses it too, as the form of a text does
    // not: a prompt that reads the text asks the edit.
    QLineEdit edit;
    guardNumberInput(&edit, false, metres);
    edit.show();
    QTest::keyClicks(&edit, "1a5");
    double value = 0;
    std::string errors;
    EXPECT_EQ(numberInputApplyGuard(&edit, false, &value, -1e6, 1e6, NumberGuardLimits::Slack, metres, &errors), 1);
    EXPECT_EQ(errors, "T");
    EXPECT_EQ(numberInputApplyGuard("15", false, &value, -1e6, 1e6, NumberGuardLimits::Slack, metres, &errors), 0);
    QLineEdit unguarded(QStringLiteral("15"));
    EXPECT_EQ(numberInputTypedErrors(&unguarded, false, metres), "");
    EXPECT_EQ(numberInputTypedErrors(nullptr, false, metres), "");
}

} // namespace numberguardguitest
