/*
 * Builds the frame first, then moves the window inside it and shows the frame last.
 */
#include "services/ToolFrame.h"

#include "services/BackingFrame.h"

BackingFrame* frameToolWindow(QWidget* window, ParentFunctions* content, int frameWidth, int frameHeight,
                              int windowWidth, int windowHeight)
{
    // The window's parent is read here, before setParent below replaces it with the frame's
    // centre.
    auto* frame = new BackingFrame(window->parentWidget(), 0, 0, 0);
    frame->setBorder(frameWidth, frameHeight, false, -1, -1);
    window->resize(windowWidth, windowHeight);
    window->setAutoFillBackground(true);
    window->setParent(frame->centreArea());
    window->move(0, 0);
    frame->setFocusProxy(frame->centreArea());
    frame->setParent(content);
    frame->resizable = false;
    frame->resetBorderCursors();
    frame->show();
    return frame;
}
