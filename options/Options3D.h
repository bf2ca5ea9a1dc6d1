#pragma once
// The display and processing options of one 3D model view: clipping and
// navigation ("Control"), lights and material colours ("Lighting"), point
// drawing ("Points"), stored eye positions ("Eye Position"), robust fitting
// ("Fitting"), meshing ("Meshing") and the registration threshold
// ("Miscellaneous"), plus the view's options tool window while one is open.
//
// The 3D view derives from this record. What the view itself owns (near and
// far clipping, flying sensitivity, sub-draw factors, eye position, view
// transforms) is reached through the virtual operations, which the view
// overrides; the record's own versions answer fixed values and ignore what
// they are given. The tool window writes the fields directly and tells the
// view through the contents-changed operations. Distances are in metres.

#include "math/Vector3.h"

#include <QPointer>

#include <map>
#include <string>

class Options3DPopUp;

// One OpenGL light as the view hands it to OpenGL.
struct LightSource {
    bool on = false;
    float ambient[4] = {0, 0, 0, 0};
    float diffuse[4] = {0, 0, 0, 0};
    float specular[4] = {0, 0, 0, 0};
    float position[4] = {0, 0, 0, 0}; // homogeneous
};

class Options3D {
public:
    // The eye banks: 0 is the starting position, 1 to 4 are "Position A"
    // to "Position D".
    static constexpr int eyeBankCount = 5;
    // The preset object colours, in this order.
    enum PresetColour { presetRed = 0, presetGreen = 1, presetBlue = 2, presetGrey = 3 };
    // Largest length of outputText in bytes.
    static constexpr std::size_t outputTextSize = 2048;

    Options3D();
    virtual ~Options3D();

    Options3D(const Options3D&) = delete;
    Options3D& operator=(const Options3D&) = delete;

    // --- what the view overrides, in this order ---

    // Whether the view's points can be coloured by intensity and by range.
    virtual void getPointColourSources(bool& hasIntensity, bool& hasRange);
    virtual Vector3d getSystemTranslation();
    virtual double getOglClassNearr();
    virtual void setOglClassNearr(double nearDistance);
    virtual double getOglClassFarr();
    virtual void setOglClassFarr(double farDistance);
    // Flying sensitivity.
    virtual double getOglClassDeltaInc();
    virtual void setOglClassDeltaInc(double delta);
    virtual int getOglClassSubDraw();
    // The sub-draw factor kept while sub-drawing is off.
    virtual int getOglClassSubDrawStore();
    virtual void setOglClassSubDraw(int factor);
    virtual void setOglClassSubDrawStore(int factor);
    virtual void getOglClassGlobalEyePosn(double& x, double& y, double& z);
    virtual void setOglClassGlobalEyePosn(double x, double y, double z);
    // The view's two 4x4 transforms, 16 doubles each.
    virtual void setOglClassTR(const double* m);
    virtual void getOglClassTR(double* m);
    virtual void setOglClassTT(const double* m);
    virtual void getOglClassTT(double* m);
    // The tool window changed a group of values.
    virtual void controlContentsChanged(int fieldFlag);
    virtual void lightingContentsChanged();
    virtual void pointsContentsChanged(int fieldFlag);
    virtual void eyePositionContentsChanged();
    virtual void fittingContentsChanged();
    virtual void lightsThresholdChanged();
    virtual void meshingContentsChanged();

    // --- the record's own operations ---

    // Every field from the options object `gv` and the fixed defaults. The
    // view calls it from its constructor once its overrides are in place,
    // followed by resetColour.
    void setDefaults();
    // Points coloured from their data when the view's scans can be, else
    // cyan.
    void resetColour();
    // The view's clipping commands: the view takes the distance and an open
    // tool window shows it.
    void setNearClipping(double d);
    void setFarClipping(double d);
    void setSubDrawEnabled(bool on);
    // An open tool window shows the cloud's point count (empty for 0) and
    // clears the other fitting outputs.
    void setCloudPointCount(int n);
    // The statistics of the running or last fit: kept for the tool window,
    // which shows them now when open, else when it opens.
    struct FitStatistics {
        bool present = false;
        int dataSize = 0;
        int acceptCount = 0;
        double percent = 0.0;
        double residual = 0.0;
    };
    void showFitStatistics(int dataSize, int acceptCount, double percent, double residual);
    const FitStatistics& lastFitStatistics() const { return lastFit; }
    // An open tool window appends the text to its Output page.
    void reportFitResult(const char* text);
    // An open tool window takes the view's present eye position and
    // transforms as the starting position.
    void refreshPopUp();
    // Brings an open tool window's frame back into view.
    void closePopUp();
    // Stores the preset colours and the light switches and brightness in the
    // options file.
    void saveLightingToOptions();
    // The options object's lighting back to the settings-key defaults, and
    // from there into the stored lighting fields (lights and
    // materialDiffuse keep their values until the tool window rebuilds
    // them).
    void restoreLightingDefaults();

