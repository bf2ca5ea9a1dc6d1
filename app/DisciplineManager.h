#pragma once
// The discipline (task) the user works in and the widgets (toolbars) that
// belong to each. Only the active discipline's widgets are shown; the choice
// is remembered in the options ("LastActiveDiscipline" in "Miscellaneous").
// The manager does not own the widgets.

#include <QPointer>
#include <QWidget>

#include <map>
#include <set>
#include <string>
#include <vector>

class DisciplineManager {
public:
    DisciplineManager() = default;

    // A name registered again replaces its list; the widgets of the old list
    // stay registered (and are hidden with the others on every switch).
    void registerDiscipline(const std::string& name, const std::vector<QWidget*>& widgets);
    // Records and remembers the name, hides every registered widget and shows
    // the name's own. A name never registered leaves them all hidden.
    void setActiveDiscipline(const std::string& name);
    // Applies the discipline the options remember, then answers its name.
    std::string getActiveDiscipline();
    // The active name as it stands, without applying anything.
    const std::string& currentDiscipline() const { return active; }

private:
    std::string active;
    std::map<std::string, std::vector<QPointer<QWidget>>> disciplines;
    std::set<QWidget*> registered;
    std::vector<QPointer<QWidget>> registeredOrder;
};
