/*
 * Shows a dialog in which the user picks an object's colour from a standard palette or an editable
 * custom one, both painted with OpenGL. The two palettes share one index range, standard entries
 * first and custom entries after them. A click in a palette becomes such an index and goes to
 * setColour, which copies the entry to the current colour and has all three views repainted.
 * colourPalettePromptBox makes the dialog when there is none, presets it from the request, runs it
 * and writes the current colour back when the user accepts.
 */
#include "options/ColourPalettePopUp.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "options/CustomColourPopUp.h"
#include "options/PromptBox.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <GL/gl.h>

#include <cmath>
#include <new>

// Red, green and blue from 0 to 255, ten colours a row in seven rows; setPalette scales them to
// 0..1. The last row, from entry 60 on, also fills the custom palette at the start.
const float standardPaletteColours[70 * 3] = {
    255, 0,   0,   129, 0,   0,   79,  0,   0,   189, 46,  0,   104, 25,  0,   255, 127, 0,   129, 64,  0,
    79,  39,  0,   189, 141, 0,   104, 78,  0,   //
    255, 255, 0,   129, 129, 0,   79,  79,  0,   141, 189, 0,   78,  104, 0,   127, 255, 0,   64,  129, 0,
    39,  79,  0,   46,  189, 0,   25,  104, 0,   //
    0,   255, 0,   0,   129, 0,   0,   79,  0,   0,   189, 46,  0,   104, 25,  0,   255, 127, 0,   129, 64,
    0,   79,  39,  0,   189, 141, 0,   104, 78,  //
    0,   255, 255, 0,   129, 129, 0,   79,  79,  0,   141, 189, 0,   78,  104, 0,   127, 255, 0,   64,  129,
    0,   39,  79,  0,   46,  189, 0,   25,  104, //
    0,   0,   255, 0,   0,   129, 0,   0,   79,  46,  0,   189, 25,  0,   104, 127, 0,   255, 64,  0,   129,
    39,  0,   79,  141, 0,   189, 78,  0,   104, //
    255, 0,   255, 129, 0,   129, 79,  0,   79,  189, 0,   141, 104, 0,   78,  255, 0,   127, 129, 0,   64,
    79,  0,   39,  189, 0,   46,  104, 0,   25,  //
    255, 0,   0,   0,   255, 0,   0,   0,   255, 255, 255, 255, 190, 190, 190, 130, 130, 130, 105, 105, 105,
    80,  80,  80,  51,  51,  51,  0,   0,   0,
};

namespace {

constexpr float paletteComponentScale = 0.003921569f; // 1/255
// The largest distance between two colours of the unit cube.
constexpr float paletteLargestDistance = 1.7320508f;

// Kept after the dialog closes, so an edited custom palette lasts from one prompt to the next.
ColourPalettePopUp* colourPaletteSingleton = nullptr;

} // namespace

// ---- views ----

ColourPaletteView::ColourPaletteView(ColourPalettePopUp* owner, Kind viewKind, QWidget* parent)
    : QOpenGLWidget(parent), dialog(owner), kind(viewKind)
{
    if (kind != selectionStrip)
        setCursor(Qt::CrossCursor);
}

void ColourPaletteView::paintGL()
{
    dialog->drawPalette(kind, width(), height());
}

void ColourPaletteView::mousePressEvent(QMouseEvent* event)
{
    if (kind == standardPalette)
        dialog->standardPaletteSelect(event->position().toPoint());
    else if (kind == customPalette)
        dialog->customPaletteSelect(event->position().toPoint());
}

void ColourPaletteView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends an ordinary press before the double-click, so the entry under the pointer is
    // already selected when the edit starts.
    if (kind == customPalette)
        dialog->customPaletteEdit(event->position().toPoint());
}

// ---- dialog ----

