#pragma once
// threeDrawSingle_c: the 3D view of one scan opened on its own (a QJC or QJS
// scan, an XYZim scan, an ASCII point file). Its scene is the root
// "baseNode" with two children, "CloudBasket" (hidden, fixed) and one
// viewpoint whose only child is the view's own scan node.
//
// The scan belongs to the document that opened it, not to the view: the own
// scan node shows it without owning it, and the view gives it back before its
// tree goes. The document also holds the scan's 2D image window and bubble
// window, which the view reaches through it.
//
// How a loader opens a scan in a view:
//     auto* view = new threeDrawSingle_c(getWorkspaceBackground());
//     view->setModelFileName(path.c_str());
//     view->addSubsampleCombo();
//     view->setTitle(nullptr);
//     view->attachScannerScan(scan);      // or attachScan(xyzimScan)
//     view->setDocumentEntry(document);
// Deleting the document deletes the view (deleteSingleView); dismissing the
// view destroys the document.

#include "math/List.h"
#include "view3d/ThreeDrawClass.h"

#include <string>

class ScanNodeWindow;

// What the document that owns a single-scan view offers the view.
class SingleScanDocument {
public:
    virtual ~SingleScanDocument() = default;
    // The document's name: the scan's file name.
    virtual std::string getDocumentName() const = 0;
    // The scan's 2D image window and bubble window; null when none.
    virtual ScanNodeWindow* getTwoDWindow() const { return nullptr; }
    virtual ScanNodeWindow* getBubbleWindow() const { return nullptr; }
    // The bubble window takes the scan's masks again: its masks, the mask
    // list of its 2D options and its view options.
    virtual void refreshBubbleMasks() { }
    // Destroys the document, which destroys the view.
    virtual void destroyDocument() = 0;
};

class threeDrawSingle_c : public threeDrawClass_c, public MyNode {
public:
    // The view on the workspace (name and the two numbers are not used), its
    // scene made, current.
    explicit threeDrawSingle_c(QWidget* workspace, const char* name = "Q+J UK Ltd.", int first = 0, int second = 1);
    ~threeDrawSingle_c() override;

    // Bind a loaded scan to the own scan node and look at it as the scanner
    // did; nothing for a null scan.
    void attachScan(XYZimScan* scan);
    void attachScannerScan(ScannerScan* scan);

    void setDocumentEntry(SingleScanDocument* document) { documentEntry = document; }
    SingleScanDocument* getDocumentEntry() const { return documentEntry; }
    ScanNodeWindow* getOwnBubbleWindow();

    // ---- threeDrawClass_c ----
    // Writes the own scanner scan as PTX (an XYZim scan writes nothing): 1,
    // or 0 when the file is not to be overwritten or cannot be written.
    int exportScansPtx(const std::string& fileName, int flag) override;
    // Writes the own scan's points as ASCII lines in the scan's frame: its
    // visible clouds when it has any, else the whole scan or the selected
    // partial, after saying which and asking to go on. Answers 0; a file
    // that cannot be written is reported.
    int exportActiveCloudsAscii(const std::string& fileName) override;
    // Saves the own scan: a scanner scan shown in the bubble window as a scan
    // file, an XYZim image shown in the 2D window as an XYZim file; both ask
    // before replacing a file. Answers 0.
    int exportScanImage(const std::string& fileName) override;
    // The own scan, when it is of a kind the export writes.
    int scansToExport(bool ptx, int* activeClouds = nullptr) override;
    // Activates the view, then closes it.
    void quit() override;
    Vector3d nodePointToModel(const Vector3d& point, RotVkNode* node) override;
    Vector3f nodePointToModel(const Vector3f& point, RotVkNode* node) override;
    RotVkNode* getWorkingNode() override;
    ScanNodeWindow* getOwnTwoDWindow() override;
    int refreshScanWindows() override;
    std::array<double, 16> getReferenceMatrix() override;
    std::string getDocumentName() override;
    ImageNode* getOwnScanNode() override;
    bool isSingleScanView() override { return true; }
    bool isMultiModelView() override { return false; }

    // ---- ParentFunctions ----
    void dismiss() override;

protected:
    // The document goes, and the view with it; without one the view alone.
    void closeNow() override;

private:
    // Places the own scan node at the scan's pose and the camera as the
    // scanner looked.
    void placeScanNode(const ScanImage& scan);

    SingleScanDocument* documentEntry = nullptr;
};

// Deletes the view when it is not null (the document calls it as it goes).
void deleteSingleView(threeDrawSingle_c* view);
