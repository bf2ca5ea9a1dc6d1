/*
 * Checks the 3D options record together with a view that owns the camera, sub-draw and transform
 * values and hands them over through virtual operations. Constructing the view runs setDefaults
 * and then resetColour, which read gv and the view itself, so the fixture has to exist first and
 * the view's transforms have to be filled before those calls. The tests then cover the default
 * values, overrides from an options file, point colours, notifications, and a round trip of the
 * lighting settings through the file. The record keeps stored lighting fields apart from the
 * lights and material built from them, and the save and restore test depends on that difference.
 */
#include "options/Options3D.h"

#include "options/OptionsFixture.h"
#include "services/ProgramInfo.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>

namespace {

// A 3D view as the real one is: it owns the values the record reaches
// through its virtual operations and records every call it receives.
class TestView : public Options3D {
public:
    // The member initialisers have already run when this body starts, and virtual calls from it
    // reach the overrides below, so setDefaults can safely write to the view's fields.
    explicit TestView(bool intensity = false, bool range = false) : intensity(intensity), range(range)
    {
        // The two matrices get separate number ranges, 100 to 115 and 200 to 215, so a mix-up of
        // TR and TT or a shifted element shows up. This must come before setDefaults, which copies
        // them into eye bank 0.
        for (int i = 0; i < 16; ++i) {
            tr[i] = 100 + i;
            tt[i] = 200 + i;
        }
        setDefaults();
        // The point colour depends on the two source flags passed to the constructor, so it is
        // worked out as a separate step after the defaults.
        resetColour();
    }

    void getPointColourSources(bool& hasI, bool& hasR) override
    {
        hasI = intensity;
        hasR = range;
    }
    Vector3d getSystemTranslation() override { return Vector3d(1, 2, 3); }
    double getOglClassNearr() override { return nearDistance; }
    void setOglClassNearr(double d) override { nearDistance = d; }
    double getOglClassFarr() override { return farDistance; }
    void setOglClassFarr(double d) override { farDistance = d; }
    double getOglClassDeltaInc() override { return deltaInc; }
    void setOglClassDeltaInc(double d) override { deltaInc = d; }
    int getOglClassSubDraw() override { return subDraw; }
    int getOglClassSubDrawStore() override { return subDrawStore; }
    void setOglClassSubDraw(int n) override { subDraw = n; }
    void setOglClassSubDrawStore(int n) override { subDrawStore = n; }
    void getOglClassGlobalEyePosn(double& x, double& y, double& z) override
    {
        x = eye[0];
        y = eye[1];
        z = eye[2];
    }
    void setOglClassGlobalEyePosn(double x, double y, double z) override
    {
        eye[0] = x;
        eye[1] = y;
        eye[2] = z;
    }
    // Here tr is an array member, so sizeof gives all 16 doubles; the caller's pointer must
    // therefore refer to at least 16 doubles, both here and in the three operations that follow.
    void setOglClassTR(const double* m) override { std::memcpy(tr, m, sizeof tr); }
    void getOglClassTR(double* m) override { std::memcpy(m, tr, sizeof tr); }
    void setOglClassTT(const double* m) override { std::memcpy(tt, m, sizeof tt); }
    void getOglClassTT(double* m) override { std::memcpy(m, tt, sizeof tt); }
    // Each notification leaves one text, with its field flag where it has one, so a test can
    // compare the order and the arguments of the calls in one go.
    void controlContentsChanged(int fieldFlag) override { calls.push_back("control " + std::to_string(fieldFlag)); }
    void lightingContentsChanged() override { calls.push_back("lighting"); }
    void pointsContentsChanged(int fieldFlag) override { calls.push_back("points " + std::to_string(fieldFlag)); }
    void eyePositionContentsChanged() override { calls.push_back("eye"); }
    void fittingContentsChanged() override { calls.push_back("fitting"); }
    void lightsThresholdChanged() override { calls.push_back("threshold"); }
    void meshingContentsChanged() override { calls.push_back("meshing"); }

    bool intensity, range;
    // The starting value of -1 matches none of the expected defaults, so a value that setDefaults
    // fails to pass on to the view cannot go unnoticed.
    double nearDistance = -1, farDistance = -1, deltaInc = -1;
    int subDraw = -1, subDrawStore = -1;
    double eye[3] = {0, 0, 0};
    double tr[16], tt[16];
    std::vector<std::string> calls;
};

// Compares four consecutive floats, so the pointer must have four elements; it serves for colours
// and for light positions, whose fourth value is then passed as a.
void expectRgba(const float* actual, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(actual[0], r);
    EXPECT_FLOAT_EQ(actual[1], g);
    EXPECT_FLOAT_EQ(actual[2], b);
    EXPECT_FLOAT_EQ(actual[3], a);
}

} // namespace

