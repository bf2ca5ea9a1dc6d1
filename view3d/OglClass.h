#pragma once
// The OpenGL view object that every 3D view derives from. It owns the GL
// widget it paints into (OglClassP), the camera, the projection, the default
// lights, the paint sequence, GL-selection picking of the point under the
// cursor, the colour-coded pick buffer, the rubber lines and arcs drawn while
// the user outlines an area, and the lasso vertices. The widget's mouse and
// key handlers (OglClassP) drive the navigation operations declared here.
//
// Camera. The rotation and translation are 4x4 arrays of 16 doubles handed
// to glMultMatrixd as stored, so OpenGL reads them column by column. For
// k = 0, 1, 2 the elements k, k + 4 and k + 8 of the rotation are the eye
// axes in world coordinates: 0 screen right, 1 screen up, 2 towards the
// viewer. The translation holds the negated eye position in its elements
// 12, 13 and 14. The default camera looks along +y with z up.
//
// Navigation changes navRotation and navTranslation; painting and picking
// load viewRotation and viewTranslation. Both pairs point at the view's own
// matrices unless a deriving view points navigation at a node's matrices.
//
// Painting. Everything reaches the screen through the widget's paintGL: the
// scene (draw), then what the view keeps as overlay state: the scene drawn
// once more over itself without clearing (drawFrontBuffer, drawHiLite), the
// rubber lines and arcs (combined with the picture by exclusive or, so that
// one drawn twice vanishes) and the lasso outline. A redraw paints a new
// frame and drops the overlays drawn over the last one, as painting the back
// buffer and swapping it in did; the lasso outline belongs to every frame
// while there are vertices. Frames are painted from the event loop: a redraw
// or an overlay change asks for one, and several asked for at once are one.
//
// GUI thread only.

#include "math/IndexedPoint.h"
#include "math/List.h"
#include "math/Vector3.h"

#include <QPointF>
#include <QPointer>

#include <memory>
#include <vector>

class ColourPickBuffer;
class OglClassP;
class QOpenGLFramebufferObject;
class QPainter;
class QSplitter;

class OglClass {
public:
    OglClass();
    virtual ~OglClass();
    OglClass(const OglClass&) = delete;
    OglClass& operator=(const OglClass&) = delete;

    // ---- operations a deriving view overrides (interface order) ----------

    // Esc in the view (outside modal picks): nothing here.
    virtual void escapePressed();
    // Draws the scene; pass 0 for picking, 1 for the screen, 2 for pictures.
    // A bare view draws a test scene.
    virtual void draw(int pass);
    // A new frame: drops the overlays of the last one and asks the widget to
    // paint (from the event loop). The model-view matrix of the new frame is
    // available at once.
    virtual void redraw();
    // Asks the widget to present its frame again.
    virtual void swapBuffers();
    // The 3D point under window position (x, y) (y downwards from the top):
    // the nearest object hit by GL selection in perspective, the near plane
    // in orthographic projection. Nothing hit: the near-plane point when
    // nearPlaneWhenMissed, else (0, 0, 0).
    virtual Vector3d pick(int x, int y, bool nearPlaneWhenMissed);
    virtual void setUpLighting();
    virtual void resized(int width, int height);
    // Rubber drawing; positions are window positions, y downwards.
    virtual void drawRubberClosure(int oldX, int oldY, int newX, int newY);
    virtual void drawRubberClosureToCursor(int x, int y);
    virtual void drawRubberLine(int oldX, int oldY, int newX, int newY);
    virtual void drawRubberLineToCursor(int x, int y);
    virtual void drawLassoOutline(int x, int y);
    virtual void drawPickedObjects(int flag);
    virtual void drawRubberArc(int oldX, int oldY, int newX, int newY);
    virtual void moveOriginBy(const Vector3d& offset);
    // Keys F4, F5, F7 and F6; nothing here.
    virtual int toggleSubsampleVariant();
    virtual void toggleSubsampling();
    virtual void toggleDisplay1();
    virtual void toggleDisplay2();
    virtual Vector3d getViewCentre();
    // Recomputes the eye from navTranslation and returns it.
    virtual Vector3d getGlobalEyePosn();
    // Never below 0.001; near stays below far by moving the value being set
    // 0.002 past the other. With redraw the projection is rebuilt and the
    // view redrawn.
    virtual void setNear(double value, bool redraw);
    virtual void setFar(double value, bool redraw);
    virtual void pickCloudInside();
    virtual void pickCloudOutside();
    // Called after every navigation step.
    virtual void redrawHookedPlan();
    // Switches between sub-draw 1 and the stored value; 1 when it switched
    // to a stored value other than 1.
    virtual int toggleSubDrawEnabled();
    // Called on every mouse press.
    virtual void mousePressed();

