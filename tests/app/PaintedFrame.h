#pragma once
// A 3D view's frame asked for and painted: what a test waits for before it
// works on what the view shows (a lasso drawn round what is in sight, a
// marker clicked), as a user sees the frame before drawing on it. Painting
// sets what the picture was drawn with (the clipping planes the scene in
// sight gives, the size of the picture).

#include "support/WaitFor.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"

#include <QObject>
#include <QOpenGLWidget>

// Asks the view for a frame; true once one is painted at the widget's size.
inline bool redrawAndWaitForFrame(threeDrawClass_c* view)
{
    OglClassP* widget = view ? view->getWidget() : nullptr;
    if (!widget)
        return false;
    int frames = 0;
    QObject counting;
    QObject::connect(widget, &QOpenGLWidget::frameSwapped, &counting, [&frames] { ++frames; });
    view->redraw();
    return orvtest::waitFor([&] {
        return frames > 0 && widget->isValid() && widget->getWidth() == widget->width()
            && widget->getHeight() == widget->height();
    });
}
