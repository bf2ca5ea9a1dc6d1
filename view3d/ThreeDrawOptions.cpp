// The 3D view as its options record: the record's operations act on the
// view's own clipping, camera and sub-draw values, and the tool window's
// changes are applied to the view. Also the lighting and the material of
// model objects, which come from the record.
#include "view3d/ThreeDrawClass.h"

#include "view3d/ScanNodeWalk.h"

#include "math/Trace.h"
#include "model/scenetree/RotVkNode.h"
#include "scanimage/ScanObject.h"
#include "scanimage/ScanPointDrawing.h"
#include "scanimage/XYZim.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

void traceOptions(const char* name)
{
    if (threeDrawDebug)
        logStream() << name << std::endl;
}

void traceFlag(const char* name, int flag)
{
    if (threeDrawDebug)
        logStream() << name << ": fieldFlag = " << flag << std::endl;
}

// One pixel on, one off, each row the inverse of the one before.
const GLubyte* checkerboardStipple()
{
    static GLubyte pattern[128];
    static bool made = false;
    if (!made) {
        for (int row = 0; row < 32; ++row)
            for (int b = 0; b < 4; ++b)
                pattern[row * 4 + b] = row % 2 == 0 ? 0xAA : 0x55;
        made = true;
    }
    return pattern;
}

} // namespace

void threeDrawClass_c::getPointColourSources(bool& intensity, bool& range)
{
    intensity = false;
    range = false;
    auto consider = [&](ScanObject* scan) {
        if (!scan)
            return;
        intensity = intensity || scan->hasIntensity();
        range = range || scan->hasRange();
    };
    for (ScanObject* scan : loadedScans)
        consider(scan);
    // The base's constructor asks before a deriving view exists.
    if (baseNode) {
        consider(getOwnScan());
        // The scans the scene's nodes hold: a model's scanner scans are
        // coloured by their intensities as a single scan's are.
        visitScanNodes(baseNode, [&consider](RotVkNode*, ImageNode* node) {
            consider(node->getImageInterface());
            return false;
        });
    }
}

Vector3d threeDrawClass_c::getSystemTranslation() { return getOriginOffset(); }

double threeDrawClass_c::getOglClassNearr()
{
    traceOptions("threeDrawClass_c::getOglClassNearr");
    return nearClip;
}

void threeDrawClass_c::setOglClassNearr(double nearDistance)
{
    OglClass::setNear(nearDistance, false);
    if (threeDrawDebug)
        logStream() << "threeDrawClass_c::setOglClassNearr ==> near, far = " << nearClip << ", " << farClip
                    << std::endl;
}

double threeDrawClass_c::getOglClassFarr()
{
    traceOptions("threeDrawClass_c::getOglClassFarr");
    return farClip;
}

void threeDrawClass_c::setOglClassFarr(double farDistance)
{
    traceOptions("threeDrawClass_c::setOglClassFarr");
    OglClass::setFar(farDistance, false);
}

double threeDrawClass_c::getOglClassDeltaInc() { return deltaInc; }
void threeDrawClass_c::setOglClassDeltaInc(double delta) { deltaInc = delta; }
int threeDrawClass_c::getOglClassSubDraw() { return subsampleEnabled ? subsampleFactor : 1; }
int threeDrawClass_c::getOglClassSubDrawStore() { return subDrawStore; }

void threeDrawClass_c::setOglClassSubDraw(int factor)
{
    subDraw = factor;
    // The record's defaults, applied while the view is being made, leave
    // the view at its own starting sub-sampling.
    if (!subDrawFromRecord)
        return;
    subsampleEnabled = factor > 1 ? 1 : 0;
    if (factor > 1)
        subsampleFactor = factor;
}
void threeDrawClass_c::setOglClassSubDrawStore(int factor) { subDrawStore = factor; }

void threeDrawClass_c::getOglClassGlobalEyePosn(double& x, double& y, double& z)
{
    const Vector3d eye = getGlobalEyePosn();
    x = eye.x;
    y = eye.y;
    z = eye.z;
    if (threeDrawDebug)
        logStream() << "threeDrawClass_c::getOglClassGlobalEyePosn ==> this eye position = " << eye << std::endl;
}

void threeDrawClass_c::setOglClassGlobalEyePosn(double x, double y, double z) { setGlobalEyePosn(x, y, z); }
void threeDrawClass_c::setOglClassTR(const double* m) { setRotationMatrix(m); }
void threeDrawClass_c::getOglClassTR(double* m) { getRotationMatrix(m); }
void threeDrawClass_c::setOglClassTT(const double* m) { setTranslationMatrix(m); }
void threeDrawClass_c::getOglClassTT(double* m) { getTranslationMatrix(m); }

void threeDrawClass_c::setNear(double value, bool redrawNow)
{
    setNearClipping(value);
    if (redrawNow && makeCurrent()) {
        resetProjection(1, -1);
        redraw();
    }
}

void threeDrawClass_c::setFar(double value, bool redrawNow)
{
    setFarClipping(value);
    if (redrawNow && makeCurrent()) {
        resetProjection(1, -1);
        redraw();
    }
}

int threeDrawClass_c::toggleSubDrawEnabled()
{
    OglClass::toggleSubDrawEnabled();
    setSubDrawEnabled(!subDrawEnabled);
    return subDrawEnabled ? 1 : 0;
}

