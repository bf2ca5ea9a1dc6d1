// Texts: drawn glyph by glyph with the stroke font, and measured for their
// edge box.
#include "plans/DXFArena.h"
#include "plans/DXFCharsSet.h"
#include "plans/DXFEntity.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <new>

// Keeps a text as its string plus one glyph index per byte, draws it with the stroke font's
// display lists and measures it for the extents. setValue looks the glyphs up once, setGlyph can
// replace one later, and plot replays them. plot advances glyph by glyph, while setEdgeCorners
// works out the length from the cell width and the character count. A copy takes over the fields
// but has its line type set to continuous, as reset does.
DXFText::DXFText(const DXFText& other)
    : DXFEntity(other)
    , insertion(other.insertion)
    , height(other.height)
    , value(other.value)
    , xScale(other.xScale)
    , angle(other.angle)
    , glyphs(other.glyphs)
{
    lineType = DXFLineContinuous;
}

void DXFText::setValue(const std::string& text, const DXFCharsSet* font)
{
    value = text;
    // -1 stands for no glyph; plot then advances for a space and draws a box for another
    // character.
    glyphs.assign(value.size(), -1);
    if (!font)
        return;
    // The cast keeps bytes above 127 from turning into negative character codes.
    for (std::size_t i = 0; i < value.size(); ++i)
        glyphs[i] = font->glyphIndexOf(static_cast<unsigned char>(value[i]));
}

void DXFText::setGlyph(int position, int index)
{
    if (position >= 0 && position < static_cast<int>(glyphs.size()))
        glyphs[position] = index;
}

DXFEntity* DXFText::clone(DXFArena* arena) const
{
    try {
        return arena ? new (*arena) DXFText(*this) : new DXFText(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void DXFText::plot() const
{
    const DXFCharsSet* font = dxfTextFont();
    if (hidden || !font || font->getMaxY() <= font->getMinY())
        return;
    beginPlot();
    const int minY = font->getMinY();
    const int maxY = font->getMaxY();
    // Fits the font's full vertical range to the text height: minY -2, maxY 8 and height 5 give
    // 0.5. The test above rules out a zero range.
    const float s = height / static_cast<float>(maxY - minY);
    const int cell = font->getCellWidth();
    // The pen position is in whole font units, truncated after each step.
    double penX = 0;
    const auto place = [&]() {
        glPushMatrix();
        glTranslatef(insertion.x, insertion.y, insertion.z);
        glRotatef(angle, 0, 0, 1);
        glScalef(s, s, 1);
        // GL applies these steps to a vertex last to first: pen shift, scaling, rotation, then the
        // move to the insertion point.
        glTranslated(penX, -minY, 0);
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        const int g = i < glyphs.size() ? glyphs[i] : -1;
        if (g >= 0 && g < font->getCount()) {
            place();
            glCallList(static_cast<GLuint>(font->getListIds()[g]));
            glPopMatrix();
            // xScale stretches the advance, not the glyph: pen 10, width 7 and xScale 1.5 give
            // 20.5, cut to 20.
            penX = std::trunc(font->getWidths()[g] * xScale + penX);
        } else if (value[i] == ' ') {
            penX = std::trunc(font->getSpaceWidth() * xScale + penX);
        } else {
            // An empty box one cell wide marks a character the font lacks.
            place();
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            glBegin(GL_POLYGON);
            glVertex2i(0, minY);
            glVertex2i(cell, minY);
            glVertex2i(cell, maxY);
            glVertex2i(0, maxY);
            glEnd();
            glPopMatrix();
            penX = std::trunc(cell * xScale + penX);
        }
        penX = std::trunc(font->getGap() * xScale + penX);
    }
}

void DXFText::setEdgeCorners(std::ostream* dump)
{
    const DXFCharsSet* font = dxfTextFont();
    const double a = angle * 0.017453292;
    const double halfPi = 1.5707963267948966;
    const Vector3d p(insertion);
    const Vector3d q = p + Vector3d(std::cos(a + halfPi), std::sin(a + halfPi), 0) * static_cast<double>(height);
    double run = 0;
    // Height 10, xScale 1, aspect 2, gap 1, cell width 5 and four characters give 5 * 1.2 * 4 =
    // 24.
    if (font && font->getCellWidth() > 0 && font->getAspect() > 0)
        run = (xScale * height) / font->getAspect() * (static_cast<double>(font->getGap()) / font->getCellWidth() + 1)
            * getCount();
    const Vector3d d = Vector3d(std::cos(a), std::sin(a), 0) * run;
    for (const Vector3d& c : {p, q, p + d, q + d}) {
        const Vector3f f(c);
        maxEdge = Vector3f(std::max(maxEdge.x, f.x), std::max(maxEdge.y, f.y), std::max(maxEdge.z, f.z));
        minEdge = Vector3f(std::min(minEdge.x, f.x), std::min(minEdge.y, f.y), std::min(minEdge.z, f.z));
    }
    if (!dump)
        return;
    *dump << "Text (@ " << line << "): BASE ATTRIBS: minEdge(x,y,z) = " << minEdge << "; maxEdge(x,y,z) = " << maxEdge
          << "; colour(r,g,b) = " << colour;
    writeBaseTail(*dump);
    *dump << "; SPECIFICS: point(x,y,z) = " << insertion << "; height = " << height << "; value = " << value
          << "; numChars = " << getCount() << "; xScale = " << xScale << "; angle(degrees) = " << angle << "\n\n";
}

void DXFText::reset(int lineNumber)
{
    DXFEntity::reset(lineNumber);
    lineType = DXFLineContinuous;
    insertion = Vector3f();
    height = 0;
    value.clear();
    xScale = 1.0f;
    angle = 0;
    glyphs.clear();
    // The box starts inside out, so the first corner measured replaces both limits.
    maxEdge = Vector3f(-1e8f, -1e8f, -1e8f);
    minEdge = Vector3f(1e8f, 1e8f, 1e8f);
}
