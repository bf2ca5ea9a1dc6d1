/*
 * Keeps the program's options in two forms, plain fields and an options document, and moves values
 * between them. The constructor finds the home folder, opens the document there, sets the fields
 * from the settings table and reads the file types. The single-option setters change only the
 * document, while writeOptionsToDocument copies the fields over it. So a caller that changes an
 * option through a setter must also set its field, or the next bulk write puts the old value back.
 * Nothing reaches the disk until the document is saved.
 */
#include "services/GlobalVariables.h"

#include "platform/UserHome.h"

#include <cstdlib>
#include <cstring>

bool homeFromEnvironment = false;
GlobalVariables* gv = nullptr;
const char* const optionsFileName = ".orvXmlOptions";

namespace {

// The row's default is text and atoi reads its leading whole number: "25" gives 25, "2.7" gives 2,
// and text without a number gives 0.
int defaultInt(const char* row)
{
    return std::atoi(settingsDefault(row));
}

double defaultReal(const char* row)
{
    return parseOptionReal(settingsDefault(row));
}

// The home folder with a trailing "/". HOME wins when it is set; otherwise
// the user's own home folder, never a folder relative to wherever the
// program happens to be started.
std::string homeWithSeparator()
{
    // Cleared at each lookup, so that the flag tells of the latest one even if HOME has been unset
    // since the one before.
    homeFromEnvironment = false;
    std::string home;
    // The variable's bytes are the folder's name as the file system has it.
    const char* variable = std::getenv("HOME");
    // An empty HOME counts as unset. Taken as it stands, it would get the separator below and
    // become "/", the root of the file system.
    if (variable && variable[0] != '\0') {
        home = variable;
        homeFromEnvironment = true;
    } else {
        home = orv::platform::userHomeFolder();
    }
    // The empty test must come first, since back() on an empty string is undefined. "/home/u"
    // becomes "/home/u/", and a name that already ends in either kind of slash stays as it is.
    // Callers rely on this ending when they append the file name directly.
    if (home.empty() || (home.back() != '/' && home.back() != '\\'))
        home += '/';
    return home;
}

} // namespace

void getHomeDirectory(std::string& dir)
{
    dir = homeWithSeparator();
}

void getOptionsDirectory(std::string& dir)
{
    dir = homeWithSeparator();
}

bool copyOptionsDirectory(char* buffer, std::size_t size)
{
    // Without room for even the terminator nothing is written. This also keeps size - 1 below from
    // wrapping round to a huge count when size is 0.
    if (!buffer || size == 0)
        return false;
    std::string dir;
    getOptionsDirectory(dir);
    // One byte is kept back for the terminator. For "/home/u/" (8 characters) a buffer of 9 takes
    // it whole and the answer is true; a buffer of 8 gets "/home/u" and the answer is false.
    const std::size_t n = dir.size() < size ? dir.size() : size - 1;
    std::memcpy(buffer, dir.data(), n);
    buffer[n] = '\0';
    return n == dir.size();
}

// The document must exist before the mask options and file types are set up, as both work on it.
// Apart from the file types, stored values are not copied into the option fields here: those hold
// their defaults when the constructor ends.
GlobalVariables::GlobalVariables()
{
    std::string dir;
    getOptionsDirectory(dir);
    options = std::make_unique<OptionsXmlDocument>(dir + optionsFileName);
    settingsTable = settingsKeys;
    resetFileTypes();
    applyDefaults();
    defaultHistorySize = 20;
    defaultBackupSize = 10;
    backupDirectory = settingsDefault("DefaultBckDir");
    initialiseMaskOptions();
    fileTypeNames = options->getFileTypeNames();
    for (const std::string& name : fileTypeNames) {
        // Declared inside the loop so that each type starts empty. An entry that leaves one of
        // them unset then cannot inherit the path or extensions of the type before it.
        std::string path;
        std::vector<std::string> extensions;
        bool editable = false;
        options->readFileType(name, path, extensions, editable);
        fileTypePaths[name] = path;
        fileTypeExtensions[name] = extensions;
        fileTypeStartPaths[name] = path;
    }
}

GlobalVariables::~GlobalVariables() = default;

// Like hasUnsavedChanges, this copes with there being no document. The setters below do not and
// need one.
std::string GlobalVariables::optionsFileProblem() const
{
    return options ? options->problem() : std::string();
}

bool GlobalVariables::setOptionReal(const std::string& section, const std::string& key, double value)
{
    options->writeReal(section, key, value);
    return true;
}

