// Photos and generated images opened from the File menu: each in a picture
// window of its own document.
#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/PictureLoader.h"

#include "services/GuiUtilities.h"
#include "services/Messages.h"
#include "view2d/Picture.h"

#include <new>

// The document is only linked to the window here; when opening fails, it stays with the caller,
// who must dispose of it.
Picture* openPictureWindow(const std::string& path, const std::string& title, DXFPictureData* planPicture,
                           TwoDDocument* document)
{
    auto* picture = new (std::nothrow) Picture(getWorkspaceBackground(), "picture", title.c_str(), planPicture);
    if (!picture) {
        reportOutOfMemory();
        return nullptr;
    }
    picture->documentEntry = document;
    if (!picture->loadImage(path.c_str())) {
        // The link is cut before the delete so that the dying window no longer refers to the
        // document, which the caller still holds and deletes itself.
        picture->documentEntry = nullptr;
        delete picture;
        return nullptr;
    }
    // A load can succeed and still leave a null image; the size passed is then 0 by 0 instead of
    // the stored dimensions.
    picture->resizeWindow(picture->getImage().isNull() ? 0 : picture->imageWidth,
                          picture->getImage().isNull() ? 0 : picture->imageHeight);
    // The picture stays where the workspace opened it.
    picture->show();
    picture->activate();
    return picture;
}

DocumentEntry* OrvFunctionality::readInGif(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    auto* entry = new (std::nothrow) DocumentEntry;
    if (!entry) {
        reportOutOfMemory();
        return nullptr;
    }
    entry->setFileName(name.c_str());
    entry->entryType = 107;
    Picture* picture = openPictureWindow(name, name, nullptr, entry);
    if (!picture) {
        // The entry is not in the documents list yet, so deleting it directly leaves no stale
        // pointer there. It joins the list only once its window exists.
        delete entry;
        return nullptr;
    }
    entry->twoDWindow = picture;
    entry->hasImageWindow = 1;
    documents.addTail(entry);
    return entry;
}
