/*
 * Implements the tree list that shows model entities, with its own selection model between the
 * toolkit and the items. A selection change from the toolkit goes to the list's
 * applySelectionCommand, unless the shared guard is set or the list is dying, when it is applied
 * directly. Selection, pending drags and the list owning the menu are kept in one state shared by
 * all lists, so a list must take its own entries out before its items are deleted. The current
 * item is a separate pointer beside the selection, and the methods that drop it differ in whether
 * they deselect the item or tell the Modelling Control.
 */
#include "model/entities/GenericListView.h"

#include "math/Trace.h"
#include "model/entities/DynamicTip.h"
#include "model/entities/EntityBeingDragged.h"
#include "model/entities/EntityItemDelegate.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/EntityMenuTables.h"
#include "model/entities/GenericPopupMenu.h"
#include "model/entities/HeaderMenuFilter.h"
#include "model/entities/ItemIcons.h"
#include "model/entities/ListViewHooks.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "services/Messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPushButton>

#include <algorithm>
#include <optional>

// Every selection change the toolkit makes (clicks, item->setSelected,
// clearSelection) reaches the list's gate item by item; the gate's own
// changes pass straight through.
class SelectionGate : public QItemSelectionModel {
public:
    // The list is also the QObject parent, so it owns the gate.
    SelectionGate(QAbstractItemModel* model, GenericListView* list_)
        : QItemSelectionModel(model, list_)
        , list(list_)
    {
    }

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        // When none of these holds, the toolkit's command is not carried out here; the list
        // decides what becomes of it.
        if (listViewShared().setSelectedGuard || !list || list->isDying()) {
            QItemSelectionModel::select(selection, command);
            return;
        }
        list->applySelectionCommand(selection, unsigned(command));
    }

private:
    GenericListView* list;
};

namespace {
// Unset until setFonts is called; until then lists keep the toolkit's fonts.
std::optional<QFont> listItemFont;
std::optional<QFont> listHeaderFont;
BrowserPageHooks* installedBrowserPageHooks = nullptr;
} // namespace

std::string listViewApplicationTitle = "orvNT";
bool stopMultipleEntries = false;

void setBrowserPageHooks(BrowserPageHooks* hooks) { installedBrowserPageHooks = hooks; }
BrowserPageHooks* browserPageHooks() { return installedBrowserPageHooks; }

ListViewSharedState& listViewShared()
{
    // Created on first use, so it is ready whichever list or static object asks first.
    static ListViewSharedState state;
    return state;
}

