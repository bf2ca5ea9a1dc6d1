/*
 * Drives the 2D options window against a record and checks that the two stay in step. Opening
 * fills the window from the record and clamps limits that are out of range; later edits go back
 * into the record, and the owner hears of them through optionsChanged. CountingOwner gathers those
 * calls in told, which tests clear just before a step so that it holds only what the step caused.
 * Refused input is checked through the text caught by LogCapture. Tests that open a window
 * construct an OptionsFixture first.
 */
#include "options/Options2D.h"
#include "options/Options2DPopUp.h"

#include "options/OptionsFixture.h"
#include "services/BackingFrame.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLocale>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTest>
#include <QTreeWidget>

namespace {

// An owner that counts what the window tells it and may report the
// clipping stored with its scan.
class CountingOwner : public Options2D {
public:
    // Starts from the record's defaults, so a test sets only the limits it is about.
    CountingOwner() { setDefaults(); }
    void optionsChanged(int what) override { told.push_back(what); }
    void getScanClipping(int& low, int& high, int& nearLimit, int& farLimit) override
    {
        // Returning early leaves the four references untouched, so whatever the caller put in them
        // stands.
        if (!reportsScan)
            return;
        low = 30;
        high = 40000;
        nearLimit = 600;
        farLimit = 18000;
    }
    // The codes passed to optionsChanged, in order of arrival: 0 for a change of clipping, 1 for
    // Apply on the masks page.
    std::vector<int> told;
    // Must be set before the window is opened, because the scan's clipping is shown as part of
    // opening.
    bool reportsScan = false;
};

// Opens the window through the prompt function, where 0 means success, and takes it from the
// record's own pointer. The 3 passed here comes back as the border colour of the frame.
Options2DPopUp* openWindow(Options2D& record)
{
    EXPECT_EQ(options2DPromptBox(&record, "scan12.qjc", 3), 0);
    return record.popUp.data();
}

} // namespace

// Filling a box changes its value just as an edit would. The unchanged limits and the empty told
// list show that filling neither writes other values back nor asks for a redraw.
TEST(Options2DPopUp, OpeningShowsTheRecordsOwnLimitsAndChangesNothing)
{
    OptionsFixture options;
    CountingOwner view;
    view.rangeClipNear = 500;
    view.rangeClipFar = 20000;
    view.intClipLow = 100;
    view.intClipHigh = 30000;
    Options2DPopUp* window = openWindow(view);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(view.rangeClipNear, 500);
    EXPECT_EQ(view.rangeClipFar, 20000);
    EXPECT_EQ(view.intClipLow, 100);
    EXPECT_EQ(view.intClipHigh, 30000);
    EXPECT_EQ(window->ranClipSpinBoxNear->value(), 500);
    EXPECT_EQ(window->ranClipSpinBoxFar->value(), 20000);
    EXPECT_EQ(window->intClipSpinBoxLow->value(), 100);
    EXPECT_EQ(window->intClipSpinBoxHigh->value(), 30000);
    EXPECT_TRUE(view.told.empty());
    EXPECT_EQ(window->tabWidget->currentIndex(), Options2DPopUp::intensityPage);
    EXPECT_EQ(window->frame->getBorderColour(), 3);
    EXPECT_TRUE(window->frame->isVisible());

    // A second window replaces the first, which goes with it.
    QPointer<Options2DPopUp> first = window;
    openWindow(view);
    // A QPointer turns null only when its object is destroyed, so this tells a deleted window from
    // one merely hidden.
    EXPECT_TRUE(first.isNull());

    // An owner that reports the scan's clipping shows it, and the record
    // follows the boxes.
    CountingOwner bubble;
    bubble.reportsScan = true;
    Options2DPopUp* shown = openWindow(bubble);
    EXPECT_EQ(shown->intClipSpinBoxLow->value(), 30);
    EXPECT_EQ(shown->intClipSpinBoxHigh->value(), 40000);
    EXPECT_EQ(shown->ranClipSpinBoxNear->value(), 600);
    EXPECT_EQ(shown->ranClipSpinBoxFar->value(), 18000);
    EXPECT_EQ(bubble.rangeClipFar, 18000);
    // The reported limits have replaced the record's own, yet opening still does not notify the
    // owner.
    EXPECT_TRUE(bubble.told.empty());
}

