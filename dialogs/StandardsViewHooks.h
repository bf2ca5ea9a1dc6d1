#pragma once
// What the standards dialog needs of the current 3D view, which sits in a
// library above this one: whether there is one, the working standard its
// model keeps per object category, and its 3D options opened on the
// standards tab. The view library answers; start-up installs the answer.
// Unset, the dialog works as with no current view: no working standard is
// asked for.

#include <string>

class StandardsViewHooks {
public:
    virtual ~StandardsViewHooks() = default;
    virtual bool hasCurrentView() { return false; }
    // The current view's model text under the category key; false when it
    // has none.
    virtual bool workingStandard(int /*category*/, std::string& /*name*/) { return false; }
    // Opens the current view's 3D options on their standards tab.
    virtual void showStandardsOptions() { }
};

void setStandardsViewHooks(StandardsViewHooks* hooks);
StandardsViewHooks* standardsViewHooks();
