// The font and colour choosers take the numbers typed into them through the
// guard: a size or a channel is the number typed, or OK says why not and
// the chooser stays open.
#include "services/FontChooser.h"

#include "services/LogText.h"
#include "services/numbers/NumberSpinBox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QTest>

#include <string>

namespace {

// The trace prints the way of leaving as its number, so "12.5 left by 2" in a failure means Tab:
// Return is 0, Ok is 1 and Tab is 2.
enum class LeaveBy { Return, Ok, Tab };

// Types the text over the box's own and leaves it as the user does.
void typeAndLeave(QDialog& dialog, NumberSpinBox* box, const QString& text, LeaveBy how)
{
    // The dialog is shown before any key is sent, as focus needs a visible window and the later
    // isVisible check says something only about a dialog that was open.
    dialog.show();
    QLineEdit* edit = box->findChild<QLineEdit*>();
    // A failed assertion here returns from this helper alone; the calling test runs on.
    ASSERT_NE(edit, nullptr);
    box->setFocus();
    // With the old text selected, the first key replaces it. Without this, typing 14 over 10 would
    // add to the old digits.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    switch (how) {
    case LeaveBy::Return:
        QTest::keyClick(edit, Qt::Key_Return);
        break;
    case LeaveBy::Tab:
        // Tab takes the focus out of the box before OK is clicked, so the text is judged by then.
        // In the Ok case click() leaves the focus where it is, and the text is still being edited
        // when the button fires.
        QTest::keyClick(edit, Qt::Key_Tab);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        break;
    case LeaveBy::Ok:
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        break;
    }
}

} // namespace

TEST(FontChooser, ASizeTypedIsTheSizeChosenOrRefusedSayingWhy)
{
    // The reason is matched in part. "1e3" is read as the number 1000 and refused for its range,
    // while "12.5" fails for being no whole number, before any range matters.
    const struct {
        const char* typed;
        int size;            // 0: refused
        const char* why;     // what the refusal says, in part
    } cases[] = {
        {"14", 14, ""},
        {"+9", 9, ""},
        {"12.5", 0, "must be a whole number"},
        {"1,5", 0, "must be a whole number"},
        {"1e3", 0, "from 1 to 500 points"},
        {"99999", 0, "from 1 to 500 points"},
        {"0", 0, "from 1 to 500 points"},
        {"1a2", 0, "\"a\" cannot be part of the number"},
    };
    for (const LeaveBy how : {LeaveBy::Return, LeaveBy::Tab, LeaveBy::Ok})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + " left by " + std::to_string(int(how)));
            // 10 is not among the sizes the table accepts, so a size taken and a size left alone
            // cannot be confused.
            QFont start(QStringLiteral("Sans"), 10);
            FontChooser chooser(start);
            LogText status;
            typeAndLeave(chooser, chooser.size, QString::fromLatin1(c.typed), how);
            // Size 0 can mark a refusal because the chooser itself takes nothing below 1.
            if (c.size) {
                EXPECT_EQ(chooser.result(), QDialog::Accepted);
                EXPECT_EQ(chooser.selectedFont().pointSize(), c.size);
            } else {
                // Return and OK keep the chooser open with the text typed; Tab
                // says why and shows the size in force again.
                if (how != LeaveBy::Tab) {
                    // Tab is left out because the box already shows 10 again when OK is clicked.
                    EXPECT_NE(chooser.result(), QDialog::Accepted);
                    EXPECT_TRUE(chooser.isVisible()) << "the chooser stays open";
                }
                EXPECT_NE(chooser.refusal->text().toStdString().find(c.why), std::string::npos)
                    << chooser.refusal->text().toStdString();
                EXPECT_NE(status.str().find(c.why), std::string::npos) << status.str();
                EXPECT_EQ(chooser.selectedFont().pointSize(), 10) << "no size was taken";
            }
        }
}

TEST(FontChooser, TheFontKeepsWhatTheUserDidNotChange)
{
    QFont start(QStringLiteral("Sans"), 11);
    // Light is neither normal nor bold, so a chooser that kept only the state of its bold box
    // would lose it.
    start.setWeight(QFont::Light);
    start.setItalic(true);
    FontChooser chooser(start);
    EXPECT_EQ(chooser.selectedFont().weight(), QFont::Light);
    EXPECT_TRUE(chooser.selectedFont().italic());
    EXPECT_EQ(chooser.selectedFont().pointSize(), 11);
    // Ticking bold replaces Light by Bold, and only from then on; the untouched box above left the
    // weight alone.
    chooser.bold->setChecked(true);
    chooser.italic->setChecked(false);
    EXPECT_EQ(chooser.selectedFont().weight(), QFont::Bold);
    EXPECT_FALSE(chooser.selectedFont().italic());
}

TEST(ColourChooser, ChannelsTypedAreTheColourChosenOrRefusedSayingWhy)
{
    // Refusal is marked by -1 here, as 0 is a valid channel value.
    const struct {
        const char* typed; // into green
        int green;         // -1: refused
        const char* why;
    } cases[] = {
        {"128", 128, ""},
        {"255", 255, ""},
        {"256", -1, "from 0 to 255"},
        {"12.5", -1, "must be a whole number"},
        {"-1", -1, "from 0 to 255"},
        {"2e", -1, "cannot be read as a number"},
    };
    for (const LeaveBy how : {LeaveBy::Return, LeaveBy::Tab, LeaveBy::Ok})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + " left by " + std::to_string(int(how)));
            // Three different channels show a value that lands in the wrong one: typing 128 into
            // green must give 10, 128, 30.
            ColourChooser chooser(QColor(10, 20, 30));
            LogText status;
            typeAndLeave(chooser, chooser.green, QString::fromLatin1(c.typed), how);
            if (c.green >= 0) {
                EXPECT_EQ(chooser.result(), QDialog::Accepted);
                EXPECT_EQ(chooser.selectedColour(), QColor(10, c.green, 30));
            } else {
                if (how != LeaveBy::Tab) {
                    EXPECT_NE(chooser.result(), QDialog::Accepted);
                }
                EXPECT_NE(chooser.refusal->text().toStdString().find(c.why), std::string::npos)
                    << chooser.refusal->text().toStdString();
                EXPECT_NE(status.str().find(c.why), std::string::npos) << status.str();
                // The whole colour is compared, so a refused green must leave red and blue alone
                // too.
                EXPECT_EQ(chooser.selectedColour(), QColor(10, 20, 30));
            }
        }
}
