#pragma once
// The plan widget: one DXF drawing drawn from its display list, top-down or
// isometric, panned and zoomed with the mouse, wheel and keys, with a
// right-click menu its controller (DXFViewer) fills, a page grid and a print
// run that writes the view as PNG pages.
//
// Loading reads the file in an off-screen view sharing the program's
// display lists (createHiddenQGL), and measures the drawn area there when
// the caller does not know it (GXLPixmapFindExtents); the drawing then moves
// to this widget. Printing reads the file again for every page, black and
// white swapped, and draws it on white off screen (printScreenDraw).
//
// Navigation only changes the projection window; everything is drawn in
// paintGL, the overlays of the controller last.

#include "math/Vector3.h"
#include "plans/DXFViewerCore.h"

#include <QImage>
#include <QOpenGLWidget>

#include <memory>
#include <string>

class DXFDrawing;
class DXFPixmapView;
class DXFReader;
class DXFViewer;
class ProgressBox;
class ProgressMeter;
class QMenu;

// The loading progress: the box of the services, installed at start-up.
using DxfViewerProgressStart
    = int (*)(const std::string& title, int totalSteps, bool ownBox, ProgressBox** out, bool withCancel);
using DxfViewerProgressStep = void (*)(ProgressMeter* meter, unsigned step, int steps, bool absolute);
using DxfViewerProgressEnd = bool (*)(ProgressMeter* meter);
void setDxfViewerProgressStartHook(DxfViewerProgressStart hook);
void setDxfViewerProgressStepHook(DxfViewerProgressStep hook);
void setDxfViewerProgressEndHook(DxfViewerProgressEnd hook);
bool dxfViewerProgressInstalled();

// The reader the plan views share (currentDxfReader), made on first use.
DXFReader& dxfPlanReader();

// What an extents search did: the renders it made and, on failure, the
// phase it failed in ("1A", "1B", "2", "3", "4"; "" when found).
struct DxfExtentsSearch {
    int renders = 0;
    std::string failedPhase;
};

class DXFViewerP : public QOpenGLWidget, public DXFViewerCore {
    Q_OBJECT
public:
    DXFViewerP(bool pixmap, QWidget* parent);
    // Destroys the drawing; the controller gets its context back.
    ~DXFViewerP() override;

    // Reads the file (createHiddenQGL) and shows it in the window blhc ..
    // trhc; 0, or createHiddenQGL's code with loaded false.
    int popUp(const std::string& fileName, const std::string& displayName, bool extentsKnown, const Vector3f& blhc,
        const Vector3f& trhc);
    // 0 when the drawing is read and compiled and now this widget's; -4 no
    // memory, -3 the stroke font failed, -1 the file does not open, -2 the
    // read failed. blhc and trhc receive the extents searched for when
    // extentsKnown is false.
    int createHiddenQGL(const std::string& fileName, const std::string& displayName, bool extentsKnown,
        Vector3f& blhc, Vector3f& trhc, int& listId);
    // Measures the drawn area of drawing, compiled in view: 1 found (blhc,
    // trhc its corners), 0 not (blhc, trhc the extents it started from).
    static int GXLPixmapFindExtents(DXFPixmapView& view, DXFDrawing& drawing, Vector3f& blhc, Vector3f& trhc,
        DxfExtentsSearch* search = nullptr, DXFViewerP* progressOwner = nullptr);

    // Draws the plan as paintGL does (the context made current first).
    void dxfOGLDraw();
    // Plan coordinates of widget pixel (x, y), y counted upward: the plan
    // point for a stand-alone plan, the offset from the view centre (plan
    // axes) for a hooked one.
    void getCoordsFileUnits(int x, int y, float& fx, float& fy);
    void dxfOGLRepositionView(int x, int y);
    void dxfOGLRedirectView(int x, int y);
    // Opens the context menu for widget pixel (x, y), y counted upward;
    // false when the controller wants none.
    bool dxfOGLPopupMenu(int x, int y);
    QMenu* getContextMenu();

    // The print run to the chosen file name: pagesAcross x pagesDown pages
    // named after it with the page number before ".png". 0 written; else
    // the number of pages that failed (each reported).
    int printToFiles(const std::string& fileName);
    // Asks for the file (home folder first) and prints.
    void printWithDialog();
    // The image of page (i, j) of the print run with printScale set; null
    // when it could not be drawn.
    QImage renderPage(int i, int j);
    // printScale for the page grid and the print run.
    double computePrintScale() const;
    // The window of page (i, j) around centre c at t file units a pixel.
    void pageWindow(const Vector3f& c, double t, int i, int j, Vector3f& bl, Vector3f& tr) const;
    // The page shape for pagePortrait, and the widget fitted to the grid.
    void applyPageShape();
    void fitToPages();

    void setOwner(DXFViewer* controller) { owner = controller; DXFViewerCore::setOwner(controller); }
    DXFViewer* getOwnerViewer() const { return owner; }
    DXFDrawing* getDrawing() const { return drawing.get(); }
    // Takes the drawing (the widget owns it from now on).
    void adoptDrawing(std::unique_ptr<DXFDrawing> d);
    bool isLoaded() const { return loaded; }
    bool isPixmapMode() const { return pixmapMode; }
    bool isPrinting() const { return printing; }
    double getPrintScale() const { return printScale; }
    int getPagesAcross() const { return pagesAcross; }
    int getPagesDown() const { return pagesDown; }
    void setPages(int across, int down);
    double getPageWidthPixels() const { return pageWidthPixels; }
    double getPageHeightPixels() const { return pageHeightPixels; }
    bool isPageGridShown() const { return showPageGrid; }
    bool isPagePortrait() const { return pagePortrait; }
    const Vector3f& getPanOffset() const { return panOffset; }
    int getButtonDown() const { return buttonDown; }
    bool isClickPending() const { return clickPending; }

    // The loading progress (start, step, end).
    void startProgress(const std::string& displayName);
    void stepProgress();
    void endProgress();
    void widenProgress(int extra);
    void setProgressTotal(int total);
    int getProgressStep() const { return progressStep; }

public slots:
    void dxfOGLMenuSelect(QAction* action);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void initialiseMembers(bool pixmap, QWidget* parent);
    // The draw of step 6 on screen: the drawing, overlays and page grid.
    void drawOnScreen(const Vector3f& centre, int width, int height);
    void drawPageGrid(const Vector3f& centre);
    // Reads the drawing's file again and draws the window bl .. tr on white
    // into an off-screen page; a null image when it could not.
    QImage printScreenDraw(const std::string& fileName, const Vector3f& bl, const Vector3f& tr);

    bool pixmapMode = false;
    QWidget* parentWidget = nullptr;
    bool printing = false;
    double printScale = 2.0;
    int pagesAcross = 1, pagesDown = 1;
    int currentPageX = 0, currentPageY = 0;
    double pageWidthPixels = 975, pageHeightPixels = 1280;
    bool showPageGrid = false, pagePortrait = false;
    std::unique_ptr<DXFDrawing> drawing;
    Vector3f panOffset{0, 0, 0};
    int lastPressX = 0, lastPressY = 0;
    int buttonDown = -1;
    bool clickPending = false;
    DXFViewer* owner = nullptr;
    bool progressActive = false;
    int progressTotal = 0, progressStep = 0;
    ProgressBox* progressBox = nullptr;
    bool loaded = false;
    QMenu* contextMenu = nullptr;
};