    // ---- operations of the 3D view that the navigation calls; a bare view
    //      does nothing --------------------------------------------------------

    // Moves the eye in front of the point; 1 when done.
    virtual int zoomToPoint(const Vector3d& point);
    // Mouse move while the colour pick buffer is fresh.
    virtual void hover(int x, int y, int button);
    // A lasso outline was closed.
    virtual void selectCloudPoints(int mode);
    virtual void markScansInRange(const Vector3d& centre, double sizeX, double sizeY, double sizeZ, double range);
    // The splitter handle is being dragged: the sizes the two panes will take.
    virtual void splitterMoved(int upper, int lower);

    // ---- widget ----------------------------------------------------------------

    // Makes the GL widget as a child of the splitter and its focus proxy.
    void createGLWidget(QSplitter* parent);
    // Deletes the widget (a deriving view's destructor calls it).
    void releaseWidget();
    void showWidget();
    void hideWidget();
    OglClassP* getWidget() const;
    // Makes the widget's context current; false without a widget.
    bool makeCurrent();
    // 1 once the widget's GL has been initialised.
    int getGlFlag() const;
    // 0 "Classic", 1 "Wheel".
    int getNavigationStyle() const;

    // Modal picks wait in a nested loop; the widget's release of a button
    // and Esc end it.
    void setModalPickActive(bool on) { modalPickActive = on; }
    bool isModalPickActive() const { return modalPickActive; }
    int getLastPressX() const { return lastPressX; }
    int getLastPressY() const { return lastPressY; }
    void setLastPress(int x, int y)
    {
        lastPressX = x;
        lastPressY = y;
    }
    int getLastButton() const { return lastButton; }

    // ---- camera ----------------------------------------------------------------

    // Also ends click-to-centre and rotations about the eye, and switches the
    // flying rotation action on.
    void setViewCentre(const Vector3d& point);
    // The next left press sets the view centre.
    void armClickToCentre();
    void setGlobalEyePosn(double x, double y, double z);
    // Turns the camera to look along direction; returns 1.
    int lookAt(const Vector3d& direction, const Vector3d& up);
    // Navigation acts on the given matrices from now on (the view's own, or
    // a node's, which must outlive the redirection).
    void setNavigationMatrices(double* rotation, double* translation);
    void getRotationMatrix(double out[16]) const;
    void getTranslationMatrix(double out[16]) const;
    void setRotationMatrix(const double m[16]);
    void setTranslationMatrix(const double m[16]);
    const double* getNavRotation() const { return navRotation; }
    const double* getNavTranslation() const { return navTranslation; }
    void setRenderRotation(const double m[16]);
    void setRenderTranslation(const double m[16]);
    Vector3d getBackgroundColour() const;
    void setBackgroundColour(const Vector3d& rgb);
    void setDeltaInc(double d) { deltaInc = d; }
    double getDeltaInc() const { return deltaInc; }
    double getNear() const { return nearClip; }
    double getFar() const { return farClip; }
    int getSubDraw() const { return subDraw; }
    int getSubDrawStore() const { return subDrawStore; }
    // Sets both the sub-draw value and the stored one.
    void setSubDraw(int n);
    int getSubsampleVariant() const { return subsampleVariant; }
    int getSubsampleFactor() const { return subsampleFactor; }
    void setSubsampleFactor(int n) { subsampleFactor = n; }
    int isSubsampleEnabled() const { return subsampleEnabled; }
    // The viewing direction: the negated eye axis 2 of navRotation.
    Vector3d getViewDirection() const;
    // The eye axis k (0 right, 1 up, 2 towards the viewer) of navRotation.
    Vector3d getEyeAxis(int k) const;
    double getAzimuth() const { return azimuth; }
    double getElevation() const { return elevation; }
    void setAzimuth(double degrees) { azimuth = degrees; }
    void setElevation(double degrees) { elevation = degrees; }

    // ---- projection --------------------------------------------------------------

