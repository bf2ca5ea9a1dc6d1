#pragma once
// EntityListViewItem: one row of a GenericListView. It shows a model object
// (ThreeDEntity), a scene-tree node (RotVkNode), a browser entry
// (BrowserEntryBase), a registration-list entry or an Object Info connector
// handle. Its item type code decides its icon, colours, menu and what a click
// does:
//   1..99     the object type of a model object (ArObjectType.h)
//   100..     scene-tree nodes and browser entries (100 world, 102/103 scan
//             node with/without its scan, 104 generic entry, 106-108
//             documents, 110-113 annotations, 114-116, 120, 126, 128 targets,
//             121-125 viewpoints, 130-136 Object Info rows, 140-142 survey
//             and Bundle scan nodes, 150-151 survey points).
// The item carries the on flag (the object's visibility; shown as a check box
// only for scene nodes on browser pages), a loaded flag, a marked flag and a
// small map of string properties.
//
// Whoever owns the shown object owns the item. The item's destructor makes
// its list, the shared selection, any pending drag and the shown object
// forget it.

#include <QTreeWidgetItem>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

class BrowserEntryBase;
class GenericListView;
class QPainter;
class QPixmap;
class QStyleOptionViewItem;
class RegistrationEntity;
class RotVkNode;
class Target;
class ThreeDEntity;

// What an item shows: one pointer of a known kind (or a connector handle).
class ItemObject {
public:
    enum class Kind { None, Entity, Node, Entry, Registration, Handle };

    ItemObject() = default;
    ItemObject(std::nullptr_t) { }
    ItemObject(ThreeDEntity* entity);
    ItemObject(RotVkNode* node);
    ItemObject(BrowserEntryBase* entry);
    ItemObject(RegistrationEntity* entry);
    // A connector row of the Object Info page shows a handle, not an entry.
    static ItemObject handle(long value);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::None; }
    ThreeDEntity* entity() const { return kind_ == Kind::Entity ? static_cast<ThreeDEntity*>(pointer_) : nullptr; }
    RotVkNode* node() const { return kind_ == Kind::Node ? static_cast<RotVkNode*>(pointer_) : nullptr; }
    BrowserEntryBase* entry() const { return kind_ == Kind::Entry ? static_cast<BrowserEntryBase*>(pointer_) : nullptr; }
    RegistrationEntity* registration() const
    {
        return kind_ == Kind::Registration ? static_cast<RegistrationEntity*>(pointer_) : nullptr;
    }
    long handleValue() const { return kind_ == Kind::Handle ? handle_ : 0; }
    // For traces.
    const void* address() const { return pointer_; }

private:
    Kind kind_ = Kind::None;
    void* pointer_ = nullptr;
    long handle_ = 0;
};

class EntityListViewItem : public QTreeWidgetItem {
public:
    // A top-level item, appended to the list's top-level items. checkBox true
    // gives a plain check box, false one that controls its children. usable
    // is taken as true.
    EntityListViewItem(ItemObject object, GenericListView* list, bool checkBox, const std::string& name, int type,
        int kind, bool enabled, bool on, bool open, bool alternate, bool loaded, int groupKind);
    // The same with column i set to texts[i] (Object Info rows).
    EntityListViewItem(ItemObject object, GenericListView* list, bool checkBox, const std::vector<std::string>& texts,
        int type, int kind, bool enabled, bool on, bool open, bool alternate, bool loaded, int groupKind);
    // A child item, appended after the parent's last child.
    EntityListViewItem(ItemObject object, EntityListViewItem* parent, bool checkBox, const std::string& name, int type,
        int kind, bool enabled, bool on, bool open, bool alternate, bool usable, bool loaded, int groupKind);
    // A child item right after `after` when that item has the same parent,
    // else first among the parent's children.
    EntityListViewItem(ItemObject object, EntityListViewItem* after, EntityListViewItem* parent, bool checkBox,
        const std::string& name, int type, int kind, bool enabled, bool on, bool open, bool alternate, bool usable,
        bool loaded, int groupKind);
    ~EntityListViewItem() override;

    EntityListViewItem(const EntityListViewItem&) = delete;
    EntityListViewItem& operator=(const EntityListViewItem&) = delete;

    // ---- what the item shows ----
    const ItemObject& object() const { return shown; }
    ThreeDEntity* entity() const { return shown.entity(); }
    RotVkNode* node() const { return shown.node(); }
    BrowserEntryBase* browserEntry() const { return shown.entry(); }
    // The list the item was made in (also while it is being destroyed).
    GenericListView* listView() const { return list; }
    EntityListViewItem* parentEntityItem() const;
    // Top-level items are at depth 0.
    int depth() const;

