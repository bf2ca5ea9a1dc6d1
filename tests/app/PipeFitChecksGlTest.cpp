// Pipes fitted to lassos on the sample model, through the program's Fit Pipe
// to Cloud, against the truth of samples/MakeSampleScan.cpp (upper rack pipe
// 0.30 m, lower 0.20 m, small line 0.16 m, header 0.40 m, riser 0.50 m,
// drain 0.12 m, tank 1.80 m): every pipe outlined comes out at its size
// whatever lies behind it in the outline, and outlines that hold no pipe
// never make one without a word: the fit is refused, or put to the user,
// with its figures.
#include "FitResults.h"
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "fitting/CloudSurfaces.h"
#include "model/entities/CloudObject.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/PipeObject.h"
#include "model/scenetree/ModelDocument.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlPopUp.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/GuiUtilities.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "view3d/LassoSelection.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QRect>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using fitresults::modelObjects;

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
        ASSERT_TRUE(orvtest::waitFor([this] { return allScansLoaded(view); })) << "both scans loaded";
        ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view painted at its size";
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
        EXPECT_TRUE(redrawAndWaitForFrame(view)) << "the view painted from the eye";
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
        EXPECT_TRUE(redrawAndWaitForFrame(view)) << "the view painted from the eye";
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
        const std::vector<PipeObject*> before = modelObjects<PipeObject>(view->getBaseNode());
        program.clearBoxes();
        mainWindow->action("modelFitObjectPipeAction")->trigger();
        // A fit makes a pipe or says why not in a box.
        EXPECT_TRUE(orvtest::waitFor([&] {
            return (modelObjects<PipeObject>(view->getBaseNode()).size() != before.size() || !program.boxes().empty())
                && !QApplication::activeModalWidget();
        })) << "the fit made a pipe or said why not";
        const std::vector<PipeObject*> after = modelObjects<PipeObject>(view->getBaseNode());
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
    // Below the rack, clear of the target sphere SP1 at (1.0, 1.2, -0.4),
    // which stands before the rack 0.15 m from an eye at (1, 1, -0.5).
    const Vector3d south(0, 0, 0.5), southWest(-1, -2, 0.5), belowTheRack(0.7, 1, -0.5);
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
        // From the south-west the board CB3 stands before the riser's
        // middle: it is seen from the south-east.
        { "riser", Vector3d(0, 0, 1), Vector3d(3.5, -2.5, -0.4), 0.50, 0.5, { south, Vector3d(0.5, -3.5, 0.5) } },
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
// floor hold no pipe: each is refused, naming the flat face the middle of
// the outline shows (on the corner, where the middle lies on the edge of
// two faces, or saying that no pipe its points hold shows a curve), and
// its cloud stays
// where the lasso put it (in the model's list, shown and active, where a
// saved report keeps it), not in the Cloud Basket, which reports do not
// keep. The clouds of the pipes made go under them; those of the refusals,
// objects of the model's list, count in the next pipe's default name as
// every object there does.
TEST_F(PipeFitChecks, OutlinesWithoutAPipeAreRefusedAndLeaveTheirCloudWhereItWas)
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
    int refused = 0;
    for (const auto& w : walls) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(outlineAndFit(eye, w.centre, unit(w.along), length(w.along), length(w.across)), nullptr);
        ASSERT_EQ(program.boxes().size(), 1u);
        const std::string& box = program.boxes().back();
        // Refused, naming what the middle of the outline shows.
        const bool corner = std::string(w.what).find("corner") != std::string::npos;
        EXPECT_TRUE(box.find("The middle of the outline shows a flat face ") != std::string::npos
            || (corner && box.find(" is not held by its points") != std::string::npos))
            << box;
        EXPECT_NE(box.find("No pipe was made."), std::string::npos) << box;
        CloudObject* cloud = view->getFirstActiveCloud();
        ASSERT_NE(cloud, nullptr);
        EXPECT_TRUE(cloud->isVisible());
        EXPECT_NE(cloud->getListItem(), nullptr);
        EXPECT_EQ(cloud->getParent(), nullptr);
        EXPECT_EQ(cloudsIn(world), ++refused);
        EXPECT_EQ(cloudsIn(basket), 0);
    }

    PipeObject* drain = outlineAndFit(eye, Vector3d(-2, 3, 0.5), Vector3d(0, 0, 1), 0.6, 0.1);
    ASSERT_NE(drain, nullptr);
    const int riserNumber = std::stoi(riserName.substr(std::string("pipe").size()));
    EXPECT_EQ(std::string(drain->getName()), "pipe" + std::to_string(riserNumber + 1 + refused));

    // Saved, the report holds each pipe with the cloud it was fitted to, and
    // the clouds of the outlines refused.
    const std::string saved = program.home.file("fitted.ovr");
    ASSERT_TRUE(view->document().save(saved));
    const ModelReportData report = readModelReportAt(saved);
    int pipesWithClouds = 0, clouds = 0;
    for (const ReportObject& object : report.objects)
        if (object.kind == ReportObject::Kind::Pipe) {
            ASSERT_EQ(object.children.size(), 1u) << object.name;
            EXPECT_EQ(object.children.front().kind, ReportObject::Kind::Cloud);
            EXPECT_FALSE(object.children.front().masks.empty());
            ++pipesWithClouds;
        } else if (object.kind == ReportObject::Kind::Cloud) {
            EXPECT_FALSE(object.masks.empty());
            ++clouds;
        }
    EXPECT_EQ(pipesWithClouds, 2);
    EXPECT_EQ(clouds, 3);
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
    ASSERT_TRUE(orvtest::waitFor([&] { return view->getFrame()->geometry() == room; }))
        << "the view over the workspace";
    ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view painted at its size";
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
    ASSERT_TRUE(orvtest::waitFor([&] { return drain->isErased(); })) << "the pipe undone";
    EXPECT_TRUE(drain->isErased());
    EXPECT_FALSE(shows("No pipe was made.")) << status->toPlainText().toStdString();
    EXPECT_TRUE(shows("The last model operation was undone.")) << status->toPlainText().toStdString();
}

