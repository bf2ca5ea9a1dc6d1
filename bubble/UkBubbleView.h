#pragma once
// The flat panorama widget: shows one scan's bubble image seen from the
// scanner, keeps the current view of it (centre pixel, zoom, rotation, view
// mode), a lookup grid that maps every widget pixel to an image pixel, the
// colour tables, and the 32-bit image it renders the view into. Its child
// BubbleDrawingArea puts that image on the screen.
//
// Two kinds of view:
//  - flat (viewMode 1): widget pixels map to image pixels by a whole-number
//    subsampling factor (the zoom), upright or turned by a half turn; the view
//    stays within the image's edges;
//  - perspective (viewMode 0): a pinhole view in which every widget pixel is
//    a viewing direction looked up in the image; the zoom is a magnification
//    and the view turns through a full circle horizontally.
//
// Implementation by concern: UkBubbleView.cpp (construction, modes,
// accessors), UkBubbleViewGeometry.cpp (grid, pixel mapping, zoom, scroll),
// UkBubbleViewRender.cpp (colour tables, rendering, painting),
// UkBubbleViewMapping.cpp (corners, 3D points), UkBubbleViewInput.cpp (Qt
// events), UkBubbleViewLabels.cpp (the pixels under annotation labels).
//
// Screen positions are widget pixels with y downwards; image positions are
// (column, row). scanToWorld is 16 doubles, row-major, translation in the
// last column: world = M (scan, 1).

#include "annotations/AnnotationLabelCanvas.h"
#include "math/Vector3.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class BubbleDrawingArea;
class BubbleGlView;
class BubbleImage;
class BubbleSphereView;
class CursorStack;
class QFont;
class QPainter;
class RotVkNode;

class UkBubbleView : public QWidget, public AnnotationLabelCanvas {
    Q_OBJECT
public:
    // viewer: the BubbleViewer of a main view, the main view of an inset
    // view (also the Qt parent); scanNode may be null. The last argument is
    // not used.
    UkBubbleView(QWidget* viewer, RotVkNode* scanNode, BubbleImage* image, bool isInsetView, int unused = 0);
    ~UkBubbleView() override;

    // ---- virtual operations, with the base behaviour ----
    // Called after the image is painted (painter null in sphere mode).
    virtual void drawOverlays(QPainter* painter);
    // The unit viewing direction of the image pixel under the widget pixel.
    virtual Vector3f viewPixelToScanPoint(int x, int y);
    virtual Vector3f viewPixelToWorldPoint(int x, int y);
    virtual void centreOnScanPoint(Vector3f point);
    virtual int adjustColumn(int column);
    // Renders into the caller's buffers (rows from the bottom up).
    virtual void renderToBuffers(int* colours, float* ranges);
    virtual void renderImage();
    virtual void zoomChanged();
    virtual CursorStack* cursorStack();
    virtual void resetZoom();
    virtual bool isPixelFlagged(int column, int row);
    virtual int overlayColourIndex(int column, int row);
    virtual void setUpControls();
    virtual bool allowsZoomBelowOne();
    virtual void buildFlatGrid();
    virtual void getMarkedRectangle(int* firstColumn, int* lastColumn, int* firstRow, int* lastRow);
    virtual void enforcePanLimits();
    // Told which image columns the view is about to show and at which
    // whole-number zoom.
    virtual void requestColumns(int zoomFactor, int firstColumn, int lastColumn);
    virtual void pixelPicked(Vector3i pixel);
    virtual bool pixelQuery(int column, int row);

    // ---- modes and set-up ----
    void setViewMode(int mode);
    bool isFlatMode() const { return viewMode == 1; }
    int getViewMode() const { return viewMode; }
    void setScanTransform(const double* matrix);
    bool hasScanTransform() const { return scanToWorld != nullptr; }
    // The scan-to-world map (row-major, translation in the last column);
    // null without one.
    const double* scanToWorldMatrix() const { return scanToWorld ? scanToWorld->data() : nullptr; }
    void setViewParameters(int width, int height, int originColumn, int originRow, const Vector3f& centre,
                           const Vector3f& topLeft, const Vector3f& bottomLeft, const Vector3f& topRight,
                           const Vector3f& bottomRight);
    void setCentre(int column, int row);
    int getMaxWindowSize();
    void startPickReadout();
    void startWorldPickReadout();
    void stopPickReadout();
    bool loadContrast(int* mode, double* slopeLow, double* slopeMid);
    bool saveContrast(int mode, double slopeLow, double slopeMid);
    // toFlat: the view's own drawing area shows the panorama. Otherwise the
    // sphere view (made on first use, for the 3D view active then) takes
    // its place and draws the model objects the scan can see over the
    // panorama; without an active 3D view the switch is refused with a
    // message and the flat drawing stays.
    void switchToSphereView(bool toFlat);
    // The sphere view's OpenGL widget, null while the view has no sphere
    // view. Mouse and key routing of the pick loop watch it.
    QWidget* sphereGlWidget() const;
    // The unit direction of the centre pixel, for the sphere view's camera.
    Vector3d centrePixelDirection() const;
    // In sphere mode: the sphere view takes the field of view of the zoom
    // and sends its window geometry again at its next paint.
    void updateSphereFieldOfView();
    void setScanNode(RotVkNode* node) { scanNode = node; }
    RotVkNode* getScanNode() const { return scanNode; }
    void setZoom(float value) { zoom = value; }
    double getZoom() const { return zoom; }

