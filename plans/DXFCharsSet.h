#pragma once
// The single-stroke font DXF texts are drawn with. Its definition is a text
// compiled into the program, written as plotter pen commands; parseCharsSet
// turns it into one OpenGL display list per glyph and the metrics the text
// plot needs.
//
// The definition: the glyph count N, a space, the N characters of the font
// in glyph order, a comment, the spacing tolerance T, a comment, then the
// pen commands, each ended by ';': "PU" pen up, "PD" pen down, "PA" absolute
// positions as X,Y pairs ("PU" and "PD" may be followed by "PA" in the same
// command). Glyphs are plotted one after another along the plotter's -Y
// axis, each a quarter turn round: plotter (X, Y) is font (100000 - Y, X).
// A stroke belongs to a new glyph when it starts more than T to the right of
// every one of the 19 most recent stroke points. T must exceed the widest
// glyph and fall short of the narrowest space between neighbours.
//
// Parsing compiles display lists, so a GL context must be current (without
// one the metrics are still worked out and nothing is drawn).

#include <string>
#include <vector>

class DXFReader;

class DXFCharsSet {
public:
    explicit DXFCharsSet(DXFReader* owner);
    DXFCharsSet(const DXFCharsSet&) = delete;
    DXFCharsSet& operator=(const DXFCharsSet&) = delete;

    // Parses the stored font: 0 when it is ready, 1 otherwise (the reason
    // goes to the reader's message hook).
    int parseCharsSet();
    // Parses the given definition instead of the stored one.
    int parseCharsSet(const std::string& definition);

    bool isInitialised() const { return initialised; }
    const std::string& getCharacters() const { return characters; }
    int getCount() const { return count; }
    const std::vector<int>& getListIds() const { return listIds; }
    const std::vector<int>& getWidths() const { return widths; }
    int getMaxY() const { return maxY; }
    int getMinY() const { return minY; }
    int getCellWidth() const { return cellWidth; }
    int getSpaceWidth() const { return spaceWidth; }
    int getGap() const { return gap; }
    // (maxY - minY) / cellWidth; 0 before a parse.
    double getAspect() const;
    // The glyph of a character, -1 when the font has none.
    int glyphIndexOf(unsigned char c) const { return glyphOf[c]; }

private:
    bool initialised = false;
    DXFReader* reader;
    std::string characters;
    int count = 0;
    std::vector<int> listIds;
    std::vector<int> widths;
    int maxY = -100000;
    int minY = 100000;
    int cellWidth = 0;
    int spaceWidth = 0;
    int gap = 0;
    int glyphOf[256];
};

// The stored font definition, assembled from its pieces.
std::string dxfStrokeFontDefinition();

// The font texts are drawn with: that of currentDxfReader, null when there
// is none.
const DXFCharsSet* dxfTextFont();
