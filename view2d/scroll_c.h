#pragma once
// scroll_c: the canvas under every 2D image window. It turns a source raster
// (a scan's 16-bit intensity or range layer held in memory, a scanner scan's
// layer read through value functions, or a photo) into a colour image at a
// power-of-two scale and a rotation in quarter turns, shows it on its drawing
// area, scrolls it by dragging, zooms about the mouse, computes contrast
// levels and carries the mouse modes of the window family: a top window and
// its zoom windows (the " [child]" window of a box and the "[Full Scale]"
// window around a point).
//
// Coordinates: a window position (X, Y) is a pixel of the displayed image,
// 0 <= X < imageWidth, 0 <= Y < imageHeight. Undoing the rotation gives the
// unrotated displayed image (u, v); dividing by the scale and adding the
// region offset gives the source pixel (column, row), whose index is
// column + srcWidth * row. The maps are exact inverses of the drawing: the
// source pixel a position maps to is the one drawn there.
//
// The scroll view is a QAbstractScrollArea whose scroll bars stay hidden; the
// scroll position is kept in them and the drawing area is moved to match.
// Nothing is painted outside a paint event: the rubber band is a QRubberBand
// over the drawing area and the committed boxes and marks are painted by the
// drawing area's paintEvent.
//
// Implementation by concern: scroll_c.cpp (construction, sources, contrast,
// compiling, zoom, rotation), scroll_cPicking.cpp (maps, printing, marks,
// target naming), scroll_cZoomWindows.cpp (zoom windows, partial boxes, the
// magnifier), scroll_cInteraction.cpp (modes, cursors, mouse, keys, menu).

#include "math/List.h"
#include "math/Vector3.h"
#include "services/PopFunction.h"
#include "view2d/PartialBox.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTransform>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

class Matrix;
class QDrawingArea;
class QMenu;
class QPainter;
class QRubberBand;
class Target;

// Value of a source pixel read through functions (a scanner scan's line
// store), and the low (which 0) and high (which 1) display value of such a
// source.
using ScrollValueFunction = int (*)(void* data, void* buffer, int column, int row);
using ScrollLimitFunction = unsigned short (*)(void* data, int which);
// Receives the "x y z intensity" text of a printed point.
using ScrollPickCallback = void (*)(void* object, const char* text);
using ScrollMessageFunction = int (*)(const char* text, int kind);

// The canvases' message function; null until main sets it.
extern ScrollMessageFunction scrollMsg;
void scrollSetMsgFunction(ScrollMessageFunction f);
ScrollMessageFunction scrollMsgFunction();
// Live canvases.
extern int scrollInstanceCount;
// Set while a top window deletes its zoom windows.
extern bool deletingChildren;
// The Control and Shift keys as the canvases saw their presses and releases,
// shared by all canvases.
extern bool ctrlKeyHeld;
extern bool shiftKeyHeld;
// The canvas menu entry last highlighted.
extern int highlightedMenuEntry;

// The value functions of a scanner scan's line stores: data is the
// LineStore of the layer; buffer, when set, the range store by which the
// intensity is compensated. A position outside the store reads 0.
int lineStoreValue(void* data, void* buffer, int column, int row);
unsigned short lineStoreLimits(void* data, int which);

class scroll_c : public QAbstractScrollArea {
    Q_OBJECT
    friend class QDrawingArea;

public:
    // scrollParent: the top window of a zoom window, null for a top window.
    scroll_c(QWidget* parent, scroll_c* scrollParent);
    ~scroll_c() override;
    scroll_c(const scroll_c&) = delete;
    scroll_c& operator=(const scroll_c&) = delete;

