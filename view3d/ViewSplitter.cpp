/*
 * Turns a drag of the splitter handle into a preview of the pane sizes. The handle notes where it
 * was pressed, converts each move to a legal splitter position and hands it to setRubberband,
 * which draws the band and informs the view.
 */
#include "view3d/ViewSplitter.h"

#include "view3d/OglClass.h"

#include <QMouseEvent>

ViewSplitter::ViewSplitter(QWidget* parent, OglClass* view_)
    : QSplitter(Qt::Vertical, parent)
    , view(view_)
{
    // The handle's own move code runs only without opaque resizing.
    setOpaqueResize(false);
}

QSplitterHandle* ViewSplitter::createHandle() { return new ViewSplitterHandle(orientation(), this); }

void ViewSplitter::setRubberband(int position)
{
    setRubberBand(position);
    if (position < 0 || !view)
        return;
    const QList<int> panes = sizes();
    if (panes.size() < 2)
        return;
    // The sum of the two panes stays fixed: with 300 and 200, position 350 announces 350 and 150.
    view->splitterMoved(position, panes[0] + panes[1] - position);
}

ViewSplitterHandle::ViewSplitterHandle(Qt::Orientation orientation, ViewSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
}

namespace {

int along(Qt::Orientation orientation, const QPoint& p) { return orientation == Qt::Horizontal ? p.x() : p.y(); }

} // namespace

void ViewSplitterHandle::mousePressEvent(QMouseEvent* event)
{
    QSplitterHandle::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        pressOffset = along(orientation(), event->position().toPoint());
        dragging = true;
    }
}

void ViewSplitterHandle::mouseMoveEvent(QMouseEvent* event)
{
    auto* owner = static_cast<ViewSplitter*>(splitter());
    if (!dragging || opaqueResize() || !(event->buttons() & Qt::LeftButton)) {
        QSplitterHandle::mouseMoveEvent(event);
        return;
    }
    const int index = owner->indexOf(this);
    // Subtracting the press offset keeps the grabbed spot of the handle under the mouse.
    const int wanted = along(orientation(), owner->mapFromGlobal(event->globalPosition().toPoint())) - pressOffset;
    owner->setRubberband(owner->closestLegalPosition(wanted, index));
}

void ViewSplitterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    dragging = false;
    QSplitterHandle::mouseReleaseEvent(event);
}
