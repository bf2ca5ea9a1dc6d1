// The command slots of the main window: each turns its command into codes
// for the command object, or opens the file dialog of a file command first.
#include "app/OrvInterface.h"

#include "annotations/ChooseModel.h"
#include "app/CommandBridge.h"
#include "app/DisciplineManager.h"
#include "app/HelpLauncher.h"
#include "app/OrvFunctionality.h"
#include "app/ProgramGlobals.h"
#include "bubble/BubblePickLoop.h"
#include "app/QActionExtended.h"
#include "app/RunLog.h"
#include "app/SplashScreen.h"
#include "app/WorkingModel.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "platform/Paths.h"
#include "model/entities/ComponentsBrowser.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/ProgramInfo.h"
#include "view2d/TwoDToolCallbacks.h"
#include "view3d/ThreeDrawClass.h"
#include "services/SaveFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QSaveFile>
#include <QStringList>
#include <QTimer>

#include <cstring>
#include <iostream>
#include <memory>

namespace {

// Copies a log into place whole: written beside the target and renamed over
// it, so that a copy that fails leaves an earlier copy as it was. The log
// may still be growing; what it holds when read is what is copied.
bool copyLogBeside(const QString& source, const QString& target)
{
    // Fails early, before anything is created at the target, when the source cannot be read. The
    // QFile closes itself on every return path.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to a temporary file in the target's folder, so that folder must allow new
    // files; the target itself is replaced at commit.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The log passes through in blocks of up to 65536 bytes: a log of 150000 bytes may come as
    // 65536, 65536 and 18928, and a read of 0 then ends the loop. The log is not held in memory
    // whole.
    char buffer[65536];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        // QFile::read answers a negative count on an error and 0 at the end. The error has to be
        // told apart here, or half a log would be renamed over the earlier copy as if it were
        // complete.
        if (got < 0) {
            out.cancelWriting();
            break;
        }
        if (got == 0)
            break;
        // A short write, on a full disk for example, counts as a failure just as an error does:
        // the cancelled file is dropped at commit and the target keeps its old content.
        if (out.write(buffer, got) != got) {
            out.cancelWriting();
            break;
        }
    }
    // The finished copy and both cancelled ones arrive here. A QSaveFile whose writing was
    // cancelled cannot be committed, so the two breaks above need no return of their own.
    return commitSaveFile(out);
}

// The function through which the slots hand over their codes: sendCodes calls it, and so do
// fileImportXml and fileExportLayer when they pass a text. It starts as setOrvFnc and is not null
// afterwards either, since setCommandSender turns null into setOrvFnc; the callers rely on that
// and do not test it.
CommandSender commandSender = setOrvFnc;

// The value of the repeat flag a modelling command passes on.
int repeat() { return repeatRequested ? 1 : 0; }

// Colours the background of a widget by its palette and accepts null, so that paintToolButton can
// pass on a button that does not exist.
void paintWidget(QWidget* widget, const QColor& colour)
{
    if (!widget)
        return;
    // Works on a copy of the widget's own palette, so that the text and the other colour roles
    // stay as they are. Both Button and Window are set because it depends on the widget and its
    // style which of the two fills the background.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Button, colour);
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// Finds the button that belongs to an action and colours it. An action that is null or of another
// class is passed over, because qobject_cast gives null for both; switchFlyingMode can therefore
// pass the result of a lookup by name unchecked.
void paintToolButton(QAction* action, const QColor& colour)
{
    auto* extended = qobject_cast<QActionExtended*>(action);
    if (!extended)
        return;
    if (mainWindowDebug)
        logStream() << "QActionExtended::getToolButton " << static_cast<const void*>(extended) << std::endl;
    paintWidget(extended->getToolButton(), colour);
}

} // namespace

// Replaces the target of the commands for the whole program, as there is one sender and not one
// per window. Null puts setOrvFnc back.
void setCommandSender(CommandSender sender) { commandSender = sender ? sender : setOrvFnc; }
// Gives the sender in force, so that a caller who replaces it for a time can put the same one
// back.
CommandSender installedCommandSender() { return commandSender; }

// Sends four codes with the number 0.0 as the value that goes with them. Any result but 0 is a
// failure: it is logged under slotName and returned. The slots here do not look at the result, so
// for them the log line is the sole trace of a command that failed.
int OrvInterface::sendCodes(const char* slotName, int codeA, int codeB, int codeC, int codeD)
{
    const int result = commandSender(commandValue(0.0), codeA, codeB, codeC, codeD);
    if (result != 0)
        logStream() << "OrvInterface::" << slotName << " ==> problem setting orvFunctionality" << std::endl;
    return result;
}

// The usual way from a menu slot to the command object: traces the slot when debugging is on, then
// sends with a fourth code of 0. editUndo, for example, sends 2001 and 0 as its first two codes. A
// command that needs the fourth code, such as a format version, has to call sendCodes itself.
int OrvInterface::sendCommand(const char* slotName, int codeA, int codeB, int codeC)
{
    if (mainWindowDebug)
        logStream() << "OrvInterface::" << slotName << "()" << std::endl;
    return sendCodes(slotName, codeA, codeB, codeC, 0);
}

// Tells the command object which kind of file the next dialog is about, as codes 1, 1, subCode, 0;
// fileOpenScan sends 1, 1, 1, 0. It has to go out before the dialog opens, since the dialog call
// carries no kind. A failure is logged and the dialog still opens.
int OrvInterface::announceFileKind(const char* slotName, int subCode) { return sendCodes(slotName, 1, 1, subCode, 0); }

// Fetches one text of the options by its item number, an extension or a starting path for
// instance. The command object hands out a pointer to its own string and the caller gets a copy. A
// failed fetch is logged and gives an empty text, so a caller must cope with an empty extension or
// folder.
std::string OrvInterface::optionText(const char* slotName, int item)
{
    std::string* text = nullptr;
    if (getOrvFnc(&text, 1, item, 0, 0) != 0 || !text) {
        logStream() << "OrvInterface::" << slotName << " ==> problem getting orvFunctionality" << std::endl;
        return std::string();
    }
    return *text;
}

namespace {

// Reads the bytes as UTF-8, which is what QString::fromStdString expects; a text in another
// encoding would lose its non-ASCII characters here.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Trace line for slots that do not go through sendCommand, which writes its own. Calling both for
// one command would log it twice.
void entryLine(const char* line)
{
    if (mainWindowDebug)
        logStream() << line << std::endl;
}

} // namespace

void OrvInterface::slotPrint(const QString&) { }

// ---- File ----

void OrvInterface::fileNewModel() { sendCommand("fileNewModel", 5, 0); }

// Shows the pattern of the file slots: announce the kind, fetch extension and starting path from
// the options, open the dialog. The arguments of popupFileBrowser are the start, the filter list,
// the mode, the caption, the filter slot and whether a file is opened rather than saved.
void OrvInterface::fileOpenModel()
{
    entryLine("OrvInterface::fileOpenModel( void )");
    announceFileKind("fileOpenModel", 3);
    // Model reports first, and chosen: the way back to a saved model. The
    // options' model extension (the filter this slot starts with) names
    // files that no reader opens, so it is offered but never preselected.
    const QString reports = QStringLiteral("Model Reports (*.") + q(modelReportExtension()) + QLatin1Char(')');
    // This text is used twice, as an entry of the filter list and for the comparison below. The
    // comparison is by exact text, so both must be built the same way.
    const QString modelFiles = QStringLiteral("*.") + q(optionText("fileOpenModel", 13));
    // Only a remembered choice of the model extension is replaced; any other is kept. The
    // replacement is the very text that heads the filter list, so that it matches an entry of the
    // dialog.
    if (rememberedFilters[0] == modelFiles)
        rememberedFilters[0] = reports;
    popupFileBrowser(
        q(optionText("fileOpenModel", 58)), reports + QStringLiteral(";;") + modelFiles, 3, tr("Open Models"), 0, true);
}

