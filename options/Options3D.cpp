/*
 * Fills, resets and stores the display, lighting, fitting and meshing settings of a 3D model view.
 * The record holds most values itself, while clipping, flying sensitivity, sub-draw factors and
 * view transforms pass through virtual operations whose base versions do nothing or answer
 * constants. Lighting travels in two stages: from gv into the stored preset, switch and brightness
 * fields, and from those into the OpenGL-style lights and materials, which only setDefaults builds
 * here. Several setters update the record or the view first and then pass the same value to the
 * tool window through popUp. Work that needs gv checks it first and logs when it is null.
 */
#include "options/Options3D.h"

#include "math/Trace.h"
#include "options/Options3DPopUp.h"
#include "services/GlobalVariables.h"

#include <algorithm>
#include <iterator>

namespace {

// Where the eight lights stand (w = 1): far out on the corners of a cube
// around the model, so that they act as directional lights.
const float lightPositions[8][3] = {
    {-100000, 100000, -100000}, {100000, 100000, -100000},   {-100000, 100000, 100000},
    {100000, 100000, 100000},   {-100000, -100000, -100000}, {100000, -100000, -100000},
    {100000, -100000, 100000},  {-100000, -100000, 100000},
};

void setRgba(float* out, float r, float g, float b, float a)
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// Tests the global options pointer and logs the calling operation's name when it is null.
// setDefaults carries on after a false result, while the save and restore operations return at
// once.
bool haveOptions(const char* where)
{
    if (gv)
        return true;
    logStream() << "Options3D::" << where << " ==> no options object; the stored values are left as they are"
                << std::endl;
    return false;
}

} // namespace

Options3D::Options3D() = default;

Options3D::~Options3D()
{
    // popUp is a QPointer, so it reads null if the window was already destroyed along with its
    // frame, and deleting null does nothing. A raw pointer would risk a double delete here.
    delete popUp.data();
}

// --- the base versions of what the view overrides ---

void Options3D::getPointColourSources(bool& intensity, bool& range)
{
    intensity = false;
    range = false;
}

Vector3d Options3D::getSystemTranslation()
{
    return Vector3d(0, 0, 0);
}

double Options3D::getOglClassNearr()
{
    return 0.1;
}

void Options3D::setOglClassNearr(double)
{
}

double Options3D::getOglClassFarr()
{
    return 100.0;
}

void Options3D::setOglClassFarr(double)
{
}

double Options3D::getOglClassDeltaInc()
{
    return 0.002;
}

void Options3D::setOglClassDeltaInc(double)
{
}

int Options3D::getOglClassSubDraw()
{
    return 1;
}

int Options3D::getOglClassSubDrawStore()
{
    return 1;
}

void Options3D::setOglClassSubDraw(int)
{
}

void Options3D::setOglClassSubDrawStore(int)
{
}

// Leaves the three references unwritten, so a caller must initialise them before the call.
void Options3D::getOglClassGlobalEyePosn(double&, double&, double&)
{
}

void Options3D::setOglClassGlobalEyePosn(double, double, double)
{
}

void Options3D::setOglClassTR(const double*)
{
}

// Writes nothing to the buffer, so the caller's 16 doubles keep what they held.
void Options3D::getOglClassTR(double*)
{
}

void Options3D::setOglClassTT(const double*)
{
}

void Options3D::getOglClassTT(double*)
{
}

void Options3D::controlContentsChanged(int)
{
}

void Options3D::lightingContentsChanged()
{
}

void Options3D::pointsContentsChanged(int)
{
}

void Options3D::eyePositionContentsChanged()
{
}

void Options3D::fittingContentsChanged()
{
}

void Options3D::lightsThresholdChanged()
{
}

void Options3D::meshingContentsChanged()
{
}

// --- the record's own operations ---

