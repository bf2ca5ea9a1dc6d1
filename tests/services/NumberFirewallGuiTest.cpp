#include "services/NumberFirewall.h"

#include "math/Trace.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QObject>

#include <cmath>

namespace {

const FirewallSettings metres{0, 0};
const FirewallSettings decimalInches{1, 0};
const FirewallSettings sixteenths{2, 0};
const FirewallSettings metresCompass{0, 1};

// A numeric field as a dialog wires it: every text change goes through the
// change step with the field's own previous text.
struct GuardedEdit {
    QLineEdit edit;
    QString previous;
    GuardedEdit(bool isLength, FirewallSettings settings)
    {
        QObject::connect(&edit, &QLineEdit::textChanged, [this, isLength, settings] {
            numberInputChangeFirewall(&edit, &previous, isLength, settings);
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

} // namespace

TEST(NumberFirewall, FormChecksOfEachStep)
{
    struct Case {
        const char* text;
        bool isLength;
        FirewallSettings settings;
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
        {"5.5\"", true, sixteenths, "B", "B"},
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

TEST(NumberFirewall, ApplyStepValuesAndErrors)
{
    struct Case {
        const char* text;
        bool isLength;
        FirewallSettings settings;
        double lower, upper;
        FirewallLimits limits;
        int result;
        const char* errors;
        double value;
    };
    const double big = 1000000.0;
    const auto slack = FirewallLimits::Slack;
    const auto exact = FirewallLimits::Exact;
    const Case cases[] = {
        {"5' 6-3/8\"", true, sixteenths, -big, big, slack, 0, "", 1.685925},
        {"5", true, sixteenths, -big, big, slack, 1, "L", 0.0},
        {"5' 6", true, sixteenths, -big, big, slack, 1, "I", 1.524},
        {"5'", true, sixteenths, -big, big, slack, 0, "", 1.524},
        {"1/0\"", true, sixteenths, -big, big, slack, 1, "N", 0.0254},
        {"5 6 7", true, sixteenths, -big, big, slack, 1, "PL", 0.0},
        {"-2' 11-1/2\"", true, sixteenths, -big, big, slack, 0, "", -(24 + 11.5) * 0.0254},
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
        {"1234567890123456789012345678901", false, metres, -1e100, 1e100, slack, 0, "",
         1234567890123456789012345678901.0},
        {"12345678901234567890123456789012", false, metres, -1e100, 1e100, slack, 1, "B",
         12345678901234567890123456789012.0},
    };
    for (const auto& c : cases) {
        QLineEdit edit;
        edit.setText(QString::fromLatin1(c.text));
        double value = -99.0;
        std::string errors;
        EXPECT_EQ(numberInputApplyFirewall(&edit, c.isLength, &value, c.lower, c.upper, c.limits,
                                           c.settings, &errors),
                  c.result)
            << c.text;
        EXPECT_EQ(errors, c.errors) << c.text;
        EXPECT_NEAR(value, c.value, 1e-9 * std::max(1.0, std::fabs(c.value))) << c.text;
    }
}

TEST(NumberFirewall, TextFormOfTheApplyStep)
{
    double value = 0.0;
    std::string errors;
    // Inches converted with 1/39.3700787 metres.
    EXPECT_EQ(numberInputApplyFirewall("5' 6-3/8\"", true, &value, -1e6, 1e6,
                                       FirewallLimits::Slack, sixteenths, &errors),
              0);
    EXPECT_NEAR(value, 66.375 / 39.3700787, 1e-12);
    // A second blank is read as the whole inches, not refused.
    EXPECT_EQ(numberInputApplyFirewall("5 6 7", true, &value, -1e6, 1e6, FirewallLimits::Slack,
                                       sixteenths, &errors),
              1);
    EXPECT_EQ(errors, "L");
    EXPECT_EQ(numberInputApplyFirewall(static_cast<const char*>(nullptr), false, &value, -1, 1, FirewallLimits::Slack,
                                       metres, &errors),
              1);
    EXPECT_EQ(errors, "A");
}

TEST(NumberFirewall, UnknownUnitsLeaveTheValueAlone)
{
    QLineEdit edit;
    edit.setText("12");
    double value = -99.0;
    std::string errors;
    numberInputApplyFirewall(&edit, true, &value, -1e6, 1e6, FirewallLimits::Slack,
                             FirewallSettings{5, 0}, &errors);
    EXPECT_EQ(value, -99.0);
    // A plain number does not depend on the units.
    numberInputApplyFirewall(&edit, false, &value, -1e6, 1e6, FirewallLimits::Slack,
                             FirewallSettings{5, 0}, &errors);
    EXPECT_EQ(value, 12.0);
}

TEST(NumberFirewall, ChangeStepWhileTyping)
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
        EXPECT_EQ(numberInputApplyFirewall(&field.edit, false, &value, 0, 10,
                                           FirewallLimits::Slack, metres),
                  1);
    }
}

TEST(NumberFirewall, RefusalThatChangesNothingDoesNotSkipTheNextCheck)
{
    // The previous text is the text itself: restoring it brings no change
    // notification, and the next bad text must still be refused.
    QLineEdit edit;
    QString previous = "4-5";
    numberInputChangeFirewall(&edit, &previous, false, metres); // empty: accepted
    edit.setText("4-5");
    previous = "4-5";
    numberInputChangeFirewall(&edit, &previous, false, metres);
    edit.setText("1.1.1");
    numberInputChangeFirewall(&edit, &previous, false, metres);
    EXPECT_EQ(edit.text(), "4-5");
}

TEST(NumberFirewall, CompassSuffix)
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
