// The plane pick of the orthophoto dialog.
#include "view3d/ThreeDrawClass.h"

#include "plans/PlanViewImageGenerator.h"
#include "services/Messages.h"

#include <string>
#include <vector>

bool threeDrawClass_c::pickPlanViewPlane(PlanViewParameters& request)
{
    std::vector<Vector3d> corners;
    showStatusMessage("Click the corners of the plane on scan points, then press Esc");
    for (;;) {
        const std::optional<Vector3d> click = waitForPointClick();
        if (!click)
            break;
        Vector3d point;
        // A click beside the points asks again.
        if (pointUnderCursor(int(click->x), int(click->y), point) == pickNothing)
            continue;
        corners.push_back(point);
        drawPointMarker(point);
        showStatusMessage(("Corner " + std::to_string(corners.size()) + " picked; Esc ends").c_str());
    }
    drawPointMarker(Vector3d(0, 0, 0));
    // The camera as the corners were picked with it: the eye, and the way
    // it looks (its own -z in the world, from the model-view's third row).
    double columnMajor[16];
    viewMatrixProduct(columnMajor);
    PlanViewViewer viewer;
    viewer.eye = getEyePosition();
    viewer.looking = unit(Vector3d(-columnMajor[2], -columnMajor[6], -columnMajor[10]));
    viewer.orthographic = !isPerspective();
    if (!fitPlanViewPlane(corners, viewer, request)) {
        showStatusMessage("At least three corners of the plane are needed");
        return false;
    }
    return true;
}
