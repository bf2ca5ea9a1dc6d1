// What the program does with a file chosen in a file dialog, once the
// command object has told its kind: the scan loaders open scans, and the 3D
// views' file thunks write what the export and save commands ask for.
#include "app/ProgramHooks.h"

#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/WorkingModel.h"
#include "math/Strings.h"
#include "scanfiles/ScannerScan.h"
#include "services/ModelWorkUnderWay.h"
#include "view3d/ThreeDrawClass.h"
#include "view3d/ThreeDrawCommands.h"

namespace {

// An opened document gets its row on the stand-alones page; 1 when nothing
// was opened.
int withDocumentRow(DocumentEntry* entry)
{
    if (!entry)
        return 1;
    addDocumentRow(entry);
    return 0;
}

// A working (QJC) scan also lists its targets under its row.
int withDocumentRowAndTargets(DocumentEntry* entry)
{
    const int result = withDocumentRow(entry);
    if (entry && entry->scannerScan && entry->listItem())
        entry->scannerScan->addTargetsToBrowser(entry);
    return result;
}

} // namespace

int runFileAction(OrvFunctionality& commands, FileAction action, const std::string& name)
{
    // A file opened, imported, exported or saved: nothing from outside the
    // program (a CAD command) reaches a model while it is read or written.
    const ModelWorkUnderWay reading;
    switch (action) {
    case FileAction::ReadXYZim:
        return withDocumentRow(commands.readInXYZim(name.c_str()));
    case FileAction::ReadAsciiScan:
        return withDocumentRow(commands.readInAsciiScan(name.c_str()));
    case FileAction::ReadPtxScan:
        return withDocumentRow(commands.readInPtxScan(name.c_str()));
    case FileAction::ReadKPoints:
        return withDocumentRow(commands.readInKPoints(name.c_str()));
    case FileAction::ReadPointsAsSurvey:
        return commands.readInASCIIasPoints(name.c_str()) ? 0 : 1;
    case FileAction::ReadObjects:
        return commands.readInObjects(name.c_str()) ? 0 : 1;
    case FileAction::ReadPicture:
        return commands.readInGif(name.c_str()) ? 0 : 1;
    case FileAction::ReadDxf:
        return withDocumentRow(commands.readInDxf(name.c_str()));
    case FileAction::ReadScannerScan:
        return withDocumentRow(commands.readInScannerScan(name.c_str()));
    case FileAction::ReadScannerScanWithTargets:
        return withDocumentRowAndTargets(commands.readInScannerScan(name.c_str()));
    case FileAction::SaveAscii:
        threeDrawSaveAscii(name);
        return 0;
    case FileAction::SaveXYZim:
        threeDrawSaveXYZim(name);
        return 0;
    case FileAction::ExportPtx:
        threeDrawExportPtx(name);
        return 0;
    case FileAction::ExportIgrip:
        threeDrawExportIgrip(name);
        return 0;
    case FileAction::ExportScanPicture:
        threeDrawExportScanPicture(name);
        return 0;
    case FileAction::ExportStlVrml:
        threeDrawExportStlVrml(name, 1);
        return 0;
    case FileAction::ExportTargetCalibration:
        threeDrawExportTargetCalibration(name);
        return 0;
    case FileAction::ImportTargetCalibration:
        threeDrawImportTargetCalibration(name);
        return 0;
    case FileAction::ExportModelInfo:
        threeDrawExportModelInfo(name);
        return 0;
    case FileAction::SimpleSave:
        threeDrawSimpleSave(name);
        return 0;
    case FileAction::OpenModelReport:
        return commands.openModelReport(name) == 1 ? 0 : 1;
    case FileAction::SaveQjc:
        saveOwnScanAsQjc(name);
        return 0;
    case FileAction::SaveModel:
        // The dialog leaves the question about a report already there to the
        // model, which names what that report holds.
        if (threeDrawClass_c* view = workingModelView();
            view && endsWithNoCase(name, "." + modelReportExtension()) && !view->mayReplaceModelFile(name))
            return 1;
        return commands.saveModelAs(name);
    default:
        break;
    }
    // The readers of the other kinds are not in this program yet.
    return commands.reportUnhandledFile(action, name);
}
