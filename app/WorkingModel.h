#pragma once
// Which model a command acts on and which model a file is open in.
//
// The working model is the model the user works in: the one whose 3D view,
// Modelling Control, browser page or 3D options window had the focus or a
// click last, or that was made current last. Save, Save As and Update act
// on it. The composition root starts the tracking and stops it at
// shut-down.
//
// One file is open in one model at most: opening a report that a 3D view
// already holds brings that view up instead.

#include <string>

class ModelDocument;
class QWidget;
class threeDrawClass_c;

// The 3D view of the model the user works in; the current 3D view when no
// window of a live model was used yet; null without a 3D view.
threeDrawClass_c* workingModelView();
// The model of view becomes the working model (a view made current, a
// browser page chosen).
void noteWorkingModelView(threeDrawClass_c* view);
// The 3D view whose windows hold the widget (its own frame, its Modelling
// Control, its browser page, its options window), or null.
threeDrawClass_c* modelViewOfWidget(const QWidget* widget);

void connectWorkingModelTracking(bool on);
// Whether the tracking runs (between the two calls above).
bool workingModelTrackingInstalled();

// The 3D view that shows the document, or null.
threeDrawClass_c* viewOfDocument(const ModelDocument* document);
// The 3D view that holds the model report at path (the same file by its
// cleaned absolute path, or through a link), or null.
threeDrawClass_c* openViewOfReport(const std::string& path);
// Brings the view up: its frame restored, raised and in sight, the view
// made current and its browser page shown.
void bringUpModelView(threeDrawClass_c* view);

// What Save tells the user when the model it writes has no changes while
// other models have: the model written, and those whose changes stay
// unsaved with how to save them. Empty when the model has changes or no
// other model has any.
std::string unsavedElsewhereNote(threeDrawClass_c* saved);
