#pragma once
// A DXF plan opened from the File menu and shown on its own in a framed
// window of the workspace. Its document (the file's row in the components
// browser) owns it: closing the frame destroys the document, which destroys
// the plan.

#include "plans/DXFViewer.h"
#include "services/ParentFunctions.h"

#include <QPointer>

#include <functional>

class BackingFrame;
class QWidget;

class DXFSingle : public DXFViewer, public ParentFunctions {
public:
    // Frames the plan and reads the file; isLoaded says whether it read.
    DXFSingle(QWidget* parent, const char* fileName);
    // Hides the frame; no longer the active plan.
    ~DXFSingle() override;

    // The document destroyed when the frame is closed.
    void setDocumentEntry(std::function<void()> destroyDocument) { documentEntry = std::move(destroyDocument); }
    BackingFrame* getFrame() const { return frame.data(); }

    // ---- ParentFunctions ----
    void dismiss() override;
    void activate() override;
    void hideFrame() override;
    void showFrame() override;
    void resizeFrame(int width, int height) override;
    int frameKind() override { return 3; }

    // Sizes the frame for a plan widget of width x height.
    void fitFrameTo(int width, int height) override;

private:
    QPointer<BackingFrame> frame;
    std::function<void()> documentEntry;
};

// The stand-alone plan whose frame shows the active title; null when none.
extern DXFSingle* activeDxfSingle;

// A plan window for the file, its document set; null (the user has been
// told why) when the file does not read.
DXFSingle* createStandaloneDXF(QWidget* parent, const char* fileName, std::function<void()> destroyDocument);