    // Mode 1 perspective, 0 orthographic, -1 the view's own (and then the CAD
    // override is not consulted); flip -1 turns the orthographic box upside
    // down. Multiplies onto the current projection.
    void setProjection(int flip, int mode);
    // Identity, setProjection, and the result read back.
    void resetProjection(int flip, int mode);
    void setPerspective();
    void setOrtho(double top, double bottom, double left, double right, double orthoNear, double orthoFar);
    void storeOrtho(double top, double bottom, double left, double right, double orthoNear, double orthoFar);
    bool isPerspective() const { return perspective != 0; }
    double getFieldOfView() const { return fieldOfView; }
    double getOrthoTop() const { return orthoTop; }
    double getOrthoBottom() const { return orthoBottom; }
    double getOrthoLeft() const { return orthoLeft; }
    double getOrthoRight() const { return orthoRight; }

    // ---- drawing -------------------------------------------------------------------

    // Loads the view matrices and lights, reads the matrices back and draws
    // the scene (pass 1): cleared first, or over the picture in a front pass.
    void paint();
    // The frame of a picture rendered off screen, with the render matrices.
    void paintForRender();
    // The scene once more over the current picture, unsubsampled; with the
    // highlight pass for drawHiLite. Kept until the next redraw.
    void drawFrontBuffer();
    void drawHiLite();
    // A new frame drawn as a whole in the highlight pass.
    void redrawHiLite();
    // Ends hover highlighting before an operation: a fresh colour pick goes
    // stale, mouse tracking goes off.
    void prepareOperation();
    int getFrontBufferPass() const { return frontBufferPass; }
    int getHighlightPass() const { return highlightPass; }
    int isPicking() const { return picking; }
    void drawAxisCross(const Vector3d& at, float r, float g, float b);
    void drawLine(const Vector3d& from, const Vector3d& to);

    // A private frame buffer of the widget's size for passes whose pixels
    // must not reach the screen (colour picks, picks that draw): binds it,
    // making the context current first; false when it cannot be made.
    bool beginOffscreenPass();
    // Back to the widget's own frame buffer.
    void endOffscreenPass();

    // The matrices and viewport read back by the last paint or pick.
    const double* getModelViewMatrix() const { return modelViewMatrix; }
    const double* getProjectionMatrix() const { return projectionMatrix; }
    const int* getViewport() const { return viewport; }

    ColourPickBuffer* getPickBuffer() const { return pickBuffer.get(); }

    // ---- lasso and rubber bands -------------------------------------------------------

    // A vertex at window position (x, y); z is ignored.
    void addLassoVertex(const Vector3d& windowPoint);
    // Deletes the last of at least two vertices; the last press moves to the
    // new last vertex.
    void removeLastLassoVertex();
    void clearLassoVertices();
    List<IndexedPoint>& getLassoVertices() { return lassoVertices; }
    // The fillet corner of drawRubberArc (window coordinates).
    void setArcCorner(const Vector3d& corner) { arcCorner.position = corner; }
    const IndexedPoint& getArcCorner() const { return arcCorner; }
    const IndexedPoint& getArcCentre() const { return arcCentre; }
    bool isArcValid() const { return arcValid; }
    bool isLineDrawn() const { return lineDrawn; }
    bool isArcDrawn() const { return arcDrawn; }
    // The rubber lines and arcs now over the picture, as window polylines.
    const std::vector<std::vector<QPointF>>& getRubberPaths() const { return rubberPaths; }

    void setEndPointPickMode(int mode)
    {
        endPointPickMode = mode;
        endPointPickState = 0;
    }
    void clearEndPointPickState() { endPointPickState = 0; }
    int getEndPointPickMode() const { return endPointPickMode; }
    int getEndPointPickState() const { return endPointPickState; }
    void setEndPointPickState(int s) { endPointPickState = s; }

    // ---- navigation ------------------------------------------------------------------

    // Mouse modes by command; see flyingMode.
    void setFlyingMode(int mode);
    void setViewpointRotation(bool on);
    // Moves the eye along one of its axes (perspective), or pans and zooms
    // the orthographic box by the pixels the distance stands for.
    void translateAlong(int eyeAxis, double distance);
    // Turns the camera about an eye axis through centre.
    void rotateAboutCentre(const Vector3d& centre, int eyeAxis, double angleRadians);
    // The "Wheel" navigation: an optional turn of the eye about centre, then
    // the rotation rebuilt from azimuth and elevation.
    void applyWheelRotation(bool aboutEye, double changeDegrees, const Vector3d& centre, bool aboutVertical);
    // Elevation kept within 5..175; returns the change applied.
    double changeElevation(double degrees);
    // Shift moves the near plane, Alt the far plane, by 0.1 (left button) or
    // 0.001 (middle button) a pixel. key is the old key code.
    void adjustClipping(int button, int key, int pixels);
    // Orbits the camera about the view centre until F10 stops it.
    void demoMode();
    bool isDemoRunning() const { return demoRunning; }
    void stopDemo() { demoRunning = false; }
    // Steps of one demo orbit at distance r from the centre.
    static int demoStepCount(double r);