// What readReal answers is not passed on, so true does not mean that the key was found.
bool GlobalVariables::getOptionReal(const std::string& section, const std::string& key, double& value)
{
    options->readReal(section, key, value);
    return true;
}

bool GlobalVariables::setOptionInt(const std::string& section, const std::string& key, int value)
{
    options->writeInt(section, key, value);
    // Switching password keeping off blanks the stored password in the same step, whatever section
    // was passed in. The fields savePasswords and lastPassword are left as they are.
    if (key == "SavePasswords" && value == 0)
        options->writeString("Miscellaneous", "LastPassword", "");
    return true;
}

bool GlobalVariables::setOptionString(const std::string& section, const std::string& key, const std::string& value)
{
    // The test looks at the field savePasswords, not at the stored "SavePasswords" key, so the
    // field must be set before a password is handed in.
    if (key == "LastPassword" && !savePasswords)
        return options->writeString(section, key, std::string());
    return options->writeString(section, key, value);
}

// The key is ignored, because the document has a call of its own for the backup directory.
bool GlobalVariables::setBackupDirectory(const std::string&, const std::string& value)
{
    options->setBackupDirectory(value);
    return true;
}

void GlobalVariables::saveOptions(bool stampVersion)
{
    options->save(stampVersion);
}

bool GlobalVariables::hasUnsavedChanges() const
{
    return options && options->isModified();
}

void GlobalVariables::forgetPasswordUnlessKept()
{
    if (savePasswords)
        return;
    lastPassword.clear();
    std::string stored;
    // Written only when a password is really stored, so that a document without one is left
    // untouched.
    if (options->readString("Miscellaneous", "LastPassword", stored) && !stored.empty())
        options->writeString("Miscellaneous", "LastPassword", std::string());
}

// Sets fields only; the document keeps what it holds. The history sizes, backup directory and
// lighting have reset methods of their own, and fields not named here, such as the annotation font
// and the last database connection, keep their values.
void GlobalVariables::applyDefaults()
{
    defaultRangeClippingNear = defaultInt("DefaultRangeLow");
    defaultRangeClippingFar = defaultInt("DefaultRangeHi");
    defaultIntensityClippingLow = defaultInt("DefaultIntLow");
    defaultIntensityClippingHigh = defaultInt("DefaultIntHi");
    defaultClippingPlanesNear = defaultReal("DefaultClippingNear");
    defaultClippingPlanesFar = defaultReal("DefaultClippingFar");
    defaultFlyingSensitivity = defaultReal("DefaultFlyingSensitivity");
    defaultTargetType = defaultInt("DefaultTargetType");
    objectInfoInWorldCoords = defaultInt("ObjectInfoInWorldCoords");
    flightMode = defaultInt("FlightMode");
    sphereTargetSize = defaultReal("SphereTargetSize");
    flatTargetSize = defaultReal("FlatTargetSize");
    // Switches are numbers in the settings table: 0 is off and any other number is on.
    useTargetNormalsForPredictions = defaultInt("UseTargetNormalsForPredictions") != 0;
    drawObjectConnectors = defaultInt("DrawObjectConnectors") != 0;
    exportAsDesigned = defaultInt("ExportAsDesigned") != 0;
    usefulRange = defaultReal("UsefulRange");
    defaultIOUnits = 0;
    decimalPlaces = defaultInt("DecimalPlaces");
    annotationsInDatabase = defaultInt("AnnotationsInDatabase");
    modelReportsInDatabase = defaultInt("ModelReportsInDatabase");
    defaultWindowSizeX = defaultInt("DefaultWindowSizeX");
    defaultWindowSizeY = defaultInt("DefaultWindowSizeY");
    defaultBubbleSizeX = defaultInt("DefaultBubbleSizeX");
    defaultBubbleSizeY = defaultInt("DefaultBubbleSizeY");
    defaultBubbleZoom = defaultInt("DefaultBubbleZoom");
    default2DWindowSizeX = defaultInt("Default2DWindowSizeX");
    default2DWindowSizeY = defaultInt("Default2DWindowSizeY");
    default2DWindowZoom = defaultInt("Default2DWindowZoom");
    globalPointSize = defaultInt("GlobalPointSize");
    sizeOfScanSitesInPlan = defaultReal("SizeOfScanSitesInPlan");
    defaultShowCoordAxes = defaultInt("DefaultShowCoordAxes");
    savePasswords = defaultInt("SavePasswords");
    statusAreaFontSize = defaultInt("StatusAreaFontSize");
}

