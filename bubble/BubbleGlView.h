#pragma once
// The OpenGL view object of a bubble window: a plain object that owns one GL
// widget (BubbleGlWidget) and keeps the camera, the perspective projection
// with its clipping planes, the matrices and viewport of the last set-up,
// the picked screen points and the rubber bands drawn over the picture. The
// sphere view (BubbleSphereView) is built on it.
//
// Camera: cameraRotation and cameraTranslation are 16 doubles handed to
// glMultMatrixd as stored (row-major with the translation in the last row,
// which OpenGL reads as a column-convention matrix). Elements 0, 4, 8 are
// the eye's right axis in world coordinates, 1, 5, 9 its up axis and 2, 6,
// 10 the axis towards the viewer; elements 12, 13, 14 of the translation
// hold minus the eye position. The initial camera looks along world +x with
// world z up.
//
// Painting: everything reaches the screen through the widget's paintGL: the
// scene (render), then the overlays the view keeps as state: the polyline
// of picked points and the rubber bands. Rubber bands combine with the
// picture by exclusive or, so drawing the same figure again takes it off;
// a redraw starts a new frame and drops them (the xorLinesDrawn and
// xorArcDrawn flags stay as the callers left them: after a redraw the
// callers pass -1 as the old position).
//
// GUI thread only.

#include "math/Vector3.h"

#include <QOpenGLWidget>
#include <QPointF>

#include <list>
#include <vector>

class BubbleGlView;

// The GL widget of a bubble GL view: forwards the GL callbacks and the keys
// to its view. Object name "Bub", mouse tracking on, takes the keyboard
// focus when the mouse enters it.
class BubbleGlWidget : public QOpenGLWidget {
public:
    BubbleGlWidget(QWidget* parent, BubbleGlView* owner);