// Limits are corrected in the record itself, not just in the boxes. 65535 is the highest count
// allowed: it passes without a message, while 65536 is brought down to it and logged.
TEST(Options2DPopUp, FillingClampsLimitsOutsideTheCountsAndSaysSo)
{
    struct Case {
        // A pointer to member lets one loop body set and read back whichever limit the row names.
        int Options2D::*field;
        int value;
        int expected;
        const char* message; // empty: none
    };
    const Case cases[] = {
        {&Options2D::intClipHigh, 70000, 65535, "INVALID Intensity Clipping->High = 70000 (resetting to 65535)"},
        {&Options2D::intClipLow, -3, 1, "INVALID Intensity Clipping->Low = -3 (resetting to 0)"},
        {&Options2D::rangeClipFar, 100000, 65535, "INVALID Range Clipping->Far = 100000 (resetting to 65535)"},
        {&Options2D::rangeClipNear, 65536, 65535, "INVALID Range Clipping->Near = 65536 (resetting to 65535)"},
        {&Options2D::rangeClipFar, 65535, 65535, ""},
    };
    OptionsFixture options;
    for (const Case& c : cases) {
        // A new capture for each row keeps an INVALID message from one row out of the check of the
        // next.
        LogCapture log;
        CountingOwner view;
        view.*c.field = c.value;
        openWindow(view);
        EXPECT_EQ(view.*c.field, c.expected) << c.value;
        if (*c.message)
            EXPECT_TRUE(log.contains(c.message)) << log.str();
        else
            EXPECT_FALSE(log.contains("INVALID")) << log.str();
    }
}

TEST(Options2DPopUp, ApplyAndRestoreDefaultsActOnTheShownPage)
{
    OptionsFixture options;
    CountingOwner view;
    Options2DPopUp* window = openWindow(view);

    // Range page with clipping off: Apply changes nothing and does not redraw.
    window->tabWidget->setCurrentIndex(Options2DPopUp::rangePage);
    window->ranClipCheckBox->setChecked(false);
    // Switching the clipping off is reported at once, so told is emptied before Apply is tried on
    // its own.
    EXPECT_EQ(view.told, std::vector<int>({0}));
    EXPECT_FALSE(view.rangeClipOn);
    view.told.clear();
    window->apply();
    EXPECT_TRUE(view.told.empty());

    // Switched on, the spin boxes take the record with them and Apply
    // redraws once.
    window->ranClipCheckBox->setChecked(true);
    window->autoUpdateRanCheckBox->setChecked(false);
    view.told.clear();
    // With auto update off, a new value still reaches the record immediately; only the call to the
    // owner waits for Apply.
    window->ranClipSpinBoxFar->setValue(12345);
    EXPECT_EQ(view.rangeClipFar, 12345);
    EXPECT_TRUE(view.told.empty()); // no auto update
    window->apply();
    EXPECT_EQ(view.told, std::vector<int>({0}));

    // Restore Defaults on the range page: the record's defaults, step 1,
    // told once whatever the auto-update box says.
    window->ranClipStepBox->setText("250");
    // The key submits the step, since setText sends no returnPressed. A step of 250 makes the
    // later return to 1 visible.
    QTest::keyClick(window->ranClipStepBox, Qt::Key_Return);
    EXPECT_EQ(window->ranClipSpinBoxNear->singleStep(), 250);
    view.told.clear();
    window->restoreDefaults();
    // Near, far and step are all reset, but the owner gets one call, not one for each box that
    // changes.
    EXPECT_EQ(view.told, std::vector<int>({0}));
    EXPECT_EQ(view.rangeClipNear, view.defaultRangeClipNear);
    EXPECT_EQ(view.rangeClipFar, view.defaultRangeClipFar);
    EXPECT_EQ(window->ranClipSpinBoxFar->value(), view.defaultRangeClipFar);
    EXPECT_EQ(window->ranClipStepBox->text(), "1");
    EXPECT_EQ(window->ranClipSpinBoxFar->singleStep(), 1);

    // The pages without limits restore nothing.
    for (int page : {Options2DPopUp::imageInfoPage, Options2DPopUp::headerInfoPage, Options2DPopUp::masksPage}) {
        window->tabWidget->setCurrentIndex(page);
        // Cleared after the page is switched, so a call caused by the switch itself would not
        // count against restoreDefaults.
        view.told.clear();
        window->restoreDefaults();
        EXPECT_TRUE(view.told.empty()) << page;
    }
}

