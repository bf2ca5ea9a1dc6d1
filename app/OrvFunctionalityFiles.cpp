// The file protocol of the command object: a file command announces the kind
// of file its dialog chooses, and every chosen file is then handled by that
// kind. Also the option data the file dialogs read.
#include "app/OrvFunctionality.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "platform/Paths.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "view3d/ThreeDrawClass.h"

#include <QFileInfo>
#include <QString>

namespace {

// Menu file sub-code (codeC of codeA 1, codeB 1) -> pending file kind.
const struct {
    int subCode;
    int kind;
} fileKindsBySubCode[] = {
    { 1, 2 },
    { 2, 1 },
    { 3, 3 },
    { 4, 4 },
    { 5, 30 },
    { 6, 25 },
    { 7, 41 },
    { 14, 32 },
    { 15, 33 },
    { 16, 37 },
    { 101, 13 },
    { 102, 11 },
    { 103, 10 },
    { 104, 12 },
    { 105, 14 },
    { 106, 21 },
    { 107, 22 },
    { 109, 26 },
    { 110, 27 },
    { 111, 31 },
    { 112, 34 },
    { 113, 35 },
    { 114, 36 },
    { 115, 38 },
    { 116, 39 },
    { 117, 40 },
    { 118, 42 },
    // The DDP, MicroStation macro and PDMS exports have no writer; their
    // dialogs still announce a kind of their own, so that a chosen name never
    // reaches the writer of whatever kind an earlier command left pending.
    { 119, 43 },
    { 120, 44 },
    { 121, 45 },
};

// Where a kind remembers the folder of its last file: a field of the options
// object, or none.
using Folder = std::string GlobalVariables::*;
constexpr Folder NoFolder = nullptr;
constexpr Folder Scan = &GlobalVariables::lastScanDir;
constexpr Folder Ascii = &GlobalVariables::lastAscDir;
constexpr Folder Model = &GlobalVariables::lastModDir;
constexpr Folder Picture = &GlobalVariables::lastPictureDir;
constexpr Folder Plan = &GlobalVariables::lastDxfDir;
constexpr Folder Survey = &GlobalVariables::lastSurveyDir;
constexpr Folder Igrip = &GlobalVariables::lastIgripDir;
constexpr Folder Stl = &GlobalVariables::lastStlDir;
constexpr Folder Vrml = &GlobalVariables::lastVrmlDir;

// What a kind does with a chosen file.
enum class Act { Nothing, Action, ScanByExtension, ModelByExtension };

struct FileKindEntry {
    int kind;
    const char* traceName; // null: no trace line
    Folder folder;
    Act act;
    FileAction action; // read only with Act::Action
};

const FileKindEntry fileKindTable[] = {
    { 1, "GV_ASCII_OPEN", Ascii, Act::Action, FileAction::ReadAsciiScan },
    { 2, "GV_XYZIM_OPEN", Scan, Act::ScanByExtension, FileAction::ReadXYZim },
    { 3, nullptr, Model, Act::ModelByExtension, FileAction::OpenModelReport },
    { 4, "GV_GIF_OPEN", Picture, Act::Action, FileAction::ReadPicture },
    { 5, "GV_IGES_IMPORT", NoFolder, Act::Nothing, FileAction::ReadXYZim },
    { 9, "GV_POINTS_OPEN", NoFolder, Act::Nothing, FileAction::ReadXYZim },
    { 10, "GV_ASCII_SAVE", Ascii, Act::Action, FileAction::SaveAscii },
    { 11, "GV_XYZIM_SAVE", Scan, Act::Action, FileAction::SaveXYZim },
    { 12, "GV_PTX_SAVE", Ascii, Act::Action, FileAction::ExportPtx },
    { 13, "GV_MODEL_SAVE", Model, Act::Action, FileAction::SaveModel },
    { 14, "GV_ASCII_OPEN", Ascii, Act::Action, FileAction::ReadPtxScan },
    { 15, "GV_PARTIAL_XYZIM_SAVE", Scan, Act::Action, FileAction::SaveXYZim },
    { 20, "GV_SAT_OPEN", Model, Act::Nothing, FileAction::ReadXYZim },
    { 21, "GV_SAT_EXPORT", Model, Act::Nothing, FileAction::ReadXYZim },
    { 22, "GV_IGRIP_EXPORT", Igrip, Act::Action, FileAction::ExportIgrip },
    { 23, "GV_MASK_READ", NoFolder, Act::Nothing, FileAction::ReadXYZim },
    { 24, "GV_MASK_SAVE", NoFolder, Act::Nothing, FileAction::ReadXYZim },
    { 25, "GV_IDX_OPEN", Survey, Act::Action, FileAction::ReadPointsAsSurvey },
    { 26, nullptr, NoFolder, Act::Action, FileAction::ExportScanPicture },
    { 27, "GV_STL_EXPORT", Stl, Act::Action, FileAction::ExportStlVrml },
    { 28, "GV_XYZIM_UPDATEMASK", NoFolder, Act::Nothing, FileAction::ReadXYZim },
    { 30, "GV_DXF_OPEN", Plan, Act::Action, FileAction::ReadDxf },
    { 31, "GV_VRML_EXPORT", Vrml, Act::Action, FileAction::ExportStlVrml },
    { 32, nullptr, NoFolder, Act::Nothing, FileAction::ReadXYZim },
    { 33, nullptr, NoFolder, Act::Nothing, FileAction::ReadXYZim },
    { 34, nullptr, Scan, Act::Action, FileAction::SaveQjc },
    { 35, "GV_LAYER_EXPORT", NoFolder, Act::Nothing, FileAction::ReadXYZim },
    { 36, "GV_TGTCAL_EXPORT", NoFolder, Act::Action, FileAction::ExportTargetCalibration },
    { 37, "GV_TGTCAL_OPEN", NoFolder, Act::Action, FileAction::ImportTargetCalibration },
    { 38, "GV_MODELINFO_EXPORT", NoFolder, Act::Action, FileAction::ExportModelInfo },
    { 39, "GV_XML_IMPORT", Model, Act::Action, FileAction::OpenModelReport },
    { 40, "GV_OBJ_IMPORT", Survey, Act::Action, FileAction::ReadObjects },
    { 41, "GV_KPOINTS_OPEN", Ascii, Act::Action, FileAction::ReadKPoints },
    { 42, "GV_SIMPLE_SAVE", Ascii, Act::Action, FileAction::SimpleSave },
    { 43, "GV_DDP_EXPORT", NoFolder, Act::Nothing, FileAction::ReadXYZim },
    { 44, "GV_MACRO_EXPORT", NoFolder, Act::Nothing, FileAction::ReadXYZim },
    { 45, "GV_PDMS_EXPORT", NoFolder, Act::Nothing, FileAction::ReadXYZim },
};

void rememberFolder(Folder folder, const std::string& dir)
{
    if (gv && folder)
        gv->*folder = dir;
}

// The scan loader of a name in the scan dialog, by the name's extension in
// any letter case: "A.QJC" opens, while a folder called "x.xyz" does not
// make a QJC file an XYZim scan.
bool scanActionByExtension(const std::string& name, FileAction& action)
{
    const std::string file = getFileName(name);
    if (endsWithNoCase(file, ".xyzim") || endsWithNoCase(file, ".xyz"))
        action = FileAction::ReadXYZim;
    else if (endsWithNoCase(file, ".qjc"))
        action = FileAction::ReadScannerScanWithTargets;
    else if (endsWithNoCase(file, ".qjs"))
        action = FileAction::ReadScannerScan;
    else
        return false;
    return true;
}

} // namespace

