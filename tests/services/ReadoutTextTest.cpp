// The rules of readouts, as the user sees them: a length with its unit, one
// blank between them. The GUI tests hold every text they make the status
// line or the Log Window show against these (tests/support/TestMain.cpp).
#include "services/ReadoutText.h"
#include "services/LengthUnits.h"

#include <gtest/gtest.h>

#include <string>

TEST(ReadoutText, ALengthKeepsItsUnitOneBlankAway)
{
    const struct {
        const char* shown;
        bool kept;
    } cases[] = {
        // Kept.
        { "Pipe Diameter: = 0.5006 m", true },
        { "Measure a pipe: diameter 0.5006 m (in the Log Window).", true },
        { "World Pos'n: [1.0, 2.0, 3.0]. Range: 5.0000 m. Raw Intensity: 12, Range-adjusted Intensity: 7. "
          "Image Coords: [100, 150]\nDist. from previous pos'n: 2.3064 m.",
            true },
        { "Distance between Centres: = 0.4993 m [0.1, 0.2, 0.3]", true },
        { "Separation = 2.3000 m. (Deltas [1.0, 1.0, 1.0] m.) Summed distance = 4.1000 m.", true },
        { "Gap between pipes: = CLASHING", true },
        { "Distance: 7'6.31\"", true },
        { "Position: [1.0000, 2.0000, 3.0000] m.", true },
        { "No pipe was measured at this pick: the pipe fitted (diameter 232670.4537 m) is held no better", true },
        { "Range: 1. Intensity: 2", true }, // a whole number after a label: a count, no length
        { "Dist. from previous pos'n: 2", true },
        // A sentence quoting a number typed is no readout.
        { "Near Range Clipping must be a whole number: 50.9 was not taken.", true },
        // Broken.
        { "Measure two pipes: the first pipe's diameter is 0.5006  m. Click on the second pipe", false },
        { "Position: [1.0000, 2.0000, 3.0000]  m.", false },
        { "Image Coords: [13, 4]\nDist. from previous pos'n: 2.306433.", false },
        { "Dist. from prev. pos'n: 0.100000", false },
        { "Distance between points = 1.2500 (deltas: [1.0, 0.5, 0.0]).", false },
        { "Pipe Diameter: = 0.5006", false },
        { "Range: 12.5. Intensity: 7", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readoutTextFault(c.shown).empty(), c.kept) << c.shown << "\n" << readoutTextFault(c.shown);
}

// What the formatting functions make keeps the rules in every unit.
TEST(ReadoutText, TheLengthFormattersKeepTheRulesInEveryUnit)
{
    for (const int units : { ioUnitsMetres, ioUnitsFeetDecimalInches, ioUnitsFeetSixteenths })
        for (const double metres : { 0.0, 0.5006, -2.3064, 1234.5 }) {
            const std::string length = formatLengthString(metres, true, units, 4);
            EXPECT_EQ(readoutTextFault("Dist. from previous pos'n: " + length + "."), "") << units << " " << length;
            EXPECT_EQ(readoutTextFault("Pipe Diameter: = " + length), "") << units << " " << length;
        }
    // The suffix of the current units (metres until the options say other).
    EXPECT_EQ(withLengthUnit("[1.0000, 2.0000, 3.0000]"), "[1.0000, 2.0000, 3.0000] m");
    EXPECT_EQ(readoutTextFault("Position: " + withLengthUnit("[1.0000, 2.0000, 3.0000]") + "."), "");
}
