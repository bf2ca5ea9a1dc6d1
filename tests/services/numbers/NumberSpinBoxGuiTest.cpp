// Keys typed into a guarded spin box, as a user types them (over the value,
// into the emptied box, in the middle), then left by Return or Tab: the
// value is the number typed, or stays, with the status line saying why.
#include "services/numbers/NumberSpinBox.h"

#include "services/LogText.h"
#include "services/numbers/NumberField.h"
#include "support/TypeKeys.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <string>

namespace numberspinboxguitest {
namespace {

std::string statusLine(const std::string& text) { return "showStatusMessage ==> " + text + "\n"; }

// How the typing ends: Return, Tab, or a step of the value (the Up arrow
// key, Page Up, the mouse wheel) taken over what was typed.
enum class Leave { Return, Tab, Up, PageUp, Wheel };

} // namespace

TEST(NumberSpinBox, KeysTypedAndLeftGiveTheNumberOrSayWhyNot)
{
    constexpr int all = -1;
    const struct {
        const char* what;
        int cursor; // all: the value selected; else the cursor's place
        const char* keys;
        Leave leave;
        int value;          // the value after
        const char* said;   // the status line, "" for none
    } cases[] = {
        {"a number over the value", all, "15", Leave::Return, 15, ""},
        {"left by Tab", all, "20", Leave::Tab, 20, ""},
        {"an exponent", all, "1e3", Leave::Return, 1000, ""},
        {"a digit in the middle", 1, "0", Leave::Return, 105, ""},
        {"a plus sign", all, "+7", Leave::Tab, 7, ""},
        {"a full-width number", all, "\uff18", Leave::Return, 8, ""},
        {"a decimal comma: no whole number, never 15", all, "1,5", Leave::Return, 15,
         "Near must be a whole number: 1,5 was not taken."},
        {"a decimal point: never 129", all, "12.9", Leave::Tab, 15, "Near must be a whole number: 12.9 was not taken."},
        {"a comma before three digits", all, "1,000", Leave::Return, 15,
         "Near was not taken: \"1,000\" could be 1.000 or 1000; type the one meant."},
        {"below the range, with a minus sign of another code", all, "\u22125", Leave::Return, 15,
         "Near must be from 0 to 2000 m: -5 was not taken."},
        {"above it", all, "2001", Leave::Tab, 15, "Near must be from 0 to 2000 m: 2001 was not taken."},
        {"a refused key, then a digit over the value", all, "x5", Leave::Return, 15,
         "Near was not taken: \"x5\" was typed, and \"x\" cannot be part of the number; the field shows \"5\"."},
        {"emptied", all, "\b", Leave::Return, 15, "Near was not taken: no number was given."},
        {"emptied, a plus sign", all, "\b+3", Leave::Return, 3, ""},
        // A step steps from the number typed, or says why it was not taken.
        {"a number, then the Up arrow", all, "20", Leave::Up, 21, ""},
        {"a decimal comma, then the Up arrow", all, "1,5", Leave::Up, 15,
         "Near must be a whole number: 1,5 was not taken."},
        {"above the range, then Page Up", all, "2001", Leave::PageUp, 15,
         "Near must be from 0 to 2000 m: 2001 was not taken."},
        {"no number, then the wheel", all, "1e", Leave::Wheel, 15,
         "Near was not taken: \"1e\" cannot be read as a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* box = new NumberSpinBox(&window, "Near", "m");
        box->setRange(0, 2000);
        box->setValue(15);
        auto* next = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(next);
        window.show();
        QApplication::setActiveWindow(&window);
        box->setFocus();
        ASSERT_TRUE(orvtest::waitFor([&] { return box->hasFocus(); }));
        QSignalSpy changes(box, &QSpinBox::valueChanged);
        QLineEdit* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(isGuardedNumberInput(edit));
        if (c.cursor == all)
            edit->selectAll();
        else
            edit->setCursorPosition(c.cursor);
        LogText status;
        orvtest::typeKeys(edit, QString::fromUtf8(c.keys));
        // Nothing typed is applied before the box is left.
        EXPECT_EQ(changes.count(), 0);
        switch (c.leave) {
        case Leave::Return:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Leave::Tab:
            QTest::keyClick(box, Qt::Key_Tab);
            break;
        case Leave::Up:
            QTest::keyClick(box, Qt::Key_Up);
            break;
        case Leave::PageUp:
            QTest::keyClick(box, Qt::Key_PageUp);
            break;
        case Leave::Wheel: {
            const QPointF at(box->width() / 2.0, box->height() / 2.0);
            QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &wheel);
            break;
        }
        }
        EXPECT_EQ(box->value(), c.value);
        // (A key refused as it was typed is said as it is refused.)
        const std::string said = status.str();
        if (*c.said) {
            EXPECT_EQ(said.substr(said.size() - std::min(said.size(), statusLine(c.said).size())), statusLine(c.said));
        } else {
            EXPECT_EQ(said.find("not taken"), std::string::npos) << said;
        }
        // The box shows the value in force.
        EXPECT_EQ(edit->text(), QString::number(box->value()));
    }
}

TEST(NumberSpinBox, ShowsItsValueWithoutSeparatorsOfThousands)
{
    NumberSpinBox box(nullptr, "Port");
    box.setRange(0, 65535);
    box.setSpecialValueText(QStringLiteral("Default"));
    box.setValue(33060);
    EXPECT_EQ(box.text(), QStringLiteral("33060"));
    // The text the box shows for its minimum is its own, not a refusal.
    box.setValue(0);
    EXPECT_EQ(box.text(), QStringLiteral("Default"));
    EXPECT_EQ(box.refusal(), "");
}

} // namespace numberspinboxguitest
