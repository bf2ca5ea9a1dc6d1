/*
 * Turns the pen-command text of a stroke font into display lists and text metrics. Tokens splits
 * the text; parseCharsSet reads the header with it, then walks the commands once, collecting
 * strokes until one that starts clear of the recent points closes the glyph. Closing a glyph
 * yields its list, its width and its spacing from the one before, on which the final averages and
 * the tolerance check rest. Glyphs are numbered by the order in which they are finished, so the
 * commands must plot them in the order of the character string.
 */
#include "plans/DXFCharsSet.h"

#include "plans/DXFMessages.h"
#include "plans/DXFReader.h"
#include "plans/DXFViewerCore.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

namespace {

// Tokens of a definition: a run of digits is a number, any other byte a
// character of its own.
class Tokens {
public:
    explicit Tokens(const std::string& text)
        : text(text)
    {
    }
    bool atEnd() const { return pos >= text.size(); }
    bool nextIsDigit() const { return !atEnd() && text[pos] >= '0' && text[pos] <= '9'; }
    // The number starting here; runs too long for the font's units saturate.
    long long number()
    {
        long long v = 0;
        while (nextIsDigit()) {
            // Saturating at each digit keeps the product from overflowing: the largest value
            // formed before the cut is 10000000009.
            v = std::min<long long>(v * 10 + (text[pos] - '0'), 1000000000LL);
            ++pos;
        }
        return v;
    }
    // Does not test for the end; callers check atEnd() first.
    char character() { return text[pos++]; }
    // Skips to the next number; false when there is none.
    bool skipToNumber()
    {
        while (!atEnd() && !nextIsDigit())
            ++pos;
        return !atEnd();
    }
    // The next n bytes as they stand, digits included.
    bool take(std::size_t n, std::string& out)
    {
        // pos never passes the end, so the difference cannot wrap.
        if (text.size() - pos < n)
            return false;
        out = text.substr(pos, n);
        pos += n;
        return true;
    }

private:
    // Held by reference, so the string must outlive this object.
    const std::string& text;
    std::size_t pos = 0;
};

struct Point {
    long long x, y;
};

} // namespace

DXFCharsSet::DXFCharsSet(DXFReader* owner)
    : reader(owner)
{
    std::fill(std::begin(glyphOf), std::end(glyphOf), -1);
}

double DXFCharsSet::getAspect() const
{
    return cellWidth > 0 ? static_cast<double>(maxY - minY) / cellWidth : 0.0;
}

int DXFCharsSet::parseCharsSet() { return parseCharsSet(dxfStrokeFontDefinition()); }