// The constructor sets the same three values itself, so a changed default must be changed in both
// places.
void GlobalVariables::resetHistoryDefaults()
{
    defaultHistorySize = 20;
    defaultBackupSize = 10;
    backupDirectory = settingsDefault("DefaultBckDir");
}

namespace {
// The order is that of the elements of lightingProps: red at 0 to 2, green at 3 to 5, blue at 6 to
// 8, grey at 9 to 11. Element 4, for example, goes with "LightingPropsGreen1". Resetting and
// saving both pair them by index, so reordering the list would swap colours in files already
// saved.
const char* const lightingPropKeys[12] = {
    "LightingPropsRed0",   "LightingPropsRed1",   "LightingPropsRed2",  "LightingPropsGreen0",
    "LightingPropsGreen1", "LightingPropsGreen2", "LightingPropsBlue0", "LightingPropsBlue1",
    "LightingPropsBlue2",  "LightingPropsGrey0",  "LightingPropsGrey1", "LightingPropsGrey2",
};

// Holds for a single digit only: index 3 gives "LightOn3", but 10 would give "LightOn:". The eight
// lights use 0 to 7.
std::string lightKey(const char* stem, int index)
{
    return std::string(stem) + char('0' + index);
}
} // namespace

void GlobalVariables::resetLightingDefaults()
{
    for (int i = 0; i < 12; ++i)
        lightingProps[i] = static_cast<float>(defaultReal(lightingPropKeys[i]));
    for (int i = 0; i < 8; ++i) {
        // The string made by lightKey lives until the end of the whole expression, so its c_str()
        // stays valid during the call.
        lights[i].on = defaultInt(lightKey("LightOn", i).c_str()) != 0;
        lights[i].intensity = static_cast<float>(defaultReal(lightKey("LightIntensity", i).c_str()));
    }
    lightingShining = defaultInt("LightingShining") != 0;
    lightingShaded = defaultInt("LightingShaded") != 0;
}

// The only place here that copies the lighting fields to the document; writeOptionsToDocument
// leaves them out. The save writes the whole document, so other changes waiting in it reach the
// file as well.
void GlobalVariables::saveLighting()
{
    const std::string misc = "Miscellaneous";
    for (int i = 0; i < 12; ++i)
        options->writeReal(misc, lightingPropKeys[i], lightingProps[i]);
    for (int i = 0; i < 8; ++i) {
        options->writeInt(misc, lightKey("LightOn", i), lights[i].on ? 1 : 0);
        options->writeReal(misc, lightKey("LightIntensity", i), lights[i].intensity);
    }
    options->writeInt(misc, "LightingShining", lightingShining ? 1 : 0);
    options->writeInt(misc, "LightingShaded", lightingShaded ? 1 : 0);
    options->save(true);
}

void GlobalVariables::writeAllOptions()
{
    std::string home;
    getHomeDirectory(home);
    // The folder is looked up afresh, so a HOME changed since start-up moves the file. The
    // document keeps the new name for later saves.
    options->setFileName(home + optionsFileName);
    writeOptionsToDocument();
    options->save(true);
}

