// The pipe commands of the Model menu reach the pipe fits of the current
// 3D view through the command codes.
#include "ProgramFixture.h"

#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/TempHome.h"
#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawSingle.h"
#include "view3d/ToolActions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextEdit>

#include <cmath>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<ActionGroup, int>> released;
void recordRelease(ActionGroup group, int code) { released.emplace_back(group, code); }

class PipeCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        gv = new GlobalVariables;
        gv->loadOptions();
        orvFnc = new OrvFunctionality;
        setActionReleaseHook(recordRelease);
        released.clear();
    }
    void TearDown() override
    {
        lastSelectedPoints.clear();
        currentThreeDraw = nullptr;
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setActionReleaseHook(nullptr);
        deleteOrvFunctionality(); // and gv with it
    }

    void openView()
    {
        view = new threeDrawSingle_c(nullptr);
        view->setModelFileName(home.file("pipes.XYZim").c_str());
        view->setTitle(nullptr);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000 && !(view->getWidget() && view->getWidget()->isValid() && view->getGlFlag()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        currentThreeDraw = view;
    }

    TempHome home;
    threeDrawSingle_c* view = nullptr;
};

} // namespace

TEST_F(PipeCommands, FitPipeCommandMakesAPipeThroughTheSelectedPoints)
{
    openView();
    ASSERT_NE(nullptr, view->getBaseNode());
    // Points on a pipe of radius 0.15 along x, offset from the origin.
    const Vector3d offset(10, 20, 3);
    for (int i = 0; i < 40; ++i)
        for (int k = 0; k < 24; ++k) {
            const double a = 2 * M_PI * k / 24;
            lastSelectedPoints.push_back(offset + Vector3d(-1 + i * 0.05, 0.15 * std::cos(a), 0.15 * std::sin(a)));
        }
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    const std::vector<PipeObject*> pipes = shownPipesOf(view->getBaseNode());
    ASSERT_EQ(1u, pipes.size());
    EXPECT_NEAR(0.15, pipes.front()->getRadius(), 1e-3);
    for (const Vector3d& end : { pipes.front()->getStartPoint(), pipes.front()->getEndPoint() }) {
        EXPECT_NEAR(offset.y, end.y, 1e-3);
        EXPECT_NEAR(offset.z, end.z, 1e-3);
    }
}

TEST_F(PipeCommands, FitPipeCommandWithoutSelectedPointsSaysWhyNoPipeCame)
{
    openView();
    QTextEdit statusLine;
    setStatusTextField(&statusLine);
    lastSelectedPoints.clear();
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    EXPECT_TRUE(statusLine.toPlainText().startsWith(QStringLiteral("No points are selected")));
    // Points on no cylinder at all.
    lastSelectedPoints.assign(3, Vector3d(1, 2, 3));
    statusLine.clear();
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    EXPECT_EQ(statusLine.toPlainText().toStdString(), "No pipe could be fitted to the selected points.");
    EXPECT_TRUE(shownPipesOf(view->getBaseNode()).empty());
    setStatusTextField(nullptr);
}

TEST_F(PipeCommands, FitStandardPipeCommandWithoutAViewOnlyReleasesItsAction)
{
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5028, 0, 0, 0));
    ASSERT_EQ(1u, released.size());
    EXPECT_EQ(ActionGroup::FitStandard, released.front().first);
    EXPECT_EQ(1, released.front().second);
    // The pipe fit without a view makes nothing and says nothing.
    lastSelectedPoints.assign(10, Vector3d(1, 2, 3));
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
}
