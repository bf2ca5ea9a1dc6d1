#pragma once
// A modeless dialog that its prompt function (or the prompt's caller) waits
// for in a nested event loop instead of exec(): the dialog is shown, the
// waiter runs the loop, and the dialog's accept or reject sets the result,
// hides the dialog and ends the wait. Such a dialog is usually a singleton
// kept for the whole run; it serves one waiting caller at a time.

#include <QDialog>

class NestedLoopDialog : public QDialog {
    Q_OBJECT
public:
    NestedLoopDialog(QWidget* parent, const char* name, Qt::WindowFlags flags = Qt::WindowFlags());
    ~NestedLoopDialog() override;

    // Shows the dialog and waits until it is accepted or rejected; answers
    // result(). Also ends the wait when the dialog is destroyed meanwhile.
    int runNestedLoop();
    // Shows the dialog for a wait that the caller runs itself with
    // NestedLoop::enterLoop(); accept or reject then ends that wait.
    void showForNestedLoop();
    bool isWaiting() const { return waiting; }

public slots:
    void accept() override;
    void reject() override;

protected:
    // Hides the dialog and ends the wait, when one is running for it. An
    // answer given while nobody waits ends no one else's loop.
    void endWait();

private:
    bool waiting = false;
};
