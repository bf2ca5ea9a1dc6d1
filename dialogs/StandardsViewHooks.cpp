/*
 * Holds one hooks pointer, null until set and not deleted here.
 */
#include "dialogs/StandardsViewHooks.h"

namespace {
StandardsViewHooks* installedHooks = nullptr;
}

void setStandardsViewHooks(StandardsViewHooks* hooks) { installedHooks = hooks; }

StandardsViewHooks* standardsViewHooks() { return installedHooks; }
