#include "options/ProgressBoxVisibility.h"

#include "services/Progress.h"

namespace {

// The dialog part of the running progress box; null when none runs.
QProgressDialog* runningProgressDialog()
{
    return dynamic_cast<ProgressBox*>(theProgressMeter);
}

// How many ProgressBoxAside keep the box aside, kept on the box itself.
constexpr char heldAside[] = "orvHeldAside";

int asideCount(const QProgressDialog* dialog) { return dialog ? dialog->property(heldAside).toInt() : 0; }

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
    QProgressDialog* dialog = runningProgressDialog();
    if (dialog && asideCount(dialog) == 0)
        dialog->show();
}

ProgressBoxAside::ProgressBoxAside()
    : box(runningProgressDialog())
{
    if (!box)
        return;
    wasShown = box->isVisible() && asideCount(box) == 0;
    box->setProperty(heldAside, asideCount(box) + 1);
    box->hide();
}

ProgressBoxAside::~ProgressBoxAside()
{
    if (!box)
        return;
    box->setProperty(heldAside, asideCount(box) - 1);
    // Only the box that still runs comes back.
    if (wasShown && asideCount(box) == 0 && box == runningProgressDialog())
        box->show();
}
