// The marks of a panorama view drawn into its sphere view: target crosses,
// annotation diamonds with their text, lines between image pixels and XOR
// lines between widget positions. They are drawn while the sphere view
// paints (its paint asks the view for its overlays), over its picture in
// widget coordinates with y turned to GL window y.

#include "bubble/UkBubbleView.h"

#include "bubble/BubbleImage.h"
#include "bubble/BubbleSphereView.h"
#include "math/Strings.h"

#include <QFont>

#include <GL/gl.h>

namespace {

// The cast drops the fraction towards zero, so callers that want the nearest pixel add 0.5 first:
// 41.6 becomes 42.1 and then 42.
int truncGlMarker(double v) { return static_cast<int>(v); }

// The colour of the marks that know only "highlighted" and two kinds; any
// other kind keeps the current colour.
void setGlKindColour(bool highlighted, int kind)
{
    if (highlighted)
        glColor3d(1, 1, 0);
    else if (kind == 0)
        glColor3d(1, 0, 0);
    else if (kind == 1)
        glColor3d(0, 1, 0);
}

// The GL overlay bracket: lighting off, the matrices kept, a 2D overlay over
// the sphere view's viewport; the matrices back at the end.
class GlOverlayBracket {
public:
    // The matrices must be read before beginOverlay2D sets up the overlay, since the destructor
    // loads exactly these saved values.
    explicit GlOverlayBracket(BubbleSphereView* view)
        : view(view)
    {
        glDisable(GL_LIGHTING);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        view->beginOverlay2D();
    }
    ~GlOverlayBracket() { loadViewMatrices(modelView, projection); }
    // Copying is barred because each copy's destructor would load the saved matrices again,
    // perhaps in the middle of another overlay.
    GlOverlayBracket(const GlOverlayBracket&) = delete;
    GlOverlayBracket& operator=(const GlOverlayBracket&) = delete;
    // Widget y counts down from the top and GL window y up from the bottom: with a viewport height
    // of 600, y 10 becomes 590.
    double windowY(int y) const { return view->viewport[3] - y; }

private:
    BubbleSphereView* view;
    double modelView[16];
    double projection[16];
};

// A target cross of 10 pixels each way at the window pixel (X, Y), its name
// to the right.
void drawGlCross(BubbleSphereView* view, int X, int Y, const char* name, const QFont* font, bool highlighted,
                 int kind)
{
    // The bracket lives until the function returns, so the name is also drawn inside the overlay.
    GlOverlayBracket bracket(view);
    setGlKindColour(highlighted, kind);
    glBegin(GL_LINES);
    glVertex2d(X, bracket.windowY(Y - 10));
    glVertex2d(X, bracket.windowY(Y + 10));
    glVertex2d(X - 10, bracket.windowY(Y));
    glVertex2d(X + 10, bracket.windowY(Y));
    glEnd();
    if (name)
        view->drawText(X + 15, Y, name, font ? *font : QFont());
}

} // namespace

// Finds the widget position of an image pixel. In view mode 1 flatPosition gives it directly,
// refine has no effect and the result is true. Otherwise the pixel is turned into a direction and
// that into a position, which fails without a bubble image or when either step finds nothing.
// Callers must use x and y only after true.
bool UkBubbleView::markerPosition(int column, int row, bool refine, int* x, int* y)
{
    if (viewMode == 1) {
        double fx = 0, fy = 0;
        flatPosition(column, row, &fx, &fy);
        *x = truncGlMarker(fx);
        *y = truncGlMarker(fy);
        return true;
    }
    Vector3f direction;
    if (!bubbleImage || !bubbleImage->pixelToDirection(column, row, direction))
        return false;
    get3DLocationInBubble(x, y, direction);
    // Only the pair (-1, -1) means "no position"; a single coordinate of -1 is still accepted.
    if (*x == -1 && *y == -1)
        return false;
    // The position found from the direction goes in as the start for findViewPixel, and whatever
    // it leaves there becomes the result.
    if (refine) {
        Vector3i position(*x, *y, 0);
        findViewPixel(column, row, &position);
        *x = position.x;
        *y = position.y;
    }
    return true;
}

void UkBubbleView::drawTargetCrossGl(
    float column, float row, const char* name, const QFont* font, bool highlighted, int kind)
{
    if (!sphereView)
        return;
    double x = 0, y = 0;
    flatPosition(column, row, &x, &y);
    const int X = truncGlMarker(x + 0.5);
    // The margin equals the arm length, so the whole cross fits: a view 200 wide admits X from 11
    // to 189, with arm ends from 1 to 199.
    if (!(10 < X && X < viewWidth - 10 && 10 < y && y < viewHeight - 10))
        return;
    const int Y = truncGlMarker(y + 0.5);
    drawGlCross(sphereView, X, Y, name, font, highlighted, kind);
}

