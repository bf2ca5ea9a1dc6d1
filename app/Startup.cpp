#include "app/Startup.h"

#include "app/EmbeddedImages.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/PlanViewHooks.h"
#include "app/PreferredFont.h"
#include "app/ProgramGlobals.h"
#include "app/ProgramHooks.h"
#include "app/RecoveryCopies.h"
#include "app/RunLog.h"
#include "app/SplashScreen.h"
#include "app/WorkingModel.h"
#include "app/WorkspaceSettings.h"
#include "app/WorkspaceView.h"
#include "bubble/BubbleFill.h"
#include "bubble/BubbleViewer.h"
#include "bubble/ModellerBubbleView.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLineQueue.h"
#include "cadlink/CadViewLink.h"
#include "cadlink/QJSimpleServer.h"
#include "dialogs/ModelDialogHooks.h"
#include "fitting/CylinderCore.h"
#include "fitting/Mesh.h"
#include "fitting/ModelFit.h"
#include "fitting/PlaneCore.h"
#include "fitting/RegionGrowingInstall.h"
#include "fitting/SphereCore.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/CompBrowserEntry.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/ModellingControl.h"
#include "model/scenetree/ModellingControlHooks.h"
#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/NodeMenus.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "options/ProgressBoxVisibility.h"
#include "plans/DXFMessages.h"
#include "plans/DXFViewerP.h"
#include "platform/gui/QuitSignals.h"
#include "registration/RegistrationWindowHooks.h"
#include "registration/TargetLocation.h"
#include "scanfiles/ScanFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/EdgeExtraction.h"
#include "scanimage/ImageMask.h"
#include "scanimage/PointThinning.h"
#include "scanimage/ScanCallbacks.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/MessageList.h"
#include "services/Messages.h"
#include "services/ModelWorkUnderWay.h"
#include "services/ProgramInfo.h"
#include "services/Progress.h"
#include "targets/BrowserEntryHooks.h"
#include "targets/TargetRegistration.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/scroll_c.h"
#include "view3d/OglClassP.h"
#include "view3d/SelectionBuffer.h"
#include "view3d/ThreeDrawCommands.h"
#include "view3d/ThreeDrawMulti.h"
#include "view3d/ThreeDrawSceneHooks.h"
#include "view3d/ViewState.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>

bool quitRequested = false;

int programMessageBox(const char* text, int kind) { return showMessage(text, kind); }

