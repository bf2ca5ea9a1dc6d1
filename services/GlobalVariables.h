#pragma once
// The options object of the program. One instance exists, `gv`, created at
// start-up before the main window and living until the program ends. Every
// user option is a plain field that the rest of the program reads at the
// moment of use; every change of a stored option goes through the options
// document it owns.

#include "services/OptionsXmlDocument.h"
#include "services/SettingsKeys.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

// True when the last home or options directory lookup found HOME set.
extern bool homeFromEnvironment;

// The home folder with a trailing "/": HOME when it is set, else the user's
// home folder from the system.
void getHomeDirectory(std::string& dir);
// The folder of the options file with a trailing "/" (the home folder).
void getOptionsDirectory(std::string& dir);
// getOptionsDirectory copied into buffer, cut to fit size - 1 characters and
// always terminated. Answers false when it had to be cut.
bool copyOptionsDirectory(char* buffer, std::size_t size);

// Name of the options file inside the options directory.
extern const char* const optionsFileName; // ".orvXmlOptions"

// The manual's folder when the options file names none.
extern const char* const defaultHelpManualDirectory;

struct LightSetting {
    bool on;
    float intensity;
};

class GlobalVariables {
public:
    GlobalVariables();
    ~GlobalVariables();

    GlobalVariables(const GlobalVariables&) = delete;
    GlobalVariables& operator=(const GlobalVariables&) = delete;

    // --- option access (nothing here saves) ---
    bool setOptionReal(const std::string& section, const std::string& key, double value);
    bool getOptionReal(const std::string& section, const std::string& key, double& value);
    bool setOptionInt(const std::string& section, const std::string& key, int value);
    // "LastPassword" is stored only while savePasswords is set; otherwise
    // the key is written empty, so no password stays in the file.
    bool setOptionString(const std::string& section, const std::string& key, const std::string& value);
    bool setBackupDirectory(const std::string& key, const std::string& value);
    void saveOptions(bool stampVersion);
    bool hasUnsavedChanges() const;

    // --- defaults and bulk operations ---
    void applyDefaults();
    void resetHistoryDefaults();
    void resetLightingDefaults();
    void saveLighting();
    // Every option held here into the options document, then the file.
    void writeAllOptions();
    // Every option held here into the options document, which is then
    // marked unsaved; the file is not written.
    void writeOptionsToDocument();
    // Start-up load by the version rule of the settings-key table.
    void loadOptions();

    // --- file kinds and file-type maps ---
    bool getFileType(const std::string& name, std::string& path, std::vector<std::string>& extensions) const;
    bool setFileType(const std::string& name, const std::string& path, std::vector<std::string> extensions);
    std::vector<std::string> getFileTypeNames() const { return fileTypeNames; }
    std::string getFileTypeStartPath(const std::string& name) const;
    void setFileTypeStartPath(const std::string& name, const std::string& path);
    void loadFileTypeEntry(const std::string& name, const std::string& defaultDirectory, std::string& directory,
                           std::string& extensionsText);
    bool storeFileTypeEntry(const std::string& name, const std::string& directory,
                            const std::string& extensionsText);
    void resetFileTypes();

    // --- search path ---
    bool addSearchPath(const std::string& directory);
    bool removeSearchPath(const std::string& directory);
    bool clearSearchPath();
    std::vector<std::string> getSearchPath(std::vector<bool>& exists);

    // --- mask visibility ---
    bool isMaskOnViewWhenCreated(int type) const;
    bool isMaskOnViewWhenDisplayed(int type) const;
    void setMaskOnViewWhenCreated(int type, bool shown);
    void setMaskOnViewWhenDisplayed(int type, bool shown);
    void resetMaskOptions();
    void readMaskOptions();

    // A problem met reading the options file at start-up (see
    // OptionsXmlDocument::problem), for start-up to show; empty when none.
    std::string optionsFileProblem() const;
    // What the last load refused of the options file (each value kept at
    // its default), taken once: start-up says it again on the status line
    // and in the run log once they exist.
    std::vector<std::string> takeRefusedOnLoad();

    // --- members that are not option values ---
    const SettingsKey* settingsTable = settingsKeys;
    std::unique_ptr<OptionsXmlDocument> options;
    int currentFileReadType = 0;

    // --- clipping, navigation, history and units ---
    int defaultIntensityClippingLow = 20;
    int defaultIntensityClippingHigh = 32768;
    int defaultRangeClippingNear = 400;
    int defaultRangeClippingFar = 25000;
    double defaultClippingPlanesNear = 0.1;
    double defaultClippingPlanesFar = 1000.0;
    double defaultFlyingSensitivity = 0.02;
    int defaultDebugLevel = 0;
    int defaultHistorySize = 20;
    int defaultBackupSize = 10;
    std::string backupDirectory;
    int defaultIOUnits = 0;
    std::string helpManual;
    std::string qjcExtension;
    std::string qjsExtension;
    std::string xyzimExtension;

