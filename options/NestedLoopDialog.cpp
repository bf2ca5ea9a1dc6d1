/*
 * Lets a modeless dialog hold up its caller through NestedLoop. The waiting flag is set as the
 * dialog is shown and cleared before the loop is left, so one wait is ended once, by an answer or
 * by the destructor.
 */
#include "options/NestedLoopDialog.h"

#include "services/NestedLoop.h"

#include <QPointer>

NestedLoopDialog::NestedLoopDialog(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(false);
}

NestedLoopDialog::~NestedLoopDialog()
{
    // The waiter must not sleep on in a loop nothing will end any more.
    if (waiting) {
        waiting = false;
        NestedLoop::exitLoop(QDialog::Rejected);
    }
}

void NestedLoopDialog::showForNestedLoop()
{
    waiting = true;
    show();
}

int NestedLoopDialog::runNestedLoop()
{
    QPointer<NestedLoopDialog> self(this);
    setResult(QDialog::Rejected);
    showForNestedLoop();
    const int code = NestedLoop::enterLoop();
    // A dialog destroyed during the wait has no result() to read, so the loop's own code is
    // answered.
    return self ? result() : code;
}

void NestedLoopDialog::accept()
{
    QDialog::accept();
    endWait();
}

void NestedLoopDialog::reject()
{
    QDialog::reject();
    endWait();
}

void NestedLoopDialog::endWait()
{
    hide();
    if (!waiting)
        return;
    waiting = false;
    NestedLoop::exitLoop(result());
}
