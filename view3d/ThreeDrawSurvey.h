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
// scans below the view's active node (the world view when none is active),
// then the view's own clouds; a cancel only says so.
void thinActiveNode(threeDrawClass_c& view);

// The view's own part of a thinning to the spacing (metres): the sampled
// clouds it shows of its scanner scans (overviews and partials, placed in the
// world by their scan nodes) are thinned together, in place, through the
// scans' thinned-points masks; a view that shows no such cloud thins the
// scanner scans it shows instead. showMask: whether a new thinned-points mask
// is shown.
void thinViewPoints(threeDrawClass_c& view, double spacing, bool showMask);
