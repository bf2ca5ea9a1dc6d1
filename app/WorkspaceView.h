#pragma once
// The main window's central area: a large scrolling desk on which every
// framed view window (3D views, 2D image windows, bubble views, plans) is
// placed, with the registry of their layouts. While a frame is dragged or
// resized, a red outline shows where it will go.
//
// The 40000 x 20000 background is an ordinary (non-native) child widget:
// the X server cannot make a window that large, Qt draws such a widget
// itself.
//
// New windows cascade: each opens one step down and to the right of the
// last new one, inside the visible area, and back at its top-left corner
// when it would leave it. Cascade and Tile arrange the open windows; any of
// them can be brought forward.

#include "services/GuiUtilities.h"

#include <QRect>
#include <QScrollArea>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class BackingFrame;
class WorkspaceRegistry;

// Opens the scan node whose name was dropped on the workspace; installed by
// the scene tree. Without one, a dropped name opens nothing.
using SceneDropHandler = void (*)(const std::string& name);
void setSceneDropHandler(SceneDropHandler handler);
SceneDropHandler installedSceneDropHandler();

// The tile of the workspace background.
extern const char* const workspaceTileXpm[];

class WorkspaceView : public QScrollArea, public WorkspaceAccess {
public:
    static constexpr int backgroundWidth = 40000;
    static constexpr int backgroundHeight = 20000;

    explicit WorkspaceView(QWidget* parent);
    ~WorkspaceView() override;

    void getViewGeometry(int& contentsX, int& contentsY, int& visibleWidth, int& visibleHeight, int& contentsWidth,
        int& contentsHeight) const;

    // Shows the outline of a frame's new place, taking away the one shown
    // before; with eraseOnly the outline just goes.
    void drawOutline(int x, int y, int w, int h, bool eraseOnly);
    bool isOutlineShown() const { return outlineShown; }
    QRect outlineRect() const { return lastOutline; }

    // Makes the layout of the model or scan file current and answers the
    // registry, on which the caller then reads or stores it.
    WorkspaceRegistry* registerFrameName(const std::string& name);
    WorkspaceRegistry* getRegistry() const { return registry.get(); }

    // WorkspaceAccess
    int contentsX() const override;
    int contentsY() const override;
    int visibleWidth() const override;
    int visibleHeight() const override;
    QWidget* background() const override { return backgroundWidget; }
    void drawFrameOutline(int x, int y, int width, int height, bool eraseOnly) override;
    QPoint newWindowPosition(int fullWidth, int fullHeight) override;
    QPoint refitNewWindow(const QPoint& at, int fullWidth, int fullHeight) override;

    // The step between cascaded windows, across and down.
    static constexpr int cascadeStep = 30;
    // The part of the background the user sees.
    QRect visibleArea() const;
    // The windows open on the workspace (minimised ones too), from the one
    // at the bottom to the one on top.
    std::vector<BackingFrame*> openFrames() const;
    // The open windows that are not minimised, cascaded from the visible
    // area's top-left corner (the one on top last, so that it stays on top),
    // or tiled side by side over the visible area (each resizable window
    // sized to its tile). New windows go on from the arrangement.
    void cascadeFrames();
    void tileFrames();
    // Restores the window, scrolls the workspace to it, raises and activates
    // it.
    void bringForward(BackingFrame* frame);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* backgroundWidget;
    QWidget* outline;
    bool outlineShown = false;
    QRect lastOutline;
    // Where a new window of the size goes after a window at previous.
    QPoint cascadeAfter(const std::optional<QPoint>& previous, const QSize& size) const;

    // Where the last new window opened, and the one before it.
    std::optional<QPoint> lastNewWindow;
    std::optional<QPoint> previousNewWindow;
    std::unique_ptr<WorkspaceRegistry> registry;
};

// The outline of a frame being moved, on the main window's workspace (the
// framed windows call it while they are dragged or resized).
void placeFrameOnWorkspace(int x, int y, int w, int h, bool eraseOnly);
