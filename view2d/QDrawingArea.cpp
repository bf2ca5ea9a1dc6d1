/*
 * Paints a canvas's pixmap with its marks on top and passes the mouse position to the canvas. Both
 * pixmap and parentScroll must be set before anything is drawn.
 */
#include "view2d/QDrawingArea.h"

#include "view2d/scroll_c.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <iostream>

QDrawingArea::QDrawingArea(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QDrawingArea"));
    // Without tracking, moves would arrive only while a button is held.
    setMouseTracking(true);
}

QDrawingArea::~QDrawingArea() = default;

void QDrawingArea::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    mouseX = p.x();
    mouseY = p.y();
    if (parentScroll) {
        parentScroll->hoverX = p.x();
        parentScroll->hoverY = p.y();
        const QPoint inParent = mapToParent(p);
        parentScroll->showPixelLabel(inParent.x(), inParent.y());
    }
    // The canvas handles the move itself: it reaches it through the viewport.
    e->ignore();
}

void QDrawingArea::enterEvent(QEnterEvent*) { }

void QDrawingArea::resizeEvent(QResizeEvent*) { }

void QDrawingArea::paintEvent(QPaintEvent*)
{
    if (!pixmap || pixmap->isNull())
        return;
    if (!parentScroll) {
        std::cout << "QDrawingArea::paintEvent ==> parentScroll is NULL!" << std::endl;
        return;
    }
    QPainter p(this);
    // The painter lives only for this call, so the canvas borrows it for the marks and the pointer
    // must be null again before returning.
    parentScroll->painter = &p;
    p.drawPixmap(0, 0, *pixmap);
    parentScroll->drawBoxDble();
    parentScroll->drawCrosses();
    parentScroll->drawDiamonds();
    parentScroll->painter = nullptr;
}
