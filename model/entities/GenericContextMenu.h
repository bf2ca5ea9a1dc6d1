#pragma once
// GenericContextMenu: the program's pop-up menu, built from a list of
// PopFunction entries (items, items with icons, separators, submenus). A
// filter hides some entries, so that one entry list serves objects in
// different states; a highlighted or chosen item is turned back into its
// position in the full entry list (the "full index") and handed to the
// menu's owner. Each action carries its full index in its data.
//
// The base class serves the 2D scan windows and the bubble views, which sit
// above this library and install their handlers (setScanWindowMenuHandlers,
// setBubbleViewMenuHandlers); an owner whose class name is
// "ModellerBubbleView" takes the bubble handlers, any other owner the scan
// window ones. GenericPopupMenu serves the list views.

#include "services/PopFunction.h"

#include <QMenu>
#include <QPointer>

#include <list>
#include <vector>

class QAction;

// What an owner does with its menu: a highlighted item (item id, full
// index), a chosen item of the root menu, a chosen item of a submenu (its
// full index in the submenu).
struct ContextMenuHandlers {
    void (*hiLite)(QObject* owner, int itemId, int fullIndex) = nullptr;
    void (*rootChosen)(QObject* owner) = nullptr;
    void (*submenuChosen)(QObject* owner, int fullIndex) = nullptr;
};
// Installed by the 2D scan windows and by the bubble views; null members do
// nothing.
void setScanWindowMenuHandlers(const ContextMenuHandlers& handlers);
void setBubbleViewMenuHandlers(const ContextMenuHandlers& handlers);
const ContextMenuHandlers& bubbleViewMenuHandlers();

class GenericContextMenu : public QMenu {
    Q_OBJECT
public:
    // The Qt parent is the parent menu, or the owner when it is a widget and
    // there is no parent menu. The caller then runs regenerate(true).
    GenericContextMenu(QObject* owner, const std::list<PopFunction>* entries, GenericContextMenu* parentMenu);
    ~GenericContextMenu() override;

    // Rebuilds the items from the entries; construct makes the submenus, else
    // the existing ones are refilled.
    virtual void regenerate(bool construct);
    // An item was highlighted.
    virtual void hilLiteItemCallback(int itemId, int fullIndex);
    // An item of a root menu was chosen.
    virtual void rootMenuCallback();
    // An item of a submenu was chosen.
    virtual void subMenuCallback(int fullIndex);

    // Refills the menu and pops it up at the global position when it has an
    // item (without waiting for the choice); the number of items.
    int popUpMenu(const QPoint& position);
    // count > 0: hides exactly the listed positions of the entry list;
    // count 0: shows every entry (the old marks stay, unused).
    void setFilter(int count, const int* positions);
    bool isFiltered() const { return filterActive; }
    bool isEntryHidden(int position) const;

    std::vector<GenericContextMenu*>& getSubmenus() { return submenus; }
    int submenuCount() const { return int(submenus.size()); }
    // The full index of the item shown at a position (separators counted).
    int fullIndexOf(int shownPosition) const;
    // The item id of an action of this menu (-1 for none), and whether an
    // item of this menu or of one of its submenus has the id.
    int itemIdOf(const QAction* action) const;
    bool containsItem(int itemId) const;
    // The action of an entry of the full list, when it is shown.
    QAction* actionOfEntry(int fullIndex) const;
    QObject* owner() const { return menuOwner; }
    GenericContextMenu* parentContextMenu() const { return parentMenu; }
    const std::list<PopFunction>* entries() const { return entryList; }

    // The font of every entity menu (the program font at 8 points); the
    // application font at 8 points until start-up sets one.
    static void setMenuFont(const QFont& font);
    static QFont menuFont();

public slots:
    void hiLiteMenuItem(QAction* action);
    void executeMenuItem(QAction* action);
    void hiding();

protected:
    // Appends an item for an entry (with its icon and, when given, its
    // submenu) and records its id.
    QAction* insertEntry(const PopFunction& entry, int fullIndex, GenericContextMenu* submenu);
    bool isOwnAction(const QAction* action) const;
    // Logs the rebuild (as menuClass) and empties the menu; false when it
    // has no entries to build from.
    bool startRebuild(const char* menuClass);
    void copyFilterFrom(const GenericContextMenu& other);
    bool entryFiltered(int position) const;

    QPointer<QObject> menuOwner;
    GenericContextMenu* parentMenu;
    std::vector<GenericContextMenu*> submenus;
    const std::list<PopFunction>* entryList;
    bool filterActive = false;
    std::vector<char> filter;
    bool hidingNow = false;
    std::vector<int> itemIds;
};
