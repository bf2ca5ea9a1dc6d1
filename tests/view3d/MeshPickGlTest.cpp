// A pick on a decimated mesh: a mesh made from the sample room's scan,
// decimated and put into a real view, is picked through the colour pass
// and its refinement; the point comes back on the surface the view draws,
// checked against a ray cast through the same window position on the CPU.
#include "tests/view3d/SingleViewFixture.h"

#include "fitting/Mesh.h"
#include "fitting/MeshShadedArrays.h"
#include "math/MatFunctions.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/MeshObject.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "view3d/ColourPickBuffer.h"

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const meshPickSampleScan = ORV_TEST_DATA_DIR "/../../samples/pipe-room.qjc";

// The sample room's points every step-th row and column, joined into two
// triangles per grid square whose sides are all short (no triangle spans a
// jump from one surface to another), written as SMF. The scanner sits at
// the origin of the points' frame. False when the scan or file fail.
bool writeRoomMesh(const std::string& path, int step)
{
    ScannerScan scan;
    if (scan.openScan(meshPickSampleScan, {}, false, 24.0f) != 27)
        return false;
    const int columns = (scan.getWidth() + step - 1) / step;
    const int rows = (scan.getHeight() + step - 1) / step;
    std::vector<int> vertexOf(std::size_t(columns) * std::size_t(rows), 0);
    std::vector<Vector3d> points;
    QByteArray text;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            Vector3d p;
            if (!scan.isPixelValid(j * step, i * step) || !scan.getPoint(i * step, j * step, p))
                continue;
            points.push_back(p);
            vertexOf[std::size_t(j) * std::size_t(columns) + std::size_t(i)] = int(points.size());
            text += QByteArray("v ") + QByteArray::number(p.x, 'g', 9) + ' ' + QByteArray::number(p.y, 'g', 9) + ' '
                + QByteArray::number(p.z, 'g', 9) + '\n';
        }
    auto face = [&](int a, int b, int c) {
        if (!a || !b || !c)
            return;
        const Vector3d& pa = points[std::size_t(a - 1)];
        const Vector3d& pb = points[std::size_t(b - 1)];
        const Vector3d& pc = points[std::size_t(c - 1)];
        const double range = length(pa);
        const double longest = std::max({ length(pb - pa), length(pc - pb), length(pa - pc) });
        if (longest > 0.05 * step * range)
            return;
        text += "f " + QByteArray::number(a) + ' ' + QByteArray::number(b) + ' ' + QByteArray::number(c) + '\n';
    };
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < columns; ++i) {
            auto at = [&](int di, int dj) {
                return vertexOf[std::size_t(j + dj) * std::size_t(columns) + std::size_t(i + di)];
            };
            face(at(0, 0), at(1, 0), at(1, 1));
            face(at(0, 0), at(1, 1), at(0, 1));
        }
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The nearest crossing of the ray from origin along direction with the
// faces in use, as the distance along the unit direction, with the cosine
// between the ray and the face's normal.
struct MeshPickRayHit {
    double t = std::numeric_limits<double>::infinity();
    double cosine = 0.0;
};

MeshPickRayHit castRayOnMesh(const Mesh& mesh, const Vector3d& origin, const Vector3d& direction)
{
    MeshPickRayHit best;
    const Vector3d offset(mesh.offset[0], mesh.offset[1], mesh.offset[2]);
    for (int f = 1; f < mesh.faceCount; ++f) {
        const DeciTriangle& t = mesh.faces[std::size_t(f)];
        if (!t.inUse)
            continue;
        Vector3d c[3];
        for (int k = 0; k < 3; ++k) {
            const Vector3f& p = mesh.vertices[std::size_t(t.corners[k])].position;
            c[k] = Vector3d(p.x, p.y, p.z) + offset;
        }
        // Moeller and Trumbore.
        const Vector3d e1 = c[1] - c[0];
        const Vector3d e2 = c[2] - c[0];
        const Vector3d h = cross(direction, e2);
        const double a = dot(e1, h);
        if (std::fabs(a) < 1e-14)
            continue;
        const Vector3d s = origin - c[0];
        const double u = dot(s, h) / a;
        if (u < 0.0 || u > 1.0)
            continue;
        const Vector3d q = cross(s, e1);
        const double v = dot(direction, q) / a;
        if (v < 0.0 || u + v > 1.0)
            continue;
        const double distance = dot(e2, q) / a;
        if (distance > 1e-9 && distance < best.t) {
            best.t = distance;
            best.cosine = std::fabs(dot(unit(cross(e1, e2)), direction));
        }
    }
    return best;
}

} // namespace