GenericListView::GenericListView(
    ListOwner owner_, QWidget* parent, int kind, GenericListView* worldView, const char* name)
    : QTreeWidget(parent)
    , viewKind(kind)
    , owner(owner_)
    , modCtrlWorldView(worldView)
    , parentWidget(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // The pictures are made once, against the base colour of the first list that finds them
    // missing.
    if (!ItemIcons::pixmapsReady())
        setupPixmaps(palette().color(QPalette::Base));

    setAcceptDrops(true);
    setSortingEnabled(false);
    setSelectionMode((kind == PassiveList || kind == RegistrationList) ? SingleSelection : ExtendedSelection);
    setRootIsDecorated(true);
    if (listItemFont)
        setFont(*listItemFont);
    if (listHeaderFont)
        header()->setFont(*listHeaderFont);
    header()->setSectionResizeMode(QHeaderView::Stretch);
    header()->setStretchLastSection(false);
    setAllColumnsShowFocus(false);
    setIndentation(10);
    // A double click goes to doubleClickListItem through the connection at the end of this
    // constructor, so it must not open or close the branch as well.
    setExpandsOnDoubleClick(false);
    setIconSize(QSize(2 * ItemIcons::iconSize, ItemIcons::iconSize));
    // Without tracking, the viewport would report mouse moves only while a button is held.
    viewport()->setMouseTracking(true);
    setItemDelegate(new EntityItemDelegate(this));
    // setSelectionModel does not delete the model it replaces, so the old one is fetched first and
    // deleted only once the view no longer uses it.
    QItemSelectionModel* toolkitModel = selectionModel();
    gate = new SelectionGate(model(), this);
    setSelectionModel(gate);
    delete toolkitModel;
    // The tree widget keeps each item's selected flag (item->isSelected())
    // in step only with the selection model it made itself. Its own handler
    // takes the gate's changes where the toolkit has one; otherwise the list
    // sets the flags item by item.
    const char* const treeHandler = "_q_selectionChanged(QItemSelection,QItemSelection)";
    // indexOfSlot wants the normalised signature, hence the string without spaces. The slot is
    // private to the toolkit, so it can only be found and connected by name at run time.
    if (metaObject()->indexOfSlot(treeHandler) >= 0) {
        connect(gate, SIGNAL(selectionChanged(QItemSelection, QItemSelection)), this,
            SLOT(_q_selectionChanged(QItemSelection, QItemSelection)));
    } else {
        connect(gate, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // The items are being deleted by then, so their flags must no longer be touched.
                if (dying)
                    return;
                // Deselected items go first, and the signal comes last, so its receivers find
                // every flag already in step.
                followSelection(deselected, false);
                followSelection(selected, true);
                emit itemSelectionChanged();
            });
    }

    // The header is a scroll area whose mouse events arrive at its viewport, so the filter has to
    // sit on both.
    headerMenuFilter = new HeaderMenuFilter(this);
    header()->installEventFilter(headerMenuFilter);
    header()->viewport()->installEventFilter(headerMenuFilter);

    if (kind == ModellingWorldList) {
        // A wrong world view, here or in the next branch, is only logged; construction goes on.
        if (modCtrlWorldView)
            logStream() << "GenericListView::GenericListView ==> modCtrlWorldView is unexpectedly non-NULL !!"
                        << std::endl;
        std::vector<const std::list<PopFunction>*> tables;
        // Tables 0 to 33 include 24 and 25, the codes GenericGroupObjectL::getPopUpMenuCode gives
        // for composite and pipe-flow groups.
        for (int table = 0; table <= 33; ++table)
            tables.push_back(ThreeDEntity::getMenuTable(table));
        buildMenus(tables);
        layGroupButtons();
    } else if (kind == ModellingViewpointList || kind == ModellingScanNodeList) {
        if (!modCtrlWorldView)
            logStream() << "GenericListView::GenericListView ==> modCtrlWorldView is unexpectedly NULL for Modelling "
                           "Control Viewpoint / ImageNode !!"
                        << std::endl;
    } else if (kind == RegistrationList) {
        std::vector<const std::list<PopFunction>*> tables;
        // Without a registration owner both entries are null, but buildMenus still receives two.
        for (int table = 0; table <= 1; ++table)
            tables.push_back(owner.registration ? owner.registration->registrationMenuTable(table) : nullptr);
        buildMenus(tables);
    }

    dynamicTip = new DynamicTip(viewport());
    connect(this, &GenericListView::tip, dynamicTip, &DynamicTip::takeTip);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item, int) { doubleClickListItem(item); });
}

GenericListView::~GenericListView()
{
    // This asks the shared items for their list view, so it has to run while they still exist,
    // before clear().
    forgetEverything();
    // The items go while the list is still a GenericListView, so that they
    // only forget it.
    dying = true;
    clear();
    popupMenus.clear();
}

void GenericListView::followSelection(const QItemSelection& selection, bool on)
{
    ListViewSharedState& shared = listViewShared();
    const bool guard = shared.setSelectedGuard;
    // With the guard set, the gate passes on any selection that setting a flag causes, so it does
    // not come back through applySelectionCommand. The earlier value is restored rather than
    // false, because a caller may already hold the guard.
    shared.setSelectedGuard = true;
    // Selection ranges can span columns, but the flag belongs to the whole item, so column 0 of
    // each row is enough.
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            QTreeWidgetItem* item = itemFromIndex(model()->index(row, 0, range.parent()));
            // The model already holds the change: setting the flag selects
            // nothing anew.
            if (item && item->isSelected() != on)
                item->QTreeWidgetItem::setSelected(on);
        }
    }
    shared.setSelectedGuard = guard;
}

void GenericListView::followItemSelection(QTreeWidgetItem* item)
{
    // The selection model is the authority: the item's flag is brought to what the model holds,
    // never the other way round.
    const bool held = selectionModel()->isSelected(indexFromItem(item));
    if (item->isSelected() == held)
        return;
    ListViewSharedState& shared = listViewShared();
    const bool guard = shared.setSelectedGuard;
    shared.setSelectedGuard = true;
    item->QTreeWidgetItem::setSelected(held);
    shared.setSelectedGuard = guard;
}

