// The pipe commands of the Model menu reach the pipe fits of the current
// 3D view through the command codes, in the program as it starts.
#include "ProgramFixture.h"

#include "app/CommandBridge.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "options/Options3DPopUp.h"
#include "services/BackingFrame.h"
#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawCommands.h"
#include "view3d/ThreeDrawSingle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>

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
        const QPointer<QWidget> frame = view ? static_cast<QWidget*>(view->getFrame()) : nullptr;
        delete view;
        EXPECT_TRUE(orvtest::waitFor([&] { return frame.isNull(); })) << "the view's window gone";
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
        EXPECT_TRUE(orvtest::waitFor([this] {
            return view->getWidget() && view->getWidget()->isValid() && view->getGlFlag();
        })) << "no GL context for the view";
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

TEST_F(PipeCommands, EveryFitShowsItsStatisticsOnTheFittingPage)
{
    openView();
    // 960 points on a pipe of radius 0.15 and 40 stray points beside it.
    const auto pipePoints = [](const Vector3d& offset) {
        std::vector<Vector3d> points;
        for (int i = 0; i < 40; ++i)
            for (int k = 0; k < 24; ++k) {
                const double a = 2 * M_PI * k / 24;
                points.push_back(offset + Vector3d(-1 + i * 0.05, 0.15 * std::cos(a), 0.15 * std::sin(a)));
            }
        for (int i = 0; i < 40; ++i)
            points.push_back(offset + Vector3d(-1 + i * 0.05, 1.5, 1.5));
        return points;
    };
    lastSelectedPoints = pipePoints(Vector3d(10, 20, 3));
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    ASSERT_EQ(shownPipesOf(view->getBaseNode()).size(), 1u);
    const Options3D::FitStatistics& last = view->lastFitStatistics();
    ASSERT_TRUE(last.present);
    EXPECT_EQ(last.dataSize, 1000);
    EXPECT_EQ(last.acceptCount, 960);
    EXPECT_NEAR(last.percent, 96.0, 1e-9);
    EXPECT_LT(last.residual, 1e-3);

    // The view's Options window opened afterwards shows the last fit.
    QAction* options = nullptr;
    for (QAction* item : view->getFrame()->getMenu()->actions())
        if (item->text() == QStringLiteral("&Options"))
            options = item;
    ASSERT_NE(options, nullptr);
    options->trigger();
    ASSERT_TRUE(orvtest::waitFor([this] { return view->popUp != nullptr; })) << "the Options window";
    ASSERT_NE(view->popUp, nullptr);
    const auto field = [this](const char* name) {
        auto* edit = view->popUp->findChild<QLineEdit*>(QString::fromLatin1(name));
        return edit ? edit->text().toStdString() : std::string("(no field)");
    };
    EXPECT_EQ(field("fitPointsInCloudOutputTextField"), "1000");
    EXPECT_EQ(field("fitNumPointsUsedOutputTextField"), "960");
    EXPECT_EQ(field("fitPercetPointsUsedOutputTextField"), "96.0 %");
    EXPECT_FALSE(field("fitResidualErrorOutputTextField").empty());

    // While it is open, the next fit fills it at once.
    lastSelectedPoints = pipePoints(Vector3d(-5, 2, 1));
    lastSelectedPoints.resize(980);
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    EXPECT_EQ(field("fitPointsInCloudOutputTextField"), "980");
    EXPECT_EQ(field("fitNumPointsUsedOutputTextField"), "960");

    // Every model object of the view's tree, reached through one call.
    const auto countPipes = [](ThreeDEntity* e) { return e->getObjectType() == ArPIPE ? 1 : 0; };
    EXPECT_EQ(threeDrawApplyToEntities(countPipes), 2);
    currentThreeDraw = nullptr;
    EXPECT_EQ(threeDrawApplyToEntities(countPipes), 0);
}