class MeshPickTest : public SingleScanViewTest {
protected:
    void SetUp() override
    {
        SingleScanViewTest::SetUp();
        const std::string path = home.file("room.smf");
        ASSERT_TRUE(writeRoomMesh(path, 4));
        mesh = new MeshObject;
        ASSERT_TRUE(mesh->load(path));
        ASSERT_EQ(ArDMESH, mesh->getObjectType());
        facesBefore = usedFaces();
        mesh->decimate(20);
        mesh->setName("room mesh");
        // The mesh in the scan node, whose frame is the model's.
        ImageNode* node = view->getOwnScanNode();
        node->setRT(0, 0, 0, 0, 0, 0);
        node->rebuildMatrices();
        node->getObjectList().addTail(mesh);
        node->addObject(mesh);
        mesh->setHostNode(node);
        // From the scanner's place, towards the pipe rack and the far wall.
        view->setGlobalEyePosn(0, 0, 0.5);
        view->lookAt(unit(Vector3d(1, 0.6, 0.1)), Vector3d(0, 0, 1));
        view->redraw();
        picture();
    }

    int usedFaces() const
    {
        int used = 0;
        const Mesh* m = mesh->getMesh();
        for (int f = 1; f < m->faceCount; ++f)
            used += m->faces[std::size_t(f)].inUse ? 1 : 0;
        return used;
    }

    // The ray through window position (x, y from the top) as the pick
    // unprojects it: origin on the near plane, unit direction.
    void rayThrough(int x, int y, Vector3d& origin, Vector3d& direction)
    {
        const int* port = view->getViewport();
        double rotation[16];
        double translation[16];
        double camera[16];
        view->getRotationMatrix(rotation);
        view->getTranslationMatrix(translation);
        // Column by column, rotation x translation is the row-major
        // product translation x rotation.
        matMul(4, 4, 4, translation, rotation, camera);
        Vector3d a, b;
        gluUnProject(x, port[3] - y, 0.0, camera, view->getProjectionMatrix(), port, &a.x, &a.y, &a.z);
        gluUnProject(x, port[3] - y, 1.0, camera, view->getProjectionMatrix(), port, &b.x, &b.y, &b.z);
        origin = a;
        direction = unit(b - a);
    }

    MeshObject* mesh = nullptr;
    int facesBefore = 0;
};

TEST_F(MeshPickTest, PickOnADecimatedMeshLandsOnItsSurfaceWithinOnePixel)
{
    ASSERT_LT(usedFaces(), facesBefore) << "the mesh must be decimated";
    ASSERT_GT(usedFaces(), 1000);
    const int* port = view->getViewport();
    const Mesh& faces = *mesh->getMesh();
    // One pixel seen at distance d spans d times this.
    const double pixelAngle = 2.0 * std::tan(view->getFieldOfView() * M_PI / 360.0) / port[3];
    int checked = 0;
    for (int gy = 1; gy < 4; ++gy)
        for (int gx = 1; gx < 6; ++gx) {
            const int x = port[2] * gx / 6;
            const int y = port[3] * gy / 4;
            Vector3d origin, direction;
            rayThrough(x, y, origin, direction);
            const MeshPickRayHit hit = castRayOnMesh(faces, origin, direction);
            // Faces seen steeper than 45 degrees, and pixels next to a jump
            // in depth (where a face's outline covers the surface behind it),
            // are left out: there half a pixel moves the depth by more than a
            // pixel's footprint.
            if (!std::isfinite(hit.t) || hit.cosine < std::sqrt(0.5))
                continue;
            bool flat = true;
            for (const auto& [dx, dy] : { std::pair { -2, 0 }, { 2, 0 }, { 0, -2 }, { 0, 2 } }) {
                Vector3d o, d;
                rayThrough(x + dx, y + dy, o, d);
                const MeshPickRayHit near = castRayOnMesh(faces, o, d);
                flat = flat && std::isfinite(near.t) && std::fabs(near.t - hit.t) < 0.02 * hit.t;
            }
            if (!flat)
                continue;
            Vector3d picked;
            ASSERT_EQ(mesh, view->pickObjectAt(x, y, ArDMESH, &picked)) << x << "," << y;
            const Vector3d expected = origin + hit.t * direction;
            const double footprint = length(expected - view->getGlobalEyePosn()) * pixelAngle;
            EXPECT_LT(length(picked - expected), footprint) << "at " << x << "," << y << " range " << hit.t;
            // The pick buffer answers the hover highlight from the colour pass.
            int subIndex = 0;
            EXPECT_EQ(mesh, view->getPickBuffer()->objectAt(x, y, subIndex));
            ++checked;
        }
    EXPECT_GE(checked, 6);
}

