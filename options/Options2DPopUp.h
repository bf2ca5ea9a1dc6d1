#pragma once
// The tool window that edits an Options2D record beside its view, as the
// record sees it: a widget in its own frame on the workspace that shows the
// scan's description and rebuilds its list of masks on request. The pages,
// their fields and the prompt function that opens the window complete this
// class; the record relies only on what is declared here.

#include "services/ParentFunctions.h"

#include <QPointer>
#include <QWidget>

#include <string>

class BackingFrame;
class Options2D;

class Options2DPopUp : public QWidget, public ParentFunctions {
    Q_OBJECT
public:
    explicit Options2DPopUp(QWidget* parent);
    // Hides the frame and detaches from it, so that the frame never calls a
    // window that is gone.
    ~Options2DPopUp() override;

    // Shows the text on the "Image Info" page.
    virtual void setImageInfoText(const std::string& text) = 0;
    // Rebuilds the "2D Masks" list from the record's masks on view.
    virtual void rebuildMasksList() = 0;

    // The record edited; not owned.
    Options2D* record = nullptr;
    // The frame that shows the window.
    QPointer<BackingFrame> frame;
};

// Rebuilds the masks list of an open window; nothing for null.
void refreshOptions2DMasks(Options2DPopUp* popUp);
