#pragma once
// A 3D view on screen for the GL tests: a view base whose scene is two
// squares facing the default camera, shown in its splitter as a 200 x 200
// top-level window, with the camera 10 units behind the origin.
//
// Scene (the eye at (0, -10, 0) looking along +y, z up):
//   far square:  plane y = 0,  x and z within [-1, 1],    red
//   near square: plane y = -5, x and z within [-0.25, 0.25], green
// At 200 x 200 pixels and 40 degrees of view the far square covers the
// window centre +-27.5 pixels and the near one +-13.7 pixels.

#include "view3d/OglClass.h"
#include "view3d/OglClassP.h"
#include "view3d/ViewSplitter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QEvent>
#include <QImage>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class TestView : public OglClass {
public:
    void draw(int pass) override;

    void escapePressed() override { ++escapes; }
    void selectCloudPoints(int mode) override { selections.push_back(mode); }
    int zoomToPoint(const Vector3d& point) override
    {
        zooms.push_back(point);
        return 1;
    }
    void markScansInRange(const Vector3d& centre, double, double, double, double range) override
    {
        marked.emplace_back(centre, range);
    }
    void hover(int x, int y, int) override { hovers.emplace_back(x, y); }
    void splitterMoved(int upper, int lower) override { splits.emplace_back(upper, lower); }

    // The colour pass of a colour pick, drawn off screen: the far square as
    // candidate 0 (type 7), the near one as candidate 1 (type 9) and, when
    // asked, a strip at the bottom of the window in the colour of index 2.
    void colourPass(bool withStrayIndex);

    using OglClass::loadViewMatrices;

    // The flags each draw saw: front pass, highlight pass, subsampling.
    using Pass = std::array<int, 3>;
    std::vector<Pass> passes;
    // Draws a small white square in front of the near one in highlight passes.
    bool markHighlight = false;

    int escapes = 0;
    std::vector<int> selections;
    std::vector<Vector3d> zooms;
    std::vector<std::pair<Vector3d, double>> marked;
    std::vector<std::pair<int, int>> hovers;
    std::vector<std::pair<int, int>> splits;
};

class ViewOnScreen : public ::testing::Test {
protected:
    static constexpr int size = 200;

    void SetUp() override;
    void TearDown() override;

    OglClassP* widget() const { return view.getWidget(); }
    // The frame as the widget paints it now.
    QImage picture();
    // Sends a mouse event to the GL widget.
    void mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons);
    void press(int x, int y, Qt::MouseButton button) { mouse(QEvent::MouseButtonPress, x, y, button, button); }
    void release(int x, int y, Qt::MouseButton button)
    {
        mouse(QEvent::MouseButtonRelease, x, y, button, Qt::NoButton);
    }
    void move(int x, int y, Qt::MouseButtons buttons) { mouse(QEvent::MouseMove, x, y, Qt::NoButton, buttons); }
    // Press at (x0, y0), move to (x1, y1), release there.
    void drag(Qt::MouseButton button, int x0, int y0, int x1, int y1);
    void key(QEvent::Type type, int qtKey);
    void tap(int qtKey)
    {
        key(QEvent::KeyPress, qtKey);
        key(QEvent::KeyRelease, qtKey);
    }
    Vector3d eye() { return view.getGlobalEyePosn(); }

    TestView view;
    ViewSplitter* splitter = nullptr;
};

// The background colour of a view, as read back.
QColor backgroundPixel();
