#pragma once
// The child widget of a flat panorama view that puts the view's rendered
// image on the screen and lends its painter to the view's overlays while it
// paints.

#include <QWidget>

class UkBubbleView;

class BubbleDrawingArea : public QWidget {
    Q_OBJECT
public:
    explicit BubbleDrawingArea(QWidget* parent);
    ~BubbleDrawingArea() override;

    // The owning view's image and the view; set by the view's constructor.
    QImage* image = nullptr;
    UkBubbleView* parentBubble = nullptr;
    // The painter of the paint under way; null outside paintEvent.
    QPainter* painter = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
