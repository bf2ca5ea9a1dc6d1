/*
 * Tests the length units dialog, both directly and through its blocking prompt function. A scale
 * factor selects a radio button, the fields are read back into the caller's variables, and the
 * prompt joins the two steps. Since the prompt returns only when its dialog ends, the action that
 * ends it is queued beforehand and runs inside the dialog's own event loop.
 */
#include "services/LengthUnitsPopUp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <iostream>
#include <sstream>

namespace {

// Acts on the prompt's dialog once it runs.
void whenShown(std::function<void(LengthUnitsPopUp*)> action)
{
    // A zero timer fires once an event loop runs, which here is the prompt's own. This must
    // therefore be called before the prompt, and the action is captured by copy because this
    // function has returned by then.
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<LengthUnitsPopUp*>(QApplication::activeModalWidget());
        // A failed assertion returns from this lambda only, so the action is skipped instead of
        // being handed a null dialog.
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

void pressOk(LengthUnitsPopUp* dialog)
{
    // Only a press is sent, with no release, so OK has to react to the press itself and not to a
    // completed click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), QPointF(2, 2),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog->buttonOk, &press);
}

} // namespace

TEST(LengthUnitsPopUp, ScaleChoosesTheUnit)
{
    LengthUnitsPopUp dialog;
    EXPECT_EQ(dialog.objectName(), "LengthUnitsPopUp");
    EXPECT_TRUE(dialog.mRadioButton->isChecked());
    EXPECT_EQ(dialog.windowTitle(), "ASCII Length Units");

    struct Case {
        float scale;
        QRadioButton* expected;
        bool message;
    };
    // 0.0100001 still counts as centimetres, so the match has a tolerance. 0.5 matches no unit and
    // ends on metres like 1.0, and only the message tells the two apart.
    const Case cases[] = {
        {0.001f, dialog.mmRadioButton, false},
        {0.0100001f, dialog.cmRadioButton, false},
        {1.0f, dialog.mRadioButton, false},
        {0.5f, dialog.mRadioButton, true},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
        EXPECT_EQ(dialog.populateFields(c.scale, true, false), 1);
        // The old buffer goes back before out is destroyed at the end of the pass; otherwise
        // std::cout would write to a dead buffer.
        std::cout.rdbuf(saved);
        EXPECT_TRUE(c.expected->isChecked()) << c.scale;
        EXPECT_EQ(out.str().find("LengthUnitsPopUp::populateFields ==> invalid entry: 0.5 "
                                 "(setting to metres by default)")
                      != std::string::npos,
                  c.message)
            << c.scale;
    }
    EXPECT_EQ(dialog.windowTitle(), "Choose Input Scaling");
    EXPECT_EQ(dialog.buttonGroup->title(), "Imported File Units Are");
    // The dialog is never shown here, so isVisible() would be false for every child; isHidden()
    // tells whether the box itself was hidden.
    EXPECT_TRUE(dialog.groupBox1->isHidden());

    dialog.populateFields(1.0f, false, true);
    EXPECT_EQ(dialog.windowTitle(), "Choose Output Scaling");
    EXPECT_EQ(dialog.buttonGroup->title(), "Exported File Units Are");
    EXPECT_FALSE(dialog.groupBox1->isHidden());
    EXPECT_GE(dialog.width(), 222);
    EXPECT_GE(dialog.height(), 379);
}

TEST(LengthUnitsPopUp, ReadFields)
{
    LengthUnitsPopUp dialog;
    dialog.cmRadioButton->setChecked(true);
    dialog.editObjectLevel->setText("12");
    dialog.editCLineColour->setText("-3");
    float scale = 0;
    // 7 is a marker: a number whose edit field was not filled in must come back unchanged.
    int level = 7, colour = 7, weight = 7, cLevel = 7, cColour = 7;
    dialog.readFields(&scale, &level, &colour, &weight, &cLevel, &cColour);
    EXPECT_FLOAT_EQ(scale, 0.01f);
    EXPECT_EQ(level, 12);
    EXPECT_EQ(colour, 7);
    EXPECT_EQ(weight, 7);
    EXPECT_EQ(cLevel, 7);
    EXPECT_EQ(cColour, -3);
}

TEST(LengthUnitsPopUp, PromptAcceptedAndClosed)
{
    whenShown([](LengthUnitsPopUp* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Choose Input Scaling");
        EXPECT_TRUE(dialog->mmRadioButton->isChecked());
        dialog->cmRadioButton->setChecked(true);
        pressOk(dialog);
    });
    float scale = 0.001f;
    // 0 means accepted, and the scale is rewritten in place: it goes in as millimetres and comes
    // out as the centimetres picked in the dialog.
    EXPECT_EQ(lengthUnitsPromptBox(&scale, true), 0);
    EXPECT_FLOAT_EQ(scale, 0.01f);

    // The window's close button: not accepted.
    whenShown([](LengthUnitsPopUp* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Choose Output Scaling");
        EXPECT_TRUE(dialog->mRadioButton->isChecked());
        dialog->close();
    });
    scale = 1.0f;
    EXPECT_EQ(lengthUnitsPromptBox(&scale, false), -1);
}
