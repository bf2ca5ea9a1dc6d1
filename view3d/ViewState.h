#pragma once
// Process-wide state of the 3D views: the mouse mode word that every view
// and tool button shares, the flags of the lasso and of rotations about the
// eye, the matrices the CAD link renders with, and the thin display-list
// wrappers.

// The mouse mode. Low byte: 1 translation (a bit of its own, set while
// Control is held), 2 rotation about the view centre, 4 the third rotation
// mode of the tool buttons, 8 viewpoint rotation. Upper bits: 256 area
// capture, 512 end of capture (a command only, never stored), 1024, 2048 and
// 4096 the point picks of the modal operations, 8192 closure capture, 16384
// free capture.
extern int flyingMode; // 2 at start
extern int savedFlyingMode; // the mode a capture mode replaced
extern int closeLassoPending; // the next lasso outline also closes the polygon
extern bool rotateAboutEye; // rotations turn the camera about the eye

namespace FlyingModes {
constexpr int translation = 1;
constexpr int rotation = 2;
constexpr int toolRotation = 4;
constexpr int viewpointRotation = 8;
constexpr int areaCapture = 256;
constexpr int endCapture = 512;
constexpr int pointPick1 = 1024;
constexpr int pointPick2 = 2048;
constexpr int pointPick3 = 4096;
constexpr int closureCapture = 8192;
constexpr int freeCapture = 16384;
} // namespace FlyingModes

// The CAD-link render path supplies its own matrices (column-major, as
// OpenGL takes them) while cadViewOverride is set; with cadKeepProjection
// the CAD projection is multiplied onto the current one.
extern bool cadViewOverride;
extern double cadProjectionMatrix[16];
extern double cadModelViewMatrix[16];
extern int cadKeepProjection;
// Draws the objects a CAD plug-in sent; every 3D view calls it at the end of
// its scene (screen and pictures, not picks). Null until the CAD link
// installs it.
extern void (*cadObjectsDrawer)();

// Display lists, one to one over OpenGL. oglGenLists remembers the first
// name it returned in lastGlListBase.
extern int lastGlListBase;
int oglGenLists(int range);
void oglNewList(int list, int mode);
void oglCallList(int list);
void oglDeleteLists(int list, int range);
