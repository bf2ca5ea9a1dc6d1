#pragma once
// One item dragged from a list view: the list the drag started in and the
// item. A drag of several selected items makes one record per item (kept in
// listViewShared().pendingDrags) and starts the toolkit's drag with the last;
// the receiving list drops every record in turn while the drag runs. Records
// are dropped only during their own drag (the toolkit's drag loop delivers
// the drop before the drag ends); what is left when it ends is discarded, and
// a record whose list or item goes leaves at once.

#include <Qt>

class EntityListViewItem;
class GenericListView;
class QDrag;

class EntityBeingDragged {
public:
    EntityBeingDragged(EntityListViewItem* item, GenericListView* sourceList);

    GenericListView* sourceView() const { return source; }
    EntityListViewItem* draggedItem() const { return item; }

    // Starts the drag as a move (move true) or a copy, with the source list
    // as drag source and an empty text; returns when the drag has ended. The
    // record may be gone by then (the drop discards the records).
    void dragCopyOrMove(bool move);

    // How drags are run: QDrag::exec, unless another runner is installed (a
    // test's, which must deliver its drop before it returns). Null restores
    // QDrag::exec.
    using DragRunner = Qt::DropAction (*)(QDrag* drag, Qt::DropAction action);
    static void setDragRunner(DragRunner runner);
    // Runs the drag; while it runs, dragRunning() is true.
    static Qt::DropAction runDrag(QDrag* drag, Qt::DropAction action);
    static bool dragRunning();

private:
    GenericListView* source;
    EntityListViewItem* item;
};
