// Mouse, keys, drag and drop and tool tips of the list views.
#include "model/entities/GenericListView.h"

#include "math/Trace.h"
#include "model/entities/DynamicTip.h"
#include "model/entities/EntityBeingDragged.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/ListViewHooks.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/BrowserEntryBase.h"

#include <QDrag>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <iostream>

namespace {
// Relies on the Modelling Control kinds being the lowest enum values, 0 to 2. A new kind placed
// among them would change the answer.
bool isModellingKind(int kind) { return kind <= ModellingScanNodeList; }

bool isStandaloneOrTargetType(int t)
{
    return t == 104 || (t >= 106 && t <= 108) || isTargetItemType(t) || t == 128 || t == 150 || t == 151;
}

// Also false for a null node, because the cast then yields null.
bool hasBubbleWindow(RotVkNode* node)
{
    auto* scanNode = dynamic_cast<ImageNode*>(node);
    return scanNode && (scanNode->getBubbleViewer() || scanNode->getImageBubbleViewer());
}
} // namespace

// ---- mouse ----

void GenericListView::mousePressEvent(QMouseEvent* event)
{
    ListViewSharedState& shared = listViewShared();
    // Read by mouseMoveEvent, which cancels the selection when the mouse moves with a button down
    // and no drag armed.
    shared.mouseDown = true;
    const QPoint position = event->position().toPoint();
    // A middle press arms a drag of the selection and must leave the
    // selection as it is; other presses select as usual first.
    QPointer<GenericListView> self(this);
    if (event->button() != Qt::MiddleButton)
        QTreeWidget::mousePressEvent(event);
    // The selection handling above can run code that destroys this list, so no member may be
    // touched until this check has passed.
    if (!self)
        return;
    QTreeWidgetItem* item = itemAt(position);
    const int column = columnAt(position.x());
    const QPoint global = viewport()->mapToGlobal(position);
    // Comes before the menu, so that the clicked item is already current when showMenu and the
    // chosen entry use it.
    selectListItem(int(event->button()), item, global, column);
    if (self && event->button() == Qt::RightButton)
        showMenu(item, global, column);
}

// Decides by button and list kind what a press on an item means. A press on empty space returns at
// once, so it neither changes the current item nor arms a drag.
void GenericListView::selectListItem(int button, QTreeWidgetItem* raw, const QPoint& /*point*/, int /*column*/)
{
    auto* item = dynamic_cast<EntityListViewItem*>(raw);
    if (!item)
        return;
    ListViewSharedState& shared = listViewShared();
    switch (button) {
    case Qt::LeftButton:
        if (isModellingKind(viewKind)) {
            // A second click on the current item releases it.
            if (item == currentItem)
                releaseCurrentItem();
            else
                setCurrentListViewItem(item);
        } else if (viewKind == BrowserPageList) {
            currentItem = item;
            browserPageClick(item, true);
        } else if (viewKind == RegistrationList) {
            currentItem = item;
        }
        break;
    case Qt::RightButton:
        if (isModellingKind(viewKind)) {
            // Unlike a left click, a right click on the current item does not release it, since
            // the menu about to open works on it.
            setCurrentListViewItem(item);
        } else if (viewKind == BrowserPageList) {
            currentItem = item;
            browserPageClick(item, false);
        } else if (viewKind == RegistrationList) {
            currentItem = item;
        }
        break;
    case Qt::MiddleButton:
        // Only arms the drag; it starts with the next mouse move. The two passive kinds never get
        // this far.
        if (viewKind != SingleScanNodeList && viewKind != PassiveList)
            shared.dragArmed = true;
        break;
    default:
        break;
    }
}

// Passes a click on a browser page to the program. Scene nodes redraw their view, and only a left
// click also activates the node; other types go to a hook chosen by type.
void GenericListView::browserPageClick(EntityListViewItem* item, bool left)
{
    const int type = item->getItemType();
    BrowserPageHooks* hooks = browserPageHooks();
    BrowserEntryBase* entry = item->browserEntry();
    const bool nodeType = left ? isBrowserNodeItemType(type) : isSceneNodeItemType(type);
    if (nodeType) {
        RotVkNode* node = item->node();
        if (!node)
            return;
        // Cleared before the redraw, so that the redraw shows the view without the old highlights.
        if (hooks)
            hooks->clearAnnotationHighlights(node->getView());
        node->redrawView();
        if (left)
            activateNodeAndRedraw(node);
        if (ModelWindowHooks* windows = modelWindowHooks())
            windows->updateViewpointPlacement(*node);
        return;
    }
    if (!hooks || !entry)
        return;
    if (type >= 110 && type <= 112) {
        hooks->annotationClicked(*entry);
    } else if (type == 113) {
        hooks->annotationScanClicked(*entry);
    } else if (left && (isTargetItemType(type) || type == 128 || type == 150 || type == 151)) {
        // Targets react at depths 1 to 3 only, and only to the left button; annotations answer to
        // both buttons.
        const int depth = item->depth();
        if (depth >= 1 && depth <= 3)
            hooks->targetClicked(*entry);
    }
}

