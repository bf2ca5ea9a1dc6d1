#pragma once
// GenericPopupMenu: the pop-up menu of the list views. Its owner is a
// GenericListView, which receives the highlighted entry (protFuncHiLite),
// the chosen root entry (protFunc) and the chosen submenu entry
// (protFuncSubmenu). Every pop-up builds its submenus anew; a new submenu
// takes the filter of the first one made at its place, so the filter the list
// sets before the pop-up applies to the submenu shown.

#include "model/entities/GenericContextMenu.h"

class GenericPopupMenu : public GenericContextMenu {
public:
    GenericPopupMenu(QObject* owner, const std::list<PopFunction>* entries, GenericContextMenu* parentMenu);
    ~GenericPopupMenu() override;

    void regenerate(bool construct) override;
    void hilLiteItemCallback(int itemId, int fullIndex) override;
    void rootMenuCallback() override;
    void subMenuCallback(int fullIndex) override;
};
