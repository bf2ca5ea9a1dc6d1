#pragma once
// GenericListView: the tree list through which the user sees and handles
// model objects, scene-tree nodes and browser entries. Every page of the
// components browser, the lists of the Modelling Control panel and the two
// lists of the registration table are GenericListViews; the view kind, fixed
// at construction, decides which behaviours apply:
//
//   0 Modelling Control world list: its own 34 entity menus (tables 0..33),
//     the four group buttons on its header, drag and drop
//   1 Modelling Control viewpoint list, 2 its scan-node list (multi-scan
//     view): the world list's menus, drag and drop
//   3 scan-node list of a single-scan view's panel: passive (no drag, drop,
//     keys or menus)
//   4 clipboard list, 5 cloud-basket list: drag and drop, no menus
//   6 components-browser page: page menus built by its first item, item
//     actions, tool tips, drags out to the workspace as text
//   7 passive like 3, single selection
//   8 registration list: two registration menus, drag and drop, single
//     selection
//
// One list at a time holds the program-wide selection (listViewShared): a
// selection in another list cancels it, and every selection change passes
// the list's selection gate (setSelected). A left click in a Modelling
// Control list makes the item's object the current object of the view's
// Modelling Control and highlights it in 3D; a pick in 3D selects the item
// (setCurrentListViewItem). Right clicks pop up the menu of the item's kind;
// the chosen entry runs on the item's object (or, on browser pages, on every
// selected entry). Drags start with the middle button; Ctrl makes them
// copies.

#include <QPointer>
#include <QTreeWidget>

#include <list>
#include <memory>
#include <string>
#include <vector>

class DynamicTip;
class EntityBeingDragged;
class EntityListViewItem;
class GenericPopupMenu;
class HeaderMenuFilter;
class ImageNodesListView;
class PopFunction;
class QHBoxLayout;
class QPushButton;
class RegistrationListOwner;
class RotVkNode;
class SelectionGate;
class ThreeDEntity;

// Whom a list works for: the scene-tree node of a Modelling Control layer
// (kinds 0-5), the registration list (kind 8), or nobody (kind 6).
struct ListOwner {
    ListOwner() = default;
    ListOwner(std::nullptr_t) { }
    ListOwner(RotVkNode* ownerNode)
        : node(ownerNode)
    {
    }
    ListOwner(RegistrationListOwner* ownerList)
        : registration(ownerList)
    {
    }
    RotVkNode* node = nullptr;
    RegistrationListOwner* registration = nullptr;
};

enum ListViewKind {
    ModellingWorldList = 0,
    ModellingViewpointList = 1,
    ModellingScanNodeList = 2,
    SingleScanNodeList = 3,
    ClipboardList = 4,
    CloudBasketList = 5,
    BrowserPageList = 6,
    PassiveList = 7,
    RegistrationList = 8
};


class GenericListView : public QTreeWidget {
    Q_OBJECT
public:
    GenericListView(ListOwner owner, QWidget* parent, int viewKind, GenericListView* modCtrlWorldView = nullptr,
        const char* name = nullptr);
    // Drops the list's claim on the shared selection and every pending drag
    // of its items; its items go with it.
    ~GenericListView() override;

    // ---- what the list is ----
    int getViewKind() const { return viewKind; }
    const ListOwner& getOwner() const { return owner; }
    RotVkNode* ownerNode() const { return owner.node; }
    GenericListView* getModCtrlWorldView() const { return modCtrlWorldView; }
    // A Modelling Control list that moves into another model takes that
    // model's world list.
    void setModCtrlWorldView(GenericListView* list) { modCtrlWorldView = list; }
    ImageNodesListView* getImagePage() const { return imagePage; }
    void setImagePage(ImageNodesListView* page) { imagePage = page; }
    QWidget* getParentWidget() const { return parentWidget; }
    std::vector<GenericPopupMenu*>& getPopupMenus() { return popupMenus; }
    bool areMenusBuilt() const { return menusBuilt; }
    EntityListViewItem* getCurrentItem() const { return currentItem; }
    const std::string& getCurrentGroupType() const { return currentGroupType; }
    // The group buttons of a world list (0 pipework, 1 equipment,
    // 2 structure, 3 collection); null elsewhere.
    QPushButton* groupButton(int discipline) const;
    // True while the destructor runs: items then only forget the list.
    bool isDying() const { return dying; }

    // ---- items ----
    // Clears every item; a non-null text becomes the header of column 0.
    void clearList(const QString& text = QString());
    // Makes the item visible, current and selected (the Modelling Control
    // calls it when its current object changes).
    void showCurrentItem(EntityListViewItem* item);
    void clearCurrentItem();
    // When item is the current item: deselects it and forgets it.
    void forgetItem(EntityListViewItem* item);
    // The current item's object loses its highlight and stops being the
    // Modelling Control's current object; no current item after.
    void releaseCurrentItem();
    static void releaseCurrentItemOf(GenericListView* list);
    // Cancels the shared selection, makes the item's object the Modelling
    // Control's current object (which shows the item through
    // showCurrentItem) and highlights the current item's object in 3D.
    void setCurrentListViewItem(EntityListViewItem* item);
    // The same; nothing when either is null (a pick in 3D selects its item).
    static void setCurrentListViewItem(GenericListView* list, EntityListViewItem* item);
    // World list: shows only the button of the group type ("Pipework",
    // "Structure", "Equipment"; none for another text) and the collection
    // button.
    void setCompositeButtons(const std::string& groupType);

