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
#include <QMainWindow>
#include <QString>
#include <QStringList>

class MeasurementLogText;
class OrvFunctionality;
class QAction;
class QDockWidget;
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

// Closes the CAD-link client sockets; installed by the CAD link.
using CadLinkSocketCloser = void (*)();
void setCadLinkSocketCloser(CadLinkSocketCloser closer);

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
    // QJC scan, survey, plan, picture), 5 uses filter as it is. Each chosen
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

    // Filled in by the action catalogue.
    QAction* viewComponentsBrowserAction = nullptr;
    QAction* viewMeasurementLogTextWindowAction = nullptr;
    QAction* resetUStationLinkAction = nullptr;

    bool logShown = false;
    bool logDockedAtBottom = false;
    bool componentsBrowserShown = true;
    QString lastChosenFile;
    QString rememberedFilters[5];
    QWidget* aboutDialog = nullptr;
    bool placePointByClick = true;
    bool placePointMenuShowing = false;

public slots:
    void viewModelComponentsBrowser(bool on);
    void viewMeasurementLogTextWindow(bool on);
    // The docks report a new place (docked in an area or floating).
    void componentsBrowserPlaceChanged();
    void logDockPlaceChanged();
    void logDockVisibilityChanged(bool visible);
    // The CAD link: a client connected; the render connection was lost; the
    // user resets the link.
    virtual void newConnect();
    virtual void connectLost();
    void resetUStationLink();

private:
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
};

// The one main window; set at the very start of its construction, null
// after it is gone.
extern OrvInterface* mainWindow;
