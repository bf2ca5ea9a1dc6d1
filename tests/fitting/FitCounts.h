#pragma once
// The counts of a shape's fit add up: the cloud's points less those set
// aside, thinned, with the scans' points about the outline's middle, are
// those fitted, and the inliers are among them; the figures' text says the
// same numbers.

#include "fitting/ShapeFromCloud.h"

#include <gtest/gtest.h>

#include <string>

namespace fittest {

inline void expectCountsAddUp(const ShapeFromCloud& fit)
{
    EXPECT_EQ(fit.fittedCount, fit.cloudPointsFitted + fit.scanPointCount);
    EXPECT_LE(fit.inlierCount, fit.fittedCount);
    EXPECT_GE(fit.inlierCount, 0);
    const int kept = fit.pointCount - fit.mixedCount - fit.strayCount;
    EXPECT_GE(kept, 0);
    if (fit.cloudPointsFitted > 0) {
        EXPECT_EQ(fit.cloudPointsFitted, (kept + fit.thinStep - 1) / fit.thinStep);
    }
    const std::string text = shapeFitCountsText(fit);
    EXPECT_EQ(text.find("on " + std::to_string(fit.inlierCount) + " of the " + std::to_string(fit.fittedCount)
                  + " points fitted"),
        0u)
        << text;
    EXPECT_NE(text.find(std::to_string(fit.pointCount)), std::string::npos) << text;
    if (fit.mixedCount + fit.strayCount > 0) {
        EXPECT_NE(text.find(std::to_string(fit.mixedCount + fit.strayCount) + " set aside"), std::string::npos)
            << text;
    }
    if (fit.scanPointCount > 0) {
        EXPECT_NE(text.find(std::to_string(fit.scanPointCount) + " points of the scans"), std::string::npos) << text;
    }
}

} // namespace fittest
