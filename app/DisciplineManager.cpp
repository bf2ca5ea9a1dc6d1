/*
 * Groups widgets under discipline names and shows one group at a time; registration also feeds one
 * shared list, so that a switch can hide everything before it shows the chosen group.
 */
#include "app/DisciplineManager.h"

#include "services/GlobalVariables.h"
#include "view3d/ThreeDrawClass.h"

void DisciplineManager::registerDiscipline(const std::string& name, const std::vector<QWidget*>& widgets)
{
    auto& list = disciplines[name];
    list.clear();
    for (QWidget* widget : widgets) {
        list.emplace_back(widget);
        // A widget shared by two disciplines enters the hide order once.
        if (widget && registered.insert(widget).second)
            registeredOrder.emplace_back(widget);
    }
}

void DisciplineManager::setActiveDiscipline(const std::string& name)
{
    active = name;
    if (gv) {
        gv->lastActiveDiscipline = name;
        gv->setOptionString("Miscellaneous", "LastActiveDiscipline", name);
        // A file that cannot be written loses the choice; the widgets are
        // switched all the same.
        gv->saveOptions(false);
    }
    // Hiding comes first, or a widget shared with the new discipline would end hidden.
    for (const QPointer<QWidget>& widget : registeredOrder)
        if (widget)
            widget->hide();
    auto found = disciplines.find(name);
    if (found != disciplines.end()) {
        for (const QPointer<QWidget>& widget : found->second)
            if (widget)
                widget->show();
    }
    showDisciplineInAllViews(name);
}

std::string DisciplineManager::getActiveDiscipline()
{
    // Without options the current name is reapplied.
    setActiveDiscipline(gv ? gv->lastActiveDiscipline : active);
    return active;
}
