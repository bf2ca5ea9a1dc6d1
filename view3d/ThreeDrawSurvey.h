#pragma once
// The 3D view's survey and thinning commands: the scanner-locations import
// that moves the viewpoints of the current view to surveyed scanner
// positions, and the thinning of the shown scans to a spacing the user
// chooses.

class threeDrawClass_c;

// Asks for a scanner-locations file ("name,x,y,z" per line, the name a scan's
// file name without folder and extension) and puts every viewpoint of the
// current view holding a listed scan at its location, turned by the angle
// its first target makes with the survey. Nothing without a current view.
void importSurvey();

// Asks for the point spacing (starting at the view's last one) and thins the
// scans below the view's active node (the world view when none is active)
// and the scans the view shows; a cancel only says so.
void thinActiveNode(threeDrawClass_c& view);

// Thins every scan the view shows to the spacing (metres).
void thinShownScans(threeDrawClass_c& view, double spacing, bool showMask);
