/*
 * Implements the rows of the list views: building them, choosing their icons, ordering and moving
 * them, and unhooking them when they are destroyed. The type code steers nearly everything;
 * setIcon turns it and a set of states into a picture, then brings the check box and a target's
 * registration use into line. The states are remembered, so a change of type or visibility can run
 * setIcon again. Check changes arrive through setData and reach the scene node through
 * stateChange, while settingCheckState marks the item's own updates so that they are not taken for
 * the user's.
 */
#include "model/entities/EntityListViewItem.h"

#include "math/Trace.h"
#include "model/entities/EntityBeingDragged.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ItemIcons.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "targets/BrowserEntryBase.h"
#include "targets/Target.h"

#include <QPixmap>

#include <algorithm>

// ---- ItemObject ----

ItemObject::ItemObject(ThreeDEntity* entity)
    : kind_(entity ? Kind::Entity : Kind::None)
    , pointer_(entity)
{
}

// A null pointer of any of these types gives Kind::None, so a kind that names an object comes with
// a non-null pointer.
ItemObject::ItemObject(RotVkNode* node)
    : kind_(node ? Kind::Node : Kind::None)
    , pointer_(node)
{
}

ItemObject::ItemObject(BrowserEntryBase* entry)
    : kind_(entry ? Kind::Entry : Kind::None)
    , pointer_(entry)
{
}

ItemObject::ItemObject(RegistrationEntity* entry)
    : kind_(entry ? Kind::Registration : Kind::None)
    , pointer_(entry)
{
}

// The kind is Handle even for value 0, so isNull is false for it, while address stays null.
ItemObject ItemObject::handle(long value)
{
    ItemObject object;
    object.kind_ = Kind::Handle;
    object.handle_ = value;
    return object;
}

// ---- item type groups ----

bool isSceneNodeItemType(int type) { return type == 100 || type == 102 || type == 103 || (type >= 121 && type <= 125); }

bool isBrowserNodeItemType(int type) { return isSceneNodeItemType(type) || (type >= 140 && type <= 142); }

bool isTargetItemType(int type) { return (type >= 114 && type <= 116) || type == 120 || type == 126; }
bool isTargetOrSurveyType(int type) { return isTargetItemType(type) || type == 150 || type == 151; }

namespace {
// Scene nodes whose box shows (and switches) the node's visibility on a
// browser page.
bool isCheckableNodeType(int type)
{
    // The world item (100) is a scene node too, but gets no box.
    return type == 102 || type == 103 || (type >= 121 && type <= 125) || (type >= 140 && type <= 142);
}

// Type 128 is ordered by distance like the targets, yet isTargetItemType leaves it out, so setIcon
// does not pass on a registration use for it.
bool isSortedTargetType(int type) { return isTargetItemType(type) || type == 128; }

void trace(const char* where, const std::string& name, const void* item)
{
    if (listViewDebug)
        logStream() << where << " ==> name, this = " << name << ", " << item << std::endl;
}

// Stands in for an icon whose pixmap is null. It is made on first use because a QPixmap needs the
// running application object.
const QPixmap& plainBlueSquare()
{
    static const QPixmap square = [] {
        QPixmap pixmap(ItemIcons::iconSize, ItemIcons::iconSize);
        pixmap.fill(QColor(0, 0, 255));
        return pixmap;
    }();
    return square;
}
} // namespace

// ---- construction ----

EntityListViewItem::EntityListViewItem(ItemObject object, GenericListView* listView, bool checkBox,
    const std::string& name, int type, int kind, bool enabled, bool on, bool open, bool alternate, bool loaded_,
    int groupKind)
    : QTreeWidgetItem(QTreeWidgetItem::UserType)
{
    trace("EntityListViewItem::EntityListViewItem(GenericListView*, ...)", name, this);
    QTreeWidgetItem::setText(0, QString::fromUtf8(name.c_str()));
    init(object, listView, checkBox, type, kind, enabled, on, alternate, true, loaded_, groupKind);
    if (listView)
        listView->addTopLevelItem(this);
    // Expansion is kept by the view, not by the item, so this must follow the insertion.
    showOpen(open);
    // The first item of a browser page decides by its type which menus the page gets; later items
    // find them built.
    if (listView && listView->getViewKind() == BrowserPageList && !listView->areMenusBuilt())
        listView->buildPageMenus(type);
}