bool exportHasWriter(int subCode)
{
    for (const auto& announced : fileKindsBySubCode)
        if (announced.subCode == subCode)
            for (const auto& entry : fileKindTable)
                if (entry.kind == announced.kind)
                    return entry.act != Act::Nothing;
    return false;
}

int OrvFunctionality::setFileOperation(unionType, int codeB, int codeC, int codeD)
{
    if (codeB == 1) {
        for (const auto& entry : fileKindsBySubCode)
            if (entry.subCode == codeC) {
                if (gv)
                    gv->currentFileReadType = entry.kind;
                return gv ? 0 : 1;
            }
        return 1;
    }
    if (codeB == 2) {
        pendingExportArgs[0] = codeC;
        pendingExportArgs[1] = codeD;
        return 0;
    }
    return 1;
}

int OrvFunctionality::fileSelect(std::string, std::string fileName)
{
    const std::string name = orv::platform::toForwardSlashes(fileName);
    const std::string dir = getDirectory(name);
    const int kind = gv ? gv->currentFileReadType : 0;

    const FileKindEntry* entry = nullptr;
    for (const auto& candidate : fileKindTable)
        if (candidate.kind == kind)
            entry = &candidate;
    if (!entry) {
        logStream() << "fileSelect() ==> UNKNOWN gv->currentFileReadType !!" << std::endl;
        return 1;
    }
    if (entry->traceName && mainWindowDebug)
        writeTrace("OrvFunctionality::fileSelect", entry->traceName);
    // The next dialog of the kind starts in the folder of this file only
    // where the name leads somewhere: a file read is there, a file written
    // has its folder. A name that led nowhere (a report that was not there,
    // a folder mistyped) leaves the folder of the last good one.
    const bool reads = isReadingAction(entry->action);
    const auto leadsSomewhere = [&name, reads] {
        const QFileInfo file(QString::fromStdString(name));
        return reads ? file.isFile() : QFileInfo(file.absolutePath()).isDir();
    };
    const auto remember = [&] {
        rememberFolder(entry->folder, dir);
        // A model report opened or saved by any of its commands makes its
        // folder the last model folder of them all: File > Open > Model and
        // File > Import > Model Report both start there next.
        if ((kind == 3 || kind == 13 || kind == 39) && gv)
            gv->setFileTypeStartPath("Model Report", dir); // kept by type name, not in a field
    };
    const bool remembered = leadsSomewhere();
    if (remembered)
        remember();

    FileAction action = entry->action;
    switch (entry->act) {
    case Act::Nothing:
        return 0;
    case Act::ScanByExtension:
        if (!scanActionByExtension(name, action)) {
            messageFunction(
                formatMessage("Cannot open %s:\nit is not a scan file (.qjc, .qjs, .XYZim or .xyz).", name.c_str()),
                MessageError);
            return 1;
        }
        break;
    case Act::ModelByExtension:
        // A model report opens as the import does; no other model file has
        // a reader, which the user is told rather than left waiting.
        if (!endsWithNoCase(getFileName(name), "." + modelReportExtension())) {
            messageFunction(formatMessage("Cannot open %s:\nonly model reports (.%s) open as models.", name.c_str(),
                                modelReportExtension().c_str()),
                MessageError);
            return 1;
        }
        break;
    case Act::Action:
        break;
    }
    if (FileActionHandler handler = fileActionHandler()) {
        const int result = handler(*this, action, name);
        // A save that made the file's folder.
        if (!remembered && !reads && leadsSomewhere())
            remember();
        return result;
    }
    return reportUnhandledFile(action, name);
}

