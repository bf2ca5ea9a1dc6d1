/*
 * Checks how the colour dialogs turn colours, indices, clicks and slider positions into a
 * selection, calling their members directly without showing them. The palette tests treat both
 * palettes as one run of indices, 0 to 69 for the standard entries and 70 to 79 for the custom
 * ones. Refused input has to leave the earlier selection and palettes in force and put a message
 * in the log.
 */
#include "options/ColourPalettePopUp.h"
#include "options/CustomColourPopUp.h"

#include "options/OptionsFixture.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>

namespace {

// The factor is 1/255 rounded, so 80 becomes about 0.3137, the unit-range form of a channel given
// as 0 to 255.
constexpr float byte(int value)
{
    return static_cast<float>(value) * 0.003921569f;
}

} // namespace

TEST(ColourPalette, NearestColourTable)
{
    LogCapture log;
    ColourPalettePopUp dialog;
    // Custom entry 3 made equal to the standard entry at row 7, column 8.
    float custom[30];
    // Offset 180 is 60 entries of three channels, so this copies the last standard row, entries 60
    // to 69.
    for (int i = 0; i < 30; ++i)
        custom[i] = standardPaletteColours[180 + i];
    // Channels 9 to 11 belong to custom entry 3, index 73. Standard index 67 has the same colour,
    // and the third case expects 67.
    custom[9] = custom[10] = custom[11] = 80;
    custom[0] = 10; // custom entry 0: a colour only the custom palette has
    custom[1] = 200;
    custom[2] = 30;
    dialog.setCustomPalette(10, custom, 1);

    const struct {
        float r, g, b;
        int index;
    } cases[] = {
        {0.5f, 0.5f, 0.5f, 65},                     // grey 130: row 7, column 6
        {1.0f, 0.0f, 0.0f, 0},                      // the first of the equal reds
        {byte(80), byte(80), byte(80), 67},         // standard wins over the equal custom entry
        {byte(10), byte(200), byte(30), 70},        // only the custom palette has it
        {0.0f, 0.0f, 0.0f, 69},
        {byte(189), byte(141), byte(0), 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dialog.setColour(c.r, c.g, c.b), 0);
        EXPECT_EQ(dialog.getSelectedIndex(), c.index) << c.r << " " << c.g << " " << c.b;
        // The comparison is exact: the current colour is the entry's own, not the colour that was
        // asked for.
        const float* entry = dialog.entryColour(c.index);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(dialog.currentColour()[k], entry[k]);
    }
    EXPECT_FLOAT_EQ(dialog.entryColour(65)[0], 130.0f / 255.0f);

    // Out of the cube: the operation ends and the selection stays.
    EXPECT_EQ(dialog.setColour(5.0f, 5.0f, 5.0f), 1);
    // 8 is the selection left by the last case of the table.
    EXPECT_EQ(dialog.getSelectedIndex(), 8);
    EXPECT_TRUE(log.contains("ColourPalettePopUp::setColour(float, float, float) ==> invalid colour displacement !!"));
}

