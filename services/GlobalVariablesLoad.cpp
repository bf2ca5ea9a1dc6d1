// Start-up load of the options: each key is taken from the file or replaced
// by its table default according to the version stamp of the file.

#include "services/GlobalVariables.h"

#include "services/Messages.h"
#include "services/numbers/OptionFieldRules.h"

#include <cstdlib>
#include <utility>

// Where the help launcher looks for the manual when the options name no
// other folder.
const char* const defaultHelpManualDirectory = "C:\\Program Files\\orv\\help\\";

namespace {

const std::string misc = "Miscellaneous";

// A row is newer than the file when the stamp, truncated and compared as an
// unsigned number, is below the row's version.
bool rowNewerThan(const SettingsKey& row, double stamp)
{
    const unsigned s = static_cast<unsigned>(truncateOptionInt(stamp));
    return s < static_cast<unsigned>(row.version);
}

// One field that the load fills from a key.
struct Binding {
    const char* key;
    int* intField = nullptr;
    double* realField = nullptr;
    bool* boolField = nullptr;
    float* floatField = nullptr;
    std::string* textField = nullptr;
};

Binding bindInt(const char* key, int& f) { Binding b{key}; b.intField = &f; return b; }
Binding bindReal(const char* key, double& f) { Binding b{key}; b.realField = &f; return b; }
Binding bindBool(const char* key, bool& f) { Binding b{key}; b.boolField = &f; return b; }
Binding bindFloat(const char* key, float& f) { Binding b{key}; b.floatField = &f; return b; }
Binding bindText(const char* key, std::string& f) { Binding b{key}; b.textField = &f; return b; }

// Sets the field from a text as the table's defaults are converted.
void assignFromDefault(const Binding& b, const char* text)
{
    if (b.intField)
        *b.intField = std::atoi(text);
    else if (b.realField)
        *b.realField = parseOptionReal(text);
    else if (b.boolField)
        *b.boolField = std::atoi(text) != 0;
    else if (b.floatField)
        *b.floatField = static_cast<float>(parseOptionReal(text));
    else if (b.textField)
        *b.textField = text;
}

// Writes a default under the key in its own type.
void writeDefault(OptionsXmlDocument& doc, const std::string& section, const std::string& key, const Binding& b,
                  const char* text)
{
    if (b.textField)
        doc.writeString(section, key, text);
    else if (b.realField || b.floatField)
        doc.writeReal(section, key, parseOptionReal(text));
    else
        doc.writeInt(section, key, std::atoi(text));
}

// Reads the key into the field; false when the key is absent.
bool readInto(const OptionsXmlDocument& doc, const std::string& section, const std::string& key, const Binding& b)
{
    if (b.textField)
        return doc.readString(section, key, *b.textField);
    if (b.realField)
        return doc.readReal(section, key, *b.realField);
    if (b.floatField) {
        double v = 0;
        if (!doc.readReal(section, key, v))
            return false;
        *b.floatField = static_cast<float>(v);
        return true;
    }
    int v = 0;
    if (!doc.readInt(section, key, v))
        return false;
    if (b.intField)
        *b.intField = v;
    else
        *b.boolField = v != 0;
    return true;
}

// A value of the file that its field in the Global Options window would
// refuse (nan, a negative size, a fraction of a count: written by an older
// version or by hand) is not taken: the option keeps its default, and the
// status line and the run log say so. One the field takes is the number the
// field reads of it. False when the default is to be used.
bool storedValueTaken(const OptionsXmlDocument& doc, const std::string& key, const Binding& b,
                      const char* defaultText, std::vector<std::string>& refused)
{
    std::string stored;
    if (!optionFieldRule(key) || !doc.readString(misc, key, stored))
        return true;
    double value = 0.0;
    const std::string refusal = readStoredOption(key, stored, &value);
    if (refusal.empty()) {
        if (b.intField)
            *b.intField = static_cast<int>(value);
        else if (b.realField)
            *b.realField = value;
        else if (b.floatField)
            *b.floatField = static_cast<float>(value);
        return true;
    }
    // Said now (start-up has no run log or status line yet, and a unit
    // test reads it here), and kept to be said again once they exist.
    refused.push_back("In the options file, " + refusal + " The default, " + std::string(defaultText) + ", is used.");
    showStatusMessage(refused.back().c_str());
    return false;
}

} // namespace

double GlobalVariables::storedVersionStamp() const
{
    double stamp = 0.0;
    options->readReal(misc, "savedBy", stamp);
    return stamp;
}