    // ---- pass-throughs of the bubble image ----
    int getColumnOffset() const;
    void getFullTurnSize(int* columns, int* rows) const;
    double getStartAngle() const;
    int getTileSize() const;
    int getTilesAcross() const;
    int getImageWidth() const { return imageWidth; }
    unsigned short* getRangeTiles() const;
    BubbleImage* getBubbleImage() const { return bubbleImage; }

    // ---- geometry (UkBubbleViewGeometry.cpp) ----
    void updateGrid();
    void buildPerspectiveGrid();
    void interpolateGrid();
    // (column, row, status): status 0 inside the grid, -1 (column and row 0)
    // outside; position.z is not used.
    Vector3i viewToImagePixel(Vector3i position);
    Vector3i imageToViewPixel(int column, int row);
    bool findViewPixel(int column, int row, Vector3i* position);
    bool isInsideView(int x, int y) const;
    void requestVisibleColumns();
    void centreOn(int column, int row);
    void dragView(int dx, int dy);
    void scrollHorizontally(int steps);
    void scrollVertically(int steps);
    void zoomIn();
    void zoomOut();
    void zoomBy(float delta);
    // The zoom truncated toward zero, 1 when that gives 0.
    int wholeZoom() const;
    // The image's column count of a full turn (doubled for a doubled image).
    int wrapPeriod() const;
    // The perspective grid's columns: their full turn, and the image column
    // a grid column (read against the centre) stands for. Drawing and
    // picking both read the grid through it.
    int perspectiveColumnPeriod() const;
    int perspectiveImageColumn(int column) const;
    // The column of the turn that shows an image column (the centre of a
    // perspective view is one).
    int perspectiveTurnColumn(int imageColumn) const;

    // ---- the perspective view's turn (UkBubbleViewGeometry.cpp) ----
    // A perspective grid holds for every widget pixel a column of the turn
    // and a zenith row: the rows, counted in image rows, between the zenith
    // and the direction. The image's two halves number their rows from
    // different places (the first half one row below the zenith, the second
    // at it), so the image row of a zenith row depends on the half the
    // turn column's image column lies in. Zenith rows read the same across
    // the halves, so a grid read against a moved centre stays one mapping.
    //
    // The image's own direction of each pixel (BubbleImage::pixelToDirection)
    // is the truth here: the grid takes for every direction the nearest
    // pixel by it, and the view's corners, and so the marks drawn at a
    // pixel's direction, are made from the same directions.
    //
    // The nearest turn pixel to a direction; false when no column of the
    // turn looks along it (outside a partial sweep) or the image has no
    // angular description. exactColumn and exactRow, when given, receive
    // where between the pixels the direction lies (the turn column plus
    // its azimuth's offset in columns; the zenith angle in rows).
    bool directionToTurnPixel(const Vector3d& direction, int* turnColumn, int* zenithRow,
                              double* exactColumn = nullptr, double* exactRow = nullptr);
    // The zenith row of an image row of a turn column, and back.
    int zenithRowOf(int turnColumn, int imageRow) const;
    int imageRowOf(int turnColumn, int zenithRow) const;
    // The direction of a turn column at a zenith row, and the direction in
    // which the rows increase there (towards the nadir, at right angles to
    // it); false without an angular description.
    bool turnDirection(int turnColumn, double zenithRow, Vector3d* direction, Vector3d* towardsRows);

    // How the grid is read against the present centre: the render and
    // every pick read a widget pixel through it, so a pick answers the pixel
    // drawn under it. settleCentre: the flat view's centre row is kept
    // inside the image as the render keeps it.
    struct GridReading {
        bool flat = true;
        int columnShift = 0, rowShift = 0; // added to the cells
        int span = 1; // the columns a flat view wraps by
        int mask = -1; // a flat view's cut to multiples of the zoom
        int height = 0;
    };
    GridReading gridReading(bool settleCentre);
    // The image pixel (column, row, 0) a grid cell shows.
    Vector3i readGridCell(const GridReading& reading, size_t cell) const;
    // The image columns the flat view spans and wraps by: the whole image
    // unless its scan holds fewer columns, whose columns beyond are never
    // filled.
    virtual int flatColumnCount() const;

