#pragma once
// The widget a canvas (scroll_c) draws its image on, sized to the displayed
// image and moved inside the canvas's viewport as the canvas scrolls. It
// paints the canvas's pixmap and, over it, the committed partial boxes and
// the target marks of the window; it tells the canvas where the mouse is.

#include <QWidget>

class QPixmap;
class scroll_c;

class QDrawingArea : public QWidget {
    Q_OBJECT
public:
    explicit QDrawingArea(QWidget* parent);
    ~QDrawingArea() override;

    void setPixmap(QPixmap* p) { pixmap = p; }
    void setParentScroll(scroll_c* s) { parentScroll = s; }
    scroll_c* getParentScroll() const { return parentScroll; }
    int lastX() const { return mouseX; }
    int lastY() const { return mouseY; }

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPixmap* pixmap = nullptr; // the canvas's; null until an image is attached
    scroll_c* parentScroll = nullptr;
    int mouseX = 0;
    int mouseY = 0;
};