int DXFCharsSet::parseCharsSet(const std::string& definition)
{
    if (definition.empty()) {
        dxfReaderMessage("Cannot process Characters Set string");
        return 1;
    }
    Tokens tokens(definition);

    // The glyph count and the characters, digits being characters here.
    if (!tokens.skipToNumber()) {
        dxfReaderMessage("Cannot process Characters Set string");
        return 1;
    }
    const long long n = tokens.number();
    std::string chars;
    // One byte more than n is taken for the separating space, which substr(1) drops again: "3 AB7"
    // gives " AB7" here and the characters "AB7".
    if (n < 1 || n > 300 || !tokens.take(static_cast<std::size_t>(n) + 1, chars)) {
        dxfReaderMessage("Cannot process Characters Set string");
        return 1;
    }
    // From here on the members are overwritten; the failures above leave them as they were.
    count = static_cast<int>(n);
    characters = chars.substr(1);
    std::fill(std::begin(glyphOf), std::end(glyphOf), -1);
    // Going backwards lets the first of duplicate characters win: for "ABA" the entry of 'A' is
    // set to 2 and then to 0.
    for (int i = count - 1; i >= 0; --i)
        glyphOf[static_cast<unsigned char>(characters[i])] = i;
    DXFViewerCore* viewer = reader ? reader->getViewer() : nullptr;
    listIds.assign(count, -67);
    widths.assign(count, 0);
    // Without a viewer the ids stay at -67, and finishGlyph then compiles nothing but still works
    // out the metrics.
    for (int g = 0; g < count && viewer; ++g)
        listIds[g] = viewer->allocateListId();
    const bool compile = dxfHasGlContext();

    // The spacing tolerance.
    long long tolerance = 0;
    if (tokens.skipToNumber())
        tolerance = tokens.number();

    // The pen commands.
    maxY = -100000;
    minY = 100000;
    long long recent[19];
    std::fill(std::begin(recent), std::end(recent), -100000LL);
    int recentNext = 0;
    Point current{0, 0};
    bool armed = false, penDown = false, building = false;
    std::vector<std::vector<Point>> strokes;
    long long glyphMin = 0, glyphMax = 0, previousMax = 0;
    // Keeps this value when the font has a single glyph, so the upper bound on the tolerance then
    // always holds.
    long long smallestSpacing = LLONG_MAX;
    int finished = 0;

    const auto remember = [&](const Point& p) {
        recent[recentNext] = p.x;
        // A ring: the next point overwrites the oldest of the 19, so a long glyph forgets its
        // earliest points.
        recentNext = (recentNext + 1) % 19;
        glyphMin = std::min(glyphMin, p.x);
        glyphMax = std::max(glyphMax, p.x);
        maxY = static_cast<int>(std::max<long long>(maxY, p.y));
        minY = static_cast<int>(std::min<long long>(minY, p.y));
    };
    // Closes the glyph being built. Its list is shifted so that the leftmost point lies at x = 0,
    // and the width counts both end columns: points from 40 to 52 give 13. The spacing runs from
    // the right edge of the previous glyph to the left edge of this one.
    const auto finishGlyph = [&]() {
        const int g = finished;
        if (compile && listIds[g] > 0) {
            glNewList(static_cast<GLuint>(listIds[g]), GL_COMPILE);
            for (const std::vector<Point>& stroke : strokes) {
                glBegin(GL_LINE_STRIP);
                for (const Point& p : stroke)
                    glVertex4f(static_cast<float>(p.x - glyphMin), static_cast<float>(p.y), 0.0f, 1.0f);
                glEnd();
            }
            glEndList();
        }
        widths[g] = static_cast<int>(glyphMax - glyphMin + 1);
        if (g > 0)
            smallestSpacing = std::min(smallestSpacing, glyphMin - previousMax);
        previousMax = glyphMax;
        strokes.clear();
        building = false;
        ++finished;
    };

    bool done = false;
    while (!done && !tokens.atEnd()) {
        if (tokens.nextIsDigit()) {
            tokens.number(); // a number outside a coordinate list means nothing
            continue;
        }
        const char c = tokens.character();
        // A 'P' arms the next U, D or A, which uses it up; one of these letters without a 'P'
        // before it is ignored.
        if (c == 'P') {
            armed = true;
            continue;
        }
        if (!armed || (c != 'U' && c != 'D' && c != 'A'))
            continue;
        armed = false;
        if (c == 'U') {
            penDown = false;
        } else if (c == 'D') {
            // A stroke starting clear of the recent points begins a glyph.
            const long long w = *std::max_element(std::begin(recent), std::end(recent));
            // With a tolerance of 20 and the rightmost recent point at 130, a pen-down at 151
            // begins a new glyph and one at 150 continues the current one. The very first stroke
            // begins a glyph whatever its position.
            if (current.x > w + tolerance || !building) {
                if (building) {
                    finishGlyph();
                    // Stops before a surplus glyph is begun, whose number would index past the end
                    // of widths and listIds.
                    if (finished == count) {
                        done = true;
                        break;
                    }
                }
                building = true;
                glyphMin = glyphMax = current.x;
            }
            strokes.push_back({current});
            remember(current);
            penDown = true;
        } else {
            // Coordinates up to the ';': X, Y, X, Y, ...
            bool haveX = false;
            long long x = 0;
            while (!tokens.atEnd()) {
                if (tokens.nextIsDigit()) {
                    const long long v = tokens.number();
                    if (!haveX) {
                        x = v;
                        haveX = true;
                        continue;
                    }
                    haveX = false;
                    // The pair 300,99950 becomes x = 50, y = 300.
                    current = Point{100000 - v, x};
                    // With the pen up, a move only changes where the next stroke starts.
                    if (penDown && building) {
                        strokes.back().push_back(current);
                        remember(current);
                    }
                } else if (tokens.character() == ';') {
                    break;
                }
            }
        }
    }
    // The last glyph has no later stroke to close it.
    if (building && finished < count)
        finishGlyph();

    long long sum = 0;
    for (int w : widths)
        sum += w;
    // The count is at least 1 here. Both steps truncate: widths 10, 13 and 17 give a mean of 13
    // and a gap of 6.
    const int mean = static_cast<int>(sum / count);
    cellWidth = spaceWidth = mean;
    gap = static_cast<int>(mean * 0.5);

    const int widest = *std::max_element(widths.begin(), widths.end());
    // Both bounds are strict: with a widest glyph of 40 and a smallest spacing of 60, a tolerance
    // of 50 passes while 40 and 60 fail. The lists and metrics stay filled in either case.
    if (tolerance > widest && tolerance < smallestSpacing) {
        initialised = true;
        return 0;
    }
    char text[120];
    std::snprintf(text, sizeof text, "DXFCharsSet::parseCharsSet() ==> Incorrect spacing tolerance assumed: %i",
        static_cast<int>(tolerance));
    dxfReaderMessage(text);
    return 1;
}