// Here the caller supplies the direction, so no bubble image is needed; it gives the start
// position, which findViewPixel then adjusts for the column and row.
void UkBubbleView::drawTargetCrossAtGl(
    int column, int row, const Vector3f& direction, const char* name, const QFont* font, bool highlighted, int kind)
{
    if (!sphereView || gridColumn.empty())
        return;
    int x = -1, y = -1;
    get3DLocationInBubble(&x, &y, direction);
    if (x == -1 && y == -1)
        return;
    Vector3i position(x, y, 0);
    findViewPixel(column, row, &position);
    const int X = position.x, Y = position.y;
    if (!(10 < X && X < viewWidth - 10 && 10 < Y && Y < viewHeight - 10))
        return;
    drawGlCross(sphereView, X, Y, name, font, highlighted, kind);
}

bool UkBubbleView::drawDiamondGl(int x, int y, int labelX, int labelY, const char* text, bool highlighted, int kind,
    unsigned int colour, const QFont* font)
{
    if (!sphereView)
        return false;
    GlOverlayBracket bracket(sphereView);
    // Colour 0 means "none given" and falls back to highlight and kind. Other values are read as
    // 0xRRGGBB with higher bits ignored: 0xFF8000 gives 255, 128, 0.
    if (colour != 0)
        glColor3ub(static_cast<GLubyte>((colour >> 16) & 0xFF), static_cast<GLubyte>((colour >> 8) & 0xFF),
            static_cast<GLubyte>(colour & 0xFF));
    else
        setGlKindColour(highlighted, kind);
    glBegin(GL_LINES);
    // The first corner is repeated as the fifth point, so four separate segments close the
    // diamond.
    const double points[5][2] = { { x - 10.0, double(y) }, { double(x), y + 10.0 }, { x + 10.0, double(y) },
        { double(x), y - 10.0 }, { x - 10.0, double(y) } };
    for (int i = 0; i < 4; ++i) {
        glVertex2d(points[i][0], bracket.windowY(static_cast<int>(points[i][1])));
        glVertex2d(points[i + 1][0], bracket.windowY(static_cast<int>(points[i + 1][1])));
    }
    glEnd();
    glBegin(GL_POINTS);
    glVertex2d(x, bracket.windowY(y));
    glEnd();
    const QFont shown = font ? *font : QFont();
    std::vector<std::string> lines;
    splitString(lines, text ? text : "", "\n");
    // Line spacing follows the font: at 10 points the step is 12, putting the third line at labelY
    // + 27.
    const int step = shown.pointSize() + 2;
    if (lines.size() > 1)
        for (size_t i = 0; i < lines.size(); ++i)
            sphereView->drawText(labelX + 3, labelY + 3 + static_cast<int>(i) * step, lines[i].c_str(), shown);
    else
        sphereView->drawText(labelX + 3, labelY + 3, text ? text : "", shown);
    return true;
}

// The label position is only read, so both pointers must be valid; the two unnamed ones are
// ignored. Only the centre is tested against the view, so a diamond near the edge may reach past
// it.
bool UkBubbleView::drawAnnotationMarkerGl(int column, int row, int* labelX, int* labelY, int*, int*, const char* text,
    bool highlighted, int kind, unsigned int colour, const QFont* font)
{
    int x = 0, y = 0;
    if (!markerPosition(column, row, true, &x, &y))
        return false;
    if (!(x >= 1 && y >= 1 && x < viewWidth - 1 && y <= viewHeight - 1))
        return false;
    return drawDiamondGl(x, y, *labelX, *labelY, text, highlighted, kind, colour, font);
}

void UkBubbleView::drawPixelLineGl(int column1, int row1, int column2, int row2, const std::string& label,
    const QFont* font, bool highlighted, int kind)
{
    if (!sphereView)
        return;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Both ends must be found, or neither line nor label is drawn.
    if (!markerPosition(column1, row1, true, &x1, &y1) || !markerPosition(column2, row2, true, &x2, &y2))
        return;
    {
        // This block ends the bracket early, so the matrices are back before the label is drawn at
        // the line's midpoint.
        GlOverlayBracket bracket(sphereView);
        setGlKindColour(highlighted, kind);
        glBegin(GL_LINES);
        glVertex2d(x1, bracket.windowY(y1));
        glVertex2d(x2, bracket.windowY(y2));
        glEnd();
    }
    sphereView->drawText((x1 + x2) / 2, (y1 + y2) / 2, label.c_str(), font ? *font : QFont());
}

// The widget positions are passed on as they are, with no bracket and no turning of y here.
void UkBubbleView::drawXorLineGl(int x1, int y1, int x2, int y2)
{
    if (sphereView)
        sphereView->toggleXorFigure({ QPointF(x1, y1), QPointF(x2, y2) }, Vector3d(1, 1, 1));
}