void GlobalVariables::loadOptions()
{
    OptionsXmlDocument& doc = *options;
    refusedOnLoad.clear();

    // 1. The stamp; a file without one counts as written by the oldest
    //    version that knew these keys.
    double stamp = 0.0;
    if (!doc.readReal(misc, "savedBy", stamp)) {
        stamp = baseSettingsVersion;
        doc.writeReal(misc, "savedBy", stamp);
    }

    // 2. Mask visibility.
    readMaskOptions();

    // 3. The ten file kinds.
    for (const char* name : {"Scan", "ASCII", "Model", "Survey", "Standard", "Picture", "Plan", "IGRIP", "STL", "VRML"}) {
        const FileKind* kind = findFileKind(name);
        loadFileTypeEntry(name, "./", this->*(kind->directory), this->*(kind->extensions));
    }

    // 4. Backup directory.
    backupDirectory = doc.readHistoryString("backupDirectory");
    if (backupDirectory.empty())
        backupDirectory = "./";

    // 5. File-type maps from tab "Files".
    rebuildFileTypeMaps(true);

    // 6. Clipping and flying: stored under their own names; a missing key
    //    keeps the constructor's value.
    const struct {
        const char* fileKey;
        const char* row;
        Binding field;
    } clipping[] = {
        {"defaultIntensityClippingLow", "DefaultIntLow", bindInt("", defaultIntensityClippingLow)},
        {"defaultIntensityClippingHigh", "DefaultIntHi", bindInt("", defaultIntensityClippingHigh)},
        {"defaultRangeClippingNear", "DefaultRangeLow", bindInt("", defaultRangeClippingNear)},
        {"defaultRangeClippingFar", "DefaultRangeHi", bindInt("", defaultRangeClippingFar)},
        {"defaultClippingPlanesNear", "DefaultClippingNear", bindReal("", defaultClippingPlanesNear)},
        {"defaultClippingPlanesFar", "DefaultClippingFar", bindReal("", defaultClippingPlanesFar)},
        {"defaultFlyingSensitivity", "DefaultFlyingSensitivity", bindReal("", defaultFlyingSensitivity)},
    };
    for (const auto& c : clipping) {
        const SettingsKey* row = findSettingsKey(c.row);
        if (rowNewerThan(*row, stamp)) {
            assignFromDefault(c.field, row->defaultText);
            writeDefault(doc, misc, c.fileKey, c.field, row->defaultText);
        } else if (readInto(doc, misc, c.fileKey, c.field)
                   && !storedValueTaken(doc, c.fileKey, c.field, row->defaultText, refusedOnLoad)) {
            assignFromDefault(c.field, row->defaultText);
            writeDefault(doc, misc, c.fileKey, c.field, row->defaultText);
        }
    }

    // 7. Keys read as they are, without a row.
    doc.readInt("History", "defaultDebugLevel", defaultDebugLevel);
    doc.readInt("History", "defaultHistorySize", defaultHistorySize);
    doc.readInt("History", "defaultBackupSize", defaultBackupSize);
    int units = 0;
    if (doc.readInt(misc, "defaultIOUnits", units) && units >= 0 && units <= 2)
        defaultIOUnits = units;

    // 8. Keys whose row decides between the stored value and the default.
    std::vector<Binding> byRow = {
        bindInt("DefaultTargetType", defaultTargetType),
        bindInt("ObjectInfoInWorldCoords", objectInfoInWorldCoords),
        bindReal("UsefulRange", usefulRange),
        bindInt("DecimalPlaces", decimalPlaces),
        bindInt("CoordinateSystem", coordinateSystem),
        bindInt("FlightMode", flightMode),
        bindReal("SphereTargetSize", sphereTargetSize),
        bindReal("FlatTargetSize", flatTargetSize),
        bindInt("AnnotationsInDatabase", annotationsInDatabase),
        bindInt("ModelReportsInDatabase", modelReportsInDatabase),
        bindInt("DefaultWindowSizeX", defaultWindowSizeX),
        bindInt("DefaultWindowSizeY", defaultWindowSizeY),
        bindText("LastDbDriver", lastDbDriver),
        bindText("LastDbUserName", lastDbUserName),
        bindText("LastHostName", lastHostName),
        bindInt("LastDbPort", lastDbPort),
        bindText("LastDbFile", lastDbFile),
        bindText("LastPassword", lastPassword),
        bindInt("SavePasswords", savePasswords),
        bindInt("StatusAreaFontSize", statusAreaFontSize),
        bindInt("GlobalPointSize", globalPointSize),
        bindBool("UseTargetNormalsForPredictions", useTargetNormalsForPredictions),
        bindBool("DrawObjectConnectors", drawObjectConnectors),
        bindBool("ExportAsDesigned", exportAsDesigned),
        bindInt("Default2DWindowSizeX", default2DWindowSizeX),
        bindInt("Default2DWindowSizeY", default2DWindowSizeY),
        bindInt("Default2DWindowZoom", default2DWindowZoom),
        bindText("AnnotationFontFamily", annotationFontFamily),
        bindInt("AnnotationFontSize", annotationFontSize),
        bindInt("AnnotationFontWeight", annotationFontWeight),
        bindInt("AnnotationFontItalic", annotationFontItalic),
        bindBool("StructuralFittingVertConstraint", structuralFittingVertConstraint),
        bindBool("StructuralFittingHorizConstraint", structuralFittingHorizConstraint),
        bindReal("StructuralFittingGatingAngle", structuralFittingGatingAngle),
        bindReal("SizeOfScanSitesInPlan", sizeOfScanSitesInPlan),
    };
    const char* const props[12] = {
        "LightingPropsRed0",   "LightingPropsRed1",   "LightingPropsRed2",  "LightingPropsGreen0",
        "LightingPropsGreen1", "LightingPropsGreen2", "LightingPropsBlue0", "LightingPropsBlue1",
        "LightingPropsBlue2",  "LightingPropsGrey0",  "LightingPropsGrey1", "LightingPropsGrey2",
    };
    for (int i = 0; i < 12; ++i)
        byRow.push_back(bindFloat(props[i], lightingProps[i]));
    const char* const lightOn[8] = {"LightOn0", "LightOn1", "LightOn2", "LightOn3",
                                    "LightOn4", "LightOn5", "LightOn6", "LightOn7"};
    const char* const lightIntensity[8] = {"LightIntensity0", "LightIntensity1", "LightIntensity2",
                                           "LightIntensity3", "LightIntensity4", "LightIntensity5",
                                           "LightIntensity6", "LightIntensity7"};
    for (int i = 0; i < 8; ++i) {
        byRow.push_back(bindBool(lightOn[i], lights[i].on));
        byRow.push_back(bindFloat(lightIntensity[i], lights[i].intensity));
    }
    for (Binding b : {bindBool("LightingShining", lightingShining), bindBool("LightingShaded", lightingShaded),
                      bindReal("MinEdgeLength", minEdgeLength), bindReal("MaxEdgeLength", maxEdgeLength),
                      bindInt("DefaultBubbleSizeX", defaultBubbleSizeX),
                      bindInt("DefaultBubbleSizeY", defaultBubbleSizeY),
                      bindInt("DefaultBubbleZoom", defaultBubbleZoom),
                      bindInt("DefaultShowCoordAxes", defaultShowCoordAxes),
                      bindInt("NameUnnamedTargets", nameUnnamedTargets),
                      bindInt("ReadAutotargetCodes", readAutotargetCodes),
                      bindText("LastActiveDiscipline", lastActiveDiscipline)})
        byRow.push_back(b);

    for (const Binding& b : byRow) {
        const SettingsKey* row = findSettingsKey(b.key);
        if (!rowNewerThan(*row, stamp) && readInto(doc, misc, b.key, b)
            && storedValueTaken(doc, b.key, b, row->defaultText, refusedOnLoad))
            continue;
        assignFromDefault(b, row->defaultText);
        writeDefault(doc, misc, b.key, b, row->defaultText);
    }

    // 9. These two start every session the same way, whatever is stored.
    nameUnnamedTargets = 0;
    readAutotargetCodes = 1;
    forgetPasswordUnlessKept();

    // 10.
    qjcExtension = "qjc";
    qjsExtension = "qjs";
    xyzimExtension = "XYZim";

    // 11.
    helpManual = doc.getHelpManual();
    if (helpManual.empty())
        helpManual = defaultHelpManualDirectory;

    // 12. Every kind starts its file dialogs in its own directory.
    for (const FileKind& kind : fileKinds())
        this->*(kind.lastDirectory) = this->*(kind.directory);

    // 13. The stamp is left as it was.
    doc.save(false);
}

std::vector<std::string> GlobalVariables::takeRefusedOnLoad()
{
    return std::exchange(refusedOnLoad, {});
}
