/*
 * Builds the program's main window, announces it to the rest of the program and withdraws it again
 * when it is destroyed. The constructor publishes the window first, then creates the workspace,
 * docks, actions, menus and toolbars, and last installs the hooks through which the views switch
 * tool actions; the destructor sets those hooks and registrations back to null. The components
 * browser and the CAD link's socket closer are plugged in from outside as function pointers. The
 * browser factory is read during construction, so it has to be set before the window is made,
 * while the closer is read at each reset of the link.
 */
#include "app/OrvInterface.h"

#include "app/ProgramGlobals.h"
#include "app/WorkspaceView.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "services/GlobalVariables.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "services/ActiveDiscipline.h"
#include "view3d/ToolActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QStatusBar>
#include <QTextEdit>

#include "app/DisciplineManager.h"

// Null before the window is constructed and after it is destroyed.
OrvInterface* mainWindow = nullptr;

// The four colours are invalid QColor values until the constructor fills them. Grey80 means 80
// percent of 255, which is 204 or 0xcc; grey60 gives 153 or 0x99 in the same way.
QColor toolBarColour;
QColor activeButtonColour;
QColor repeatButtonColour;
QColor statusColour;

namespace {

ComponentsBrowserFactory componentsBrowserFactory = nullptr;
CadLinkSocketCloser cadLinkSocketCloser = nullptr;

} // namespace

// The switches of the flying-mode and tool actions the views call
// (OrvInterfaceToolActions.cpp).
void mainWindowFlyingActionOn(int code);
void mainWindowReleaseToolsAction(int code);
void mainWindowReleaseAction(ActionGroup group, int code);

void setComponentsBrowserFactory(ComponentsBrowserFactory factory) { componentsBrowserFactory = factory; }
ComponentsBrowserFactory installedComponentsBrowserFactory() { return componentsBrowserFactory; }

void setCadLinkSocketCloser(CadLinkSocketCloser closer) { cadLinkSocketCloser = closer; }
CadLinkSocketCloser installedCadLinkSocketCloser() { return cadLinkSocketCloser; }

OrvInterface::OrvInterface(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    // Code run while the window is built (the browser, the action builders)
    // already finds it.
    mainWindow = this;
    setMainWindow(this);
    aboutDialog = nullptr;

    // The X11 colours grey80, grey60 and grey75.
    toolBarColour = QColor(0xcc, 0xcc, 0xcc);
    activeButtonColour = QColor(0x99, 0x99, 0x99);
    repeatButtonColour = QColor(Qt::yellow);
    statusColour = QColor(0xbf, 0xbf, 0xbf);

    setObjectName(QString::fromLatin1(name ? name : "OrvInterface"));
    resize(900, 800);
    // The title goes through "%s" so that a percent sign in it is not read as a format.
    setWindowTitle(QCoreApplication::translate("OrvInterface", formatMessage("%s", applicationTitle)));
    setIconSize(QSize(24, 24));

    workspace = new WorkspaceView(this);
    setCentralWidget(workspace);
    setWorkspace(workspace);

    createLogDock();
    createStatusLine();
    createComponentsBrowser();
    constructActions();
    constructMenubar();
    constructToolbars();
    connectActions();
    // No dock menu on the window's right button.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setStartingFilters();
    setToolActionHooks(mainWindowFlyingActionOn, mainWindowReleaseToolsAction);
    setActionReleaseHook(mainWindowReleaseAction);
    setActiveDisciplineSource(getMainWindowDisciplineName);

    placePointByClick = true;
    placePointMenuShowing = false;
}