EntityListViewItem::EntityListViewItem(ItemObject object, GenericListView* listView, bool checkBox,
    const std::vector<std::string>& texts, int type, int kind, bool enabled, bool on, bool open, bool alternate,
    bool loaded_, int groupKind)
    : QTreeWidgetItem(QTreeWidgetItem::UserType)
{
    trace("EntityListViewItem::EntityListViewItem(GenericListView*, ...)", texts.empty() ? "" : texts[0], this);
    for (std::size_t i = 0; i < texts.size(); ++i)
        QTreeWidgetItem::setText(int(i), QString::fromUtf8(texts[i].c_str()));
    init(object, listView, checkBox, type, kind, enabled, on, alternate, true, loaded_, groupKind);
    if (listView)
        listView->addTopLevelItem(this);
    showOpen(open);
    if (listView && listView->getViewKind() == BrowserPageList && !listView->areMenusBuilt())
        listView->buildPageMenus(type);
}

EntityListViewItem::EntityListViewItem(ItemObject object, EntityListViewItem* parent, bool checkBox,
    const std::string& name, int type, int kind, bool enabled, bool on, bool open, bool alternate, bool usable,
    bool loaded_, int groupKind)
    : QTreeWidgetItem(QTreeWidgetItem::UserType)
{
    trace("EntityListViewItem::EntityListViewItem(EntityListViewItem*, ...)", name, this);
    QTreeWidgetItem::setText(0, QString::fromUtf8(name.c_str()));
    // A child takes its list from its parent. With a null parent it belongs to no list or tree,
    // and open has no effect.
    init(object, parent ? parent->list : nullptr, checkBox, type, kind, enabled, on, alternate, usable, loaded_,
        groupKind);
    if (parent)
        parent->addChild(this);
    showOpen(open);
}

EntityListViewItem::EntityListViewItem(ItemObject object, EntityListViewItem* after, EntityListViewItem* parent,
    bool checkBox, const std::string& name, int type, int kind, bool enabled, bool on, bool open, bool alternate,
    bool usable, bool loaded_, int groupKind)
    : QTreeWidgetItem(QTreeWidgetItem::UserType)
{
    trace("EntityListViewItem::EntityListViewItem(EntityListViewItem*, ...)", name, this);
    QTreeWidgetItem::setText(0, QString::fromUtf8(name.c_str()));
    init(object, parent ? parent->list : nullptr, checkBox, type, kind, enabled, on, alternate, usable, loaded_,
        groupKind);
    if (parent) {
        // An `after` that is null or has another parent gives -1, so the item goes in at 0, as
        // first child; an `after` at row 2 gives row 3.
        const int afterIndex = (after && after->parent() == parent) ? parent->indexOfChild(after) : -1;
        parent->insertChild(afterIndex + 1, this);
    }
    showOpen(open);
}