    // ---- the pixels under annotation labels (UkBubbleViewLabels.cpp) ----
    QPoint labelCanvasPosition(int column, int row) override;
    QPixmap labelCanvasPixels(const QRect& rect) override;
    void putLabelCanvasPixels(QPainter* painter, const QPoint& position, const QPixmap& pixels) override;

    // ---- rendering (UkBubbleViewRender.cpp) ----
    void buildColourTables(double slopeLow, double slopeMid);
    const std::vector<unsigned int>& getColourTable() const { return colourTable; }
    const std::vector<unsigned int>& getGlColourTable() const { return glColourTable; }
    const QImage& getImage() const { return image; }
    // Renders and schedules a paint of the drawing area (the flat view).
    void renderAndRepaint();

    // ---- overlay markers (UkBubbleViewMarkers.cpp) ----
    // Each takes image pixels, finds where they show in the widget and
    // draws with the painter of the paint under way (flat display). The
    // bool results are true when the mark was drawn.
    // The flat widget position of an image pixel (fractional).
    void flatPosition(double column, double row, double* x, double* y) const;
    void setMarkerPen(QPainter* p, bool highlighted, int kind, unsigned int colour);
    void drawTargetCross(QPainter* p, float column, float row, const char* name, bool highlighted, int kind);
    void drawTargetCrossAt(QPainter* p, int column, int row, const Vector3f& direction, const char* name,
                           bool highlighted, int kind);
    bool drawAnnotationMarker(QPainter* p, int column, int row, int* labelX, int* labelY, int* labelWidth,
                              int* labelHeight, const char* text, bool highlighted, int kind, unsigned int colour);
    bool drawDiamondWithLabel(QPainter* p, int x, int y, int* labelX, int* labelY, int* labelWidth,
                              int* labelHeight, const char* text);
    bool drawEllipseMarker(QPainter* p, int column, int row, int* labelX, int* labelY, int* labelWidth,
                           int* labelHeight, const char* text, bool highlighted, int kind, unsigned int colour);
    bool drawLabelBox(QPainter* p, int x, int y, int* labelX, int* labelY, int* labelWidth, int* labelHeight,
                      const char* text);
    // A white line in xorMode (the caller keeps it as overlay state and
    // stops drawing it to remove it).
    void drawPixelLine(QPainter* p, int column1, int row1, int column2, int row2, const std::string& label,
                       bool highlighted, int kind, bool xorMode);
    void drawPixelSegment(QPainter* p, Vector3i from, Vector3i to);

    // ---- the same marks in the sphere view (UkBubbleViewGlMarkers.cpp) ----
    // Drawn while the sphere view paints; nothing without a sphere view.
    // Texts are in the font given (a default font when null).
    void drawTargetCrossGl(float column, float row, const char* name, const QFont* font, bool highlighted, int kind);
    void drawTargetCrossAtGl(int column, int row, const Vector3f& direction, const char* name, const QFont* font,
                             bool highlighted, int kind);
    bool drawAnnotationMarkerGl(int column, int row, int* labelX, int* labelY, int* labelWidth, int* labelHeight,
                                const char* text, bool highlighted, int kind, unsigned int colour, const QFont* font);
    // A diamond at a widget position with its text (lines split at "\n")
    // from the label corner.
    bool drawDiamondGl(int x, int y, int labelX, int labelY, const char* text, bool highlighted, int kind,
                       unsigned int colour, const QFont* font);
    void drawPixelLineGl(int column1, int row1, int column2, int row2, const std::string& label, const QFont* font,
                         bool highlighted, int kind);
    // A white line between two widget positions, combined by exclusive or:
    // drawing it again takes it off.
    void drawXorLineGl(int x1, int y1, int x2, int y2);
    // The widget position of an image pixel: flat, or perspective (refined
    // by findViewPixel when asked); false when it is not in view.
    bool markerPosition(int column, int row, bool refine, int* x, int* y);
    void drawPixelRectangle(QPainter* p, int column1, int row1, int column2, int row2);

    // ---- 3D mapping (UkBubbleViewMapping.cpp) ----
    void getCurrentCorners(Vector3f* centre, Vector3f* topLeft, Vector3f* bottomLeft, Vector3f* topRight,
                           Vector3f* bottomRight, int width, int height);
    void updateCorners();
    // The centre a perspective view looks from: the column brought into the
    // turn of the grid's columns, the row kept out of the image's last
    // fifteenth.
    void settlePerspectiveCentre();
    // The corners of the view looking along a turn column at a zenith row;
    // false (outputs unchanged) without an angular description.
    bool turnCorners(int turnColumn, double zenithRow, Vector3f* centre, Vector3f* topLeft, Vector3f* bottomLeft,
                     Vector3f* topRight, Vector3f* bottomRight, int width, int height);
    void get3DLocationInBubble(int* x, int* y, Vector3f point);
    static bool isWithinBox(const Vector3d& p, const Vector3d& a, const Vector3d& b);
    Vector3d scanToWorldPoint(const Vector3d& p) const;
    Vector3d worldToScanPoint(const Vector3d& p) const;
    void fitViewToPoints(Vector3f a, Vector3f b);
    double getFieldOfView();

