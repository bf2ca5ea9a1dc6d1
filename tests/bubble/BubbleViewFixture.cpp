// The panorama view's part of the bubble test fixtures, apart from the scans
// and folders so that the cache tests link without the view.
#include "BubbleFixture.h"

#include "bubble/UkBubbleView.h"

#include <QCoreApplication>
#include <QTimerEvent>

namespace bubbletest {

void applyPendingResize(UkBubbleView& view)
{
    if (view.resizeTimerId == 0)
        return;
    QTimerEvent event(view.resizeTimerId);
    QCoreApplication::sendEvent(&view, &event);
}

} // namespace bubbletest
