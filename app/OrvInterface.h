#pragma once
// The program's main window: the workspace desk in the middle, the status
// line below, the "Log Window" dock with the measurement log and the
// components browser dock, the file dialogs every file command goes through
// and the slots of the CAD link. Every menu and toolbar command reaches the
// command object from here through setOrvFnc.
//
// The actions, menus and toolbars are built by the action catalogue; the
// pointers to the few actions this part of the window switches itself are
// null until the catalogue sets them.

#include <QColor>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class MeasurementLogText;
class OrvFunctionality;
class DisciplineManager;
class QAction;
class QActionGroup;
class QCloseEvent;
class QDockWidget;
class QMenu;
class QMenuBar;
class QToolBar;
class QTextEdit;
class QTimer;
class WorkspaceView;
class OrvInterface;

// Colours shared with the toolbars and tool buttons: toolbars and buttons at
// rest, a button while its operation runs, a button pressed for repetition,
// the status bar and status line.
extern QColor toolBarColour;
extern QColor activeButtonColour;
extern QColor repeatButtonColour;
extern QColor statusColour;

// The components browser dock, made by the model part of the program for
// the window (initial width and height). Without a factory there is no
// browser dock.
using ComponentsBrowserFactory = QDockWidget* (*)(OrvInterface* window, int width, int height);
void setComponentsBrowserFactory(ComponentsBrowserFactory factory);
ComponentsBrowserFactory installedComponentsBrowserFactory();

// Closes the CAD-link client sockets; installed by the CAD link.
using CadLinkSocketCloser = void (*)();
void setCadLinkSocketCloser(CadLinkSocketCloser closer);
CadLinkSocketCloser installedCadLinkSocketCloser();

// Build switches: which development and calibration commands the program
// offers.
constexpr bool hideDevelopmentFunctions = true;
constexpr bool calibrationFunctionsEnabled = false;
constexpr bool testFunction2Enabled = false;
constexpr bool meshingEnabled = false;

// True while a 3D view is the active window (kept by enable3DWindowActions).
extern bool threeDWindowActive;

// How the main window hands a command to the command object; setOrvFnc
// unless a test records the commands instead.
union unionType;
struct CatalogueEntry;
struct FileTypeDialog;
using CommandSender = int (*)(unionType value, int codeA, int codeB, int codeC, int codeD);
void setCommandSender(CommandSender sender);
CommandSender installedCommandSender();