void GlobalVariables::writeOptionsToDocument()
{
    // Reaches a kind's two fields through the member pointers in its table entry. The entry is
    // used without a null test, so each name passed must be one of the ten built-in kinds.
    auto writeKind = [this](const char* name) {
        const FileKind* kind = findFileKind(name);
        options->writeFileTypeText(name, this->*(kind->directory), this->*(kind->extensions), false);
    };
    for (const char* name : {"Scan", "ASCII", "Model", "Survey"})
        writeKind(name);
    options->setBackupDirectory(backupDirectory);
    writeKind("Standard");

    const std::string misc = "Miscellaneous";
    // The stored key need not match the settings row that gives the default: this field takes its
    // default from "DefaultIntLow" but is stored as "defaultIntensityClippingLow". Renaming a key
    // here would leave values in existing files under the old name.
    options->writeInt(misc, "defaultIntensityClippingLow", defaultIntensityClippingLow);
    options->writeInt(misc, "defaultIntensityClippingHigh", defaultIntensityClippingHigh);
    options->writeInt(misc, "defaultRangeClippingNear", defaultRangeClippingNear);
    options->writeInt(misc, "defaultRangeClippingFar", defaultRangeClippingFar);
    options->writeReal(misc, "defaultClippingPlanesNear", defaultClippingPlanesNear);
    options->writeReal(misc, "defaultClippingPlanesFar", defaultClippingPlanesFar);
    options->writeReal(misc, "defaultFlyingSensitivity", defaultFlyingSensitivity);
    options->writeInt(misc, "DefaultTargetType", defaultTargetType);
    options->writeInt(misc, "ObjectInfoInWorldCoords", objectInfoInWorldCoords);
    options->writeReal(misc, "UsefulRange", usefulRange);
    options->writeInt(misc, "FlightMode", flightMode);
    options->writeReal(misc, "SphereTargetSize", sphereTargetSize);
    options->writeReal(misc, "FlatTargetSize", flatTargetSize);
    options->writeInt(misc, "AnnotationsInDatabase", annotationsInDatabase);
    options->writeInt(misc, "ModelReportsInDatabase", modelReportsInDatabase);
    options->writeInt(misc, "DefaultWindowSizeX", defaultWindowSizeX);
    options->writeInt(misc, "DefaultWindowSizeY", defaultWindowSizeY);
    options->writeInt(misc, "DecimalPlaces", decimalPlaces);
    options->writeString(misc, "LastDbDriver", lastDbDriver);
    options->writeString(misc, "LastDbUserName", lastDbUserName);
    options->writeString(misc, "LastHostName", lastHostName);
    options->writeInt(misc, "LastDbPort", lastDbPort);
    options->writeString(misc, "LastDbFile", lastDbFile);
    // The password reaches the file only when the user asked for it.
    options->writeString(misc, "LastPassword", savePasswords ? lastPassword : std::string());
    options->writeInt(misc, "SavePasswords", savePasswords);
    options->writeInt(misc, "StatusAreaFontSize", statusAreaFontSize);
    options->writeInt(misc, "GlobalPointSize", globalPointSize);
    options->writeInt(misc, "Default2DWindowSizeX", default2DWindowSizeX);
    options->writeInt(misc, "Default2DWindowSizeY", default2DWindowSizeY);
    options->writeInt(misc, "Default2DWindowZoom", default2DWindowZoom);

    // The level is stored unsigned, so a negative one would wrap to a very large number.
    options->writeUnsigned("History", "defaultDebugLevel", static_cast<unsigned>(defaultDebugLevel));
    options->writeInt("History", "defaultHistorySize", defaultHistorySize);
    options->writeInt("History", "defaultBackupSize", defaultBackupSize);

    options->writeInt(misc, "UseTargetNormalsForPredictions", useTargetNormalsForPredictions ? 1 : 0);
    options->writeInt(misc, "DrawObjectConnectors", drawObjectConnectors ? 1 : 0);
    options->writeString(misc, "AnnotationFontFamily", annotationFontFamily);
    options->writeInt(misc, "AnnotationFontSize", annotationFontSize);
    options->writeInt(misc, "AnnotationFontWeight", annotationFontWeight);
    options->writeInt(misc, "AnnotationFontItalic", annotationFontItalic);
    options->writeInt(misc, "StructuralFittingVertConstraint", structuralFittingVertConstraint ? 1 : 0);
    options->writeInt(misc, "StructuralFittingHorizConstraint", structuralFittingHorizConstraint ? 1 : 0);
    options->writeReal(misc, "StructuralFittingGatingAngle", structuralFittingGatingAngle);
    options->writeReal(misc, "SizeOfScanSitesInPlan", sizeOfScanSitesInPlan);
    options->writeInt(misc, "DefaultBubbleSizeX", defaultBubbleSizeX);
    options->writeInt(misc, "DefaultBubbleSizeY", defaultBubbleSizeY);
    options->writeInt(misc, "DefaultBubbleZoom", defaultBubbleZoom);
    options->writeInt(misc, "DefaultShowCoordAxes", defaultShowCoordAxes);
    options->writeInt(misc, "NameUnnamedTargets", nameUnnamedTargets);
    options->writeInt(misc, "ReadAutotargetCodes", readAutotargetCodes);
    options->writeString(misc, "LastActiveDiscipline", lastActiveDiscipline);
    options->writeInt(misc, "ExportAsDesigned", exportAsDesigned ? 1 : 0);

    for (const char* name : {"Picture", "Plan", "IGRIP", "STL", "VRML"})
        writeKind(name);
    options->writeInt(misc, "defaultIOUnits", defaultIOUnits);
    options->setHelpManual(helpManual);
}