void GenericListView::doubleClickListItem(QTreeWidgetItem* raw)
{
    auto* item = dynamic_cast<EntityListViewItem*>(raw);
    if (!item)
        return;
    // Closes an open item and opens a closed one, but leaves an item without children alone.
    if (item->isExpanded())
        item->setExpanded(false);
    else if (item->childCount() > 0)
        item->setExpanded(true);

    if (isModellingKind(viewKind)) {
        itemOpenedOf(item->entity());
        return;
    }
    if (viewKind != BrowserPageList)
        return;
    const int type = item->getItemType();
    BrowserPageHooks* hooks = browserPageHooks();
    if (type == 100 || type == 103 || (type >= 121 && type <= 125)) {
        moveToViewpointAndRefresh(item->node());
    } else if (type == 102) {
        // Type 102 first moves to the viewpoint like the other nodes and then raises its bubble
        // windows, which matches the tip emitTip shows.
        if (RotVkNode* node = item->node()) {
            moveToViewpointAndRefresh(node);
            node->raiseBubbleWindows();
        }
    } else if (isStandaloneOrTargetType(type)) {
        // The entry is shown through the object of its parent, so a top-level item or one whose
        // parent has no object does nothing here.
        EntityListViewItem* parent = item->parentEntityItem();
        if (hooks && item->browserEntry() && parent && !parent->object().isNull())
            hooks->showEntryThroughParent(*item->browserEntry(), parent->object());
    } else if (type >= 110 && type <= 112) {
        if (hooks && item->browserEntry())
            hooks->showAnnotation(*item->browserEntry());
    }
}

void GenericListView::mouseReleaseEvent(QMouseEvent* event)
{
    ListViewSharedState& shared = listViewShared();
    shared.mouseDown = false;
    if (dragAndDropKind() && event->button() == Qt::MiddleButton) {
        QTreeWidget::mouseReleaseEvent(event);
        // A middle click without movement must not leave the drag armed, or the next move would
        // start one. The mode goes back to moving as well, even if Ctrl is still held.
        shared.dragArmed = false;
        shared.dragMoves = true;
        return;
    }
    // The press was handled in full; the view only needs to leave its
    // selecting state.
    setState(NoState);
}

void GenericListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is a press for the drag and selection state, then the
    // toolkit reports it (itemDoubleClicked).
    listViewShared().mouseDown = true;
    QTreeWidget::mouseDoubleClickEvent(event);
}

void GenericListView::mouseMoveEvent(QMouseEvent* event)
{
    ListViewSharedState& shared = listViewShared();
    // No path in this method calls the toolkit's own handler, so moving the mouse never extends
    // the selection or starts a toolkit drag.
    if (viewKind == SingleScanNodeList || viewKind == PassiveList)
        return;
    if (viewKind == BrowserPageList) {
        // Without an armed drag every move updates the tip for the item under the mouse.
        if (!shared.dragArmed) {
            emitTip(event->position().toPoint());
            return;
        }
        // Disarmed before the drag runs, so one middle press gives at most one drag.
        shared.dragArmed = false;
        if (shared.sharedSelection.empty())
            return;
        // A browser drag carries a name for the workspace, no records.
        shared.pendingDrags.clear();
        auto* data = new QMimeData;
        // Only the first selected item gives its name, however many are selected.
        data->setText(shared.sharedSelection.front()->text(0));
        auto* drag = new QDrag(this);
        // The drag object takes ownership of the data, so it is not deleted here.
        drag->setMimeData(data);
        EntityBeingDragged::runDrag(drag, Qt::CopyAction);
        shared.mouseDown = false;
        return;
    }
    if (!dragAndDropKind())
        return;
    // An armed drag takes the selection along; moving with another button held cancels the
    // selection instead.
    if (shared.dragArmed)
        dragSelection();
    else if (shared.mouseDown)
        cancelSelections();
}

