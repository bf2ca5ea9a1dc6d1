// Planes, spheres and cones fitted to lassos on the sample model, through
// the program's Fit Plane, Fit Sphere and Fit Cone to Cloud, against the
// truth of samples/MakeSampleScan.cpp (the east wall at x = 7, the sphere
// target SP1 of radius 0.075 at (1, 1.2, -0.4), the tank 1.80 m across at
// (3, 2)). A plane or a sphere has no object in this system: the figures go
// to the Log Window, the user is told, and the cloud stays where it was. A
// cone the points hold becomes a cone object, drawn, described and kept in
// the report with its cloud; points that hold no cone make none.
#include "FitResults.h"
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/ConeObject.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/UnFit.h"
#include "model/scenetree/ModelDocument.h"
#include "model/report/ModelReport.h"
#include "model/scenetree/RotVkNode.h"
#include "services/BackingFrame.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "view3d/LassoSelection.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using fitresults::modelObjects;
using fitresults::numberAfter;
using fitresults::tripleAfter;

class ShapeFitChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        view->loadScan("pipe-room.qjc");
        view->loadScan("pipe-room-2.qjc");
        view->getFrame()->resize(1000, 760);
        view->setSubsampleFactor(1);
        ASSERT_TRUE(orvtest::waitFor([this] { return allScansLoaded(view); })) << "both scans loaded";
        ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view painted at its size";
        ASSERT_TRUE(QMetaObject::invokeMethod(mainWindow, "equipmentTask"));
        // A current equipment group, made as "Create New Group" makes one,
        // for the objects the fits make.
        ThreeDEntity* group = nullptr;
        const std::string name = "Vessels";
        EntityFactory factory = entityFactory();
        ASSERT_NE(factory, nullptr);
        factory(nullptr, ArCOMPOSITE_GROUP, view->getBaseNode(), 1, &group, &name, 0);
        ASSERT_NE(group, nullptr);
    }

    // The eye at eye looking at centre; a lasso of the quadrilateral round
    // centre, halfLength along the axis and halfWidth across it as seen:
    // the view's active cloud, or null.
    CloudObject* lasso(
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
        view->selectCloudPoints(1);
        return view->getFirstActiveCloud();
    }

    // The fit of the active cloud by that action; what the Log Window holds
    // afterwards.
    std::string fit(const char* action)
    {
        program.clearBoxes();
        measurementLog()->clear();
        mainWindow->action(action)->trigger();
        // A fit says what it made in the Log Window, or why not in a box.
        EXPECT_TRUE(orvtest::waitFor([this] {
            return (!program.boxes().empty() || !measurementLog()->toPlainText().isEmpty())
                && !QApplication::activeModalWidget();
        })) << "the fit said what it came to";
        return measurementLog()->toPlainText().toStdString();
    }

    // The cloud has its place, its row and its looks as before the fit.
    void expectCloudWhereItWas(CloudObject* cloud, ThreeDEntity* parent, RotVkNode* host)
    {
        EXPECT_EQ(cloud->getParent(), parent);
        EXPECT_EQ(cloud->getHostNode(), host);
        EXPECT_TRUE(cloud->isVisible());
        EXPECT_NE(cloud->getListItem(), nullptr);
        EXPECT_EQ(view->getFirstActiveCloud(), cloud);
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
};

} // namespace