// The item is filled before it joins its list, so that the list sees one
// new row rather than a row and a run of changes to it.
void EntityListViewItem::init(ItemObject object, GenericListView* owner, bool checkBox, int type, int kind,
    bool enabled, bool on, bool alternate, bool usable, bool loaded_, int groupKind)
{
    shown = object;
    list = owner;
    itemType = type;
    entityKind = kind;
    loaded = loaded_ ? 1 : 0;
    onFlag = on ? 1 : 0;
    checkBoxPlain = checkBox;
    setFlags(flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    // Has to come last: it reads the type, kind, list and box style stored above.
    setIcon(enabled, on, false, false, false, alternate, usable, groupKind);
}

void EntityListViewItem::showOpen(bool open)
{
    // An item outside a tree has no view to hold its expansion.
    if (treeWidget())
        setExpanded(open);
}

// Undoes the links to this item while its members are still valid. The order matters: the
// selection is given up through the list first, and the list forgets the item only after the
// shared records have dropped it.
EntityListViewItem::~EntityListViewItem()
{
    GenericListView* owner = list;
    // Deselecting through the list takes the item out of the shared
    // selection and keeps the status line right; while the list itself goes
    // (or the item is no longer in it) the item only forgets.
    if (owner && !owner->isDying() && treeWidget() == owner && isSelected())
        owner->setSelected(this, false);
    // Done even when the list is dying or null, since this state is shared between lists and would
    // keep a dangling pointer.
    ListViewSharedState& shared = listViewShared();
    shared.sharedSelection.erase(
        std::remove(shared.sharedSelection.begin(), shared.sharedSelection.end(), this), shared.sharedSelection.end());
    // Erasing a record also deletes it, because the list holds unique pointers. A drag in progress
    // may lose its record this way.
    auto& drags = shared.pendingDrags;
    drags.erase(std::remove_if(drags.begin(), drags.end(),
                    [this](const std::unique_ptr<EntityBeingDragged>& d) { return d->draggedItem() == this; }),
        drags.end());
    if (owner && !owner->isDying())
        owner->forgetItem(this);

    // The shown object must not keep a pointer to a destroyed item.
    if (ThreeDEntity* e = shown.entity(); e && e->getListItem() == this)
        e->clearListItem();
    // The comparison matters: if the node has been given another item in the meantime, that link
    // must stay.
    if (RotVkNode* node = shown.node(); node && node->getTreeObject() == this)
        node->setTreeObject(nullptr);
    if (BrowserEntryBase* entry = shown.entry())
        entry->forgetListItem(this);
}

// ---- what the item shows ----

EntityListViewItem* EntityListViewItem::parentEntityItem() const
{
    // Null for a top-level item, and also for a parent row of another class.
    return dynamic_cast<EntityListViewItem*>(QTreeWidgetItem::parent());
}

int EntityListViewItem::depth() const
{
    int d = 0;
    for (const QTreeWidgetItem* up = QTreeWidgetItem::parent(); up; up = up->parent())
        ++d;
    return d;
}

// ---- type, flags and texts ----

void EntityListViewItem::setItemType(int type)
{
    itemType = type;
    refreshIcon();
}

void EntityListViewItem::setLoaded(bool on)
{
    loaded = on ? 1 : 0;
    // Other types keep their code and icon; for them just the flag changes.
    if (itemType == 102 || itemType == 103) {
        itemType = on ? 102 : 103;
        refreshIcon();
    }
}

void EntityListViewItem::setColumnText(int column, const std::string& text)
{
    QTreeWidgetItem::setText(column, QString::fromUtf8(text.c_str()));
}

// text() asks the virtual data() below for the display role, which is where the ':' goes.
std::string EntityListViewItem::columnText(int column) const { return text(column).toStdString(); }

QVariant EntityListViewItem::data(int column, int role) const
{
    QVariant value = QTreeWidgetItem::data(column, role);
    // One colon is removed: ":abc" shows as "abc", "::abc" as ":abc". The stored text is
    // untouched, and the edit role still returns it whole.
    if (role == Qt::DisplayRole && value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.startsWith(QLatin1Char(':')))
            return text.mid(1);
    }
    return value;
}

void EntityListViewItem::setData(int column, int role, const QVariant& value)
{
    // Check changes in column 0 need a second step unless applyCheckState is making them;
    // everything else is plain storage.
    if (role != Qt::CheckStateRole || column != 0 || settingCheckState) {
        QTreeWidgetItem::setData(column, role, value);
        return;
    }
    // Stored before stateChange runs. On an item with ItemIsAutoTristate the base call also hands
    // the value to children that have a box, and these pass through their own setData, so their
    // nodes follow.
    QTreeWidgetItem::setData(column, role, value);
    // The user (or the toolkit's box controller) changed the box.
    if (value.isValid())
        stateChange(value.toInt() != Qt::Unchecked);
}

void EntityListViewItem::setDropEnabled(bool on)
{
    setFlags(on ? (flags() | Qt::ItemIsDropEnabled) : (flags() & ~Qt::ItemIsDropEnabled));
}

bool EntityListViewItem::dropEnabled() const { return (flags() & Qt::ItemIsDropEnabled) != 0; }

void EntityListViewItem::applyCheckState()
{
    // The box depends on both the page and the type, so this runs again whenever the icon is set.
    const bool box = list && list->getViewKind() == BrowserPageList && isCheckableNodeType(itemType);
    // Without this flag setData would take the update for a user's click and switch the node's
    // visibility.
    settingCheckState = true;
    if (box) {
        // A box that is not plain works with its children: it passes its state down and shows a
        // partial tick when they differ.
        if (!checkBoxPlain)
            setFlags(flags() | Qt::ItemIsAutoTristate);
        setCheckState(0, onFlag ? Qt::Checked : Qt::Unchecked);
    } else if (QTreeWidgetItem::data(0, Qt::CheckStateRole).isValid()) {
        // An invalid value takes the box away, rather than leaving an unchecked one, when the type
        // no longer has one.
        QTreeWidgetItem::setData(0, Qt::CheckStateRole, QVariant());
    }
    settingCheckState = false;
}

// ---- icon ----