void OrvInterface::fileOpenPicture()
{
    entryLine("OrvInterface::fileOpenPicture( void )");
    announceFileKind("fileOpenPicture", 4);
    // With the extension png the list becomes *.png, *.jpg, *.bmp and, as the last entry, all
    // three patterns together. Two semicolons part the entries, a blank parts the patterns within
    // one entry.
    const QString ext = q(optionText("fileOpenPicture", 15));
    const QString filter
        = QStringLiteral("*.") + ext + QStringLiteral(";;*.jpg;;*.bmp;;*.") + ext + QStringLiteral(" *.jpg *.bmp");
    popupFileBrowser(q(optionText("fileOpenPicture", 61)), filter, 3, tr("Open Pictures"), 4, true);
}

void OrvInterface::fileOpenPlan()
{
    entryLine("OrvInterface::fileOpenPlan()");
    announceFileKind("fileOpenPlan", 5);
    const QString filter = QStringLiteral("*.") + q(optionText("fileOpenPlan", 17));
    popupFileBrowser(q(optionText("fileOpenPlan", 62)), filter, 3, tr("Open Plans"), 3, true);
}

void OrvInterface::fileOpenScan()
{
    entryLine("OrvInterface::fileOpenScan()");
    announceFileKind("fileOpenScan", 1);
    const QString qjc = q(optionText("fileOpenScan", 51));
    const QString qjs = q(optionText("fileOpenScan", 53));
    const QString xyzim = q(optionText("fileOpenScan", 1));
    // The three extensions are put in by one call of arg, which replaces all markers in a single
    // pass; chained calls would also replace a marker that came in with an extension. With a, b
    // and c the last entry reads *.a *.b *.c *.xyz and shows every scan kind at once.
    const QString filter = QStringLiteral("*.%1;;*.%2;;*.%3;;*.xyz;;*.%1 *.%2 *.%3 *.xyz").arg(qjc, qjs, xyzim);
    // The loop below asks for the page once per chosen file and uses the list for its length
    // alone. No chosen file means no call, and without a browser instance the calls are skipped.
    const QStringList chosen
        = popupFileBrowser(q(optionText("fileOpenScan", 55)), filter, 3, tr("Open Scans"), 1, true);
    // The scans just opened are listed on the browser's "Scans" page.
    for (int i = 0; i < chosen.size(); ++i)
        if (ComponentsBrowser* browser = ComponentsBrowser::instance())
            browser->getScansPage();
}

void OrvInterface::fileOpenScansCatalogue() { entryLine("OrvInterface::fileOpenScansCatalogue()"); }

// Saves without a dialog, by code 1001. The cursor is set back whether or not the command
// succeeded, because sendCodes reports a failure by its result and the log and does not leave
// early.
void OrvInterface::fileSaveModel()
{
    entryLine("OrvInterface::fileSaveModel ()");
    setBusyCursor();
    sendCodes("fileSaveModel", 1001, 0, 0, 0);
    QApplication::restoreOverrideCursor();
}

void OrvInterface::fileSaveScan()
{
    entryLine("OrvInterface::fileSaveScan()");
    saveScanCB();
}

void OrvInterface::fileSaveAsModel()
{
    entryLine("OrvInterface::fileSaveAsModel ()");
    announceFileKind("fileSaveAsModel", 101);
    saveModelDialog();
}

void OrvInterface::fileSaveAsModelPreBeta()
{
    entryLine("OrvInterface::fileSaveAsModelPreBeta ()");
    announceFileKind("fileSaveAsModelPreBeta", 101);
    saveModelDialog();
}

// Announces the same kind as fileSaveAsModel, 101, and under that name, so a failed announcement
// is logged as fileSaveAsModel. The difference lies in the false: the dialog gets a folder and no
// file name.
void OrvInterface::saveModelAsWithoutName()
{
    entryLine("OrvInterface::saveModelAsWithoutName ()");
    announceFileKind("fileSaveAsModel", 101);
    saveModelDialog(false);
}

void OrvInterface::saveModelDialog(bool proposeReport)
{
    // Models are saved as model reports: the dialog offers that kind and
    // starts on the report beside the view's scan, never on the scan. A
    // report the model may not be saved over is not proposed again: the
    // dialog starts in its folder.
    const QString filter = QStringLiteral("Model Report (*.") + q(modelReportExtension()) + QStringLiteral(")");
    // Without a working view the start stays empty and the dialog still opens, with nothing
    // proposed.
    threeDrawClass_c* view = workingModelView();
    QString start = view ? q(modelReportPathOf(*view)) : QString();
    // The closing slash marks the path as a folder: /jobs/tank.ovr becomes /jobs/. Without it the
    // last folder could be taken for a file name. An empty start is left out, since absolutePath
    // would turn it into the current folder of the program.
    if (!proposeReport && !start.isEmpty())
        start = QFileInfo(start).absolutePath() + QLatin1Char('/');
    // The filter slot is -1, as fileTypeDialog passes it for the model report: the question before
    // a report is replaced is asked by the save, not by the dialog.
    popupFileBrowser(start, filter, 0, tr("Save Model"), -1, false);
}

// Takes the extension from item 1 and the start from item 55, the same items as fileOpenScan, so
// scans are saved where they are opened. Its log lines say fileAsSaveXYZim.
void OrvInterface::fileSaveAsXYZim()
{
    entryLine("OrvInterface::fileAsSaveXYZim()");
    announceFileKind("fileAsSaveXYZim", 102);
    const QString filter = QStringLiteral("*.") + q(optionText("fileAsSaveXYZim", 1));
    popupFileBrowser(q(optionText("fileAsSaveXYZim", 55)), filter, 0, tr("Save Scan (XYZim)"), 1, false);
}

// Starts from the same item 55 as the XYZim save but takes the extension of item 51 and announces
// kind 112, which tells the two scan formats apart. Its log lines say fileAsSaveQJC.
void OrvInterface::fileSaveAsQJC()
{
    entryLine("OrvInterface::fileAsSaveQJC()");
    announceFileKind("fileAsSaveQJC", 112);
    const QString filter = QStringLiteral("*.") + q(optionText("fileAsSaveQJC", 51));
    popupFileBrowser(q(optionText("fileAsSaveQJC", 55)), filter, 0, tr("Save Scan (QJC)"), 5, false);
}

void OrvInterface::fileImportASCIIScan()
{
    entryLine("OrvInterface::fileImportASCIIScan()");
    announceFileKind("fileImportASCIIScan", 2);
    const QString filter = QStringLiteral("*.") + q(optionText("fileImportASCIIScan", 9));
    popupFileBrowser(q(optionText("fileImportASCIIScan", 56)), filter, 3, tr("Import ASCII Scan"), 5, true);
}

// The extension is fixed as points and not taken from the options. The starting path is item 56,
// shared with fileImportASCIIScan.
void OrvInterface::fileImportPoints()
{
    entryLine("OrvInterface::fileImportPoints()");
    announceFileKind("fileImportPoints", 7);
    popupFileBrowser(
        q(optionText("fileImportPoints", 56)), QStringLiteral("*.points"), 3, tr("Import Points File"), 5, true);
}

void OrvInterface::fileImportTargetCal()
{
    entryLine("OrvInterface::fileImportTargetCal()");
    announceFileKind("fileImportTargetCal", 16);
    std::string directory;
    getOptionsDirectory(directory);
    // At most the first 255 characters of the folder are passed on. An empty folder is no problem
    // for substr, as position 0 is valid in an empty string.
    popupFileBrowser(
        q(directory.substr(0, 255)), QStringLiteral("*.tgt"), 0, tr("Import Target Calibration File"), 5, true);
}

// The import and export dialogs that take their extension and folder from a
// named file type of the options.
// ModelReport: the current model's own report (its folder and name), else
// as ExportName.
enum class DialogStart { ExportName, TypePath, ReportDirectory, ModelReport };

// What an export looks at before it asks for a file name.
// NoWriter: no writer of the format exists: the user is told so, as the
// SAT and Layer exports tell it, and no name is asked for.
// AsciiPoints, PtxScans: the points of the current view's scans (the PTX
// file holds only scanner scans); without a view, or a scan to write, the
// user is told so and no name is asked for.
enum class ExportCheck { None, NoWriter, AsciiPoints, PtxScans };

