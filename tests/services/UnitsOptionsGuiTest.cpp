// The length-unit and number-input functions that read their settings from
// the options object.
#include "services/GlobalVariables.h"
#include "services/LengthUnits.h"
#include "services/numbers/NumberField.h"

#include "services/OptionsObject.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

TEST(UnitsOptions, MetresBeforeTheOptionsObjectExists)
{
    // The expected metres hold only while gv is null, so an options object left by another test
    // ends this one here.
    ASSERT_EQ(gv, nullptr);
    EXPECT_STREQ(formatLength(1.5, true), "1.5000 m");
    EXPECT_STREQ(printUnits(), " m");
    EXPECT_EQ(currentNumberGuardSettings().ioUnits, 0);
}

// The functions read gv when called, so a changed option counts from the next call, but the label
// changes only through updateUnitsWidgets.
TEST_F(OptionsObject, FunctionsFollowTheOptions)
{
    QLabel label("old");
    gv->defaultIOUnits = 0;
    gv->decimalPlaces = 2;
    updateUnitsWidgets(&label);
    EXPECT_EQ(label.text(), "m");
    EXPECT_EQ(formatLengthString(1.23456, true), "1.23 m");

    gv->defaultIOUnits = 2;
    updateUnitsWidgets(&label);
    EXPECT_EQ(label.text(), "");
    // One metre is 39.37 inches, or 3' 3.37"; 0.37 inch is 5.92 sixteenths, cut to 5, not rounded
    // to 6.
    EXPECT_STREQ(formatLength(1.0, true), "3' 3-5/16\"");
    EXPECT_STREQ(printUnits(), "");

    QLineEdit edit("5' 6-3/8\"");
    double value = 0;
    EXPECT_EQ(numberInputApplyGuard(&edit, true, &value, -1e6, 1e6), 0);
    // 66.375 inches times 0.0254.
    EXPECT_NEAR(value, 1.685925, 1e-9);

    // An unknown kind leaves the label alone.
    gv->defaultIOUnits = 9;
    label.setText("kept");
    updateUnitsWidgets(&label);
    EXPECT_EQ(label.text(), "kept");

    gv->defaultIOUnits = 0;
    gv->coordinateSystem = 1;
    EXPECT_EQ(numberInputApplyGuard("12.5 S", false, &value, -1e6, 1e6), 0);
    EXPECT_DOUBLE_EQ(value, -12.5);
    gv->coordinateSystem = 0;
    // The S that negates under coordinateSystem 1 is refused under 0.
    EXPECT_EQ(numberInputApplyGuard("12.5 S", false, &value, -1e6, 1e6), 1);
}