void EntityListViewItem::pickIcon(bool enabled, bool on, bool misplaced, bool ticked, bool crossed, bool alternate,
    bool usable, int groupKind, int& iconSet, int& variant) const
{
    using namespace ItemIcons;
    // Codes of 0 and below match no branch that picks a picture and keep this one.
    Picture picture = PictureGreySquare;
    Palette palette = Palette::Fixed;
    bool ownIcon = true;
    // ownIcon marks the pictures that look the same whether the object is on or off; it is true
    // for type 22 and for codes from 100 up.
    const int t = itemType;
    // Kind 1 is drawn in green, other kinds in blue; cases that set Palette::Fixed ignore the
    // kind.
    const Palette coloured = entityKind == 1 ? Palette::Green : Palette::Blue;
    const bool green = entityKind == 1;
    if (t == 22) {
        picture = PictureCloud;
    } else if (t >= 100) {
        switch (t) {
        case 100: picture = PictureGlobe; break;
        case 102: case 113: picture = PictureScan; break;
        case 103: picture = PictureWhiteSquare; break;
        case 106: picture = PictureScanDocument; break;
        case 107: picture = PicturePicture; break;
        case 108: picture = PicturePlan; break;
        case 110: picture = PictureAnnotation1; break;
        case 111: picture = PictureAnnotation2; break;
        case 112: picture = PictureCategory; break;
        case 114: picture = PictureTarget114; break;
        case 115: picture = PictureTarget115; break;
        case 116: picture = PictureTarget116; break;
        case 120: picture = PictureTarget120; break;
        case 126: picture = PictureTarget126; break;
        case 128: picture = PictureTarget128; break;
        case 121: picture = PictureFlagRed; break;
        case 122: picture = PictureFlagBlue; break;
        case 123: picture = PictureFlagOlive; break;
        case 124: picture = PictureFlagGreen; break;
        case 125: picture = PictureFlagBlack; break;
        case 130: case 131: case 132: case 133: case 134: case 136: picture = PictureTransparent; break;
        case 140: picture = PictureSurveyRed; break;
        case 141: picture = PictureSurveyBlue; break;
        case 142: picture = PictureSurveyLightBlue; break;
        case 150: picture = PicturePointRed; break;
        case 151: picture = PicturePointBlue; break;
        default: picture = PictureGreySquareOutline; break; // 104 and the rest
        }
    } else if (t >= 1) {
        ownIcon = false;
        palette = coloured;
        switch (t) {
        case 1: picture = PictureQuestionMark; palette = Palette::Fixed; break;
        case 2: picture = PictureDishedEnd; break;
        case 3: picture = PictureCone; break;
        case 4: picture = PictureSphere; break;
        case 5: picture = PictureFlange; break;
        case 6: picture = PictureBend; break;
        case 7: case 35: picture = PicturePipe; break;
        case 8: picture = green ? PictureBlueStar : PictureGreySquare; palette = Palette::Fixed; break;
        case 9: picture = alternate ? PicturePlaneMarked : PicturePlane; break;
        case 10: case 33: picture = PictureCSection; break;
        case 11: case 31: case 32: picture = PictureISection; break;
        case 12: case 34: picture = PictureLSection; break;
        case 13: picture = PictureTSection; break;
        case 14: picture = PictureSquareSection; break;
        case 15: picture = PictureProfile; break;
        // The group kind matters here alone, and not for kind 1, which gets the grey square.
        case 20: picture = green ? PictureGreySquare : groupPicture(groupKind); palette = Palette::Fixed; break;
        case 21: picture = green ? PictureGreySquare : PicturePipeFlow; palette = Palette::Fixed; break;
        case 24: case 25: picture = PictureMesh; break;
        case 27: picture = PictureGreyTriangle; palette = Palette::Fixed; break;
        default: picture = PictureGreySquareOutline; palette = Palette::Fixed; break;
        }
    } else {
        ownIcon = false; // a code in neither table: the grey square
    }
    // The variant starts as 0 to 4, and the first state that applies wins: misplaced before
    // ticked, ticked before crossed. A misplaced and ticked item thus gets 4.
    iconSet = setIndex(picture, palette);
    if (misplaced)
        variant = 4;
    else if (ticked)
        variant = 2;
    else if (crossed)
        variant = 3;
    else if (enabled && on)
        variant = 0;
    else
        variant = ownIcon ? 0 : 1;
    // The second five variants are for items that are disabled or not usable. A pipe (7) that is
    // enabled, on and usable has 0, switched off 1, and disabled 1 + 5 = 6; a misplaced, unusable
    // item has 4 + 5 = 9. A scan (102) switched off stays at 0.
    if (!(enabled && usable))
        variant += 5;
}