void Options3D::setDefaults()
{
    // Control
    const bool options = haveOptions("setDefaults");
    // Without gv these four defaults keep the values they already have, at first the member
    // initialisers, and the rest of the reset still runs with them.
    if (options) {
        defaultNear = gv->defaultClippingPlanesNear;
        defaultFar = gv->defaultClippingPlanesFar;
        defaultFlyingSensitivity = gv->defaultFlyingSensitivity;
        defaultCoordAxes = gv->defaultShowCoordAxes != 0;
    }
    defaultClippingStep = 0.02;
    defaultRedRearFaces = false;

    // The setters are virtual, so the distances reach a derived view only once its override is in
    // place; during base construction they would be dropped.
    setOglClassNearr(defaultNear);
    setOglClassFarr(defaultFar);
    clippingStep = defaultClippingStep;
    defaultFastDrawing = false;
    fastDrawing = false;
    popUpSetFastDrawing(popUp, 0);
    setOglClassDeltaInc(defaultFlyingSensitivity);
    redRearFaces = defaultRedRearFaces;
    coordAxes = defaultCoordAxes;

    // Lighting
    if (options)
        copyStoredLighting();
    // Must follow copyStoredLighting, since each light is built from lightOn and lightIntensity. A
    // stored intensity of 0.8 gives diffuse and specular 0.8, 0.8, 0.8 with alpha 1, while ambient
    // stays at 0.1 whatever the brightness.
    for (int i = 0; i < 8; ++i) {
        LightSource& light = lights[i];
        light.on = lightOn[i];
        const float intensity = lightIntensity[i];
        setRgba(light.ambient, 0.1f, 0.1f, 0.1f, 1.0f);
        setRgba(light.diffuse, intensity, intensity, intensity, 1.0f);
        setRgba(light.specular, intensity, intensity, intensity, 1.0f);
        setRgba(light.position, lightPositions[i][0], lightPositions[i][1], lightPositions[i][2], 1.0f);
    }
    const float* green = presetColours[presetGreen];
    setRgba(materialDiffuse, green[0], green[1], green[2], 1.0f);
    setRgba(materialSpecular, green[0], green[1], green[2], 1.0f);
    shading = storedShaded;
    shininess = storedShining;
    setRgba(materialAmbient, 0.035f, 0.035f, 0.1f, 1.0f);
    setRgba(highlightAmbient, 0.7f, 0.7f, 0.0f, 1.0f);
    shininessExponent = 100.0f;
    setRgba(modelAmbient, 0.5f, 0.5f, 1.0f, 1.0f);
    lightingRefresh = false;
    shadeSteps[0] = 0.03f;
    shadeSteps[1] = 0.06f;
    shadeSteps[2] = 0.09f;
    shadeRange = 0.3f;

    // Points
    scatterMode = true;
    if (options)
        pointSize = gv->globalPointSize;
    subDrawEnabled = false;
    // Sub-drawing starts off, so the factor in use is 1 and 4 is kept aside as the stored factor.
    setOglClassSubDraw(1);
    setOglClassSubDrawStore(4);

    // Eye positions: all cleared, then the view's present transforms are the
    // starting position.
    std::fill(&eyeBankPosition[0][0], &eyeBankPosition[0][0] + eyeBankCount * 3, 0.0);
    // The banks are contiguous arrays, so one fill from the first element covers them all: 5 banks
    // of 16 make 80 doubles.
    std::fill(&eyeBankTR[0][0], &eyeBankTR[0][0] + eyeBankCount * 16, 0.0);
    std::fill(&eyeBankTT[0][0], &eyeBankTT[0][0] + eyeBankCount * 16, 0.0);
    std::fill(std::begin(eyeBankStored), std::end(eyeBankStored), false);
    // Comes after the clearing, which would otherwise wipe the transforms just read. With the base
    // getters, which write nothing, bank 0 stays all zero.
    getOglClassTR(eyeBankTR[0]);
    getOglClassTT(eyeBankTT[0]);

    // Fitting
    outlierThreshold = defaultOutlierThreshold = 0.005;
    maxOutliers = defaultMaxOutliers = 0.5;
    minInliers = defaultMinInliers = 0.3;
    maxIterations = defaultMaxIterations = 10;
    convergenceThreshold = defaultConvergenceThreshold = 0.99;
    cloudUsage = defaultCloudUsage = 0.95;
    outputText.clear();

    // Meshing and the registration threshold
    grainSize = defaultGrainSize = 0.02;
    grainSizeAutomatic = defaultGrainSizeAutomatic = false;
    noiseFactor = defaultNoiseFactor = 1.0;
    reduction = defaultReduction = 10;
    optimise = defaultOptimise = false;
    optimisationAccuracy = defaultOptimisationAccuracy = 2;
    optimisationIterations = defaultOptimisationIterations = 2;
    registrationThreshold = 0.003;
    registrationThresholdAngular = false;
}

