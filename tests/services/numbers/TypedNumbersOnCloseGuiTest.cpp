// A window closing with numbers typed into it and not applied: the fields
// applied when they are left take them, what is left is asked about, and
// the answer is done; a window whose frame is being destroyed asks nothing.
#include "services/numbers/TypedNumbersOnClose.h"

#include "services/BackingFrame.h"
#include "services/BoxAnswerer.h"
#include "services/numbers/NumberField.h"
#include "services/numbers/NumberSpinBox.h"
#include "services/ParentFunctions.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <string>

namespace typednumbersonclosetest {
namespace {

// A window of two fields applied by its Apply, one applied when left, and a
// spin box.
struct Window : QWidget, ParentFunctions {
    Window()
    {
        auto* layout = new QVBoxLayout(this);
        for (QLineEdit* edit : {byApply = new QLineEdit(QStringLiteral("1.5"), this),
                                whenLeft = new QLineEdit(QStringLiteral("2"), this)}) {
            guardNumberInput(edit, false);
            layout->addWidget(edit);
        }
        applyWhenFinished(whenLeft, [this] { leftValue = whenLeft->text().toStdString(); });
        box = new NumberSpinBox(this, "Count");
        box->setRange(0, 100);
        box->setValue(7);
        layout->addWidget(box);
    }
    void apply()
    {
        applied = byApply->text().toStdString();
        byApply->setText(byApply->text()); // shown as in force
    }
    void dismiss() override
    {
        if (mayCloseWithTypedNumbers(this, [this] { apply(); }))
            hide();
    }

    QLineEdit* byApply = nullptr;
    QLineEdit* whenLeft = nullptr;
    NumberSpinBox* box = nullptr;
    std::string applied;
    std::string leftValue;
};

void typeOver(QLineEdit* edit, const char* keys)
{
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(keys));
}

} // namespace

TEST(TypedNumbersOnClose, WhatIsTypedIsAppliedOrAskedAboutAndTheAnswerDone)
{
    const struct {
        const char* answer; // "" when nothing is to be asked (nothing typed but into a field applied when left)
        bool typedByApply;
        const char* asked;
        bool open;
        const char* byApplyShows;
        const char* applied;
    } cases[] = {
        {"", false, "", false, "1.5", ""},
        {"Apply", true, "The number 4.25 typed into Options has not been applied.", false, "4.25", "4.25"},
        {"Discard", true, "The number 4.25 typed into Options has not been applied.", false, "1.5", ""},
        {"Cancel", true, "The number 4.25 typed into Options has not been applied.", true, "4.25", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Window window;
        window.setWindowTitle(QStringLiteral("Options"));
        window.show();
        // The field applied when left and the spin box take their numbers,
        // as leaving them would; unasked.
        typeOver(window.whenLeft, "3");
        if (c.typedByApply) {
            typeOver(window.byApply, "4.25");
            window.box->selectAll();
            QTest::keyClicks(window.box, QStringLiteral("30"));
        }
        SeenBox seen;
        if (*c.answer)
            answerNextBox(clickButton(QString::fromLatin1(c.answer)), &seen);
        window.dismiss();
        EXPECT_EQ(window.leftValue, "3");
        EXPECT_EQ(seen.seen, *c.answer != '\0');
        if (*c.answer) {
            EXPECT_TRUE(seen.text.startsWith(QString::fromLatin1(c.asked))) << seen.text.toStdString();
        }
        EXPECT_EQ(window.isVisible(), c.open);
        EXPECT_EQ(window.byApply->text().toStdString(), c.byApplyShows);
        EXPECT_EQ(window.applied, c.applied);
        EXPECT_EQ(window.box->value(), c.typedByApply ? 30 : 7);
        EXPECT_EQ(typedNumbersNotApplied(&window).isEmpty(), !c.open);
    }
}

TEST(TypedNumbersOnClose, AWindowWhoseFrameIsDestroyedAsksNothing)
{
    auto* frame = new BackingFrame(nullptr, 0, 200, 100);
    QPointer<Window> window = new Window;
    window->setParent(frame->centreArea());
    frame->setParent(static_cast<ParentFunctions*>(window.data()));
    frame->show();
    window->show();
    ASSERT_TRUE(window->isVisible());
    typeOver(window->byApply, "4.25");
    SeenBox seen;
    answerNextBox(clickButton(QStringLiteral("Cancel")), &seen, 0);
    delete frame;
    // The answerer looks once, 10 ms on: it must have looked (and found no
    // box) before this test ends, or it would answer the next test's box
    // into a SeenBox gone with this one. A fixed wait: it shows that
    // nothing comes.
    QTest::qWait(50);
    EXPECT_FALSE(seen.seen);
    EXPECT_TRUE(window.isNull());
}

} // namespace typednumbersonclosetest