// One row describes one dialog completely, so that a further import or export needs a row and a
// one-line slot but no code of its own. The rows are filled in by position: a new field belongs at
// the end and needs a default, as check has, or the rows must all be changed.
struct FileTypeDialog {
    // Key by which dialogOf finds the row, and the name in the log lines. It has to be unique in
    // the table.
    const char* traceName;
    int subCode; // 0: no kind announced
    // Key of the file type in the options. Rows with the same key share folder and extension
    // there: the PTX import and the PTX export both use the entry PTX.
    const char* typeName;
    // Written without a dot, and used when the options hold no extension for the type; it is then
    // stored there, so a later change of this default does not reach options already saved.
    const char* defaultExtension;
    // Also the source of the messages in exportMayAskForAName, which drops blanks at the end and a
    // leading "Export " from it.
    const char* caption;
    int mode;
    // Not used for a row that starts as ModelReport; fileTypeDialog passes -1 there.
    int filterSlot;
    bool open;
    DialogStart start;
    ExportCheck check = ExportCheck::None;
};

namespace {

const FileTypeDialog fileTypeDialogs[] = {
    { "fileImportXml", 116, "Model Report", "ovr", "Import Model Report", 3, 5, true, DialogStart::ReportDirectory },
    { "fileExportASCIIScan", 103, "ASCII", "asc", "Export ASCII ", 0, 5, false, DialogStart::ExportName,
        ExportCheck::AsciiPoints },
    { "fileExportSimpleScan", 118, "XYZ", "xyz", "Export XYZ Scan", 0, 5, false, DialogStart::ExportName },
    { "fileImportPTXScan", 105, "PTX", "ptx", "Import PTX ", 0, 5, true, DialogStart::TypePath },
    { "fileImportObjectScan", 117, "obj", "ovo", "Import Object", 0, 5, true, DialogStart::TypePath },
    { "fileExportPTXScan", 104, "PTX", "ptx", "Export PTX ", 0, 5, false, DialogStart::ExportName,
        ExportCheck::PtxScans },
    // No writer exists for these three, nor for IGRIP, STL and VRML: each
    // says so before it would ask for a name. Their kinds stay their own,
    // so that a file named for one never goes to another kind's writer.
    { "fileExportDDP", 119, "DDP", "ddp", "Export DDP", 0, 5, false, DialogStart::ExportName, ExportCheck::NoWriter },
    { "fileExportPng", 109, "PNG", "png", "Export Picture", 0, 4, false, DialogStart::ExportName },
    { "fileExportIgrip", 107, "IGRIP", "igrip", "Export IGRIP", 0, 5, false, DialogStart::ExportName,
        ExportCheck::NoWriter },
    { "fileExportMacro", 120, "MAC", "mac", "Export Microstation Model", 0, 5, false, DialogStart::ExportName,
        ExportCheck::NoWriter },
    { "fileExportPDMS", 121, "PDMS", "pdms", "Export PDMS", 0, 5, false, DialogStart::ExportName,
        ExportCheck::NoWriter },
    { "fileExportStl", 110, "STL", "stl", "Export STL Model", 0, 5, false, DialogStart::ExportName,
        ExportCheck::NoWriter },
    { "fileExportVrml", 111, "VRML", "wrl", "Export VRML Model", 0, 5, false, DialogStart::ExportName,
        ExportCheck::NoWriter },
    { "fileExportTargetCal", 114, "TGT", "tgt", "Export Target Calibration File", 0, 5, false,
        DialogStart::ExportName },
    { "fileExportModelInfo", 115, "Model Report", "ovr", "Export Model Report", 0, 5, false, DialogStart::ModelReport },
};

// Compares the text of the names, not their addresses. A name without a row yields the first row,
// the model report import, so a new slot and its row must spell the name alike.
const FileTypeDialog& dialogOf(const char* traceName)
{
    for (const FileTypeDialog& dialog : fileTypeDialogs)
        if (!std::strcmp(dialog.traceName, traceName))
            return dialog;
    return fileTypeDialogs[0];
}

} // namespace

namespace {

// An export this version has no writer for says so before it asks for a
// name, so that the user never chooses a file that is then not written.
void refuseExportWithoutWriter(const char* what)
{
    showMessage(formatMessage("%s export is not available in this version: no file would be written.", what),
        MessageInformation);
}

// Says, before a name is asked for, what an export cannot do here; false
// when it is not to ask at all.
bool exportMayAskForAName(const FileTypeDialog& dialog)
{
    // Some captions end in a blank, which would stand before the colon of the message below:
    // "Export PTX " is shown as "Export PTX: ..." once it is trimmed.
    std::string caption = dialog.caption;
    while (!caption.empty() && caption.back() == ' ')
        caption.pop_back();
    // The switch settles the two cases that need no view; the two exports of points leave it and
    // go on to the checks on the current view.
    switch (dialog.check) {
    case ExportCheck::None:
        return true;
    case ExportCheck::NoWriter: {
        // rfind with position 0 tests the start of the text and nothing else. "Export " has 7
        // characters, so "Export STL Model" gives "STL Model" and the message reads "STL Model
        // export is not available ...".
        const std::string what = caption.rfind("Export ", 0) == 0 ? caption.substr(7) : caption;
        refuseExportWithoutWriter(what.c_str());
        return false;
    }
    case ExportCheck::AsciiPoints:
    case ExportCheck::PtxScans:
        break;
    }
    // Has to come before the count of the scans, which is asked of the view itself.
    if (!currentThreeDraw) {
        showMessage(statusMessageTable[0].text, MessageError);
        return false;
    }
    // The argument narrows the count to what the PTX file can hold; for the ASCII export it is
    // false. A view may thus have something to export as ASCII and nothing as PTX.
    if (currentThreeDraw->scansToExport(dialog.check == ExportCheck::PtxScans) == 0) {
        showMessage(caption + ": " + threeDrawClass_c::noScanToExportText, MessageError);
        return false;
    }
    return true;
}

// A file type's folder as the export dialog starts in it: a folder given
// relative (the options' ".\" for a type not yet used) is taken from the
// current model's own folder, not from wherever the program was started.
std::string exportFolder(const std::string& typePath)
{
    // A model name without a folder, such as that of a model from the database, gives nothing to
    // resolve against; the path of the type is then returned as it came.
    const std::string folder = orv::platform::folderPart(getCurrentModelFileName());
    if (folder.empty() || QDir::isAbsolutePath(QString::fromStdString(orv::platform::toForwardSlashes(typePath))))
        return typePath;
    // Backslashes are turned first, because QDir takes them for part of a name on systems other
    // than Windows.
    const std::string relative = orv::platform::toForwardSlashes(typePath);
    // With the model in /jobs and a type path of ".\" the parts join to /jobs/./ and cleanPath
    // makes that /jobs. It drops the closing slash, and fileTypeDialog adds one before the file
    // name. An empty type path counts as "." and gives the model's folder too.
    return QDir::cleanPath(QDir(QString::fromStdString(orv::platform::toForwardSlashes(folder)))
                               .filePath(QString::fromStdString(relative.empty() ? std::string(".") : relative)))
        .toStdString();
}

} // namespace

