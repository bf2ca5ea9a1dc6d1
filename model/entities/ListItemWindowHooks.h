#pragma once
// The item calls of ModelWindowHooks, answered by the list views' items. The
// window code that installs the model's ModelWindowHooks derives from this
// class (the Modelling Control adds its top-level items, the components
// browser its pages), so the item calls work the same everywhere.

#include "model/entities/ModelWindowHooks.h"

class GenericListView;

class ListItemWindowHooks : public ModelWindowHooks {
public:
    // A sub-object's item under its parent's item, right after `after` (null:
    // first), with the entity's name, type, kind, state and group kind.
    EntityListViewItem* createChildItem(
        ThreeDEntity& entity, EntityListViewItem* parentItem, EntityListViewItem* after) override;
    void setItemIcon(EntityListViewItem* item, const ItemIconState& state) override;
    void setItemText(EntityListViewItem* item, int column, const std::string& text) override;
    int getItemType(const EntityListViewItem* item) override;
    void setItemLoaded(EntityListViewItem* item, bool loaded) override;
    // The node's icon with its visibility; a missing scan file shows the
    // exclamation mark.
    void setNodeItemMissing(EntityListViewItem* item, bool visible, bool missing) override;
    void setNodeItemVisible(EntityListViewItem* item, bool visible) override;
    // The item takes the type and the type's icon.
    void setItemType(EntityListViewItem* item, int type) override;
    // A node the scene tree made on its own (a model report's viewpoints and
    // scan nodes) gets its row under its parent's row and its Modelling
    // Control layer.
    void makeNodeItems(RotVkNode& node) override;
    // The list view that shows the item scrolls it into sight, or repaints.
    void ensureItemVisible(EntityListViewItem* item) override;
    void repaintItemList(EntityListViewItem* item) override;
};

// A top-level object's item at the end of list, with the entity's name,
// type, kind, state and group kind (what the Modelling Control's
// createTopItem makes in the list of the node's layer).
EntityListViewItem* makeTopEntityItem(ThreeDEntity& entity, GenericListView* list);