    // --- view kind and tool window ---

    // The view shows a single scan (the tool window then disables its
    // "Coordinate Axes" group).
    bool singleView = true;
    // The open tool window, owned by the record; watched, since it also
    // lives in a frame on the workspace.
    QPointer<Options3DPopUp> popUp;
    FitStatistics lastFit;

    // --- Control ---

    double clippingStep = 0.02;
    bool fastDrawing = false;
    bool redRearFaces = false;
    bool coordAxes = false;
    double defaultNear = 0.1;
    double defaultFar = 1000.0;
    double defaultClippingStep = 0.02;
    bool defaultFastDrawing = false;
    double defaultFlyingSensitivity = 0.02;
    bool defaultRedRearFaces = false;
    bool defaultCoordAxes = false;

    // --- Lighting ---

    LightSource lights[8];
    float materialDiffuse[4] = {0, 0, 0, 0};
    float materialSpecular[4] = {0, 0, 0, 0};
    bool shading = false;
    bool shininess = false;
    // Red, green, blue and grey, each R, G, B.
    float presetColours[4][3] = {};
    // Switch and brightness of each bulb as stored in the options.
    bool lightOn[8] = {};
    float lightIntensity[8] = {};
    bool storedShining = false;
    bool storedShaded = false;
    float materialAmbient[4] = {0, 0, 0, 0};
    float highlightAmbient[4] = {0, 0, 0, 0};
    float shininessExponent = 0;
    float modelAmbient[4] = {0, 0, 0, 0};
    // Set by the view only while it re-applies the lighting, so that every
    // object takes a new shade.
    bool lightingRefresh = false;
    // While shading is on, the change of R, G and B from one object's shade
    // to the next.
    float shadeSteps[3] = {0, 0, 0};
    // Largest distance of a shade from materialDiffuse in each component.
    float shadeRange = 0;

    // --- Points ---

    bool scatterMode = true;
    int pointSize = 0;
    bool subDrawEnabled = false;
    bool hasIntensity = false;
    bool hasRange = false;
    // Fixed R, G, B of points (0 to 255), or -1, -1, -1 to colour them from
    // their data.
    int pointColour[3] = {0, 0, 0};

    // --- Eye positions ---

    double eyeBankPosition[eyeBankCount][3] = {};
    double eyeBankTR[eyeBankCount][16] = {};
    double eyeBankTT[eyeBankCount][16] = {};
    // Whether "Position A" to "Position D" have been stored in this view:
    // another view's banks say nothing of this one's.
    bool eyeBankStored[eyeBankCount - 1] = {};

    // --- Fitting: the current values, then those Restore Defaults brings
    //     back ---

    double outlierThreshold = 0;
    double maxOutliers = 0;
    double minInliers = 0;
    int maxIterations = 0;
    double convergenceThreshold = 0;
    double cloudUsage = 0;
    double defaultOutlierThreshold = 0;
    double defaultMaxOutliers = 0;
    double defaultMinInliers = 0;
    int defaultMaxIterations = 0;
    double defaultConvergenceThreshold = 0;
    double defaultCloudUsage = 0;

    // Shown on the tool window's Output page when the window opens; at most
    // outputTextSize bytes.
    std::string outputText;

    // --- Meshing: current values, then the defaults; and the registration
    //     threshold ---

    double grainSize = 0;
    bool grainSizeAutomatic = false;
    double noiseFactor = 0;
    int reduction = 0;
    bool optimise = false;
    int optimisationAccuracy = 0;
    int optimisationIterations = 0;
    double defaultGrainSize = 0;
    bool defaultGrainSizeAutomatic = false;
    double defaultNoiseFactor = 0;
    int defaultReduction = 0;
    bool defaultOptimise = false;
    int defaultOptimisationAccuracy = 0;
    int defaultOptimisationIterations = 0;
    double registrationThreshold = 0;
    bool registrationThresholdAngular = false;

    // Texts of the model kept by the view under integer keys.
    std::map<int, std::string> modelStrings;

private:
    void copyStoredLighting();
};
