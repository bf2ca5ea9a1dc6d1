// The shared selection of the list views and its gate.
#include "model/entities/GenericListView.h"

#include "math/Trace.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/BrowserEntryBase.h"
#include "services/Messages.h"

#include <QItemSelectionModel>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <string>

namespace {
// Passes the item's selection change straight to the toolkit.
void selectInToolkit(EntityListViewItem* item, bool on)
{
    // The guard is up only around the toolkit call. Its former value is put back instead of plain
    // false, so a call nested inside an already guarded change leaves the outer guard raised.
    ListViewSharedState& shared = listViewShared();
    const bool guard = shared.setSelectedGuard;
    shared.setSelectedGuard = true;
    // The qualified name picks the toolkit's own version, even where EntityListViewItem declares
    // one of the same name.
    item->QTreeWidgetItem::setSelected(on);
    shared.setSelectedGuard = guard;
}

void showSelectionCount(std::size_t count)
{
    if (count == 0) {
        showStatusMessage("");
        return;
    }
    // A count of 1 reads "Selected 1 node", 3 reads "Selected 3 nodes"; zero has already returned
    // above.
    const std::string text = "Selected " + std::to_string(count) + (count == 1 ? " node" : " nodes");
    showStatusMessage(text.c_str());
}
} // namespace

// Counts the one selection shared by the lists, whichever list holds it, not the selected rows of
// this list.
int GenericListView::selectionCount() { return int(listViewShared().sharedSelection.size()); }

void GenericListView::cancelSelections()
{
    // The holder must clear its own rows while the pointer to it is still set. selectAll(false)
    // only removes the holder's items and leaves selectionListView alone, so the two lines after
    // it finish the job.
    ListViewSharedState& shared = listViewShared();
    if (GenericListView* holder = shared.selectionListView)
        holder->selectAll(false);
    shared.sharedSelection.clear();
    shared.selectionListView = nullptr;
}

bool GenericListView::selectionKeyOf(const EntityListViewItem* item, int& key) const
{
    const int type = item->getItemType();
    // The kind of a scene node item comes from its node's menu code. When there is no node the
    // answer is false and key keeps the caller's value.
    if (isSceneNodeItemType(type)) {
        if (const RotVkNode* node = item->node()) {
            key = node->getPopUpMenuCode();
            return true;
        }
        return false;
    }
    // The ranges have gaps on purpose of the test: 108 and 110 are entry types, while 105, 109 and
    // 117 to 119 are not and end in false.
    const bool entryType = type == 104 || (type >= 106 && type <= 108) || (type >= 110 && type <= 116) || type == 120
        || type == 126 || type == 128 || (type >= 130 && type <= 134);
    if (entryType) {
        if (const BrowserEntryBase* entry = item->browserEntry()) {
            key = entry->getMenuTableId();
            return true;
        }
    }
    return false;
}

bool GenericListView::admitsSelection(const EntityListViewItem* item, int held)
{
    // held comes from the caller and is not read from the shared selection, because setSelected
    // passes 0 when another list's selection is about to be dropped.
    ListViewSharedState& shared = listViewShared();
    if (viewKind == BrowserPageList) {
        int key = 0;
        if (!selectionKeyOf(item, key))
            return true;
        // The question has a side effect: the first item fixes the kind for those that follow.
        // With nothing held, an item of key 3 stores 3; a second item of key 5 then arrives with
        // held 1 and is refused.
        if (held == 0)
            shared.selectionKindKey = key;
        // One selection holds one menu kind only.
        return held == 0 || key == shared.selectionKindKey;
    }
    // The first comparison relies on the declared order of the view kinds, so a kind placed before
    // ModellingScanNodeList falls under the sibling rule as well.
    if (viewKind <= ModellingScanNodeList || viewKind == ClipboardList || viewKind == CloudBasketList) {
        if (held == 0)
            return true;
        // One selection holds siblings only.
        const ThreeDEntity* first = shared.sharedSelection.front()->entity();
        // A missing entity is treated like a missing parent. Two items that both end with a null
        // parent therefore count as siblings.
        const ThreeDEntity* mine = item->entity();
        const ThreeDEntity* firstParent = first ? first->getParent() : nullptr;
        const ThreeDEntity* myParent = mine ? mine->getParent() : nullptr;
        return firstParent == myParent;
    }
    return true;
}

void GenericListView::setSelected(EntityListViewItem* item, bool on)
{
    if (!item)
        return;
    ListViewSharedState& shared = listViewShared();
    // The selection of another list is about to be cancelled: the checks
    // below compare with this list's own selection only.
    const bool otherHolds = shared.selectionListView && shared.selectionListView != this;
    // An item of another list counts as nothing held, so the gate treats the coming selection as a
    // fresh one.
    const int held = otherHolds ? 0 : int(shared.sharedSelection.size());
    if (on) {
        if (!admitsSelection(item, held))
            return;
    } else if (viewKind == BrowserPageList && held - 1 <= 0) {
        // held still includes the item that is leaving, so a count of 1 means the selection
        // becomes empty and the kind is released.
        shared.selectionKindKey = 999;
    }

    // The other list is cancelled only after the gate has admitted the item; a refused item leaves
    // that list's selection as it was.
    if (otherHolds)
        cancelSelections();

    auto& selection = shared.sharedSelection;
    if (on) {
        // There is no check for duplicates here. Callers test isSelected first, as
        // applySelectionCommand does, or the item would be held and counted twice.
        selection.push_back(item);
    } else {
        const auto found = std::find(selection.begin(), selection.end(), item);
        if (found != selection.end())
            selection.erase(found);
    }
    selectInToolkit(item, on);
    showSelectionCount(selection.size());
    shared.selectionListView = this;
}