void GenericListView::forgetEverything()
{
    ListViewSharedState& shared = listViewShared();
    auto& selection = shared.sharedSelection;
    // Items of other lists stay in the shared selection unless this list is the one it belongs to,
    // in which case the next step empties it altogether.
    selection.erase(std::remove_if(selection.begin(), selection.end(),
                        [this](const EntityListViewItem* item) { return item->listView() == this; }),
        selection.end());
    if (shared.selectionListView == this) {
        selection.clear();
        shared.selectionListView = nullptr;
        shared.selectionKindKey = 999;
    }
    auto& drags = shared.pendingDrags;
    // A drag is dropped when it started in this list or carries one of its items; erasing it
    // destroys the drag object, as the vector owns it.
    drags.erase(std::remove_if(drags.begin(), drags.end(),
                    [this](const std::unique_ptr<EntityBeingDragged>& d) {
                        return d->sourceView() == this || (d->draggedItem() && d->draggedItem()->listView() == this);
                    }),
        drags.end());
    if (shared.menuListView == this)
        shared.menuListView = nullptr;
    // Set directly, since clearCurrentItem would also deselect the item and repaint.
    currentItem = nullptr;
}

void GenericListView::buildMenus(const std::vector<const std::list<PopFunction>*>& tables)
{
    for (const std::list<PopFunction>* table : tables) {
        GenericPopupMenu* menu = nullptr;
        try {
            menu = new GenericPopupMenu(this, table, nullptr);
        } catch (const std::bad_alloc&) {
            // A menu that cannot be allocated is reported and left out; the remaining tables still
            // get theirs.
            reportOutOfMemory();
            continue;
        }
        menu->regenerate(true);
        popupMenus.push_back(menu);
    }
}

void GenericListView::layGroupButtons()
{
    buttonsLayout = new QHBoxLayout(header());
    buttonsLayout->setContentsMargins(1, 1, 1, 1);
    buttonsLayout->setSpacing(1);
    buttonsLayout->addSpacing(120);
    struct Button {
        // Points at the member that receives the button, so one loop can fill all four.
        QPushButton** field;
        int discipline;
        const char* tip;
    };
    const Button buttons[] = {
        { &pipeworkButton, 0, "Create a new run of pipework" },
        { &equipmentButton, 1, "Create a new piece of equipment" },
        { &structureButton, 2, "Create a new set of structure" },
        { &collectionButton, 3, "Create a new collection" },
    };
    for (const Button& b : buttons) {
        auto* button = new QPushButton(header());
        button->setFixedSize(24, 24);
        if (QIcon* icon = createGroupIcon(b.discipline))
            button->setIcon(*icon);
        button->setToolTip(QString::fromLatin1(b.tip));
        // All four buttons share one slot, which tells them apart by sender().
        connect(button, &QPushButton::clicked, this, &GenericListView::newCompositeButtonPressed);
        buttonsLayout->addWidget(button);
        *b.field = button;
    }
    buttonsLayout->addStretch(10);
}

QPushButton* GenericListView::groupButton(int discipline) const
{
    // The numbers must agree with those in layGroupButtons and newCompositeButtonPressed.
    switch (discipline) {
    case 0:
        return pipeworkButton;
    case 1:
        return equipmentButton;
    case 2:
        return structureButton;
    case 3:
        return collectionButton;
    default:
        return nullptr;
    }
}

void GenericListView::setupPixmaps(const QColor& background)
{
    ItemIcons::setupPixmaps(background);
    // The "Create New Group" entries and buttons show the group pictures.
    static const ItemIcons::Picture groups[] = { ItemIcons::PictureGroupPipework, ItemIcons::PictureGroupEquipment,
        ItemIcons::PictureGroupStructure, ItemIcons::PictureGroupCollection };
    // The position in groups is the discipline number. Icons are filled in place through the
    // pointer, and only while still null, so a later call leaves finished ones alone.
    for (int i = 0; i < 4; ++i)
        if (QIcon* icon = createGroupIcon(i); icon && icon->isNull())
            *icon = QIcon(ItemIcons::makeBackedPixmap(groups[i], ItemIcons::Palette::Fixed, background));
}

void GenericListView::createPixmaps() { ItemIcons::createTrafficLights(); }
void GenericListView::deletePixmaps() { ItemIcons::deletePixmaps(); }

void GenericListView::setFonts(const QFont& itemFont, const QFont& headerFont)
{
    // Only the constructor reads these, so lists that already exist keep their fonts.
    listItemFont = itemFont;
    listHeaderFont = headerFont;
}