int OrvFunctionality::reportUnhandledFile(FileAction action, const std::string& name)
{
    // Say so rather than leave the user waiting for a file that never
    // opens, or believing one was written.
    if (isReadingAction(action))
        messageFunction(formatMessage("Cannot open %s:\nno reader for this kind of file is installed.", name.c_str()),
            MessageError);
    else
        messageFunction(statusMessageTable[0].text, MessageError);
    return 1;
}

int OrvFunctionality::addNewModel()
{
    if (mainWindowDebug)
        logStream() << "int OrvFunctionality::addNewModel()" << std::endl;
    return 0;
}

int OrvFunctionality::getGlobalVariablesData(void* out, int item, int, int)
{
    if (!gv || !out)
        return 1;
    GlobalVariables& g = *gv;
    const auto address = [out](std::string& field) {
        *static_cast<std::string**>(out) = &field;
        return 0;
    };
    const auto integer = [out](int value) {
        *static_cast<int*>(out) = value;
        return 0;
    };
    const auto real = [out](double value) {
        *static_cast<double*>(out) = value;
        return 0;
    };
    switch (item) {
    case 1:
        return address(g.xyzimExtension);
    case 2:
        *static_cast<GlobalVariables**>(out) = gv;
        return 0;
    case 3:
        return integer(g.currentFileReadType);
    case 4:
        return integer(g.defaultIOUnits);
    case 9:
        return address(g.defaultAscExt);
    case 10:
        return address(g.defaultAscDir);
    case 13:
        return address(g.defaultModExt);
    case 14:
        return address(g.defaultModDir);
    case 15:
        return address(g.defaultPictureExt);
    case 16:
        return address(g.defaultPictureDir);
    case 17:
        return address(g.defaultDxfExt);
    case 18:
        return address(g.defaultDxfDir);
    case 19:
        return address(g.defaultStandardExt);
    case 20:
        return address(g.defaultStandardDir);
    case 22:
        return address(g.backupDirectory);
    case 23:
        return address(g.defaultStlExt);
    case 24:
        return address(g.defaultStlDir);
    case 25:
        return address(g.defaultVrmlExt);
    case 26:
        return address(g.defaultVrmlDir);
    case 27:
        return address(g.defaultIgripExt);
    case 28:
        return address(g.defaultIgripDir);
    case 36:
        return address(g.defaultSurveyExt);
    case 37:
        return address(g.defaultSurveyDir);
    case 38:
        return integer(g.defaultIntensityClippingLow);
    case 39:
        return integer(g.defaultIntensityClippingHigh);
    case 40:
        return integer(g.defaultRangeClippingNear);
    case 41:
        return integer(g.defaultRangeClippingFar);
    case 42:
        return real(g.defaultClippingPlanesNear);
    case 43:
        return real(g.defaultClippingPlanesFar);
    case 44:
        return real(g.defaultFlyingSensitivity);
    case 46:
        return integer(g.defaultShowCoordAxes);
    case 47:
        return integer(g.globalPointSize);
    case 48:
        return integer(g.defaultDebugLevel);
    case 49:
        return integer(g.defaultHistorySize);
    case 50:
        return integer(g.defaultBackupSize);
    case 51:
        return address(g.qjcExtension);
    case 53:
        return address(g.qjsExtension);
    case 55:
        return address(g.lastScanDir);
    case 56:
        return address(g.lastAscDir);
    case 58:
        return address(g.lastModDir);
    case 59:
        return address(g.lastStandardDir);
    case 60:
        return address(g.lastSurveyDir);
    case 61:
        return address(g.lastPictureDir);
    case 62:
        return address(g.lastDxfDir);
    case 63:
        return address(g.lastIgripDir);
    case 64:
        return address(g.lastStlDir);
    case 65:
        return address(g.lastVrmlDir);
    default:
        return 1;
    }
}