void GenericListView::selectAll(bool on)
{
    ListViewSharedState& shared = listViewShared();
    if (on) {
        // Every item passes the gate as if selected one by one, in list
        // order; the toolkit then takes the whole selection in one change
        // and the status line is written once.
        if (shared.selectionListView && shared.selectionListView != this)
            cancelSelections();
        auto& selection = shared.sharedSelection;
        QItemSelection chosen;
        QTreeWidgetItemIterator it(this);
        for (; *it; ++it) {
            auto* item = dynamic_cast<EntityListViewItem*>(*it);
            // Items already selected are skipped so that they are not entered twice. The size is
            // read anew for each item, so the first one admitted sets the rule for the rest.
            if (!item || item->isSelected() || !admitsSelection(item, int(selection.size())))
                continue;
            selection.push_back(item);
            const QModelIndex index = indexFromItem(item);
            // Neighbouring rows under one parent grow a single range: rows 4, 5 and 6 become 4 to
            // 6, and row 8 starts a new one.
            if (!chosen.isEmpty() && chosen.last().parent() == index.parent()
                && chosen.last().bottom() + 1 == index.row())
                chosen.last() = QItemSelectionRange(chosen.last().topLeft(), index);
            else
                chosen.append(QItemSelectionRange(index));
        }
        const bool guard = shared.setSelectedGuard;
        shared.setSelectedGuard = true;
        selectionModel()->select(chosen, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        shared.setSelectedGuard = guard;
        showSelectionCount(selection.size());
        shared.selectionListView = this;
        return;
    }
    const bool guard = shared.setSelectedGuard;
    shared.setSelectedGuard = true;
    clearSelection();
    shared.setSelectedGuard = guard;
    // Only items of this list are taken out. The holder pointer and the status line stay as they
    // are; cancelSelections resets the pointer itself.
    auto& selection = shared.sharedSelection;
    selection.erase(std::remove_if(selection.begin(), selection.end(),
                        [this](const EntityListViewItem* item) { return item->listView() == this; }),
        selection.end());
}

void GenericListView::selectAll()
{
    // In the other selection modes the request does nothing, since they do not allow free multiple
    // selection.
    if (selectionMode() == ExtendedSelection || selectionMode() == MultiSelection)
        selectAll(true);
}

void GenericListView::applySelectionCommand(const QItemSelection& selection, unsigned command)
{
    const auto flags = QItemSelectionModel::SelectionFlags(command);
    if (flags == QItemSelectionModel::NoUpdate)
        return;
    // The rows the command names, in order, each once.
    std::vector<QTreeWidgetItem*> rows;
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            // Column 0 stands for the whole row, and the search below drops rows named by
            // overlapping ranges.
            QTreeWidgetItem* item = itemFromIndex(model()->index(row, 0, range.parent()));
            if (item && std::find(rows.begin(), rows.end(), item) == rows.end())
                rows.push_back(item);
        }
    }
    // Entity items go through setSelected and thus the gate; other tree items have no place in the
    // shared selection and are changed in the toolkit alone.
    auto change = [this](QTreeWidgetItem* raw, bool on) {
        if (auto* item = dynamic_cast<EntityListViewItem*>(raw)) {
            setSelected(item, on);
            return;
        }
        ListViewSharedState& shared = listViewShared();
        const bool guard = shared.setSelectedGuard;
        shared.setSelectedGuard = true;
        raw->setSelected(on);
        shared.setSelectedGuard = guard;
    };
    // Clearing comes first so that the old selection no longer restricts the new rows. Rows named
    // again are kept: with A and B selected, clear and select on B and C drops A, keeps B and adds
    // C.
    if (flags & QItemSelectionModel::Clear) {
        const bool selecting = flags & (QItemSelectionModel::Select | QItemSelectionModel::Toggle);
        for (QTreeWidgetItem* item : selectedItems())
            if (!selecting || std::find(rows.begin(), rows.end(), item) == rows.end())
                change(item, false);
    }
    for (QTreeWidgetItem* item : rows) {
        if (flags & QItemSelectionModel::Toggle)
            change(item, !item->isSelected());
        else if (flags & QItemSelectionModel::Select) {
            // The test keeps an item that is already held from being pushed a second time.
            if (!item->isSelected())
                change(item, true);
        } else if (flags & QItemSelectionModel::Deselect) {
            if (item->isSelected())
                change(item, false);
        }
    }
}

void GenericListView::updateSelections()
{
    // Works the other way round from setSelected: the toolkit's state is taken as given and the
    // shared selection is rebuilt from it in tree order, without the gate or the status line.
    ListViewSharedState& shared = listViewShared();
    if (shared.selectionListView && shared.selectionListView != this)
        cancelSelections();
    shared.sharedSelection.clear();
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it)
        if (auto* item = dynamic_cast<EntityListViewItem*>(*it); item && item->isSelected())
            shared.sharedSelection.push_back(item);
    shared.selectionListView = this;
}
