// A 3D view for the CAD command fuzz target: the view side of the CAD link
// (CadViewLink.h) as a stand-in that draws nothing and checks what the
// command handlers hand it. The handlers promise that every number from a
// line has been checked or brought into range before a view computes with
// it; a broken promise aborts, so the fuzzer reports it. Replies go through
// the real reply code (with no connection they are dropped).

#include "cadlink/CadReply.h"
#include "cadlink/CadViewLink.h"
#include "cadlink/QJSimpleServer.h"
#include "scanimage/MappedStorage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

CadViewpoint cadViewpoint;
int pictureWidth = 0;
int pictureHeight = 0;
bool offscreenEnabled = true;
bool extentsKnown = false;
Vector3d extentsCentre;

unsigned char* pictureMapFile = nullptr;
unsigned char* renderMapFile = nullptr;

namespace {

int objects = 0;
// Where the vertices of an object are read to: a store the compiler must
// make, so that every vertex named is really read.
volatile double vertexSink = 0;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "CAD view stand-in: %s\n", what);
    std::abort();
}

void expectPictureSize(int width, int height)
{
    if (!isCadPictureSizeAccepted(width, height))
        broken("a picture size that was not checked reached the view");
}

} // namespace

void setCadViewMatrices(const double[16], const double[16], int width, int height)
{
    expectPictureSize(width, height);
    pictureWidth = width;
    pictureHeight = height;
}

void setCadViewpoint(const CadViewpoint& record)
{
    expectPictureSize(record.width, record.height);
    cadViewpoint = record;
    pictureWidth = record.width;
    pictureHeight = record.height;
    sendRenderDone();
}

void renderCadPicture()
{
    expectPictureSize(pictureWidth, pictureHeight);
    writeCadInt(pictureWidth);
    writeCadInt(pictureHeight);
    writeCadInt(4);
    writeCadInt(4);
}

void measureCadPoint(int x, int y)
{
    // An empty picture has no pixel: the handler brings the numbers to 0.
    if (x < 0 || y < 0 || x >= std::max(pictureWidth, 1) || y >= std::max(pictureHeight, 1))
        broken("a pixel outside the picture reached the view");
    for (int i = 0; i < 3; ++i)
        writeCadDouble(0.0);
}

void sendCadExtents()
{
    for (int i = 0; i < 6; ++i)
        writeCadDouble(0.0);
}

bool renderCadTriangles(int count, const int* indices, const Vector3d* vertices)
{
    constexpr int vertexCount = 65536 / 24;
    if (count > (sharedMapSize - 65536) / 12)
        broken("more triangles than the render map holds reached the view");
    if (count == 0) {
        objects = 0;
        return true;
    }
    // Every vertex named is read, as the view reads it to draw.
    for (int t = 0; t < std::max(count, 0) * 3; ++t) {
        if (indices[t] < 1 || indices[t] > vertexCount)
            broken("a vertex number outside the vertex table reached the view");
        const Vector3d& v = vertices[indices[t] - 1];
        vertexSink = v.x + v.y + v.z;
    }
    ++objects;
    return true;
}

int cadObjectCount() { return objects; }

void setCadVolume(const Vector3f& centre, double sx, double sy, double sz)
{
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z))
        broken("a clipping box centre that is not finite reached the view");
    for (double s : { sx, sy, sz })
        if (!(s > 0.0 && s <= maxCadVolumeSide))
            broken("a clipping box side outside its range reached the view");
}

void resetCadVolume() { }

// The maps of the stand-in, in memory: the plug-in's triangles come from
// the fuzzer's bytes.
bool createCadMaps()
{
    static std::vector<unsigned char> render(static_cast<std::size_t>(sharedMapSize));
    static std::vector<unsigned char> picture(static_cast<std::size_t>(sharedMapSize));
    renderMapFile = render.data();
    pictureMapFile = picture.data();
    return true;
}