// A pipe the program itself doubts (its points cover a small part of its
// circle) is put to the user with No the default: Return makes no pipe, Yes
// makes it. The points are those of a lasso's cloud (drawn over the east
// wall, two metres behind), replaced by the arc's.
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
        for (const Vector3d& corner : { Vector3d(7, -0.3, 0.2), Vector3d(7, 0.3, 0.2), Vector3d(7, 0.3, 0.8),
                 Vector3d(7, -0.3, 0.8) }) {
            const Vector3d w = view->worldToWindow(corner);
            view->addLassoVertex(Vector3d(w.x, w.y, 0));
        }
        view->selectCloudPoints(1);
        ASSERT_NE(view->getSelectionCloud(), nullptr);
        lastSelectedPoints = arc;
        const std::vector<PipeObject*> before = modelObjects<PipeObject>(view->getBaseNode());
        program.clearBoxes();
        mainWindow->action("modelFitObjectPipeAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] {
            return boxesContaining(program.boxes(), "Make this pipe?") > 0 && !QApplication::activeModalWidget();
        })) << "the question answered";
        ASSERT_EQ(boxesContaining(program.boxes(), "Make this pipe?"), 1u)
            << (program.boxes().empty() ? std::string("no box") : program.boxes().back());
        EXPECT_EQ(modelObjects<PipeObject>(view->getBaseNode()).size(), before.size() + (c.made ? 1 : 0));
    }
}