    // ---- own virtual operations (the subclass gives the scan's answers) ----
    virtual void switchImageType() { }
    virtual void showZoomFactor() { }
    virtual void fillZoom() { }
    virtual void activateAndReveal() { }
    virtual void showPixelInThreeD(int /*x*/, int /*y*/) { }
    // A " [child]" zoom window from the current box.
    virtual void createChildFromBox();
    // A "[Full Scale]" window about the window position (x, y).
    virtual void createChildForTargetID(int x, int y);
    virtual void hideWrapper() { }
    virtual bool isPicture() { return false; }
    virtual bool isQjcScan() { return false; }
    virtual bool isXyzimScan() { return false; }
    virtual bool isXyzFile() { return false; }
    virtual bool checkPixelAngles(int /*column*/, int /*row*/) { return false; }
    virtual bool hasScannerPose() { return false; }
    virtual bool findDuplicateTargetName(std::string& name);
    virtual int automaticTargetFinder(const std::string& /*lhs*/, const std::string& /*rhs*/) { return -1; }
    virtual bool hasCalibrationTargets() { return false; }
    // Shows a 16-bit layer held in memory (width x height values, row-major,
    // borrowed) with its mask words (one bit per pixel, may be null).
    virtual int attachImage(const unsigned short* source, const unsigned int* maskBits, int width, int height);
    virtual unsigned char* renderMaskOverview(int /*factor*/) { return nullptr; }
    virtual void syncScanMasks() { }
    virtual void markOverviewCell(int index, bool kept);
    virtual void saveTargets(const char* /*fileName*/) { }
    virtual void resizeWindow(int /*w*/, int /*h*/) { }
    virtual void resetImageLevels() { }
    virtual void drawCrosses() { }
    virtual void drawDiamonds() { }
    virtual void overlayFilled(unsigned char* /*codes*/) { }
    virtual void lookAtPoint(Vector3f /*point*/) { }
    virtual void addPartialsToScan() { }
    virtual int getRangeMm(int /*index*/) { return 0; }
    virtual int getIntensity(int index);
    virtual Vector3f getLocalPoint(int /*index*/, bool* /*valid*/) { return Vector3f(0, 0, 0); }
    virtual Vector3f getWorldPoint(int /*index*/, bool* /*valid*/) { return Vector3f(0, 0, 0); }
    virtual Target locateTargetAtPick(Target& target, int flag, double size);
    virtual bool findTargetOnPartial() { return true; }
    virtual Target locateTargetCentre(Target& target);
    virtual bool idTarget(Target& target, int flag);
    virtual int overviewGreyLevel(int index, int low, int high);
    virtual void pickCloudInThreeD() { }
    virtual int getTargetType() { return -1; }
    virtual void cycleTargetType() { }
    virtual void setTitle(const char* text);
    virtual int pixelColour(int index, int code, int value);
    // The opaque colours of n pixels of one row of the picture: pixelColour
    // of each, with the alpha set. A window whose colours depend on state
    // that is the same for every pixel reads that state once per row here.
    virtual void rowColours(const int* index, const int* code, const int* value, int n, QRgb* out);
    // The opaque colours of n pixels of one unturned row of the source image:
    // pixel k lies at rowStart + column[k], its code in the overlay, its value
    // in the source. The same colours as rowColours; a window may read the
    // source straight here instead of through gathered arrays.
    virtual void sourceRowColours(const unsigned short* source, const unsigned char* overlay, int rowStart,
                                  const int* column, int n, QRgb* out);
    virtual void showPixelLabel(int /*x*/, int /*y*/) { }
    // The window's largest size: the canvas's own; a framed window also
    // fits its frame to it.
    virtual void setCanvasMaximumSize(int w, int h);
    // Closes the window after Escape in target mode or in a magnifier: the
    // canvas deletes itself once its event handler has returned; a framed
    // window closes through whoever owns it.
    virtual void closeWindow();

    // ---- sources ----
    // A source read through value functions; the box (a zoom window's
    // region of the source) is used by zoom windows only.
    int attachImage(ScrollValueFunction valueFunction, ScrollLimitFunction limitFunction, void* data, void* buffer,
                    int width, int height, int boxWidth, int boxHeight, int boxX, int boxY, bool fullScale);
    int setImageSource(const unsigned short* source, const unsigned int* maskBits);
    int setValueSource(ScrollValueFunction valueFunction, ScrollLimitFunction limitFunction, void* data,
                       void* buffer);
    // Shows the photo held in `image`.
    int showPicture();
    void setImageType(int type) { imageType = type; }
    int getImageType() const { return imageType; }
    bool releaseImages();

    // ---- rebuilding ----
    void refreshImage();
    void refreshImageSize();
    void resizeImage(double factor);
    void resizeImage2(double factor);
    // direction 0 clockwise, 1 anticlockwise.
    void rotateImage(int direction);
    void rotateImage2(int direction);
    void compileImage();
    void compileImage2();
    void setImageSlideLevels();
    int setMaskToOverlay(const unsigned int* maskBits);
    void computeImageSize();

    // ---- window family ----
    bool isChild() const { return scrollParent != nullptr; }
    // A "[Full Scale]" window (the magnifier is one).
    bool isFullScaleWindow() const { return fullScaleRegion; }
    scroll_c* topWindow() { return scrollParent ? scrollParent : this; }
    // Applies operation to a top window and then to each of its zoom
    // windows; nothing on a zoom window.
    template <class Operation> void updateParentAndChildren(Operation operation)
    {
        if (scrollParent)
            return;
        operation(this);
        // A copy: an operation may close a zoom window.
        const std::list<scroll_c*> family = children;
        for (scroll_c* child : family)
            if (std::find(children.begin(), children.end(), child) != children.end())
                operation(child);
    }