    // --- tab "Miscellaneous" ---
    int defaultTargetType = 0;
    int objectInfoInWorldCoords = 1;
    double usefulRange = 25.0;
    int decimalPlaces = 4;
    int coordinateSystem = 0;
    int flightMode = 0;
    double sphereTargetSize = 0.15;
    double flatTargetSize = 0.17;
    int annotationsInDatabase = 0;
    int modelReportsInDatabase = 0;
    int defaultWindowSizeX = 400;
    int defaultWindowSizeY = 400;
    int default2DWindowSizeX = 630;
    int default2DWindowSizeY = 270;
    int default2DWindowZoom = 16;
    int defaultBubbleSizeX = 400;
    int defaultBubbleSizeY = 400;
    int defaultBubbleZoom = 1;
    int defaultShowCoordAxes = 1;
    int globalPointSize = 2;
    int statusAreaFontSize = 10;
    bool useTargetNormalsForPredictions = true;
    bool drawObjectConnectors = true;
    bool exportAsDesigned = true;
    int nameUnnamedTargets = 0;
    int readAutotargetCodes = 1;
    bool structuralFittingVertConstraint = false;
    bool structuralFittingHorizConstraint = false;
    double structuralFittingGatingAngle = 5.0;
    double sizeOfScanSitesInPlan = 2.0;
    double minEdgeLength = 1.0;
    double maxEdgeLength = 18.0;
    std::string annotationFontFamily = "Courier";
    int annotationFontSize = 10;
    int annotationFontWeight = 50;
    int annotationFontItalic = 0;
    std::string lastActiveDiscipline = "Pipework";
    std::string lastDbDriver;
    std::string lastDbUserName;
    std::string lastHostName;
    // The port of the last server connection (-1: the driver's own), and
    // the SQLite file of the last file connection: kept apart from the host.
    int lastDbPort = -1;
    std::string lastDbFile;
    std::string lastPassword;
    int savePasswords = 0;

    // --- lighting ---
    float lightingProps[12] = {0.8f, 0.5f, 0.2f, 0.2f, 0.8f, 0.5f, 0.2f, 0.5f, 0.8f, 0.8f, 0.85f, 0.8f};
    LightSetting lights[8] = {{false, 0.3f}, {true, 0.7f}, {true, 0.7f}, {false, 0.3f},
                              {false, 0.3f}, {true, 0.7f}, {false, 0.3f}, {false, 0.3f}};
    bool lightingShining = true;
    bool lightingShaded = false;

    // --- the ten file kinds: directory, extensions (blank-separated) and
    //     the directory last used ---
    std::string defaultScanDir, defaultScanExt, lastScanDir;
    std::string defaultAscDir, defaultAscExt, lastAscDir;
    std::string defaultSurveyDir, defaultSurveyExt, lastSurveyDir;
    std::string defaultModDir, defaultModExt, lastModDir;
    std::string defaultStandardDir, defaultStandardExt, lastStandardDir;
    std::string defaultPictureDir, defaultPictureExt, lastPictureDir;
    std::string defaultDxfDir, defaultDxfExt, lastDxfDir;
    std::string defaultIgripDir, defaultIgripExt, lastIgripDir;
    std::string defaultStlDir, defaultStlExt, lastStlDir;
    std::string defaultVrmlDir, defaultVrmlExt, lastVrmlDir;

    // --- file-type maps ---
    std::vector<std::string> fileTypeNames;
    std::map<std::string, std::string> fileTypePaths;
    std::map<std::string, std::vector<std::string>> fileTypeExtensions;
    std::map<std::string, std::string> fileTypeStartPaths;

    // --- mask visibility: mask type -> shown ---
    std::map<int, bool> masksOnViewWhenCreated;
    std::map<int, bool> masksOnViewWhenDisplayed;

private:
    void rebuildFileTypeMaps(bool keepStartPaths);
    // Both mask maps at their defaults; keys missing from the document get
    // their defaults, stored ones are kept for readMaskOptions.
    void initialiseMaskOptions();
    double storedVersionStamp() const;
    // Blanks the stored password unless passwords are to be kept.
    void forgetPasswordUnlessKept();
    std::vector<std::string> refusedOnLoad;
};

// The one options object; null until start-up creates it.
extern GlobalVariables* gv;

// One of the ten built-in file kinds: its entry name in the options file,
// its settings rows and its fields in GlobalVariables.
struct FileKind {
    const char* name;
    const char* directoryRow;
    const char* extensionsRow;
    std::string GlobalVariables::*directory;
    std::string GlobalVariables::*extensions;
    std::string GlobalVariables::*lastDirectory;
};

// The ten kinds in their fixed order: Scan, ASCII, Survey, Model, Standard,
// Picture, Plan, IGRIP, STL, VRML.
const std::vector<FileKind>& fileKinds();
// The kind of the given entry name; null for names outside the ten.
const FileKind* findFileKind(const std::string& name);