// A thin pipe scanned through deep noise: the program takes the bias that
// the scanner's noise along its beams gives the fit out of its figures,
// and puts what may remain of it to the user with the spread it leaves
// (Return, the default, makes no pipe); noise too deep for the pipe's curve
// is refused, saying why, with no question. The points are those of a
// lasso's cloud (drawn over the east wall), replaced by a sweep of the
// first scanner, at the origin, over an upright pipe 5 m east of it.
TEST_F(PipeFitChecks, AThinPipeThroughDeepNoiseIsAskedWithItsSpreadOrRefused)
{
    const Vector3d eye(0, 0, 0.5);
    const struct {
        double diameter;
        double noise;
        bool asked;
        const char* said;
    } cases[] = {
        { 0.05, 0.002, true, "19 times in 20" },
        { 0.03, 0.005, false, "more than can be reckoned, so nothing fixes the diameter" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("diameter " + std::to_string(c.diameter) + ", noise " + std::to_string(c.noise));
        // Across 0.8 radii either side of the axis as seen, 40 beams across
        // the pipe, each range off by up to the noise.
        const double r = 0.5 * c.diameter, away = 5.0;
        const double step = 2.0 * std::asin(r / away) / 40.0, half = std::atan(0.8 * r / away);
        std::vector<Vector3d> sweep;
        double error = 0.3;
        for (double a = -half; a <= half; a += step)
            for (double e = std::atan(0.3 / away); e <= std::atan(0.7 / away); e += step) {
                const Vector3d beam(std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e));
                const double qa = beam.x * beam.x + beam.y * beam.y, qb = -2.0 * beam.x * away;
                const double t = (-qb - std::sqrt(qb * qb - 4.0 * qa * (away * away - r * r))) / (2.0 * qa);
                error = std::fmod(error * 997.0 + 0.123, 1.0);
                sweep.push_back(beam * (t + c.noise * (2.0 * error - 1.0)));
            }
        view->setGlobalEyePosn(eye.x, eye.y, eye.z);
        view->lookAt(Vector3d(1, 0, 0), Vector3d(0, 0, 1));
        for (const Vector3d& corner :
            { Vector3d(7, -0.3, 0.2), Vector3d(7, 0.3, 0.2), Vector3d(7, 0.3, 0.8), Vector3d(7, -0.3, 0.8) }) {
            const Vector3d w = view->worldToWindow(corner);
            view->addLassoVertex(Vector3d(w.x, w.y, 0));
        }
        view->selectCloudPoints(1);
        ASSERT_NE(view->getSelectionCloud(), nullptr);
        // The fit reckons the noise along the beams from where the scanners
        // of the cloud stood (samples/MakeSampleScan.cpp), in the frame it
        // is given.
        const Vector3d origin(1, 2, 3);
        const CloudOutline outline = view->cloudOutline(*view->getSelectionCloud(), origin);
        ASSERT_FALSE(outline.stations.empty());
        for (const Vector3d& station : outline.stations)
            EXPECT_TRUE(length(station + origin) < 1e-6 || length(station + origin - Vector3d(-2.0, 1.5, 0.25)) < 1e-6)
                << station;
        lastSelectedPoints = sweep;
        const std::vector<PipeObject*> before = modelObjects<PipeObject>(view->getBaseNode());
        program.clearBoxes();
        mainWindow->action("modelFitObjectPipeAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return !program.boxes().empty() && !QApplication::activeModalWidget(); }))
            << "the fit said what it did";
        const std::string said = program.boxes().back();
        EXPECT_EQ(boxesContaining(program.boxes(), "Make this pipe?"), c.asked ? 1u : 0u) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        if (!c.asked) {
            EXPECT_NE(said.find("No pipe was made."), std::string::npos) << said;
        }
        EXPECT_EQ(modelObjects<PipeObject>(view->getBaseNode()).size(), before.size());
        view->hideSelectedClouds();
    }
}

namespace {

// A pipe of the room (samples/MakeSampleScan.cpp): its axis, a point on it
// and its diameter.
struct RoomPipe {
    const char* what;
    Vector3d axis;
    Vector3d onAxis; // along x, at the eye's x
    double diameter;
};

const RoomPipe upperRackPipe { "upper rack pipe", Vector3d(1, 0, 0), Vector3d(0, 4.2, 1.8), 0.30 };
const RoomPipe lowerRackPipe { "lower rack pipe", Vector3d(1, 0, 0), Vector3d(0, 4.2, 1.3), 0.20 };
const RoomPipe smallLine { "small line", Vector3d(1, 0, 0), Vector3d(0, 3.7, 1.8), 0.16 };
const RoomPipe header { "header", Vector3d(0, 1, 0), Vector3d(-4.2, 0, 0.2), 0.40 };
const RoomPipe riser { "riser", Vector3d(0, 0, 1), Vector3d(3.5, -2.5, 0), 0.50 };
const RoomPipe drain { "drain", Vector3d(0, 0, 1), Vector3d(-2, 3, 0), 0.12 };
const RoomPipe tank { "tank", Vector3d(0, 0, 1), Vector3d(3, 2, 0), 1.80 };

// The point on the pipe's axis seen square from the eye (pipes along x).
Vector3d onAxisAt(const RoomPipe& p, const Vector3d& eye)
{
    return p.axis.x != 0 ? Vector3d(eye.x, p.onAxis.y, p.onAxis.z) : p.onAxis;
}

// The pipe made is the pipe given: its diameter within share of it, its
// axis along the pipe's and through it.
void expectThePipe(PipeObject* pipe, const RoomPipe& p, const Vector3d& eye, double share)
{
    ASSERT_NE(pipe, nullptr);
    EXPECT_NEAR(2.0 * pipe->getRadius(), p.diameter, share * p.diameter);
    EXPECT_GT(std::fabs(dot(pipe->getAxisDirection(), p.axis)), 0.999);
    const Vector3d middle = 0.5 * (pipe->getStartPoint() + pipe->getEndPoint()) - onAxisAt(p, eye);
    EXPECT_LT(length(middle - p.axis * dot(middle, p.axis)), share * p.diameter + 0.002);
}

// The diameters the text names after "also holds", in metres.
std::vector<double> otherDiameters(const std::string& text)
{
    std::vector<double> found;
    std::size_t at = text.find("also holds");
    while (at != std::string::npos && (at = text.find("diameter ", at)) != std::string::npos) {
        at += std::string("diameter ").size();
        found.push_back(std::stod(text.substr(at)));
    }
    return found;
}

} // namespace

// Lassos such as a user draws round a pipe where it meets the floor or the
// ceiling or runs before a wall: the floor, the wall, the ceiling and the
// other pipes around it come with it, as every point is drawn and at the sixteenth of
// them that the view draws as it opens. Every pipe of the room is made at
// its size, from each eye, without a question.
TEST_F(PipeFitChecks, EveryPipeFitsFromALassoThatTakesTheWallAndFloorAroundIt)
{
    // Below the rack, clear of the target sphere SP1 (as above).
    const Vector3d south(0, 0, 0.5), southWest(-1, -2, 0.5), belowTheRack(0.7, 1, -0.5);
    const struct {
        const RoomPipe& pipe;
        Vector3d centre; // of the outline; along x, at the eye's x
        double halfLength, halfWidth; // along the axis and across it, in metres
        std::vector<Vector3d> eyes;
    } lassos[] = {
        // Rack pipes: the wall behind, the ceiling and the next pipes.
        { upperRackPipe, upperRackPipe.onAxis, 0.5, 0.45, { south, belowTheRack } },
        { lowerRackPipe, lowerRackPipe.onAxis, 0.5, 0.3, { south, southWest } },
        { smallLine, smallLine.onAxis, 0.5, 0.25, { south, southWest } },
        // The header from the floor to as far above it, before the west
        // wall, the middle of the outline on it.
        { header, Vector3d(-4.2, 0, 0.2), 0.5, 1.75, { south, southWest, Vector3d(-2, 2, 0) } },
        // The upright ones where they stand on the floor, the wall behind.
        // (From the south-west the board CB3 stands before it.)
        { riser, Vector3d(3.5, -2.5, -1.3), 0.6, 0.75, { south, Vector3d(0.5, -3.5, 0.5), Vector3d(1, 0, 0.5) } },
        { drain, Vector3d(-2, 3, -1.3), 0.6, 0.2, { south, southWest, Vector3d(-2, -1, 0.5), belowTheRack } },
        { drain, Vector3d(-2, 3, -1.2), 0.6, 0.24, { belowTheRack } },
        // The upright ones where they meet the ceiling.
        { drain, Vector3d(-2, 3, 2.3), 0.5, 0.2, { south, Vector3d(-2, -1, 0.5) } },
        { riser, Vector3d(3.5, -2.5, 2.2), 0.5, 0.75, { south } },
        { tank, Vector3d(3, 2, -1.2), 0.6, 1.2, { south, southWest, Vector3d(3, -3, 0.5) } },
    };
    for (const auto& [step, share] : { std::pair { 1, 0.01 }, std::pair { 16, 0.02 } }) {
        view->setSubsampleFactor(step);
        for (const auto& l : lassos)
            for (const Vector3d& eye : l.eyes) {
                SCOPED_TRACE(std::string(l.pipe.what) + ", every " + std::to_string(step) + " point, from "
                    + std::to_string(eye.x) + " " + std::to_string(eye.y) + " " + std::to_string(eye.z));
                const Vector3d centre = l.pipe.axis.x != 0 ? Vector3d(eye.x, l.centre.y, l.centre.z) : l.centre;
                PipeObject* pipe = outlineAndFit(eye, centre, l.pipe.axis, l.halfLength, l.halfWidth);
                ASSERT_NE(pipe, nullptr) << (program.boxes().empty() ? std::string() : program.boxes().back());
                EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
                expectThePipe(pipe, l.pipe, eye, share);
            }
    }
}

// The drain outlined inside its sides from 4 m in front, 0.6 m tall, with
// the wall 2 m behind it: as every point is drawn, every other one and
// every sixteenth, it is made at its size without a question. With every
// sixteenth point drawn the outline holds three scan lines over 45 degrees
// of it, which find the drain; its figures come from every point of the
// scans about it, which fix them as firmly as at full density.
// So it is from lower down and with the outline wider or narrower inside
// its sides: the eye at the drain's middle height and 0.5 m above it, the
// outline 30 % to 80 % of its width (at 80 %, +/-0.048 m by +/-0.30 m).
TEST_F(PipeFitChecks, TheDrainOutlinedInsideItsSidesFromFourMetres)
{
    for (const auto& [height, width] : { std::pair { 0.5, 0.6 }, { 0.0, 0.8 }, { 0.0, 0.3 }, { 0.5, 0.8 } })
        for (int step : { 1, 2, 16 }) {
            SCOPED_TRACE("eye " + std::to_string(height) + " m up, " + std::to_string(width) + " of its width, every "
                + std::to_string(step) + " point");
            const Vector3d eye(-2, -1, height);
            view->setSubsampleFactor(step);
            PipeObject* pipe = outlineAndFit(eye, Vector3d(-2, 3, height), Vector3d(0, 0, 1), 0.3, width * 0.06);
            if (step < 16) {
                EXPECT_GT(lastSelectedPoints.size(), 60u);
            }
            ASSERT_NE(pipe, nullptr) << (program.boxes().empty() ? std::string() : program.boxes().back());
            EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
            expectThePipe(pipe, drain, eye, 0.015);
        }
}

// Outlines over more than one pipe: the pipe made is the one nearest the
// middle of the outline (of those across it, the one in front), without a
// question, and the Log Window names the others with their diameters (as
// every point is drawn, all of them).
TEST_F(PipeFitChecks, AnOutlineOverSeveralPipesMakesTheOneInItsMiddleAndNamesTheOthers)
{
    // Below the rack, clear of the target sphere SP1 (as above).
    const Vector3d underTheRack(0, 2, -0.5), belowTheRack(0.7, 1, -0.5), southWest(-1, -2, 0.5);
    const struct {
        const char* what;
        Vector3d eye;
        const RoomPipe& outlined;
        double halfWidth; // across the outlined pipe, in metres
        std::vector<double> others; // their diameters, smallest first
    } lassos[] = {
        // From under the rack and below it the small line is in the upper
        // one's outline too.
        { "upper over both rack pipes", underTheRack, upperRackPipe, 0.5, { 0.16, 0.20 } },
        { "lower over both rack pipes", underTheRack, lowerRackPipe, 0.5, { 0.30 } },
        { "upper over both rack pipes and the small line", belowTheRack, upperRackPipe, 0.45, { 0.16, 0.20 } },
        // The small line before the upper rack pipe as seen.
        { "small line before the upper rack pipe", southWest, smallLine, 0.25, { 0.30 } },
    };
    for (int step : { 1, 16 }) {
        view->setSubsampleFactor(step);
        for (const auto& l : lassos) {
            SCOPED_TRACE(std::string(l.what) + ", every " + std::to_string(step) + " point");
            measurementLog()->clear();
            PipeObject* pipe = outlineAndFit(l.eye, onAxisAt(l.outlined, l.eye), l.outlined.axis, 0.5, l.halfWidth);
            ASSERT_NE(pipe, nullptr) << (program.boxes().empty() ? std::string() : program.boxes().back());
            EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
            expectThePipe(pipe, l.outlined, l.eye, step == 1 ? 0.01 : 0.02);
            const std::string log = measurementLog()->toPlainText().toStdString();
            std::vector<double> named = otherDiameters(log);
            std::sort(named.begin(), named.end());
            if (step == 1) {
                ASSERT_EQ(named.size(), l.others.size()) << log;
                for (std::size_t k = 0; k < named.size(); ++k)
                    EXPECT_NEAR(named[k], l.others[k], 0.02 * l.others[k]) << log;
                continue;
            }
            // Of so few points a pipe seen over a narrow arc may be too
            // loosely held to name; those named are the others.
            EXPECT_FALSE(named.empty()) << log;
            for (double d : named)
                EXPECT_TRUE(std::any_of(l.others.begin(), l.others.end(), [d](double other) {
                    return std::fabs(d - other) < 0.02 * other;
                })) << log;
        }
    }
}

// A loose lasso round the tank whose top corner reaches over the small
// line and the rack 3 m behind it: the tank is made, at its size, and the
// rack's pipes that the corner took are named where their points hold them
// (not the sphere target beside the tank, which short cylinders fit).
TEST_F(PipeFitChecks, ALooseLassoRoundTheTankTouchingTheRackMakesTheTank)
{
    const Vector3d eye(0, 0, 0.5);
    const Vector3d centre(3, 2, -0.3);
    for (int step : { 1, 16 }) {
        SCOPED_TRACE("every " + std::to_string(step) + " point");
        view->setSubsampleFactor(step);
        view->setGlobalEyePosn(eye.x, eye.y, eye.z);
        view->lookAt(unit(centre - eye), Vector3d(0, 0, 1));
        ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view painted from the eye";
        // Round the tank with room to spare; the upper right corner over
        // the small line and the upper rack pipe behind it.
        const Vector3d across = unit(cross(Vector3d(0, 0, 1), centre - eye)) * 1.2;
        const Vector3d over = view->worldToWindow(Vector3d(centre.x + across.x, 4.2, 2.05));
        for (const Vector3d& corner : { view->worldToWindow(centre - across + Vector3d(0, 0, -1.4)),
                 view->worldToWindow(centre + across + Vector3d(0, 0, -1.4)), over,
                 view->worldToWindow(centre - across + Vector3d(0, 0, 1.3)) })
            view->addLassoVertex(Vector3d(corner.x, corner.y, 0));
        measurementLog()->clear();
        PipeObject* pipe = closeLassoAndFit();
        ASSERT_NE(pipe, nullptr) << (program.boxes().empty() ? std::string() : program.boxes().back());
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        expectThePipe(pipe, tank, eye, 0.01);
        const std::string log = measurementLog()->toPlainText().toStdString();
        // With every sixteenth point drawn the corner holds a handful of
        // each rack pipe's points, too few to hold it as a pipe once those
        // the scanner mixed at its edges are set aside and its spread comes
        // from its own residuals too: those named are the rack's.
        if (step == 1) {
            EXPECT_FALSE(otherDiameters(log).empty()) << log;
        }
        for (double d : otherDiameters(log))
            EXPECT_TRUE(std::fabs(d - smallLine.diameter) < 0.02 * smallLine.diameter
                || std::fabs(d - lowerRackPipe.diameter) < 0.02 * lowerRackPipe.diameter
                || std::fabs(d - upperRackPipe.diameter) < 0.02 * upperRackPipe.diameter)
                << log;
    }
}

// Outlines that hold no pipe the points show are refused with advice that
// follows what they held: a board on its stand outlined with the wall
// round it is refused as the flat face the middle of the outline shows,
// whatever share of the points the view draws, and is not told to cross
// more of a pipe's width. The upper rack pipe from 3.3 m under it (above
// the tank, which stands before it from lower down), with every sixteenth
// point drawn, has too few points across it to hold it: it is made from
// every point of the scans about the middle of the outline, as with every
// point drawn.
TEST_F(PipeFitChecks, ARefusalsAdviceFollowsWhatTheOutlineHeld)
{
    program.answer("No pipe was made.", QStringLiteral("OK"));
    const Vector3d south(0, 0, 0.5), underTheRack(3, 1, 1.0);
    for (int step : { 1, 16 }) {
        SCOPED_TRACE("every " + std::to_string(step) + " point");
        view->setSubsampleFactor(step);
        EXPECT_EQ(outlineAndFit(south, Vector3d(1, -2.5, -0.3), Vector3d(0, 0, 1), 0.7, 0.7), nullptr);
        ASSERT_EQ(program.boxes().size(), 1u);
        const std::string board = program.boxes().front();
        EXPECT_NE(board.find("The middle of the outline shows a flat face "), std::string::npos) << board;
        EXPECT_EQ(board.find("across more of a pipe's width"), std::string::npos) << board;
        EXPECT_EQ(board.find("less subsampling"), std::string::npos) << board;

        PipeObject* pipe = outlineAndFit(underTheRack, Vector3d(3, 4.2, 1.8), Vector3d(1, 0, 0), 0.5, 0.45);
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        expectThePipe(pipe, upperRackPipe, underTheRack, 0.01);
    }
}

// Once a pipe is made its cloud goes under it: no cloud is outlined any
// more. Each fit pressed then (Fit Pipe to Cloud again, as a user does who
// takes it for "fit the same again", and the other fits) says so on the
// status line and makes nothing: no copy of the last pipe, no placeholder.
TEST_F(PipeFitChecks, AFitWithNoCloudOutlinedSaysSoAndMakesNothing)
{
    QTextEdit* status = statusTextField();
    ASSERT_NE(status, nullptr);
    ASSERT_NE(outlineAndFit(Vector3d(0, 0, 0.5), Vector3d(3.5, -2.5, -0.4), Vector3d(0, 0, 1), 0.5, 0.15), nullptr);
    ASSERT_EQ(view->getFirstActiveCloud(), nullptr);
    const auto objectsOfTheModel = [this] {
        int count = 0;
        view->getBaseNode()->traverseTreeSum(
            [&count](ThreeDEntity* top) {
                return RotVkNode::traverseObjectTreeSum(top, [&count](ThreeDEntity* e) {
                    count += e->isErased() ? 0 : 1;
                    return 0;
                });
            },
            1);
        return count;
    };
    const int objects = objectsOfTheModel();
    const struct {
        const char* action;
        const char* said;
    } fits[] = {
        { "modelFitObjectPipeAction", "No cloud is outlined" },
        { "modelFitObjectPipeAction", "No cloud is outlined" },
        { "modelFitObjectSphereAction", "No active Cloud" },
        { "modelFitObjectConeAction", "No active Cloud" },
        { "modelFitObjectPlaneAction", "No active Cloud" },
        { "modelFitObjectBendAction", "No active Cloud" },
    };
    for (const auto& fit : fits) {
        SCOPED_TRACE(fit.action);
        status->clear();
        program.clearBoxes();
        mainWindow->action(fit.action)->trigger();
        EXPECT_TRUE(status->toPlainText().contains(QString::fromUtf8(fit.said))) << status->toPlainText().toStdString();
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
        EXPECT_EQ(objectsOfTheModel(), objects);
    }
}

// Push and Pull show their cloud again while it is shown (as Clip and
// Retrieve do), and it stays active once: a lasso's cloud pushed or pulled
// and then fitted twice makes one pipe, and the second fit finds no cloud
// outlined.
TEST_F(PipeFitChecks, ACloudPushedOrPulledAndFittedTwiceMakesOnePipe)
{
    QTextEdit* status = statusTextField();
    ASSERT_NE(status, nullptr);
    const Vector3d eye(0, 0, 0.5), riser(3.5, -2.5, -0.4);
    for (const auto& [command, name] : { std::pair { EntityCommand::Push, "Push" }, { EntityCommand::Pull, "Pull" } }) {
        SCOPED_TRACE(name);
        view->setGlobalEyePosn(eye.x, eye.y, eye.z);
        view->lookAt(unit(riser - eye), Vector3d(0, 0, 1));
        ASSERT_TRUE(redrawAndWaitForFrame(view));
        const Vector3d across = unit(cross(Vector3d(0, 0, 1), riser - eye)) * 0.15;
        for (const Vector3d& corner : { riser - across + Vector3d(0, 0, -0.5), riser + across + Vector3d(0, 0, -0.5),
                 riser + across + Vector3d(0, 0, 0.5), riser - across + Vector3d(0, 0, 0.5) }) {
            const Vector3d w = view->worldToWindow(corner);
            view->addLassoVertex(Vector3d(w.x, w.y, 0));
        }
        view->selectCloudPoints(1);
        CloudObject* cloud = view->getFirstActiveCloud();
        ASSERT_NE(cloud, nullptr);
        ASSERT_TRUE(cloud->isVisible());
        runEntityCommand(command, *cloud);
        EXPECT_TRUE(cloud->isVisible());
        EXPECT_EQ(view->getSelectedClouds().count, 1);

        const std::vector<PipeObject*> before = modelObjects<PipeObject>(view->getBaseNode());
        program.clearBoxes();
        status->clear();
        mainWindow->action("modelFitObjectPipeAction")->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] {
            return modelObjects<PipeObject>(view->getBaseNode()).size() == before.size() + 1;
        })) << (program.boxes().empty() ? std::string() : program.boxes().back());
        status->clear();
        mainWindow->action("modelFitObjectPipeAction")->trigger();
        EXPECT_TRUE(status->toPlainText().contains(QStringLiteral("No cloud is outlined")))
            << status->toPlainText().toStdString();
        EXPECT_EQ(modelObjects<PipeObject>(view->getBaseNode()).size(), before.size() + 1);
        EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    }
}