TEST(Options3D, ConstructionLeavesTheRestToSetDefaults)
{
    Options3D plain;
    EXPECT_TRUE(plain.singleView);
    EXPECT_TRUE(plain.popUp.isNull());
    EXPECT_TRUE(plain.modelStrings.empty());
}

TEST(Options3D, DefaultsFromAFreshOptionsObject)
{
    OptionsFixture options;
    TestView view;

    // Control: the view takes the clipping and flying values.
    EXPECT_DOUBLE_EQ(view.nearDistance, 0.1);
    // These three are read from the view's own fields, which began at -1, and so prove that the
    // record pushed them out through the setters. The default twins further down live in the
    // record.
    EXPECT_DOUBLE_EQ(view.farDistance, 1000.0);
    EXPECT_DOUBLE_EQ(view.deltaInc, 0.02);
    EXPECT_DOUBLE_EQ(view.defaultNear, 0.1);
    EXPECT_DOUBLE_EQ(view.defaultFar, 1000.0);
    EXPECT_DOUBLE_EQ(view.defaultFlyingSensitivity, 0.02);
    EXPECT_DOUBLE_EQ(view.clippingStep, 0.02);
    EXPECT_DOUBLE_EQ(view.defaultClippingStep, 0.02);
    EXPECT_FALSE(view.fastDrawing);
    EXPECT_FALSE(view.defaultFastDrawing);
    EXPECT_FALSE(view.redRearFaces);
    EXPECT_FALSE(view.defaultRedRearFaces);
    EXPECT_TRUE(view.coordAxes);
    EXPECT_TRUE(view.defaultCoordAxes);

    // Lighting: bulbs 1, 2 and 5 on at 0.7, the others off at 0.3.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const bool on = i == 1 || i == 2 || i == 5;
        // The same intensity is expected in the stored field and in the red, green and blue of
        // both diffuse and specular. Bulb 1 gives 0.7 in all of them and bulb 0 gives 0.3, while
        // ambient stays at 0.1 for both.
        const float intensity = on ? 0.7f : 0.3f;
        EXPECT_EQ(view.lightOn[i], on);
        EXPECT_FLOAT_EQ(view.lightIntensity[i], intensity);
        EXPECT_EQ(view.lights[i].on, on);
        expectRgba(view.lights[i].ambient, 0.1f, 0.1f, 0.1f, 1.0f);
        expectRgba(view.lights[i].diffuse, intensity, intensity, intensity, 1.0f);
        expectRgba(view.lights[i].specular, intensity, intensity, intensity, 1.0f);
        EXPECT_FLOAT_EQ(view.lights[i].position[3], 1.0f);
    }
    expectRgba(view.lights[0].position, -100000, 100000, -100000, 1);
    expectRgba(view.lights[3].position, 100000, 100000, 100000, 1);
    expectRgba(view.lights[6].position, 100000, -100000, 100000, 1);
    expectRgba(view.lights[7].position, -100000, -100000, 100000, 1);
    // The rows follow the order of the preset colours in the record. The second row, 0.2, 0.8,
    // 0.5, is also the material colour expected just below.
    const float presets[4][3] = {{0.8f, 0.5f, 0.2f}, {0.2f, 0.8f, 0.5f}, {0.2f, 0.5f, 0.8f}, {0.8f, 0.85f, 0.8f}};
    for (int colour = 0; colour < 4; ++colour)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(view.presetColours[colour][c], presets[colour][c]);
    expectRgba(view.materialDiffuse, 0.2f, 0.8f, 0.5f, 1.0f);
    expectRgba(view.materialSpecular, 0.2f, 0.8f, 0.5f, 1.0f);
    EXPECT_TRUE(view.shininess);
    EXPECT_TRUE(view.storedShining);
    EXPECT_FALSE(view.shading);
    EXPECT_FALSE(view.storedShaded);
    expectRgba(view.materialAmbient, 0.035f, 0.035f, 0.1f, 1.0f);
    expectRgba(view.highlightAmbient, 0.7f, 0.7f, 0.0f, 1.0f);
    expectRgba(view.modelAmbient, 0.5f, 0.5f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(view.shininessExponent, 100.0f);
    EXPECT_FALSE(view.lightingRefresh);
    EXPECT_FLOAT_EQ(view.shadeSteps[0], 0.03f);
    EXPECT_FLOAT_EQ(view.shadeSteps[1], 0.06f);
    EXPECT_FLOAT_EQ(view.shadeSteps[2], 0.09f);
    EXPECT_FLOAT_EQ(view.shadeRange, 0.3f);

    // Points.
    EXPECT_TRUE(view.scatterMode);
    EXPECT_EQ(view.pointSize, 2);
    EXPECT_FALSE(view.subDrawEnabled);
    // With sub-drawing off the view is given a step of 1, while the 4 is kept in the separate
    // store value.
    EXPECT_EQ(view.subDraw, 1);
    EXPECT_EQ(view.subDrawStore, 4);

    // Eye positions: bank 0 holds the view's transforms, the rest is zero.
    for (int m = 0; m < 16; ++m) {
        // Exact comparison is right here because the numbers are whole and are copied without
        // arithmetic.
        EXPECT_EQ(view.eyeBankTR[0][m], 100 + m);
        EXPECT_EQ(view.eyeBankTT[0][m], 200 + m);
        for (int bank = 1; bank < Options3D::eyeBankCount; ++bank) {
            EXPECT_EQ(view.eyeBankTR[bank][m], 0.0);
            EXPECT_EQ(view.eyeBankTT[bank][m], 0.0);
        }
    }
    // Bank 0 is included because the view's own eye position is zero at this point; unlike the
    // transforms, these zeros do not show whether bank 0 was copied.
    for (int bank = 0; bank < Options3D::eyeBankCount; ++bank)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(view.eyeBankPosition[bank][c], 0.0);

    // Fitting, meshing and the registration threshold: current and default
    // values alike.
    const struct {
        // Integer settings are cast to double so that one table can hold all the pairs. The values
        // are copied when the table is built, so it has to come after the view has its defaults.
        double current, restored, expected;
    } reals[] = {
        {view.outlierThreshold, view.defaultOutlierThreshold, 0.005},
        {view.maxOutliers, view.defaultMaxOutliers, 0.5},
        {view.minInliers, view.defaultMinInliers, 0.3},
        {double(view.maxIterations), double(view.defaultMaxIterations), 10},
        {view.convergenceThreshold, view.defaultConvergenceThreshold, 0.99},
        {view.cloudUsage, view.defaultCloudUsage, 0.95},
        {view.grainSize, view.defaultGrainSize, 0.02},
        {view.noiseFactor, view.defaultNoiseFactor, 1.0},
        {double(view.reduction), double(view.defaultReduction), 10},
        {double(view.optimisationAccuracy), double(view.defaultOptimisationAccuracy), 2},
        {double(view.optimisationIterations), double(view.defaultOptimisationIterations), 2},
    };
    for (const auto& r : reals) {
        EXPECT_DOUBLE_EQ(r.current, r.expected);
        EXPECT_DOUBLE_EQ(r.restored, r.expected);
    }
    EXPECT_FALSE(view.grainSizeAutomatic);
    EXPECT_FALSE(view.defaultGrainSizeAutomatic);
    EXPECT_FALSE(view.optimise);
    EXPECT_FALSE(view.defaultOptimise);
    // The registration threshold is checked by itself, since it has no default twin in the table.
    EXPECT_DOUBLE_EQ(view.registrationThreshold, 0.003);
    EXPECT_FALSE(view.registrationThresholdAngular);
    EXPECT_TRUE(view.outputText.empty());

    // setDefaults tells the view nothing changed on its own.
    EXPECT_TRUE(view.calls.empty());
}

