#pragma once
// The main window's picture loader: a photo or image file in a picture
// window on the workspace, shown at its scroll position.

#include <string>

class DXFPictureData;
class Picture;
class TwoDDocument;

// A picture window of the file titled title, belonging to the placed
// picture of a plan or to a document (either may be null); null after the
// reason was shown when the file cannot be read or memory runs out.
Picture* openPictureWindow(const std::string& path, const std::string& title, DXFPictureData* planPicture,
                           TwoDDocument* document);