// A fit that makes nothing leaves the cloud it was given where it was: in
// the model's list with its row, shown and active, so that the next save
// keeps it. So for a pipe the user declines (No, or Return, its default),
// and for a sphere or a cone the points do not hold.
TEST_F(PipeFitChecks, AFitThatMakesNothingLeavesItsCloudWhereItWas)
{
    const Vector3d eye(0, 0, 0.5);
    // 20 degrees of a pipe 2 m across facing the eye: a fit the program
    // doubts, and asks about.
    std::vector<Vector3d> arc;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            const double angle = (-10.0 + j) * M_PI / 180.0;
            arc.push_back(Vector3d(5, 0, 0.5) + Vector3d(-std::cos(angle), std::sin(angle), -1.0 + 0.1 * i));
        }
    const struct {
        const char* what;
        const char* action;
        QString answer; // to "Make this pipe?"; empty: Return
        bool arcPoints;
    } fits[] = {
        { "a pipe the user declines", "modelFitObjectPipeAction", QStringLiteral("&No"), true },
        { "a pipe declined by Return", "modelFitObjectPipeAction", QString(), true },
        { "a sphere the points of a wall do not hold", "modelFitObjectSphereAction", QString(), false },
        { "a cone the points of a wall do not hold", "modelFitObjectConeAction", QString(), false },
    };
    RotVkNode* world = view->getBaseNode();
    std::vector<std::string> kept;
    for (const auto& fit : fits) {
        SCOPED_TRACE(fit.what);
        view->setGlobalEyePosn(eye.x, eye.y, eye.z);
        view->lookAt(Vector3d(1, 0, 0), Vector3d(0, 0, 1));
        for (const Vector3d& corner : { Vector3d(7, -0.3, 0.2), Vector3d(7, 0.3, 0.2), Vector3d(7, 0.3, 0.8),
                 Vector3d(7, -0.3, 0.8) }) {
            const Vector3d w = view->worldToWindow(corner);
            view->addLassoVertex(Vector3d(w.x, w.y, 0));
        }
        view->selectCloudPoints(1);
        CloudObject* cloud = view->getFirstActiveCloud();
        ASSERT_NE(cloud, nullptr);
        ThreeDEntity* parent = cloud->getParent();
        RotVkNode* host = cloud->getHostNode();
        if (fit.arcPoints)
            lastSelectedPoints = arc;
        if (!fit.answer.isEmpty())
            program.answer("Make this pipe?", fit.answer);
        const std::vector<PipeObject*> before = modelObjects<PipeObject>(world);
        program.clearBoxes();
        mainWindow->action(fit.action)->trigger();
        ASSERT_FALSE(program.boxes().empty());
        if (fit.arcPoints) {
            EXPECT_EQ(boxesContaining(program.boxes(), "Make this pipe?"), 1u) << program.boxes().back();
        }
        EXPECT_EQ(modelObjects<PipeObject>(world).size(), before.size());
        EXPECT_EQ(cloud->getParent(), parent);
        EXPECT_EQ(cloud->getHostNode(), host);
        EXPECT_NE(cloud->getListItem(), nullptr);
        EXPECT_TRUE(cloud->isVisible());
        EXPECT_EQ(view->getFirstActiveCloud(), cloud);
        kept.push_back(cloud->getCloudName());
    }
    // Saved, the report holds every one of the clouds.
    const std::string saved = program.home.file("declined.ovr");
    ASSERT_TRUE(view->document().save(saved));
    const ModelReportData report = readModelReportAt(saved);
    for (const std::string& name : kept)
        EXPECT_TRUE(std::any_of(report.objects.begin(), report.objects.end(), [&name](const ReportObject& object) {
            return object.kind == ReportObject::Kind::Cloud && object.name == name;
        })) << name;
}
