#pragma once
// Every hook slot of the libraries that the program's composition root
// fills (installModuleServices in Startup.cpp), with a way to read whether
// the program's answer is in place. A slot the program leaves at its
// default carries the reason; its default says "not available" to the user
// or is the behaviour the program wants. A start-up test reads the table
// after the root has run (and after it has been taken out again), so a hook
// added to a library without an answer in the program, or an answer taken
// out without its entry, shows.

#include <vector>

struct HookSlot {
    const char* group;   // the library group that installs it
    const char* name;    // the setter, as the library names it
    bool (*installed)(); // whether a (the program's) answer is in place
    // Null when the program installs an answer; else why the slot stays at
    // its default.
    const char* leftAtDefault;
};

const std::vector<HookSlot>& programHookSlots();
