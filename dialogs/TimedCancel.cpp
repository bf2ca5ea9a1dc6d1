/*
 * Shows a message and waits in a nested event loop until a timer or the Cancel button ends it. The
 * prompt function fills the shared box, starts its timer and then enters the loop; expiry accepts
 * the dialog and cancelling rejects it, which becomes the true or false returned. Both endings
 * stop the timer first, and timerId is 0 whenever none is pending.
 */
#include "dialogs/TimedCancel.h"

#include "services/Messages.h"

#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

QPointer<TimedCancel>& theTimedCancelBox()
{
    // A QPointer becomes null when the box is destroyed, so timedCancelDialog then makes a new one
    // instead of returning a dangling pointer.
    static QPointer<TimedCancel> box;
    return box;
}

} // namespace

TimedCancel::TimedCancel(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : NestedLoopDialog(parent, name ? name : "TimedCancel", flags)
{
    setModal(modal);
    const QColor grey(220, 220, 220);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    // A plain child widget does not paint its Window colour unless this is set.
    panel->setAutoFillBackground(true);
    QPalette panelColours = panel->palette();
    panelColours.setColor(QPalette::Window, grey);
    panel->setPalette(panelColours);
    outer->addWidget(panel);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(11, 11, 11, 11);
    layout->setSpacing(6);
    messageText = new QTextBrowser(panel);
    messageText->setObjectName(QStringLiteral("messageText"));
    QPalette textColours = messageText->palette();
    textColours.setColor(QPalette::Base, grey);
    messageText->setPalette(textColours);
    layout->addWidget(messageText);
    auto* row = new QHBoxLayout;
    cancelButton = new QPushButton(panel);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    row->addWidget(cancelButton);
    layout->addLayout(row);

    // The texts must be in place before the size hint is taken, since the hint depends on the
    // button's label.
    languageChange();
    const QSize hint = minimumSizeHint();
    resize(qMax(hint.width(), 203), qMax(hint.height(), 174));
    connect(cancelButton, &QPushButton::clicked, this, &TimedCancel::reject);
}

TimedCancel::~TimedCancel() = default;

void TimedCancel::languageChange()
{
    setWindowTitle(tr("Connecting..."));
    messageText->setPlainText(tr("empty"));
    cancelButton->setText(tr("&Cancel"));
    cancelButton->setShortcut(QKeySequence(tr("Alt+C")));
}

void TimedCancel::setMessage(const std::string& text) { messageText->setPlainText(QString::fromStdString(text)); }

void TimedCancel::startTimer(int milliseconds)
{
    // Restarting drops the earlier timer, whose id would otherwise be lost while it kept firing.
    stopTimer();
    // A coarse timer may fire a few per cent early; the user is promised
    // the whole two seconds.
    timerId = QObject::startTimer(milliseconds, Qt::PreciseTimer);
}

void TimedCancel::stopTimer()
{
    if (timerId != 0)
        killTimer(timerId);
    timerId = 0;
}

void TimedCancel::reject()
{
    // Whichever comes first ends the wait; the other must not follow.
    stopTimer();
    NestedLoopDialog::reject();
}

void TimedCancel::timerEvent(QTimerEvent* event)
{
    // Timers of the base class arrive here too and are passed on.
    if (event->timerId() != timerId) {
        NestedLoopDialog::timerEvent(event);
        return;
    }
    // Qt timers repeat, so without this the box would be accepted again after another interval.
    stopTimer();
    accept();
}

TimedCancel* timedCancelDialog()
{
    if (!theTimedCancelBox())
        theTimedCancelBox() = new TimedCancel();
    return theTimedCancelBox();
}

bool timedCancelPromptBox(const std::string& message)
{
    logShownText("timedCancelPromptBox", message.c_str());
    TimedCancel* box = timedCancelDialog();
    // Message and timer are set before the loop, because runNestedLoop returns only once the box
    // has ended.
    box->setMessage(message);
    box->startTimer(timedCancelMilliseconds);
    const bool notCancelled = box->runNestedLoop() == QDialog::Accepted;
    logAnswer("timedCancelPromptBox", notCancelled ? 1 : 0);
    return notCancelled;
}
