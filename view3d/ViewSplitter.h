#pragma once
// The splitter that holds a 3D view's GL widget in its upper pane. Panes are
// resized when the handle is let go (no opaque resizing); while the handle
// is dragged the view hears the sizes the two panes will take, so that it
// can remember them.

#include <QSplitter>
#include <QSplitterHandle>

class OglClass;

class ViewSplitter : public QSplitter {
    Q_OBJECT
public:
    ViewSplitter(QWidget* parent, OglClass* view);

    OglClass* getView() const { return view; }
    // The rubber band of a handle drag at position (-1 when the drag ends);
    // for a position, tells the view the sizes the first two panes will take.
    void setRubberband(int position);

protected:
    QSplitterHandle* createHandle() override;

private:
    friend class ViewSplitterHandle;
    OglClass* view;
};

// The handle of a ViewSplitter: reports where its drag would put it.
class ViewSplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    ViewSplitterHandle(Qt::Orientation orientation, ViewSplitter* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int pressOffset = 0;
    bool dragging = false;
};
