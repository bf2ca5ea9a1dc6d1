#pragma once
// The view of the room scan in a shown widget of the given size, its resize
// applied; V is the panorama view class (UkBubbleView or a test's own).

#include "BubbleFixture.h"

#include "bubble/BubbleFill.h"
#include "bubble/BubbleImage.h"
#include "bubble/UkBubbleView.h"

#include <QWidget>

#include <memory>

namespace bubbletest {

template <class V> struct RoomViewOf {
    RoomViewOf(int w, int h, bool flat = true)
    {
        buildRoomScan(scan);
        image.reset(buildBubbleImage(&scan, "", nullptr, 1, true));
        view = std::make_unique<V>(&owner, nullptr, image.get(), flat);
        if (!flat)
            view->setViewMode(0);
        view->switchToSphereView(true);
        owner.resize(w, h);
        view->resize(w, h);
        owner.show();
        applyPendingResize(*view);
    }
    TestScannerScan scan;
    std::unique_ptr<BubbleImage> image;
    QWidget owner;
    std::unique_ptr<V> view;
};

} // namespace bubbletest