ColourPalettePopUp::ColourPalettePopUp(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setObjectName(QString::fromLatin1(name ? name : "ColourPalettePopUp"));
    setModal(modal);
    setWindowTitle(tr("object Colour"));
    resize(320, 420);
    setMaximumSize(320, 420);
    setSizeGripEnabled(false);

    auto* standardGroup = new QGroupBox(tr("Standard Palette"), this);
    standardGroup->setToolTip(tr("Single-click to select a colour for this object."));
    auto* grid = new QGridLayout(standardGroup);
    grid->setSpacing(2);
    for (int c = 0; c < 10; ++c) {
        auto* label = new QLabel(QString(QChar('A' + c)), standardGroup);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, 0, c + 1);
    }
    for (int r = 0; r < 7; ++r) {
        auto* label = new QLabel(QString::number(r + 1), standardGroup);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, r + 1, 0);
    }
    standardView = new ColourPaletteView(this, ColourPaletteView::standardPalette, standardGroup);
    standardView->setObjectName(QStringLiteral("colPalStandardOGL"));
    grid->addWidget(standardView, 1, 1, 7, 10);

    auto* customGroup = new QGroupBox(tr("Custom Palette"), this);
    customGroup->setFixedSize(300, 65);
    customGroup->setToolTip(
        tr("Single-click to select a colour for this object. Double-click to customize the palette colour."));
    auto* customLayout = new QVBoxLayout(customGroup);
    customView = new ColourPaletteView(this, ColourPaletteView::customPalette, customGroup);
    customView->setObjectName(QStringLiteral("colPalCustomOGL"));
    customLayout->addWidget(customView);

    selectionView = new ColourPaletteView(this, ColourPaletteView::selectionStrip, this);
    selectionView->setObjectName(QStringLiteral("colPalSelectionOGL"));
    selectionView->setFixedSize(300, 50);

    okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(standardGroup, 1);
    layout->addWidget(customGroup);
    layout->addWidget(selectionView);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    setStandardPalette(70, standardPaletteColours, 7);
    setCustomPalette(10, standardPaletteColours + 60 * 3, 1);
}

ColourPalettePopUp::~ColourPalettePopUp()
{
    // The main window is the parent and deletes the dialog with itself. Clearing the pointer lets
    // a later prompt make a new dialog instead of using a deleted one.
    if (colourPaletteSingleton == this)
        colourPaletteSingleton = nullptr;
}

// rgb holds count triples of 0..255, row by row, and count must be a multiple of rows: 70 colours
// in 7 rows give 10 columns. On false the palette is unchanged; where names the calling method in
// the log line.
bool ColourPalettePopUp::setPalette(Palette& palette, int count, const float* rgb, int rows, const char* where)
{
    if (!rgb || rows < 1 || count < 1 || count % rows != 0 || count / rows < 1) {
        logStream() << "ColourPalettePopUp::" << where << "() ==> Invalid palette specifications!!" << std::endl;
        return false;
    }
    std::vector<float> colours(static_cast<std::size_t>(count) * 3);
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = rgb[i] * paletteComponentScale;
    palette.colours.swap(colours);
    palette.count = count;
    palette.rows = rows;
    palette.columns = count / rows;
    return true;
}

void ColourPalettePopUp::setStandardPalette(int count, const float* rgb, int rows)
{
    if (setPalette(standard, count, rgb, rows, "setStandardPalette"))
        standardCount = standard.count;
}

void ColourPalettePopUp::setCustomPalette(int count, const float* rgb, int rows)
{
    if (setPalette(custom, count, rgb, rows, "setCustomPalette")) {
        customCount = custom.count;
        // Moves the selection to the first standard entry, as the old index may not fit the new
        // palette; current keeps its colour until the next setColour.
        selectedIndex = 0;
    }
}

// With 70 standard and 10 custom entries, index 73 is custom entry 3, whose red is at float 9. The
// pointer leads into the palette's own storage, so it must not be kept across a setPalette on that
// palette.
const float* ColourPalettePopUp::entryColour(int index) const
{
    if (index >= 0 && index < standardCount)
        return &standard.colours[static_cast<std::size_t>(index) * 3];
    if (index >= standardCount && index < standardCount + customCount)
        return &custom.colours[static_cast<std::size_t>(index - standardCount) * 3];
    return nullptr;
}

void ColourPalettePopUp::setColour(int index)
{
    const float* colour = entryColour(index);
    if (!colour) {
        logStream() << "ColourPalettePopUp::setColour() ==> Invalid palette index!!" << std::endl;
        return;
    }
    selectedIndex = index;
    for (int c = 0; c < 3; ++c)
        current[c] = colour[c];
    redrawStandard();
    redrawCustom();
    redrawSelection();
}

