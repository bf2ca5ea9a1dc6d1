// Pipes fitted to lassos on the sample model, through the program's Fit Pipe
// to Cloud, against the truth of samples/MakeSampleScan.cpp (upper rack pipe
// 0.30 m, lower 0.20 m, small line 0.16 m, header 0.40 m, riser 0.50 m,
// drain 0.12 m, tank 1.80 m): every pipe outlined comes out at its size
// whatever lies behind it in the outline, and outlines that hold no pipe
// never make one without a word: the fit is refused, or put to the user,
// with its figures.
#include "ProgramFixture.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/entities/CloudObject.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ModelDocument.h"
#include "model/scenetree/ModelReport.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "view3d/LassoSelection.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QRect>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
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
        return closeLassoAndFit();
    }

    // The eye at eye looking at centre; the outline a quadrilateral round
    // centre, halfLength along the axis and halfWidth across it as seen;
    // then Fit Pipe to Cloud. The new pipe, or null.
    PipeObject* outlineAndFit(
        const Vector3d& eye, const Vector3d& centre, const Vector3d& axis, double halfLength, double halfWidth)
    {
        view->setGlobalEyePosn(eye.x, eye.y, eye.z);
        view->lookAt(unit(centre - eye), Vector3d(0, 0, 1));
        view->redraw();
        RunningProgram::settle(20);
        const Vector3d across = unit(cross(axis, centre - eye)) * halfWidth;
        const Vector3d along = axis * halfLength;
        for (const Vector3d& corner :
            { centre - along - across, centre + along - across, centre + along + across, centre - along + across }) {
            const Vector3d w = view->worldToWindow(corner);
            view->addLassoVertex(Vector3d(w.x, w.y, 0));
        }
        return closeLassoAndFit();
    }

    // The lasso drawn closes into a cloud; then Fit Pipe to Cloud. The new
    // pipe, or null.
    PipeObject* closeLassoAndFit()
    {
        view->selectCloudPoints(1);
        const std::vector<PipeObject*> before = modelPipes(view->getBaseNode());
        program.clearBoxes();
        mainWindow->action("modelFitObjectPipeAction")->trigger();
        RunningProgram::settle(20);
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

// The pipes of the room, each seen from two places with both scans shown
// (an axis along x is looked at square from the eye), and an outline from
// the view's edge a little inside the pipe's sides or well across them,
// taking the wall, floor or other scan's points behind it: every one makes
// its pipe at its size, without a question.
TEST_F(PipeFitChecks, EveryPipeOfTheRoomFitsFromAnOutlineInsideOrAcrossIt)
{
    const Vector3d south(0, 0, 0.5), southWest(-1, -2, 0.5), belowTheRack(1, 1, -0.5);
    const struct {
        const char* what;
        Vector3d axis;
        Vector3d centre; // on the axis; along x, at the eye's x
        double diameter;
        double halfLength; // of the outline along the axis
        Vector3d eyes[2];
    } pipes[] = {
        // The small line hides the upper rack pipe's top from the south-west.
        { "upper rack pipe", Vector3d(1, 0, 0), Vector3d(0, 4.2, 1.8), 0.30, 0.5, { south, belowTheRack } },
        { "lower rack pipe", Vector3d(1, 0, 0), Vector3d(0, 4.2, 1.3), 0.20, 0.5, { south, southWest } },
        { "small line", Vector3d(1, 0, 0), Vector3d(0, 3.7, 1.8), 0.16, 0.5, { south, southWest } },
        { "header", Vector3d(0, 1, 0), Vector3d(-4.2, 0, 0.2), 0.40, 0.5, { south, southWest } },
        { "riser", Vector3d(0, 0, 1), Vector3d(3.5, -2.5, -0.4), 0.50, 0.5, { south, southWest } },
        { "drain", Vector3d(0, 0, 1), Vector3d(-2, 3, 0.5), 0.12, 0.6, { south, southWest } },
        { "tank", Vector3d(0, 0, 1), Vector3d(3, 2, -0.4), 1.80, 0.6, { south, southWest } },
    };
    const struct {
        const char* what;
        double halfWidth; // in pipe radii, across the pipe as seen
    } outlines[] = { { "inside", 0.6 }, { "across", 1.6 } };
    for (const auto& p : pipes)
        for (const Vector3d& eye : p.eyes)
            for (const auto& o : outlines) {
                SCOPED_TRACE(std::string(p.what) + ", " + o.what + ", from " + std::to_string(eye.x) + " "
                    + std::to_string(eye.y));
                const Vector3d centre = p.axis.x != 0 ? Vector3d(eye.x, p.centre.y, p.centre.z) : p.centre;
                PipeObject* pipe = outlineAndFit(eye, centre, p.axis, p.halfLength, 0.5 * p.diameter * o.halfWidth);
                ASSERT_NE(pipe, nullptr) << (program.boxes().empty() ? std::string() : program.boxes().back());
                EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
                EXPECT_NEAR(2.0 * pipe->getRadius(), p.diameter, 0.01 * p.diameter);
                EXPECT_GT(std::fabs(dot(pipe->getAxisDirection(), p.axis)), 0.999);
                const Vector3d middle = 0.5 * (pipe->getStartPoint() + pipe->getEndPoint()) - centre;
                EXPECT_LT(length(middle - p.axis * dot(middle, p.axis)), 0.01 * p.diameter + 0.002);
            }
}

// The drain outlined over the middle half of its width: its points bend by
// far more than they scatter, so it is no flat surface. The same outline
// twice gives the same pipe to the last digit.
TEST_F(PipeFitChecks, AnOutlineOverTheMiddleOfAPipeMakesItTheSameEachTime)
{
    const Vector3d eye(0, 0, 0.5);
    for (const auto& [what, centre, axis, diameter] :
        { std::tuple { "drain", Vector3d(-2, 3, 0.5), Vector3d(0, 0, 1), 0.12 },
            std::tuple { "tank", Vector3d(3, 2, -0.4), Vector3d(0, 0, 1), 1.80 } }) {
        SCOPED_TRACE(what);
        PipeObject* first = outlineAndFit(eye, centre, axis, 0.6, 0.25 * diameter);
        ASSERT_NE(first, nullptr) << (program.boxes().empty() ? std::string() : program.boxes().back());
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_NEAR(2.0 * first->getRadius(), diameter, 0.01 * diameter);
        PipeObject* second = outlineAndFit(eye, centre, axis, 0.6, 0.25 * diameter);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_EQ(second->getRadius(), first->getRadius());
        EXPECT_EQ(length(second->getStartPoint() - first->getStartPoint()), 0.0);
    }
}

// Outlines on a wall, on the floor and on the corner of a wall and the
// floor hold no pipe: each is refused with the figures, and its cloud goes
// to the Cloud Basket. The clouds of the pipes made go under them, so that
// the pipes are numbered one after the other, refusals or not.
TEST_F(PipeFitChecks, OutlinesWithoutAPipeAreRefusedAndLeaveNoCloudInTheList)
{
    const Vector3d eye(0, 0, 0.5);
    RotVkNode* world = view->getBaseNode();
    RotVkNode* basket = world->getChildNode(0);
    ASSERT_EQ(basket->getNameString(), "CloudBasket");
    const auto cloudsIn = [](RotVkNode* node) {
        int clouds = 0;
        for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
            clouds += dynamic_cast<CloudObject*>(n->item) ? 1 : 0;
        return clouds;
    };
    PipeObject* riser = outlineAndFit(eye, Vector3d(3.5, -2.5, -0.4), Vector3d(0, 0, 1), 0.5, 0.15);
    ASSERT_NE(riser, nullptr);
    ASSERT_EQ(riser->getChildList().count, 1);
    EXPECT_NE(dynamic_cast<CloudObject*>(riser->getChildList().head->item), nullptr);
    EXPECT_EQ(cloudsIn(world), 0);
    const std::string riserName = riser->getName();

    program.answer("No pipe was made.", QStringLiteral("OK"));
    const struct {
        const char* what;
        Vector3d centre;
        Vector3d along; // half the outline's length
        Vector3d across; // half its width
    } walls[] = {
        { "north wall", Vector3d(1, 5, 0), Vector3d(0.3, 0, 0), Vector3d(0, 0, 0.3) },
        { "floor", Vector3d(1, 1, -1.5), Vector3d(0.3, 0, 0), Vector3d(0, 0.3, 0) },
        { "corner of the west wall and the floor", Vector3d(-5, 0, -1.5), Vector3d(0, 0.3, 0), Vector3d(0.3, 0, 0.3) },
    };
    for (const auto& w : walls) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(outlineAndFit(eye, w.centre, unit(w.along), length(w.along), length(w.across)), nullptr);
        ASSERT_EQ(program.boxes().size(), 1u);
        const std::string& box = program.boxes().back();
        EXPECT_NE(box.find("The fitted pipe (diameter "), std::string::npos) << box;
        EXPECT_NE(box.find(" is not held by its points"), std::string::npos) << box;
        EXPECT_NE(box.find("No pipe was made."), std::string::npos) << box;
        EXPECT_EQ(cloudsIn(world), 0);
        EXPECT_EQ(view->getFirstActiveCloud(), nullptr);
    }
    EXPECT_EQ(cloudsIn(basket), 3);

    PipeObject* drain = outlineAndFit(eye, Vector3d(-2, 3, 0.5), Vector3d(0, 0, 1), 0.6, 0.1);
    ASSERT_NE(drain, nullptr);
    const int riserNumber = std::stoi(riserName.substr(std::string("pipe").size()));
    EXPECT_EQ(std::string(drain->getName()), "pipe" + std::to_string(riserNumber + 1));

    // Saved, the report holds each pipe with the cloud it was fitted to.
    const std::string saved = program.home.file("fitted.ovr");
    ASSERT_TRUE(view->document().save(saved));
    const ModelReportData report = readModelReportAt(saved);
    int pipesWithClouds = 0;
    for (const ReportObject& object : report.objects)
        if (object.kind == ReportObject::Kind::Pipe) {
            ASSERT_EQ(object.children.size(), 1u) << object.name;
            EXPECT_EQ(object.children.front().kind, ReportObject::Kind::Cloud);
            EXPECT_FALSE(object.children.front().masks.empty());
            ++pipesWithClouds;
        }
    EXPECT_EQ(pipesWithClouds, 2);
    EXPECT_TRUE(report.skippedObjects.empty());
}

