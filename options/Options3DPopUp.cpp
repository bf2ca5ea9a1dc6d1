#include "options/Options3DPopUp.h"

#include "services/BackingFrame.h"

Options3DPopUp::Options3DPopUp(QWidget* parent) : QWidget(parent)
{
}

Options3DPopUp::~Options3DPopUp()
{
    if (frame) {
        frame->nullParent();
        frame->hide();
    }
}

void Options3DPopUp::raiseFrame()
{
    if (!frame)
        return;
    frame->activateButton();
    frame->showRestored();
    frame->moveIntoView();
}

void popUpSetConNearClipping(Options3DPopUp* popUp, double nearDistance)
{
    if (popUp)
        popUp->setConNearClipping(nearDistance);
}

void popUpSetConFarClipping(Options3DPopUp* popUp, double farDistance)
{
    if (popUp)
        popUp->setConFarClipping(farDistance);
}

void popUpSetFastDrawing(Options3DPopUp* popUp, int fast)
{
    if (popUp)
        popUp->setFastDrawing(fast);
}

void popUpSetSubDrawChecked(Options3DPopUp* popUp, int on)
{
    if (popUp)
        popUp->setSubDrawChecked(on);
}

void popUpStoreStartingPosition(Options3DPopUp* popUp)
{
    if (popUp)
        popUp->storeStartingPosition();
}

void popUpResetFitStatistics(Options3DPopUp* popUp, int pointsInCloud)
{
    if (popUp)
        popUp->resetFitStatistics(pointsInCloud);
}

void popUpAppendFitResults(Options3DPopUp* popUp, const char* text)
{
    if (popUp)
        popUp->appendFitResults(text);
}

void popUpRaise(Options3DPopUp* popUp)
{
    if (popUp)
        popUp->raiseFrame();
}
