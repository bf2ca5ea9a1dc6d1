#pragma once
// The modal filter of a lasso outline in a 3D view. While it lives it keeps
// the rest of the program quiet (keys typed elsewhere go to the GL widget),
// draws the rubber line from the last vertex to the cursor, and with Control
// held snaps each edge to a multiple of 22.5 degrees. A right click with
// Control held closes the outline with a snapped last vertex and sets
// finished. The operation that outlines creates it, reads finished and
// deletes it.

#include <QObject>
#include <QPointer>

class OglClass;
class OglClassP;

// The first vertex of the outline being drawn.
extern int firstVertexX;
extern int firstVertexY;

class Modal3DLassoObject : public QObject {
    Q_OBJECT
public:
    // Filters the events of watched (the application) for the view's widget.
    Modal3DLassoObject(OglClass* view, QObject* watched, OglClassP* widget, const char* name = nullptr);
    // Removes the filter and switches mouse tracking of the widget off.
    ~Modal3DLassoObject() override;

    void setLastVertex(int x, int y)
    {
        lastVertexX = x;
        lastVertexY = y;
    }
    int getLastVertexX() const { return lastVertexX; }
    int getLastVertexY() const { return lastVertexY; }

    // Moves (x, y) onto the nearest of the directions 0, 22.5, 45, 67.5 and
    // 90 degrees from (fromX, fromY) in its quadrant, keeping the distance
    // (horizontal and vertical keep their own coordinate). Returns 1.
    static int snapDirection(int& x, int& y, int fromX, int fromY);

    bool finished = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool widgetEvent(QEvent* event);
    void sendSyntheticPress(int x, int y);

    QPointer<QObject> watched;
    QPointer<OglClassP> widget;
    OglClass* view;
    int sendingSynthetic = 0;
    int keyHeld = 0;
    int lastVertexX = -1;
    int lastVertexY = -1;
    int drawnToX = -1;
    int drawnToY = -1;
    int workX = 0;
    int workY = 0;
};
