#pragma once
// Picture: a 2D window that shows a photo or a generated image file instead
// of a scan, from the File menu or from the plan-view image generator. A
// picture may belong to a placed picture of a plan (DXFPictureData): its
// frame menu then relocates or detaches it, else attaches it to the current
// plan. The photo is held in the canvas's image, scaled by a transformation
// and panned by dragging.
//
// Pictures have their own active window (getActivePicture), independent of
// activeTwoD.

#include "view2d/twoDrawClass_c.h"

#include <QSize>

#include <string>
#include <vector>

class DXFPictureData;
class QObject;

// The most pixels a picture may have: the largest photos cameras make
// (multi-shot frames of about 400 million pixels) open, a file claiming more
// is refused before it is decoded.
constexpr qint64 maxPicturePixels = 536870912; // 2^29: 2 GiB at four bytes a pixel
// The most bytes a picture's file may have: such a picture uncompressed.
constexpr qint64 maxPictureFileBytes = maxPicturePixels * 4;
// Whether a picture of this size may be opened.
bool pictureSizeAllowed(const QSize& size);

class Picture : public twoDrawClass_c {
public:
    // parent: the workspace background; fileName: the text the title is
    // made of (its last path component); planPicture: the placed picture it
    // shows, or null.
    Picture(QWidget* parent, const char* name, const char* fileName, DXFPictureData* planPicture);
    ~Picture() override;

    // Loads the photo and shows it; 0 (after saying so, with nothing shown)
    // when the file cannot be read as a picture.
    int loadImage(const char* fileName);
    // Moves the frame to the workspace's scroll position and activates it.
    void showAtScrollPosition();

    // The zoom selector: photo pixels per screen pixel.
    void fillZoom() override;
    std::vector<std::string> pictureZoomChoices();
    bool isPicture() override { return true; }
    void activate() override;
    void activateButton() override;
    void deActivateButton() override;

    // ---- ParentFunctions ----
    void dismiss() override;
    void setUpMenus() override;
    // Attach, relocate and detach.
    void f1() override;
    void f2() override;
    void f3() override;
    int frameKind() override { return 4; }

    // The photo's file name without path, and with it; null (after a line
    // on standard output) for a picture of neither a plan nor a document.
    const char* getNameFile();
    const char* getFullNameFile();
    void setPlanPicture(DXFPictureData* picture) { planPicture = picture; }
    DXFPictureData* getPlanPicture() const { return planPicture; }

    DXFPictureData* planPicture = nullptr;

private:
    std::string nameText;
};

// The active picture window, null when none. Only Picture changes it: a
// picture sets itself on activate() and clears itself as it goes.
Picture* getActivePicture();
void showPictureAtScrollPosition(Picture* picture);
// Deletes the object through its virtual destructor; nothing for null.
void deleteWidget(QObject* object);
