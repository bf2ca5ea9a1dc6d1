#include "options/ProgressBoxVisibility.h"

#include "services/Progress.h"

namespace {

// The dialog part of the running progress box; null when none runs.
QProgressDialog* runningProgressDialog()
{
    return dynamic_cast<ProgressBox*>(theProgressMeter);
}

} // namespace

void hideProgressBox()
{
    // Through QProgressDialog: ProgressBox's own hide() would also process
    // pending events, which a message box on its way in or out must not do.
    if (QProgressDialog* dialog = runningProgressDialog())
        dialog->hide();
}

void showProgressBox()
{
    if (QProgressDialog* dialog = runningProgressDialog())
        dialog->show();
}