// Runs any row of the table in a fixed order: checks, announcement, extension and folder from the
// options, starting path, dialog. What the user chooses is not returned to the slot.
void OrvInterface::fileTypeDialog(const FileTypeDialog& dialog)
{
    if (mainWindowDebug)
        logStream() << "OrvInterface::" << dialog.traceName << "()" << std::endl;
    // Stands before the announcement, so that a refused export leaves the kind announced last at
    // the command object untouched and changes nothing in the options.
    if (!exportMayAskForAName(dialog))
        return;
    if (dialog.subCode)
        announceFileKind(dialog.traceName, dialog.subCode);
    std::string path;
    std::vector<std::string> extensions;
    // Without the global variables, or for a type they do not list, found is false and the
    // defaults below apply.
    const bool found = gv && gv->getFileType(dialog.typeName, path, extensions);
    std::string extension;
    if (found && !extensions.empty()) {
        // A type may list several extensions; the first is the one the dialog offers and the one a
        // proposed name gets.
        extension = extensions.front();
        // Object files were once listed under "obj"; their extension is "ovo".
        if (!std::strcmp(dialog.typeName, "obj") && extension == "obj") {
            // The corrected entry is stored at once, so the condition holds just the first time;
            // afterwards the options already say ovo.
            extension = "ovo";
            gv->setFileType(dialog.typeName, path, { extension });
            gv->saveOptions(false);
        }
    } else {
        // Also reached when the type is listed but has no extension; its stored folder is then
        // replaced by option item 10 as well.
        path = optionText(dialog.traceName, 10);
        extension = dialog.defaultExtension;
        // Storing the defaults makes the next call find the type. Without the global variables the
        // dialog works with the defaults and nothing is kept.
        if (gv) {
            gv->setFileType(dialog.typeName, path, { extension });
            gv->saveOptions(false);
        }
    }
    QString start;
    // A model kept in a file of its own (not a model from the database,
    // whose name has no folder) is proposed where it is.
    const std::string ownReport = currentThreeDraw ? modelReportPathOf(*currentThreeDraw) : std::string();
    // Each case sets start, which stays empty otherwise. ModelReport is placed directly above
    // ExportName because it falls through into it.
    switch (dialog.start) {
    case DialogStart::ModelReport:
        // Both separators are looked for, since either may occur in a stored path. A bare name has
        // none and is handled as any other export.
        if (ownReport.find_first_of("/\\") != std::string::npos) {
            // The report's folder and name are kept and its extension is set to the one from the
            // options: /jobs/tank.old with ovr becomes /jobs/tank.ovr.
            start = q(changeExtension(ownReport, "." + extension));
            break;
        }
        [[fallthrough]];
    case DialogStart::ExportName:
        // Joins the folder of the type with the name of the model: folder /out, model
        // /jobs/tank.ovr and extension asc give /out/tank.asc. The model's own folder counts only
        // when the folder of the type is relative.
        start = q(exportFolder(path) + "/" + changeExtension(getFileName(getCurrentModelFileName()), "." + extension));
        break;
    case DialogStart::TypePath:
        // An import has no name to propose, so the dialog gets the stored path unchanged. A
        // relative one is not resolved against the model here, unlike in exportFolder.
        start = q(path);
        break;
    case DialogStart::ReportDirectory:
        start = gv ? q(gv->getFileTypeStartPath(dialog.typeName)) : QString();
        break;
    }
    // The model report export asks itself before a report is replaced,
    // saying what that report holds, as the model's Save As does: the dialog
    // asks nothing of its own then.
    const int filterSlot = dialog.start == DialogStart::ModelReport ? -1 : dialog.filterSlot;
    // The single filter carries the extension found above, so the dialog shows the same kind of
    // file that the proposed name has.
    popupFileBrowser(start, QStringLiteral("*.") + q(extension), dialog.mode, tr(dialog.caption), filterSlot, dialog.open);
}

// Chooses between two sources of a report: the file dialog, also when there are no global
// variables, or the catalogue of the database.
void OrvInterface::fileImportXml()
{
    if (!gv || !gv->modelReportsInDatabase) {
        fileTypeDialog(dialogOf("fileImportXml"));
        return;
    }
    // The model comes from the model database: its name from the catalogue.
    entryLine("OrvInterface::fileImportXml()");
    std::string modelName;
    // Leaving the box without a choice ends the command before anything is sent.
    if (!chooseModelPromptBox(modelName))
        return;
    // Calls the sender directly because sendCodes can pass a number only, hence also the log line
    // of its own. The sender gets the address of modelName, which lives until the slot returns.
    if (commandSender(commandText(&modelName), 1003, 0, 0, 0) != 0)
        logStream() << "OrvInterface::fileImportXml ==> problem setting orvFunctionality" << std::endl;
}
// This slot and those that follow differ just in the row they name. What one of them does, a
// refusal before the dialog included, is to be read and changed in the table.
void OrvInterface::fileImportPTXScan() { fileTypeDialog(dialogOf("fileImportPTXScan")); }
void OrvInterface::fileImportObjectScan() { fileTypeDialog(dialogOf("fileImportObjectScan")); }
void OrvInterface::fileExportASCIIScan() { fileTypeDialog(dialogOf("fileExportASCIIScan")); }
void OrvInterface::fileExportSimpleScan() { fileTypeDialog(dialogOf("fileExportSimpleScan")); }
void OrvInterface::fileExportPTXScan() { fileTypeDialog(dialogOf("fileExportPTXScan")); }
void OrvInterface::fileExportDDP() { fileTypeDialog(dialogOf("fileExportDDP")); }
void OrvInterface::fileExportPng() { fileTypeDialog(dialogOf("fileExportPng")); }
void OrvInterface::fileExportIgrip() { fileTypeDialog(dialogOf("fileExportIgrip")); }
void OrvInterface::fileExportMacro() { fileTypeDialog(dialogOf("fileExportMacro")); }
void OrvInterface::fileExportPDMS() { fileTypeDialog(dialogOf("fileExportPDMS")); }
void OrvInterface::fileExportStl() { fileTypeDialog(dialogOf("fileExportStl")); }
void OrvInterface::fileExportVrml() { fileTypeDialog(dialogOf("fileExportVrml")); }
void OrvInterface::fileExportTargetCal() { fileTypeDialog(dialogOf("fileExportTargetCal")); }

void OrvInterface::fileExportModelInfo()
{
    // Follows the same setting as fileImportXml, so that a report is written to the place from
    // which it would be read. In the database case no name is asked for.
    if (gv && gv->modelReportsInDatabase) {
        // The report of the current model goes to the model database.
        sendCommand("fileExportModelInfo", 1002, 0);
        return;
    }
    fileTypeDialog(dialogOf("fileExportModelInfo"));
}

