/*
 * Answers the model's item calls by forwarding them to the list view rows, so model code can hold
 * item pointers without knowing the Qt widgets behind them. Most calls accept a null item and then
 * do nothing, which lets an entity without a row go through the same code. Calls that act on the
 * whole list reach it through the row's own tree widget, so no list pointer is kept here.
 */
#include "model/entities/ListItemWindowHooks.h"

#include "model/scenetree/RotVkNode.h"

#include "model/entities/EntityListViewItem.h"
#include "model/entities/ThreeDEntity.h"

#include <QTreeWidget>

EntityListViewItem* ListItemWindowHooks::createChildItem(
    ThreeDEntity& entity, EntityListViewItem* parentItem, EntityListViewItem* after)
{
    // Without a parent row there is nowhere to hang the child, so the caller gets null and must be
    // ready for it.
    if (!parentItem)
        return nullptr;
    return new EntityListViewItem(&entity, after, parentItem, false, entity.listedName(), entity.getObjectType(),
        entity.getEntityKind(), entity.isEnabled(), entity.isVisible(), false, entity.isGroundPlane(), true, true,
        entity.getGroupKind());
}

EntityListViewItem* makeTopEntityItem(ThreeDEntity& entity, GenericListView* list)
{
    if (!list)
        return nullptr;
    return new EntityListViewItem(&entity, list, false, entity.listedName(), entity.getObjectType(), entity.getEntityKind(),
        entity.isEnabled(), entity.isVisible(), false, entity.isGroundPlane(), true, entity.getGroupKind());
}

// The state's fields become plain flags, any non-zero value counting as set. The leading :: picks
// the free function; the bare name would find this member instead.
void ListItemWindowHooks::setItemIcon(EntityListViewItem* item, const ItemIconState& state)
{
    ::setItemIcon(item, state.enabled != 0, state.on != 0, state.misplaced != 0, state.ticked != 0,
        state.crossed != 0, state.alternate != 0, state.groupKind);
}

void ListItemWindowHooks::setItemText(EntityListViewItem* item, int column, const std::string& text)
{
    if (item)
        item->setColumnText(column, text);
}

// Null answers 0, so a caller cannot tell a null item from one whose type is 0.
int ListItemWindowHooks::getItemType(const EntityListViewItem* item) { return item ? item->getItemType() : 0; }

void ListItemWindowHooks::setItemLoaded(EntityListViewItem* item, bool loaded)
{
    if (item)
        item->setLoaded(loaded);
}

void ListItemWindowHooks::setNodeItemMissing(EntityListViewItem* item, bool visible, bool missing)
{
    if (item)
        item->setIcon(true, visible, missing, false, false, false, true, 0);
}

void ListItemWindowHooks::setNodeItemVisible(EntityListViewItem* item, bool visible)
{
    if (!item)
        return;
    item->setVisibleFlag(visible);
    item->showOn(visible);
}

void ListItemWindowHooks::setItemType(EntityListViewItem* item, int type)
{
    if (item)
        item->setItemType(type);
}

void ListItemWindowHooks::ensureItemVisible(EntityListViewItem* item)
{
    // treeWidget() is null for a row not inserted in a tree, so a detached row is skipped like a
    // null one.
    if (QTreeWidget* list = item ? item->treeWidget() : nullptr)
        list->scrollToItem(item);
}

void ListItemWindowHooks::repaintItemList(EntityListViewItem* item)
{
    // The rows are painted on the viewport, so that is the widget to update; update() only
    // schedules the paint, and several calls can merge into one.
    if (QTreeWidget* list = item ? item->treeWidget() : nullptr)
        list->viewport()->update();
}

void ListItemWindowHooks::makeNodeItems(RotVkNode& node)
{
    node.idItem();
    node.idItemModCtrlSetup(false);
}