// The counter that numbers new clouds starts at 0 in every run of the
// program, while the model it opens may hold clouds made in an earlier run:
// a new cloud steps on past every cloud name the model holds.
TEST_F(PipeFitChecks, ANewCloudNeverTakesTheNameOfACloudTheModelHolds)
{
    const int savedCounter = cloudNameCounter;
    const Vector3d eye(0, 0, 0.5);
    const auto cloudUnder = [](PipeObject* pipe) -> CloudObject* {
        return pipe && pipe->getChildList().head ? dynamic_cast<CloudObject*>(pipe->getChildList().head->item)
                                                 : nullptr;
    };
    cloudNameCounter = 0;
    CloudObject* first = cloudUnder(outlineAndFit(eye, Vector3d(3.5, -2.5, -0.4), Vector3d(0, 0, 1), 0.5, 0.15));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getCloudName(), "cloudNo0");
    // As the program started afresh on this model would count.
    cloudNameCounter = 0;
    CloudObject* second = cloudUnder(outlineAndFit(eye, Vector3d(-2, 3, 0.5), Vector3d(0, 0, 1), 0.6, 0.1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getCloudName(), "cloudNo1");
    EXPECT_EQ(cloudNameCounter, 2);
    cloudNameCounter = savedCounter;
}

// A new cloud shows the Modelling Control beside the 3D view, not over it;
// where the user has put it, it stays at every further cloud.
TEST_F(PipeFitChecks, TheModellingControlStaysWhereItIs)
{
    const Vector3d eye(0, 0, 0.5);
    ASSERT_NE(outlineAndFit(eye, Vector3d(-2, 3, 0.5), Vector3d(0, 0, 1), 0.6, 0.1), nullptr);
    ModellingControlPopUp* panel = view->getModellingControl() ? view->getModellingControl()->getPanel() : nullptr;
    ASSERT_NE(panel, nullptr);
    BackingFrame* frame = panel->getFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->geometry().intersects(view->getFrame()->geometry()));

    frame->move(frame->x() + 40, frame->y() + 30);
    const QPoint placed = frame->pos();
    ASSERT_NE(outlineAndFit(eye, Vector3d(3.5, -2.5, -0.4), Vector3d(0, 0, 1), 0.5, 0.15), nullptr);
    EXPECT_EQ(frame->pos(), placed);
    // Closed, it comes back where it was.
    frame->hide();
    ASSERT_NE(outlineAndFit(eye, Vector3d(3, 2, -0.4), Vector3d(0, 0, 1), 0.6, 0.5), nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->pos(), placed);
}

