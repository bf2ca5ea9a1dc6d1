// The windows of the running program on its workspace, on the sample model:
// the views and windows opened one after the other cascade inside the
// visible part of the workspace instead of piling up at its corner, and the
// Window menu finds a window hidden behind the others and brings it forward;
// two model views each keep their own plan pane sizes.
#include "ProgramFixture.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "app/Startup.h"
#include "app/WorkspaceView.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ViewSplitter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class WorkspaceWindowsInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        workspace = mainWindow->getWorkspace();
        ASSERT_NE(workspace, nullptr);
    }

    // Each scan station's bubble window, as its node's menu opens it.
    void openStationWindows()
    {
        std::vector<ImageNode*> nodes;
        for (RotVkNode* station : view->getBaseNode()->getViewpoints(ViewpointSet::Scan))
            for (int i = 0; i < station->getNumChildren(); ++i)
                if (auto* node = dynamic_cast<ImageNode*>(station->getChildNode(i))) {
                    node->displayBubble(false);
                    nodes.push_back(node);
                }
        ASSERT_TRUE(orvtest::waitFor([&] {
            for (ImageNode* node : nodes)
                if (!node->getBubbleViewer())
                    return false;
            return workspace->openFrames().size() > nodes.size();
        })) << "the stations' bubble windows open";
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    WorkspaceView* workspace = nullptr;
};

} // namespace

TEST_F(WorkspaceWindowsInProgram, NewWindowsCascadeInsideTheWorkspace)
{
    ASSERT_NO_FATAL_FAILURE(openStationWindows());
    const std::vector<BackingFrame*> frames = workspace->openFrames();
    ASSERT_GE(frames.size(), 3u) << "the model view and the two stations' bubble windows";
    const QRect visible = workspace->visibleArea();
    std::set<std::pair<int, int>> corners;
    for (BackingFrame* frame : frames) {
        const QRect place = frame->geometry();
        // Inside the visible area, unless larger than it (then at its corner).
        if (place.width() <= visible.width() && place.height() <= visible.height())
            EXPECT_TRUE(visible.contains(place)) << frame->title().toStdString();
        else
            EXPECT_TRUE(visible.contains(place.topLeft())) << frame->title().toStdString();
        corners.insert({ place.x(), place.y() });
    }
    // No two windows on top of each other at the same place.
    EXPECT_EQ(corners.size(), frames.size());
}

TEST_F(WorkspaceWindowsInProgram, TheWindowMenuFindsAHiddenWindow)
{
    ASSERT_NO_FATAL_FAILURE(openStationWindows());
    const std::vector<BackingFrame*> frames = workspace->openFrames();
    ASSERT_GE(frames.size(), 2u);
    // The model's view, covered by the last window opened.
    BackingFrame* covered = view->getFrame();
    ASSERT_NE(covered, nullptr);
    BackingFrame* top = frames.back();
    ASSERT_NE(top, covered);
    top->move(covered->pos());
    top->raise();

    QMenu* menu = mainWindow->windowMenu();
    ASSERT_NE(menu, nullptr);
    mainWindow->fillWindowMenu(); // as when it opens
    QAction* entry = nullptr;
    for (QAction* item : menu->actions())
        if (item->text().endsWith(QLatin1Char(' ') + covered->title().replace(QLatin1Char('&'), QLatin1String("&&"))))
            entry = item;
    ASSERT_NE(entry, nullptr) << covered->title().toStdString();
    entry->trigger();
    EXPECT_TRUE(orvtest::waitFor([&] { return workspace->openFrames().back() == covered; }))
        << "the covered window brought forward";
    EXPECT_EQ(workspace->openFrames().back(), covered);
    EXPECT_TRUE(workspace->visibleArea().intersects(covered->geometry()));
}

// Each model view keeps the pane sizes it had before its plan pane was
// minimised: minimising and restoring another model's plan pane in between
// does not hand that view's sizes to the first.
TEST_F(WorkspaceWindowsInProgram, EachModelViewRestoresItsOwnPlanPane)
{
    const std::string other = program.copySampleModel(
        QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(), QString::fromStdString(program.home.path()) + "/other");
    ASSERT_FALSE(other.empty());
    ASSERT_TRUE(openFileAtStart(other.c_str()));
    ASSERT_TRUE(orvtest::waitFor([] { return allMultiViews().size() == 2; })) << "the second model did not open";
    threeDrawMulti_c* second = nullptr;
    for (threeDrawMulti_c* model : allMultiViews())
        if (model != view)
            second = model;
    ASSERT_NE(second, nullptr) << "the second model did not open";
    ViewSplitter* first = view->getSplitter();
    ViewSplitter* next = second->getSplitter();
    ASSERT_TRUE(first && next);

    first->setSizes({ 300, 200 });
    const QList<int> firstSizes = first->sizes();
    view->setPlanPaneMinimised(true);
    next->setSizes({ 450, 50 });
    const QList<int> nextSizes = next->sizes();
    ASSERT_NE(nextSizes, firstSizes);
    second->setPlanPaneMinimised(true);
    second->setPlanPaneMinimised(false);
    EXPECT_EQ(next->sizes(), nextSizes);
    view->setPlanPaneMinimised(false);
    EXPECT_EQ(first->sizes(), firstSizes);
}
