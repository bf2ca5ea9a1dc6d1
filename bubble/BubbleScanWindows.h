#pragma once
// Opening a scene-tree scan node's bubble windows: the answer to
// ScanWindowHooks::openBubbleWindow that the program installs, and the
// node's letting go of a viewer the user closed.
//
// The node owns the ScanNodeWindow it gets back: deleting it closes the
// viewer. A viewer the user dismisses asks its node to let it go
// (ImageNode::releaseBubbleViewer), which deletes the window entry and with
// it the viewer, so the node never keeps an entry of a viewer that is gone.

#include "model/scenetree/ScanWindowHooks.h"

class BubbleViewer;
class RotVkNode;

// The bubble window (or, with request.imageStyle, the image-style window) of
// a scan node's scanner scan; null without a scanner scan, when the node has
// that window already or when no image could be had.
ScanNodeWindow* openScanNodeBubbleWindow(const BubbleWindowRequest& request);
// The node lets the viewer go when it holds it as one of its windows; false
// when the viewer is no window of the node's (the viewer then goes by
// itself).
bool releaseScanNodeBubbleViewer(RotVkNode* node, BubbleViewer* viewer);
// The viewer behind a node's window entry, or null.
BubbleViewer* bubbleViewerOf(const ScanNodeWindow* window);
