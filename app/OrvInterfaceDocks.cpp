// The two docks of the main window: the "Log Window" with the measurement log
// and the components browser, the View toggles that show and hide them and
// how they react when the user moves them. A dock that is hidden counts as
// minimised.
#include "app/OrvInterface.h"

#include "services/GlobalVariables.h"
#include "services/MeasurementLogText.h"
#include "services/Messages.h"

#include <QAction>
#include <QDockWidget>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Set while the log dock's visibility is being handled, so that the signals
// the handling itself causes are not handled again.
bool logDockVisibilityGuard = false;

void showLogWindow(bool show)
{
    if (mainWindow)
        mainWindow->viewMeasurementLogTextWindow(show);
}

void setActionChecked(QAction* action, bool on)
{
    if (!action)
        return;
    const QSignalBlocker block(action);
    action->setChecked(on);
}

// The close button is offered only while the dock floats.
void updateLogDockFeatures(QDockWidget* dock)
{
    QDockWidget::DockWidgetFeatures features = QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    if (dock->isFloating())
        features |= QDockWidget::DockWidgetClosable;
    dock->setFeatures(features);
}

} // namespace

void OrvInterface::createLogDock()
{
    logDock = new QDockWidget(tr("Log Window"), this);
    logDock->setObjectName(QStringLiteral("Log Window"));
    logDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    updateLogDockFeatures(logDock);
    measurementLogText = new MeasurementLogText(logDock);
    QPalette palette = measurementLogText->palette();
    palette.setColor(QPalette::Base, statusColour);
    measurementLogText->setPalette(palette);
    logDock->setWidget(measurementLogText);
    addDockWidget(Qt::BottomDockWidgetArea, logDock);
    logDock->resize(600, 80);
    logDockPlaceTimer = new QTimer(this);
    logDockPlaceTimer->setSingleShot(true);
    logDockPlaceTimer->setInterval(0);
    connect(logDockPlaceTimer, &QTimer::timeout, this, &OrvInterface::logDockPlaceChanged);
    // Ctrl+C anywhere in the window copies from the log.
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), this);
    connect(copy, &QShortcut::activated, measurementLogText, [this] { measurementLogText->copyText(); });

    // A move reports itself in several signals, some before the dock has
    // reached its new place: the place is read once, when the move is over.
    connect(logDock, &QDockWidget::dockLocationChanged, this, &OrvInterface::scheduleLogDockPlaceChange);
    connect(logDock, &QDockWidget::topLevelChanged, this, [this] {
        updateLogDockFeatures(logDock);
        scheduleLogDockPlaceChange();
    });
    connect(logDock, &QDockWidget::visibilityChanged, this, &OrvInterface::logDockVisibilityChanged);
    setMeasurementLogWindow(measurementLogText, showLogWindow);
}

bool OrvInterface::isMinimised(QDockWidget* dock) const { return !dock || dock->isHidden(); }

void OrvInterface::moveLogDockToBottom()
{
    if (logDock->isFloating())
        logDock->setFloating(false);
    addDockWidget(Qt::BottomDockWidgetArea, logDock);
}

void OrvInterface::setLogDockHeight(int height)
{
    // A floating or hidden dock is not part of the window's layout.
    if (logDock->isFloating() || logDock->isHidden())
        logDock->resize(600, height);
    else
        resizeDocks({ logDock }, { height }, Qt::Vertical);
}

void OrvInterface::viewModelComponentsBrowser(bool on)
{
    componentsBrowserShown = on;
    if (!componentsBrowser)
        return;
    if (on) {
        if (dockWidgetArea(componentsBrowser) != Qt::LeftDockWidgetArea)
            addDockWidget(Qt::LeftDockWidgetArea, componentsBrowser);
        componentsBrowser->show();
    } else {
        componentsBrowser->hide();
    }
}

void OrvInterface::componentsBrowserPlaceChanged()
{
    componentsBrowserShown = !isMinimised(componentsBrowser);
    setActionChecked(viewComponentsBrowserAction, componentsBrowserShown);
}

void OrvInterface::viewMeasurementLogTextWindow(bool on)
{
    if (on == logShown)
        return;
    moveLogDockToBottom();
    if (on)
        logDock->show();
    else
        logDock->hide();
    logShown = on;
}

void OrvInterface::scheduleLogDockPlaceChange()
{
    // The moves the handling makes itself are not handled again.
    if (!logDockPlaceGuard)
        logDockPlaceTimer->start();
}

void OrvInterface::logDockPlaceChanged()
{
    if (logDockPlaceGuard)
        return;
    logDockPlaceGuard = true;
    logShown = !isMinimised(logDock);
    setActionChecked(viewMeasurementLogTextWindowAction, logShown);
    if (logDock->isFloating()) {
        logDockedAtBottom = false;
        logDock->resize(600, 150);
    } else if (dockWidgetArea(logDock) == Qt::BottomDockWidgetArea) {
        logDockedAtBottom = true;
        setLogDockHeight(80);
    } else if (logDockedAtBottom) {
        moveLogDockToBottom();
    } else {
        logDock->setFloating(true);
        logDock->resize(600, 80);
    }
    logDockPlaceGuard = false;
}

void OrvInterface::logDockVisibilityChanged(bool visible)
{
    if (logDockVisibilityGuard)
        return;
    logDockVisibilityGuard = true;
    const bool minimised = isMinimised(logDock);
    logShown = visible && !minimised;
    if (!minimised)
        setLogDockHeight(80);
    setActionChecked(viewMeasurementLogTextWindowAction, logShown);
    logDockVisibilityGuard = false;
}

void OrvInterface::initialDockLayout()
{
    if (viewComponentsBrowserAction)
        viewComponentsBrowserAction->setChecked(true);
    viewModelComponentsBrowser(true);
    componentsBrowserShown = true;
    if (componentsBrowser)
        resizeDocks({ componentsBrowser }, { 220 }, Qt::Horizontal);

    moveLogDockToBottom();
    logDock->hide();
    logDock->resize(600, 80);
    setActionChecked(viewMeasurementLogTextWindowAction, false);
    // The moves above are the layout, not the user's: nothing to follow.
    logDockPlaceTimer->stop();
    logDockedAtBottom = false;
    logShown = false;
}
