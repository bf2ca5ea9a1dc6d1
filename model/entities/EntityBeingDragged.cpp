#include "model/entities/EntityBeingDragged.h"

#include "math/Trace.h"
#include "model/entities/GenericListView.h"

#include <QDrag>
#include <QMimeData>

namespace {
EntityBeingDragged::DragRunner installedRunner = nullptr;
int runningDrags = 0;
} // namespace

EntityBeingDragged::EntityBeingDragged(EntityListViewItem* draggedItem, GenericListView* sourceList)
    : source(sourceList)
    , item(draggedItem)
{
    if (listViewDebug)
        logStream() << "EntityBeingDragged::EntityBeingDragged ==> sourceListView, draggedItem = "
                    << static_cast<const void*>(source) << ", " << static_cast<const void*>(item) << std::endl;
}

void EntityBeingDragged::dragCopyOrMove(bool move)
{
    GenericListView* list = source;
    if (!list)
        return;
    // What travels is the records; the text only tells the lists that a
    // drag of items arrives.
    auto* data = new QMimeData;
    data->setText(QString());
    auto* drag = new QDrag(list);
    drag->setMimeData(data);
    // The drop may discard this record: nothing below may touch it.
    runDrag(drag, move ? Qt::MoveAction : Qt::CopyAction);
}

void EntityBeingDragged::setDragRunner(DragRunner runner) { installedRunner = runner; }

bool EntityBeingDragged::dragRunning() { return runningDrags > 0; }

Qt::DropAction EntityBeingDragged::runDrag(QDrag* drag, Qt::DropAction action)
{
    ++runningDrags;
    Qt::DropAction result = Qt::IgnoreAction;
    if (installedRunner) {
        result = installedRunner(drag, action);
        drag->deleteLater();
    } else {
        result = drag->exec(action, action);
    }
    --runningDrags;
    return result;
}