class OrvInterface : public QMainWindow {
    Q_OBJECT
public:
    // name null: the window is named "OrvInterface".
    OrvInterface(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~OrvInterface() override;

    WorkspaceView* getWorkspace() const { return workspace; }
    QWidget* getWorkspaceBackground() const;
    QTextEdit* getStatusTextField() const { return statusTextField; }
    MeasurementLogText* getMeasurementLogText() const { return measurementLogText; }
    QDockWidget* getComponentsBrowser() const { return componentsBrowser; }
    QDockWidget* getLogDock() const { return logDock; }

    // The file dialog of every file command. mode 3: several files (open
    // only), 0: one file; filterSlot 0 to 4 remembers its filter (model,
    // QJC scan, survey, plan, picture), 5 uses filter as it is, -1 (the
    // model's Save As) also leaves the question about a file already there
    // to the command. Each chosen
    // name goes to the command object (setOrvFnc codeA 2) before the list is
    // returned.
    QStringList popupFileBrowser(
        const QString& start, const QString& filter, int mode, const QString& caption, int filterSlot, bool open);
    // A folder dialog; empty when cancelled.
    QString popupDirBrowser(const QString& start, const QString& caption);
    // The filters the dialogs preselect at first: "*." and the extension of
    // the options for each filter slot.
    void setStartingFilters();
    // Browser docked left, log dock minimised: the layout at start-up.
    void initialDockLayout();

    // The command object; set by start-up.
    OrvFunctionality* commands = nullptr;

    // The catalogue's actions and groups by object name; null for a name the
    // catalogue does not have.
    QAction* action(const char* name) const;
    QActionGroup* actionGroup(const char* name) const;
    // Every action and group of the catalogue, in the order they were made.
    const QList<QObject*>& catalogueItems() const { return catalogueOrder; }
    // The toolbar of the title ("Main Operations" ...), or null.
    QToolBar* toolBar(const QString& title) const;
    QMenu* taskMenu() const { return taskPopup; }
    // Window: Cascade, Tile and the open windows of the workspace, one entry
    // each, that bring the window forward; filled afresh each time it opens.
    QMenu* windowMenu() const { return windowPopup; }
    void fillWindowMenu();
    QAction* taskMenuItem() const { return taskItem; }
    QMenu* placePointMenu() const { return placePointPopup; }
    DisciplineManager* disciplines() const { return disciplineManager.get(); }

    // Whether an action, group or popup may appear in a menu or toolbar.
    bool isOffered(QObject* item) const;
    bool isMenuOffered(QMenu* menu) const;
    // Fill a popup or a toolbar from a group (or one action).
    void addGroupToMenu(QObject* group, QMenu* menu);
    void addGroupToToolBar(QObject* item, QToolBar* toolbar, bool descend);
    void addGroupButtonsToToolBar(QObject* item, QToolBar* toolbar, bool descend);
    QMenu* createTaskMenu(QObject* receiver, QWidget* parent);

    // The discipline remembered in the options, applied at start-up.
    void applyActiveTask();
    std::string activeDisciplineName() const;

    // Enabling by the kind of the active window.
    void enable3DWindowActions(bool on, bool multiView);
    void enableImageWindowActions(bool on, bool annotations);
    void enableScanImageActions(bool on, bool annotations);
    void enableFileActions(bool enable);
    void enableSaveScanAction(bool enable);

    // Filled in by the action catalogue.
    QAction* viewComponentsBrowserAction = nullptr;
    QAction* viewMeasurementLogTextWindowAction = nullptr;
    QAction* resetUStationLinkAction = nullptr;
    QAction* placePointAction = nullptr;
    QAction* spacerAction = nullptr;
    QList<QAction*> separatorActions;

    bool logShown = false;
    bool logDockedAtBottom = false;
    bool componentsBrowserShown = true;
    QString lastChosenFile;
    QString rememberedFilters[5];
    QWidget* aboutDialog = nullptr;
    bool placePointByClick = true;
    bool placePointMenuShowing = false;

public slots:
    void slotPrint(const QString& text);
    // File
    void fileNewModel();
    void fileOpenModel();
    void fileOpenScan();
    void fileOpenScansCatalogue();
    void fileOpenPicture();
    void fileOpenPlan();
    void fileSaveModel();
    void fileSaveScan();
    void fileSaveAsModel();
    // Save As after the model's own report was refused: no name proposed.
    void saveModelAsWithoutName();
    void fileSaveAsModelPreBeta();
    void fileSaveAsXYZim();
    void fileSaveAsQJC();
    void filSaveAsModel3();
    void fileImportXml();
    void fileImportASCIIScan();
    void fileImportPoints();
    void fileImportPTXScan();
    void fileImportObjectScan();
    void fileImportSurvey();
    void fileImportTargetCal();
    void fileExportLayer(int major, int minor);
    void fileExportLayerCurrentVersion();
    void fileExportLayerVersion5();
    void fileExportLayerVersion4();
    void fileExportLayerVersion3();
    void fileExportLayerVersion21();
    void fileExportLayerVersion20();
    void fileExportLayerVersion17();
    void fileExportLayerVersion16();
    void fileExportSat(int major, int minor);
    void fileExportSatCurrentVersion();
    void fileExportSatVersion5();
    void fileExportSatVersion4();
    void fileExportSatVersion3();
    void fileExportSatVersion21();
    void fileExportSatVersion20();
    void fileExportSatVersion17();
    void fileExportSatVersion16();
    void fileExportDDP();
    void fileExportIgrip();
    void fileExportMacro();
    void fileExportPDMS();
    void fileExportStl();
    void fileExportVrml();
    void fileExportZGL();
    void fileExportASCIIScan();
    void fileExportSimpleScan();
    void fileExportPTXScan();
    void fileExportPng();
    void fileExportTargetCal();
    void fileExportModelInfo();
    void fileExportTargetReport();
    void fileExit();
    // Ends the program as File > Exit does, but without asking whether to:
    // another program (a CAD program's "exit") asked for it. Each modified
    // model is still offered for saving, and a Cancel keeps the program.
    // While a dialog or a question is open the program goes on, saying why.
    void exitAtRequest();
    // Edit
    void editUndo();
    void editRedo();
    void editDeleteObject();
    void editDeleteObjectTypeBend();
    void editDeleteObjectTypeCone();
    void editDeleteObjectTypeDished();
    void editDeleteObjectTypeFlange();
    void editDeleteObjectTypePipe();
    void editDeleteObjectTypePlane();
    void editDeleteObjectTypePoint();
    void editDeleteObjectTypeSection();
    void editDeleteObjectTypeSphere();
    void editDeleteObjectTypeMesh();
    // View
    void viewModelComponentsBrowser(bool on);
    void viewModellingControl();
    void viewStandardFitting();
    void viewUserDefinedSections();
    void viewMeasurementLogTextWindow(bool on);
    // Tools
    void toolsCaptureCloudInside3();
    void toolsCaptureCloudInside();
    void toolsFlyingRotation(bool on);
    void toolsFlyingTranslation(bool on);
    void toolsFlyingSelectRotation();
    void toolsFlyingSelfRotation(bool on);
    void toolsFlyingZoomToPoint();
    void toolsDataPointsThinPoints();
    void toolsDataPointsShowAll();
    void toolsDataPointsMixedPixels();
    void toolsDataPointsSegmentApply();
    void toolsDataPointsSegmentJoin();
    void toolsDataPointsSegmentPipe();
    void toolsDataPointsSegmentPlane();
    void toolsShowObjectInfo();
    void toolsShowPositionalInfo();
    void toolsMiscVolumeClipping();
    void toolsMiscCancelVolumeClipping();
    void toolsMiscCreateSlice();
    void toolsMiscGeneratePlanView();
    void toolsMiscSingleTargetReg();
    void toolsMeasure1();
    void toolsMeasure2();
    void toolsMeasure3();
    void toolsMeasure4();
    void toolsMeasure5();
    void toolsMeasure6();
    void toolsMeasure7();
    void toolsManipulateObjects();
    // Model
    void modelFitObjectPlane();
    void modelFitObjectPlaneConstrained();
    void modelFitObjectPipe();
    void modelFitObjectPipeConstrained();
    void modelFitObjectBend();
    void modelFitObjectDishedEnd();
    void modelFitObjectFlange();
    void modelFitObjectCone();
    void modelFitObjectMesh();
    void modelFitObjectSphere();
    void modelFitStandardPipe();
    void modelFitStandardBoxBeam();
    void modelFitStandardIBeam();
    void modelFitStandardCBeam();
    void modelFitStandardLBeam();
    void modelFitStandardTBeam();
    void modelFitStandardSphere();
    void modelFitUserDefinedSection();
    void modelPipeExtendPipe();
    void modelPipeHollowPipe();
    void modelPipeBlend();
    void modelPipeIntersect();
    void modelPipePatchDished();
    void modelPipePatchFlange();
    void modelPipePatchReducer();
    void modelPipePatchBend();
    void modelPipeHealing();
    void modelPipePatchValve();
    void modelCutPipe();
    void modelSnapFlangeBackFace();
    void modelPlaneAddVertex();
    void modelPlaneMoveVertex();
    void modelPlaneProjectVertex();
    void modelPlaneRedefineAllVertices();
    void modelPlaneDeleteVertex();
    void modelPlaneCutHole();
    void modelPlaneSweepPlane();
    void modelPlaneIntersect2Planes();
    void modelPlaneIntersect3Concave();
    void modelPlaneIntersect3Convex();
    void modelPlaneDefineGround();
    void modelPointPlaceManuallyWrapper();
    void showingPlacePointMenu();
    void modelPointPlaceManually1();
    void modelPointPlaceManually2();
    void modelPointPlaceIntersection();
    void model2PipeFitOptions();
    void modelStructuralFitOptions();
    void model2PipeExtendPipe();
    void model2PipeHollowPipe();
    void model2PipeBlend();
    void model2PipeIntersect();
    void model2PipePatchDished();
    void model2PipePatchFlange();
    void model2PipePatchReducer();
    void model2PipePatchBend();
    void model2PipeHealing();
    void model2PipePatchTee();
    void model2PipePatchPipe();
    void model2PipePatchNozzle();
    void model2PipePatchOlet();
    void model2PipePatchValve();
    void model2PipePatchSpacer();
    void model2PipePatchUnclassified();
    void model2PipePatchPipeBend();
    void model2CutPipe();
    void modelSectionExtendFreely();
    void modelSectionExtendToPlane();
    // Options, test and calibration, help
    void optionsGlobalOptions();
    void testFunc1();
    void testFunc2();
    void testFunc3();
    void testFunc4();
    void testFunc5();
    void calibFunc1();
    void calibFunc2();
    void calibFunc3();
    void calibFunc4();
    void calibFunc5();
    void helpManual();
    void helpHotKeys();
    void helpCopyLogs();
    void helpAboutORV();
    void helpAboutQT();
    // The docks report a new place (docked in an area or floating).
    void componentsBrowserPlaceChanged();
    void logDockPlaceChanged();
    void logDockVisibilityChanged(bool visible);
    // The CAD link: a client connected; the render connection was lost; the
    // user resets the link.
    virtual void newConnect();
    virtual void connectLost();
    void resetUStationLink();
    // Tasks
    void pipeworkTask();
    void structureTask();
    void equipmentTask();
    void miscellaneousTask();
    void registrationTask();

protected:
    // Asks before the window (and with it the program) closes.
    void closeEvent(QCloseEvent* event) override;
    // Offers each modified model for saving; false when the user cancelled
    // or a model was not saved.
    bool offerToSaveEveryModifiedModel();
    // Set while exitAtRequest closes the window: the exit is not questioned.
    bool exitRequested = false;
    // Set while an exit asked for waits for an open window to be closed.
    bool exitWaiting = false;

private:
    // The Save Model dialog of both Save As slots.
    // The Save Model dialog on the working model, proposing the name of its
    // report, or (proposeReport false) only the report's folder.
    void saveModelDialog(bool proposeReport = true);
    void constructActions();
    void constructMenubar();
    void constructToolbars();
    void connectActions();
    QAction* makeAction(const CatalogueEntry& entry, QObject* parent);
    void setTask(const std::string& name);
    // The pattern of the command slots: trace, send, log a failure.
    int sendCommand(const char* slotName, int codeA, int codeB, int codeC = 0);
    int sendCodes(const char* slotName, int codeA, int codeB, int codeC, int codeD);
    int announceFileKind(const char* slotName, int subCode);
    std::string optionText(const char* slotName, int item);
    void fileTypeDialog(const FileTypeDialog& dialog);
    void switchFlyingMode(bool on, const char* self, const char* other, int codeA);

    void createStatusLine();
    void createLogDock();
    void createComponentsBrowser();
    void scheduleLogDockPlaceChange();
    void moveLogDockToBottom();
    void setLogDockHeight(int height);
    bool isMinimised(QDockWidget* dock) const;

    WorkspaceView* workspace = nullptr;
    QTextEdit* statusTextField = nullptr;
    QDockWidget* logDock = nullptr;
    MeasurementLogText* measurementLogText = nullptr;
    QDockWidget* componentsBrowser = nullptr;
    bool logDockPlaceGuard = false;
    QTimer* logDockPlaceTimer = nullptr;

    QHash<QString, QObject*> catalogue;
    QList<QObject*> catalogueOrder;
    QList<QToolBar*> toolBars;
    QList<QMenu*> menuBarPopups;
    QMenu* taskPopup = nullptr;
    QAction* taskItem = nullptr;
    QMenu* windowPopup = nullptr;
    QMenu* placePointPopup = nullptr;
    std::unique_ptr<DisciplineManager> disciplineManager;
    // Set while one flying toggle switches the other, so that the other's
    // slot does not act as well.
    bool flyingToggleBusy = false;
};

// The one main window; set at the very start of its construction, null
// after it is gone.
extern OrvInterface* mainWindow;

// Enables or disables an action, or a group with every member and nested
// group; a rule may still switch a single member afterwards.
void setItemEnabled(QObject* item, bool enabled);
bool isItemEnabled(const QObject* item);

// The main window's enabling and saving, for the parts of the program that
// reach it without knowing the window; each does nothing without one.
void enable3DWindowActions(bool on, bool multiView);
void enableImageWindowActions(bool on, bool annotations);
void enableScanImageActions(bool on, bool annotations);
void enableFileActions(bool enable);
void enableSaveScanAction(bool enable);
void saveModelAsFromMainWindow();
// The name of the active discipline as the main window holds it.
std::string getMainWindowDisciplineName();