void EntityListViewItem::setIcon(bool enabled, bool on, bool misplaced, bool ticked, bool crossed, bool alternate,
    bool usable, int groupKind)
{
    // Kept for refreshIcon, which has no other source for these states.
    iconStates = { enabled, on, misplaced, ticked, crossed, alternate, usable, groupKind };
    int set = -1;
    int variant = 0;
    pickIcon(enabled, on, misplaced, ticked, crossed, alternate, usable, groupKind, set, variant);
    // A null pointer leaves the icon shown before in place; a null pixmap is replaced by the blue
    // square. Both are logged, and the check state is updated either way.
    const QPixmap* picture = ItemIcons::iconVariant(set, variant);
    if (!picture)
        logStream() << "EntityListViewItem::setIcon ==> newImage is NULL ptr !!" << std::endl;
    else if (picture->isNull()) {
        logStream() << "EntityListViewItem::setIcon 3 ==> newImage NULL !!" << std::endl;
        QTreeWidgetItem::setData(0, Qt::DecorationRole, plainBlueSquare());
    } else {
        QTreeWidgetItem::setData(0, Qt::DecorationRole, *picture);
    }
    onFlag = on ? 1 : 0;
    applyCheckState();
    // So setting an icon is more than drawing: usable also decides whether the target counts for
    // registration, and callers must pass the value they mean.
    if (isTargetItemType(itemType))
        setTargetUseForRegistration(target(), usable);
}

// Repeats the whole of setIcon, including the check box and the target's registration use, so it
// must follow the change of itemType.
void EntityListViewItem::refreshIcon()
{
    const IconStates s = iconStates;
    setIcon(s.enabled, s.on, s.misplaced, s.ticked, s.crossed, s.alternate, s.usable, s.groupKind);
}

void EntityListViewItem::showOn(bool on)
{
    iconStates.on = on;
    refreshIcon();
}

Target* EntityListViewItem::target() const
{
    // Type 128 and the survey points are accepted as well. The result is still null when the entry
    // shown is not a Target.
    if (!isSortedTargetType(itemType) && itemType != 150 && itemType != 151)
        return nullptr;
    return dynamic_cast<Target*>(shown.entry());
}

// ---- properties ----

std::string EntityListViewItem::getProperty(const std::string& key) const
{
    const auto found = properties.find(key);
    return found == properties.end() ? std::string() : found->second;
}

void EntityListViewItem::setProperty(const std::string& key, const std::string& value) { properties[key] = value; }

// ---- ordering and placement ----

int EntityListViewItem::compare(const QTreeWidgetItem* other, int column, bool /*ascending*/) const
{
    // Distance decides when both items are of a sorted type and both have a Target: lengths 2.0
    // and 5.0 give -1. In any other pairing the column's texts are compared.
    const auto* item = isSortedTargetType(itemType) ? dynamic_cast<const EntityListViewItem*>(other) : nullptr;
    if (item && isSortedTargetType(item->itemType)) {
        const Target* a = target();
        const Target* b = item->target();
        if (a && b) {
            const double da = a->distanceFromOrigin();
            const double db = b->distanceFromOrigin();
            return da > db ? 1 : (da < db ? -1 : 0);
        }
    }
    // A null other counts as an empty text. The texts come through data(), so a leading ':' plays
    // no part in the order.
    return text(column).compare(other ? other->text(column) : QString());
}

bool EntityListViewItem::operator<(const QTreeWidgetItem& other) const
{
    if (isSortedTargetType(itemType)) {
        // The sort column may be -1 when the view has none; column 0 is used then.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return compare(&other, column < 0 ? 0 : column, true) < 0;
    }
    // The toolkit's order of the texts as shown.
    return QTreeWidgetItem::operator<(other);
}

