#pragma once
// What a CAD plug-in asks of the current 3D view (currentThreeDraw): the
// viewpoint or the CAD matrices of the following pictures, pictures of the
// view, points measured under a pixel, the extents of the visible scans,
// clipping volumes, objects made of the plug-in's triangles, and the
// version and library paths. Each function writes its own reply to the
// render connection (CadReply.h).
//
// Pictures are rendered off screen (OffscreenRenderer) when the platform
// allows it, 4 bytes a pixel (RGBA, rows from the bottom up); otherwise the
// view's widget is grabbed for the rest of the run, 3 bytes a pixel (RGB,
// rows from the top down, the first pixel of every row white). The pixels
// go to the picture map from its first byte.
//
// GUI thread only. The checks and the replies that need no view are in
// CadViewChecks.cpp.

#include "math/Vector3.h"

#include <string>

class OffscreenRenderer;

// The viewpoint of a "viewpoint" command.
struct CadViewpoint {
    // Row-major; column k holds the k-th axis the CAD sent.
    double axes[9] = {};
    Vector3f eye; // kept, not used
    Vector3f centre; // the point looked at
    Vector3f size; // the viewed box; stored halved
    int width = 0;
    int height = 0;
};

extern CadViewpoint cadViewpoint;
// The picture size, set by either viewpoint command; 0 x 0 at start.
extern int pictureWidth;
extern int pictureHeight;
// True at start; after the first picture, whether pictures are made off
// screen.
extern bool offscreenEnabled;
// Centre of the last extents, for the following pictures.
extern bool extentsKnown;
extern Vector3d extentsCentre;
// Half the depth of the orthographic box of CAD pictures.
constexpr double orthoDepthHalfRange = 100.0;
// The longest side of a picture the link accepts.
constexpr int maxCadPictureSide = 16384;
// The longest side of a clipping box the link passes on (longer ones are
// cut to it): a thousand kilometres.
constexpr double maxCadVolumeSide = 1.0e6;

// Whether a picture of width x height fits the picture map at 4 bytes a
// pixel and neither side is negative or beyond maxCadPictureSide.
bool isCadPictureSizeAccepted(int width, int height);
// Whether the three sizes of a clipping box are finite and positive.
bool isCadVolumeSizeAccepted(double sx, double sy, double sz);

// "viewPointAcad": both matrices column-major, as OpenGL takes them; they
// replace the view's own from now on. Writes nothing.
void setCadViewMatrices(const double projection[16], const double modelView[16], int width, int height);
// "viewpoint": keeps the record (size halved) for the following pictures and
// measurements when there is a current view; replies done in every case.
void setCadViewpoint(const CadViewpoint& record);
// "Picture": the picture block around the pixels; nothing without a view;
// the failed block when there is no picture map.
void renderCadPicture();
// "measurePoint": the point block of the model point under the picture
// pixel (x, y from the top left), which also becomes the view centre; three
// zeros when nothing is there or the pixel is not in the picture. A picture
// block comes first while no off-screen picture exists.
void measureCadPoint(int x, int y);
// "getExtents": the extents block; nothing without a view.
void sendCadExtents();
// "renderObject": count 0 deletes every CAD object; otherwise one new object
// of the first count triangles (1-based vertex numbers, three per triangle;
// a negative count gives an empty object). The caller has checked the
// numbers against the vertex table. False when no GL context could be had.
bool renderCadTriangles(int count, const int* indices, const Vector3d* vertices);
// The number of CAD objects drawn.
int cadObjectCount();
// "defineVolume", "resetVolume": clip the visible scans of the current view
// to a box, and undo it. No reply.
void setCadVolume(const Vector3f& centre, double sx, double sy, double sz);
void resetCadVolume();
// "getVersion": int 2, int 380004, the program's name as text.
void sendCadVersion();
// "checkVersion": true for exactly 3, 80, 0, 4.
bool isCadVersionAccepted(int a, int b, int c, int d);
// "getCellPathv7", "getCellPathv8": the install root (the folder above the
// program's, as started) with "cellV7Libs\" or "\cellV8Libs\" after it, as
// text. Return 1.
int sendCellPathV7();
int sendCellPathV8();
// The install root the cell paths start from.
std::string cadInstallRoot();

// Draws the CAD objects with lighting on; the views call it through their
// scene hook.
void drawCadObjects();
// Sets the current view's camera from a viewpoint record.
void centreDisplayOnViewpoint(const CadViewpoint& record);
// The bounds of 20 x 20 x 4 boxes around the visible scanners of the current
// view; false when there is none.
bool visibleScansExtent(Vector3d& minimum, Vector3d& maximum);

// The renderer of CAD pictures, null until the first picture.
OffscreenRenderer* cadOffscreenRenderer();
// Deletes the renderer (at the application's end); offscreenEnabled keeps
// its value.
void releaseCadOffscreenRenderer();
// Installs drawCadObjects as the views' scene hook.
void installCadLinkViewHooks();
