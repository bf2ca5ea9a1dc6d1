#pragma once
// The tool window that edits an Options3D record beside its 3D view, as the
// record and the rest of the program reach it: a widget in its own frame on
// the workspace that shows the changes the view makes itself (clipping,
// fast drawing, sub-drawing, the starting position, fit statistics and
// results). The pages, their fields and the prompt function that opens the
// window complete this class; the record relies only on what is declared
// here.

#include "services/ParentFunctions.h"

#include <QPointer>
#include <QWidget>

class BackingFrame;
class Options3D;

class Options3DPopUp : public QWidget, public ParentFunctions {
    Q_OBJECT
public:
    explicit Options3DPopUp(QWidget* parent);
    // Hides the frame and detaches from it, so that the frame never calls a
    // window that is gone.
    ~Options3DPopUp() override;

    void setOptions3D(Options3D* options) { record = options; }
    // Activates, restores and shows the frame, moved into view.
    void raiseFrame();

    // Control page: the view's clipping distances.
    virtual void setConNearClipping(double nearDistance) = 0;
    virtual void setConFarClipping(double farDistance) = 0;
    virtual void setFastDrawing(int fast) = 0;
    // Points page: the sub-draw check box, without telling the view back.
    virtual void setSubDrawChecked(int on) = 0;
    // Eye Position page: the view's eye position and transforms become the
    // starting position.
    virtual void storeStartingPosition() = 0;
    // Fitting page: the cloud's point count, other outputs cleared.
    virtual int resetFitStatistics(int pointsInCloud) = 0;
    // Output page.
    virtual int appendFitResults(const char* text) = 0;

protected:
    // The record edited; not owned.
    Options3D* record = nullptr;
    // The frame that shows the window.
    QPointer<BackingFrame> frame;
};

// The ways the record and the view reach an open window. Each does nothing
// when popUp is null.
void popUpSetConNearClipping(Options3DPopUp* popUp, double nearDistance);
void popUpSetConFarClipping(Options3DPopUp* popUp, double farDistance);
void popUpSetFastDrawing(Options3DPopUp* popUp, int fast);
void popUpSetSubDrawChecked(Options3DPopUp* popUp, int on);
void popUpStoreStartingPosition(Options3DPopUp* popUp);
void popUpResetFitStatistics(Options3DPopUp* popUp, int pointsInCloud);
void popUpAppendFitResults(Options3DPopUp* popUp, const char* text);
void popUpRaise(Options3DPopUp* popUp);
