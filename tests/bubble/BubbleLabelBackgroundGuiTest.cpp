// The pixels under an annotation label on a panorama view: kept before the
// label is drawn and put back to erase it, during the drawing area's own
// paint.

#include "RoomViewFixture.h"

#include "annotations/AnnotationScan.h"
#include "bubble/BubbleDrawingArea.h"
#include "bubble/UkBubbleView.h"

#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string labelText = "Valve 7";

// A view whose overlay keeps the pixels under one label, draws the label's
// box in red and, when asked, erases it again.
class LabelView : public UkBubbleView {
public:
    using UkBubbleView::UkBubbleView;
    void drawOverlays(QPainter* painter) override
    {
        placement.grabBackground(painter, this, labelText, true, &widgetPosition);
        box = QRect(widgetPosition, placement.labelRect(painter, labelText, true).size());
        painter->fillRect(box, Qt::red);
        if (erase)
            placement.restoreBackground(painter, this, labelText, true);
    }
    AnnotationPlacement placement;
    QPoint widgetPosition { -1, -1 };
    QRect box;
    bool erase = false;
};

// The room's view with its label's font set, and what it shows.
struct LabelRoom : bubbletest::RoomViewOf<LabelView> {
    LabelRoom()
        : RoomViewOf(320, 240)
    {
        view->placement.fontName = "Sans";
        view->placement.fontSize = 14;
    }
    // What the drawing area shows now, painted afresh.
    QImage shown() const { return view->drawingArea->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QImage rendered(const QRect& rect) const { return view->image.copy(rect).convertToFormat(QImage::Format_RGB32); }
};

} // namespace

TEST(BubbleLabelBackground, KeptPixelsAreTheViewsUnderTheLabelAndPuttingThemBackErasesIt)
{
    LabelRoom room;
    ASSERT_FALSE(room.view->image.isNull());
    // The label's corner at the panorama pixel shown at widget (60, 50).
    const Vector3i corner = room.view->viewToImagePixel(Vector3i(60, 50, 0));
    ASSERT_EQ(corner.z, 0);
    room.view->placement.setTextPosition(corner.x, corner.y);
    const Vector3i expected = room.view->imageToViewPixel(corner.x, corner.y);

    const QImage drawn = room.shown();
    EXPECT_EQ(room.view->widgetPosition, QPoint(expected.x, expected.y));
    const QRect box = room.view->box;
    ASSERT_FALSE(box.isEmpty());
    ASSERT_TRUE(room.view->placement.background);
    EXPECT_EQ(room.view->placement.background->size(), box.size());
    EXPECT_EQ(room.view->placement.background->toImage().convertToFormat(QImage::Format_RGB32), room.rendered(box));
    // The room's pixels there are not red: the box really was drawn.
    EXPECT_EQ(drawn.pixel(box.center()), qRgb(255, 0, 0));
    ASSERT_NE(room.rendered(box).pixel(box.center() - box.topLeft()), qRgb(255, 0, 0));

    room.view->erase = true;
    const QRect whole = room.view->image.rect();
    EXPECT_EQ(room.shown().copy(whole), room.rendered(whole));
}

TEST(BubbleLabelBackground, ALabelWithoutPositionKeepsNothing)
{
    LabelRoom room;
    room.view->placement.setTextPosition(0, 0);
    room.shown();
    EXPECT_EQ(room.view->widgetPosition, QPoint(-1, -1));
    EXPECT_TRUE(!room.view->placement.background || room.view->placement.background->isNull());
}

TEST(BubbleLabelBackground, OutsideAPaintTheLabelIsMeasuredAndTheAreaRepainted)
{
    LabelRoom room;
    const Vector3i corner = room.view->viewToImagePixel(Vector3i(30, 30, 0));
    AnnotationPlacement placement;
    placement.fontName = "Sans";
    placement.fontSize = 14;
    placement.setTextPosition(corner.x, corner.y);
    QPoint at;
    placement.grabBackground(nullptr, room.view.get(), labelText, true, &at);
    ASSERT_TRUE(placement.background);
    const QRect box(at, placement.background->size());
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(placement.background->toImage().convertToFormat(QImage::Format_RGB32), room.rendered(box));
    // No painter: the area paints that part again rather than anything
    // drawing on the widget outside its paint.
    placement.restoreBackground(nullptr, room.view.get(), labelText, true);
    EXPECT_EQ(placement.background->size(), box.size());
}