    // ---- zoom windows and partial boxes (scroll_cZoomWindows.cpp) ----
    void attachChildFromBox(scroll_c* child);
    void attachChildForTarget(scroll_c* child, int x, int y);
    void drawBoundingBox(QPoint p, bool draw);
    void drawBoundingBoxDble(double x, double y, bool draw);
    // all: repaints the committed boxes; else shows the rubber band of box.
    void drawPartialBoxes(bool all, PartialBox* box);
    // Paints the committed boxes; only during a paint of the drawing area.
    void drawBoxDble();
    void setPartialBoxDble(bool commit);
    void computeIntBox(PartialBox* box);
    void computeIntBoxDble(PartialBox* box);
    void updateChildrenPartials();
    int getNumPartials() const { return partials.count; }
    // Deletes every committed box.
    void deletePartials();
    // The Control-key magnifier: a full-scale window inside the drawing area
    // about its last mouse position.
    void openMagnifier();
    // The magnifier about the window position (x, y), kept inside the
    // visible part of the drawing area.
    void openMagnifierAt(int x, int y);
    void closeMagnifier();

    // ---- maps, printing and marks (scroll_cPicking.cpp) ----
    Matrix windowToUnrotated(int X, int Y, bool* clamped);
    Matrix windowToUnrotatedDble(double X, double Y, bool* clamped);
    Matrix unrotatedToWindow(int u, int v);
    Matrix unrotatedToWindowDble(double u, double v);
    Vector3i get3Dpixel(int X, int Y, bool* clamped);
    Vector3i get3DpixelFromViewport(int X, int Y, bool* clamped);
    Vector3i get3DpixelDble(double X, double Y, bool* clamped);
    Vector3i get2Dpixel(int column, int row, bool* clamped);
    Vector3d get2DpixelDble(int column, int row, bool* clamped);
    // A position in a zoom window's viewport to its top window's window
    // image; a top window writes nothing.
    void getPosInParent(const QPoint& p, int* xy);
    void getPosInParent(const QPoint& p, double& x, double& y);
    void printOut(int X, int Y);
    void printOutWorldCoords(int X, int Y);
    void setPickCallback(ScrollPickCallback f, void* object);
    void drawResult(int column, int row);
    void drawCrossMark(int column, int row, const char* text, bool highlighted, int colourIndex);
    void drawDiamondMark(int column, int row, int* labelColumn, int* labelRow, int* labelWidth, int* labelHeight,
                         const char* text, bool highlighted, int colourIndex);
    void drawPixelLine(int column1, int row1, int column2, int row2, std::string text, bool highlighted,
                       int colourIndex);
    void identifyTargetsAuto();
    int fitWindowSize(int width, int height);

    // ---- modes, cursors and menu (scroll_cInteraction.cpp) ----
    void setCursorType(int type);
    void setViewportCursor(const QCursor& c);
    int linkCallScrollWindow(int entry, int submenu);
    void enterBoxMode(bool makeChild);
    void resetPartials();
    void enterPrintLocalMode();
    void enterPrintWorldMode();
    void enterTargetMode();
    void identifyTargetsManual();
    void findTarget();
    void rotateClockwise();
    void rotateAnticlockwise();
    void repaintAll();
    void endModes();
    void clearModes();
    // The entries of the canvas menu filtered out for this window now.
    std::vector<int> menuFilter();
    // Shows the canvas menu at a global position.
    void popUpCanvasMenu(const QPoint& globalPosition);
    // A zoom key: 2.0 or 0.5 through the form that suits the source.
    void zoomBy(double factor);

    // ---- QScrollView's contents geometry ----
    int contentsX() const;
    int contentsY() const;
    int visibleWidth() const;
    int visibleHeight() const;
    void setContentsPos(int x, int y);
    void scrollBy(int dx, int dy);
    // Scrolls so that (x, y) of the contents is in the middle of the view.
    void center(int x, int y);

    QDrawingArea* getDrawingArea() const { return drawingArea; }
    const QImage& getImage() const { return image; }
    const QPixmap& getPixmap() const { return pixmap; }

