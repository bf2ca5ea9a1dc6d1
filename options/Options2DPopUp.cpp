#include "options/Options2DPopUp.h"

#include "services/BackingFrame.h"

Options2DPopUp::Options2DPopUp(QWidget* parent) : QWidget(parent)
{
}

Options2DPopUp::~Options2DPopUp()
{
    if (frame) {
        frame->nullParent();
        frame->hide();
    }
}

void refreshOptions2DMasks(Options2DPopUp* popUp)
{
    if (popUp)
        popUp->rebuildMasksList();
}
