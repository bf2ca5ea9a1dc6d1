/*
 * Builds right-click menu entries and, while menu entry tracing is on, logs their construction and
 * destruction with the object's address. Copies come from the defaulted copy constructor, which
 * logs nothing.
 */
#include "services/PopFunction.h"

#include "services/ServicesTrace.h"

#include <sstream>

// A null text becomes an empty label, hence a separator; label is declared before separator, so it
// is ready when tested.
PopFunction::PopFunction(const char* text, QIcon* iconSet, const void* submenuList)
    : submenu(submenuList), label(text ? text : ""), icon(iconSet), separator(label.empty())
{
    if (ServicesTrace::menuEntryTracing()) {
        std::ostringstream line;
        line << static_cast<const void*>(this) << "+++ PopFunction::PopFunction " << label
             << "; submenuLst= " << submenu;
        ServicesTrace::logLine(line.str());
    }
}

PopFunction::~PopFunction()
{
    if (ServicesTrace::menuEntryTracing()) {
        std::ostringstream line;
        line << static_cast<const void*>(this) << "--- PopFunction::~PopFunction";
        ServicesTrace::logLine(line.str());
    }
}

void appendMenuEntries(std::list<PopFunction>& menu, std::initializer_list<const char*> labels)
{
    for (const char* label : labels)
        menu.emplace_back(label, nullptr, nullptr);
}
