/*
 * Turns an annotation's stored point and scan name into a bubble window view and a 3D camera, and
 * keeps the bubble viewers' pending measurement pointers in step with storage. Going to a point
 * first settles the scanner's position, because the camera looks along the line from there to the
 * point. Pending measurements are read from the active viewer or its parent, and cleared from both
 * global window lists once stored.
 */
#include "bubble/BubbleAnnotationWindows.h"

#include "annotations/AnnotationScan.h"
#include "bubble/BubbleDrawingArea.h"
#include "bubble/BubbleScanWindows.h"
#include "bubble/BubbleViewer.h"
#include "model/scenetree/ImageNode.h"
#include "view2d/twoDrawClass_c.h"
#include "view3d/ThreeDrawClass.h"

#include <cmath>
#include <iostream>

// With eye (0,0,0) and point (10,0,0), direction is (1,0,0), right (0,-1,0), up (0,0,1) and the
// camera stands at (6,0,0).
GoToCamera goToCamera(const Vector3d& point, const Vector3d& eye)
{
    constexpr double tiny = 1e-9;
    Vector3d direction = point - eye;
    // A point at the eye: looked at along the model's x axis.
    direction = length(direction) < tiny ? Vector3d(1, 0, 0) : unit(direction);
    Vector3d right = cross(direction, Vector3d(0, 0, 1));
    // Straight above or below: the model's y axis stands in for its z axis.
    if (length(right) < tiny)
        right = cross(direction, Vector3d(0, 1, 0));
    right = unit(right);
    const Vector3d up = unit(cross(right, direction));
    return GoToCamera { point - 4.0 * direction, direction, up };
}

void BubbleAnnotationWindows::goTo(AnnotationScan& annotation)
{
    threeDrawClass_c* view = annotation.getView();
    if (!view)
        return;
    const Vector3d point = annotation.placement1.point;
    const std::string& scanName = annotation.placement1.scanName;
    BubbleViewer* viewer = nullptr;
    // Type 111 goes to the active viewer, whatever scan the annotation names; other types look
    // their window up by scan name.
    if (annotation.type == 111)
        viewer = activeBubbleViewer;
    else
        viewer = bubbleViewerOf(view->findScanBubbleWindows(scanName).second);
    ModellerBubbleView* bubble = viewer ? viewer->getView() : nullptr;
    Vector3d eye(0, 0, 0);
    if (bubble && bubble->hasScanTransform()) {
        // The scan's own origin is the scanner, so its world position is the eye.
        eye = bubble->scanToWorldPoint(Vector3d(0, 0, 0));
    } else {
        // Without the window the scanner still stands where the model puts
        // the scan, not at the model's origin.
        Vector3d origin;
        if (view->getScanPosition(scanName, origin))
            eye = origin;
    }
    if (bubble) {
        bubble->showScanPoint(Vector3f(bubble->worldToScanPoint(point)), 0, 0);
        bubble->drawingArea->update();
        // The cast gives null for a scan node of another kind, and nothing is raised.
        if (auto* node = dynamic_cast<ImageNode*>(viewer->getScanNode()))
            node->raiseBubbleWindows();
    }
    std::cout << "New point " << point.x << "," << point.y << "," << point.z << std::endl;
    const GoToCamera camera = goToCamera(point, eye);
    view->setGlobalEyePosn(camera.eye.x, camera.eye.y, camera.eye.z);
    view->lookAt(camera.direction, camera.up);
    view->redraw();
}

AnnotationScan* BubbleAnnotationWindows::activeMeasurement()
{
    BubbleViewer* viewer = activeBubbleViewer;
    // A child viewer defers to its parent, whose measurement counts.
    if (viewer && viewer->getParentViewer())
        viewer = viewer->getParentViewer();
    return viewer ? viewer->currentAnnotation : nullptr;
}

void BubbleAnnotationWindows::measurementStored(AnnotationScan& measurement)
{
    // Both lists are searched without stopping at a match, so no listed viewer still holds the
    // measurement as pending.
    for (auto* list : { &bubbleWindows, &imageWindows })
        for (BubbleViewer* viewer : *list)
            if (viewer->currentAnnotation == &measurement)
                viewer->currentAnnotation = nullptr;
    if (activeBubbleViewer)
        activeBubbleViewer->repaintViews();
}

void BubbleAnnotationWindows::repaintActiveWindows()
{
    if (activeTwoD)
        activeTwoD->repaintAll();
    if (activeBubbleViewer)
        activeBubbleViewer->repaintViews();
}
