#pragma once

// The interface of every object shown in a BackingFrame. The frame calls it
// when the user closes, activates, minimises, restores or resizes the window,
// and lets it fill the frame's menu. The defaults do nothing.
//
// A framed object that is destroyed calls nullParent() on its frame first, so
// that the frame no longer calls it.

class ParentFunctions {
public:
    ParentFunctions() = default;
    virtual ~ParentFunctions() = default;

    // The user closed the window, or the frame is being destroyed.
    virtual void dismiss() {}
    // The frame is being destroyed while the object is still attached.
    virtual void baseDestroyed() {}
    // The user clicked the title or a border.
    virtual void activate() {}
    // The frame was minimised / restored.
    virtual void hideFrame() {}
    virtual void showFrame() {}
    // Called once when the object is attached: insert items into the frame's
    // menu (BackingFrame::getMenu), connected to the frame's slots f1() .. f6().
    virtual void setUpMenus() {}
    // Not called by the frame.
    virtual void moveFrame(int /*x*/, int /*y*/) {}
    // The content size changed; resize the content to it.
    virtual void resizeFrame(int /*width*/, int /*height*/) {}
    virtual void f1() {}
    virtual void f2() {}
    virtual void f3() {}
    virtual void f4() {}
    virtual void f5() {}
    virtual void f6() {}
    // Colour class of the active title: 0 grey, 1 yellow (2D windows and
    // bubble views), 2 red (3D views), 3 green, 4 magenta.
    virtual int frameKind() { return 0; }

    int frameFlag = 1;
};
