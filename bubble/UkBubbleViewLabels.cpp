// The panorama view as the surface annotation labels are drawn on: their
// widget position and the pixels under them, kept before a label is drawn
// and put back to erase it.
#include "bubble/UkBubbleView.h"

#include "bubble/BubbleDrawingArea.h"

#include <QPainter>

QPoint UkBubbleView::labelCanvasPosition(int column, int row)
{
    const Vector3i position = imageToViewPixel(column, row);
    return QPoint(position.x, position.y);
}

QPixmap UkBubbleView::labelCanvasPixels(const QRect& rect)
{
    // The drawing area shows the rendered image at its origin and draws the
    // overlays anew over it on every paint, so the pixels under a label are
    // those of the image. QImage::copy fills what lies outside with 0.
    const QImage& shown = drawingArea && drawingArea->image ? *drawingArea->image : image;
    if (rect.isEmpty())
        return QPixmap();
    QImage pixels = shown.copy(rect);
    if (pixels.isNull()) {
        // No image yet: black, the size asked for.
        pixels = QImage(rect.size(), QImage::Format_RGB32);
        pixels.fill(Qt::black);
    }
    return QPixmap::fromImage(pixels);
}

void UkBubbleView::putLabelCanvasPixels(QPainter* painter, const QPoint& position, const QPixmap& pixels)
{
    if (pixels.isNull())
        return;
    QPainter* active = painter ? painter : drawingArea ? drawingArea->painter : nullptr;
    if (active) {
        active->drawPixmap(position, pixels);
        return;
    }
    // Nothing paints on a widget outside its paint event: the area paints
    // that part again, which shows the image there.
    if (drawingArea)
        drawingArea->update(QRect(position, pixels.size()));
}