void Options3D::copyStoredLighting()
{
    // lightingProps is a flat array of R, G, B triples in preset order. The blue component of
    // green, colour 1 and c 2, is element 1 * 3 + 2 = 5. saveLightingToOptions uses the same
    // layout and must change with it.
    for (int colour = 0; colour < 4; ++colour)
        for (int c = 0; c < 3; ++c)
            presetColours[colour][c] = gv->lightingProps[colour * 3 + c];
    for (int i = 0; i < 8; ++i) {
        lightOn[i] = gv->lights[i].on;
        lightIntensity[i] = gv->lights[i].intensity;
    }
    storedShining = gv->lightingShining;
    storedShaded = gv->lightingShaded;
}

void Options3D::resetColour()
{
    // The answers are kept in hasIntensity and hasRange as well as deciding the colour. Either one
    // alone is enough to select -1, -1, -1; with neither, the points get 0, 255, 255.
    getPointColourSources(hasIntensity, hasRange);
    const bool fromData = hasIntensity || hasRange;
    pointColour[0] = fromData ? -1 : 0;
    pointColour[1] = fromData ? -1 : 255;
    pointColour[2] = fromData ? -1 : 255;
}

void Options3D::setNearClipping(double d)
{
    setOglClassNearr(d);
    popUpSetConNearClipping(popUp, d);
}

void Options3D::setFarClipping(double d)
{
    setOglClassFarr(d);
    popUpSetConFarClipping(popUp, d);
}

void Options3D::setSubDrawEnabled(bool on)
{
    subDrawEnabled = on;
    popUpSetSubDrawChecked(popUp, on ? 1 : 0);
}

void Options3D::setCloudPointCount(int n)
{
    popUpResetFitStatistics(popUp, n);
}

void Options3D::showFitStatistics(int dataSize, int acceptCount, double percent, double residual)
{
    // Stored before the window is told, with present set to true, so that a window opened later
    // can tell real figures from the initial zeros.
    lastFit = FitStatistics { true, dataSize, acceptCount, percent, residual };
    reportFitStatistics(popUp, dataSize, acceptCount, percent, residual);
}

void Options3D::reportFitResult(const char* text)
{
    popUpAppendFitResults(popUp, text);
}

void Options3D::refreshPopUp()
{
    popUpStoreStartingPosition(popUp);
}

void Options3D::closePopUp()
{
    popUpRaise(popUp);
}

void Options3D::saveLightingToOptions()
{
    if (!haveOptions("saveLightingToOptions"))
        return;
    for (int colour = 0; colour < 4; ++colour)
        for (int c = 0; c < 3; ++c)
            gv->lightingProps[colour * 3 + c] = presetColours[colour][c];
    // Takes the stored switches and brightness, not the lights array, so a change made only to
    // lights is not saved.
    for (int i = 0; i < 8; ++i) {
        gv->lights[i].on = lightOn[i];
        gv->lights[i].intensity = lightIntensity[i];
    }
    gv->lightingShining = storedShining;
    gv->lightingShaded = storedShaded;
    // Has to come last, once gv holds the new values.
    gv->saveLighting();
}

void Options3D::restoreLightingDefaults()
{
    if (!haveOptions("restoreLightingDefaults"))
        return;
    // The reset must precede the copy, or the stored fields would take the old values from gv
    // again.
    gv->resetLightingDefaults();
    copyStoredLighting();
}