TEST(ColourPalette, PaletteShapesAndIndicesAreChecked)
{
    LogCapture log;
    ColourPalettePopUp dialog;
    const float three[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    dialog.setStandardPalette(3, three, 2);
    EXPECT_TRUE(log.contains("ColourPalettePopUp::setStandardPalette() ==> Invalid palette specifications!!"));
    // The refused palette leaves the 70 entries in place; the custom count of 10 below holds in
    // the same way.
    EXPECT_EQ(dialog.getStandardCount(), 70);
    dialog.setCustomPalette(0, three, 1);
    EXPECT_TRUE(log.contains("ColourPalettePopUp::setCustomPalette() ==> Invalid palette specifications!!"));
    EXPECT_EQ(dialog.getCustomCount(), 10);

    dialog.setColour(5);
    // 80 is the first index past the 70 + 10 entries, and -1 the last one before them. Neither
    // replaces the 5 chosen just before.
    dialog.setColour(80);
    dialog.setColour(-1);
    EXPECT_TRUE(log.contains("ColourPalettePopUp::setColour() ==> Invalid palette index!!"));
    EXPECT_EQ(dialog.getSelectedIndex(), 5);

    // The custom palette starts as the standard's last row.
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(dialog.entryColour(70 + i)[k], dialog.entryColour(60 + i)[k]);

    // Clicks: the bottom-right pixel is the last entry of each palette.
    // (Not shown: the offscreen platform has no OpenGL.)
    dialog.standardView->resize(281, 213);
    // 283 does not divide by 10, nor 281 by 10 or 213 by 7, so the last pixel would fall outside
    // the grid if cell sizes were cut to whole pixels.
    dialog.customView->resize(283, 31);
    // The size is read back rather than assumed, since a widget's size limits can change what
    // resize asked for.
    const QSize standard = dialog.standardView->size();
    dialog.standardPaletteSelect(QPoint(standard.width() - 1, standard.height() - 1));
    EXPECT_EQ(dialog.getSelectedIndex(), 69);
    dialog.standardPaletteSelect(QPoint(0, 0));
    EXPECT_EQ(dialog.getSelectedIndex(), 0);
    const QSize custom = dialog.customView->size();
    dialog.customPaletteSelect(QPoint(custom.width() - 1, custom.height() - 1));
    EXPECT_EQ(dialog.getSelectedIndex(), 79);
    // 35 percent of the width lies in the fourth of ten cells, which is index 70 + 3.
    dialog.customPaletteSelect(QPoint(custom.width() * 35 / 100, 1));
    EXPECT_EQ(dialog.getSelectedIndex(), 73);
}

TEST(CustomColour, SlidersTakeWholePercentCutTowardsZero)
{
    LogCapture log;
    CustomColourPopUp dialog;
    // 0.45f is stored slightly below 0.45, so cutting gives 44 and not 45; 0.505 gives 50. A
    // component outside 0 to 1 becomes 0.5, slider 50, and the other two keep their values.
    const struct {
        float rgb[3];
        int sliders[3];
        const char* message;
    } cases[] = {
        {{0.25f, 0.5f, 1.0f}, {25, 50, 100}, ""},
        {{0.45f, 0.505f, 0.0f}, {44, 50, 0}, ""},
        {{1.5f, 0.2f, 0.3f}, {50, 20, 30}, "INVALID red component = 1.500000 (resetting to 0.5)"},
        {{0.2f, -0.1f, 0.3f}, {20, 50, 30}, "INVALID green component = -0.100000 (resetting to 0.5)"},
        {{0.2f, 0.1f, 2.0f}, {20, 10, 50}, "INVALID blue component = 2.000000 (resetting to 0.5)"},
    };
    for (const auto& c : cases) {
        // Clearing first ties the log check below to this case alone.
        log.clear();
        EXPECT_EQ(dialog.setCustomColour(c.rgb), 0);
        EXPECT_EQ(dialog.ligRedSlider->value(), c.sliders[0]);
        EXPECT_EQ(dialog.ligGreenSlider->value(), c.sliders[1]);
        EXPECT_EQ(dialog.ligBlueSlider->value(), c.sliders[2]);
        EXPECT_EQ(dialog.redIntensityTextField->text().toInt(), c.sliders[0]);
        EXPECT_EQ(dialog.blueIntensityTextField->text().toInt(), c.sliders[2]);
        // The colour kept is the one the sliders show, not the one passed in: 0.505 is held as
        // 0.50.
        EXPECT_FLOAT_EQ(dialog.currentColour[1], c.sliders[1] * 0.01f);
        if (*c.message)
            EXPECT_TRUE(log.contains(c.message)) << log.str();
        else
            EXPECT_FALSE(log.contains("INVALID")) << log.str();
    }
    dialog.ligGreenSlider->setValue(77);
    EXPECT_EQ(dialog.greenIntensityTextField->text(), "77");
    EXPECT_FLOAT_EQ(dialog.currentColour[1], 0.77f);
}
