// The pipe commands of the Model menu reach the pipe fits of the current
// 3D view through the command codes, in the program as it starts.
#include "ProgramFixture.h"

#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawSingle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <utility>
#include <vector>

namespace {

class PipeCommands : public ::testing::Test {
protected:
    void TearDown() override
    {
        lastSelectedPoints.clear();
        currentThreeDraw = nullptr;
        delete view;
        RunningProgram::settle();
    }
    bool statusShown(const std::string& text) const
    {
        return program.log().find("showStatusMessage ==> " + text) != std::string::npos;
    }

    void openView()
    {
        view = new threeDrawSingle_c(nullptr);
        view->setModelFileName(program.home.file("pipes.XYZim").c_str());
        view->setTitle(nullptr);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000 && !(view->getWidget() && view->getWidget()->isValid() && view->getGlFlag()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        currentThreeDraw = view;
    }

    RunningProgram program;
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
    lastSelectedPoints.clear();
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    EXPECT_TRUE(statusShown("No points are selected")) << program.log();
    // Points on no cylinder at all.
    lastSelectedPoints.assign(3, Vector3d(1, 2, 3));
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    EXPECT_TRUE(statusShown("No pipe could be fitted to the selected points.")) << program.log();
    EXPECT_TRUE(shownPipesOf(view->getBaseNode()).empty());
}

TEST_F(PipeCommands, FitStandardPipeCommandWithoutAViewOnlyReleasesItsAction)
{
    // The toolbar's pipe-to-standard button comes up again.
    QAction* button = mainWindow->action("modelFitStandardPipeAction");
    ASSERT_NE(button, nullptr);
    button->setChecked(true);
    ASSERT_TRUE(button->isChecked());
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5028, 0, 0, 0));
    EXPECT_FALSE(button->isChecked());
    // The pipe fit without a view makes nothing and says nothing.
    lastSelectedPoints.assign(10, Vector3d(1, 2, 3));
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
}