// The rows share one window and their order matters, because a refused entry falls back to the
// last step taken: 12.9 leaves 250 in place, while the empty text and 70000 leave 12.
TEST(Options2DPopUp, StepFieldsTakeOnlyNumbers)
{
    OptionsFixture options;
    CountingOwner view;
    Options2DPopUp* window = openWindow(view);
    // A step is a whole count: a fraction is refused with why, never cut to
    // the count below it.
    const struct {
        const char* typed;
        int step;
        const char* shown;
        const char* said;
    } cases[] = {{"250", 250, "250", ""},
                 {"12.9", 250, "250", "Step size must be a whole number: 12.9 was not taken."},
                 {"12", 12, "12", ""},
                 {"", 12, "12", "Step size was not taken: no number was given."},
                 {"70000", 12, "12", "Step size must be from 0 to 65535 counts: 70000 was not taken."}};
    for (const auto& c : cases) {
        LogCapture log;
        window->intClipStepBox->setText(c.typed);
        // Text put in by setText is not held back by a validator, so entries such as 12.9 reach
        // the check made here. Field, stored step and spin box must agree afterwards.
        window->intClipStepSizeApply();
        EXPECT_EQ(window->intStep, c.step) << c.typed;
        EXPECT_EQ(window->intClipStepBox->text(), c.shown) << c.typed;
        EXPECT_EQ(window->intClipSpinBoxHigh->singleStep(), c.step) << c.typed;
        if (*c.said)
            EXPECT_TRUE(log.contains(c.said)) << log.str();
        else
            EXPECT_FALSE(log.contains("not taken")) << log.str();
    }
    // Letters are refused as they are typed.
    QTest::keyClicks(window->intClipStepBox, "x");
    EXPECT_EQ(window->intClipStepBox->text(), "12");
}

// A count typed into a clipping box, as a user types it, in an English and
// a German locale: the count meant, or the box keeps the record's limit and
// the status line says why, never a number made of what was left of the
// keys (1,5 as 15, 12.9 as 129, 1e3 as 13).
TEST(Options2DPopUp, ClippingBoxesTakeTheCountTypedOrSayWhyNot)
{
    OptionsFixture options;
    const struct {
        QLocale locale;
        const char* keys;
        Qt::Key leave;
        // Each row starts at 500, so 500 here means the entry was refused. 1e3 is taken in both
        // locales because it is exactly 1000. 1,000 in the C locale and 1.000 in the German one
        // are refused since each could be a fraction or a thousand.
        int near;
        const char* said; // "" when taken
    } cases[] = {
        {QLocale::c(), "1,5", Qt::Key_Return, 500, "Range Clipping Near must be a whole number: 1,5 was not taken."},
        {QLocale::c(), "12.9", Qt::Key_Tab, 500, "Range Clipping Near must be a whole number: 12.9 was not taken."},
        {QLocale::c(), "1e3", Qt::Key_Return, 1000, ""},
        {QLocale::c(), "1,000", Qt::Key_Return, 500, "\"1,000\" could be 1.000 or 1000; type the one meant."},
        {QLocale::c(), "450", Qt::Key_Tab, 450, ""},
        {QLocale(QLocale::German), "1,5", Qt::Key_Return, 500,
         "Range Clipping Near must be a whole number: 1,5 was not taken."},
        {QLocale(QLocale::German), "12.9", Qt::Key_Return, 500,
         "Range Clipping Near must be a whole number: 12.9 was not taken."},
        {QLocale(QLocale::German), "1e3", Qt::Key_Tab, 1000, ""},
        {QLocale(QLocale::German), "1.000", Qt::Key_Return, 500,
         "\"1.000\" could be 1,000 or 1000; type the one meant."},
    };
    // A default-constructed QLocale holds the current default, which is put back after the loop so
    // that later tests do not run in German.
    const QLocale before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.keys);
        // Set before the window is opened, so that its boxes are built under the locale of the
        // row.
        QLocale::setDefault(c.locale);
        CountingOwner view;
        view.rangeClipNear = 500;
        Options2DPopUp* window = openWindow(view);
        window->tabWidget->setCurrentIndex(Options2DPopUp::rangePage);
        window->ranClipCheckBox->setChecked(true);
        QSpinBox* box = window->ranClipSpinBoxNear;
        QApplication::setActiveWindow(box->window());
        box->setFocus();
        // Focus may arrive only after events have been processed. The Tab rows depend on it,
        // because a spin box finishes an edit on Return or when it loses focus.
        ASSERT_TRUE(orvtest::waitFor([&] { return box->hasFocus(); }));
        auto* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // Selects the 500 already in the box, so the keys replace it; otherwise 450 would be added
        // to its digits.
        edit->selectAll();
        // Begins after the window is open, so messages from opening it are not mistaken for an
        // answer to the keys.
        LogCapture log;
        QTest::keyClicks(edit, QString::fromLatin1(c.keys));
        QTest::keyClick(box, c.leave);
        EXPECT_EQ(view.rangeClipNear, c.near);
        EXPECT_EQ(box->value(), c.near);
        if (*c.said)
            EXPECT_TRUE(log.contains(c.said)) << log.str();
        else
            EXPECT_FALSE(log.contains("not taken")) << log.str();
    }
    QLocale::setDefault(before);
}

