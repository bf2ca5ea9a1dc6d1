/*
 * Keeps the pictures placed on a floor plan and passes whatever needs a window or a user's answer
 * to one shared hooks object. With none set, a built-in default answers null, false or 0, which
 * the picture methods take as no window or a refusal. A picture joins a plan through
 * addPictureData, which sets the back pointer that remove later needs.
 */
#include "plans/DXFHookedData.h"

#include "math/Strings.h"
#include "math/Trace.h"
#include "services/NotAvailable.h"

namespace {

DXFPictureHooks defaultPictureHooks;
DXFPictureHooks* pictureHooks = nullptr;

} // namespace

void* DXFPictureHooks::openPictureWindow(DXFPictureData&, const char*, int)
{
    reportNotAvailable("DXFPictureHooks::openPictureWindow");
    return nullptr;
}
void DXFPictureHooks::raisePictureWindow(void*) { reportNotAvailable("DXFPictureHooks::raisePictureWindow"); }
void DXFPictureHooks::closePictureWindow(void*) { }
bool DXFPictureHooks::askPicturePlace(const std::string&, float&, float&, float&)
{
    reportNotAvailable("DXFPictureHooks::askPicturePlace");
    return false;
}
int DXFPictureHooks::askQuestion(const std::string&)
{
    reportNotAvailable("DXFPictureHooks::askQuestion");
    return 0;
}

// The pointer is kept, not owned, so the object must outlive every picture that may still close
// its window; null brings the default back.
void setDxfPictureHooks(DXFPictureHooks* hooks) { pictureHooks = hooks; }
DXFPictureHooks* dxfPictureHooks() { return pictureHooks; }

namespace {
DXFPictureHooks& hooksOrDefault() { return pictureHooks ? *pictureHooks : defaultPictureHooks; }
} // namespace

// ---- DXFPictureData ----

DXFPictureData::~DXFPictureData()
{
    // The member is cleared before the close call, so code run by that call already finds no
    // window here.
    if (void* window = viewer) {
        viewer = nullptr;
        hooksOrDefault().closePictureWindow(window);
    }
}

void DXFPictureData::popUp(const char* caption, int borderColour)
{
    if (dxfPlanDebug)
        logStream() << "DXFPictureData::popUp : " << name << "; captionText = " << (caption ? caption : "")
                    << std::endl;
    if (viewer) {
        hooksOrDefault().raisePictureWindow(viewer);
        return;
    }
    // A null result leaves the picture without a window, so the next popUp tries to open one
    // again.
    viewer = hooksOrDefault().openPictureWindow(*this, caption, borderColour);
}

int DXFPictureData::relocate()
{
    // The hook edits copies, so a cancelled dialog leaves the picture unchanged; an accepted one
    // also resets the height to 0.
    float d = direction, x = position.x, y = position.y;
    if (!hooksOrDefault().askPicturePlace(::getFileName(name), d, x, y)) {
        if (dxfPlanDebug)
            logStream() << "DXFPictureData::relocate ==> Operation cancelled !" << std::endl;
        return 3;
    }
    position = Vector3f(x, y, 0);
    direction = d;
    return 0;
}

int DXFPictureData::remove(int ask)
{
    if (!parentBag) {
        logStream() << "DXFPictureData::remove ==> parentBag is NULL!" << std::endl;
        return 2;
    }
    // Only ask == 1 puts the question, and any answer but 1 keeps the picture.
    if (ask == 1
        && hooksOrDefault().askQuestion(formatMessage("Are you sure you wish to remove \"%s\"?", name.c_str())) != 1)
        return 3;
    parentBag->removePicture(this);
    parentBag = nullptr;
    return 0;
}

// ---- DXFHookedData ----

DXFHookedData::~DXFHookedData() { pictures.deleteAll(true); }

int DXFHookedData::addPictureData(DXFPictureData* picture)
{
    if (dxfPlanDebug)
        logStream() << "DXFHookedData::addPictureData" << std::endl;
    picture->setParentBag(this);
    pictures.addTail(picture);
    return 0;
}

void DXFHookedData::removePicture(DXFPictureData* picture) { pictures.removeItem(picture); }

DXFPictureData* DXFHookedData::findPicture(const std::string& name) const
{
    const std::string wanted = ::getFileName(name);
    ListNode<DXFPictureData>* n = pictures.head;
    // Counting bounds the walk, so an empty list never dereferences head; of two matching names
    // the earlier in the list wins.
    for (int i = 0; i < pictures.count; ++i, n = n->next)
        if (::getFileName(n->item->getName()) == wanted)
            return n->item;
    return nullptr;
}