namespace {

// The lower-cased file name of the program, kept for the services'
// programName.
std::string programNameText = " ";

QDockWidget* makeComponentsBrowser(OrvInterface* window, int width, int height)
{
    return new ComponentsBrowser(window, width, height, window);
}

int startProgress(const std::string& title, int totalSteps, bool withCancel)
{
    return startProgressPromptBox(title, totalSteps, withCancel);
}

void stepProgress(unsigned step, int steps, bool absolute) { updateProgressMeter(step, steps, absolute); }

// The mesh readers and writers have no end call: their last step reaches
// the total. The box they started closes there; a box that was already
// running when they began belongs to its own operation and stays.
bool meshOwnsProgress = false;
int meshProgressTotal = 0;
int startMeshProgress(const std::string& title, int totalSteps, bool withCancel)
{
    const int result = startProgressPromptBox(title, totalSteps, withCancel);
    meshOwnsProgress = result == 0;
    meshProgressTotal = totalSteps;
    return result;
}
void stepMeshProgress(unsigned step, int steps, bool absolute)
{
    updateProgressMeter(step, steps, absolute);
    if (meshOwnsProgress && static_cast<long long>(step) >= meshProgressTotal) {
        meshOwnsProgress = false;
        killProgressMeter();
    }
}

// The cloud modules' step function answers an int.
int stepCloudProgress(unsigned step, int steps, bool absolute)
{
    updateProgressMeter(step, steps, absolute);
    return 0;
}

void progressText(const std::string& text) { updateProgressBox(text); }

// The multi-model view's exports: the text of the scan being written, then
// one step per scan node; the box closes after the last step.
void multiViewProgressText(const char* text, int total, int)
{
    if (!theProgressMeter && total > 0)
        startProgressPromptBox(text ? text : "", total, false);
    updateProgressBox(text ? text : "");
}
void multiViewProgressStep()
{
    if (!theProgressMeter)
        return;
    const int next = getProgressMeterStep() + 1;
    updateProgressMeter(static_cast<unsigned>(next), 0, false);
    if (next >= getProgressMeterNumberSteps())
        killProgressMeter();
}

// The 2D windows' progress functions take plain ints.
void startTwoDProgress(const std::string& title, int totalSteps, int withCancel)
{
    startProgressPromptBox(title, totalSteps, withCancel != 0);
}

void stepTwoDProgress(int step, int steps, int absolute)
{
    updateProgressMeter(static_cast<unsigned>(step), steps, absolute != 0);
}

void killTwoDProgress() { killProgressMeter(); }

// The scene tree's progress functions: a start that answers 0 when it
// opened the meter (with a Cancel button when asked), plain-int steps, and
// a query that answers -1 once the user has cancelled.
int startSceneProgress(const std::string& title, int totalSteps, int cancellable)
{
    return startProgressPromptBox(title, totalSteps, cancellable != 0);
}

int sceneProgressQuery() { return progressMeterCancelled() ? -1 : getProgressMeterStep(); }

int stepSceneProgress(int step, int steps, int absolute)
{
    updateProgressMeter(static_cast<unsigned>(step), steps, absolute != 0);
    return 0;
}

bool endProgress() { return killProgressMeter(); }

QByteArray embeddedImageCopy(const char* name) { return embeddedImageBytes(name); }

std::string lowerCased(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

void onQuitRequest()
{
    // No one is there to answer a question: from now on none is shown (a
    // box waiting for its answer gets the one that leaves things as they
    // are). The signal may come while an operation runs (its progress box
    // lets the event loop serve it): the operation is asked to stop as its
    // Cancel would, and every event loop to end. The models are written to their recovery copies once control
    // is back at the top (runEventLoop), when no operation is half done.
    if (quitRequested)
        return;
    quitRequested = true;
    requestOperationsStop();
    logStream() << "onQuitRequest ==> told to stop: the operation that runs is cancelled, and the modified models "
                   "go to their recovery copies"
                << std::endl;
    QCoreApplication::exit(0);
}

int runEventLoop()
{
    int status = 0;
    if (!quitRequested) {
        try {
            status = QApplication::exec();
        } catch (...) {
            showMessage(formatMessage("An unhandled exception has occured , %s must terminate", applicationTitle),
                MessageInformation);
            status = 1;
        }
    }
    if (quitRequested) {
        // Later quit signals (a terminal that closes sends two) wait until
        // the copies are written.
        orv::platform::setQuitWorkRunning(true);
        writeRecoveryCopies();
        orv::platform::setQuitWorkRunning(false);
    }
    return status;
}

std::vector<std::string> scanCommandLine(int argc, char** argv)
{
    std::vector<std::string> files;
    optionIndex = 1;
    while (optionIndex < argc) {
        const char* argument = argv[optionIndex];
        const int option = getOptions(argc, argv, "utrc");
        if (option == -1)
            break;
        if (option == 't')
            traceStandardsTables = true;
        // -u, -r and -c are accepted and change nothing; other options are
        // passed over. An argument that is no option names a file.
        const bool otherOption = argument
            && ((argument[0] == '-' && argument[1] != '\0')
                || (argument[0] == '/' && argument[1] != '\0' && argument[2] == '\0'));
        if (option == 0 && argument && *argument && !otherOption)
            files.push_back(argument);
    }
    return files;
}

void openFilesAtStart(const std::vector<std::string>& files)
{
    // Each scan and model report named opens as its File menu command opens
    // it; each other file is named to the user, never passed over unsaid.
    std::vector<std::string> notOpened;
    for (const std::string& file : files) {
        if (endsWithNoCase(file, ".qjc") || endsWithNoCase(file, ".qjs") || endsWithNoCase(file, ".ovr"))
            openFileAtStart(file.c_str());
        else
            notOpened.push_back(file);
    }
    const std::string heading = "These files named on the command line were not opened: they are neither scans "
                                "(.qjc, .qjs) nor model reports (.ovr).";
    if (!notOpened.empty())
        showMessage(heading + messageList(notOpened, heading), MessageInformation);
}

bool openFileAtStart(const char* fileName)
{
    // A CAD "load" can come in while a file dialog is open: the kind that
    // dialog announced is its own again once the scan is open, so that its
    // answer is not taken for a scan to open.
    const int pending = gv ? gv->currentFileReadType : 0;
    // A model report opens as File > Import > Model Report opens it.
    const bool report = fileName && endsWithNoCase(fileName, ".ovr");
    if (gv)
        gv->currentFileReadType = report ? 39 : 2;
    // By its full name: what is saved from it names its files from where
    // they are, not from the folder the program was started in.
    const QFileInfo file(QString::fromLocal8Bit(fileName ? fileName : ""));
    const std::string name = fileName && file.exists() ? file.absoluteFilePath().toLocal8Bit().toStdString()
                                                       : std::string(fileName ? fileName : "");
    if (orvFnc && fileName)
        orvFnc->fileSelect("c:\\", name);
    if (gv)
        gv->currentFileReadType = pending;
    return true;
}

void reportOptionsFileProblem()
{
    if (!gv)
        return;
    for (const std::string& refused : gv->takeRefusedOnLoad())
        showStatusMessage(refused.c_str());
    const std::string problem = gv->optionsFileProblem();
    if (!problem.empty())
        showMessage(problem, MessageInformation);
}

bool checkHomeDirectory()
{
    if (!homeFromEnvironment) {
        std::printf("Environment variable 'HOME' has not been set\n");
        std::fflush(stdout);
        const int answer = showMessage(
            formatMessage("Environment variable 'HOME' has not been set.\nIf you have just installed %s please Abort "
                          "and reboot the computer.\nYou may continue (OK), but you will be unable to save changes "
                          "to the Global Options.",
                applicationTitle),
            MessageWarningOkAbort);
        if (answer == 2)
            return false;
    }
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || QFileInfo(home).isDir())
        return true;
    QDir().mkdir(home);
    if (QFileInfo(home).isDir()) {
        showMessage(formatMessage("Environment variable 'HOME' was set but the directory didn't exist.\n%s has "
                                  "sucessfully created it!",
                        applicationTitle),
            MessageInformation);
        return true;
    }
    std::string text = formatMessage(
        "Environment variable 'HOME' was set but the directory doesn't exist.\n%s tried to create ", applicationTitle);
    text += home.toLocal8Bit().toStdString();
    text += " but failed!\nYou may continue (OK), but you will be unable to save changes to the Global Options.\n"
            "Abort to exit and correct the problem.";
    const int answer = showMessage(text, MessageWarningOkAbort);
    if (answer == 1)
        homeFromEnvironment = false;
    return answer != 2;
}

// ---- the composition root ----
//
// One function per library group installs the program's answer into every
// hook, setter and service of that group (on) or takes it out again (off),
// so that installing and removing stay mirrors of each other. A hook that
// stays at its default is listed in programHookSlots (HookSlots.cpp) with
// the reason.

namespace {

template <class Function> Function when(bool on, Function function) { return on ? function : nullptr; }

// The box variants of the progress services, for the modules that hold
// their own meter.
const OwnProgressBeginFunction startOwnProgress = startProgressPromptBox;
const OwnProgressStepFunction stepOwnProgress = updateProgressMeter;
const OwnProgressTextFunction textOwnProgress = updateProgressBox;
const OwnProgressEndFunction endOwnProgress = killProgressMeter;

void connectServices(bool on)
{
    globalMsgFunction = on ? programMessageBox : consoleMessage;
    setEmbeddedImageSource(when(on, embeddedImageCopy));
    setProgressBoxVisibilityFunctions(when(on, hideProgressBox), when(on, showProgressBox));
}

void connectScanImages(bool on)
{
    setXYZimMessageCallback(on ? programMessageBox : defaultScanMessage);
    imageMaskMessageCallback = when(on, programMessageBox);
    setScanProgressBeginCallback(when(on, startProgress));
    setScanProgressStepCallback(when(on, stepProgress));
    setScanProgressEndCallback(when(on, endProgress));
    setScanCancelCallback(when(on, getProgressMeterStep));
    setScanProgressTextCallback(when(on, progressText));
    setCartStartCallback(when(on, startProgress));
    setCartUpdateCallback(when(on, stepCloudProgress));
    setCartKillCallback(when(on, endProgress));
    setCartStepCallback(when(on, getProgressMeterStep));
    setCloudStartCallback(when(on, startProgress));
    setCloudUpdateCallback(when(on, stepCloudProgress));
    setCloudTextCallback(when(on, progressText));
    setCloudKillCallback(when(on, endProgress));
}

void connectScanFiles(bool on)
{
    setScannerScanMessageCallback(when(on, programMessageBox));
    ScanFile::setScanFileMessageCallback(when(on, programMessageBox));
    setScannerScanProgressBeginCallback(when(on, startProgress));
    setScannerScanProgressStepCallback(when(on, stepProgress));
    setScannerScanProgressTextCallback(when(on, progressText));
    setScannerScanProgressEndCallback(when(on, endProgress));
    setScannerScanProgressQueryCallback(when(on, getProgressMeterStep));
    setScanProgressQueryCallback(when(on, getProgressMeterStep));
}

void connectFitting(bool on)
{
    setModelFitMessageCallback(when(on, programMessageBox));
    setPlaneCoreMessageCallback(when(on, programMessageBox));
    setSphereCoreMessageCallback(when(on, programMessageBox));
    setCylinderCoreMessageCallback(when(on, programMessageBox));
    setMeshProgressBegin(when(on, startMeshProgress));
    setMeshProgressStep(when(on, stepMeshProgress));
    // The segmentation of the scan images grows its regions here.
    if (on)
        installRegionGrowing();
    else
        setEdgeExtractionHooks(EdgeExtractionHooks());
}

// "Find AutoTargets": a scan node's listed targets located again.
void findListedTargets(ScannerScan& scan, int& listed, int& found)
{
    const AutoTargetCount count = locateListedTargets(scan);
    listed = count.listed;
    found = count.found;
}

void connectRegistration(bool on)
{
    setTargetRegistrationMessageHook(when(on, programMessageBox));
    setAutoTargetFinder(when(on, findListedTargets));
}

// The model window hooks of the running program: the Modelling Control, the
// placement windows and the name prompt (dialogs), with the Viewpoint
// Registration dialog and the report viewer (registration) on top.
RegistrationHooksOn<ModelDialogHooks> modelWindowHooksOfProgram;

void connectModel(bool on)
{
    setCompBrowserTraceCallback(when(on, programMessageBox));
    setNodeListMenuHandler(when(on, linkCallListViewRoot));
    if (on)
        installNodeMenuCommands();
    else
        setNodeMenuCommands(nullptr, nullptr);
    rotVkSetMsgFunction(when(on, programMessageBox));
    rotVkSetStartProgress(when(on, startSceneProgress));
    rotVkSetUpdateProgress(when(on, stepSceneProgress));
    rotVkSetKillProgress(when(on, killTwoDProgress));
    rotVkSetProgressStep(when(on, sceneProgressQuery));
    setScanNodeHooks(on ? &scanNodeTargetHooks() : nullptr);
    // The browser's rows and pages, and the model window hooks answered by
    // the Modelling Control with the placement windows and the name prompt
    // (dialogs).
    ComponentsBrowserHooks* browser = on ? &installComponentsBrowserHooks() : nullptr;
    setBrowserEntryHooks(browser);
    setBrowserPageHooks(browser);
    if (on) {
        installModelDialogHooks();
        setModelWindowHooks(&modelWindowHooksOfProgram);
    } else {
        closeRegistrationWindows();
        setModelWindowHooks(nullptr);
        setRenamePromptFunction(nullptr);
    }
}

void connectPlans(bool on)
{
    setDxfReaderMessageHook(when(on, programMessageBox));
    setDxfDrawingMessageHook(when(on, programMessageBox));
    setDxfEntityMessageHook(when(on, programMessageBox));
    setDxfViewerMessageHook(when(on, programMessageBox));
    setDxfViewerProgressStartHook(when(on, startOwnProgress));
    setDxfViewerProgressStepHook(when(on, stepOwnProgress));
    setDxfViewerProgressEndHook(when(on, endOwnProgress));
    connectPlanViewHooks(on);
}

void connectViews(bool on)
{
    // The views answer the scene tree and the Modelling Control themselves;
    // the layer turns the scene tree's view handles into them.
    setSceneViewLayer(on ? &threeDrawViewLayer() : nullptr);
    multiViewSetProgressText(when(on, multiViewProgressText));
    multiViewSetProgressStep(when(on, multiViewProgressStep));
    // Every fit shows its statistics in the current 3D view's options.
    setModelFitReport(when(on, reportFitToViewAt), on ? &currentThreeDraw : nullptr);
}

void connectImageWindows(bool on)
{
    twoDrawSetStartProgress(when(on, startTwoDProgress));
    twoDrawSetUpdateProgress(when(on, stepTwoDProgress));
    twoDrawSetKillProgress(when(on, killTwoDProgress));
    twoDrawSetMsgFunction(when(on, programMessageBox));
    scrollSetMsgFunction(when(on, programMessageBox));
}

void connectBubbles(bool on)
{
    setBubbleProgressStart(when(on, startOwnProgress));
    setBubbleProgressStep(when(on, stepOwnProgress));
    setBubbleProgressText(when(on, textOwnProgress));
    setBubbleProgressEnd(when(on, endOwnProgress));
    installBubbleViewMenuHandlers(on);
    ActiveBubbleCapture capture;
    if (on) {
        capture.scanViewOfActive = scanViewOfActiveBubble;
        capture.captureInActive = captureInActiveBubble;
    }
    setActiveBubbleCapture(capture);
}

// The CAD link's "exit": the main window ends the program.
void exitAtCadRequest()
{
    if (mainWindow)
        mainWindow->exitAtRequest();
}

void connectCadLink(bool on)
{
    setCadFileOpener(when(on, openFileAtStart));
    setCadExitHandler(when(on, exitAtCadRequest));
    if (on) {
        installCadLinkViewHooks();
    } else {
        cadObjectsDrawer = nullptr;
        // No map outlives the program.
        removeCadMaps();
        forgetWaitingCadLines();
        // The refused lines not named since the last count.
        sayCadRefusalsAtEnd();
    }
    setCadLinkSocketCloser(when(on, dropCadConnections));
    // CAD lines that came during a save or an opening run once it has ended.
    setModelWorkEndedHook(when(on, resumeCadLines));
}

void connectCommands(bool on)
{
    setComponentsBrowserFactory(when(on, makeComponentsBrowser));
    setOrvFncStartProgress(when(on, startProgress));
    setOrvFncUpdateProgress(when(on, stepProgress));
    setOrvFncKillProgress(when(on, endProgress));
    setOrvFncProgressStep(when(on, getProgressMeterStep));
    // A scan row dropped on the workspace loads that scan node's scan.
    setSceneDropHandler(when(on, loadScanNodeByName));
    connectProgramHooks(on);
    // Save, Save As and Update act on the model whose windows were used last.
    connectWorkingModelTracking(on);
}

// In the order of the libraries: each group may rely on the ones before.
void (*const connectGroups[])(bool on) = { connectServices, connectScanImages, connectScanFiles, connectFitting,
    connectRegistration, connectModel, connectPlans, connectViews, connectImageWindows, connectBubbles,
    connectCadLink, connectCommands };

} // namespace


OrvInterface* createMainWindow()
{
    GenericListView::createPixmaps();
    mainWindow = new OrvInterface(nullptr, nullptr, Qt::Window);
    mainWindow->show();
    mainWindow->initialDockLayout();
    mainWindow->applyActiveTask();
    if (orvFnc) {
        orvFnc->messageFunction = programMessageBox;
        orvFnc->window = mainWindow;
    }
    mainWindow->commands = orvFnc;
    QPixmap icon;
    icon.loadFromData(embeddedImageBytes("logo.png"), "PNG");
    mainWindow->setWindowIcon(icon);
    createLargeSelectionBuffer();
    return mainWindow;
}

void destroyMainWindow()
{
    // The documents close their windows while the main window still holds
    // the workspace they sit on.
    if (orvFnc)
        orvFnc->closeAllDocuments();
    delete mainWindow;
    mainWindow = nullptr;
    deleteOrvFunctionality();
    deleteLargeSelectionBuffer();
}

void installModuleServices()
{
    for (auto connect : connectGroups)
        connect(true);
}

void removeModuleServices()
{
    for (auto it = std::rbegin(connectGroups); it != std::rend(connectGroups); ++it)
        (*it)(false);
}

int orvMain(int argc, char** argv)
{
    clearDebugFlags();
    programPath = argc > 0 && argv[0] ? argv[0] : "";
    versionText = buildVersionText();
    programVersionNumber = versionNumber(versionText);
    ScanFile::setConverterVersion(programVersionNumber);

    // Every GL view shares its display lists with the others, and the
    // shared context is made with the views' format.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    setOglDefaultFormat();
    MainApplication app(argc, argv);
    application = &app;

    gv = new GlobalVariables;
    gv->loadOptions();
    printUserAndComputer();
    const std::vector<std::string> filesAtStart = scanCommandLine(argc, argv);

    const QFileInfo program(QCoreApplication::applicationFilePath());
    programNameText = lowerCased(program.fileName().toStdString());
    programName = programNameText.c_str();
    programDirectory = program.absolutePath().toStdString() + "/";

    // Every hook, setter and service of the libraries: the splash's picture
    // and the main window's browser already come through them.
    installModuleServices();
    std::unique_ptr<QPixmap> splashPicture(buildSplashPixmap(getApplicationTitle(), versionText, false));
    splashScreen = new SplashScreen(*splashPicture, Qt::WindowStaysOnTopHint);
    splashScreen->show();
    // Painted now, not only after the work below.
    QCoreApplication::processEvents();

    std::string logName;
    selectLogFile(logName);
    workspaceFallbackFolder = tempDirectory;
    std::printf("%s", formatMessage("%s, version ", getApplicationTitle().c_str()));
    std::printf("%s\t\t\t Q+J UK Ltd\n", programVersionLabel);
    std::printf("Logging (for debugging) to file %s\n\n", logName.c_str());
    std::fflush(stdout);
    openRunLog(logName);
    writeStartBanner(logStream());

    orvFnc = new OrvFunctionality;
    applicationFont = new QFont;
    choosePreferredFont(*applicationFont, 11);
    smallApplicationFont = new QFont(*applicationFont);
    smallApplicationFont->setPointSize(8);

    orv::platform::watchQuitSignals(&app, onQuitRequest);
    sleepMilliseconds(600);
    QCoreApplication::processEvents();

    createMainWindow();
    // The CAD link: both servers live as children of the main window.
    buildCadCommands(cadCommands);
    new QJSimpleServer(cadRenderPort, mainWindow);
    new QJSimpleServer(cadCommandPort, mainWindow);

    // The splash stays on top of every window: out of the way of the
    // questions start-up may ask from here on.
    splashScreen->hide();
    reportOptionsFileProblem();
    int status = 0;
    if (!checkHomeDirectory()) {
        status = 1;
    } else {
        openFilesAtStart(filesAtStart);
        delete splashScreen;
        splashScreen = nullptr;
        logRunEnvironment();
        status = runEventLoop();
    }

    delete splashScreen;
    splashScreen = nullptr;
    destroyMainWindow();
    delete applicationFont;
    applicationFont = nullptr;
    delete smallApplicationFont;
    smallApplicationFont = nullptr;
    removeModuleServices();
    logStream() << "orvMain ==> shut down, exit status " << status << std::endl;
    closeRunLog();
    application = nullptr;
    return status;
}
