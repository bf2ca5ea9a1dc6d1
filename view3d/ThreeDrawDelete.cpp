// Deleting a picked object (undoably), showing a picked object's
// information, and describing whatever object the mouse passes over after
// such an interrogation.
#include "view3d/ThreeDrawClass.h"

#include "view3d/ColourPickBuffer.h"
#include "view3d/EntityCommands.h"

#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "services/Messages.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The object hover highlighted last; only compared, never used, as it may
// be gone since.
const ThreeDEntity* lastHovered = nullptr;

// Selector of deleteObject for any steel section.
constexpr int anySection = 23;

bool isSectionType(int type) { return type == 13 || type == 14 || type == 15 || (type >= 31 && type <= 35); }

} // namespace

int threeDrawClass_c::deleteObject(int kind, int prompt)
{
    // What the deletion asked for goes from the status line once it ends;
    // what came of it is said in its place.
    std::vector<int> prompts;
    const auto ended = [&prompts](const std::string& outcome) {
        for (int mark : prompts)
            withdrawStatusPrompt(mark);
        showStatusMessage(outcome.c_str());
    };
    bool ask = prompt != 0;
    for (;;) {
        drawHiLite();
        if (ask)
            prompts.push_back(showStatusPrompt("Select the object you want deleted."));
        ask = false;
        ThreeDEntity* object = pickObjectOfType(kind == anySection ? 0 : kind, nullptr);
        if (!object) {
            ended("Object deletion cancelled!");
            return 0;
        }
        if (kind == anySection && !isSectionType(object->getObjectType())) {
            prompts.push_back(showStatusPrompt(
                "Object selected is not a section!\nPick a valid object to continue, or hit Esc key to cancel."));
            ringBell();
            continue;
        }
        object->setHiLiteFlag(true);
        drawFrontBuffer();
        const std::string name = object->listedName();
        if (!deleteFromModel(*object, this)) {
            ended("Object deletion cancelled!");
            return 0;
        }
        ended(name.empty() ? std::string("Object deleted.") : "Object " + name + " deleted.");
        return 1;
    }
}

int threeDrawClass_c::interrogateObject(int type)
{
    prepareOperation();
    drawHiLite();
    showStatusMessage("Select the object you require information on.");
    ThreeDEntity* object = pickObjectOfType(type, nullptr);
    if (!object) {
        showStatusMessage("Object interrogation cancelled.");
        return 0;
    }
    object->setHiLiteFlag(true);
    // A new interrogation starts hovering afresh: the object remembered from
    // an earlier one may be gone, and its address taken by another.
    lastHovered = nullptr;
    // The pick's read-back stays for hover to look objects up in.
    getPickBuffer()->setState(ColourPickBuffer::stateFresh);
    setMouseTracking(true);
    drawFrontBuffer();
    object->setCurrentEntity(false);
    object->showObjectInformation(true);
    const std::string info = object->getObjectInfoHtml(false);
    if (!info.empty())
        reportFitResult(info.c_str());
    showStatusMessage("Done.");
    drawHiLite();
    return 1;
}

void threeDrawClass_c::hover(int x, int y, int)
{
    ColourPickBuffer* buffer = getPickBuffer();
    if (buffer->getState() != ColourPickBuffer::stateFresh)
        return;
    int subIndex = 0;
    ThreeDEntity* object = buffer->objectAt(x, y, subIndex);
    if (!object || object == lastHovered)
        return;
    lastHovered = object;
    object->showObjectInformation(true);
    drawHiLite();
    object->setHiLiteFlag(true);
    drawFrontBuffer();
}