// The east wall, lassoed from the middle of the room: the plane's normal
// and offset are the wall's. Nothing is made, the user is told so with the
// figures, and the cloud stays where it was.
TEST_F(ShapeFitChecks, APlaneFittedToTheWallIsGivenWithItsFiguresAndMakesNoObject)
{
    CloudObject* cloud = lasso(Vector3d(0, 0, 0.5), Vector3d(7, 0.5, 0.3), Vector3d(0, 1, 0), 0.4, 0.4);
    ASSERT_NE(cloud, nullptr);
    ThreeDEntity* parent = cloud->getParent();
    RotVkNode* host = cloud->getHostNode();
    const std::string log = fit("modelFitObjectPlaneAction");
    ASSERT_EQ(program.boxes().size(), 1u);
    const std::string& box = program.boxes().front();
    EXPECT_NE(box.find("No plane was made: this system has no plane object."), std::string::npos) << box;
    EXPECT_NE(box.find("offset "), std::string::npos) << box;
    const Vector3d normal = tripleAfter(log, "normal ");
    const double offset = numberAfter(log, "offset ");
    const double sign = normal.x < 0 ? -1.0 : 1.0;
    EXPECT_NEAR(sign * normal.x, 1.0, 1e-5) << log;
    EXPECT_NEAR(sign * offset, 7.0, 0.002) << log;
    EXPECT_LT(numberAfter(log, "scatter "), 0.003) << log;
    // The counts add up: the plane lies on some of the points fitted, and
    // those are the cloud's with the scans' about the outline's middle.
    const std::size_t on = log.find(", on ");
    ASSERT_NE(on, std::string::npos) << log;
    const double inliers = numberAfter(log, ", on ");
    const double fitted = numberAfter(log.substr(on), " of the ");
    EXPECT_GT(inliers, 0.0) << log;
    EXPECT_LE(inliers, fitted) << log;
    const std::string counts = log.substr(on, log.find('\n', on) - on);
    ASSERT_NE(counts.find("points of the scans about the outline's middle"), std::string::npos) << log;
    const double cloudPoints = numberAfter(counts, "the cloud's ");
    const double setAside = counts.find(" less ") != std::string::npos ? numberAfter(counts, " less ") : 0.0;
    const double scanPoints = numberAfter(counts, ", and ");
    EXPECT_EQ(cloudPoints - setAside + scanPoints, fitted) << log;
    EXPECT_NE(log.find("No plane was made"), std::string::npos) << log;
    EXPECT_TRUE(modelObjects<UnFit>(view->getBaseNode()).empty());
    expectCloudWhereItWas(cloud, parent, host);
}

// The sphere target SP1, lassoed inside its outline with both scans shown:
// the centre and radius are the target's.
TEST_F(ShapeFitChecks, ASphereFittedToTheTargetIsGivenWithItsFiguresAndMakesNoObject)
{
    const Vector3d centre(1.0, 1.2, -0.4);
    CloudObject* cloud = lasso(Vector3d(0, 0, 0.5), centre, Vector3d(0, 0, 1), 0.06, 0.06);
    ASSERT_NE(cloud, nullptr);
    ThreeDEntity* parent = cloud->getParent();
    RotVkNode* host = cloud->getHostNode();
    const std::string log = fit("modelFitObjectSphereAction");
    ASSERT_EQ(program.boxes().size(), 1u);
    EXPECT_NE(program.boxes().front().find("No sphere was made: this system has no sphere object."),
        std::string::npos)
        << program.boxes().front();
    EXPECT_LT(length(tripleAfter(log, "centre ") - centre), 0.003) << log;
    EXPECT_NEAR(numberAfter(log, "radius "), 0.075, 0.002) << log;
    EXPECT_TRUE(modelObjects<UnFit>(view->getBaseNode()).empty());
    expectCloudWhereItWas(cloud, parent, host);
}