    // ---- type, flags and texts ----
    int getItemType() const { return itemType; }
    // Also shows or hides the check box, which scene nodes on browser pages
    // have.
    void setItemType(int type);
    int getEntityKind() const { return entityKind; }
    // Stores loaded; a scan node's item (102, 103) becomes 102 when loaded
    // and 103 when not, and takes the icon of its new type.
    void setLoaded(bool on);
    bool isLoaded() const { return loaded != 0; }
    // Store the flag; the caller repaints.
    void setMarked(bool on) { marked = on ? 1 : 0; }
    bool isMarked() const { return marked != 0; }
    void setVisibleFlag(bool on) { onFlag = on ? 1 : 0; }
    // The check state last given (the object's visibility).
    bool isOn() const { return onFlag != 0; }
    void setColumnText(int column, const std::string& text);
    // The text of a column, one leading ':' (a tagged name) left out.
    std::string columnText(int column) const;
    // Both Qt text queries go through here: the toolkit text with one leading
    // ':' removed.
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;
    void setDropEnabled(bool on);
    bool dropEnabled() const;

    // ---- icon ----
    // Chooses the icon from the type and these states and shows it; sets the
    // check state from on (without stateChange). Targets also take the
    // usable flag as their registration use.
    void setIcon(bool enabled, bool on, bool misplaced, bool ticked, bool crossed, bool alternate, bool usable,
        int groupKind);
    // The icon again with a new on flag, the other states as last given.
    void showOn(bool on);
    // The icon set and variant (0..9) the states choose; set -1 when the type
    // has no icon.
    void pickIcon(bool enabled, bool on, bool misplaced, bool ticked, bool crossed, bool alternate, bool usable,
        int groupKind, int& iconSet, int& variant) const;

    // ---- properties ----
    std::string getProperty(const std::string& key) const;
    void setProperty(const std::string& key, const std::string& value);

    // ---- ordering and placement ----
    // Targets against targets: by the lengths of their positions (1 longer,
    // -1 shorter, 0 equal); otherwise the texts of the column.
    int compare(const QTreeWidgetItem* other, int column, bool ascending) const;
    bool operator<(const QTreeWidgetItem& other) const override;
    // Moves the item right after `after`, or without it to the end of its
    // siblings; nothing while the list has fewer than two top-level items.
    void displace(EntityListViewItem* after);

    // ---- selection and check box ----
    // Every selection change goes through the list's selection gate.
    void setSelected(bool on);
    // The user ticked or cleared the box: stores the flag and, for a scene
    // node on a browser page, shows or hides the node.
    void stateChange(bool on);

    // ---- painting (through the list's item delegate) ----
    // Adjusts the colours of a cell to the item's kind and state.
    void adjustCellOption(QStyleOptionViewItem& option, int column) const;
    // What is drawn over the plain cell: state boxes, traffic lights, grid.
    void paintCellExtras(QPainter* painter, const QStyleOptionViewItem& option, int column) const;

private:
    void init(ItemObject object, GenericListView* owner, bool checkBox, int type, int kind, bool enabled, bool on,
        bool alternate, bool usable, bool loaded, int groupKind);
    // Opens or closes the item once it is in its list.
    void showOpen(bool open);
    // Shows the check box where one belongs and sets its state, without
    // stateChange.
    void applyCheckState();
    void refreshIcon();
    // The entry of a target item; null for other items.
    Target* target() const;

    ItemObject shown;
    int itemType = 0;
    int entityKind = 0;
    unsigned char marked = 0;
    unsigned char onFlag = 0;
    unsigned char loaded = 0;
    std::map<std::string, std::string> properties;
    GenericListView* list = nullptr;
    bool checkBoxPlain = true;
    bool settingCheckState = false;
    // The states of the last setIcon, to choose the icon again when the type
    // changes.
    struct IconStates {
        bool enabled = true;
        bool on = true;
        bool misplaced = false;
        bool ticked = false;
        bool crossed = false;
        bool alternate = false;
        bool usable = true;
        int groupKind = 0;
    } iconStates;
};

// ---- null-safe forms ----
// EntityListViewItem::setIcon with usable true; nothing for null.
void setItemIcon(EntityListViewItem* item, bool enabled, bool on, bool misplaced, bool ticked, bool crossed,
    bool alternate, int groupKind);
void displaceItem(EntityListViewItem* item, EntityListViewItem* after);
void openItem(EntityListViewItem* item);
std::string getItemProperty(const EntityListViewItem* item, const std::string& key);
void setItemProperty(EntityListViewItem* item, const std::string& key, const std::string& value);
// Deletes an item (null: nothing); how the browser destroys the rows it made.
void destroyListItem(EntityListViewItem* item);

// Item types of the stand-alone entries: 104, 106-108, 114-116, 120, 126.
bool isStandaloneEntryType(const EntityListViewItem* item);
// Applies fn of list to item and then to each of its descendants, depth first.
void forEachItemInSubtree(EntityListViewItem* item, GenericListView* list, void (GenericListView::*fn)(EntityListViewItem*));

// Item type groups used by the lists.
bool isSceneNodeItemType(int type); // 100, 102, 103, 121-125
bool isBrowserNodeItemType(int type); // the same and 140-142
bool isTargetItemType(int type); // 114-116, 120, 126
bool isTargetOrSurveyType(int type); // the targets' and 150, 151
