#include "plans/DXFHooked.h"

#include "math/Trace.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFReader.h"

#include <GL/gl.h>

namespace {

DXFHookedOverlayHook overlayHook = nullptr;

} // namespace

DXFHookedOverlayHook setDxfHookedOverlayHook(DXFHookedOverlayHook hook)
{
    DXFHookedOverlayHook old = overlayHook;
    overlayHook = hook;
    return old;
}

DXFHooked::DXFHooked(const std::string& name, float scale, bool extentsKnown, const Vector3f& blhc,
    const Vector3f& trhc, const Vector3d& worldOffset)
    : fileName(name)
    , floorPlanScale(scale)
{
    core.setOwner(this);
    drawing = std::make_unique<DXFDrawing>(name, 1.0f);
    loadStatus = readDxfPlan(dxfPlanReader(), core, *drawing, false, &readStatus);
    if (loadStatus != 0) {
        logStream() << "DXFHooked::DXFHooked ==> Problem reading DXF!" << std::endl;
        drawing.reset();
        return;
    }
    if (extentsKnown) {
        drawing->setMinEdgeCorner(blhc);
        drawing->setMaxEdgeCorner(trhc);
        drawing->setExtentsKnown(true);
        drawing->finishExtents();
    }
    drawing->setViewScale(scale * 0.06f);
    drawing->setFloorPlanScale(scale);
    drawing->setCentre(worldOffset);
}

DXFHooked::~DXFHooked()
{
    if (drawing && drawing->getListId() > 0 && dxfHasGlContext())
        glDeleteLists(static_cast<GLuint>(drawing->getListId()), 1);
}

std::string DXFHooked::getPlanFileName() const
{
    const std::size_t slash = fileName.find_last_of("/\\");
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

void DXFHooked::draw(const Vector3f& centre, int width, int height)
{
    if (!drawing || width <= 0 || height <= 0)
        return;
    const double h = drawing->getViewScale() * 0.5;
    drawing->setWindowMinEdgeCorner(
        Vector3f(static_cast<float>(centre.x - width * h), static_cast<float>(centre.y - height * h), 0));
    drawing->setWindowMaxEdgeCorner(
        Vector3f(static_cast<float>(centre.x + width * h), static_cast<float>(centre.y + height * h), 0));
    glViewport(0, 0, width, height);
    drawing->plotFromGLList(false);
    drawExtraBits(false);
    forgetOverlayLine();
}

void DXFHooked::drawExtraBits(bool printing)
{
    if (overlayHook)
        overlayHook(*this, printing);
}