    // ---- state shared by every view ----
    static UkBubbleView* currentRenderView;
    static bool leftButtonDown;
    static bool rightButtonDown;
    static bool midButtonDown;
    static bool buttonPressed;
    static bool ctrlDown;
    static int dragRemainderX;
    static int dragRemainderY;

    // ---- fields ----
    bool sphereMode = false;
    // The sphere view, made on the first switch to it; owned. glView is the
    // same object seen as its GL view.
    BubbleSphereView* sphereView = nullptr;
    BubbleGlView* glView = nullptr;
    int contrastMode = 0;
    double contrastSlopeLow = 1.0625;
    double contrastSlopeMid = 1.0625;
    BubbleDrawingArea* drawingArea = nullptr;
    int lastMouseX = 0, lastMouseY = 0;
    int pressX = 0, pressY = 0;
    int maxWindowSize = 0;
    std::vector<unsigned char> pixelFlags; // empty: none
    bool dragLockedHorizontal = false;
    bool dragLockedVertical = false;
    bool gridDirty = true;
    bool fullResolution = false;
    int refreshTimerId = 0;
    int resizeTimerId = 0;
    int pendingWidth = -1, pendingHeight = -1;
    // The size the window gives the view, as last resized from outside: a
    // flat view fitted to a small image at a high factor grows back to it.
    int roomWidth = 0, roomHeight = 0;
    bool pickReadout = false;
    bool pickInWorld = false;
    bool hasPreviousPick = false;
    int centreColumn = 0, centreRow = 0;
    Vector3f centreDirection;
    Vector3f topLeftDirection, bottomLeftDirection, topRightDirection, bottomRightDirection;
    int viewWidth = 0, viewHeight = 0;
    int imageWidth = 0, imageHeight = 0;
    double zoom = 1.0;
    int viewMode = 1; // 1 flat, 0 perspective
    int rotation = 0;
    QImage image;
    int* bufferColours = nullptr;
    float* bufferRanges = nullptr;
    // The drawing area's painter while it paints; null otherwise.
    QPainter* painter = nullptr;
    std::vector<short> gridColumn, gridRow; // empty: no grid
    int gridWidth = 0, gridHeight = 0;
    int gridOriginColumn = 0, gridOriginRow = 0;
    bool resizing = false;
    bool shiftDown = false;
    bool ignoreNextMove = false;
    bool isInsetView = false;

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Frees the lookup grid (size 0).
    void dropGrid();
    // The zoom factors a flat grid snaps to (1 to 32; below one 0.5 to
    // 0.0625 when belowOne).
    static double snapFlatZoom(double z, bool belowOne);
    // Keeps a flat view within the image: a view wider or taller than the
    // image at the zoom shrinks (grid, drawing area and image with it) and
    // asks for the columns it now shows.
    void fitFlatViewToImage();
    // The flat grid's cell (x, y): image column and row relative to the
    // origin, for the rotation, wrapped once across the image's width.
    void flatGridValue(int x, int y, short& column, short& row) const;
    // Kills a running refresh timer and starts a new 1000 ms one.
    void restartRefreshTimer();
    void killRefreshTimer();
    // The widget of the view's owner.
    QWidget* viewer = nullptr;
    BubbleImage* bubbleImage = nullptr;
    RotVkNode* scanNode = nullptr;
    std::unique_ptr<std::array<double, 16>> scanToWorld;
    // The turn's description, from the image's directions of its pixels:
    // per turn column the azimuth (degrees) its image column looks along
    // and the zenith row of that column's image row 0; rowsPerHalfTurn is
    // the image's rows of 180 degrees. Made again when the turn changes.
    bool settleTurn(bool rebuild);
    int turnFirstRowOf(int turnColumn) const;
    std::vector<double> turnAzimuth;
    std::vector<signed char> turnFirstRow;
    int rowsPerHalfTurn = 0;
    // A quick perspective grid's computed cells (every fourth pixel), where
    // between the pixels each direction lies (column, row; NaN for none),
    // for interpolateGrid; empty otherwise.
    std::vector<float> quickCells;
    std::vector<unsigned int> colourTable;
    std::vector<unsigned int> glColourTable;

    friend class BubbleDrawingArea;
};
