#include "options/Options2D.h"
#include "options/Options2DPopUp.h"
#include "options/Options3D.h"
#include "options/Options3DPopUp.h"

#include "options/OptionsFixture.h"
#include "services/BackingFrame.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

// Stand-ins for the option windows that record what the records ask of them.
class Fake2DWindow : public Options2DPopUp {
public:
    // The window makes and fills its own frame.
    explicit Fake2DWindow(std::vector<std::string>* log) : Options2DPopUp(nullptr), log(log) { }
    void setImageInfoText(const std::string& text) override { log->push_back("info " + text); }
    void rebuildMasksList() override { log->push_back("masks"); }
    std::vector<std::string>* log;
};

class Fake3DWindow : public Options3DPopUp {
public:
    // The window makes and fills its own frame.
    explicit Fake3DWindow(std::vector<std::string>* log) : Options3DPopUp(nullptr), log(log) { }
    void setConNearClipping(double d) override { log->push_back("near " + std::to_string(d)); }
    void setConFarClipping(double d) override { log->push_back("far " + std::to_string(d)); }
    void setFastDrawing(int fast) override { log->push_back("fast " + std::to_string(fast)); }
    void setSubDrawChecked(int on) override { log->push_back("subdraw " + std::to_string(on)); }
    void storeStartingPosition() override { log->push_back("start"); }
    int resetFitStatistics(int n) override
    {
        log->push_back("points " + std::to_string(n));
        return 0;
    }
    int appendFitResults(const char* text) override
    {
        log->push_back(std::string("result ") + text);
        return 1;
    }
    BackingFrame* shownIn() const { return getFrame(); }
    std::vector<std::string>* log;
};

class View3D : public Options3D {
public:
    View3D() { setDefaults(); }
    void setOglClassNearr(double d) override { nearDistance = d; }
    double nearDistance = 0;
};

} // namespace

TEST(OptionsPopUp, TheRecordsPassTheirChangesToAnOpenWindow)
{
    OptionsFixture options;
    std::vector<std::string> log;

    View3D view;
    auto* window3D = new Fake3DWindow(&log);
    view.popUp = window3D;
    view.setNearClipping(0.5);
    view.setFarClipping(80);
    view.setSubDrawEnabled(true);
    view.setCloudPointCount(1200);
    view.reportFitResult("cylinder");
    view.refreshPopUp();
    view.setDefaults(); // tells the window that fast drawing is off
    EXPECT_DOUBLE_EQ(view.nearDistance, 0.1);
    EXPECT_EQ(log, std::vector<std::string>({"near 0.500000", "far 80.000000", "subdraw 1", "points 1200",
                                             "result cylinder", "start", "fast 0"}));

    log.clear();
    Options2D scan;
    scan.setDefaults();
    auto* window2D = new Fake2DWindow(&log);
    scan.popUp = window2D;
    scan.setPopUpText("scan 12");
    refreshOptions2DMasks(scan.popUp);
    refreshOptions2DMasks(nullptr);
    scan.setDefaults(); // an open window stays with its record
    EXPECT_EQ(scan.popUp.data(), window2D);
    EXPECT_EQ(log, std::vector<std::string>({"info scan 12", "masks"}));

    // Null windows: every wrapper does nothing.
    popUpSetConNearClipping(nullptr, 1);
    popUpSetConFarClipping(nullptr, 1);
    popUpSetFastDrawing(nullptr, 1);
    popUpSetSubDrawChecked(nullptr, 1);
    popUpStoreStartingPosition(nullptr);
    popUpResetFitStatistics(nullptr, 1);
    popUpAppendFitResults(nullptr, "x");
    popUpRaise(nullptr);
    EXPECT_EQ(log.size(), 2u);
}

