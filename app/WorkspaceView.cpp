/*
 * Shows a scrollable desk of fixed size on which the program's windows lie as child frames, and
 * places, tiles and raises them. Positions are in desk pixels, with the scroll bars telling which
 * part is in sight. Placing new windows rests on two remembered points, the last new window and
 * the one before it, which cascading and tiling reset. The view also owns the layout registry and
 * serves as its source for the visible area. Text dropped on the desk goes to one handler shared
 * by the whole program.
 */
#include "app/WorkspaceView.h"

#include "app/WorkspaceRegistry.h"
#include "services/BackingFrame.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {

// Null until a handler is set; dropEvent() tests for that before calling it.
SceneDropHandler sceneDropHandler = nullptr;

// The red frame drawn over the desk and the windows on it; it lets every
// mouse event through to what lies below.
class FrameOutline : public QWidget {
public:
    explicit FrameOutline(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("frameOutline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child hidden explicitly stays hidden when its parent is shown, so the frame appears
        // only when drawOutline() shows it.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QColor(Qt::red));
        // A one-pixel pen draws the right and bottom lines at x + width and y + height. For a
        // widget 100 wide the right line must lie at 99, or it would be clipped away.
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
};

} // namespace

void setSceneDropHandler(SceneDropHandler handler) { sceneDropHandler = handler; }
SceneDropHandler installedSceneDropHandler() { return sceneDropHandler; }

WorkspaceView::WorkspaceView(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("workspace"));
    backgroundWidget = new QWidget;
    backgroundWidget->setObjectName(QStringLiteral("background"));
    QPalette palette = backgroundWidget->palette();
    palette.setBrush(QPalette::Window, QBrush(QPixmap(workspaceTileXpm)));
    backgroundWidget->setPalette(palette);
    // Without this the background would not be filled with the palette's brush, and the tile would
    // not show.
    backgroundWidget->setAutoFillBackground(true);
    backgroundWidget->resize(backgroundWidth, backgroundHeight);
    // The desk keeps its own size instead of following the viewport, which is what gives the
    // scroll bars something to scroll.
    setWidgetResizable(false);
    // The scroll area takes ownership of the desk and deletes it, along with the frames lying on
    // it.
    setWidget(backgroundWidget);
    backgroundWidget->show();
    // As a child of the desk the outline takes desk coordinates and scrolls along with the frames.
    outline = new FrameOutline(backgroundWidget);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAcceptDrops(true);
    registry = std::make_unique<WorkspaceRegistry>(this);
}

// Defined here because the unique_ptr needs the full WorkspaceRegistry type to delete it.
WorkspaceView::~WorkspaceView() = default;

void WorkspaceView::getViewGeometry(int& contentsX_, int& contentsY_, int& visibleWidth_, int& visibleHeight_,
    int& contentsWidth, int& contentsHeight) const
{
    contentsX_ = contentsX();
    contentsY_ = contentsY();
    visibleWidth_ = visibleWidth();
    visibleHeight_ = visibleHeight();
    contentsWidth = backgroundWidget->width();
    contentsHeight = backgroundWidget->height();
}

// An empty size counts as erasing. The rectangle is remembered in lastOutline in either case;
// outlineShown tells whether it is on screen.
void WorkspaceView::drawOutline(int x, int y, int w, int h, bool eraseOnly)
{
    lastOutline = QRect(x, y, w, h);
    if (eraseOnly || w <= 0 || h <= 0) {
        outlineShown = false;
        outline->hide();
        return;
    }
    outlineShown = true;
    outline->setGeometry(lastOutline);
    // Frames raised since the last call would otherwise cover the outline.
    outline->raise();
    outline->show();
    outline->update();
}

// The view keeps ownership of the registry. Its accessors act on the name given last, so callers
// with different files must register again before each use.
WorkspaceRegistry* WorkspaceView::registerFrameName(const std::string& name)
{
    registry->select(name);
    return registry.get();
}

// The scroll bar's value is the desk coordinate at the viewport's left edge.
int WorkspaceView::contentsX() const { return horizontalScrollBar()->value(); }

int WorkspaceView::contentsY() const { return verticalScrollBar()->value(); }

int WorkspaceView::visibleWidth() const { return viewport()->width(); }

int WorkspaceView::visibleHeight() const { return viewport()->height(); }

void WorkspaceView::drawFrameOutline(int x, int y, int width, int height, bool eraseOnly)
{
    drawOutline(x, y, width, height, eraseOnly);
}

QRect WorkspaceView::visibleArea() const { return QRect(contentsX(), contentsY(), visibleWidth(), visibleHeight()); }

