// The pipe commands of the Model menu reach the pipe fits of the current
// 3D view through the command codes, in the program as it starts.
#include "ProgramFixture.h"
#include "ViewWaits.h"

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
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSingle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>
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

    // A cloud outlined in the sample room (over the east wall, from the
    // scanner), its points then replaced by those given: the room's view's
    // active cloud, as a lasso leaves it. The pipe fit takes the points of
    // the cloud outlined, and the object is what the eye meets first along
    // the outline's middle: points given elsewhere than before the wall
    // there would be no object it shows (pipeAcrossTheOutline is).
    static inline const Vector3d pipeAcrossTheOutline { 4, 0, 0.5 };
    void outlineWith(const std::vector<Vector3d>& points)
    {
        if (!room) {
            room = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
            ASSERT_NE(room, nullptr);
            room->loadScan("pipe-room.qjc");
            room->loadScan("pipe-room-2.qjc");
            room->getFrame()->resize(1000, 760);
            ASSERT_TRUE(orvtest::waitFor([this] { return allScansLoaded(room); })) << "both scans loaded";
            ASSERT_TRUE(redrawAndWaitForFrame(room)) << "the view painted at its size";
        }
        room->setGlobalEyePosn(0, 0, 0.5);
        room->lookAt(Vector3d(1, 0, 0), Vector3d(0, 0, 1));
        for (const Vector3d& corner : { Vector3d(7, -0.3, 0.2), Vector3d(7, 0.3, 0.2), Vector3d(7, 0.3, 0.8),
                 Vector3d(7, -0.3, 0.8) }) {
            const Vector3d w = room->worldToWindow(corner);
            room->addLassoVertex(Vector3d(w.x, w.y, 0));
        }
        room->selectCloudPoints(1);
        ASSERT_NE(room->getSelectionCloud(), nullptr);
        lastSelectedPoints = points;
        currentThreeDraw = room;
    }

    RunningProgram program;
    threeDrawSingle_c* view = nullptr;
    threeDrawMulti_c* room = nullptr;
};

} // namespace

TEST_F(PipeCommands, FitPipeCommandMakesAPipeThroughTheSelectedPoints)
{
    // Points on a pipe of radius 0.15 across the middle of the outline.
    const Vector3d offset = pipeAcrossTheOutline;
    std::vector<Vector3d> points;
    for (int i = 0; i < 40; ++i)
        for (int k = 0; k < 24; ++k) {
            const double a = 2 * M_PI * k / 24;
            points.push_back(offset + Vector3d(0.15 * std::cos(a), -1 + i * 0.05, 0.15 * std::sin(a)));
        }
    outlineWith(points);
    const std::vector<PipeObject*> before = shownPipesOf(room->getBaseNode());
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    std::vector<PipeObject*> pipes = shownPipesOf(room->getBaseNode());
    pipes.erase(std::remove_if(pipes.begin(), pipes.end(),
                    [&before](PipeObject* p) { return std::find(before.begin(), before.end(), p) != before.end(); }),
        pipes.end());
    ASSERT_EQ(1u, pipes.size());
    EXPECT_NEAR(0.15, pipes.front()->getRadius(), 1e-3);
    for (const Vector3d& end : { pipes.front()->getStartPoint(), pipes.front()->getEndPoint() }) {
        EXPECT_NEAR(offset.x, end.x, 1e-3);
        EXPECT_NEAR(offset.z, end.z, 1e-3);
    }
}

TEST_F(PipeCommands, FitPipeCommandWithoutSelectedPointsSaysWhyNoPipeCame)
{
    // No cloud outlined, even with points of an earlier lasso left over.
    openView();
    lastSelectedPoints.assign(10, Vector3d(1, 2, 3));
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    EXPECT_TRUE(statusShown("No cloud is outlined")) << program.log();
    EXPECT_TRUE(shownPipesOf(view->getBaseNode()).empty());
    // Points on no cylinder at all.
    outlineWith(std::vector<Vector3d>(3, Vector3d(1, 2, 3)));
    const size_t before = shownPipesOf(room->getBaseNode()).size();
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    EXPECT_TRUE(statusShown("No pipe could be fitted to the selected points.")) << program.log();
    EXPECT_EQ(shownPipesOf(room->getBaseNode()).size(), before);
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
    // 960 points on a pipe of radius 0.15 and 40 stray points beside it.
    const auto pipePoints = [](const Vector3d& offset) {
        std::vector<Vector3d> points;
        for (int i = 0; i < 40; ++i)
            for (int k = 0; k < 24; ++k) {
                const double a = 2 * M_PI * k / 24;
                points.push_back(offset + Vector3d(0.15 * std::cos(a), -1 + i * 0.05, 0.15 * std::sin(a)));
            }
        for (int i = 0; i < 40; ++i)
            points.push_back(offset + Vector3d(1.5, -1 + i * 0.05, 1.5));
        return points;
    };
    outlineWith(pipePoints(pipeAcrossTheOutline));
    threeDrawClass_c* view = room;
    const size_t before = shownPipesOf(view->getBaseNode()).size();
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    ASSERT_EQ(shownPipesOf(view->getBaseNode()).size(), before + 1);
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
    ASSERT_TRUE(orvtest::waitFor([view] { return view->popUp != nullptr; })) << "the Options window";
    ASSERT_NE(view->popUp, nullptr);
    const auto field = [view](const char* name) {
        auto* edit = view->popUp->findChild<QLineEdit*>(QString::fromLatin1(name));
        return edit ? edit->text().toStdString() : std::string("(no field)");
    };
    EXPECT_EQ(field("fitPointsInCloudOutputTextField"), "1000");
    EXPECT_EQ(field("fitNumPointsUsedOutputTextField"), "960");
    EXPECT_EQ(field("fitPercetPointsUsedOutputTextField"), "96.0 %");
    EXPECT_FALSE(field("fitResidualErrorOutputTextField").empty());

    // While it is open, the next fit fills it at once.
    std::vector<Vector3d> fewer = pipePoints(pipeAcrossTheOutline - Vector3d(0.6, 0, 0));
    fewer.resize(980);
    outlineWith(fewer);
    EXPECT_EQ(0, setOrvFnc(commandValue(0.0), 5001, 0, 0, 0));
    EXPECT_EQ(field("fitPointsInCloudOutputTextField"), "980");
    EXPECT_EQ(field("fitNumPointsUsedOutputTextField"), "960");

    // Every model object of the view's tree, reached through one call.
    const auto countPipes = [](ThreeDEntity* e) { return e->getObjectType() == ArPIPE ? 1 : 0; };
    EXPECT_EQ(threeDrawApplyToEntities(countPipes), int(before) + 2);
    currentThreeDraw = nullptr;
    EXPECT_EQ(threeDrawApplyToEntities(countPipes), 0);
}
