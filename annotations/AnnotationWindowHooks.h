#pragma once
// What the annotation menus need of the bubble windows, which are built
// above this library: Go To moves a bubble window and the 3D camera to an
// annotation, "&Add Active Measurement" stores the measurement the active
// bubble window is placing, and Show and Hide repaint the active windows.
// The program installs one at start-up; until then each says "not
// available" (or has no measurement to give).

#include "services/NotAvailable.h"

#include <string>

class AnnotationScan;

class AnnotationWindowHooks {
public:
    virtual ~AnnotationWindowHooks() = default;

    // The bubble window of the annotation's scan shows its point and the
    // 3D camera looks at it.
    virtual void goTo(AnnotationScan& /*annotation*/) { reportNotAvailable("AnnotationWindowHooks::goTo"); }
    // The measurement the active bubble window (its top window, for a
    // child window) is placing; null when there is none.
    virtual AnnotationScan* activeMeasurement()
    {
        reportNotAvailable("AnnotationWindowHooks::activeMeasurement");
        return nullptr;
    }
    // The measurement went into the store: no bubble window places it any
    // more, and the active one repaints.
    virtual void measurementStored(AnnotationScan& /*measurement*/) { }
    // The active 2D image window (with its zoom window) and the active
    // bubble window repaint.
    virtual void repaintActiveWindows() { }
    // The title of the annotations' own dialogs (the program's title).
    virtual std::string dialogTitle() { return std::string(); }
};

void setAnnotationWindowHooks(AnnotationWindowHooks* hooks);
AnnotationWindowHooks* annotationWindowHooks();