TEST_F(MeshPickTest, PickTakesTheSamePointAsAPassOfTheMeshAloneInFullDetail)
{
    // Over a grid of the window, with another object in front of part of the
    // mesh: wherever the mesh is found, the pick's point is the one the
    // colour pass followed by the full-detail pass of the mesh gives, and
    // the read-back is left live for the hover highlight.
    auto* box = new MeshObject;
    const std::string path = home.file("box.smf");
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("v 2 0.6 0\nv 2 1.6 0\nv 2 1.6 1\nv 2 0.6 1\nf 1 2 3\nf 1 3 4\n");
    }
    ASSERT_TRUE(box->load(path));
    ImageNode* node = view->getOwnScanNode();
    node->getObjectList().addTail(box);
    node->addObject(box);
    box->setHostNode(node);
    view->redraw();

    const int* port = view->getViewport();
    int meshPixels = 0;
    int boxPixels = 0;
    for (int gy = 1; gy < 6; ++gy)
        for (int gx = 1; gx < 8; ++gx) {
            const int x = port[2] * gx / 8;
            const int y = port[3] * gy / 6;
            Vector3d expected(7, 8, 9);
            ThreeDEntity* under = view->colourPick(x, y, ArDMESH, &expected);
            if (under == mesh)
                view->refineMeshPick(x, y, mesh, &expected);
            Vector3d picked(7, 8, 9);
            ASSERT_EQ(under, view->pickObjectAt(x, y, ArDMESH, &picked)) << x << "," << y;
            boxPixels += under == box ? 1 : 0;
            if (under != mesh)
                continue;
            ++meshPixels;
            EXPECT_NEAR(expected.x, picked.x, 1e-9) << x << "," << y;
            EXPECT_NEAR(expected.y, picked.y, 1e-9) << x << "," << y;
            EXPECT_NEAR(expected.z, picked.z, 1e-9) << x << "," << y;
            EXPECT_EQ(ColourPickBuffer::stateFresh, view->getPickBuffer()->getState());
            int subIndex = 0;
            EXPECT_EQ(mesh, view->getPickBuffer()->objectAt(x, y, subIndex));
        }
    EXPECT_GE(meshPixels, 10);
    EXPECT_GE(boxPixels, 1);
}

TEST_F(MeshPickTest, RefinementKeepsThePointWhereTheMeshDoesNotCoverThePixel)
{
    // A pixel of empty sky above the room is left as it was.
    const int* port = view->getViewport();
    Vector3d point(1, 2, 3);
    view->lookAt(Vector3d(0, 0, 1), Vector3d(1, 0, 0));
    view->setGlobalEyePosn(0, 0, 100);
    view->redraw();
    view->refineMeshPick(port[2] / 2, port[3] / 2, mesh, &point);
    EXPECT_EQ(1.0, point.x);
    EXPECT_EQ(2.0, point.y);
    EXPECT_EQ(3.0, point.z);
    EXPECT_EQ(ColourPickBuffer::stateFresh, view->getPickBuffer()->getState());
}

