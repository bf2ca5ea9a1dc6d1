#include "dialogs/TimedCancel.h"

#include "services/NestedLoop.h"

#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>


namespace {

constexpr int timedCancelMs = 2000;

// Goes with the application's other top-level windows.
QPointer<TimedCancel>& theBox()
{
    static QPointer<TimedCancel> box;
    return box;
}

} // namespace

TimedCancel::TimedCancel(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TimedCancel"));
    setWindowTitle(tr("Connecting..."));
    auto* layout = new QVBoxLayout(this);
    textBrowser = new QTextBrowser(this);
    buttonCancel = new QPushButton(tr("&Cancel"), this);
    buttonCancel->setShortcut(QKeySequence(tr("Alt+C")));
    layout->addWidget(textBrowser);
    layout->addWidget(buttonCancel);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TimedCancel* timedCancelBox()
{
    if (!theBox())
        theBox() = new TimedCancel();
    return theBox();
}

bool showTimedCancel(const char* text)
{
    TimedCancel* box = timedCancelBox();
    box->textBrowser->setPlainText(QString::fromUtf8(text));
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    const auto finished = QObject::connect(box, &QDialog::finished, box, [&timedOut](int result) {
        timedOut = result == QDialog::Accepted;
        NestedLoop::exitLoop(0);
    });
    QObject::connect(&timer, &QTimer::timeout, box, &QDialog::accept);
    box->show();
    timer.start(timedCancelMs);
    NestedLoop::enterLoop();
    timer.stop();
    QObject::disconnect(finished);
    box->hide();
    return timedOut;
}