OrvInterface::~OrvInterface()
{
    // The docks report their hiding while the window is taken apart: the
    // window must not hear it any more.
    if (logDock)
        logDock->disconnect(this);
    if (componentsBrowser)
        componentsBrowser->disconnect(this);
    // Qt deletes the child widgets only after this body, in the base class destructor, so calls
    // can still arise then. With the hooks cleared they no longer reach a half-destroyed window.
    setToolActionHooks(nullptr, nullptr);
    setActionReleaseHook(nullptr);
    setActiveDisciplineSource(nullptr);
    setMeasurementLogWindow(nullptr, nullptr);
    setStatusTextField(nullptr);
    setWorkspace(nullptr);
    setMainWindow(nullptr);
    // A window constructed later would have put itself here, and its pointer must stay.
    if (mainWindow == this)
        mainWindow = nullptr;
}

QWidget* OrvInterface::getWorkspaceBackground() const { return workspace ? workspace->background() : nullptr; }

void OrvInterface::createStatusLine()
{
    QStatusBar* bar = statusBar();
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, statusColour);
    bar->setPalette(barPalette);
    // Without this the bar need not paint the palette's Window colour set above.
    bar->setAutoFillBackground(true);

    statusTextField = new QTextEdit(bar);
    statusTextField->setObjectName(QStringLiteral("twoLinedTextField"));
    statusTextField->setAcceptRichText(true);
    QFont font = statusTextField->font();
    // A size of 12 in the options gives 12; zero, a negative size or missing options give 10,
    // since Qt accepts only point sizes above zero.
    font.setPointSize(gv && gv->statusAreaFontSize > 0 ? gv->statusAreaFontSize : 10);
    statusTextField->setFont(font);
    QPalette fieldPalette = statusTextField->palette();
    // A text edit paints its background with the Base colour, not with Window as the bar does.
    fieldPalette.setColor(QPalette::Base, statusColour);
    statusTextField->setPalette(fieldPalette);
    // Always two text lines high, whatever the window's size.
    statusTextField->setMinimumSize(100, 45);
    statusTextField->setMaximumSize(32767, 45);
    statusTextField->setReadOnly(true);
    bar->addPermanentWidget(statusTextField, 1);
    setStatusTextField(statusTextField);
}

void OrvInterface::createComponentsBrowser()
{
    // The browser is optional: without a factory, or when it returns null, the window is built
    // without one.
    if (!componentsBrowserFactory)
        return;
    componentsBrowser = componentsBrowserFactory(this, 248, 572);
    if (!componentsBrowser)
        return;
    if (componentsBrowser->objectName().isEmpty())
        componentsBrowser->setObjectName(QStringLiteral("componentsBrowser"));
    // A factory may have docked the browser already; only one without a place goes to the left.
    if (dockWidgetArea(componentsBrowser) == Qt::NoDockWidgetArea)
        addDockWidget(Qt::LeftDockWidgetArea, componentsBrowser);
    connect(componentsBrowser, &QDockWidget::dockLocationChanged, this, &OrvInterface::componentsBrowserPlaceChanged);
    connect(componentsBrowser, &QDockWidget::topLevelChanged, this, &OrvInterface::componentsBrowserPlaceChanged);
    // Hidden counts as minimised: hiding moves the dock nowhere but still
    // changes where it is shown.
    connect(componentsBrowser, &QDockWidget::visibilityChanged, this, &OrvInterface::componentsBrowserPlaceChanged);
}

void OrvInterface::newConnect()
{
    if (resetUStationLinkAction)
        resetUStationLinkAction->setEnabled(true);
}

void OrvInterface::connectLost()
{
    if (resetUStationLinkAction)
        resetUStationLinkAction->setEnabled(false);
}

void OrvInterface::resetUStationLink()
{
    if (mainWindowDebug)
        logStream() << "OrvInterface::resetUStationLink()" << std::endl;
    // Disabled before the socket is closed, so the command cannot be triggered again until
    // newConnect enables it. Without an installed closer, disabling is all that happens.
    if (resetUStationLinkAction)
        resetUStationLinkAction->setEnabled(false);
    if (cadLinkSocketCloser)
        cadLinkSocketCloser();
}