// Makes one record for each selected item and starts a single drag for them all. With three items
// selected, the third record runs the drag while all three wait in pendingDrags, and dropEvent
// takes them out as first, second, third.
void GenericListView::dragSelection()
{
    ListViewSharedState& shared = listViewShared();
    shared.pendingDrags.clear();
    for (EntityListViewItem* item : shared.sharedSelection)
        shared.pendingDrags.push_back(std::make_unique<EntityBeingDragged>(item, this));
    const std::size_t count = shared.pendingDrags.size();
    std::cout << "dragging " << count << " objects" << std::endl;
    if (listViewDebug)
        logStream() << "GenericListView::mouseMoveEvent() ==> dragging " << count << " objects" << std::endl;
    // Cleared before the drag starts, so that a further mouse move cannot start a second one.
    shared.dragArmed = false;
    if (count > 0)
        shared.pendingDrags.back()->dragCopyOrMove(shared.dragMoves);
    // The drag is over: a drop, if any, has taken what it used.
    shared.pendingDrags.clear();
    // The drag swallows the button release, so mouseReleaseEvent may not come to clear this.
    shared.mouseDown = false;
}

// ---- keys and focus ----

void GenericListView::keyPressEvent(QKeyEvent* event)
{
    // The toolkit's handler is not called, so arrow keys do nothing in these lists. Ctrl switches
    // the coming drop from move to copy; registration lists leave the mode alone.
    if (event->key() == Qt::Key_Control && dragAndDropKind() && viewKind != RegistrationList)
        listViewShared().dragMoves = false;
}

void GenericListView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control && dragAndDropKind() && viewKind != RegistrationList)
        listViewShared().dragMoves = true;
}

// Empty on purpose of effect: enterEvent takes the focus whenever the mouse comes in, and the
// toolkit's focus handling would otherwise run each time.
void GenericListView::focusInEvent(QFocusEvent* /*event*/) { }
void GenericListView::focusOutEvent(QFocusEvent* /*event*/) { }

// Takes the focus without a click, because the Ctrl key reaches only the list that has it.
void GenericListView::enterEvent(QEnterEvent* /*event*/) { setFocus(); }

// ---- drops ----

void GenericListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Text in the data is the condition for a drop, and dropItem tests it again. Whether the item
    // under the mouse accepts drops is decided only there.
    if (dragAndDropKind() && event->mimeData() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void GenericListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (dragAndDropKind() && event->mimeData() && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void GenericListView::dropEvent(QDropEvent* event)
{
    ListViewSharedState& shared = listViewShared();
    shared.mouseDown = false;
    if (!acceptDrops())
        logStream() << "GenericListView::dropEvent ==> acceptDrops() IS MYSTERIOUSLY FALSE!" << std::endl;
    setFocus();
    // Records belong to the drag that runs now; any others are stale.
    if (!EntityBeingDragged::dragRunning())
        shared.pendingDrags.clear();
    if (listViewDebug)
        logStream() << static_cast<const void*>(this) << " GenericListView::dropEvent() ==> dropping "
                    << shared.pendingDrags.size() << " objects..." << std::endl;
    QPointer<GenericListView> self(this);
    // Takes the records from the front, in selection order. If the second of three is refused, the
    // first stays dropped and the third is discarded.
    while (!shared.pendingDrags.empty()) {
        // Taken out first: the move may destroy items and lists, which
        // prune the records that are still waiting.
        std::unique_ptr<EntityBeingDragged> record = std::move(shared.pendingDrags.front());
        shared.pendingDrags.erase(shared.pendingDrags.begin());
        if (!self || !self->dropItem(event, record.get())) {
            // The rest of this drop is abandoned and never dropped later.
            shared.pendingDrags.clear();
            return;
        }
    }
    // Also reached when no records wait, as with a text drag from a browser page; the loop then
    // has nothing to do. From here on no member of the list is used, so it does not matter if the
    // last drop destroyed it.
    event->acceptProposedAction();
    shared.dragArmed = false;
    shared.dragMoves = true;
    cancelSelections();
}

// Checks the record and the target, makes both lists forget the dragged items, and then hands the
// work to the Modelling Control hook or the registration owner. Their answer tells dropEvent
// whether to go on.
bool GenericListView::dropItem(QDropEvent* event, EntityBeingDragged* drag)
{
    if (listViewDebug)
        logStream() << static_cast<const void*>(this) << " GenericListView::dropItem "
                    << ((drag && drag->draggedItem()) ? drag->draggedItem()->columnText(0) : std::string()) << std::endl;
    if (!dragAndDropKind() || !event || !event->mimeData() || !event->mimeData()->hasText())
        return false;
    if (!drag) {
        logStream() << "GenericListView::dropEvent ==> NULL myDraggedObject !!" << std::endl;
        return false;
    }
    EntityListViewItem* dragged = drag->draggedItem();
    if (!dragged) {
        logStream() << "GenericListView::dropEvent ==> NULL draggedItem !!" << std::endl;
        return false;
    }
    GenericListView* source = drag->sourceView();
    // Drop events come in viewport coordinates, below the header already.
    auto* target = dynamic_cast<EntityListViewItem*>(itemAt(event->position().toPoint()));
    // Empty space gives a null target, which is allowed and passed on as such; only an item that
    // refuses drops stops the drop.
    if (target && !target->dropEnabled()) {
        logStream() << "GenericListView::dropEvent ==> draggedOnto->dropEnabled() FALSE! Drops prohibited!"
                    << std::endl;
        return false;
    }
    // Done for the whole subtree before the move, because the move may destroy these items and
    // leave a current item pointing at one of them.
    if (source)
        forEachItemInSubtree(dragged, source, &GenericListView::forgetItem);
    forEachItemInSubtree(dragged, this, &GenericListView::forgetItem);

    ThreeDEntity* targetEntity = target ? target->entity() : nullptr;
    if (viewKind != RegistrationList) {
        // Registration entries cannot be dropped on another kind of list.
        if (source && source->viewKind == RegistrationList)
            return false;
        listViewShared().dragArmed = false;
        if (listViewDebug)
            logStream() << "GenericListView::dropEvent ==> sourceList, targetList, sourceEntity, targetEntity = "
                        << static_cast<const void*>(source) << ", " << static_cast<const void*>(this) << ", "
                        << static_cast<const void*>(dragged->entity()) << ", "
                        << static_cast<const void*>(targetEntity) << std::endl;
        ModelWindowHooks* windows = modelWindowHooks();
        // Without the window hooks the result is false, which stops the drop. The flag is 1 for a
        // move and 0 for a copy.
        return windows
            && windows->copyEntityToModCntrl(source ? source->ownerNode() : nullptr, ownerNode(), dragged->entity(),
                targetEntity, listViewShared().dragMoves ? 1 : 0, viewKind);
    }
    if (!owner.registration)
        return false;
    if (source == this) {
        if (listViewDebug) {
            logStream() << "GenericListView::dropEvent ==> Drag/drop within the same Registration listView."
                        << std::endl;
            logStream() << "GenericListView::dropEvent ==> sourceList, sourceEntity, targetEntity = "
                        << static_cast<const void*>(source) << ", " << dragged->object().address() << ", "
                        << (target ? target->object().address() : nullptr) << std::endl;
        }
        // Within one registration list the entry is moved. On empty space the target is null.
        return owner.registration->moveEntityWithinRegTable(
            dragged->object().registration(), target ? target->object().registration() : nullptr);
    }
    // Whatever comes from another kind of list is copied into the table, with or without Ctrl.
    if (!source || source->viewKind != RegistrationList) {
        if (listViewDebug) {
            logStream() << "GenericListView::dropEvent ==> Dropped onto a Registration listView; dragged from a "
                           "different non-Registration listView."
                        << std::endl;
            logStream() << "GenericListView::dropEvent ==> sourceList, targetList, sourceEntity = "
                        << static_cast<const void*>(source) << ", " << static_cast<const void*>(this) << ", "
                        << static_cast<const void*>(dragged->entity()) << std::endl;
        }
        return owner.registration->copyEntityToRegTable(source ? source->ownerNode() : nullptr, dragged->entity());
    }
    if (listViewDebug)
        logStream() << "GenericListView::dropEvent ==> Dropped onto a Registration listView; dragged from a different "
                       "Registration listView."
                    << std::endl;
    // A drop from one registration list onto another is refused.
    return false;
}

// ---- tool tips ----

void GenericListView::emitTip(const QPoint& position)
{
    // The tip area starts at the mouse: for a position of 20, 30 it covers x from 20 to 119 and y
    // from 30 to 129.
    const QRect rect(position, QSize(100, 100));
    auto* item = dynamic_cast<EntityListViewItem*>(itemAt(position));
    QString text;
    if (item) {
        const int type = item->getItemType();
        // Level 1 nodes always get the viewpoint tip, level 2 nodes only while a bubble viewer
        // exists. Other nodes leave the text empty.
        if (isSceneNodeItemType(type)) {
            RotVkNode* node = item->node();
            if (node && node->getLevel() == 1)
                text = QStringLiteral("Double click to go to viewpoint");
            else if (node && node->getLevel() == 2 && hasBubbleWindow(node))
                text = QStringLiteral("Double click to raise bubble window");
        } else if ((type >= 110 && type <= 116) || type == 120 || type == 126 || type == 128) {
            text = QStringLiteral("Double click to view in 3D and bubble");
        }
    }
    // An empty text clears a tip left from an item the mouse has left.
    emit tip(rect, text);
}

bool GenericListView::viewportEvent(QEvent* event)
{
    // Returning true, even without a tip object, keeps the toolkit from showing its own tip. The
    // event position is in viewport coordinates, as itemAt expects them.
    if (event->type() == QEvent::ToolTip) {
        if (dynamicTip)
            dynamicTip->toolTip()->maybeTip(static_cast<QHelpEvent*>(event)->pos());
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}
