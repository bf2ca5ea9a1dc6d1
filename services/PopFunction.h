#pragma once

// One entry of a right-click menu table: label (with "&" before the
// accelerator letter), optional icon and optional submenu table. An entry
// with an empty label is a separator. Entries are values; copies share the
// icon and the submenu, which are owned elsewhere and live for the run.

#include <initializer_list>
#include <list>
#include <string>

class QIcon;

class PopFunction {
public:
    PopFunction(const char* label, QIcon* icon, const void* submenu);
    PopFunction(const PopFunction&) = default;
    PopFunction& operator=(const PopFunction&) = default;
    ~PopFunction();

    const void* submenu; // entry table of a submenu, null for a plain entry
    std::string label;
    QIcon* icon;         // null for none
    bool separator;      // true exactly when the label is empty
};

// Appends plain entries (no icon, no submenu) with these labels; an empty
// label is a separator.
void appendMenuEntries(std::list<PopFunction>& menu, std::initializer_list<const char*> labels);
