/*
 * Checks that fontDescription writes family, point size, weight and slant as one comma-separated
 * text, with both slants spelled out.
 */
#include "scanfiles/FontDescription.h"

#include <gtest/gtest.h>

#include <QFont>

TEST(FontDescription, WritesFamilySizeWeightAndSlant)
{
    struct Case {
        QFont::Weight weight;
        bool italic;
        const char* expected;
    };
    // Medium and ExtraBold have no name of their own in the text and come out as Normal, so the
    // weight cannot be recovered from it in those cases.
    const Case cases[] = {
        {QFont::Light, false, "Helvetica,12,Light,Not Italic"},
        {QFont::Normal, true, "Helvetica,12,Normal,Italic"},
        {QFont::DemiBold, false, "Helvetica,12,DemiBold,Not Italic"},
        {QFont::Bold, true, "Helvetica,12,Bold,Italic"},
        {QFont::Black, false, "Helvetica,12,Black,Not Italic"},
        {QFont::Medium, false, "Helvetica,12,Normal,Not Italic"},
        {QFont::ExtraBold, false, "Helvetica,12,Normal,Not Italic"},
    };
    for (const auto& c : cases) {
        QFont font(QStringLiteral("Helvetica"), 12, c.weight, c.italic);
        EXPECT_EQ(fontDescription(font), c.expected);
    }
}
