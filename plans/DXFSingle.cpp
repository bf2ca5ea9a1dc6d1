/*
 * Shows one plan file in a frame of its own and ties the lifetimes of frame, plan and document
 * together. The constructor makes the frame, then the widget inside it, then loads the file, and
 * returns early when a step fails, so a caller has to test isLoaded, as createStandaloneDXF does.
 * Closing goes through dismiss, which runs the stored callback, and the destructor then takes down
 * widget and frame. activeDxfSingle is shared by the instances and is changed by activate and the
 * destructor.
 */
#include "plans/DXFSingle.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFViewerP.h"
#include "services/BackingFrame.h"
#include "plans/DXFMessages.h"
#include "services/Messages.h"

#include <algorithm>
#include <new>
#include <string>

DXFSingle* activeDxfSingle = nullptr;

namespace {

} // namespace

DXFSingle::DXFSingle(QWidget* parent, const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    frame = new (std::nothrow) BackingFrame(parent, 0, 0, 0);
    if (!frame) {
        reportOutOfMemory();
        return;
    }
    createDXF(false, frame->centreArea());
    frame->setTitle(::getFileName(name).c_str());
    popUp(name, ::getFileName(name), false, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (!isLoaded())
        return;
    DXFDrawing* drawing = getDrawing();
    // The height follows the aspect ratio but stops at 300: a ratio of 2 gives 200, while a ratio
    // of 1 would give 400 and is cut to 300.
    const int h = std::min(300, static_cast<int>(400 / drawing->getAspectRatio()));
    resizeView(400, h);
    // 0.0025 is 1/400, so the width of the extents spans the 400 pixels of the widget.
    drawing->setViewScale((drawing->getMaxEdgeCorner().x - drawing->getMinEdgeCorner().x) * 0.0025f);
    frame->setBorder(408, h + 28, false, -1, -1);
    getView()->move(0, 0);
    frame->setFocusProxy(frame->centreArea());
    frame->centreArea()->setFocusProxy(getView());
    frame->setParent(static_cast<ParentFunctions*>(this));
    showView();
    frame->show();
    activate();
}

DXFSingle::~DXFSingle()
{
    if (frame) {
        frame->nullParent();
        frame->hide();
    }
    if (activeDxfSingle == this)
        activeDxfSingle = nullptr;
    // The widget lives in the frame: it goes first, then the frame.
    hideView();
    // The base class holds the widget in a QPointer, which this delete clears, so ~DXFViewer does
    // not delete it a second time.
    delete getView();
    if (frame)
        frame->deleteLater();
}

void DXFSingle::dismiss()
{
    if (!documentEntry)
        return;
    // Destroying the document destroys this plan.
    std::function<void()> destroy = std::move(documentEntry);
    // Emptied before the call because destroy ends this object: no member may be touched
    // afterwards, and a repeated dismiss returns at the test above.
    documentEntry = nullptr;
    destroy();
}

void DXFSingle::activate()
{
    if (activeDxfSingle && activeDxfSingle != this && activeDxfSingle->frame)
        activeDxfSingle->frame->deActivateButton();
    activeDxfSingle = this;
    if (frame)
        frame->activateButton();
}

void DXFSingle::hideFrame() { hideView(); }
void DXFSingle::showFrame() { showView(); }
void DXFSingle::resizeFrame(int width, int height) { resizeView(width, height); }

void DXFSingle::fitFrameTo(int width, int height)
{
    if (frame)
        frame->setBorder(width + 8, height + 28, false, -1, -1);
}

DXFSingle* createStandaloneDXF(QWidget* parent, const char* fileName, std::function<void()> destroyDocument)
{
    const std::string name = fileName ? fileName : "";
    auto* plan = new (std::nothrow) DXFSingle(parent, fileName);
    if (!plan) {
        reportOutOfMemory();
        logStream() << "createStandaloneDXF ==> Out of memory: cannot create DXFSingle" << std::endl;
        return nullptr;
    }
    if (!plan->isLoaded()) {
        dxfViewerMessage(formatMessage("Failed to read DXF Plan: %s", ::getFileName(name).c_str()), MessageError);
        logStream() << "createStandaloneDXF ==> Failed to read DXF Plan: " << name << std::endl;
        delete plan;
        return nullptr;
    }
    plan->setDocumentEntry(std::move(destroyDocument));
    return plan;
}
