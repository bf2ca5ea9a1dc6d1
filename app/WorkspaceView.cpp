#include "app/WorkspaceView.h"

#include "app/WorkspaceRegistry.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

namespace {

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
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QColor(Qt::red));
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
    backgroundWidget->setAutoFillBackground(true);
    backgroundWidget->resize(backgroundWidth, backgroundHeight);
    setWidgetResizable(false);
    setWidget(backgroundWidget);
    backgroundWidget->show();
    outline = new FrameOutline(backgroundWidget);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAcceptDrops(true);
    registry = std::make_unique<WorkspaceRegistry>(this);
}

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
    outline->raise();
    outline->show();
    outline->update();
}

WorkspaceRegistry* WorkspaceView::registerFrameName(const std::string& name)
{
    registry->select(name);
    return registry.get();
}

int WorkspaceView::contentsX() const { return horizontalScrollBar()->value(); }

int WorkspaceView::contentsY() const { return verticalScrollBar()->value(); }

int WorkspaceView::visibleWidth() const { return viewport()->width(); }

int WorkspaceView::visibleHeight() const { return viewport()->height(); }

void WorkspaceView::drawFrameOutline(int x, int y, int width, int height, bool eraseOnly)
{
    drawOutline(x, y, width, height, eraseOnly);
}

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
    if (sceneDropHandler)
        sceneDropHandler(event->mimeData()->text().toLatin1().toStdString());
}

void placeFrameOnWorkspace(int x, int y, int w, int h, bool eraseOnly)
{
    if (WorkspaceAccess* workspace = getWorkspace())
        workspace->drawFrameOutline(x, y, w, h, eraseOnly);
}
