#pragma once
// While a long operation asks the user something, its progress dialog steps
// aside: a message box with the caller's button texts hides the running
// progress box when it is created, and every message box shows it again when
// it goes. Start-up installs both into the message functions
// (setProgressBoxVisibilityFunctions in services/Messages.h).
//
// Both only hide or show the dialog: the progress state, the cancel flag and
// the pending events are left alone. Each reads the running progress box
// afresh, so a box that finished meanwhile is not brought back.

#include <QPointer>

class QProgressDialog;

void hideProgressBox();
void showProgressBox();

// Keeps the running progress box out of the way of a dialog the operation
// waits for (the connection dialog asked for during an opening), from its
// construction to its destruction: the box, modal, would otherwise take
// every click and key from the dialog. A message box that comes and goes
// meanwhile (a failed Connect's warning) does not bring it back; at the end
// it is shown again when it was shown before.
class ProgressBoxAside {
public:
    ProgressBoxAside();
    ~ProgressBoxAside();
    ProgressBoxAside(const ProgressBoxAside&) = delete;
    ProgressBoxAside& operator=(const ProgressBoxAside&) = delete;

private:
    QPointer<QProgressDialog> box;
    bool wasShown = false;
};
