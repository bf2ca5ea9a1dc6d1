/*
 * Turns a list of PopFunction entries into a pop-up menu and passes what the user does in it back
 * to the owning list view. regenerate walks the entries and, for one that carries a list of its
 * own, makes and fills a nested menu before inserting it. The same owner is handed down to the
 * nested menus, so the whole tree reports to one list. The callbacks look up that owner by a cast
 * at the time of the call, and do no more than trace when it is not a GenericListView.
 */
#include "model/entities/GenericPopupMenu.h"

#include "math/Trace.h"
#include "model/entities/GenericListView.h"
#include "services/Messages.h"

#include <new>

GenericPopupMenu::GenericPopupMenu(QObject* owner, const std::list<PopFunction>* entries, GenericContextMenu* parentMenu)
    : GenericContextMenu(owner, entries, parentMenu)
{
    if (listViewContextMenuDebug)
        logStream() << "\n"
                    << static_cast<const void*>(this)
                    << "++++ GenericPopupMenu::GenericPopupMenu USING std::list<PopFunction> "
                    << static_cast<const void*>(entries) << "; parentPopUpMen = "
                    << static_cast<const void*>(parentMenu) << std::endl;
}

GenericPopupMenu::~GenericPopupMenu()
{
    if (listViewContextMenuDebug)
        logStream() << static_cast<const void*>(this) << "---- GenericPopupMenu::~GenericPopupMenu" << std::endl;
}

void GenericPopupMenu::regenerate(bool /*construct*/)
{
    if (!startRebuild("GenericPopupMenu"))
        return;
    int i = 0;
    std::size_t k = 0;
    for (const PopFunction& entry : *entryList) {
        // The position advances before the filter is asked, so hidden entries and separators count
        // too. In a list of entry, separator, entry the last has position 2 even when the first is
        // hidden.
        const int position = i++;
        if (entryFiltered(position)) {
            if (listViewContextMenu2Debug)
                logStream() << "GenericPopupMenu::regenerate ==> list item " << position << " is filtered out."
                            << std::endl;
            continue;
        }
        if (entry.separator) {
            addSeparator();
            continue;
        }
        if (!entry.submenu) {
            insertEntry(entry, position, nullptr);
            continue;
        }
        // Every pop-up gets new submenus; the earlier ones stay children of
        // this menu until it goes.
        GenericPopupMenu* submenu = nullptr;
        // If memory runs out, submenu stays null and the entry is still inserted, without a nested
        // menu.
        try {
            submenu = new GenericPopupMenu(menuOwner, static_cast<const std::list<PopFunction>*>(entry.submenu), this);
        } catch (const std::bad_alloc&) {
            reportOutOfMemory();
        }
        // On the first build there is nothing to copy from. With two submenu places, the second
        // build makes new menus that copy from submenus 0 and 1 and are themselves appended as 2
        // and 3, so the first ones keep their index.
        if (submenu) {
            // The list sets its filter on the first submenu made at this
            // place; the one shown now must hide the same entries.
            if (k < submenus.size())
                submenu->copyFilterFrom(*submenus[k]);
            // The filter has to be in place before this call, because the nested regenerate asks
            // it for each entry.
            submenu->regenerate(false);
            submenus.push_back(submenu);
        }
        ++k;
        insertEntry(entry, position, submenu);
        if (listViewContextMenu2Debug)
            logStream() << "GenericPopupMenu::regenerate ==> list item " << position << " = " << entry.label
                        << " is submenu. CONSTRUCTION!" << std::endl;
    }
}

void GenericPopupMenu::hilLiteItemCallback(int itemId, int fullIndex)
{
    if (listViewContextMenuDebug)
        logStream() << "GenericPopupMenu::hilLiteItemCallback" << std::endl;
    if (auto* list = qobject_cast<GenericListView*>(menuOwner))
        list->protFuncHiLite(itemId, fullIndex);
}

void GenericPopupMenu::rootMenuCallback()
{
    if (listViewContextMenuDebug)
        logStream() << "GenericPopupMenu::rootMenuCallback" << std::endl;
    if (auto* list = qobject_cast<GenericListView*>(menuOwner))
        list->protFunc();
}

void GenericPopupMenu::subMenuCallback(int fullIndex)
{
    if (listViewContextMenuDebug)
        logStream() << "GenericPopupMenu::subMenuCallback" << std::endl;
    if (auto* list = qobject_cast<GenericListView*>(menuOwner))
        list->protFuncSubmenu(fullIndex);
}
