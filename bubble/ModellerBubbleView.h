#pragma once
// The concrete panorama widget of every bubble window: the flat panorama of
// UkBubbleView fitted to windows that show a whole panorama or a region of
// it. This class gives what a bubble window needs to show and browse its
// panorama: the flat grid (with zoom below one for region windows), the pan
// limits, the columns it asks its viewer to fill, the window size of a new
// window, the scan masks drawn over the panorama and the scan points under
// the widget. Menus, overlays, the inset view and picking belong to the
// bubble view's commands and are added to this class with them.

#include "bubble/UkBubbleView.h"

#include <string>

class BubbleViewer;
class ScannerScan;
class threeDrawClass_c;

// Receives a text after a pixel readout: the 3D view and the text.
using BubbleReportFunction = void (*)(threeDrawClass_c* view, const std::string& text);

class ModellerBubbleView : public UkBubbleView {
    Q_OBJECT
public:
    // viewer: the BubbleViewer (main view) or the main view (inset view).
    // The region (-1: none) is the image part a region window shows. The
    // fifth argument is not used.
    ModellerBubbleView(QWidget* viewer, RotVkNode* scanNode, ScannerScan* scan, BubbleImage* image, int unused,
                       bool isInsetView, int regionFirstColumn, int regionLastColumn, int regionFirstRow,
                       int regionLastRow);

    Vector3f viewPixelToScanPoint(int x, int y) override;
    Vector3f viewPixelToWorldPoint(int x, int y) override;
    void resetZoom() override;
    int overlayColourIndex(int column, int row) override;
    bool allowsZoomBelowOne() override;
    void buildFlatGrid() override;
    void getMarkedRectangle(int* firstColumn, int* lastColumn, int* firstRow, int* lastRow) override;
    void enforcePanLimits() override;
    void requestColumns(int zoomFactor, int firstColumn, int lastColumn) override;

    // The viewer of the view (for an inset view, its main view's).
    BubbleViewer* getViewer() const;
    ScannerScan* getScan() const { return scan; }

    ScannerScan* scan = nullptr;
    int scanFirstColumn = 0, scanLastColumn = 0;
    int scanWidth = 0;
    int regionFirstColumn = -1, regionLastColumn = -1, regionFirstRow = -1, regionLastRow = -1;
    BubbleReportFunction reportFunction = nullptr;
    threeDrawClass_c* reportView = nullptr;
};