// A lasso's points replaced by those of a reducer (a cone of half-angle 15
// degrees, 0.75 m across at its foot and 0.536 m at its top, standing at
// (0, -2) from z = -0.2 to 0.2) with a scanner's scatter: Fit Cone to Cloud
// makes a cone of those figures, in the current group, holding its cloud,
// described and saved like any object.
TEST_F(ShapeFitChecks, AConeTheCloudHoldsBecomesAConeObject)
{
    CloudObject* cloud = lasso(Vector3d(0, 0, 0.5), Vector3d(1, 1.2, -0.4), Vector3d(0, 0, 1), 0.06, 0.06);
    ASSERT_NE(cloud, nullptr);
    const Vector3d apex(0, -2, 1.2), axis(0, 0, -1);
    const double tangent = std::tan(15.0 * M_PI / 180.0);
    lastSelectedPoints.clear();
    int k = 0;
    for (int i = 0; i <= 40; ++i)
        for (int j = 0; j <= 60; ++j, ++k) {
            const double t = 1.0 + 0.4 * i / 40.0;
            const double a = (30.0 + 120.0 * j / 60.0) * M_PI / 180.0; // the side facing the origin
            const Vector3d radial(std::cos(a), -std::sin(a), 0.0);
            const double off = 0.001 * std::sin(12.9898 * k);
            lastSelectedPoints.push_back(apex + axis * t + radial * (t * tangent + off));
        }
    const std::string log = fit("modelFitObjectConeAction");
    EXPECT_TRUE(program.boxes().empty()) << program.boxes().front();
    const std::vector<ConeObject*> cones = modelObjects<ConeObject>(view->getBaseNode());
    ASSERT_EQ(cones.size(), 1u) << log;
    ConeObject* cone = cones.front();
    // The foot is the wider end.
    const bool footFirst = cone->getStartRadius() > cone->getEndRadius();
    const Vector3d foot = footFirst ? cone->getStartPoint() : cone->getEndPoint();
    const Vector3d top = footFirst ? cone->getEndPoint() : cone->getStartPoint();
    EXPECT_LT(length(foot - Vector3d(0, -2, -0.2)), 0.005);
    EXPECT_LT(length(top - Vector3d(0, -2, 0.2)), 0.005);
    EXPECT_NEAR(std::max(cone->getStartRadius(), cone->getEndRadius()), 1.4 * tangent, 0.002);
    EXPECT_NEAR(std::min(cone->getStartRadius(), cone->getEndRadius()), 1.0 * tangent, 0.002);
    EXPECT_NEAR(numberAfter(log, "half-angle "), 15.0, 0.1) << log;
    // In the group, holding its cloud, hidden; described and bounded.
    ThreeDEntity* group = view->getStandard(2);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(cone->getParent(), group);
    EXPECT_EQ(cloud->getParent(), cone);
    EXPECT_FALSE(cloud->isVisible());
    EXPECT_NE(cone->getListItem(), nullptr);
    EXPECT_NE(cone->getName(), nullptr);
    EXPECT_NE(cone->getObjectInfoHtml(false).find("Start radius"), std::string::npos);
    Vector3d upper, lower;
    cone->getBoundingBox(upper, lower, 0);
    EXPECT_NEAR(upper.z, 0.2, 0.01);
    EXPECT_NEAR(lower.z, -0.2, 0.01);
    EXPECT_TRUE(view->document().isModified());
    // Saved, the report holds the cone with its cloud.
    const std::string saved = program.home.file("cone.ovr");
    ASSERT_TRUE(view->document().save(saved));
    const ModelReportData report = readModelReportAt(saved);
    int conesWithClouds = 0;
    const std::function<void(const std::vector<ReportObject>&)> walk = [&](const std::vector<ReportObject>& objects) {
        for (const ReportObject& object : objects) {
            if (object.kind == ReportObject::Kind::Cone && object.children.size() == 1
                && object.children.front().kind == ReportObject::Kind::Cloud)
                ++conesWithClouds;
            walk(object.children);
        }
    };
    walk(report.objects);
    EXPECT_EQ(conesWithClouds, 1);
}

// Lassos whose points hold no cone: a wall, and the tank (a cylinder, whose
// cone would have its apex far away). Each is refused (with the figures of
// the cone the engine found, where it found one) and the cloud stays where
// it was; no cone is made.
TEST_F(ShapeFitChecks, PointsThatHoldNoConeMakeNone)
{
    const struct {
        const char* what;
        Vector3d centre;
        Vector3d axis;
        double halfLength, halfWidth;
    } lassos[] = {
        { "the east wall", Vector3d(7, 0.5, 0.3), Vector3d(0, 1, 0), 0.4, 0.4 },
        { "the tank", Vector3d(3, 2, -0.4), Vector3d(0, 0, 1), 0.6, 0.5 },
    };
    for (const auto& l : lassos) {
        SCOPED_TRACE(l.what);
        CloudObject* cloud = lasso(Vector3d(0, 0, 0.5), l.centre, l.axis, l.halfLength, l.halfWidth);
        ASSERT_NE(cloud, nullptr);
        ThreeDEntity* parent = cloud->getParent();
        RotVkNode* host = cloud->getHostNode();
        const std::string log = fit("modelFitObjectConeAction");
        ASSERT_EQ(program.boxes().size(), 1u);
        const std::string& box = program.boxes().front();
        // Refused with the figures of the cone found, or none found.
        EXPECT_EQ(box.find("Fitting was unsuccessful."), 0u) << box;
        EXPECT_TRUE(box.find("No cone could be fitted") != std::string::npos
            || (box.find("No cone was made.") != std::string::npos && box.find(" m") != std::string::npos))
            << box;
        EXPECT_TRUE(modelObjects<ConeObject>(view->getBaseNode()).empty());
        expectCloudWhereItWas(cloud, parent, host);
        // The next lasso starts afresh.
        cloud->setVisible(0);
    }
}
