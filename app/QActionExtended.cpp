#include "app/QActionExtended.h"

#include "app/OrvInterface.h"
#include "math/Trace.h"
#include "services/GuiUtilities.h"
#include "services/ModalCapture.h"

#include <QMouseEvent>
#include <QToolBar>

bool repeatRequested = false;

QActionExtended::QActionExtended(QObject* parent, const char* name, bool toggle)
    : QAction(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setCheckable(toggle);
    if (mainWindowDebug)
        logStream() << "QActionExtended::QActionExtended " << static_cast<const void*>(this) << std::endl;
    // Qt has no hook for enabling: follow the action's own signal, which is
    // also sent when a group switches the action.
    connect(this, &QAction::enabledChanged, this, [this](bool enabled) {
        if (lastWidget)
            lastWidget->setEnabled(enabled);
    });
}

void QActionExtended::addedTo(QWidget* widget)
{
    if (mainWindowDebug)
        logStream() << "QActionExtended::addedTo " << static_cast<const void*>(this) << std::endl;
    lastWidget = widget;
}

QToolButtonExtended::QToolButtonExtended(QToolBar* toolbar, QAction* triggered)
    : QToolButton(toolbar)
    , action(triggered)
{
    setIcon(triggered->icon());
    setText(triggered->toolTip());
    setToolTip(triggered->toolTip());
    setStatusTip(triggered->statusTip());
    setCheckable(triggered->isCheckable());
    setAutoRaise(true);
    setAutoFillBackground(true);
    setEnabled(triggered->isEnabled());
    if (toolbar)
        setIconSize(toolbar->iconSize());
    // A toggle action switched from elsewhere (a release after an
    // operation) shows on its button too.
    connect(triggered, &QAction::toggled, this, [this](bool on) {
        if (isCheckable())
            setChecked(on);
    });
}

void QToolButtonExtended::paintButton(const QColor& colour)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Button, colour);
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
}

void QToolButtonExtended::mousePressEvent(QMouseEvent* event)
{
    if (passPressToButton)
        QToolButton::mousePressEvent(event);
    QPointer<QToolButtonExtended> self(this);
    if (isCheckable())
        setDown(true);
    const bool repeat = event->button() == Qt::RightButton;
    paintButton(repeat ? repeatButtonColour : activeButtonColour);
    repeatRequested = repeat;
    // A second press on this button stops the operation it starts now.
    setOperationStopWidget(this);
    // The action's signal, not a trigger: a toggle action stays as it is
    // until its operation releases it.
    if (QPointer<QAction> triggered = action)
        emit triggered->triggered(triggered->isChecked());
    // The operation is over: a later start from a menu or a key is no
    // repetition.
    repeatRequested = false;
    if (!self)
        return;
    if (isCheckable())
        setDown(false);
    paintButton(toolBarColour);
    event->accept();
}
