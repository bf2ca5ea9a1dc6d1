/*
 * Builds a Qt menu from a list of entries and reports what the user points at or picks as a
 * position in the whole list, hidden entries included. popUpMenu rebuilds the items under the
 * current filter, so setFilter has to come before it; Qt's signals then lead to the callbacks. A
 * pick in a root menu reports the highlight first and the choice second. A pick in a submenu makes
 * the root report the entry that leads there, then reports its own index. The handlers and the
 * font are shared by all menus.
 */
#include "model/entities/GenericContextMenu.h"

#include "math/Trace.h"

#include <QAction>
#include <QApplication>

#include <new>
#include <optional>

namespace {
ContextMenuHandlers scanWindowHandlers;
ContextMenuHandlers bubbleViewHandlers;
std::optional<QFont> entityMenuFont;
// Item ids are unique over all menus of the run, so that a list view can
// tell which of its menus an id belongs to.
int nextItemId = 1;
const char* const itemIdProperty = "orvMenuItemId";

// The test compares class names through Qt's meta-object, so a class derived from
// ModellerBubbleView matches too, and this code needs no header of that class.
bool isBubbleView(const QObject* owner) { return owner && owner->inherits("ModellerBubbleView"); }

const ContextMenuHandlers& handlersFor(const QObject* owner)
{
    // A null owner gets the scan window set, so the callbacks still have to test the owner before
    // they call a handler.
    return isBubbleView(owner) ? bubbleViewHandlers : scanWindowHandlers;
}

QWidget* parentWidgetFor(QObject* owner, GenericContextMenu* parentMenu)
{
    // A submenu becomes a Qt child of its parent menu and is deleted with it, which is why the
    // destructor deletes no submenus. An owner that is not a widget gives a null parent, and Qt
    // then deletes the root menu with no one.
    if (parentMenu)
        return parentMenu;
    return qobject_cast<QWidget*>(owner);
}
} // namespace

void setScanWindowMenuHandlers(const ContextMenuHandlers& handlers) { scanWindowHandlers = handlers; }
void setBubbleViewMenuHandlers(const ContextMenuHandlers& handlers) { bubbleViewHandlers = handlers; }
const ContextMenuHandlers& bubbleViewMenuHandlers() { return bubbleViewHandlers; }

GenericContextMenu::GenericContextMenu(
    QObject* owner, const std::list<PopFunction>* entries, GenericContextMenu* parentMenu_)
    : QMenu(parentWidgetFor(owner, parentMenu_))
    , menuOwner(owner)
    , parentMenu(parentMenu_)
    , entryList(entries)
    , filter(entries ? entries->size() : 0, 0)
{
    // Each menu answers for its own choices, while hovers and closing are followed at the root
    // only. No items are made here, because a virtual regenerate called from this constructor
    // would not reach an override.
    connect(this, &QMenu::triggered, this, &GenericContextMenu::executeMenuItem);
    if (!parentMenu) {
        connect(this, &QMenu::aboutToHide, this, &GenericContextMenu::hiding);
        connect(this, &QMenu::hovered, this, &GenericContextMenu::hiLiteMenuItem);
    }
    if (listViewContextMenuDebug)
        logStream() << static_cast<const void*>(this)
                    << "++++ GenericContextMenu::GenericContextMenu USING std::list<PopFunction> "
                    << static_cast<const void*>(entries) << "; parentPopUpMen = "
                    << static_cast<const void*>(parentMenu) << std::endl;
}

GenericContextMenu::~GenericContextMenu()
{
    if (listViewContextMenuDebug)
        logStream() << static_cast<const void*>(this) << "---- GenericContextMenu::~GenericContextMenu" << std::endl;
}

void GenericContextMenu::setMenuFont(const QFont& font) { entityMenuFont = font; }