void GenericListView::setApplicationTitle(const std::string& title) { listViewApplicationTitle = title; }

// ---- items ----

void GenericListView::clearList(const QString& text)
{
    clear();
    // A null text keeps the header label, while an empty but non-null one blanks it.
    if (!text.isNull())
        setHeaderLabel(text);
}

void GenericListView::showCurrentItem(EntityListViewItem* item)
{
    if (!item)
        return;
    scrollToItem(item);
    // Set before the item is selected, so whatever the selection sets off already sees the new
    // current item.
    currentItem = item;
    item->setSelected(true);
    viewport()->update();
}

void GenericListView::clearCurrentItem()
{
    if (!currentItem)
        return;
    EntityListViewItem* item = currentItem;
    // Cleared before the item is deselected, so a call back into this method finds nothing left to
    // do.
    currentItem = nullptr;
    item->setSelected(false);
    viewport()->update();
}

void GenericListView::forgetItem(EntityListViewItem* item)
{
    // The null test matters: without it a null item would match an unset currentItem.
    if (item && item == currentItem)
        clearCurrentItem();
}

void GenericListView::releaseCurrentItem()
{
    if (!currentItem)
        return;
    // Unlike clearCurrentItem, this leaves the item's selected flag alone; it removes the entity's
    // highlight and reports the release. The entity is read first because the pointer is dropped
    // before either call.
    ThreeDEntity* entity = currentItem->entity();
    currentItem = nullptr;
    hiLiteEntity(entity, false);
    setCurrentEntityOf(entity, true);
}

void GenericListView::releaseCurrentItemOf(GenericListView* list)
{
    if (list)
        list->releaseCurrentItem();
}

void GenericListView::setCurrentListViewItem(EntityListViewItem* item)
{
    if (!item)
        return;
    cancelSelections();
    // The Modelling Control answers by showing the item (showCurrentItem).
    setCurrentEntityOf(item->entity(), false);
    // Takes currentItem rather than item, so the highlight follows what the call above left as
    // current, which may be nothing.
    hiLiteEntity(currentItem ? currentItem->entity() : nullptr, true);
}

void GenericListView::setCurrentListViewItem(GenericListView* list, EntityListViewItem* item)
{
    if (list && item)
        list->setCurrentListViewItem(item);
}

void GenericListView::setCompositeButtons(const std::string& groupType)
{
    // A list without group buttons returns here, so its currentGroupType stays as it was.
    if (!pipeworkButton || !equipmentButton || !structureButton)
        return;
    // Hiding all three first leaves at most one showing; an unknown type shows none. The
    // collection button is not touched.
    pipeworkButton->hide();
    equipmentButton->hide();
    structureButton->hide();
    if (groupType == "Pipework")
        pipeworkButton->show();
    else if (groupType == "Structure")
        structureButton->show();
    else if (groupType == "Equipment")
        equipmentButton->show();
    currentGroupType = groupType;
}

void GenericListView::newCompositeButtonPressed()
{
    // sender() is null when the slot is called directly instead of through a click.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    // Pipework is the value left when no other button matches.
    int discipline = 0;
    if (button == equipmentButton)
        discipline = 1;
    else if (button == structureButton)
        discipline = 2;
    else if (button == collectionButton)
        discipline = 3;
    int out = 0;
    linkCallModCtrl(owner.node, nullptr, 0, 0, &out, discipline);
}

void GenericListView::expandNode(QTreeWidgetItem* raw)
{
    auto* item = dynamic_cast<EntityListViewItem*>(raw);
    if (viewKind != BrowserPageList || !item)
        return;
    const int type = item->getItemType();
    // Types 102, 103 and 140 to 142 go on to the traffic light update; 104 or 139, for example,
    // stop here.
    if (type != 102 && type != 103 && (type < 140 || type > 142))
        return;
    if (RotVkNode* node = item->node(); node && browserPageHooks())
        browserPageHooks()->updateTrafficLight(*node);
}

bool GenericListView::dragAndDropKind() const
{
    // Kinds not listed, such as PassiveList and BrowserPageList, answer false, and so does a new
    // kind until it is added here.
    switch (viewKind) {
    case ModellingWorldList:
    case ModellingViewpointList:
    case ModellingScanNodeList:
    case ClipboardList:
    case CloudBasketList:
    case RegistrationList:
        return true;
    default:
        return false;
    }
}
