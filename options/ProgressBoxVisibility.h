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

void hideProgressBox();
void showProgressBox();
