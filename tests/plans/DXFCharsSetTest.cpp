// The stroke font: metrics of the stored definition and the spacing
// tolerance check.

#include "plans/DXFCharsSet.h"
#include "plans/DXFReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Returns the stored definition with the three characters "110" in front of the marker text
// replaced. The new number may be shorter or longer, since replace moves the rest of the text
// along.
std::string withTolerance(const std::string& tolerance)
{
    std::string d = dxfStrokeFontDefinition();
    const std::string stored = "110<<<---This datum";
    const std::size_t at = d.find(stored);
    EXPECT_NE(at, std::string::npos);
    return d.replace(at, 3, tolerance);
}

} // namespace

TEST(DxfCharsSet, StoredFontMetrics)
{
    DXFReader reader;
    DXFCharsSet& font = *reader.getCharsSet();
    EXPECT_FALSE(font.isInitialised());
    EXPECT_EQ(font.getMaxY(), -100000);
    ASSERT_EQ(font.parseCharsSet(), 0);
    EXPECT_TRUE(font.isInitialised());
    // '$' is 36 and '~' is 126, so the unbroken run holds 126 - 36 + 1 = 91 characters.
    ASSERT_EQ(font.getCount(), 91);
    std::string printable;
    for (char c = '$'; c <= '~'; ++c)
        printable += c;
    EXPECT_EQ(font.getCharacters(), printable) << "digits in the character list are characters";
    EXPECT_EQ(font.getMaxY(), 5427);
    EXPECT_EQ(font.getMinY(), 5305);
    EXPECT_EQ(font.getCellWidth(), 53);
    EXPECT_EQ(font.getSpaceWidth(), 53);
    EXPECT_EQ(font.getGap(), 26);
    // The height is 5427 - 5305 = 122 units, divided by the cell width of 53.
    EXPECT_DOUBLE_EQ(font.getAspect(), 122.0 / 53.0);
    const std::vector<int>& w = font.getWidths();
    EXPECT_EQ(*std::min_element(w.begin(), w.end()), 1);
    EXPECT_EQ(*std::max_element(w.begin(), w.end()), 93);
    // Only for characters that have a glyph: glyphIndexOf gives -1 for the others, which would
    // index outside the widths.
    const auto width = [&](char c) { return w[font.glyphIndexOf(static_cast<unsigned char>(c))]; };
    EXPECT_EQ(width('$'), 62);
    EXPECT_EQ(width('H'), 61);
    EXPECT_EQ(width('L'), 62);
    EXPECT_EQ(width('o'), 61);
    EXPECT_EQ(width('~'), 61) << "the glyph plotted after the last one is not read";
    for (unsigned char c : {' ', '!', '"', '#', '\t', '\x7f', '\xe9'})
        EXPECT_EQ(font.glyphIndexOf(c), -1) << int(c);
    // The index is the distance from '$', here 48 - 36 = 12.
    EXPECT_EQ(font.glyphIndexOf('0'), '0' - '$');
    EXPECT_EQ(static_cast<int>(font.getListIds().size()), 91);
}

TEST(DxfCharsSet, SpacingToleranceMustFallBetweenWidestGlyphAndNarrowestSpace)
{
    // The widest glyph is 93, and both ends are excluded: 94 and 120 parse with result 0, while 93
    // and 121 are refused with 1.
    const std::pair<const char*, int> cases[] = {{"93", 1}, {"94", 0}, {"120", 0}, {"121", 1}, {"5", 1}};
    for (const auto& c : cases) {
        // A new reader for each case, because a font that has once parsed stays initialised after
        // a later failure and would hide a refusal.
        DXFReader reader;
        EXPECT_EQ(reader.getCharsSet()->parseCharsSet(withTolerance(c.first)), c.second) << c.first;
        EXPECT_EQ(reader.getCharsSet()->isInitialised(), c.second == 0) << c.first;
    }
}

TEST(DxfCharsSet, AFailedParseLeavesAnEarlierSuccessInForce)
{
    DXFReader reader;
    DXFCharsSet& font = *reader.getCharsSet();
    EXPECT_EQ(font.parseCharsSet(""), 1);
    EXPECT_EQ(font.parseCharsSet("no count here"), 1);
    EXPECT_FALSE(font.isInitialised());
    ASSERT_EQ(font.parseCharsSet(), 0);
    // The tolerance 121 is refused, yet the font parsed just before stays usable.
    EXPECT_EQ(font.parseCharsSet(withTolerance("121")), 1);
    EXPECT_TRUE(font.isInitialised());
}

TEST(DxfCharsSet, AShorterCountTakesTheFirstGlyphsOnly)
{
    DXFReader full;
    ASSERT_EQ(full.getCharsSet()->parseCharsSet(), 0);
    std::string d = dxfStrokeFontDefinition();
    ASSERT_EQ(d.rfind("91 ", 0), 0u);
    // Skipping 3 + 91 characters drops "91 " and the old character list, so the glyph data follows
    // the five new characters directly.
    d = "5 $%&'(" + d.substr(3 + 91); // five characters, the glyph data of all
    DXFReader reader;
    ASSERT_EQ(reader.getCharsSet()->parseCharsSet(d), 0);
    EXPECT_EQ(reader.getCharsSet()->getCharacters(), "$%&'(");
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ(reader.getCharsSet()->getWidths()[g], full.getCharsSet()->getWidths()[g]);
}
