// Measuring between the sample's targets in the 3D view of the sample model,
// through "Positional (x,y,z) Information" as the user chooses it, clicking
// the survey points' markers (samples/MakeSampleScan.cpp: CB1 on the west
// wall at (-4.99, -1.0, 0.9), CB4 on a stand at (-4.0, 2.0, 0.9), 3.1591 m
// apart). A marker is drawn round its point, up to 87 mm in front of the
// board: a click on it measures at the point, on either road of the measure
// (the scans drawn sub-sampled or whole). The status line shows the read-out
// as text.
#include "ProgramFixture.h"
#include "ViewWaits.h"

#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/RotVkNode.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"
#include "view3d/ThreeDrawMulti.h"

#include "view3d/ClickScript.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextEdit>

#include <cmath>
#include <string>

namespace {

const Vector3d cb1(-4.99, -1.0, 0.9);
const Vector3d cb4(-4.0, 2.0, 0.9);

class TargetMeasure : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        for (RotVkNode* station : view->getBaseNode()->getViewpoints(ViewpointSet::Scan))
            station->getChildNode(0)->loadImage(false, {});
        view->setDisplayToggle1(1);
        // From the middle of the room towards the west wall, both boards in
        // sight.
        const Vector3d eye(0.5, 0.5, 1.2);
        const Vector3d towards = unit(0.5 * (cb1 + cb4) - eye);
        view->setGlobalEyePosn(eye);
        view->lookAt(towards, unit(cross(unit(cross(towards, Vector3d(0, 0, 1))), towards)));
        ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view painted";
    }

    // A few pixels off the marker's centre, on its glyph.
    QPoint onMarker(const Vector3d& p)
    {
        const Vector3d window = view->worldToWindow(p);
        return QPoint(int(window.x) + 3, int(window.y) + 2);
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
};

} // namespace

TEST_F(TargetMeasure, ClickingTwoTargetMarkersMeasuresBetweenTheTargets)
{
    const struct {
        const char* road;
        bool subsampled;
        const char* distanceKey; // in the Log Window
    } roads[] = {
        { "the scans drawn sub-sampled", true, "Distance from P1 = ([0-9.]+)" },
        { "the scans drawn whole", false, "Separation = ([0-9.]+)" },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        if ((view->isSubsampleEnabled() != 0) != road.subsampled)
            view->toggleSubsampling();
        measurementLog()->clear();
        statusTextField()->clear();
        const QPoint first = onMarker(cb1);
        const QPoint second = onMarker(cb4);
        Script script(view, { leftAt(first.x(), first.y()), leftAt(second.x(), second.y()), escape() });
        QAction* measure = mainWindow->action("toolsShowPositionalInfoAction");
        ASSERT_NE(measure, nullptr);
        measure->trigger();
        ASSERT_TRUE(orvtest::waitFor([&] { return script.finished() && !view->isModalPickActive(); }))
            << "both markers clicked and the measure ended";
        ASSERT_TRUE(script.finished());

        ASSERT_EQ(view->getMeasuredPoints().count, 2);
        EXPECT_LT(length(view->getMeasuredPoints().head->item->point - cb1), 1e-6);
        EXPECT_LT(length(view->getMeasuredPoints().tail->item->point - cb4), 1e-6);
        const QString log = measurementLog()->toPlainText();
        const QRegularExpressionMatch distance = QRegularExpression(QString::fromLatin1(road.distanceKey)).match(log);
        ASSERT_TRUE(distance.hasMatch()) << log.toStdString();
        EXPECT_NEAR(distance.captured(1).toDouble(), length(cb4 - cb1), 0.001) << log.toStdString();
        if (!road.subsampled) {
            // The read-out the status line shows is the Log Window's text,
            // its coloured coordinates shown, not written out as markup.
            const std::string status = statusTextField()->toPlainText().toStdString();
            EXPECT_NE(status.find("Separation = "), std::string::npos) << status;
            EXPECT_EQ(status.find("<font"), std::string::npos) << status;
            EXPECT_EQ(status.find("<tab>"), std::string::npos) << status;
            EXPECT_NE(statusTextField()->toHtml().indexOf(QStringLiteral("color:#ff0000")), -1)
                << statusTextField()->toHtml().toStdString();
        }
    }
}

// A click on a board beside its marker measures the scan's point there, and
// a marker hidden behind something drawn in front of it is not what a click
// there measures.
TEST_F(TargetMeasure, OnlyADrawnMarkerInFrontStandsForItsPoint)
{
    EXPECT_TRUE(view->pointMarkerCentreAt(onMarker(cb1).x(), onMarker(cb1).y()));
    const Vector3d beside = view->worldToWindow(cb1 + Vector3d(0.0, 0.3, 0.2));
    EXPECT_FALSE(view->pointMarkerCentreAt(int(beside.x), int(beside.y)));
    // A pipe of the model standing between the eye and CB1.
    RotVkNode* root = view->getBaseNode();
    auto* pipe = new PipeObject(Vector3d(-3.0, -0.456, 0.0), Vector3d(-3.0, -0.456, 2.0), 0.2, root);
    view->nameEntityInNode(pipe, root, "");
    ASSERT_TRUE(redrawAndWaitForFrame(view)) << "the view painted with the pipe";
    EXPECT_FALSE(view->pointMarkerCentreAt(onMarker(cb1).x(), onMarker(cb1).y()));
    EXPECT_TRUE(view->pointMarkerCentreAt(onMarker(cb4).x(), onMarker(cb4).y()));
}