void OrvInterface::fileImportSurvey()
{
    entryLine("OrvInterface::fileImportSurvey()");
    announceFileKind("fileImportSurvey", 6);
    // The option holds several extensions parted by blanks. "dat txt" becomes *.dat;;*.txt, two
    // entries of the dialog. Empty parts are skipped, or a double blank would give an entry that
    // is just "*." and matches next to nothing.
    const QStringList words = q(optionText("fileImportSurvey", 36)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString filter;
    for (const QString& word : words)
        filter += (filter.isEmpty() ? QStringLiteral("*.") : QStringLiteral(";;*.")) + word;
    // An empty option, or one that could not be read, would leave the dialog without a filter;
    // every file is offered then.
    if (filter.isEmpty())
        filter = QStringLiteral("*");
    popupFileBrowser(q(optionText("fileImportSurvey", 60)), filter, 3, tr("Import Survey"), 2, true);
}

void OrvInterface::fileExportZGL() { reportNotAvailable("OrvInterface::fileExportZGL"); }

void OrvInterface::fileExportTargetReport() { sendCodes("fileExportTargetReport", 1004, 0, 0, 0); }

void OrvInterface::fileExit()
{
    entryLine("OrvInterface::fileExit()");
    // close() runs closeEvent before it returns. The question and the offers to save are made
    // there, and the window stays open if one of them is refused.
    close();
}

// Ends the program at the wish of another program, not of the user: the question whether to exit
// is left out, but modified models are still offered for saving.
void OrvInterface::exitAtRequest()
{
    entryLine("OrvInterface::exitAtRequest()");
    // While close() below runs, a save dialog may keep an event loop going in which a second
    // request arrives. It is dropped, as the first is still being decided.
    if (exitRequested)
        return;
    // A window of the user's is open (a dialog, a question, a progress box)
    // and whatever opened it goes on once it is closed: the program is not
    // taken down under it. The exit waits until no such window is open.
    if (QApplication::activeModalWidget()) {
        if (!exitWaiting) {
            logStream() << "OrvInterface::exitAtRequest ==> a window is open: the program ends once it is closed"
                        << std::endl;
            showStatusMessage("The CAD program asked to exit: the program ends once the open window is closed.");
        }
        exitWaiting = true;
        // Looks again after 100 ms by calling this method anew, and goes on so while a modal
        // window is open. Control returns to the event loop in between, which the open window
        // needs in order to be closed. With this as the context, Qt drops the call if the main
        // window is destroyed first.
        QTimer::singleShot(100, this, [this] {
            // Another request that found no modal window has cleared the flag in the meantime and
            // carried the exit on; this timer has nothing left to do.
            if (!exitWaiting)
                return;
            exitWaiting = false;
            exitAtRequest();
        });
        return;
    }
    exitWaiting = false;
    // Tells closeEvent to leave out its question. It must be set before close(), which runs that
    // handler at once.
    exitRequested = true;
    const bool closed = close();
    // Cleared whatever the outcome. If the user cancels a save, the program runs on, and a later
    // close by the user has to ask its question again.
    exitRequested = false;
    if (closed)
        // The program ends once control is back in the event loop, whatever
        // other top-level window is still shown.
        QCoreApplication::quit();
}

// ---- Layer and SAT exports with their format versions ----

void OrvInterface::fileExportLayer(int major, int minor)
{
    entryLine("OrvInterface::fileExportLayer()");
    // Asked before the kind and the version are sent, so that a refusal leaves the command object
    // as it was.
    if (!exportHasWriter(113)) {
        refuseExportWithoutWriter("Layer");
        return;
    }
    sendCodes("fileExportLayer", 1, 1, 113, 0);
    // The version follows the kind as a message of its own: for version 2.1 the codes are 1, 2, 2,
    // 1. Both have to be in place before the name is sent, which starts the export.
    sendCodes("fileExportLayer", 1, 2, major, minor);
    QString directory = popupDirBrowser(q(getCurrentModelFileName()), tr("Export Layer"));
    // Takes one closing separator of either kind off, so that /out/ is sent as /out.
    if (directory.endsWith(QLatin1Char('/')) || directory.endsWith(QLatin1Char('\\')))
        directory.chop(1);
    // No folder means no export. The kind and version already sent are not taken back; the next
    // file command announces its own kind.
    if (directory.isEmpty())
        return;
    setBusyCursor();
    // A named variable, not a temporary, because the sender is given its address and reads it
    // during the call.
    std::string name = directory.toLatin1().toStdString();
    if (commandSender(commandText(&name), 2, 0, 0, 0) != 0)
        logStream() << "OrvInterface::fileExportLayer ==> problem setting orvFunctionality" << std::endl;
    // Reached after a failure too, as that is just logged. Each busy cursor needs its own restore,
    // since Qt keeps override cursors on a stack.
    QApplication::restoreOverrideCursor();
}

// Same order as fileExportLayer, check, kind, version, name; but the target is a file, so the slot
// ends with the file dialog and sends no name itself.
void OrvInterface::fileExportSat(int major, int minor)
{
    entryLine("OrvInterface::fileExportSat()");
    if (!exportHasWriter(106)) {
        refuseExportWithoutWriter("SAT Model");
        return;
    }
    sendCodes("fileExportSat", 1, 1, 106, 0);
    sendCodes("fileExportSat", 1, 2, major, minor);
    const std::string extension = optionText("fileExportSat", 13);
    // Without the model extension the dialog still opens, on every file.
    const QString filter
        = extension.empty() ? QStringLiteral("*.*") : QStringLiteral("*.") + q(extension) + QStringLiteral(";;*.*");
    // The model's own name is the proposal, except for a model that is itself a sat file: tank.sat
    // is proposed as tankExport.sat, so that accepting the proposal does not aim at the model's
    // file.
    std::string start = getCurrentModelFileName();
    if (getExtension(start) == "sat")
        start = getBaseName(start) + "Export." + getExtension(start);
    popupFileBrowser(q(start), filter, 0, tr("Export Model"), 0, false);
}

// The current version is passed as 0.0: the writer's own newest format.
void OrvInterface::fileExportLayerCurrentVersion() { fileExportLayer(0, 0); }
// The digits in the name are the version, passed on as major and minor: 5 here means 5.0 and is
// sent as the codes 1, 2, 5, 0.
void OrvInterface::fileExportLayerVersion5()
{
    entryLine("OrvInterface::fileExportLayerVersion5()");
    fileExportLayer(5, 0);
}
void OrvInterface::fileExportLayerVersion4()
{
    entryLine("OrvInterface::fileExportLayerVersion4()");
    fileExportLayer(4, 0);
}
void OrvInterface::fileExportLayerVersion3()
{
    entryLine("OrvInterface::fileExportLayerVersion3()");
    fileExportLayer(3, 0);
}
// 21 stands for 2.1: the two digits travel as separate numbers, 2 and 1, and not as one 21.
void OrvInterface::fileExportLayerVersion21()
{
    entryLine("OrvInterface::fileExportLayerVersion21()");
    fileExportLayer(2, 1);
}
void OrvInterface::fileExportLayerVersion20()
{
    entryLine("OrvInterface::fileExportLayerVersion20()");
    fileExportLayer(2, 0);
}
void OrvInterface::fileExportLayerVersion17()
{
    entryLine("OrvInterface::fileExportLayerVersion17()");
    fileExportLayer(1, 7);
}
void OrvInterface::fileExportLayerVersion16()
{
    entryLine("OrvInterface::fileExportLayerVersion16()");
    fileExportLayer(1, 6);
}
// 0, 0 asks for the current version, as in fileExportLayerCurrentVersion.
void OrvInterface::fileExportSatCurrentVersion() { fileExportSat(0, 0); }
void OrvInterface::fileExportSatVersion5()
{
    entryLine("OrvInterface::fileExportSatVersion5()");
    fileExportSat(5, 0);
}
void OrvInterface::fileExportSatVersion4()
{
    entryLine("OrvInterface::fileExportSatVersion4()");
    fileExportSat(4, 0);
}
void OrvInterface::fileExportSatVersion3()
{
    entryLine("OrvInterface::fileExportSatVersion3()");
    fileExportSat(3, 0);
}
void OrvInterface::fileExportSatVersion21()
{
    entryLine("OrvInterface::fileExportSatVersion21()");
    fileExportSat(2, 1);
}
void OrvInterface::fileExportSatVersion20()
{
    entryLine("OrvInterface::fileExportSatVersion20()");
    fileExportSat(2, 0);
}
void OrvInterface::fileExportSatVersion17()
{
    entryLine("OrvInterface::fileExportSatVersion17()");
    fileExportSat(1, 7);
}
void OrvInterface::fileExportSatVersion16()
{
    entryLine("OrvInterface::fileExportSatVersion16()");
    fileExportSat(1, 6);
}

// The same export as fileExportSatVersion3 with a busy cursor around it. A refusal for want of a
// writer returns from fileExportSat to here, so the cursor is restored in that case as well.
void OrvInterface::filSaveAsModel3()
{
    setBusyCursor();
    fileExportSat(3, 0);
    QApplication::restoreOverrideCursor();
}

// ---- Edit ----

void OrvInterface::editUndo() { sendCommand("editUndo", 2001, 0); }
void OrvInterface::editRedo() { sendCommand("editRedo", 2002, 0); }
void OrvInterface::editDeleteObject() { sendCommand("editDeleteObject", 2003, 0); }
void OrvInterface::editDeleteObjectTypeBend() { sendCommand("editDeleteObjectTypeBend", 2004, 0); }
void OrvInterface::editDeleteObjectTypeCone() { sendCommand("editDeleteObjectTypeCone", 2005, 0); }
void OrvInterface::editDeleteObjectTypeDished() { sendCommand("editDeleteObjectTypeDished", 2006, 0); }
void OrvInterface::editDeleteObjectTypeFlange() { sendCommand("editDeleteObjectTypeFlange", 2007, 0); }
void OrvInterface::editDeleteObjectTypePipe() { sendCommand("editDeleteObjectTypePipe", 2008, 0); }
void OrvInterface::editDeleteObjectTypePlane() { sendCommand("editDeleteObjectTypePlane", 2009, 0); }
void OrvInterface::editDeleteObjectTypePoint() { sendCommand("editDeleteObjectTypePoint", 2010, 0); }
void OrvInterface::editDeleteObjectTypeSection() { sendCommand("editDeleteObjectTypeSection", 2011, 0); }
void OrvInterface::editDeleteObjectTypeSphere() { sendCommand("editDeleteObjectTypeSphere", 2012, 0); }
// Its code does not follow on from 2012: 2013 and 2014 belong to modelSectionExtendFreely and
// modelSectionExtendToPlane further down. A new command has to be checked against the whole list
// of codes, not just its neighbours.
void OrvInterface::editDeleteObjectTypeMesh() { sendCommand("editDeleteObjectTypeMesh", 2017, 0); }

// ---- View ----

void OrvInterface::viewModellingControl()
{
    sendCommand("viewModellingControl", 3002, 0);
    // Asking applies (and remembers) the active discipline again.
    if (disciplineManager)
        disciplineManager->getActiveDiscipline();
}

void OrvInterface::viewStandardFitting() { sendCommand("viewStandardFitting", 3003, 0); }
void OrvInterface::viewUserDefinedSections() { sendCommand("viewUserDefinedSections", 3004, 0); }

// ---- Tools ----

void OrvInterface::toolsCaptureCloudInside3() { sendCommand("toolsCaptureCloudInside3", 4001, 0); }
void OrvInterface::toolsCaptureCloudInside() { sendCommand("toolsCaptureCloudInside", 4002, 0); }

// Keeps the two flying modes opposite: switching one on switches the other off, and the reverse.
// Both toggle slots come here with their names exchanged, and one user action sends one command.
void OrvInterface::switchFlyingMode(bool on, const char* self, const char* other, int codeA)
{
    // The name for the log is derived from the code: 4004 gives rotation and anything else
    // translation. A third mode would need its own name here.
    const char* slotName = codeA == 4004 ? "toolsFlyingRotation" : "toolsFlyingTranslation";
    if (mainWindowDebug)
        logStream() << "OrvInterface::" << slotName << "()" << std::endl;
    // The other mode's slot runs nested when this one switches it: that is
    // this toggle's echo, not a command of its own.
    if (flyingToggleBusy)
        return;
    // The flag has to be up before setChecked, which emits its signal at once and runs the other
    // slot inside this call. Without it that slot would toggle this action back and send a second
    // command.
    flyingToggleBusy = true;
    if (QAction* otherAction = action(other))
        otherAction->setChecked(!on);
    flyingToggleBusy = false;
    // Sent after the actions agree. Rotation switched on gives 4004, 1, 0, 0 and switched off
    // 4004, 0, 0, 0; no command goes out for the other mode.
    sendCodes(slotName, codeA, on ? 1 : 0, 0, 0);
    paintToolButton(action(self), activeButtonColour);
    paintToolButton(action(other), toolBarColour);
}

void OrvInterface::toolsFlyingRotation(bool on)
{
    switchFlyingMode(on, "toolsFlyingRotationAction", "toolsFlyingTranslationAction", 4004);
}

void OrvInterface::toolsFlyingTranslation(bool on)
{
    switchFlyingMode(on, "toolsFlyingTranslationAction", "toolsFlyingRotationAction", 4005);
}

void OrvInterface::toolsFlyingSelectRotation() { sendCommand("toolsFlyingSelectRotation", 4006, 0); }
// A toggle: its state travels as the second code, 4007 with 1 for on and 0 for off.
void OrvInterface::toolsFlyingSelfRotation(bool on) { sendCommand("toolsFlyingSelfRotation", 4007, on ? 1 : 0); }
void OrvInterface::toolsFlyingZoomToPoint() { sendCommand("toolsFlyingZoomToPoint", 4022, 0); }
void OrvInterface::toolsDataPointsThinPoints() { sendCommand("toolsDataPointsThinPoints", 4008, 0); }
void OrvInterface::toolsDataPointsShowAll() { sendCommand("toolsDataPointsShowAll", 4009, 0); }
void OrvInterface::toolsDataPointsMixedPixels() { sendCommand("toolsDataPointsMixedPixels", 4011, 0); }
void OrvInterface::toolsDataPointsSegmentApply() { sendCommand("toolsDataPointsSegmentApply", 4012, 0); }
void OrvInterface::toolsDataPointsSegmentJoin() { sendCommand("toolsDataPointsSegmentJoin", 4013, 0); }
void OrvInterface::toolsDataPointsSegmentPipe() { sendCommand("toolsDataPointsSegmentPipe", 4014, 0); }
void OrvInterface::toolsDataPointsSegmentPlane() { sendCommand("toolsDataPointsSegmentPlane", 4015, 0); }
void OrvInterface::toolsShowObjectInfo() { sendCommand("toolsShowObjectInfo", 4016, 0); }
void OrvInterface::toolsShowPositionalInfo() { sendCommand("toolsShowPositionalInfo", 4017, 0); }
void OrvInterface::toolsMiscVolumeClipping() { sendCommand("toolsMiscVolumeClipping", 4018, 0); }
void OrvInterface::toolsMiscCancelVolumeClipping() { sendCommand("toolsMiscCancelVolumeClipping", 4019, 0); }
void OrvInterface::toolsMiscCreateSlice() { sendCommand("toolsMiscCreateSlice", 4020, 0); }
void OrvInterface::toolsMiscGeneratePlanView() { sendCommand("toolsMiscGeneratePlanView", 4021, 0); }
void OrvInterface::toolsMiscSingleTargetReg() { sendCommand("toolsMiscSingleTargetReg", 4030, 0); }
void OrvInterface::toolsMeasure1() { sendCommand("toolsMeasure1", 4023, 0); }
void OrvInterface::toolsMeasure2() { sendCommand("toolsMeasure2", 4024, 0); }
void OrvInterface::toolsMeasure3() { sendCommand("toolsMeasure3", 4025, 0); }
void OrvInterface::toolsMeasure4() { sendCommand("toolsMeasure4", 4026, 0); }
void OrvInterface::toolsMeasure5() { sendCommand("toolsMeasure5", 4027, 0); }
void OrvInterface::toolsMeasure7() { sendCommand("toolsMeasure7", 4028, 0); }
void OrvInterface::toolsManipulateObjects() { sendCommand("toolsManipulateObjects", 4029, 0); }

void OrvInterface::toolsMeasure6()
{
    // The pipe-run fit runs on the active bubble window, not through the
    // command bridge.
    bubbleFitPipeRun();
}

// ---- Model: fit a cloud ----

void OrvInterface::modelFitObjectPipe() { sendCommand("modelFitObjectPipe", 5001, 0); }
// The fits of this group send 0 as the second code whatever the repeat flag says; the object
// operations below put the flag there.
void OrvInterface::modelFitObjectPipeConstrained() { sendCommand("modelFitObjectPipeConstrained", 5002, 0); }
void OrvInterface::modelFitObjectBend() { sendCommand("modelFitObjectBend", 5003, 0); }
void OrvInterface::modelFitObjectDishedEnd() { sendCommand("modelFitObjectDishedEnd", 5004, 0); }
void OrvInterface::modelFitObjectFlange() { sendCommand("modelFitObjectFlange", 5005, 0); }
void OrvInterface::modelFitObjectPlane() { sendCommand("modelFitObjectPlane", 5015, 0); }
void OrvInterface::modelFitObjectPlaneConstrained() { sendCommand("modelFitObjectPlaneConstrained", 5016, 0); }
void OrvInterface::modelFitStandardPipe() { sendCommand("modelFitStandardPipe", 5028, 0); }
void OrvInterface::modelFitStandardBoxBeam() { sendCommand("modelFitStandardBoxBeam", 5029, 0); }
void OrvInterface::modelFitStandardIBeam() { sendCommand("modelFitStandardIBeam", 5030, 0); }
void OrvInterface::modelFitStandardCBeam() { sendCommand("modelFitStandardCBeam", 5031, 0); }
void OrvInterface::modelFitStandardLBeam() { sendCommand("modelFitStandardLBeam", 5032, 0); }
void OrvInterface::modelFitStandardTBeam() { sendCommand("modelFitStandardTBeam", 5033, 0); }
void OrvInterface::modelFitStandardSphere() { sendCommand("modelFitStandardSphere", 5034, 0); }
void OrvInterface::modelFitObjectCone() { sendCommand("modelFitObjectCone", 5037, 0); }
void OrvInterface::modelFitObjectMesh() { sendCommand("modelFitObjectMesh", 5038, 0); }
void OrvInterface::modelFitObjectSphere() { sendCommand("modelFitObjectSphere", 5039, 0); }
void OrvInterface::modelFitUserDefinedSection() { sendCommand("modelFitUserDefinedSection", 5040, 0); }

// ---- Model: operations on objects (repeatable) ----

void OrvInterface::modelPipeExtendPipe() { sendCommand("modelPipeExtendPipe", 5006, repeat()); }
// The flag is read at the moment the command is chosen: with repeatRequested set this sends 5007,
// 1, otherwise 5007, 0.
void OrvInterface::modelPipeHollowPipe() { sendCommand("modelPipeHollowPipe", 5007, repeat()); }
void OrvInterface::modelPipeBlend() { sendCommand("modelPipeBlend", 5008, repeat()); }
void OrvInterface::modelPipeIntersect() { sendCommand("modelPipeIntersect", 5009, repeat()); }
void OrvInterface::modelPipePatchDished() { sendCommand("modelPipePatchDished", 5010, repeat()); }
void OrvInterface::modelPipePatchFlange() { sendCommand("modelPipePatchFlange", 5011, repeat()); }
void OrvInterface::modelPipePatchReducer() { sendCommand("modelPipePatchReducer", 5012, repeat()); }
void OrvInterface::modelPipePatchBend() { sendCommand("modelPipePatchBend", 5013, repeat()); }
void OrvInterface::modelPipeHealing() { sendCommand("modelPipeHealing", 5014, repeat()); }
void OrvInterface::modelPlaneAddVertex() { sendCommand("modelPlaneAddVertex", 5017, repeat()); }
void OrvInterface::modelPlaneMoveVertex() { sendCommand("modelPlaneMoveVertex", 5018, repeat()); }
void OrvInterface::modelPlaneProjectVertex() { sendCommand("modelPlaneProjectVertex", 5019, repeat()); }
void OrvInterface::modelPlaneRedefineAllVertices() { sendCommand("modelPlaneRedefineAllVertices", 5020, repeat()); }
void OrvInterface::modelPlaneDeleteVertex() { sendCommand("modelPlaneDeleteVertex", 5021, repeat()); }
void OrvInterface::modelPlaneCutHole() { sendCommand("modelPlaneCutHole", 5022, repeat()); }
void OrvInterface::modelPlaneSweepPlane() { sendCommand("modelPlaneSweepPlane", 5023, repeat()); }
void OrvInterface::modelPlaneIntersect2Planes() { sendCommand("modelPlaneIntersect2Planes", 5024, repeat()); }
void OrvInterface::modelPlaneIntersect3Concave() { sendCommand("modelPlaneIntersect3Concave", 5025, repeat()); }
void OrvInterface::modelPlaneIntersect3Convex() { sendCommand("modelPlaneIntersect3Convex", 5026, repeat()); }
void OrvInterface::modelPlaneDefineGround() { sendCommand("modelPlaneDefineGround", 5027, repeat()); }
void OrvInterface::modelPointPlaceIntersection() { sendCommand("modelPointPlaceIntersection", 5036, repeat()); }
// One of the commands in this group that send a fixed 0 in place of the repeat flag, as do the
// spacer, tee, pipe, nozzle and olet patches below.
void OrvInterface::modelPipePatchValve() { sendCommand("modelPipePatchValve", 5045, 0); }
void OrvInterface::modelCutPipe() { sendCommand("modelCutPipe", 5049, repeat()); }
void OrvInterface::modelSnapFlangeBackFace() { sendCommand("modelSnapFlangeBackFace", 5051, repeat()); }
void OrvInterface::model2PipePatchSpacer() { sendCommand("model2PipePatchSpacer", 5053, 0); }
// Where a model2 command has a namesake among the model commands, its code is 100 higher: 5006 and
// 5106 here, 5049 and 5149 for the pipe cut. This does not hold for the others: 5115 is the tee
// patch, while 5015 fits a plane.
void OrvInterface::model2PipeExtendPipe() { sendCommand("model2PipeExtendPipe", 5106, repeat()); }
void OrvInterface::model2PipeHollowPipe() { sendCommand("model2PipeHollowPipe", 5107, repeat()); }
void OrvInterface::model2PipeBlend() { sendCommand("model2PipeBlend", 5108, repeat()); }
void OrvInterface::model2PipeIntersect() { sendCommand("model2PipeIntersect", 5109, repeat()); }
void OrvInterface::model2PipePatchDished() { sendCommand("model2PipePatchDished", 5110, repeat()); }
void OrvInterface::model2PipePatchFlange() { sendCommand("model2PipePatchFlange", 5111, repeat()); }
void OrvInterface::model2PipePatchReducer() { sendCommand("model2PipePatchReducer", 5112, repeat()); }
void OrvInterface::model2PipePatchBend() { sendCommand("model2PipePatchBend", 5113, repeat()); }
void OrvInterface::model2PipeHealing() { sendCommand("model2PipeHealing", 5114, repeat()); }
void OrvInterface::model2PipePatchTee() { sendCommand("model2PipePatchTee", 5115, 0); }
void OrvInterface::model2PipePatchPipe() { sendCommand("model2PipePatchPipe", 5117, 0); }
void OrvInterface::model2PipePatchNozzle() { sendCommand("model2PipePatchNozzle", 5118, 0); }
void OrvInterface::model2PipePatchOlet() { sendCommand("model2PipePatchOlet", 5119, 0); }
void OrvInterface::model2PipePatchValve() { sendCommand("model2PipePatchValve", 5145, 0); }
void OrvInterface::model2CutPipe() { sendCommand("model2CutPipe", 5149, repeat()); }
void OrvInterface::model2PipePatchPipeBend() { sendCommand("model2PipePatchPipeBend", 5150, repeat()); }
// Lies in the number range of the edit commands, between the deletions 2012 and 2017, but passes
// the repeat flag like the operations around it.
void OrvInterface::modelSectionExtendFreely() { sendCommand("modelSectionExtendFreely", 2013, repeat()); }
void OrvInterface::modelSectionExtendToPlane() { sendCommand("modelSectionExtendToPlane", 2014, repeat()); }
// Commands whose windows or operations are not in this version.
void OrvInterface::model2PipeFitOptions() { reportNotAvailable("OrvInterface::model2PipeFitOptions"); }
void OrvInterface::model2PipePatchUnclassified() { reportNotAvailable("OrvInterface::model2PipePatchUnclassified"); }
void OrvInterface::modelStructuralFitOptions() { reportNotAvailable("OrvInterface::modelStructuralFitOptions"); }

// Both ways of placing a point share code 5035 and are told apart by the third code, 1 here and 2
// in modelPointPlaceManually2. Just this one passes the repeat flag.
void OrvInterface::modelPointPlaceManually1()
{
    std::cout << "modelPointPlaceManually1 entry" << std::endl;
    sendCommand("modelPointPlaceManually1", 5035, repeat(), 1);
    // Remembers the way used last, so that modelPointPlaceManuallyWrapper repeats it. It is set
    // whether or not the command succeeded.
    placePointByClick = true;
    std::cout << "modelPointPlaceManually1 exit" << std::endl;
}

void OrvInterface::modelPointPlaceManually2()
{
    std::cout << "modelPointPlaceManually2 entry" << std::endl;
    sendCommand("modelPointPlaceManually2", 5035, 0, 2);
    placePointByClick = false;
    std::cout << "modelPointPlaceManually2 exit" << std::endl;
}

// Leaves a note for modelPointPlaceManuallyWrapper, which uses it up on its next call.
void OrvInterface::showingPlacePointMenu() { placePointMenuShowing = true; }

void OrvInterface::modelPointPlaceManuallyWrapper()
{
    // The press that opened the drop-down runs no operation.
    if (placePointMenuShowing) {
        // Cleared at once, so that a single press is swallowed and the next one places a point
        // again.
        placePointMenuShowing = false;
        return;
    }
    std::cout << "modelPointPlaceManuallyWrapper entry" << std::endl;
    if (placePointByClick)
        modelPointPlaceManually1();
    else
        modelPointPlaceManually2();
    std::cout << "modelPointPlaceManuallyWrapper exit" << std::endl;
}

// ---- Options, test and calibration, help ----

void OrvInterface::optionsGlobalOptions() { sendCommand("optionsGlobalOptions", 6004, 0); }

// The development and calibration routines (never offered): those of the
// point files and the cumulative distance report run; the others only say
// that they ran.
void OrvInterface::testFunc1()
{
    entryLine("OrvInterface::testFunc1()");
    reportNotAvailable("OrvInterface::testFunc1");
}
void OrvInterface::testFunc2()
{
    entryLine("OrvInterface::testFunc2()");
    // The profile list and the profiles live in a folder of the user's
    // choosing, the temporary folder to start with.
    const QString folder = popupDirBrowser(q(tempDirectory), tr("Folder of the tunnel profiles"));
    // An empty folder means that none was chosen, and no profiles are cut. The path is handed on
    // in the local 8-bit encoding.
    if (!folder.isEmpty())
        cutTunnelProfilesOnCurrentView(folder.toLocal8Bit().toStdString());
}
void OrvInterface::testFunc3()
{
    entryLine("OrvInterface::testFunc3()");
    reportNotAvailable("OrvInterface::testFunc3");
}
void OrvInterface::testFunc4()
{
    entryLine("OrvInterface::testFunc4()");
    // The folder and the file name are joined without a separator, so tempDirectory has to end in
    // one. helpCopyLogs relies on the same.
    importPointsAsTieIns(tempDirectory + "allPoints.asc");
}
void OrvInterface::testFunc5()
{
    entryLine("OrvInterface::testFunc5()");
    reportNotAvailable("OrvInterface::testFunc5");
}
void OrvInterface::calibFunc1()
{
    entryLine("OrvInterface::calibFunc1()");
    reportNotAvailable("OrvInterface::calibFunc1");
}
void OrvInterface::calibFunc2()
{
    entryLine("OrvInterface::calibFunc2()");
    reportNotAvailable("OrvInterface::calibFunc2");
}
void OrvInterface::calibFunc3()
{
    entryLine("OrvInterface::calibFunc3()");
    reportNotAvailable("OrvInterface::calibFunc3");
}
void OrvInterface::calibFunc4()
{
    entryLine("OrvInterface::calibFunc4()");
    // The same report as calibFunc5, which passes 0 instead of 1.
    reportCumulativeDistance(1);
}
void OrvInterface::calibFunc5()
{
    entryLine("OrvInterface::calibFunc5()");
    reportCumulativeDistance(0);
}

void OrvInterface::helpManual()
{
    entryLine("OrvInterface::helpManual()");
    showHelpManual(0);
}

void OrvInterface::helpHotKeys()
{
    entryLine("OrvInterface::helpHotKeys()");
    // The same call as helpManual with 1 in place of 0.
    showHelpManual(1);
}

void OrvInterface::helpAboutQT() { sendCommand("helpAboutQT", 7004, repeat()); }

void OrvInterface::helpCopyLogs()
{
    entryLine("OrvInterface::helpCopyLogs()");
    // Used just as the folder in which the dialog starts; the logs themselves are read from
    // tempDirectory, which need not be the same place. Without the variable the dialog starts at
    // "/".
    const QString temp = qEnvironmentVariable("TEMP");
    const QString directory = popupDirBrowser(temp + QLatin1Char('/'), tr("To where should the log files be copied?"));
    if (directory.isEmpty())
        return;
    QStringList failed;
    // Up to five logs are copied, ORVRunA.log to ORVRunE.log. A failure is noted and the loop goes
    // on, so one log that cannot be read does not hold back the others.
    for (const char* letter : { "A", "B", "C", "D", "E" }) {
        const QString name = QStringLiteral("ORVRun%1.log").arg(QLatin1String(letter));
        const QString source = q(tempDirectory) + name;
        // A log that does not exist is no failure, as there may be fewer than five runs to show;
        // it is left out of the message.
        if (!QFile::exists(source))
            continue;
        if (!copyLogBeside(source, directory + QLatin1Char('/') + name))
            failed << name;
    }
    if (!failed.isEmpty()) {
        const QString text = tr("These log files could not be copied to %1:\n%2")
                                 .arg(QDir::toNativeSeparators(directory), failed.join(QLatin1Char('\n')));
        showMessage(text.toStdString(), MessageError);
    }
}

void OrvInterface::helpAboutORV()
{
    entryLine("OrvInterface::helpAboutORV()");
    // Owned by this call, so the picture lives until the wait below is over.
    std::unique_ptr<QPixmap> picture(buildSplashPixmap(applicationTitle, versionText, true));
    // A box can still be open here because the wait below handles events, and with them this very
    // command: the second call runs inside the first.
    if (aboutDialog) {
        // The box shown is replaced; its own wait ends on its own.
        aboutDialog->close();
        delete aboutDialog;
        aboutDialog = nullptr;
    }
    // The guarded pointer turns null when the box is deleted elsewhere, by a second call for
    // example. The loop and the clean-up test it before each use.
    QPointer<SplashScreen> box = new SplashScreen(*picture, Qt::WindowStaysOnTopHint);
    // Kept in the window so that a later call and closeEvent can reach the box.
    aboutDialog = box;
    box->show();
    // Waits for a click without blocking the program: events are handled in each round, and a box
    // that was deleted ends the loop as a click does.
    while (box && !box->clicked) {
        QCoreApplication::processEvents();
        // Tested again because the events just handled may have brought the click or deleted the
        // box. The pause saves processor time, at the price that events can wait up to half a
        // second.
        if (box && !box->clicked)
            sleepMilliseconds(500);
    }
    // A newer box took over while this one waited: that one is not ours.
    if (box && aboutDialog == box) {
        delete box.data();
        aboutDialog = nullptr;
    }
}

// Every way of closing the window ends here, and this is where it is decided: about box, question,
// saving, and the teardown last. An ignored event leaves the window and the models open.
void OrvInterface::closeEvent(QCloseEvent* event)
{
    // An about box still open gets a press of the left button, as if the user had clicked it, so
    // that the wait in helpAboutORV can end. sendEvent delivers at once, so the event may live on
    // the stack. This happens even if the exit is then refused.
    if (QWidget* box = aboutDialog) {
        QMouseEvent press(
            QEvent::MouseButtonPress, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
    }
    const std::string question = formatMessage("Are you sure you wish to exit %s?", applicationTitle);
    // The order of the tests matters: saving is offered only once the user has answered yes, which
    // is 1, or when exitAtRequest has set its flag and no question is asked. A no at either stage
    // ignores the event.
    if ((!exitRequested && showMessage(question, MessageWarningYesNo) != 1) || !offerToSaveEveryModifiedModel()) {
        event->ignore();
        return;
    }
    // Comes after the last point at which the user can refuse; earlier, a cancelled exit would
    // leave a running window without its command object.
    deleteOrvFunctionality();
    event->accept();
}

bool OrvInterface::offerToSaveEveryModifiedModel()
{
    // Each modified model is offered for saving in turn; a Cancel, or a save
    // that did not happen, keeps the program and every model open.
    std::vector<std::pair<threeDrawClass_c*, unsigned long>> views;
    // A copy of the list with the serial of each view, taken before the first question. The save
    // dialogs handle events, so views may be closed or opened while the loop below runs.
    for (threeDrawClass_c* view : threeDrawClass_c::allViews())
        views.emplace_back(view, view->getSerial());
    // The live check has to come first, as the pointer may belong to a view that is gone. The
    // serial tells a new view at the same address from the one listed. Views without changes are
    // passed over without a question.
    for (const auto& [view, serial] : views)
        if (threeDrawClass_c::isLiveView(view, serial) && view->isModified() && !view->offerToSaveModifiedModel()) {
            // Of three modified views, a Cancel at the second leaves the third unasked, and the
            // answer given for the first must not count at the next attempt. So each view still
            // alive is told to forget, not just the one refused.
            for (const auto& [other, otherSerial] : views)
                if (threeDrawClass_c::isLiveView(other, otherSerial))
                    other->forgetCloseAnswer();
            return false;
        }
    // Also the result when there is no view, or none is modified: nothing stands in the way of
    // closing.
    return true;
}
