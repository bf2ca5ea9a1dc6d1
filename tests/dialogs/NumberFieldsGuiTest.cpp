// Every window of this folder that takes numbers puts each of its number
// fields under the guard, as real keys show: a decimal comma typed over a
// field is its decimal point, never dropped.
#include "dialogs/AttachPicturePopUp.h"
#include "dialogs/ClashDetectionVolumePopUp.h"
#include "dialogs/CloudSlicerPopUp.h"
#include "dialogs/EnterPointDlg.h"
#include "dialogs/GlobalOptionsPopUp.h"
#include "dialogs/MaskMixedPixelsPopUp.h"
#include "dialogs/PlacementFixture.h"
#include "dialogs/PointPlacementPopUp.h"
#include "dialogs/PointsThinningPopUp.h"
#include "dialogs/SegmentationTolerancePopUp.h"
#include "support/NumberFields.h"

#include <functional>
#include <memory>

namespace numberfieldsguitest {

TEST(NumberFields, EveryNumberFieldOfTheDialogsIsGuarded)
{
    // Declared ahead of the loop, so the options outlive each window built in it; the last row of
    // the table reads gv.
    OptionsFixture options;
    LogCapture log;
    const struct {
        const char* window;
        // A factory instead of a ready window: each one is built when its row's turn comes and
        // destroyed at the end of that pass, so no two of them are alive together.
        std::function<std::unique_ptr<QWidget>()> make;
    } windows[] = {
        { "point placement", [] { return std::make_unique<PointPlacementPopUp>(); } },
        { "picture placement", [] { return std::make_unique<AttachPicturePopUp>(); } },
        { "mixed pixels", [] { return std::make_unique<MaskMixedPixelsPopUp>(); } },
        { "thinning", [] { return std::make_unique<PointsThinningPopUp>(); } },
        { "segmentation", [] { return std::make_unique<SegmentationTolerancePopUp>(); } },
        { "clash volume", [] { return std::make_unique<ClashDetectionVolumePopUp>(); } },
        { "cloud slicer", [] { return std::make_unique<CloudSlicerPopUp>(); } },
        { "point entry", [] { return std::make_unique<EnterPointDlg>(); } },
        { "global options",
          [] {
              // This window is given gv and populated from it before the checks look at its
              // fields.
              auto window = std::make_unique<GlobalOptionsPopUp>(nullptr);
              window->setGlobalVariables(gv);
              window->populate(gv);
              return window;
          } },
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        const std::unique_ptr<QWidget> window = w.make();
        // Both helpers return a set of strings, so comparing with an empty set makes a failure
        // print the entries found, and SCOPED_TRACE adds which window they came from.
        EXPECT_EQ(orvtest::unguardedNumberEntries(window.get()), std::set<std::string>());
        EXPECT_EQ(orvtest::fieldsNotTakingADecimalComma(window.get()), std::set<std::string>());
    }
}

} // namespace numberfieldsguitest

// The placement windows, on their targets, in both stepping modes.
TEST_F(PlacementTest, EveryNumberFieldOfThePlacementWindowsIsGuarded)
{
    // Both windows are opened before the first pass begins, since the braced list is evaluated
    // whole, and the fixture's TearDown deletes them. The comma check runs first in the mode the
    // window opens with, then again after setSteppingMode(false).
    for (PlacementPopUp* window : { openOnObject(), openOnSite() }) {
        EXPECT_EQ(orvtest::unguardedNumberEntries(window), std::set<std::string>());
        EXPECT_EQ(orvtest::fieldsNotTakingADecimalComma(window), std::set<std::string>());
        window->setSteppingMode(false);
        EXPECT_EQ(orvtest::fieldsNotTakingADecimalComma(window), std::set<std::string>());
    }
}
