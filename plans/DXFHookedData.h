#pragma once
// The record of a plan hooked into a registered model: where the plan lies
// in the model, the height band of the scan sites it shows, and the photos
// placed on it (DXFPictureData, owned). The model-report readers fill it;
// DXFHooked::writePlanRecord writes it back.

#include "math/List.h"
#include "math/Vector3.h"

#include <memory>
#include <string>

struct UnreadMarkup;

class DXFHookedData;

// A photo placed on a plan: its file, where it was taken (world metres) and
// the direction it looks in (degrees, world axes). Its window, when open, is
// a picture window the record is linked with.
class DXFPictureData : public MyNode {
public:
    DXFPictureData() = default;
    // Closes its window, then leaves every list.
    ~DXFPictureData() override;

    const std::string& getName() const { return name; }
    void setName(const std::string& n) { name = n; }
    // A name not found when its model was read: the folder of the model
    // report it names its file from; empty when the name is the file found.
    const std::string& getNameFolder() const { return nameFolder; }
    void setNameFolder(const std::string& folder) { nameFolder = folder; }
    Vector3f getPosition() const { return position; }
    void setPosition(const Vector3f& p) { position = p; }
    float getDirection() const { return direction; }
    void setDirection(float d) { direction = d; }
    DXFHookedData* getParentBag() const { return parentBag; }
    void setParentBag(DXFHookedData* bag) { parentBag = bag; }
    void* getViewer() const { return viewer; }
    void setViewer(void* window) { viewer = window; }
    // The window went: forget it.
    void clearViewer() { viewer = nullptr; }
    void dismissViewer() { }

    // What its element in the model report held that the program does not
    // read, written back with it (UnreadMarkup.h); null for none.
    std::shared_ptr<UnreadMarkup> kept;

    // Opens the photo in a picture window titled caption (or raises the one
    // open); through the picture hooks.
    void popUp(const char* caption, int borderColour);
    // Moves it with the attach-picture dialog: 0 moved, 3 cancelled.
    int relocate();
    // Takes it off its plan: 0 removed, 2 no plan record, 3 the user said
    // no (asked only when ask is 1).
    int remove(int ask);

private:
    std::string name;
    std::string nameFolder;
    Vector3f position{0, 0, 0};
    float direction = 0;
    DXFHookedData* parentBag = nullptr;
    void* viewer = nullptr;
};

// What the plan pictures ask of the picture windows and the dialogs, which
// come later in the program; installed at start-up. Unset, each says it is
// not available.
class DXFPictureHooks {
public:
    virtual ~DXFPictureHooks() = default;
    // Opens a picture window on the file linked with the record; the window
    // or null.
    virtual void* openPictureWindow(DXFPictureData& picture, const char* caption, int borderColour);
    virtual void raisePictureWindow(void* window);
    virtual void closePictureWindow(void* window);
    // The attach-picture dialog with the name, direction, x and y; false
    // when cancelled or invalid.
    virtual bool askPicturePlace(const std::string& name, float& direction, float& x, float& y);
    // The question of message kind 3; 1 for yes.
    virtual int askQuestion(const std::string& text);
};
void setDxfPictureHooks(DXFPictureHooks* hooks);
DXFPictureHooks* dxfPictureHooks();

class DXFHookedData {
public:
    DXFHookedData() = default;
    // Destroys the pictures still in its list.
    ~DXFHookedData();
    DXFHookedData(const DXFHookedData&) = delete;
    DXFHookedData& operator=(const DXFHookedData&) = delete;

    const std::string& getFileName() const { return fileName; }
    void setFileName(const std::string& name) { fileName = name; }
    const Vector3f& getOrigin() const { return origin; }
    void setOrigin(const Vector3f& o) { origin = o; }
    float getDirection() const { return direction; }
    void setDirection(float d) { direction = d; }
    void setModelRefPnt(float x, float y)
    {
        modelRefPntX = x;
        modelRefPntY = y;
    }
    void setPlanRefPnt(float x, float y)
    {
        planRefPntX = x;
        planRefPntY = y;
    }
    void setScanSiteLimits(float lower, float upper)
    {
        scanSitesLowerLimit = lower;
        scanSitesUpperLimit = upper;
    }
    void setEyeHeight(float h) { eyeHeightDbleClick = h; }

    // Takes the picture (this record owns it from now on); 0.
    int addPictureData(DXFPictureData* picture);
    void removePicture(DXFPictureData* picture);
    // The first picture whose file name (after its last separator) is that
    // of name; null when none.
    DXFPictureData* findPicture(const std::string& name) const;
    const List<DXFPictureData>& getPictures() const { return pictures; }

    std::string fileName;
    Vector3f origin{0, 0, 0};
    float direction = 0;
    float modelRefPntX = 0, modelRefPntY = 0;
    float planRefPntX = 0, planRefPntY = 0;
    float scanSitesLowerLimit = -10000000.0f;
    float scanSitesUpperLimit = 10000000.0f;
    float eyeHeightDbleClick = 1.5f;
    // As a picture's.
    std::shared_ptr<UnreadMarkup> kept;
    // Its number among the serials of the model's objects, as the model
    // report's plan record has it (ReportPlanRecord::anchor); 0 for none.
    unsigned long long anchor = 0;

private:
    List<DXFPictureData> pictures;
};
