#include "app/Startup.h"

#include "app/EmbeddedImages.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/PreferredFont.h"
#include "app/ProgramHooks.h"
#include "app/ProgramGlobals.h"
#include "app/RunLog.h"
#include "app/SplashScreen.h"
#include "app/WorkspaceSettings.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadViewLink.h"
#include "cadlink/QJSimpleServer.h"
#include "dialogs/ModelDialogHooks.h"
#include "fitting/CylinderCore.h"
#include "fitting/Mesh.h"
#include "fitting/ModelFit.h"
#include "fitting/PlaneCore.h"
#include "fitting/SphereCore.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "model/entities/CompBrowserEntry.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/scenetree/ModellingControlHooks.h"
#include "model/entities/EntityMenuCommands.h"
#include "model/entities/GenericListView.h"
#include "model/scenetree/NodeCommands.h"
#include "model/scenetree/NodeMenus.h"
#include "model/scenetree/SceneTreeState.h"
#include "options/ProgressBoxVisibility.h"
#include "platform/gui/QuitSignals.h"
#include "registration/core/TargetRegistration.h"
#include "scanfiles/ScanFile.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/ImageMask.h"
#include "scanimage/PointThinning.h"
#include "scanimage/ScanCallbacks.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/ProgramInfo.h"
#include "services/Progress.h"
#include "view2d/TwoDWindowHooks.h"
#include "view2d/scroll_c.h"
#include "view3d/OglClassP.h"
#include "view3d/SelectionBuffer.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <iostream>

bool quitRequested = false;

namespace {

// The lower-cased file name of the program, kept for the services'
// programName.
std::string programNameText = " ";

// The services' message box, as the plain function the modules store.
int messageBox(const char* text, int kind) { return showMessage(text, kind); }

QDockWidget* makeComponentsBrowser(OrvInterface* window, int width, int height)
{
    // The Modelling Control answers the model window hooks with the
    // browser's half and the placement windows included; installed first,
    // the browser keeps it.
    installModelDialogHooks();
    return new ComponentsBrowser(window, width, height, window);
}

int startProgress(const std::string& title, int totalSteps, bool withCancel)
{
    return startProgressPromptBox(title, totalSteps, withCancel);
}

void stepProgress(unsigned step, int steps, bool absolute) { updateProgressMeter(step, steps, absolute); }

// The cloud modules' step function answers an int.
int stepCloudProgress(unsigned step, int steps, bool absolute)
{
    updateProgressMeter(step, steps, absolute);
    return 0;
}

void progressText(const std::string& text) { updateProgressBox(text); }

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
// opened the meter, and plain-int steps.
int startSceneProgress(const std::string& title, int totalSteps, int)
{
    return startProgressPromptBox(title, totalSteps, false);
}

int stepSceneProgress(int step, int steps, int absolute)
{
    updateProgressMeter(static_cast<unsigned>(step), steps, absolute != 0);
    return 0;
}

bool endProgress() { return killProgressMeter(); }

QByteArray embeddedImageCopy(const char* name) { return embeddedImageBytes(name); }

void onQuitRequest()
{
    quitRequested = true;
    QCoreApplication::exit(0);
}

std::string lowerCased(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

const char* scanCommandLine(int argc, char** argv)
{
    optionIndex = 1;
    for (int option = getOptions(argc, argv, "utrc"); option != -1; option = getOptions(argc, argv, "utrc")) {
        if (option == 't')
            traceStandardsTables = true;
        // -u, -r and -c are accepted and change nothing; anything else is
        // passed over.
    }
    if (argc == 2 && argv[1] && (endsWithNoCase(argv[1], ".qjc") || endsWithNoCase(argv[1], ".qjs")))
        return argv[1];
    return nullptr;
}

bool openFileAtStart(const char* fileName)
{
    // A CAD "load" can come in while a file dialog is open: the kind that
    // dialog announced is its own again once the scan is open, so that its
    // answer is not taken for a scan to open.
    const int pending = gv ? gv->currentFileReadType : 0;
    if (gv)
        gv->currentFileReadType = 2;
    if (orvFnc && fileName)
        orvFnc->fileSelect("c:\\", fileName);
    if (gv)
        gv->currentFileReadType = pending;
    return true;
}

void reportOptionsFileProblem()
{
    if (!gv)
        return;
    const std::string problem = gv->optionsFileProblem();
    if (!problem.empty())
        showMessage(problem, 1);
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
            10);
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
            1);
        return true;
    }
    std::string text = formatMessage(
        "Environment variable 'HOME' was set but the directory doesn't exist.\n%s tried to create ", applicationTitle);
    text += home.toLocal8Bit().toStdString();
    text += " but failed!\nYou may continue (OK), but you will be unable to save changes to the Global Options.\n"
            "Abort to exit and correct the problem.";
    const int answer = showMessage(text, 10);
    if (answer == 1)
        homeFromEnvironment = false;
    return answer != 2;
}

