#pragma once
// Filling a bubble image from its scan, column by column and only where the
// views need it: a new image first gets every sixteenth column, and the
// views then ask for the columns they show at the step they show them. Each
// computed column is flagged, so no column is computed twice, and a cache
// file is complete once every flag is set.
//
// Column c of the panorama is computed from column c of the scan, row r from
// row r; the last two scan rows are never computed and keep code 0.

#include "services/Progress.h"

#include <string>

class BubbleImage;
class ScannerScan;

// Called once per column a fill visits (the viewer's progress step).
using BubbleStepFunction = void (*)();

// The progress functions of the bubble module, installed once by main; each
// may be null (nothing is shown then).
void setBubbleProgressStart(OwnProgressBeginFunction function);
void setBubbleProgressStep(OwnProgressStepFunction function);
void setBubbleProgressText(OwnProgressTextFunction function);
void setBubbleProgressEnd(OwnProgressEndFunction function);
// Whether all four progress functions are installed.
bool bubbleProgressInstalled();

// A new image of the scan: its cache at cachePath (with the extension
// ".int"; empty: in memory), mapped when a complete one exists, else built
// with every columnStep-th column. replaceExisting builds a new cache that
// replaces an unusable ".int" once complete. Null without a scan or when no
// codes can be had.
BubbleImage* buildBubbleImage(ScannerScan* scan, const std::string& cachePath, BubbleStepFunction step,
                              int columnStep, bool lineFlag, bool replaceExisting = false);

// The image of a scan as a bubble window opens it: the complete cache at
// cachePath mapped again, else a new image built at column step 16 (into a
// new cache that replaces an unusable one once complete, or in memory);
// built tells which. Null when no codes can be had.
BubbleImage* openBubbleImageOfScan(ScannerScan* scan, const std::string& cachePath, bool* built);

// The width and height of the image buildBubbleImage makes for the scan
// (twice the columns of the scan's first half-turn, the scan's rows).
void bubbleImageSize(ScannerScan* scan, int& columns, int& rows);

// fillBubbleColumns after moving an end beyond the first half by the
// image's column offset. False when the image or the scan is null.
bool fillBubbleRange(BubbleImage* image, ScannerScan* scan, BubbleStepFunction step, int columnStep, int first,
                     int end);

// Computes every columnStep-th column from the multiple of the step at or
// below first, up to end (exclusive) and the image's width. Columns computed
// before are skipped; columns past the scan's width (the second half of the
// panorama of a scan of one revolution) stay empty and count as computed.
void fillBubbleColumns(BubbleImage* image, ScannerScan* scan, BubbleStepFunction step, int columnStep, int first,
                       int end);

// ---- the progress box of the fill under way (for BubbleViewer) ----
// Starts a box titled title with steps steps when a start function is
// installed; false otherwise.
bool startBubbleProgress(const std::string& title, int steps);
// Advances the box of the fill under way by one; nothing without a box.
void stepBubbleProgress();
// Ends and forgets the box, through the end function when installed.
void endBubbleProgress();