    // ---- selection ----
    static int selectionCount();
    // Clears the selection of the list that holds it; nobody holds it after.
    static void cancelSelections();
    // The selection gate: every selection change of an item passes here.
    void setSelected(EntityListViewItem* item, bool on);
    // Sets the item's selected flag to what the selection holds.
    void followItemSelection(QTreeWidgetItem* item);
    // Selects every item through the gate, or clears the list's selection
    // (and its items leave the shared selection).
    void selectAll(bool on);
    // The toolkit's select-all: selectAll(true) where the list's selection
    // mode lets more than one item be selected.
    void selectAll() override;

    // ---- menus ----
    // Builds the page menus of a browser page for its first top-level item
    // (once; later calls do nothing).
    void buildPageMenus(int firstItemType);
    // From the pop-up menus: an entry was highlighted, a root entry or a
    // submenu entry chosen.
    void protFuncHiLite(int itemId, int entryIndex);
    void protFunc();
    void protFuncSubmenu(int submenuIndex);

    // ---- drag and drop ----
    // Drops one dragged item; false stops the drop.
    bool dropItem(QDropEvent* event, EntityBeingDragged* drag);

    // ---- shared pictures and settings ----
    // The item icons, drawn once against the list background.
    static void setupPixmaps(const QColor& background);
    // The traffic lights (start-up calls it once).
    static void createPixmaps();
    // Drops the item icons (the main window's destructor).
    static void deletePixmaps();
    // The main window's item and header fonts; unset, the lists keep the
    // widget font.
    static void setFonts(const QFont& itemFont, const QFont& headerFont);
    // The title in "Unknown error, please save your work and restart %s".
    static void setApplicationTitle(const std::string& title);

public slots:
    void showMenu(QTreeWidgetItem* item, const QPoint& point, int column);
    void newCompositeButtonPressed();
    void expandNode(QTreeWidgetItem* item);

signals:
    void showPageSignal(QWidget* page);
    void tip(const QRect& rect, const QString& text);

private slots:
    void updateSelections();
    void selectListItem(int button, QTreeWidgetItem* item, const QPoint& point, int column);
    void doubleClickListItem(QTreeWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class SelectionGate;
    // The toolkit's selection changes, item by item through the gate.
    void applySelectionCommand(const QItemSelection& selection, unsigned command);
    // Sets the selected flag of the items of a selection the model changed.
    void followSelection(const QItemSelection& selection, bool on);
    // Whether the gate lets the item join this list's selection of `held`
    // items (a browser page's first item sets the selection's menu kind).
    bool admitsSelection(const EntityListViewItem* item, int held);
    // The menu key of an item on a browser page; false for items without one.
    bool selectionKeyOf(const EntityListViewItem* item, int& key) const;
    bool dragAndDropKind() const;
    // The menus a menu choice of this list is looked up in.
    std::vector<GenericPopupMenu*>* menuSet();
    void buildMenus(const std::vector<const std::list<PopFunction>*>& tables);
    void layGroupButtons();
    void showBrowserPageMenu(EntityListViewItem* item, const QPoint& point);
    void popUp(int index, const std::vector<int>& hidden, const std::vector<int>* submenuHidden, const QPoint& point);
    void runChosenEntry();
    void runChosenBrowserEntry(EntityListViewItem* item);
    void dragSelection();
    void emitTip(const QPoint& position);
    void browserPageClick(EntityListViewItem* item, bool left);
    void forgetEverything();

    int viewKind;
    bool menusBuilt = false;
    std::vector<GenericPopupMenu*> popupMenus;
    EntityListViewItem* currentItem = nullptr;
    ListOwner owner;
    GenericListView* modCtrlWorldView;
    ImageNodesListView* imagePage = nullptr;
    HeaderMenuFilter* headerMenuFilter = nullptr;
    QWidget* parentWidget;
    DynamicTip* dynamicTip = nullptr;
    std::string currentGroupType;
    QHBoxLayout* buttonsLayout = nullptr;
    QPushButton* collectionButton = nullptr;
    QPushButton* pipeworkButton = nullptr;
    QPushButton* equipmentButton = nullptr;
    QPushButton* structureButton = nullptr;
    SelectionGate* gate = nullptr;
    bool dying = false;
};

// The state all list views share (GUI thread only).
struct ListViewSharedState {
    // The selected items of the list that holds the selection, in selection
    // order.
    std::vector<EntityListViewItem*> sharedSelection;
    QPointer<GenericListView> selectionListView;
    // The menu key of the first selected item of a browser page; 999 when
    // the selection is empty.
    int selectionKindKey = 999;
    // The list whose menu was popped up last, and the menu and entry last
    // highlighted in it.
    QPointer<GenericListView> menuListView;
    int menuTableIndex = 0;
    int menuEntryIndex = 0;
    // Drag state: a middle press armed a drag; a button is down in a list;
    // drags move (true) or copy.
    bool dragArmed = false;
    bool mouseDown = false;
    bool dragMoves = true;
    // Set while a selection change is passed through the gate.
    bool setSelectedGuard = false;
    // The records of the drag in progress, in selection order.
    std::vector<std::unique_ptr<EntityBeingDragged>> pendingDrags;
};
ListViewSharedState& listViewShared();