void EntityListViewItem::displace(EntityListViewItem* after)
{
    QTreeWidget* view = treeWidget();
    // The count is of the top-level items even when a child is to be moved, so a child of a single
    // root stays where it is.
    if (!view || view->topLevelItemCount() < 2)
        return;
    QTreeWidgetItem* parentItem = QTreeWidgetItem::parent();
    if (after && (after == this || after->QTreeWidgetItem::parent() != parentItem))
        return; // only siblings change places
    // Read before the row is taken out, which loses both states in the view.
    const bool wasSelected = isSelected();
    const bool wasExpanded = isExpanded();
    int from = parentItem ? parentItem->indexOfChild(this) : view->indexOfTopLevelItem(this);
    QTreeWidgetItem* taken = parentItem ? parentItem->takeChild(from) : view->takeTopLevelItem(from);
    if (!taken)
        return;
    // Worked out after the removal, because the rows behind the item have moved up. With A, B, C
    // at 0, 1, 2, moving A after C finds C at 1 and inserts at 2, the end.
    int to = after ? (parentItem ? parentItem->indexOfChild(after) : view->indexOfTopLevelItem(after)) + 1
                   : (parentItem ? parentItem->childCount() : view->topLevelItemCount());
    if (parentItem)
        parentItem->insertChild(to, this);
    else
        view->insertTopLevelItem(to, this);
    setExpanded(wasExpanded);
    // Taking the row out cleared its selection in the view; the shared
    // selection still holds the item.
    if (wasSelected) {
        // The guard is raised while the row is selected again and then put back to its former
        // value, not simply to false, so a caller that had raised it keeps it.
        ListViewSharedState& shared = listViewShared();
        const bool guard = shared.setSelectedGuard;
        shared.setSelectedGuard = true;
        // The base class's form is called on purpose: this class's setSelected would go on to
        // followItemSelection.
        QTreeWidgetItem::setSelected(true);
        shared.setSelectedGuard = guard;
    }
}

// ---- selection and check box ----

void EntityListViewItem::setSelected(bool on)
{
    // The toolkit's setSelected is not virtual, so a call through a QTreeWidgetItem pointer misses
    // the correction below.
    QTreeWidgetItem::setSelected(on);
    // The toolkit sets the item's flag whatever the list's gate decided; a
    // refused change must not leave the item looking selected.
    if (list && treeWidget() == list)
        list->followItemSelection(this);
}

void EntityListViewItem::stateChange(bool on)
{
    // Protects against calls made while applyCheckState is setting the box.
    if (settingCheckState)
        return;
    // The flag is stored for items of any type and list; the tests after it limit just the effect
    // on the scene.
    onFlag = on ? 1 : 0;
    if (!list || list->getViewKind() != BrowserPageList || !isCheckableNodeType(itemType))
        return;
    // An item of a checkable type that does not show a node ends here with its flag changed. The
    // redraw follows the visibility change so that the view shows the new state.
    if (RotVkNode* node = shown.node()) {
        node->setVisibility(on);
        node->redrawView();
    }
}

// ---- null-safe forms ----

void setItemIcon(EntityListViewItem* item, bool enabled, bool on, bool misplaced, bool ticked, bool crossed,
    bool alternate, int groupKind)
{
    // Passes usable as true, so on a target item this also turns its registration use on.
    if (item)
        item->setIcon(enabled, on, misplaced, ticked, crossed, alternate, true, groupKind);
}

void displaceItem(EntityListViewItem* item, EntityListViewItem* after)
{
    if (item)
        item->displace(after);
}

void openItem(EntityListViewItem* item)
{
    if (item)
        item->setExpanded(true);
}

std::string getItemProperty(const EntityListViewItem* item, const std::string& key)
{
    // A null item and a missing key both give an empty string, so callers cannot tell them from an
    // empty value.
    return item ? item->getProperty(key) : std::string();
}

void setItemProperty(EntityListViewItem* item, const std::string& key, const std::string& value)
{
    if (item)
        item->setProperty(key, value);
}

// The toolkit's destructor takes the row out of its tree and deletes its child rows, so pointers
// to any row below it become invalid as well.
void destroyListItem(EntityListViewItem* item) { delete item; }

bool isStandaloneEntryType(const EntityListViewItem* item)
{
    if (!item)
        return false;
    const int t = item->getItemType();
    // Type 128 and the annotations (110 to 113) are not in this group.
    return t == 104 || (t >= 106 && t <= 108) || isTargetItemType(t);
}

// The item is handled before its children are looked at, so fn must not delete it. Children are
// walked by index: if fn removed the child at 1, the next one would move to 1 and be passed over.
// A child of another class becomes null in the cast, and its whole branch is skipped.
void forEachItemInSubtree(EntityListViewItem* item, GenericListView* list, void (GenericListView::*fn)(EntityListViewItem*))
{
    if (!item || !list)
        return;
    (list->*fn)(item);
    for (int i = 0; i < item->childCount(); ++i)
        forEachItemInSubtree(dynamic_cast<EntityListViewItem*>(item->child(i)), list, fn);
}