    // ---- state (read by the subclasses, the tool callbacks and the tests) ----
    scroll_c* fullScaleWindow = nullptr;
    scroll_c* childWindow = nullptr;
    scroll_c* scrollParent = nullptr;
    std::list<scroll_c*> children;
    QDrawingArea* drawingArea = nullptr;
    QPixmap pixmap;
    QPainter* painter = nullptr;
    int buttonState = 0;
    int lastMouseX = 0;
    int lastMouseY = 0;
    int hoverX = 0;
    int hoverY = 0;
    int boxStartX = 0;
    int boxStartY = 0;
    double boxStartXd = 0.0;
    double boxStartYd = 0.0;
    const unsigned short* srcImageUShort = nullptr;
    void* valueData = nullptr;
    void* valueBuffer = nullptr;
    ScrollValueFunction valueFunction = nullptr;
    ScrollLimitFunction limitFunction = nullptr;
    const unsigned int* maskBits = nullptr;
    int srcWidth = 0;
    int srcHeight = 0;
    float minScaleDivisor = 128.0f;
    float maxScaleDivisor = 1.0f;
    int regionWidth = 0;
    int regionHeight = 0;
    int childImageOffsetX = 0;
    int childImageOffsetY = 0;
    QImage image;
    double scale = 1.0;
    int imageWidth = 0;
    int imageHeight = 0;
    // One code byte per source pixel, or null; owned.
    unsigned char* overlayData = nullptr;
    // One code byte per displayed pixel (unrotated layout): the scan's mask
    // overview for a top window (not owned), a zero-filled buffer of its own
    // for a zoom window.
    unsigned char* overviewData = nullptr;
    bool boxMode = false;
    bool childFromBox = false;
    bool targetMode = false;
    bool boxCommitted = false;
    bool printMode = false;
    bool printWorld = false;
    bool cloudPickMode = false;
    bool magnifierOpen = false;
    bool partialIsDrawn = false;
    bool hasPreviousPoint = false;
    bool segmentationActive = false;
    bool regionSelecting = false;
    bool autoTargetsAllowed = false;
    List<PartialBox> partials; // owned
    PartialBox* currentBox = nullptr; // owned
    int rotation = 0;
    int rampLow = 65535;
    int rampHigh = 0;
    int levelHigh = 65535;
    int levelLow = 0;
    int imageType = 3;
    ScrollPickCallback pickCallback = nullptr;
    void* pickCallbackObject = nullptr;
    QCursor openHandCursor;
    QCursor closedHandCursor;
    QCursor cursorTable[9];
    unsigned int tooHighColour = 0;
    unsigned int tooLowColour = 0;
    unsigned int maskColour1 = 0;
    unsigned int maskColour3 = 0;
    unsigned int maskColour2 = 0;
    unsigned int maskColour4 = 0;
    unsigned int maskColour5 = 0;
    QTransform pictureMatrix;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Prints the pixel under the window position with its local or world
    // point, and hands the point to the pick callback.
    void printPoint(int X, int Y, bool world);
    void initialiseCursors();
    void initialiseColours();
    // Scroll range and drawing-area position after a change of the image or
    // widget size.
    void updateScrollGeometry();
    // Both compile forms share everything but where a value comes from.
    void compileInto(bool fromFunctions);
    // Shows the picture just built.
    void finishPicture();
    // The size of the unrotated displayed image.
    int unrotatedWidth() const { return (rotation & 1) ? imageHeight : imageWidth; }
    int unrotatedHeight() const { return (rotation & 1) ? imageWidth : imageHeight; }
    void zoom(double factor, bool fromFunctions);
    void rotate(int direction, bool fromFunctions);
    void turnPartialBoxes(int direction);
    void scalePartialBoxes(double factor);
    // Follows the pointer with the view during a rubber-band drag.
    void followPointer(double& x, double& y, bool doubleForm);
    void pressTargetMode(const QPoint& p);
    // Starts the rubber band at a viewport position (and its mirror in the
    // top window of a zoom window).
    void startBoxAt(const QPoint& viewportPosition);
    void handleEscape();
    bool ctrlActive(const QKeyEvent* e) const;
    // The zoom window that replaced overviewData keeps it until the next one.
    void replaceOwnOverview(long long cells);

    QRubberBand* rubberBand = nullptr;
    QMenu* canvasMenu = nullptr;
    bool ownsOverview = false;
    bool fullScaleRegion = false;
};

// The canvas menu table, built on first use.
const std::vector<PopFunction>& getScrollMenu();
// The callbacks of the canvas menu: the highlighted entry, and the chosen one
// (with or without a submenu) acted on by the owner.
void protFuncHiLite(scroll_c* owner, int entry);
void protFunc(scroll_c* owner);
void protFuncSubmenu(scroll_c* owner, int submenu);