TEST(Options3D, DefaultsFollowTheOptionsFile)
{
    // These elements are written to the options file before it is loaded. Settings not named here
    // keep their built-in values, and numbers such as 250 are read without a decimal point.
    OptionsFixture options("  <defaultClippingPlanesNear>0.5</defaultClippingPlanesNear>\n"
                           "  <defaultClippingPlanesFar>250</defaultClippingPlanesFar>\n"
                           "  <defaultFlyingSensitivity>0.07</defaultFlyingSensitivity>\n"
                           "  <DefaultShowCoordAxes>0</DefaultShowCoordAxes>\n"
                           "  <GlobalPointSize>5</GlobalPointSize>\n"
                           "  <LightOn0>1</LightOn0>\n  <LightIntensity0>0.9</LightIntensity0>\n"
                           "  <LightOn5>0</LightOn5>\n"
                           "  <LightingPropsGreen0>0.1</LightingPropsGreen0>\n"
                           "  <LightingPropsGreen1>0.2</LightingPropsGreen1>\n"
                           "  <LightingPropsGreen2>0.3</LightingPropsGreen2>\n"
                           "  <LightingShining>0</LightingShining>\n  <LightingShaded>1</LightingShaded>\n");
    TestView view;
    EXPECT_DOUBLE_EQ(view.nearDistance, 0.5);
    EXPECT_DOUBLE_EQ(view.farDistance, 250);
    EXPECT_DOUBLE_EQ(view.deltaInc, 0.07);
    EXPECT_FALSE(view.coordAxes);
    EXPECT_FALSE(view.defaultCoordAxes);
    EXPECT_EQ(view.pointSize, 5);
    EXPECT_TRUE(view.lights[0].on);
    expectRgba(view.lights[0].diffuse, 0.9f, 0.9f, 0.9f, 1.0f);
    // Bulb 5 is on by default, so a 0 in the file has to win over a built-in 1, the opposite
    // direction to bulb 0.
    EXPECT_FALSE(view.lights[5].on);
    // The three green entries become the red, green and blue of the material, with an alpha of 1
    // that does not come from the file.
    expectRgba(view.materialDiffuse, 0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_FALSE(view.shininess);
    EXPECT_TRUE(view.shading);
}

TEST(Options3D, PointColourFollowsTheViewsScans)
{
    OptionsFixture options;
    // One scan source is enough to change the result: with neither, the fixed colour 0, 255, 255
    // is used; with intensity, range or both, all three parts are -1 instead of a colour.
    const struct {
        bool intensity, range;
        int colour[3];
    } cases[] = {
        {false, false, {0, 255, 255}},
        {true, false, {-1, -1, -1}},
        {false, true, {-1, -1, -1}},
        {true, true, {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        TestView view(c.intensity, c.range);
        EXPECT_EQ(view.hasIntensity, c.intensity);
        EXPECT_EQ(view.hasRange, c.range);
        EXPECT_EQ(std::vector<int>(view.pointColour, view.pointColour + 3),
                  std::vector<int>(c.colour, c.colour + 3));
    }
    // No setDefaults call is needed first, since resetColour asks the object for its sources and
    // sets the colour by itself.
    Options3D plain; // the base reports neither source
    plain.resetColour();
    EXPECT_EQ(std::vector<int>(plain.pointColour, plain.pointColour + 3), std::vector<int>({0, 255, 255}));
}

TEST(Options3D, WithoutAToolWindowOnlyTheViewHears)
{
    OptionsFixture options;
    TestView view;
    // popUp is null here, so each setter must still update the view and skip the window.
    view.setNearClipping(0.25);
    view.setFarClipping(75);
    EXPECT_DOUBLE_EQ(view.nearDistance, 0.25);
    EXPECT_DOUBLE_EQ(view.farDistance, 75);
    view.setSubDrawEnabled(true);
    EXPECT_TRUE(view.subDrawEnabled);
    // These calls have nothing but the window to act on, so the test is that they return normally
    // with a null popUp and do not create one.
    view.setCloudPointCount(1000);
    view.reportFitResult("radius 0.1");
    view.refreshPopUp();
    view.closePopUp();
    EXPECT_TRUE(view.popUp.isNull());
}

TEST(Options3D, TheViewReceivesEveryNotificationThroughTheRecord)
{
    OptionsFixture options;
    TestView view;
    // The calls go through the base type, as the record's users make them, so an override whose
    // signature no longer matched would leave its entry out of the list.
    Options3D& record = view;
    record.controlContentsChanged(0);
    record.controlContentsChanged(4);
    record.lightingContentsChanged();
    record.pointsContentsChanged(2);
    record.eyePositionContentsChanged();
    record.fittingContentsChanged();
    record.lightsThresholdChanged();
    record.meshingContentsChanged();
    EXPECT_EQ(view.calls, std::vector<std::string>({"control 0", "control 4", "lighting", "points 2", "eye",
                                                    "fitting", "threshold", "meshing"}));

    // The base answers fixed values and ignores what it is given.
    Options3D plain;
    // Both start as true, so the false result shows that the base writes its answer instead of
    // leaving the variables alone.
    bool i = true, r = true;
    plain.getPointColourSources(i, r);
    EXPECT_FALSE(i || r);
    EXPECT_DOUBLE_EQ(plain.getOglClassNearr(), 0.1);
    // The base answers 100 for far and 0.002 for the step, which differ from the 1000 and 0.02 a
    // view receives from fresh options, so the two sets must not be confused.
    EXPECT_DOUBLE_EQ(plain.getOglClassFarr(), 100.0);
    EXPECT_DOUBLE_EQ(plain.getOglClassDeltaInc(), 0.002);
    EXPECT_EQ(plain.getOglClassSubDraw(), 1);
    EXPECT_EQ(plain.getOglClassSubDrawStore(), 1);
    const Vector3d t = plain.getSystemTranslation();
    EXPECT_EQ(t.x + t.y + t.z, 0.0);
    // The base leaves the matrix untouched, so the 7 survives. A caller that may meet the base has
    // to initialise the buffer before asking for it.
    double m[16] = {7};
    plain.getOglClassTR(m);
    EXPECT_EQ(m[0], 7.0);
}

TEST(Options3D, LightingIsSavedToAndRestoredFromTheOptionsFile)
{
    OptionsFixture options;
    // The version number is a global shared by the whole test program, so it is kept here and put
    // back after the save; otherwise later tests would run with the changed stamp.
    const int savedVersion = programVersionNumber;
    programVersionNumber = 3950000; // the stamp a running program writes
    {
        TestView view;
        // The changes go to the stored fields, not to lights[0] or the material, because the
        // stored fields are what saving is expected to write.
        view.presetColours[Options3D::presetRed][0] = 0.25f;
        view.lightOn[0] = true;
        view.lightIntensity[0] = 0.5f;
        view.lightOn[1] = false;
        view.storedShining = false;
        view.storedShaded = true;
        view.saveLightingToOptions();
    }
    programVersionNumber = savedVersion;
    // A later start-up reads what was saved.
    {
        // A second options object loads the same file, so the values seen below must have
        // travelled through the file and not through memory. gv points to it just while the view
        // is built, then returns to the fixture's object.
        GlobalVariables* current = gv;
        GlobalVariables later;
        later.loadOptions();
        gv = &later;
        TestView view;
        gv = current;
        EXPECT_FLOAT_EQ(view.presetColours[Options3D::presetRed][0], 0.25f);
        EXPECT_TRUE(view.lightOn[0]);
        EXPECT_FLOAT_EQ(view.lightIntensity[0], 0.5f);
        EXPECT_FALSE(view.lightOn[1]);
        EXPECT_FALSE(view.storedShining);
        EXPECT_TRUE(view.storedShaded);
        // The file held on and 0.5 for bulb 0, and building the view turned those stored values
        // into a live light.
        EXPECT_TRUE(view.lights[0].on);

        // Restoring the defaults changes the stored fields only; the lights
        // and the material keep their values until the window rebuilds them.
        view.restoreLightingDefaults();
        // Bulbs 0 and 1 were saved the opposite way round from their defaults, so the restore has
        // to switch one off and the other on.
        EXPECT_FALSE(view.lightOn[0]);
        EXPECT_FLOAT_EQ(view.lightIntensity[0], 0.3f);
        EXPECT_TRUE(view.lightOn[1]);
        EXPECT_FLOAT_EQ(view.presetColours[Options3D::presetRed][0], 0.8f);
        EXPECT_TRUE(view.storedShining);
        EXPECT_FALSE(view.storedShaded);
        EXPECT_TRUE(view.lights[0].on);
        // The live light still shows the saved 0.5 although the stored intensity is already back
        // at 0.3.
        expectRgba(view.lights[0].diffuse, 0.5f, 0.5f, 0.5f, 1.0f);
        EXPECT_FALSE(gv->lights[0].on); // the options object is back at the defaults too
    }
}

TEST(Options3D, WithoutAnOptionsObjectNothingIsSavedAndTheLogSaysWhy)
{
    // The capture must start before the view is made, because the first message is logged from the
    // view's constructor.
    LogCapture log;
    TestView view;
    EXPECT_TRUE(log.contains("Options3D::setDefaults ==> no options object"));
    // The view's near value began at -1, so 0.1 shows that setDefaults carries on with built-in
    // values after logging the missing options object.
    EXPECT_DOUBLE_EQ(view.nearDistance, 0.1); // the built-in values
    // With gv null, both calls must log and return without touching an options object; each
    // message names its own method, so one cannot stand in for the other.
    view.saveLightingToOptions();
    view.restoreLightingDefaults();
    EXPECT_TRUE(log.contains("Options3D::saveLightingToOptions ==> no options object"));
    EXPECT_TRUE(log.contains("Options3D::restoreLightingDefaults ==> no options object"));
}