TEST(Options2DPopUp, MasksListShowsItsSixKindsAndRedrawsOnlyOnApply)
{
    OptionsFixture options;
    CountingOwner view;
    // Each pair is a mask kind and whether it is shown. Five are added but three get rows, and
    // these do not follow the order of adding: the one pair with false ends up last, unchecked.
    const std::pair<int, bool> masks[] = {{3, true}, {8, true}, {4, false}, {9, true}, {13, true}};
    for (const auto& m : masks)
        view.addMaskOnView(m.first, m.second);
    // Entered as key, unit, value and description, but listed as key, description, value and unit.
    view.headerInfo[15050] = MaskMapEntry("15050", "counts", "400", "Range near");
    view.headerInfo[15051] = MaskMapEntry("15051", "counts", "25000", "Range far");
    Options2DPopUp* window = openWindow(view);

    QTreeWidget* list = window->masksList;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Clip Low Intensity");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Deletion");
    EXPECT_EQ(list->topLevelItem(2)->text(0), "Mixed Pixel");
    EXPECT_EQ(view.masksOnView[1].item, nullptr); // volume clipping has no row
    EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Unchecked);

    // Header rows show from the highest key down.
    ASSERT_EQ(window->headerInfoList->topLevelItemCount(), 2);
    EXPECT_EQ(window->headerInfoList->topLevelItem(0)->text(0), "15051");
    EXPECT_EQ(window->headerInfoList->topLevelItem(0)->text(1), "Range far");
    EXPECT_EQ(window->headerInfoList->topLevelItem(0)->text(2), "25000");
    EXPECT_EQ(window->headerInfoList->topLevelItem(0)->text(3), "counts");

    view.masksChanged = 0;
    // Ticking the row sets the mask's shown flag and raises masksChanged to 1 in the record, but
    // the owner is not told yet.
    view.masksOnView[2].item->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(view.masksOnView[2].shown);
    EXPECT_EQ(view.masksChanged, 1);
    EXPECT_TRUE(view.told.empty());
    // Apply acts on the current page, so the masks page has to be in front for the owner to get
    // code 1.
    window->tabWidget->setCurrentIndex(Options2DPopUp::masksPage);
    window->apply();
    EXPECT_EQ(view.told, std::vector<int>({1}));

    // The text is given to the record, which passes it on to the window it has open.
    view.setPopUpText("Scan of the pump room");
    EXPECT_EQ(window->imageInfoText->toPlainText(), "Scan of the pump room");
}

TEST(Options2DPopUp, DismissHidesTheFrameAndTheRecordKeepsTheWindow)
{
    OptionsFixture options;
    CountingOwner view;
    Options2DPopUp* window = openWindow(view);
    QPointer<BackingFrame> frame = window->frame.data();
    // Hides the frame without deleting the window, so the record's pointer stays valid and
    // closePopUp can still bring the same frame back into view.
    window->dismiss();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(view.popUp.data(), window);
    view.closePopUp();
    EXPECT_TRUE(frame->isVisible());
}

// A null record gives -2 and a log line, distinct from the 0 that openWindow checks for before it
// uses the record's window.
TEST(Options2DPopUp, PromptWithoutARecordIsRefused)
{
    LogCapture log;
    EXPECT_EQ(options2DPromptBox(nullptr, "x", 0), -2);
    EXPECT_TRUE(log.contains("options2DPromptBox ==> input values are invalid!!"));
}
