// Pipes fitted to lassos on the sample model, through the program's Fit Pipe
// to Cloud: the riser and the tank drawn round come out at their true
// diameters (samples/MakeSampleScan.cpp: riser 0.50 m, tank 1.80 m, drain
// 0.12 m, lower rack pipe 0.20 m), and lassos that take more of what lies
// behind an object than of the object never make a pipe of another size
// without a word: the fit is refused, or put to the user, with its figures.
#include "ProgramFixture.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "view3d/LassoSelection.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The pipes of the whole model that are not deleted.
std::vector<PipeObject*> modelPipes(RotVkNode* world)
{
    std::vector<PipeObject*> pipes;
    world->traverseTreeSum(
        [&pipes](ThreeDEntity* top) {
            return RotVkNode::traverseObjectTreeSum(top, [&pipes](ThreeDEntity* e) {
                if (auto* pipe = dynamic_cast<PipeObject*>(e); pipe && !pipe->isErased())
                    pipes.push_back(pipe);
                return 0;
            });
        },
        1);
    return pipes;
}

// A lasso drawn from eye looking at target round the points given (widened
// by margin pixels; from the top to the bottom of the view when fullHeight),
// on an object of that true diameter.
struct Lasso {
    const char* what;
    Vector3d eye;
    Vector3d target;
    std::vector<Vector3d> round;
    double margin;
    bool fullHeight;
    double diameter;
};

class PipeFitChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        view->loadScan("pipe-room.qjc");
        view->loadScan("pipe-room-2.qjc");
        view->getFrame()->resize(1000, 760);
        // Every scan point drawn, so that the lasso takes them all.
        view->setSubsampleFactor(1);
        RunningProgram::settle(300);
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "equipmentTask"));
    }

    // The eye at eye looking at target; the lasso round the window box of
    // the points given, widened by margin pixels (a full-height box when
    // fullHeight); then Fit Pipe to Cloud. The new pipe, or null.
    PipeObject* lassoAndFit(const Vector3d& eye, const Vector3d& target, const std::vector<Vector3d>& round,
        double margin, bool fullHeight = false)
    {
        view->setGlobalEyePosn(eye.x, eye.y, eye.z);
        view->lookAt(unit(target - eye), Vector3d(0, 0, 1));
        view->redraw();
        RunningProgram::settle(100);
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (const Vector3d& p : round) {
            const Vector3d w = view->worldToWindow(p);
            left = std::min(left, w.x - margin);
            right = std::max(right, w.x + margin);
            top = std::min(top, w.y - margin);
            bottom = std::max(bottom, w.y + margin);
        }
        if (fullHeight) {
            top = 2;
            bottom = view->getViewport()[3] - 2;
        }
        for (const auto& [x, y] : { std::pair { left, top }, { right, top }, { right, bottom }, { left, bottom } })
            view->addLassoVertex(Vector3d(x, y, 0));
        view->selectCloudPoints(1);
        const std::vector<PipeObject*> before = modelPipes(view->getBaseNode());
        program.clearBoxes();
        mainWindow->action("modelFitObjectPipeAction")->trigger();
        RunningProgram::settle(50);
        const std::vector<PipeObject*> after = modelPipes(view->getBaseNode());
        for (PipeObject* pipe : after)
            if (std::find(before.begin(), before.end(), pipe) == before.end())
                return pipe;
        return nullptr;
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
};

} // namespace

TEST_F(PipeFitChecks, TheRiserAndTheTankDrawnRoundComeOutTheirSize)
{
    const Vector3d eye(0, 0, 0.5);
    const struct {
        const char* what;
        Vector3d centre; // on the axis, at mid height of the lasso
        double radius;
        double low, high; // the lasso's heights
    } objects[] = {
        { "riser", Vector3d(3.5, -2.5, 0), 0.25, -1.0, 0.3 },
        { "tank", Vector3d(3.0, 2.0, 0), 0.90, -1.2, 0.5 },
    };
    for (const auto& o : objects) {
        SCOPED_TRACE(o.what);
        // The outline as seen, a little beyond the object's sides.
        const Vector3d across = unit(cross(o.centre - eye, Vector3d(0, 0, 1))) * (o.radius * 1.1);
        const std::vector<Vector3d> round = { o.centre + across + Vector3d(0, 0, o.low),
            o.centre - across + Vector3d(0, 0, o.low), o.centre + across + Vector3d(0, 0, o.high),
            o.centre - across + Vector3d(0, 0, o.high) };
        PipeObject* pipe = lassoAndFit(eye, o.centre, round, 0);
        ASSERT_NE(pipe, nullptr) << (program.boxes().empty() ? std::string() : program.boxes().back());
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_NEAR(2.0 * pipe->getRadius(), 2.0 * o.radius, 0.01 * 2.0 * o.radius);
        // Upright, as they stand.
        EXPECT_NEAR(std::fabs(pipe->getAxisDirection().z), 1.0, 1e-4);
    }
}