QPoint WorkspaceView::cascadeAfter(const std::optional<QPoint>& previous, const QSize& size) const
{
    const QRect visible = visibleArea();
    // From the window before while the user still sees its corner; a window
    // that would leave the visible area starts again at its corner.
    QPoint at = visible.topLeft();
    if (previous && visible.contains(*previous))
        at = *previous + QPoint(cascadeStep, cascadeStep);
    // In an area of 800 x 600 at (0, 0), a 300 x 200 window fits at x = 500 but at 520 would reach
    // 820, so it goes back to (0, 0). A window larger than the area always lands in the corner.
    if (!visible.contains(QRect(at, size)))
        at = visible.topLeft();
    return at;
}

QPoint WorkspaceView::newWindowPosition(int fullWidth, int fullHeight)
{
    // The point before is kept so that refitNewWindow() can work out the same step again for
    // another size.
    previousNewWindow = lastNewWindow;
    lastNewWindow = cascadeAfter(previousNewWindow, QSize(fullWidth, fullHeight));
    return *lastNewWindow;
}

QPoint WorkspaceView::refitNewWindow(const QPoint& at, int fullWidth, int fullHeight)
{
    // The last new window takes its place in the cascade again, for its
    // size now; any other keeps its place while it fits.
    if (lastNewWindow == at) {
        // Reckoned from the point before the last one; starting from lastNewWindow would move the
        // window one step further at each refit.
        lastNewWindow = cascadeAfter(previousNewWindow, QSize(fullWidth, fullHeight));
        return *lastNewWindow;
    }
    const QRect visible = visibleArea();
    return visible.contains(QRect(at, QSize(fullWidth, fullHeight))) ? at : visible.topLeft();
}

// Returns a copy of the list in stacking order, lowest first, so callers may raise frames while
// going through it. The cast leaves out the outline, which is a child of the desk too. isHidden()
// is false for a frame that merely waits for its parent to be shown, so such frames count.
std::vector<BackingFrame*> WorkspaceView::openFrames() const
{
    std::vector<BackingFrame*> frames;
    for (QObject* child : backgroundWidget->children())
        if (auto* frame = qobject_cast<BackingFrame*>(child); frame && !frame->isHidden())
            frames.push_back(frame);
    return frames;
}

void WorkspaceView::cascadeFrames()
{
    // Forgetting both points makes the first frame start at the visible corner. Raising each in
    // turn keeps the stacking order, with the top frame placed last.
    lastNewWindow.reset();
    previousNewWindow.reset();
    for (BackingFrame* frame : openFrames()) {
        if (frame->isMinimised())
            continue;
        frame->move(newWindowPosition(frame->width(), frame->height()));
        frame->raise();
    }
}

void WorkspaceView::tileFrames()
{
    std::vector<BackingFrame*> frames;
    for (BackingFrame* frame : openFrames())
        if (!frame->isMinimised())
            frames.push_back(frame);
    // Also guards the divisions below, as no frames would mean no columns.
    if (frames.empty())
        return;
    const int count = static_cast<int>(frames.size());
    // Five frames give 3 columns, the root 2.24 rounded up, and (5 + 2) / 3 = 2 rows. In an area
    // of 1000 x 600 each cell is 333 x 300, and frame 4 goes to column 1, row 1, at (333, 300)
    // from the corner.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const int rows = (count + columns - 1) / columns;
    const QRect visible = visibleArea();
    const int width = visible.width() / columns;
    const int height = visible.height() / rows;
    for (int i = 0; i < count; ++i) {
        const QPoint at = visible.topLeft() + QPoint((i % columns) * width, (i / columns) * height);
        // A frame of fixed size is only moved to its cell and may reach beyond it.
        if (frames[i]->resizable)
            frames[i]->setBorder(width, height, true, at.x(), at.y());
        else
            frames[i]->move(at);
    }
    // The old points mean nothing after tiling, so the next new window starts at the visible
    // corner.
    lastNewWindow.reset();
    previousNewWindow.reset();
}

void WorkspaceView::bringForward(BackingFrame* frame)
{
    // Scrolling to a frame works only for one that lies on the desk, so a frame with another
    // parent is left alone.
    if (!frame || frame->parentWidget() != backgroundWidget)
        return;
    // Restored first, so that the scrolling goes by the geometry the frame has afterwards.
    frame->showRestored();
    ensureWidgetVisible(frame, 0, 0);
    frame->activate();
    frame->activateButton();
    frame->raise();
}

// Qt sends the later move and drop events only when the enter event was accepted.
void WorkspaceView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void WorkspaceView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void WorkspaceView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop is accepted even without a handler; the text is then discarded. The handler
    // receives it as Latin-1 bytes.
    if (sceneDropHandler)
        sceneDropHandler(event->mimeData()->text().toLatin1().toStdString());
}

// Lets code without a view draw the outline through the WorkspaceAccess interface; without a
// workspace it does nothing.
void placeFrameOnWorkspace(int x, int y, int w, int h, bool eraseOnly)
{
    if (WorkspaceAccess* workspace = getWorkspace())
        workspace->drawFrameOutline(x, y, w, h, eraseOnly);
}
