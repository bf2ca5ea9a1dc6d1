/*
 * Paints small pictures with QPainter and keeps them as pixmaps in one store shared by the whole
 * process. setupPixmaps runs through each picture and palette, paints a base icon on the list's
 * background and derives its ten variants; iconVariant then hands out pointers into the store. So
 * setupPixmaps has to run before iconVariant can answer, and deletePixmaps ends the life of the
 * pointers given out. The traffic lights follow a separate path: they are painted at the first
 * request and stay.
 */
#include "model/entities/ItemIcons.h"

#include "math/Trace.h"
#include "services/GuiUtilities.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>

#include <array>
#include <memory>
#include <vector>

namespace ItemIcons {

namespace {

// The drawing code below uses fixed coordinates laid out for a 12-pixel square. Changing iconSize
// would resize the images and the survey pictures, but the drawn shapes would keep their size.
constexpr int s = iconSize;
// The number of Palette values. setIndex uses it as its stride, so a new palette needs a higher
// count here, or its sets would share indexes with the next picture.
constexpr int paletteCount = 3;

// sets is indexed by setIndex and then by variant, lights by set - 1 and then by state. The two
// ready flags are separate because the icon sets can be dropped and drawn again while the lights
// remain. The background is kept because createModifiedPixmap needs it and does not receive it as
// an argument.
struct Store {
    bool ready = false;
    QColor background = Qt::white;
    std::vector<std::array<QPixmap, variantCount>> sets;
    bool lightsReady = false;
    std::array<std::array<QPixmap, 3>, 2> lights;
};

// The store is a local static so that its pixmaps are constructed at the first call. As a global
// it would construct them during program start, before the GUI application that QPixmap requires
// exists.
Store& store()
{
    static Store icons;
    return icons;
}

// The state overlays drawn right of a widened icon.
enum class Overlay { Hidden, Tick, Cross, Exclamation };

const QColor black(0, 0, 0);
const QColor white(255, 255, 255);
const QColor grey(160, 160, 160);
const QColor darkGrey(96, 96, 96);

// Pen and brush stay set on the painter, so shapes drawn after this call share them until the next
// change. Several pictures below rely on that.
void outlined(QPainter& p, const QColor& fill) { p.setPen(QPen(black, 1)), p.setBrush(fill); }

// The polygon closes itself, so the first point need not be repeated. The painter is left with the
// black pen and this fill.
void drawPolygon(QPainter& p, std::initializer_list<QPoint> points, const QColor& fill)
{
    outlined(p, fill);
    p.drawPolygon(QPolygon(QList<QPoint>(points)));
}

// The whole shape is filled with a, then two opposite quadrants are painted over with b, and the
// outline comes last so that the fills cannot cover it.
void drawTarget(QPainter& p, const QColor& a, const QColor& b, bool square)
{
    // Four quadrants of two colours inside a ring: the look of a target card.
    const QRect r(1, 1, 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(a);
    square ? p.drawRect(r) : p.drawEllipse(r);
    p.setBrush(b);
    if (square) {
        // For a square the b quadrants are the upper left and the lower right.
        p.drawRect(1, 1, 5, 5);
        p.drawRect(6, 6, 5, 5);
    } else {
        // Qt counts pie angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // These two pies are therefore the upper right and the lower left quadrant, the other
        // diagonal from the square's.
        p.drawPie(r, 0, 90 * 16);
        p.drawPie(r, 180 * 16, 90 * 16);
    }
    p.setPen(QPen(black, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen makes a rectangle one pixel larger each way, so the 9 by 9 outline spans
    // pixels 1 to 10, exactly the area of the 10 by 10 fill.
    square ? p.drawRect(1, 1, 9, 9) : p.drawEllipse(r);
}

void drawFlag(QPainter& p, const QColor& colour)
{
    // The pole stands at x = 2 and the cloth starts at x = 3, so the cloth's outline does not
    // overlap the pole.
    p.setPen(QPen(black, 1));
    p.drawLine(2, 1, 2, 11);
    drawPolygon(p, { { 3, 1 }, { 10, 3 }, { 3, 6 } }, colour);
}

void drawPoint(QPainter& p, const QColor& outer, const QColor& inner)
{
    // Both circles are centred on (6, 6). The inner one has no pen, so it shows as a plain dot
    // inside the outlined disc.
    outlined(p, outer);
    p.drawEllipse(2, 2, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(inner);
    p.drawEllipse(4, 4, 4, 4);
}

// A survey picture from the program's images, or a drawn one without them.
void drawSurvey(QPainter& p, const char* imageName, const QColor& colour, bool lighten)
{
    QImage image;
    image.loadFromData(getEmbeddedImage(imageName));
    if (!image.isNull()) {
        // The conversion to ARGB32 comes first so that single pixels can be read and set with
        // their alpha, whatever format the image was stored in. Scaling to s by s does not keep
        // the proportions of an image that isn't square.
        image = image.convertToFormat(QImage::Format_ARGB32).scaled(s, s);
        if (lighten) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    QColor c = image.pixelColor(x, y);
                    // Moves each channel halfway to white and leaves alpha alone, so transparent
                    // parts stay transparent. A red of 100 becomes (100 + 255) / 2 = 177.
                    c.setRgb((c.red() + 255) / 2, (c.green() + 255) / 2, (c.blue() + 255) / 2, c.alpha());
                    image.setPixelColor(x, y, c);
                }
        }
        p.drawImage(0, 0, image);
        return;
    }
    // Reached when the image data is absent or can't be decoded. The lighten flag has no effect
    // here, so the caller passes a colour that is already as light as wanted.
    drawPolygon(p, { { 6, 1 }, { 11, 10 }, { 1, 10 } }, colour);
    p.setPen(QPen(white, 1));
    p.drawLine(6, 4, 6, 8);
}

void drawGroup(QPainter& p, int kind)
{
    // The kind is the picture's distance from PictureGroupNone. Kind 0 has no case of its own and
    // gets the crossed grey box of the default branch.
    switch (kind) {
    case 1: // pipework: a run with an elbow
        outlined(p, QColor(46, 139, 87));
        p.drawRect(1, 6, 7, 4);
        p.drawRect(6, 1, 4, 9);
        break;
    case 2: // equipment: a vessel
        outlined(p, QColor(255, 165, 0));
        p.drawRoundedRect(3, 1, 6, 10, 3, 3);
        break;
    case 3: // structure: two columns and a beam
        outlined(p, QColor(160, 82, 45));
        p.drawRect(1, 1, 10, 3);
        p.drawRect(2, 4, 2, 7);
        p.drawRect(8, 4, 2, 7);
        break;
    case 4: // collection: a stack of things
        outlined(p, QColor(218, 165, 32));
        p.drawRect(1, 6, 5, 5);
        p.drawRect(6, 6, 5, 5);
        p.drawRect(3, 1, 5, 5);
        break;
    default:
        outlined(p, grey);
        p.drawRect(2, 2, 8, 8);
        p.drawLine(2, 10, 10, 2);
        break;
    }
}

// dark and light are used by the model-object pictures, from the dished end to the mesh. The
// others have fixed colours, so their sets look the same in each palette. The switch has no
// default, which lets a compiler warn when a new Picture has no case.
void drawPicture(QPainter& p, Picture picture, const QColor& dark, const QColor& light)
{
    switch (picture) {
    case PictureQuestionMark:
        p.setPen(QPen(black, 2));
        p.drawPolyline(QPolygon(QList<QPoint> { { 3, 3 }, { 4, 1 }, { 8, 1 }, { 9, 3 }, { 6, 6 }, { 6, 8 } }));
        p.drawPoint(6, 10);
        break;
    case PictureDishedEnd:
        outlined(p, light);
        // The chord takes the upper half of an ellipse 14 high whose top is at y = 3, so its flat
        // side lies at y = 10, where the dark line is then drawn.
        p.drawChord(1, 3, 10, 14, 0, 180 * 16);
        p.setPen(QPen(dark, 1));
        p.drawLine(1, 10, 10, 10);
        break;
    case PictureCone:
        drawPolygon(p, { { 1, 10 }, { 6, 1 }, { 10, 10 } }, light);
        outlined(p, dark);
        p.drawEllipse(1, 8, 9, 3);
        break;
    case PictureSphere:
        outlined(p, light);
        p.drawEllipse(1, 1, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        p.drawEllipse(5, 5, 5, 5);
        break;
    case PictureFlange:
        outlined(p, light);
        p.drawRect(1, 4, 10, 4);
        outlined(p, dark);
        p.drawRect(4, 1, 3, 10);
        break;
    case PictureBend: {
        QPainterPath path;
        path.moveTo(1, 11);
        // The outer arc runs clockwise from (1, 11) to (11, 1). The inner one comes back
        // counter-clockwise from (11, 6) to (6, 11). Both are centred on (11, 11), with radii 10
        // and 5, so the closed path is a quarter ring of even width 5.
        path.arcTo(QRectF(1, 1, 20, 20), 180, -90);
        path.lineTo(11, 6);
        path.arcTo(QRectF(6, 6, 10, 10), 90, 90);
        path.closeSubpath();
        outlined(p, light);
        p.drawPath(path.translated(0, 0));
        break;
    }
    case PicturePipe:
        outlined(p, light);
        p.drawRect(1, 3, 9, 6);
        outlined(p, dark);
        p.drawEllipse(7, 3, 4, 6);
        break;
    case PicturePlane:
    case PicturePlaneMarked:
        drawPolygon(p, { { 0, 9 }, { 4, 2 }, { 11, 2 }, { 7, 9 } }, light);
        p.setPen(QPen(dark, 1));
        p.drawLine(2, 6, 9, 6);
        // Both plane pictures share the drawing above; the marked one adds a black square in the
        // middle.
        if (picture == PicturePlaneMarked) {
            p.setPen(Qt::NoPen);
            p.setBrush(black);
            p.drawRect(4, 4, 3, 3);
        }
        break;
    case PictureCSection:
        drawPolygon(p, { { 2, 1 }, { 10, 1 }, { 10, 4 }, { 5, 4 }, { 5, 7 }, { 10, 7 }, { 10, 10 }, { 2, 10 } }, light);
        break;
    case PictureISection:
        drawPolygon(p,
            { { 1, 1 }, { 10, 1 }, { 10, 3 }, { 7, 3 }, { 7, 8 }, { 10, 8 }, { 10, 10 }, { 1, 10 }, { 1, 8 }, { 4, 8 },
                { 4, 3 }, { 1, 3 } },
            light);
        break;
    case PictureLSection:
        drawPolygon(p, { { 2, 1 }, { 5, 1 }, { 5, 7 }, { 10, 7 }, { 10, 10 }, { 2, 10 } }, light);
        break;
    case PictureTSection:
        drawPolygon(p, { { 1, 1 }, { 10, 1 }, { 10, 4 }, { 7, 4 }, { 7, 10 }, { 4, 10 }, { 4, 4 }, { 1, 4 } }, light);
        break;
    case PictureSquareSection:
        outlined(p, light);
        p.drawRect(1, 1, 9, 9);
        // The hollow of the section is painted white, whatever the background of the list.
        outlined(p, white);
        p.drawRect(4, 4, 3, 3);
        break;
    case PictureProfile:
        drawPolygon(p, { { 1, 10 }, { 1, 4 }, { 4, 1 }, { 7, 4 }, { 10, 1 }, { 10, 10 } }, light);
        break;
    case PictureMesh:
        outlined(p, light);
        p.drawPolygon(QPolygon(QList<QPoint> { { 1, 10 }, { 6, 1 }, { 10, 10 } }));
        p.setPen(QPen(dark, 1));
        p.drawLine(3, 6, 8, 6);
        p.drawLine(3, 6, 6, 10);
        p.drawLine(8, 6, 6, 10);
        break;
    case PictureBlueStar:
        drawPolygon(p,
            { { 6, 0 }, { 7, 4 }, { 11, 4 }, { 8, 7 }, { 9, 11 }, { 6, 9 }, { 3, 11 }, { 4, 7 }, { 1, 4 }, { 5, 4 } },
            QColor(0, 0, 255));
        break;
    case PictureGreySquare:
        outlined(p, grey);
        p.drawRect(2, 2, 8, 8);
        break;
    case PictureGreySquareOutline:
        p.setPen(QPen(darkGrey, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(2, 2, 8, 8);
        break;
    case PictureGreyTriangle:
        drawPolygon(p, { { 2, 1 }, { 10, 6 }, { 2, 11 } }, grey);
        break;
    case PictureCloud:
        outlined(p, white);
        p.drawEllipse(0, 4, 6, 6);
        p.drawEllipse(6, 4, 6, 6);
        p.drawEllipse(3, 1, 6, 7);
        // The brush is still the white of the three outlined ellipses. This rectangle without a
        // pen wipes out the outlines where they cross inside the cloud.
        p.setPen(Qt::NoPen);
        p.drawRect(2, 6, 8, 3);
        break;
    case PictureGroupNone:
    case PictureGroupPipework:
    case PictureGroupEquipment:
    case PictureGroupStructure:
    case PictureGroupCollection:
        // This subtraction needs the five group pictures to stay consecutive in the enum and in
        // the order of the group kinds; groupPicture does the reverse sum.
        drawGroup(p, picture - PictureGroupNone);
        break;
    case PicturePipeFlow:
        outlined(p, QColor(100, 149, 237));
        p.drawRect(1, 3, 10, 6);
        drawPolygon(p, { { 3, 4 }, { 9, 6 }, { 3, 8 } }, black);
        break;
    case PictureGlobe:
        outlined(p, QColor(0, 0, 255));
        p.drawEllipse(1, 1, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 160, 0));
        p.drawEllipse(3, 2, 4, 4);
        p.drawEllipse(6, 6, 4, 3);
        break;
    case PictureScan:
        outlined(p, white);
        p.drawRect(1, 1, 9, 9);
        p.setPen(QPen(black, 1));
        p.drawLine(6, 6, 2, 2);
        p.drawLine(6, 6, 10, 3);
        p.drawLine(6, 6, 4, 10);
        p.drawLine(6, 6, 10, 9);
        break;
    case PictureWhiteSquare:
        p.setPen(QPen(grey, 1));
        p.setBrush(white);
        p.drawRect(1, 1, 9, 9);
        break;
    case PictureScanDocument:
        p.setPen(QPen(QColor(0, 0, 139), 1));
        p.setBrush(QColor(0, 0, 255));
        p.drawRect(1, 1, 9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 0, 0));
        p.drawEllipse(4, 4, 4, 4);
        break;
    case PicturePicture:
        p.setPen(QPen(QColor(139, 69, 19), 1));
        p.setBrush(QColor(0, 255, 255));
        p.drawRect(1, 1, 9, 9);
        drawPolygon(p, { { 2, 10 }, { 5, 5 }, { 9, 10 } }, QColor(0, 160, 0));
        break;
    case PicturePlan:
        p.setPen(QPen(QColor(0, 0, 255), 1));
        p.setBrush(white);
        p.drawRect(1, 1, 9, 9);
        p.setPen(QPen(QColor(255, 0, 0), 1));
        p.drawLine(1, 5, 10, 5);
        p.setPen(QPen(QColor(0, 160, 0), 1));
        p.drawLine(5, 1, 5, 10);
        break;
    case PictureAnnotation1:
        drawPolygon(p, { { 1, 1 }, { 10, 1 }, { 10, 7 }, { 5, 7 }, { 2, 10 }, { 3, 7 }, { 1, 7 } }, QColor(100, 149, 237));
        break;
    case PictureAnnotation2:
        drawPolygon(p, { { 1, 1 }, { 10, 1 }, { 10, 7 }, { 5, 7 }, { 2, 10 }, { 3, 7 }, { 1, 7 } }, QColor(0, 0, 255));
        break;
    case PictureCategory:
        drawPolygon(p, { { 1, 3 }, { 4, 3 }, { 5, 2 }, { 10, 2 }, { 10, 10 }, { 1, 10 } }, QColor(100, 149, 237));
        break;
    case PictureTarget114:
        drawTarget(p, white, black, false);
        break;
    case PictureTarget115:
        drawTarget(p, black, white, false);
        break;
    case PictureTarget116:
        drawTarget(p, QColor(200, 200, 200), darkGrey, false);
        break;
    case PictureTarget120:
        drawTarget(p, white, black, true);
        break;
    case PictureTarget126:
        drawTarget(p, QColor(220, 220, 220), black, true);
        break;
    case PictureTarget128:
        drawTarget(p, white, QColor(0, 160, 0), false);
        break;
    case PictureFlagRed:
        drawFlag(p, QColor(255, 0, 0));
        break;
    case PictureFlagBlue:
        drawFlag(p, QColor(0, 0, 255));
        break;
    case PictureFlagOlive:
        drawFlag(p, QColor(128, 128, 0));
        break;
    case PictureFlagGreen:
        drawFlag(p, QColor(0, 160, 0));
        break;
    case PictureFlagBlack:
        drawFlag(p, black);
        break;
    case PictureSurveyRed:
        drawSurvey(p, "Survey Red 12 n p.png", QColor(255, 0, 0), false);
        break;
    case PictureSurveyBlue:
        drawSurvey(p, "Survey Blue 12 n p.png", QColor(0, 0, 255), false);
        break;
    case PictureSurveyLightBlue:
        // Uses the same image as the blue survey, lightened while drawing. The light colour given
        // here serves the drawn fallback.
        drawSurvey(p, "Survey Blue 12 n p.png", QColor(135, 206, 250), true);
        break;
    case PicturePointRed:
        drawPoint(p, QColor(255, 182, 193), QColor(255, 0, 0));
        break;
    case PicturePointBlue:
        drawPoint(p, QColor(100, 149, 237), QColor(0, 0, 255));
        break;
    case PictureTransparent:
    case PictureCount:
        // Nothing is drawn, so the icon is a plain square of the background. PictureCount is the
        // end mark of the enum, not a picture.
        break;
    }
}

// Draws in the same 12-pixel coordinates as a base icon; createModifiedPixmap places the result in
// the right half of a wide one.
void drawOverlay(QPainter& p, Overlay overlay)
{
    switch (overlay) {
    case Overlay::Hidden: // a closed eye
        p.setPen(QPen(darkGrey, 1));
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(1, 3, 10, 6);
        p.setPen(QPen(black, 1));
        p.drawLine(1, 10, 10, 2);
        break;
    case Overlay::Tick:
        p.setPen(QPen(QColor(255, 0, 0), 2));
        p.drawPolyline(QPolygon(QList<QPoint> { { 1, 6 }, { 4, 9 }, { 10, 2 } }));
        break;
    case Overlay::Cross:
        p.setPen(QPen(black, 2));
        p.drawLine(2, 2, 9, 9);
        p.drawLine(2, 9, 9, 2);
        break;
    case Overlay::Exclamation:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 0, 0));
        p.drawRect(5, 1, 2, 7);
        p.drawRect(5, 9, 2, 2);
        break;
    }
}

// Paints into a QImage and converts it at the end. The painter is ended explicitly because it must
// let go of the image before the image is turned into a pixmap.
template <class Draw> QPixmap backed(const QColor& background, Draw draw)
{
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return QPixmap::fromImage(image);
}

void paletteColours(Palette palette, QColor& dark, QColor& light)
{
    // Any palette but Green gets the blues, so the Fixed and Blue sets of a picture come out
    // identical.
    if (palette == Palette::Green) {
        dark = QColor(34, 139, 34); // forest green
        light = QColor(60, 179, 113); // medium sea green
    } else {
        dark = QColor(0, 0, 255);
        light = QColor(100, 149, 237); // cornflower blue
    }
}

} // namespace

// Sets lie picture by picture with the palettes side by side: PictureCone (2) in Blue (2) is 2 * 3
// + 2 = 8. Inserting a picture in the enum shifts the index of those after it, so an index holds
// good for one order of the enum.
int setIndex(Picture picture, Palette palette) { return int(picture) * paletteCount + int(palette); }

// Works from its arguments without the store, so it can be called before setupPixmaps.
QPixmap makeBackedPixmap(Picture picture, Palette palette, const QColor& background)
{
    QColor dark, light;
    paletteColours(palette, dark, light);
    return backed(background, [&](QPainter& p) { drawPicture(p, picture, dark, light); });
}

bool createModifiedPixmap(const QPixmap* base, int variant, QPixmap& out)
{
    if (!base) {
        logStream() << "EntityListViewItem::createModifiedPixmap ==> basePixmap is NULL ptr !!" << std::endl;
        return false;
    }
    // Variants 0 and 5 carry no state mark and keep the single width; the others need a second
    // square for the mark.
    const bool wide = variant != 0 && variant != 5;
    QImage image(wide ? 2 * s : s, s, QImage::Format_ARGB32_Premultiplied);
    // This is the store's background, not one passed in: white until setupPixmaps has recorded the
    // list's own colour. It should match the background that base was painted on, or the two
    // halves of a wide icon differ.
    image.fill(store().background);
    if (image.isNull()) {
        logStream() << "EntityListViewItem::createModifiedPixmap 1 ==> modifiedPixmap is NULL !!" << std::endl;
        return false;
    }
    QPainter p(&image);
    p.drawPixmap(0, 0, *base);
    // The frame goes round the full width, while the diagonal stays within the base icon on the
    // left.
    if (variant >= 5) {
        p.setPen(QPen(QColor(255, 0, 0), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(0, 0, image.width() - 1, s - 1);
        p.drawLine(0, s - 1, s - 1, 0);
    }
    static const Overlay overlays[] = { Overlay::Hidden, Overlay::Tick, Overlay::Cross, Overlay::Exclamation };
    // The remainder picks the mark and the range picks the crossing out. Variant 7 is wide, gets
    // the red lines since 7 >= 5, and 7 % 5 = 2 takes overlays[1], the tick. A remainder of 0
    // means no mark, hence the - 1 in the index.
    const int state = variant % 5;
    if (state > 0) {
        const QPixmap overlay = backed(store().background, [&](QPainter& q) { drawOverlay(q, overlays[state - 1]); });
        // The mark brings its own background square and is drawn after the red lines, so it covers
        // what they left in the right half.
        p.drawPixmap(s, 0, overlay);
    }
    p.end();
    out = QPixmap::fromImage(image);
    if (out.isNull()) {
        logStream() << "EntityListViewItem::createModifiedPixmap 3 ==> modifiedPixmap is NULL !!" << std::endl;
        return false;
    }
    return true;
}

namespace {
// Fills the ten variants of one set in order; stops at the first failure,
// leaving that variant empty.
bool buildIconVariants(const QPixmap& base, std::array<QPixmap, variantCount>& set)
{
    for (int v = 0; v < variantCount; ++v)
        if (!createModifiedPixmap(&base, v, set[v]))
            return false;
    return true;
}
} // namespace

bool setupPixmaps(const QColor& background)
{
    Store& icons = store();
    // While the sets exist a call changes nothing, even with another background. To redraw them in
    // a new colour, call deletePixmaps first.
    if (icons.ready)
        return true;
    // Must be stored before the loop, because createModifiedPixmap reads it from the store for
    // each variant.
    icons.background = background;
    // The vector gets its full size at once and does not grow afterwards, so pointers to its
    // pixmaps hold until deletePixmaps.
    icons.sets.assign(std::size_t(PictureCount) * paletteCount, {});
    bool complete = true;
    for (int picture = 0; picture < PictureCount; ++picture)
        for (int palette = 0; palette < paletteCount; ++palette) {
            const QPixmap base = makeBackedPixmap(Picture(picture), Palette(palette), background);
            // A failure is noted but the loop goes on, so one bad set does not cost the others.
            if (!buildIconVariants(base, icons.sets[setIndex(Picture(picture), Palette(palette))]))
                complete = false;
        }
    // Set even when some variants failed; iconVariant then returns those as empty pixmaps rather
    // than a null pointer.
    icons.ready = true;
    if (!complete)
        logStream() << "GenericListView::setupPixmaps ==> problems setting up pixmaps !!" << std::endl;
    return complete;
}

bool pixmapsReady() { return store().ready; }

// Pointers obtained from iconVariant dangle after this, so items holding them must be given new
// ones once the sets are drawn again.
void deletePixmaps()
{
    Store& icons = store();
    icons.sets.clear();
    icons.ready = false;
}

const QPixmap* iconVariant(int set, int variant)
{
    Store& icons = store();
    // With no sets drawn, or an index out of range, the caller gets null and has to be ready for
    // it.
    if (!icons.ready || set < 0 || set >= int(icons.sets.size()) || variant < 0 || variant >= variantCount)
        return nullptr;
    return &icons.sets[set][variant];
}

void createTrafficLights()
{
    Store& icons = store();
    if (icons.lightsReady)
        return;
    static const QColor colours[3] = { QColor(0, 200, 0), QColor(255, 215, 0), QColor(230, 0, 0) };
    for (int set = 0; set < 2; ++set)
        for (int state = 0; state < 3; ++state) {
            QImage image(lightSize, lightSize, QImage::Format_ARGB32_Premultiplied);
            // The lights have a transparent ground, unlike the icons, so they do not depend on the
            // list's background and need no redrawing when it changes.
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(black, 1));
            p.setBrush(colours[state]);
            // The first light is round, the second square, so the two read
            // apart at a glance.
            if (set == 0)
                p.drawEllipse(2, 2, 11, 11);
            else
                p.drawRoundedRect(2, 2, 11, 11, 2, 2);
            p.end();
            icons.lights[set][state] = QPixmap::fromImage(image);
        }
    icons.lightsReady = true;
}

const QPixmap* trafficLight(int set, int state)
{
    // Sets count from 1 and states from 0, so set 2, state 1 is lights[1][1], the yellow square.
    // The check comes before any drawing, and the pointer stays good because the lights are not
    // dropped.
    if (set < 1 || set > 2 || state < 0 || state > 2)
        return nullptr;
    createTrafficLights();
    return &store().lights[set - 1][state];
}

Picture groupPicture(int groupKind)
{
    // Kind 3 gives PictureGroupStructure, three places after PictureGroupNone. The range check
    // keeps other numbers from landing on an unrelated picture.
    return (groupKind >= 0 && groupKind <= 4) ? Picture(PictureGroupNone + groupKind) : PictureGreySquare;
}

} // namespace ItemIcons