TEST_F(MeshPickTest, MeshDrawnFromItsBuffersFollowsEachDecimationAndItsHiding)
{
    // The view draws the shaded faces from the mesh's buffers, made for its
    // camera.
    const Mesh& m = *mesh->getMesh();
    ASSERT_NE(m.shadedArrays, nullptr);
    EXPECT_TRUE(m.shadedArrays->runsValid);
    const QImage once = picture();
    mesh->decimate(20);
    view->redraw();
    const QImage twice = picture();
    ASSERT_NE(m.shadedArrays, nullptr);
    EXPECT_EQ(m.shadedArrays->faceTotal, usedFaces());
    EXPECT_TRUE(m.shadedArrays->runsValid);
    EXPECT_NE(twice, once);
    mesh->hide();
    view->redraw();
    EXPECT_NE(picture(), twice);
    mesh->show();
    view->redraw();
    EXPECT_EQ(picture(), twice);
}

TEST_F(MeshPickTest, MeshBuffersGoBackToTheViewsGroupWhetherTheMeshOrTheViewGoesFirst)
{
    // A context of the view's share group outlives the view, as the
    // program's shared one does, and tells which names are left there.
    QOpenGLContext* viewContext = view->getWidget()->context();
    ASSERT_NE(viewContext, nullptr);
    QOffscreenSurface surface;
    surface.setFormat(viewContext->format());
    surface.create();
    QOpenGLContext witness;
    witness.setFormat(viewContext->format());
    witness.setShareContext(viewContext);
    ASSERT_TRUE(witness.create());
    const auto namesOf = [](const Mesh& m) {
        std::vector<std::pair<bool, GLuint>> names; // (is a buffer, name)
        for (int list : { m.shadedList, m.shadedOutlineModeList, m.outlineList, m.idList })
            if (list != -1)
                names.emplace_back(false, GLuint(list));
        if (m.shadedArrays)
            for (GLuint buffer : { m.shadedArrays->buffer, m.shadedArrays->indexBuffer })
                if (buffer)
                    names.emplace_back(true, buffer);
        return names;
    };
    const auto left = [&](const std::vector<std::pair<bool, GLuint>>& names) {
        QOpenGLContext* const before = QOpenGLContext::currentContext();
        QSurface* const beforeSurface = before ? before->surface() : nullptr;
        EXPECT_TRUE(witness.makeCurrent(&surface));
        int n = 0;
        for (const auto& [isBuffer, name] : names)
            n += (isBuffer ? witness.functions()->glIsBuffer(name) : glIsList(name)) == GL_TRUE;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        witness.doneCurrent();
        if (before)
            before->makeCurrent(beforeSurface);
        return n;
    };

    // The mesh removed while its view is open, nothing current (as a menu
    // command runs): its buffers and lists go, and the view draws on.
    const auto removed = namesOf(*mesh->getMesh());
    ASSERT_GE(removed.size(), 2u);
    ASSERT_EQ(left(removed), int(removed.size()));
    if (QOpenGLContext* current = QOpenGLContext::currentContext())
        current->doneCurrent();
    delete mesh;
    mesh = nullptr;
    EXPECT_EQ(left(removed), 0);
    view->redraw();
    EXPECT_FALSE(picture().isNull());

    // A mesh drawn by the view, which closes first (its model with it) while
    // the mesh is still held: the names stay until the mesh goes, then go.
    const std::string path = home.file("second.smf");
    ASSERT_TRUE(writeRoomMesh(path, 8));
    auto* second = new MeshObject;
    ASSERT_TRUE(second->load(path));
    ImageNode* node = view->getOwnScanNode();
    node->getObjectList().addTail(second);
    node->addObject(second);
    second->setHostNode(node);
    view->redraw();
    picture();
    std::shared_ptr<Mesh> held = second->sharedMesh();
    const auto kept = namesOf(*held);
    ASSERT_GE(kept.size(), 2u);
    delete view;
    view = nullptr;
    flushDeferredDeletes();
    EXPECT_EQ(left(kept), int(kept.size()));
    if (QOpenGLContext* current = QOpenGLContext::currentContext())
        current->doneCurrent();
    held.reset();
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    EXPECT_EQ(left(kept), 0);
}
