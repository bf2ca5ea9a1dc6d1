#pragma once
// What saving and restoring the pixels under an annotation label needs of
// the panorama view the label is drawn on: where a panorama pixel appears on
// the view's drawing area, and that area's pixels. The panorama views are
// built above this library and implement it.

#include <QPixmap>
#include <QPoint>
#include <QRect>

class QPainter;

class AnnotationLabelCanvas {
public:
    virtual ~AnnotationLabelCanvas() = default;

    // The drawing-area pixel at which the panorama pixel (column, row) shows.
    virtual QPoint labelCanvasPosition(int column, int row) = 0;
    // A copy of the drawing area's pixels in rect (drawing-area pixels) as
    // they show under the labels; parts outside the area are black.
    virtual QPixmap labelCanvasPixels(const QRect& rect) = 0;
    // Puts pixels back on the drawing area with their top-left corner at
    // position, with painter while the area paints.
    virtual void putLabelCanvasPixels(QPainter* painter, const QPoint& position, const QPixmap& pixels) = 0;
};