    // The frame as the widget's paintGL paints it: the scene, then the
    // overlays.
    void renderFrame();

protected:
    // What a deriving view keeps over its frames: drawViewOverlays draws it
    // with GL after the scene and the rubber bands, paintTextOverlay with
    // QPainter over the finished picture (the widget's paint only), and a
    // redraw drops it (frameOverlaysDropped).
    virtual void drawViewOverlays() { }
    virtual bool hasTextOverlay() const { return false; }
    virtual void paintTextOverlay(QPainter& /*painter*/) { }
    virtual void frameOverlaysDropped() { }
    // True while the widget paints a frame.
    bool isPainting() const { return inPaint; }
    // The model-view matrix a frame loads: viewRotation x viewTranslation,
    // column by column as OpenGL keeps it.
    void viewMatrixProduct(double out[16]) const;

    // Widget size, or 100 x 100 without a widget.
    int widgetWidth() const;
    int widgetHeight() const;
    void setMouseTracking(bool on);
    // Ends hover highlighting as prepareOperation does.
    void endHoverHighlight();
    void loadViewMatrices();

    QPointer<OglClassP> widget;
    bool modalPickActive = false;
    double azimuth = 0.0;
    double elevation = 90.0;
    double backgroundColour[3] = { 0.0, 0.4, 0.6 };
    int lastPressX = 0;
    int lastPressY = 0;
    int lastButton = 0;
    double modelViewMatrix[16] = {};
    double projectionMatrix[16] = {};
    int viewport[4] = { 0, 0, 100, 100 };
    int perspective = 1;
    double fieldOfView = 40.0;
    Vector3d eyePosition;
    Vector3d viewCentre;
    int subDrawStore = 4;
    int subDraw = 1;
    int subsampleFactor = 16;
    int subsampleVariant = 0;
    IndexedPoint arcCorner;
    IndexedPoint arcCentre;
    int normalRender = 0;
    double ownRotation[16] = {};
    double ownTranslation[16] = {};
    int endPointPickState = 0;
    int endPointPickMode = 0;
    double* navRotation = ownRotation;
    double* navTranslation = ownTranslation;
    double* viewRotation = ownRotation;
    double* viewTranslation = ownTranslation;
    std::unique_ptr<ColourPickBuffer> pickBuffer;
    double renderRotation[16] = {};
    double renderTranslation[16] = {};
    double nearClip = 0.1;
    double farClip = 100.0;
    double orthoNear = -0.05;
    double orthoFar = 0.05;
    bool lineDrawn = false;
    bool arcDrawn = false;
    double deltaInc = 0.02;
    double orthoTop = 1.7;
    double orthoBottom = -1.7;
    double orthoLeft = -1.7;
    double orthoRight = 1.7;
    int picking = 0;
    int subsampleEnabled = 1;
    bool arcValid = false;
    bool demoRunning = false;
    int frontBufferPass = 0;
    int highlightPass = 0;
    List<IndexedPoint> lassoVertices;

private:
    friend class OglClassP;

    // The overlay a redraw drops: the scene drawn once more over the frame.
    enum class FrontPass { none, plain, highlight };

    void reset();
    // Rebuilds viewport and projection and redraws.
    void applyProjectionChange();
    // XOR overlay bookkeeping: a path drawn is kept, a path erased goes (when
    // it is there: what a new frame wiped is not brought back).
    void xorDraw(std::vector<QPointF> path);
    void xorErase(const std::vector<QPointF>& path);
    void xorLine(bool draw, double x0, double y0, double x1, double y1);
    // The closure lines from the first and the last lasso vertex to (x, y).
    void xorClosure(bool draw, int x, int y);
    // The fillet arc for the cursor; false when the construction fails.
    bool filletArc(int x, int y, std::vector<QPointF>& path, Vector3d& centre) const;
    void drawOverlays();
    void overlayRequested();
    void dropFrameOverlays();

    std::vector<std::vector<QPointF>> rubberPaths;
    FrontPass frontPass = FrontPass::none;
    bool highlightFrame = false;
    bool lassoClosureShown = false;
    bool pendingHighlightFrame = false;
    bool inPaint = false;
    std::unique_ptr<QOpenGLFramebufferObject> offscreen;
    bool offscreenActive = false;
    unsigned offscreenPrevious = 0;
};