QFont GenericContextMenu::menuFont()
{
    if (entityMenuFont)
        return *entityMenuFont;
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

bool GenericContextMenu::entryFiltered(int position) const
{
    // filterActive is tested first because marks of an earlier filter may still be set. A position
    // outside the marks counts as shown.
    return filterActive && position >= 0 && position < int(filter.size()) && filter[position];
}

bool GenericContextMenu::isEntryHidden(int position) const { return entryFiltered(position); }

QAction* GenericContextMenu::insertEntry(const PopFunction& entry, int fullIndex, GenericContextMenu* submenu)
{
    QAction* action = nullptr;
    if (submenu) {
        // addMenu inserts the submenu's own action, which takes its text and icon from the
        // submenu, so both are set there and not on the returned action.
        submenu->setTitle(QString::fromStdString(entry.label));
        if (entry.icon)
            submenu->setIcon(*entry.icon);
        action = addMenu(submenu);
    } else if (entry.icon) {
        action = addAction(*entry.icon, QString::fromStdString(entry.label));
    } else {
        action = addAction(QString::fromStdString(entry.label));
    }
    action->setData(fullIndex);
    const int id = nextItemId++;
    // The action that opens a submenu outlives a rebuild, so this replaces the id it had before;
    // an id is good only until the next rebuild.
    action->setProperty(itemIdProperty, id);
    itemIds.push_back(id);
    return action;
}

bool GenericContextMenu::startRebuild(const char* menuClass)
{
    if (listViewContextMenuDebug)
        logStream() << menuClass << "::regenerate ==> this = " << static_cast<const void*>(this)
                    << "; funcList = " << static_cast<const void*>(entryList)
                    << "; size() = " << (entryList ? entryList->size() : 0)
                    << "; no. submenus = " << submenus.size() << std::endl;
    // clear deletes the actions this menu owns. The action that opens a submenu belongs to that
    // submenu, so the menus kept in submenus survive and can be refilled.
    clear();
    itemIds.clear();
    setFont(menuFont());
    return entryList != nullptr;
}

void GenericContextMenu::regenerate(bool construct)
{
    if (!startRebuild("GenericContextMenu"))
        return;
    int i = 0;
    std::size_t k = 0;
    for (const PopFunction& entry : *entryList) {
        // The position advances before any entry is skipped, so it stays the index in the full
        // list: with entry 1 hidden, the second item shown still carries 2.
        const int position = i++;
        if (entryFiltered(position)) {
            if (listViewContextMenu2Debug)
                logStream() << "list item " << position << " is filtered out." << std::endl;
            continue;
        }
        if (entry.separator) {
            // A separator gets no data and no id, but it does take a place in actions(), just as
            // it takes one in the entry list. fullIndexOf depends on the two matching.
            addSeparator();
            if (listViewContextMenu2Debug)
                logStream() << "list item " << position << " is separator." << std::endl;
            continue;
        }
        if (entry.submenu) {
            // The cast is unchecked: a non-null submenu pointer must point to a
            // std::list<PopFunction>.
            const auto* list = static_cast<const std::list<PopFunction>*>(entry.submenu);
            GenericContextMenu* submenu = nullptr;
            if (!construct && k < submenus.size()) {
                submenu = submenus[k];
                submenu->regenerate(false);
            } else {
                try {
                    submenu = new GenericContextMenu(menuOwner, list, this);
                } catch (const std::bad_alloc&) {
                    logStream() << "GenericContextMenu::regenerate ==> out of memory!" << std::endl;
                    // The menu keeps the items added so far and lacks the rest.
                    return;
                }
                // A new menu holds no submenus yet, so passing false still creates the nested
                // ones.
                submenu->regenerate(false);
                submenus.push_back(submenu);
            }
            ++k;
            insertEntry(entry, position, submenu);
            if (listViewContextMenu2Debug)
                logStream() << "list item " << position << " = " << entry.label << " is submenu."
                            << (construct ? " CONSTRUCTION!" : " REGENERATION!") << std::endl;
            continue;
        }
        insertEntry(entry, position, nullptr);
        if (listViewContextMenu2Debug)
            logStream() << "list item " << position << " = " << entry.label << " is ordinary menu item." << std::endl;
    }
    if (listViewContextMenu2Debug)
        logStream() << "... [End]" << std::endl;
}

int GenericContextMenu::popUpMenu(const QPoint& position)
{
    if (listViewContextMenuDebug)
        logStream() << "GenericContextMenu::popUpMenu " << std::endl;
    // The rebuild applies the current filter and font, and picks up changes made to the entries
    // since the last time.
    regenerate(false);
    const int count = int(actions().size());
    if (count > 0)
        popup(position);
    // Closing the menu sets this flag, and hovers are ignored until it is cleared here.
    hidingNow = false;
    return count;
}

void GenericContextMenu::setFilter(int count, const int* positions)
{
    if (listViewContextMenuDebug)
        logStream() << "GenericContextMenu::setFilter" << static_cast<const void*>(this) << " ; numFiltered = " << count
                    << std::endl;
    filterActive = count > 0;
    if (count <= 0)
        return;
    // Old marks go first so that only the listed positions end up hidden. Positions outside the
    // list are ignored, and a repeated one does no harm.
    std::fill(filter.begin(), filter.end(), 0);
    for (int i = 0; i < count; ++i)
        if (positions[i] >= 0 && positions[i] < int(filter.size()))
            filter[positions[i]] = 1;
}

void GenericContextMenu::copyFilterFrom(const GenericContextMenu& other)
{
    // Marks are positions in one particular list, so they mean nothing for a menu built from
    // another; the filter then stays as it was.
    if (other.entryList != entryList)
        return;
    filterActive = other.filterActive;
    filter = other.filter;
}

int GenericContextMenu::fullIndexOf(int shownPosition) const
{
    int full = -1;
    if (!filterActive) {
        full = shownPosition;
    } else if (shownPosition >= 0) {
        // Counts the unhidden entries until the wanted one is reached. With 1 and 3 hidden out of
        // five, shown position 2 passes entries 0 and 2 and gives 4. Position 3 finds no entry and
        // gives -1.
        int clear = 0;
        for (int i = 0; i < int(filter.size()); ++i) {
            if (!filter[i] && clear++ == shownPosition) {
                full = i;
                break;
            }
        }
    }
    if (listViewContextMenuDebug)
        logStream() << "choiceFiltered = " << shownPosition << "; choiceFull = " << full << std::endl;
    return full;
}

int GenericContextMenu::itemIdOf(const QAction* action) const
{
    if (!action)
        return -1;
    const QVariant id = action->property(itemIdProperty);
    return id.isValid() ? id.toInt() : -1;
}

bool GenericContextMenu::containsItem(int itemId) const
{
    for (const QAction* action : actions()) {
        if (itemIdOf(action) == itemId)
            return true;
        if (const auto* submenu = qobject_cast<const GenericContextMenu*>(action->menu()))
            if (submenu->containsItem(itemId))
                return true;
    }
    return false;
}

QAction* GenericContextMenu::actionOfEntry(int fullIndex) const
{
    // Separators are skipped because they carry no data, and an empty QVariant reads as 0, which
    // would match entry 0.
    for (QAction* action : actions())
        if (!action->isSeparator() && action->data().toInt() == fullIndex)
            return action;
    return nullptr;
}

bool GenericContextMenu::isOwnAction(const QAction* action) const
{
    // The const_cast only satisfies the list's element type; the action is not changed.
    return action && actions().contains(const_cast<QAction*>(action));
}

void GenericContextMenu::hiLiteMenuItem(QAction* action)
{
    // Qt passes the hovers of submenu items up to the root menu as well; the
    // root remembers only its own items.
    if (hidingNow || !isOwnAction(action))
        return;
    // The place in actions() counts separators but not hidden entries, which is the shown position
    // that fullIndexOf expects.
    const int full = fullIndexOf(int(actions().indexOf(action)));
    if (listViewContextMenuDebug)
        logStream() << "GenericContextMenu::hiLiteMenuItem : parentlist, indexFullMenu = "
                    << static_cast<const void*>(entryList) << " " << full << std::endl;
    hilLiteItemCallback(itemIdOf(action), full);
}

void GenericContextMenu::executeMenuItem(QAction* action)
{
    // Qt also reports a submenu's choice to every menu above it; each menu
    // answers only for its own items.
    if (!isOwnAction(action))
        return;
    if (listViewContextMenuDebug)
        logStream() << "GenericContextMenu::executeMenuItem ==> menuItemID = " << itemIdOf(action) << std::endl;
    const int full = fullIndexOf(int(actions().indexOf(action)));
    if (parentMenu) {
        if (listViewContextMenuDebug)
            logStream() << "executeMenuItem ==> WITHIN SUBMENU. indexFullMenu = " << full << std::endl;
        // The root entry that opened this submenu is the highlighted one, even
        // when the submenu was reached without a hover (keyboard).
        GenericContextMenu* root = parentMenu;
        QAction* opener = menuAction();
        // Climbs to the root and keeps the action that opened the level below. For a choice two
        // submenus deep, opener starts as the inner menu's action and ends as the outer one's,
        // which is the item the root owns.
        while (root->parentMenu) {
            opener = root->menuAction();
            root = root->parentMenu;
        }
        if (root->isOwnAction(opener))
            root->hilLiteItemCallback(root->itemIdOf(opener), root->fullIndexOf(int(root->actions().indexOf(opener))));
        // The index counts within this submenu's own list. The root entry was reported just
        // before, so the owner has both halves of the choice.
        subMenuCallback(full);
    } else {
        if (listViewContextMenuDebug)
            logStream() << "executeMenuItem ==> WITHIN listview MENU." << std::endl;
        // The chosen item is the highlighted one: a choice by keyboard or by
        // a click after the menu began to hide must not run an older
        // highlight.
        hilLiteItemCallback(itemIdOf(action), full);
        rootMenuCallback();
    }
}

void GenericContextMenu::hiding()
{
    // From here on hiLiteMenuItem ignores hovers, so a late one cannot replace the last highlight
    // reported.
    hidingNow = true;
    if (!isBubbleView(menuOwner))
        return;
    // A bubble view is told when its menu closes with nothing chosen.
    const QAction* active = activeAction();
    const bool chosen = active && itemIds.end() != std::find(itemIds.begin(), itemIds.end(), itemIdOf(active));
    if (!chosen) {
        // The -1 pair replaces the last highlight before the root handler runs, so the handler is
        // not left with an older item.
        if (bubbleViewHandlers.hiLite)
            bubbleViewHandlers.hiLite(menuOwner, -1, -1);
        rootMenuCallback();
    }
}

void GenericContextMenu::hilLiteItemCallback(int itemId, int fullIndex)
{
    const ContextMenuHandlers& handlers = handlersFor(menuOwner);
    // menuOwner is a QPointer and turns null when the owner is destroyed, so a menu that outlives
    // its owner calls no handler.
    if (handlers.hiLite && menuOwner)
        handlers.hiLite(menuOwner, itemId, fullIndex);
}

void GenericContextMenu::rootMenuCallback()
{
    const ContextMenuHandlers& handlers = handlersFor(menuOwner);
    if (handlers.rootChosen && menuOwner)
        handlers.rootChosen(menuOwner);
}

void GenericContextMenu::subMenuCallback(int fullIndex)
{
    // A bubble view has no submenus of its own to answer.
    if (isBubbleView(menuOwner))
        return;
    if (scanWindowHandlers.submenuChosen && menuOwner)
        scanWindowHandlers.submenuChosen(menuOwner, fullIndex);
}