void installModuleServices()
{
    setXYZimMessageCallback(messageBox);
    setScannerScanMessageCallback(messageBox);
    ScanFile::setScanFileMessageCallback(messageBox);
    globalMsgFunction = messageBox;
    imageMaskMessageCallback = messageBox;
    setModelFitMessageCallback(messageBox);
    setPlaneCoreMessageCallback(messageBox);
    setSphereCoreMessageCallback(messageBox);
    setCylinderCoreMessageCallback(messageBox);
    setCompBrowserTraceCallback(messageBox);
    setNodeListMenuHandler(linkCallListViewRoot);
    installNodeMenuCommands();
    rotVkSetMsgFunction(messageBox);
    rotVkSetStartProgress(startSceneProgress);
    rotVkSetUpdateProgress(stepSceneProgress);
    rotVkSetKillProgress(killTwoDProgress);
    rotVkSetProgressStep(getProgressMeterStep);
    setTargetRegistrationMessageHook(messageBox);

    setScannerScanProgressBeginCallback(startProgress);
    setScannerScanProgressStepCallback(stepProgress);
    setScannerScanProgressTextCallback(progressText);
    setScannerScanProgressEndCallback(endProgress);
    setScannerScanProgressQueryCallback(getProgressMeterStep);

    setScanProgressBeginCallback(startProgress);
    setScanProgressStepCallback(stepProgress);
    setScanProgressEndCallback(endProgress);
    setScanCancelCallback(getProgressMeterStep);

    setCartStartCallback(startProgress);
    setCartUpdateCallback(stepCloudProgress);
    setCartKillCallback(endProgress);
    setCartStepCallback(getProgressMeterStep);

    setOrvFncStartProgress(startProgress);
    setOrvFncUpdateProgress(stepProgress);
    setOrvFncKillProgress(endProgress);
    setOrvFncProgressStep(getProgressMeterStep);

    setCloudStartCallback(startProgress);
    setCloudUpdateCallback(stepCloudProgress);
    setCloudTextCallback(progressText);
    setCloudKillCallback(endProgress);

    setMeshProgressBegin(startProgress);
    setMeshProgressStep(stepProgress);

    twoDrawSetStartProgress(startTwoDProgress);
    twoDrawSetUpdateProgress(stepTwoDProgress);
    twoDrawSetKillProgress(killTwoDProgress);
    twoDrawSetMsgFunction(messageBox);
    scrollSetMsgFunction(messageBox);

    setProgressBoxVisibilityFunctions(hideProgressBox, showProgressBox);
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
    const char* scanAtStart = scanCommandLine(argc, argv);

    const QFileInfo program(QCoreApplication::applicationFilePath());
    programNameText = lowerCased(program.fileName().toStdString());
    programName = programNameText.c_str();
    programDirectory = program.absolutePath().toStdString() + "/";

    setEmbeddedImageSource(embeddedImageCopy);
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

    GenericListView::createPixmaps();
    setComponentsBrowserFactory(makeComponentsBrowser);
    mainWindow = new OrvInterface(nullptr, nullptr, Qt::Window);
    mainWindow->show();
    mainWindow->initialDockLayout();
    mainWindow->applyActiveTask();
    orvFnc->messageFunction = messageBox;
    orvFnc->window = mainWindow;
    mainWindow->commands = orvFnc;
    // The CAD link: both servers live as children of the main window.
    buildCadCommands(cadCommands);
    setCadFileOpener(openFileAtStart);
    installCadLinkViewHooks();
    setCadLinkSocketCloser(dropCadConnections);
    new QJSimpleServer(cadRenderPort, mainWindow);
    new QJSimpleServer(cadCommandPort, mainWindow);
    QPixmap icon;
    icon.loadFromData(embeddedImageBytes("logo.png"), "PNG");
    mainWindow->setWindowIcon(icon);
    installModuleServices();
    installProgramHooks();
    createLargeSelectionBuffer();

    // The splash stays on top of every window: out of the way of the
    // questions start-up may ask from here on.
    splashScreen->hide();
    reportOptionsFileProblem();
    int status = 0;
    if (!checkHomeDirectory()) {
        status = 1;
    } else {
        if (scanAtStart)
            openFileAtStart(scanAtStart);
        delete splashScreen;
        splashScreen = nullptr;
        logRunEnvironment();
        if (!quitRequested) {
            try {
                status = QApplication::exec();
            } catch (...) {
                showMessage(
                    formatMessage("An unhandled exception has occured , %s must terminate", applicationTitle), 1);
                status = 1;
            }
        }
    }

    delete splashScreen;
    splashScreen = nullptr;
    // The documents close their windows while the main window still holds
    // the workspace they sit on.
    if (orvFnc)
        orvFnc->closeAllDocuments();
    delete mainWindow;
    deleteOrvFunctionality();
    removeProgramHooks();
    deleteLargeSelectionBuffer();
    delete applicationFont;
    applicationFont = nullptr;
    delete smallApplicationFont;
    smallApplicationFont = nullptr;
    closeRunLog();
    application = nullptr;
    return status;
}
