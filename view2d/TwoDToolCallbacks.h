#pragma once
// The tool commands of the main window that act on the active 2D image
// window (activeTwoD): each does nothing without one, except saveScanCB,
// which then looks at the active bubble view. The segmentation and contrast
// commands switch their toggle action off again through the tool code.

// Pipe measuring, shared with the bubble views: set by the pipe-measuring
// commands; the first pipe of a measurement is pending until measured; one
// pipe (true) or the gap between two (false).
extern bool firstPipePending2D;
extern bool firstPipePendingBubble;
extern bool measureSinglePipe;

void saveScanCB();
void segmentationFindBoundariesCB();
void segmentationJoinRegionsCB();
void segmentationSelectPlaneCB();
void segmentationSelectCylinderCB();
void setContrastCB();
// Measures points: the distance of two picks.
void Measure1();
// Adds an annotation at picks (a multi-scan view's window only).
void Measure3();
// Measures one pipe.
void Measure4();
// Measures the gap between two pipes.
void Measure5();

class AnnotationScan;
class AnnotationScanEntry;
class Target;

// The components browser's activations while scans show in 2D windows: a
// target becomes the marked target of its scan's window; an annotation, or
// one of its further scans, the highlighted one of its view.
void activateInScroll(Target* target);
void activateAnnotation(AnnotationScan* annotation);
void activateAnnotationScan(AnnotationScanEntry* entry);
