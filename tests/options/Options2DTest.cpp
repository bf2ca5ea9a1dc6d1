/*
 * Checks the 2D options record against a small view class that overrides its two virtual
 * operations. The view calls setDefaults while it is being constructed, so the global options
 * object, gv, must already be in place, which is why a test that needs defaults declares its
 * OptionsFixture before its view. From there the tests follow the limits from the options file
 * into the record, through the clipping setters, and back when the defaults are restored. The mask
 * list has a changed mark that the tests clear by hand before each step, so that each step proves
 * its own effect.
 */
#include "options/Options2D.h"

#include "options/OptionsFixture.h"

#include <gtest/gtest.h>

namespace {

// A view as the bubble view is one: it reports the clipping stored with its
// scan and counts the redraws it is asked for.
class ScanView : public Options2D {
public:
    // Virtual calls made from this body reach ScanView's own overrides, and the limits are read
    // from whatever gv points to at this moment.
    ScanView() { setDefaults(); }

    void optionsChanged(int what) override { changes.push_back(what); }
    void getScanClipping(int& intensityLow, int& intensityHigh, int& rangeNear, int& rangeFar) override
    {
        intensityLow = 11;
        intensityHigh = 22;
        rangeNear = 33;
        rangeFar = 44;
    }

    std::vector<int> changes;
};

// One expected number serves both the field in force and its default twin. The braces in the tests
// fill it by position: near, far, low, high, target type.
struct Limits {
    int rangeNear, rangeFar, intLow, intHigh, targetType;
};

void expectDefaults(const Options2D& o, const Limits& l)
{
    EXPECT_TRUE(o.rangeClipOn);
    EXPECT_TRUE(o.defaultRangeClipOn);
    EXPECT_TRUE(o.intClipOn);
    EXPECT_TRUE(o.defaultIntClipOn);
    EXPECT_EQ(o.rangeClipNear, l.rangeNear);
    EXPECT_EQ(o.defaultRangeClipNear, l.rangeNear);
    EXPECT_EQ(o.rangeClipFar, l.rangeFar);
    EXPECT_EQ(o.defaultRangeClipFar, l.rangeFar);
    EXPECT_EQ(o.intClipLow, l.intLow);
    EXPECT_EQ(o.defaultIntClipLow, l.intLow);
    EXPECT_EQ(o.intClipHigh, l.intHigh);
    EXPECT_EQ(o.defaultIntClipHigh, l.intHigh);
    EXPECT_EQ(o.targetType, l.targetType);
    // The mark is expected to be set even though the list is empty, so a view treats its masks as
    // stale after the defaults are applied.
    EXPECT_EQ(o.masksChanged, 1);
    EXPECT_EQ(o.shownMaskCount, 0);
    EXPECT_TRUE(o.masksOnView.empty());
    EXPECT_TRUE(o.headerInfo.empty());
    EXPECT_TRUE(o.popUp.isNull());
}

} // namespace

TEST(Options2D, DefaultsComeFromTheOptionsObject)
{
    {
        // The inner braces end this fixture before the next one starts, so gv is put back and the
        // second options file is loaded into an object of its own.
        OptionsFixture fresh;
        ScanView view;
        expectDefaults(view, {400, 25000, 20, 32768, 0});
    }
    {
        OptionsFixture changed("  <defaultRangeClippingNear>500</defaultRangeClippingNear>\n"
                               "  <defaultRangeClippingFar>20000</defaultRangeClippingFar>\n"
                               "  <defaultIntensityClippingLow>30</defaultIntensityClippingLow>\n"
                               "  <defaultIntensityClippingHigh>30000</defaultIntensityClippingHigh>\n"
                               "  <DefaultTargetType>2</DefaultTargetType>\n");
        ScanView view;
        expectDefaults(view, {500, 20000, 30, 30000, 2});

        // Restoring the defaults later brings back every limit and switch.
        view.setIntensityClipping(1, 2);
        // Setting the intensity clipping leaves that switch on, so the range switch is turned off
        // by hand to give setDefaults a switch to bring back as well as two limits.
        view.rangeClipOn = false;
        view.setDefaults();
        expectDefaults(view, {500, 20000, 30, 30000, 2});
    }
}