    int glWidth = 100;
    int glHeight = 100;
    // The last two mouse positions, kept by the pick handling that uses them.
    int previousMouseX = 0, previousMouseY = 0, mouseX = 0, mouseY = 0;
    // The key of the last key press (0 after a release) and the last mode key.
    int lastKey = 0;
    int lastModeKey = 0;
    bool initialised = false;
    BubbleGlView* view = nullptr;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void enterEvent(QEnterEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// Process-wide switches of the sphere views' diagnostic point pass: F4
// cycles drawGLPoints (0 off, 1 points into the depth, 2 points only), F3
// toggles writePointFile (the next point pass writes its points to a file).
extern int drawGLPoints;
extern bool writePointFile;

class BubbleGlView {
public:
    // shareWidget: the 3D view's GL widget, whose display lists the view
    // uses (the program's contexts share them).
    BubbleGlView(QWidget* parent, QOpenGLWidget* shareWidget);
    virtual ~BubbleGlView();
    BubbleGlView(const BubbleGlView&) = delete;
    BubbleGlView& operator=(const BubbleGlView&) = delete;

    // ---- virtual operations ----
    // The picture; the base draws a diagnostic scene.
    virtual int drawScene(int pass);
    // A new frame: the rubber bands of the last one are dropped and the
    // widget asked to paint (swap: now, through the event loop).
    virtual void redraw(bool swap);
    virtual void swapBuffers();
    virtual void setUpLighting();
    virtual void viewResized(int w, int h);
    // Rubber bands; positions are widget positions (y down); an old x of -1
    // says nothing was drawn at the old position.
    virtual void drawRubberCornerLines(int oldX, int oldY, int newX, int newY);
    virtual void drawRubberCorner(int x, int y);
    virtual void drawRubberLine(int oldX, int oldY, int newX, int newY);
    virtual void drawRubberLineToMouse();
    virtual void drawPickPolyline();
    virtual void drawRubberBend(int oldX, int oldY, int newX, int newY);
    virtual Vector3d getViewCentre();
    virtual Vector3d getEyePosition();
    // Never below 0.001; near stays below far (and far above near) by 0.002.
    // apply: the projection is rebuilt and the view redrawn.
    virtual void setNear(double value, bool apply);
    virtual void setFar(double value, bool apply);
    virtual void toggleDrawMode();
    virtual void addPickPoint(const Vector3d& p);
    virtual void clearPickPoints();
    // Called after each resize.
    virtual void projectionSetUp();
    // What the view draws over its picture at the end of every paint.
    virtual void paintOverlays();
    // Texts over the picture, last in every paint.
    virtual void paintTexts() { }

    // ---- operations ----
    void reset();
    // gluPerspective of the view onto the current matrix; mode -1: the
    // view's own (perspective).
    void setProjection(int unused, int mode);
    // Takes effect at the next render.
    void setFieldOfView(double degrees);
    void resizeView(int w, int h);
    void setEyePosition(double x, double y, double z);
    // Right = unit(dir x up); returns 1.
    int setCameraAxes(const double dir[3], const double up[3]);
    int render();
    // The camera's forward direction in world coordinates.
    Vector3d forwardDirection() const;

    // ---- overlays ----
    // A 2D overlay over the picture: identity matrices, an orthographic
    // transform of the viewport, no depth test, colour (0.9, 0, 0); the XOR
    // form combines with the picture by exclusive or in (0.9, 0.7, 0.3).
    void beginOverlay2D();
    void beginXorOverlay2D();
    // Toggles a figure (widget positions) in the view's XOR overlay: a
    // figure drawn again is taken off. Shown at the end of every paint.
    void toggleXorFigure(const std::vector<QPointF>& points, const Vector3d& colour);
    size_t xorFigureCount() const { return xorFigures.size(); }
    // Points of a picked sequence in widget coordinates (the sphere view's
    // are lassoPoints).
    virtual const std::vector<QPointF> pickedPolyline() const;

    BubbleGlWidget* widget() const { return glWidget; }

    // ---- fields ----
    BubbleGlWidget* glWidget = nullptr;
    bool sizeChanged = true;
    bool projectionChanged = true;
    bool modalPick = false;
    double backgroundColour[3] = { 0, 0, 0 };
    int anchorX = 0, anchorY = 0;
    double modelViewMatrix[16] = {};
    double projectionMatrix[16] = {};
    int viewport[4] = { 0, 0, 100, 100 };
    double fieldOfView = 40.0;
    Vector3d eyePosition;
    Vector3d viewCentre;
    bool redrawOnTimer = true;
    int subSampFactor = 16;
    // Corner of the bend rubber band (widget x, y).
    Vector3d bendCorner;
    bool lastArcValid = false;
    // Centre of the last valid bend arc (z: 1 valid, 0 not).
    Vector3d lastArc;
    double cameraRotation[16] = {};
    double cameraTranslation[16] = {};
    double nearPlane = 0.3;
    double farPlane = 100.0;
    bool xorLinesDrawn = false;
    bool xorArcDrawn = false;
    double stepSize = 0.02;
    bool f9Flag = true;
    bool busy = false;
    bool frontBufferOnly = false;
    std::vector<Vector3d> pickPoints;
    std::list<Vector3d> lassoPoints;
    int drawMode = 0;

protected:
    // The two legs from the first and the last picked point to (x, y).
    void toggleLegs(int x, int y);
    // The figures of the XOR overlay, each a line strip.
    struct XorFigure {
        std::vector<QPointF> points;
        Vector3d colour;
    };
    std::vector<XorFigure> xorFigures;
    void drawXorFigures();

    friend class BubbleGlWidget;
};

// Makes the view's GL widget current; nothing else.
void makeViewCurrent(BubbleGlView* view);
// Loads the two matrices (OpenGL order) onto their stacks and ends any
// overlay drawing: no logic operation, dithering and depth test on.
void loadViewMatrices(const double* modelView, const double* projection);

// The arc tangent to the legs corner-first and corner-last whose centre
// lies on the bisector where the cursor p projects onto it (widget
// coordinates, z 0). With check, the arc is accepted only when both tangent
// points lie on their legs. The arc's centre and tangent points are given
// back; false when not accepted.
bool computeBendArc(const Vector3d& p, const Vector3d& first, const Vector3d& corner, const Vector3d& last, bool check,
    Vector3d* centre, Vector3d* tangent1, Vector3d* tangent2);
// The arc about centre from tangent1 to tangent2 as a line strip in steps of
// at most 10 degrees.
std::vector<QPointF> bendArcPoints(const Vector3d& centre, const Vector3d& tangent1, const Vector3d& tangent2);