TEST_F(PipeFitChecks, LassosTakingWhatLiesBehindNeverMakeAPipeOfAnotherSize)
{
    // The user answers No to a pipe put to him.
    program.answer("Make this pipe?", QStringLiteral("&No"));
    const Lasso lassos[] = {
        // A strip from the top to the bottom of the view round the drain:
        // the floor, the ceiling and the wall behind come with it.
        { "drain, narrow", Vector3d(0, 0, 0.5), Vector3d(-2, 3, 0.5), { Vector3d(-2, 3, 0.5) }, 6, true, 0.12 },
        { "drain, from the south", Vector3d(-1, -2, 0.5), Vector3d(-2, 3, 0.5), { Vector3d(-2, 3, 0.5) }, 12, true,
            0.12 },
        // A small lasso on the lower rack pipe: the second scan's points of
        // the wall behind it come with it.
        { "rack pipe", Vector3d(0, 0, 0.5), Vector3d(0, 4.2, 1.3),
            { Vector3d(-0.15, 4.2, 1.3), Vector3d(0.15, 4.2, 1.3) }, 10, false, 0.20 },
    };
    int refused = 0;
    for (const auto& l : lassos) {
        SCOPED_TRACE(l.what);
        PipeObject* pipe = lassoAndFit(l.eye, l.target, l.round, l.margin, l.fullHeight);
        if (pipe) {
            EXPECT_NEAR(2.0 * pipe->getRadius(), l.diameter, 0.03 * l.diameter);
            continue;
        }
        ++refused;
        ASSERT_FALSE(program.boxes().empty()) << "no pipe, and not a word";
        const std::string& box = program.boxes().back();
        EXPECT_NE(box.find("The fitted pipe (diameter "), std::string::npos) << box;
        EXPECT_TRUE(
            box.find("No pipe was made.") != std::string::npos || box.find("Make this pipe?") != std::string::npos)
            << box;
    }
    // Of these lassos the narrow one round the drain and the one on the rack
    // pipe take more of the background than of the object.
    EXPECT_GE(refused, 2);
}

// Every sixteenth point, as the view draws a model at first: the robust fit
// of so few points of a curve can come out at another size each time. A pipe
// made without a word is its true size; any other is put to the user with
// both figures, or refused.
TEST_F(PipeFitChecks, SparseLassosMakeNoPipeOfAnotherSizeWithoutAWord)
{
    view->setSubsampleFactor(16);
    RunningProgram::settle(100);
    program.answer("Make this pipe?", QStringLiteral("&No"));
    const Lasso lassos[] = {
        { "tank, part of its width", Vector3d(0, 0, 0.5), Vector3d(3.0, 2.0, -0.5),
            { Vector3d(3.0, 2.0, -1.2), Vector3d(3.0, 2.0, 0.5) }, 60, false, 1.80 },
        { "riser", Vector3d(0, 0, 0.5), Vector3d(3.5, -2.5, 0.0),
            { Vector3d(3.5, -2.5, -1.0), Vector3d(3.5, -2.5, 0.3) }, 25, false, 0.50 },
    };
    for (int round = 0; round < 3; ++round)
        for (const auto& l : lassos) {
            SCOPED_TRACE(l.what);
            PipeObject* pipe = lassoAndFit(l.eye, l.target, l.round, l.margin, l.fullHeight);
            if (pipe && program.boxes().empty()) {
                EXPECT_NEAR(2.0 * pipe->getRadius(), l.diameter, 0.03 * l.diameter);
                continue;
            }
            ASSERT_FALSE(program.boxes().empty());
            EXPECT_NE(program.boxes().back().find("The fitted pipe (diameter "), std::string::npos)
                << program.boxes().back();
            EXPECT_EQ(pipe, nullptr) << "made though the user said No";
        }
}
