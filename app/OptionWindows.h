#pragma once
// The option windows as the views and the file locator reach them: the 2D
// options window of image windows and bubble views, the Global Options
// window with its missing-file question, and the 3D options window of the
// 3D views. The composition root installs them and takes them out again at
// shut-down.

#include <string>

class Options2D;
class threeDrawClass_c;

void installOptionWindows();
void removeOptionWindows();

// Opens the 2D options window of the record, titled after the scan, with
// the view's border colour; false when it could not be opened.
bool openOptions2DWindow(Options2D* record, const std::string& title, int borderColour);

// Opens the view's 3D options window, or brings it back when it is open;
// false when none could be shown.
bool showOptions3DWindowOf(threeDrawClass_c* view);
// The page of the view's open 3D options window.
void setOptions3DTabOf(threeDrawClass_c* view, int index);