// Selects the entry nearest to the colour by straight distance in the RGB cube, so current becomes
// a palette colour and not the one given: with the palettes set at the start, 0.5 0.5 0.5 lands on
// index 65, the grey 130, which is about 0.51. Returns 0, or, with the selection unchanged, 1 for
// a standard and 2 for a custom entry that lies too far away.
int ColourPalettePopUp::setColour(float r, float g, float b)
{
    int best = 0;
    float bestDistance = paletteLargestDistance;
    for (int i = 0; i < standardCount + customCount; ++i) {
        const float* colour = entryColour(i);
        const float dr = colour[0] - r;
        const float dg = colour[1] - g;
        const float db = colour[2] - b;
        const float distance = std::sqrt(dr * dr + dg * dg + db * db);
        // Two colours with all components in 0..1 cannot be farther apart than this, so a larger
        // distance shows that one of them is out of range.
        if (distance > paletteLargestDistance) {
            logStream() << "ColourPalettePopUp::setColour(float, float, float) ==> invalid colour displacement !!"
                        << std::endl;
            return i < standardCount ? 1 : 2;
        }
        // Strictly nearer only: of equal entries the earlier one, so a
        // standard colour wins over an equal custom one.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    setColour(best);
    return 0;
}

int ColourPalettePopUp::setObjectColour(ColourRequest& request)
{
    float r = request.r;
    float g = request.g;
    float b = request.b;
    // Written as a negation so that NaN, for which both comparisons are false, counts as outside
    // too.
    auto outside = [](float v) { return !(v >= 0.0f && v <= 1.0f); };
    if (outside(r) || outside(g) || outside(b)) {
        showStatusMessage(formatMessage("INVALID colour = %f %f %f (resetting to 0.5 0.5 0.5)", r, g, b));
        r = g = b = 0.5f;
    }
    setColour(r, g, b);
    setWindowTitle(tr("Object Colour (%1)").arg(QString::fromStdString(request.name)));
    return 0;
}

void ColourPalettePopUp::redrawStandard()
{
    standardView->update();
}

void ColourPalettePopUp::redrawCustom()
{
    customView->update();
}

void ColourPalettePopUp::redrawSelection()
{
    selectionView->update();
}

// Scales a position in the view to a cell, with row 0 at the top: in a view of 200 by 140 with 10
// columns and 7 rows, the point (45, 130) gives column 2, row 6 and index 62. The index counts
// within this palette; for the custom one the caller adds standardCount.
int ColourPalettePopUp::paletteIndexAt(const Palette& palette, const QWidget* view, const QPoint& p) const
{
    const int width = std::max(1, view->width());
    const int height = std::max(1, view->height());
    int column = static_cast<int>(static_cast<long long>(p.x()) * palette.columns / width);
    int row = static_cast<int>(static_cast<long long>(p.y()) * palette.rows / height);
    // Points on or beyond an edge go to the nearest cell, so the index fits the palette.
    column = std::clamp(column, 0, palette.columns - 1);
    row = std::clamp(row, 0, palette.rows - 1);
    return row * palette.columns + column;
}

void ColourPalettePopUp::standardPaletteSelect(const QPoint& p)
{
    setColour(paletteIndexAt(standard, standardView, p));
}

void ColourPalettePopUp::customPaletteSelect(const QPoint& p)
{
    setColour(standardCount + paletteIndexAt(custom, customView, p));
}

void ColourPalettePopUp::customPaletteEdit(const QPoint&)
{
    // The selection and not the point decides what is edited, and a selected standard entry cannot
    // be changed.
    if (selectedIndex < standardCount || selectedIndex >= standardCount + customCount)
        return;
    // The box works on a copy, so the palette entry stays as it is unless the box returns 0.
    float rgb[3] = {current[0], current[1], current[2]};
    if (customColourPromptBox(this, rgb) != 0)
        return;
    float* entry = &custom.colours[static_cast<std::size_t>(selectedIndex - standardCount) * 3];
    for (int c = 0; c < 3; ++c)
        entry[c] = rgb[c];
    setColour(selectedIndex);
}

void ColourPalettePopUp::drawPalette(ColourPaletteView::Kind kind, int width, int height)
{
    if (kind == ColourPaletteView::selectionStrip) {
        glClearColor(current[0], current[1], current[2], 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    Palette& palette = kind == ColourPaletteView::standardPalette ? standard : custom;
    const int first = kind == ColourPaletteView::standardPalette ? 0 : standardCount;
    palette.viewSize[0] = static_cast<std::uint16_t>(width);
    palette.viewSize[1] = static_cast<std::uint16_t>(height);
    // The widget's framebuffer is in device pixels.
    const qreal ratio = (kind == ColourPaletteView::standardPalette ? standardView : customView)->devicePixelRatioF();
    glViewport(0, 0, static_cast<GLsizei>(width * ratio), static_cast<GLsizei>(height * ratio));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per cell with the origin at the bottom left, while the palette counts its rows from
    // the top. Hence the flip of r below: with 7 rows, row 0 is drawn at y 6.
    glOrtho(0, palette.columns, 0, palette.rows, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int r = 0; r < palette.rows; ++r)
        for (int c = 0; c < palette.columns; ++c) {
            const float* colour = &palette.colours[static_cast<std::size_t>(r * palette.columns + c) * 3];
            const float y = static_cast<float>(palette.rows - 1 - r);
            glColor3f(colour[0], colour[1], colour[2]);
            glRectf(static_cast<float>(c), y, static_cast<float>(c + 1), y + 1.0f);
        }
    // selectedIndex counts over both palettes, so the range test holds in one view at most. In the
    // standard view index 25 gives column 5 and row 4 from the bottom (7 - 1 - 2).
    const int selected = selectedIndex - first;
    if (selected >= 0 && selected < palette.count)
        highlightSelection(selected % palette.columns, palette.rows - 1 - selected / palette.columns);
}

void ColourPalettePopUp::highlightSelection(int column, int rowFromBottom)
{
    const float x0 = static_cast<float>(column) + 0.05f;
    const float y0 = static_cast<float>(rowFromBottom) + 0.05f;
    const float x1 = static_cast<float>(column) + 0.95f;
    const float y1 = static_cast<float>(rowFromBottom) + 0.95f;
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(1.5f);
    // The two patterns are bit complements, and the factor 4 stretches each bit to 4 pixels. The
    // white dashes fill the gaps between the black ones, so the frame shows up on light and dark
    // cells alike.
    const struct {
        float grey;
        GLushort pattern;
    } passes[2] = {{0.0f, 0xAAAA}, {1.0f, 0x5555}};
    for (const auto& pass : passes) {
        glLineStipple(4, pass.pattern);
        glColor3f(pass.grey, pass.grey, pass.grey);
        glBegin(GL_LINE_LOOP);
        glVertex2f(x0, y0);
        glVertex2f(x1, y0);
        glVertex2f(x1, y1);
        glVertex2f(x0, y1);
        glEnd();
    }
    // These settings stay with the GL context, so they are put back to the defaults for whatever
    // is drawn next.
    glDisable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);
}

// ---- prompt ----

ColourPalettePopUp* colourPaletteDialog()
{
    return colourPaletteSingleton;
}

int colourPalettePromptBox(ColourRequest& request)
{
    if (!colourPaletteSingleton) {
        colourPaletteSingleton = new (std::nothrow) ColourPalettePopUp(getMainWindow(), "quill", true);
        if (!colourPaletteSingleton) {
            reportOutOfMemory();
            logStream() << "colourPalettePromptBox" << promptOutOfMemoryLine << std::endl;
            return promptNoMemory;
        }
    }
    ColourPalettePopUp* dialog = colourPaletteSingleton;
    // Needed on each call, since a reused dialog still holds the selection of the last prompt,
    // even of a cancelled one.
    dialog->setObjectColour(request);
    // On cancel the request keeps its colour, but changes already made to custom entries stay in
    // the dialog.
    if (dialog->exec() != QDialog::Accepted)
        return promptCancelled;
    const float* colour = dialog->currentColour();
    request.r = colour[0];
    request.g = colour[1];
    request.b = colour[2];
    return promptAccepted;
}
