// Kept apart from BubbleFixture.cpp: the sanitized build links the bubble
// fixtures into the cache readers' tests without the target location.
#include "BubbleFixture.h"

#include "registration/TargetLocation.h"

namespace bubbletest {

Target* LocatingBubbleHooks::locateTarget(Target& target, bool keepType, ScannerScan* scan, int type)
{
    types.push_back(type);
    return ::locateTarget(target, keepType, scan, type);
}

} // namespace bubbletest
