/*
 * Keeps program-wide state: a hooks pointer it does not own, and two settings that callers read
 * and change through references.
 */
#include "view3d/ThreeDrawHooks.h"

namespace {
ThreeDrawHooks* installedHooks = nullptr;
} // namespace

// Replaces the earlier pointer without deleting its object.
void setThreeDrawHooks(ThreeDrawHooks* hooks) { installedHooks = hooks; }
ThreeDrawHooks* threeDrawHooks() { return installedHooks; }

MixedPixelParameters& mixedPixelParameters()
{
    // Built on the first call, so static initialisers elsewhere can already use it.
    static MixedPixelParameters parameters;
    return parameters;
}

int& minimumSizeFactor()
{
    static int factor = 1;
    return factor;
}