// A number typed into a 3D options field and left by a change of page (to
// press another page's Apply, say) or by closing the window is applied, or
// refused saying why with the field showing the value in force: the window
// never shows a number that is not.
TEST(OptionsPopUp, A3DOptionsFieldLeftWithoutReturnIsAppliedOrSaid)
{
    OptionsFixture options;
    View3D view;
    view.outlierThreshold = 0.01;
    ASSERT_EQ(options3DPromptBox(&view, "view", 0), 0);
    QPointer<Options3DPopUp> window = view.popUp.data();
    ASSERT_NE(window, nullptr);
    QLineEdit* outlier = window->fitOutlierBox;
    const struct {
        const char* keys;
        std::function<void()> leave;
        double inForce;
        const char* shown;
        const char* said; // "" when taken
    } cases[] = {
        {"0,02", [&] { window->tabWidget->setCurrentIndex(Options3DPopUp::controlTab); }, 0.02, "0.0200", ""},
        {"-1",
         [&] {
             window->tabWidget->setCurrentIndex(Options3DPopUp::controlTab);
             window->buttonApply->click();
         },
         0.02, "0.0200", "Outlier threshold must be "},
        {"0.03", [&] { QTest::keyClick(outlier, Qt::Key_Tab); }, 0.03, "0.0300", ""},
        {"1,000", [&] { QTest::keyClick(outlier, Qt::Key_Tab); }, 0.03, "0.0300",
         "\"1,000\" could be 1.000 or 1000; type the one meant."},
        {"0.04", [&] { window->getFrame()->hide(); }, 0.04, "0.0400", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        window->getFrame()->show();
        window->tabWidget->setCurrentIndex(Options3DPopUp::fittingTab);
        QApplication::setActiveWindow(window->window());
        outlier->setFocus();
        ASSERT_TRUE(orvtest::waitFor([&] { return outlier->hasFocus(); }));
        outlier->selectAll();
        LogCapture log;
        QTest::keyClicks(outlier, QString::fromLatin1(c.keys));
        c.leave();
        EXPECT_DOUBLE_EQ(view.outlierThreshold, c.inForce);
        EXPECT_EQ(outlier->text().toStdString(), c.shown);
        if (*c.said)
            EXPECT_TRUE(log.contains(c.said)) << log.str();
        else
            EXPECT_FALSE(log.contains("not taken")) << log.str();
    }
    delete window->getFrame();
}

TEST(OptionsPopUp, ClosePopUpBringsTheFrameBack)
{
    OptionsFixture options;
    std::vector<std::string> log;
    View3D view;
    auto* window3D = new Fake3DWindow(&log);
    view.popUp = window3D;
    QPointer<BackingFrame> frame3D = window3D->shownIn();
    frame3D->minimiseToggle();
    frame3D->hide();
    view.closePopUp();
    EXPECT_TRUE(frame3D->isVisible());
    EXPECT_FALSE(frame3D->isMinimised());

    Options2D scan;
    auto* window2D = new Fake2DWindow(&log);
    scan.popUp = window2D;
    QPointer<BackingFrame> frame2D = window2D->frame.data();
    frame2D->hide();
    scan.closePopUp();
    EXPECT_TRUE(frame2D->isVisible());

    delete frame2D.data();
    delete frame3D.data();
}

TEST(OptionsPopUp, TheRecordOwnsItsWindowAndSurvivesItsLoss)
{
    OptionsFixture options;
    std::vector<std::string> log;
    QPointer<Fake3DWindow> window;
    QPointer<BackingFrame> frame;
    {
        View3D view;
        window = new Fake3DWindow(&log);
        frame = window->shownIn();
        view.popUp = window.data();
    }
    EXPECT_TRUE(window.isNull()); // deleted with its record
    ASSERT_FALSE(frame.isNull());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->getParentObject(), nullptr); // the frame no longer calls it
    delete frame.data();

    // A window that goes first (its frame was destroyed with it) leaves the
    // record with no window rather than a dangling one.
    Options2D scan;
    auto* window2D = new Fake2DWindow(&log);
    scan.popUp = window2D;
    delete window2D;
    EXPECT_TRUE(scan.popUp.isNull());
    scan.setPopUpText("nobody");
    scan.closePopUp();
    EXPECT_TRUE(log.empty());
}
