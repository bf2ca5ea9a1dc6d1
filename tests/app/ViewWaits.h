#pragma once
// What a test of a 3D view waits for before it works on what the view shows
// (a lasso drawn round what is in sight, a marker clicked), as a user sees
// the scans loaded and the frame painted before drawing on it. Painting sets
// what the picture was drawn with (the clipping planes the scene in sight
// gives, the size of the picture).

#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "support/WaitFor.h"
#include "view3d/OglClassP.h"
#include "view3d/ThreeDrawClass.h"

#include <QObject>
#include <QOpenGLWidget>

// Whether every scan of the view's model is loaded.
inline bool allScansLoaded(threeDrawClass_c* view)
{
    for (RotVkNode* viewpoint : view->getBaseNode()->getViewpoints(ViewpointSet::Scan))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)); node && !node->hasScan())
                return false;
    return true;
}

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
