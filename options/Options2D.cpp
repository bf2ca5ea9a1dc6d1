#include "options/Options2D.h"

#include "math/Trace.h"
#include "options/Options2DPopUp.h"
#include "services/BackingFrame.h"
#include "services/GlobalVariables.h"

Options2D::Options2D() = default;

Options2D::~Options2D()
{
    delete popUp.data();
}

void Options2D::optionsChanged(int)
{
}

void Options2D::setIntensityClipping(int high, int low)
{
    intClipOn = true;
    intClipHigh = high;
    intClipLow = low;
}

void Options2D::setRangeClipping(int nearLimit, int farLimit)
{
    rangeClipOn = true;
    rangeClipNear = nearLimit;
    rangeClipFar = farLimit;
}

void Options2D::getScanClipping(int&, int&, int&, int&)
{
}

void Options2D::setDefaults()
{
    rangeClipOn = true;
    defaultRangeClipOn = true;
    intClipOn = true;
    defaultIntClipOn = true;
    // An open tool window stays with the record: dropping the pointer here
    // would leave the window editing a record that no longer deletes it.
    if (!gv) {
        logStream() << "Options2D::setDefaults ==> no options object; the clipping limits are left as they are"
                    << std::endl;
        return;
    }
    rangeClipNear = defaultRangeClipNear = gv->defaultRangeClippingNear;
    rangeClipFar = defaultRangeClipFar = gv->defaultRangeClippingFar;
    intClipLow = defaultIntClipLow = gv->defaultIntensityClippingLow;
    intClipHigh = defaultIntClipHigh = gv->defaultIntensityClippingHigh;
    targetType = gv->defaultTargetType;
}

void Options2D::setPopUpText(const std::string& text)
{
    if (popUp)
        popUp->setImageInfoText(text);
}

void Options2D::closePopUp()
{
    if (!popUp || !popUp->frame)
        return;
    BackingFrame* frame = popUp->frame;
    frame->activateButton();
    frame->showRestored();
    frame->moveIntoView();
}

void Options2D::addMaskOnView(int maskType, bool shown)
{
    MaskOnViewEntry entry;
    entry.maskType = maskType;
    entry.shown = shown;
    masksOnView.push_back(entry);
    masksChanged = 1;
}

void Options2D::clearMasksOnView()
{
    // Emptying a list that held masks is a change of the list like any
    // other: the owner must drop the layers it draws for them.
    if (!masksOnView.empty())
        masksChanged = 1;
    masksOnView.clear();
}