TEST(Options2D, WithoutAnOptionsObjectTheLimitsStayAndTheLogSaysWhy)
{
    LogCapture log;
    ScanView view; // gv is null outside a fixture
    EXPECT_TRUE(log.contains("Options2D::setDefaults ==> no options object"));
    EXPECT_TRUE(view.rangeClipOn);
    // Near stays at 0 instead of the 400 a fresh options object supplies, while the range switch
    // above is on even without one.
    EXPECT_EQ(view.rangeClipNear, 0);
}

TEST(Options2D, ClippingSettersSwitchClippingOn)
{
    OptionsFixture options;
    ScanView view;
    // Both switches are on after the defaults, so they are cleared first; otherwise the checks
    // below would pass without the setters doing anything.
    view.intClipOn = false;
    view.rangeClipOn = false;
    view.setIntensityClipping(30000, 100); // high first
    EXPECT_TRUE(view.intClipOn);
    EXPECT_EQ(view.intClipHigh, 30000);
    EXPECT_EQ(view.intClipLow, 100);
    // The argument order is the reverse of the intensity setter: near comes first here, then far.
    view.setRangeClipping(700, 9000);
    EXPECT_TRUE(view.rangeClipOn);
    EXPECT_EQ(view.rangeClipNear, 700);
    EXPECT_EQ(view.rangeClipFar, 9000);

    // The base reports no stored clipping: the in-out values stay.
    Options2D plain;
    // Four different numbers make a swapped or overwritten argument visible in the comparison.
    int low = 1, high = 2, nearLimit = 3, farLimit = 4;
    plain.getScanClipping(low, high, nearLimit, farLimit);
    EXPECT_EQ(std::vector<int>({low, high, nearLimit, farLimit}), std::vector<int>({1, 2, 3, 4}));
    // Calling through a base reference proves that the operations are virtual: the same four
    // variables now come back as 11, 22, 33, 44.
    Options2D& asRecord = view;
    asRecord.getScanClipping(low, high, nearLimit, farLimit);
    EXPECT_EQ(std::vector<int>({low, high, nearLimit, farLimit}), std::vector<int>({11, 22, 33, 44}));
    asRecord.optionsChanged(0);
    asRecord.optionsChanged(1);
    EXPECT_EQ(view.changes, std::vector<int>({0, 1}));
}

TEST(Options2D, EveryChangeOfTheMaskListIsMarked)
{
    OptionsFixture options;
    ScanView view;
    view.masksChanged = 0;
    view.addMaskOnView(3, true);
    EXPECT_EQ(view.masksChanged, 1);
    view.masksChanged = 0;
    view.addMaskOnView(3, false); // the same type again still counts
    EXPECT_EQ(view.masksChanged, 1);
    // Masks are appended without a check for duplicates, so adding type 3 twice gives two entries,
    // and the second keeps its own shown value of false.
    ASSERT_EQ(view.masksOnView.size(), 2u);
    EXPECT_EQ(view.masksOnView[1].maskType, 3);
    EXPECT_FALSE(view.masksOnView[1].shown);
    EXPECT_EQ(view.masksOnView[1].item, nullptr);

    view.masksChanged = 0;
    view.clearMasksOnView();
    EXPECT_TRUE(view.masksOnView.empty());
    EXPECT_EQ(view.masksChanged, 1); // the layers drawn for them must go
    view.masksChanged = 0;
    view.clearMasksOnView();
    EXPECT_EQ(view.masksChanged, 0); // nothing was there to change
}

TEST(Options2D, HeaderEntriesTakeTheScanFilesParameterTexts)
{
    // The four texts are taken by position: index, units, value, description. They stay texts, so
    // "400" is not turned into a number here.
    const MaskMapEntry entry(std::array<std::string, 4>{"15050", "counts", "400", "Range near"});
    EXPECT_EQ(entry.index, "15050");
    EXPECT_EQ(entry.units, "counts");
    EXPECT_EQ(entry.value, "400");
    EXPECT_EQ(entry.description, "Range near");
}