// With the 3D view over the whole workspace in sight, there is no room
// beside it: the Modelling Control of the first cloud opens wholly in sight,
// not at the edge with a sliver of it showing.
TEST_F(PipeFitChecks, TheModellingControlOpensInSightWhenNothingIsBesideTheView)
{
    const WorkspaceAccess* workspace = getWorkspace();
    ASSERT_NE(workspace, nullptr);
    const QRect room(
        workspace->contentsX(), workspace->contentsY(), workspace->visibleWidth(), workspace->visibleHeight());
    view->getFrame()->setGeometry(room);
    RunningProgram::settle(50);
    ASSERT_NE(outlineAndFit(Vector3d(0, 0, 0.5), Vector3d(-2, 3, 0.5), Vector3d(0, 0, 1), 0.6, 0.1), nullptr);
    ModellingControlPopUp* panel = view->getModellingControl() ? view->getModellingControl()->getPanel() : nullptr;
    ASSERT_NE(panel, nullptr);
    BackingFrame* frame = panel->getFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(room.contains(frame->geometry()))
        << frame->x() << " " << frame->y() << " in " << room.width() << " x " << room.height();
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

// The status line follows the last command: a refusal stays only until a
// later fit succeeds or the user undoes, and each says what it came to.
TEST_F(PipeFitChecks, ARefusalLeavesTheStatusLineAtTheNextFitOrUndo)
{
    const Vector3d eye(0, 0, 0.5);
    QTextEdit* status = statusTextField();
    ASSERT_NE(status, nullptr);
    const auto shows = [status](const char* text) { return status->toPlainText().contains(QString::fromUtf8(text)); };
    program.answer("No pipe was made.", QStringLiteral("OK"));
    const auto refuse = [&] {
        EXPECT_EQ(outlineAndFit(eye, Vector3d(1, 5, 0), Vector3d(1, 0, 0), 0.3, 0.3), nullptr);
        EXPECT_TRUE(shows("No pipe was made.")) << status->toPlainText().toStdString();
    };

    refuse();
    PipeObject* drain = outlineAndFit(eye, Vector3d(-2, 3, 0.5), Vector3d(0, 0, 1), 0.6, 0.1);
    ASSERT_NE(drain, nullptr);
    EXPECT_FALSE(shows("No pipe was made.")) << status->toPlainText().toStdString();
    EXPECT_TRUE(shows((std::string(drain->getName()) + " was made (diameter ").c_str()))
        << status->toPlainText().toStdString();

    refuse();
    mainWindow->action("editUndoAction")->trigger();
    RunningProgram::settle(50);
    EXPECT_TRUE(drain->isErased());
    EXPECT_FALSE(shows("No pipe was made.")) << status->toPlainText().toStdString();
    EXPECT_TRUE(shows("The last model operation was undone.")) << status->toPlainText().toStdString();
}

// A pipe the program itself doubts (its points cover a small part of its
// circle) is put to the user with No the default: Return makes no pipe, Yes
// makes it.
TEST_F(PipeFitChecks, ADoubtfulPipeIsMadeOnlyOnAYes)
{
    const Vector3d eye(0, 0, 0.5);
    view->setGlobalEyePosn(eye.x, eye.y, eye.z);
    view->lookAt(Vector3d(1, 0, 0), Vector3d(0, 0, 1));
    // 20 degrees of a pipe 2 m across, 2 m long, facing the eye.
    const double radius = 1.0;
    const Vector3d centre(4.0 + radius, 0.0, 0.5);
    std::vector<Vector3d> arc;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            const double angle = (-10.0 + j) * M_PI / 180.0;
            arc.push_back(centre + Vector3d(-radius * std::cos(angle), radius * std::sin(angle), -1.0 + 0.1 * i));
        }
    const struct {
        const char* how;
        QString answer; // empty: Return, the default button
        bool made;
    } cases[] = { { "Return", QString(), false }, { "Yes", QStringLiteral("&Yes"), true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        if (!c.answer.isEmpty())
            program.answer("Make this pipe?", c.answer);
        lastSelectedPoints = arc;
        const std::vector<PipeObject*> before = modelPipes(view->getBaseNode());
        program.clearBoxes();
        mainWindow->action("modelFitObjectPipeAction")->trigger();
        RunningProgram::settle(20);
        ASSERT_EQ(boxesContaining(program.boxes(), "Make this pipe?"), 1u)
            << (program.boxes().empty() ? std::string("no box") : program.boxes().back());
        EXPECT_EQ(modelPipes(view->getBaseNode()).size(), before.size() + (c.made ? 1 : 0));
    }
}
