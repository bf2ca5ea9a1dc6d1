// The measurement state of a 3D view in the running program: it goes with
// the view, so that a view made later (perhaps at the same address) starts
// with none of the closed view's picks.
#include "ProgramFixture.h"

#include "app/Startup.h"
#include "services/BackingFrame.h"
#include "view2d/PickList.h"
#include "view2d/PickPoint.h"
#include "view3d/ThreeDrawClass.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <string>

TEST(ViewMeasurementState, GoesWithItsView)
{
    RunningProgram program;
    const std::string scanPath = program.home.file("pipe-room.qjc");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scanPath)));
    ASSERT_TRUE(openFileAtStart(scanPath.c_str()));
    ASSERT_TRUE(orvtest::waitFor([] { return currentThreeDraw != nullptr; })) << "the scan open";
    threeDrawClass_c* view = currentThreeDraw;
    ASSERT_NE(view, nullptr);
    PickList* state = getModelMeasurementState(view);
    state->addPick(PickPoint(true));
    state->addPick(PickPoint(true));
    ASSERT_EQ(state->getCount(), 2);

    view->getFrame()->dismiss();
    ASSERT_TRUE(orvtest::waitFor([view] {
        const auto& views = threeDrawClass_c::allViews();
        return std::find(views.begin(), views.end(), view) == views.end();
    })) << "the view is closed";
    const auto& views = threeDrawClass_c::allViews();
    ASSERT_EQ(std::find(views.begin(), views.end(), view), views.end()) << "the view is closed";
    // Asked for by the closed view's address, the state is a new one.
    EXPECT_EQ(getModelMeasurementState(view)->getCount(), 0);
    releaseModelMeasurementState(view);
}