void threeDrawClass_c::controlContentsChanged(int fieldFlag)
{
    traceFlag("threeDrawClass_c::controlContentsChanged", fieldFlag);
    switch (fieldFlag) {
    case 0:
        toggleAxesMarker();
        if (makeCurrent())
            resetProjection(1, -1);
        refacetModel();
        break;
    case 1:
        if (makeCurrent())
            resetProjection(1, -1);
        redraw();
        break;
    case 2:
        refacetModel();
        break;
    default:
        redraw();
        break;
    }
}

void threeDrawClass_c::lightingContentsChanged()
{
    traceOptions("threeDrawClass_c::lightingContentsChanged");
    // Every object takes a new shade in the next frame.
    lightingRefreshPending = true;
    if (makeCurrent())
        setUpLighting();
    resetPulseColour();
    redraw();
}

void threeDrawClass_c::pointsContentsChanged(int fieldFlag)
{
    traceFlag("threeDrawClass_c::pointsContentsChanged", fieldFlag);
    // The size the options window chose is the one points are drawn at.
    pointSize = Options3D::pointSize;
    // Scans whose points take their colours from a layer switch to the one
    // asked for; scanner scans colour their points by intensity alone.
    if (fieldFlag == 1 || fieldFlag == 2) {
        std::vector<ScanObject*> scans = loadedScans;
        if (baseNode)
            if (ScanObject* own = getOwnScan())
                if (std::find(scans.begin(), scans.end(), own) == scans.end())
                    scans.push_back(own);
        for (ScanObject* scan : scans)
            if (auto* image = dynamic_cast<XYZim*>(scan))
                fieldFlag == 1 ? showIntensity(*image) : showRange(*image);
    }
    // Scan points are drawn from the scans and the record each frame: a new
    // frame shows the new settings.
    redraw();
}

void threeDrawClass_c::eyePositionContentsChanged()
{
    traceOptions("threeDrawClass_c::eyePositionContentsChanged");
    redraw();
    redrawHookedPlan();
}

void threeDrawClass_c::fittingContentsChanged() { traceOptions("threeDrawClass_c::fittingContentsChanged"); }
void threeDrawClass_c::lightsThresholdChanged()
{
    traceOptions("threeDrawClass_c::lightsThresholdChanged");
    // The threshold the user set is the model's.
    document().setRegistrationThreshold(registrationThreshold, registrationThresholdAngular);
    // The lights are judged against the threshold the user has just set.
    if (baseNode)
        baseNode->updateTrafficLights();
    redraw();
}
void threeDrawClass_c::meshingContentsChanged() { traceOptions("threeDrawClass_c::meshingContentsChanged"); }

// ---- lighting and object material ----

void threeDrawClass_c::setUpLighting()
{
    glMaterialfv(GL_FRONT, GL_AMBIENT, materialAmbient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, materialDiffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, materialSpecular);
    glMaterialf(GL_FRONT, GL_SHININESS, shininessExponent);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, redRearFaces ? GL_TRUE : GL_FALSE);
    for (int i = 0; i < 8; ++i) {
        const GLenum light = GLenum(GL_LIGHT0 + i);
        glLightfv(light, GL_AMBIENT, lights[i].ambient);
        glLightfv(light, GL_DIFFUSE, lights[i].diffuse);
        glLightfv(light, GL_SPECULAR, lights[i].specular);
        glLightfv(light, GL_POSITION, lights[i].position);
        if (lights[i].on)
            glEnable(light);
        else
            glDisable(light);
    }
    glEnable(GL_LIGHTING);
    glPolygonStipple(checkerboardStipple());
}

void threeDrawClass_c::resetPulseColour()
{
    pulseColour[0] = materialDiffuse[0];
    pulseColour[1] = materialDiffuse[1];
    pulseColour[2] = materialDiffuse[2];
    pulseColour[3] = 0.5f;
    pulseDirection[0] = -1;
    pulseDirection[1] = 1;
    pulseDirection[2] = -1;
}

void threeDrawClass_c::stepPulseColour()
{
    for (int c = 0; c < 3; ++c) {
        const float base = materialDiffuse[c];
        const float top = std::min(base + shadeRange, 1.0f);
        const float bottom = std::max(base - shadeRange, 0.0f);
        float& v = pulseColour[c];
        v += pulseDirection[c] * shadeSteps[c];
        if (v >= top) {
            v = top;
            pulseDirection[c] = -1;
        } else if (v <= bottom) {
            v = bottom;
            pulseDirection[c] = 1;
        }
    }
}

void threeDrawClass_c::applyObjectMaterial(bool highlighted, const float* colour, bool useGiven)
{
    glMaterialfv(GL_FRONT, GL_AMBIENT, materialAmbient);
    if (highlighted) {
        const GLfloat grey[4] = { 0.5f, 0.5f, 0.5f, 1.0f };
        glMaterialfv(GL_FRONT, GL_DIFFUSE, grey);
        glMaterialfv(GL_FRONT, GL_AMBIENT, highlightAmbient);
        glColor4fv(grey);
        return;
    }
    float diffuse[4];
    if (useGiven && colour) {
        std::copy(colour, colour + 3, diffuse);
        diffuse[3] = 1.0f;
    } else {
        if (!shading) {
            resetPulseColour();
        } else if (pulsedInFrame != frameNumber || lightingRefresh) {
            // One step a frame, and a new shade for every object while the
            // lighting is being re-applied.
            stepPulseColour();
            pulsedInFrame = frameNumber;
        }
        std::copy(pulseColour, pulseColour + 4, diffuse);
    }
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    if (shininess)
        glMaterialfv(GL_FRONT, GL_SPECULAR, diffuse);
    const GLfloat red[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
    glMaterialfv(GL_BACK, GL_DIFFUSE, red);
    glColor4fv(diffuse);
}
