// Pipes, points, cones and meshes without drawing: duplicate tests, axis
// projections, menus, selection, group frames and what the objects tell
// the Object Info page.
#include "model/SceneFixture.h"

#include "math/MatFunctions.h"
#include "model/entities/ConeObject.h"
#include "model/entities/GenericGroupObjectL.h"
#include "model/entities/MeshObject.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "services/GlobalVariables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {
using GeometricObjectsTest = SiteModelTest;

// A translation as a row-major transform with the translation in the last row.
void translation(double* m, const Vector3d& t)
{
    // Row-major order puts row r, column c at m[r * 4 + c], so 12, 13 and 14 are the first three
    // entries of the last row. The identity is written first because the caller's array may be
    // uninitialised; it leaves m[15] at 1 and the rotation part neutral.
    matIdentity(4, 4, m);
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}
} // namespace

// Fresh objects are checked before anything draws or loads them. The starting display list differs
// by kind: pipe and cone report -1, the mesh 0, so a test for an uncompiled list cannot compare
// with one value for all of them.
TEST_F(GeometricObjectsTest, NewObjectsHaveTheirTypesAndAnUncompiledList)
{
    PipeObject pipe(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.1);
    PointObject point(Vector3d(1, 2, 3));
    ConeObject cone(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.0, 0.3);
    MeshObject mesh;
    for (Global3DEntity* e : std::vector<Global3DEntity*> { &pipe, &point, &cone, &mesh })
        EXPECT_EQ(e->getEntityKind(), EntityKindGeometric);
    EXPECT_EQ(pipe.getObjectType(), ArPIPE);
    EXPECT_EQ(point.getObjectType(), ArPOINT);
    EXPECT_EQ(cone.getObjectType(), ArCONE);
    EXPECT_EQ(mesh.getObjectType(), -1); // no type until a mesh is read
    EXPECT_EQ(pipe.getDrawnDisplayList(), -1);
    EXPECT_EQ(cone.getDrawnDisplayList(), -1);
    EXPECT_EQ(mesh.getDrawnDisplayList(), 0);
    EXPECT_EQ(pipe.isDisplayListDirty(), 1);
    EXPECT_DOUBLE_EQ(point.getRadius(), 0.02);
    EXPECT_EQ(pipe.getHostNode(), nullptr);

    // The copy takes over the geometry but stays an object of its own: its serial must differ from
    // the source's, or anything that tells objects apart by serial would confuse the two.
    PipeObject copy(pipe);
    EXPECT_EQ(copy.getRadius(), 0.1);
    expectNear(copy.getEndPoint(), Vector3d(1, 0, 0), 0);
    EXPECT_EQ(copy.getName(), nullptr);
    EXPECT_NE(copy.getSerial(), pipe.getSerial());
}

TEST_F(GeometricObjectsTest, MenuTablesFollowTheObjectType)
{
    PipeObject pipe(Vector3d(), Vector3d(1, 0, 0), 0.1);
    // One pipe takes on every type of the table in turn, which shows that the menu code follows
    // the stored type and not the C++ class. ArDMESH and ArMESH share table 15; the composite
    // group and the unset type -1 both answer -1.
    const struct {
        int type;
        int table;
    } cases[] = { { ArPLANE, 1 }, { ArPIPE, 2 }, { ArCONE, 3 }, { ArPOINT, 5 }, { ArUNIVERSAL_COLUMN, 9 },
        { ArCHANNEL, 10 }, { ArANGLE, 11 }, { ArDMESH, 15 }, { ArMESH, 15 }, { ArUNKNOWN, 16 }, { ArROUND_SECTION, 17 },
        { ArCOMPOSITE_GROUP, -1 }, { -1, -1 } };
    for (const auto& c : cases) {
        pipe.setObjectType(c.type);
        EXPECT_EQ(pipe.getPopUpMenuCode(), c.table) << c.type;
    }

    // The braces zero all flags, so the 1 found at index 12 must come from the call.
    MenuState state {};
    // The loop above leaves the pipe with type -1, so the type has to be put back before the flags
    // are asked for.
    pipe.setObjectType(ArPIPE);
    pipe.setPopUpMenuFlags(state);
    EXPECT_EQ(state[12], 1);
    EXPECT_EQ(state[22], 0);
}

TEST_F(GeometricObjectsTest, PipeDuplicates)
{
    // The reference pipe runs along x from 0 to 10 with radius 1. The table below varies one
    // property at a time against it: radius, direction and distance of the start from the axis.
    PipeObject pipe(Vector3d(0, 0, 0), Vector3d(10, 0, 0), 1.0);
    const double threeDegrees = 3.0 * M_PI / 180.0;
    // The radius test takes the smaller radius over the larger, so it is symmetric: 0.8 / 1 and 1
    // / 1.25 both give 0.8 and still match, while 0.79 does not. The lengths and ends are not
    // compared: a pipe from x = 2 to x = 5 duplicates the one from 0 to 10, and so does one
    // running backwards from 8 to -3.
    const struct {
        const char* what;
        Vector3d start;
        Vector3d end;
        double radius;
        int expected;
    } cases[] = {
        { "same pipe", Vector3d(0, 0, 0), Vector3d(10, 0, 0), 1.0, 1 },
        { "radius ratio exactly 0.8", Vector3d(2, 0, 0), Vector3d(5, 0, 0), 0.8, 1 },
        { "radius ratio 0.79", Vector3d(2, 0, 0), Vector3d(5, 0, 0), 0.79, 0 },
        { "larger by 1/0.8", Vector3d(2, 0, 0), Vector3d(5, 0, 0), 1.25, 1 },
        { "antiparallel on the axis", Vector3d(8, 0, 0), Vector3d(-3, 0, 0), 1.0, 1 },
        { "within 3 degrees", Vector3d(0, 0, 0),
            Vector3d(std::cos(threeDegrees * 0.9), std::sin(threeDegrees * 0.9), 0), 1.0, 1 },
        { "4 degrees off", Vector3d(0, 0, 0), Vector3d(std::cos(4 * M_PI / 180), std::sin(4 * M_PI / 180), 0), 1.0, 0 },
        { "start 0.05 off the axis", Vector3d(3, 0.05, 0), Vector3d(6, 0.05, 0), 1.0, 1 },
        { "start 0.06 off the axis", Vector3d(3, 0, 0.06), Vector3d(6, 0, 0.06), 1.0, 0 },
    };
    // The direction limit lies between the two angles tried: 0.9 * 3 = 2.7 degrees matches, 4
    // degrees does not. The offset limit of 0.05 is inclusive, as the pair 0.05 and 0.06 shows.
    for (const auto& c : cases) {
        PipeObject other(c.start, c.end, c.radius);
        EXPECT_EQ(pipe.matchesObject(&other, 0, 0), c.expected) << c.what;
    }
    PointObject point(Vector3d(0, 0, 0));
    // The point sits exactly on the pipe's start, so it is the different type that makes this 0,
    // not the position.
    EXPECT_EQ(pipe.matchesObject(&point, 0, 0), 0);
    EXPECT_EQ(pipe.matchesObject(nullptr, 0, 0), 0);
    // A pipe of radius 0 matches only another of radius 0, without dividing by it.
    PipeObject thin(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.0);
    PipeObject thinToo(Vector3d(0, 0, 0), Vector3d(2, 0, 0), 0.0);
    EXPECT_EQ(thin.matchesObject(&thinToo, 0, 0), 1);
    // Here one radius is 0 and the other 1. The axes coincide, so the radius alone has to refuse
    // the match.
    EXPECT_EQ(thin.matchesObject(&pipe, 0, 0), 0);
}

TEST_F(GeometricObjectsTest, PointDuplicatesWithinFiveCentimetres)
{
    // The limit is inclusive: a distance of 0.05 still counts as the same point and 0.0501 does
    // not.
    PointObject point(Vector3d(0, 0, 0));
    PointObject near(Vector3d(0.05, 0, 0));
    PointObject far(Vector3d(0, 0, 0.0501));
    PipeObject pipe(Vector3d(0, 0, 0), Vector3d(2, 1, 1), 0.1);
    EXPECT_EQ(point.matchesObject(&near, 0, 0), 1);
    EXPECT_EQ(point.matchesObject(&far, 0, 0), 0);
    // The pipe starts at the very position of the point; a different type is no duplicate however
    // close it lies.
    EXPECT_EQ(point.matchesObject(&pipe, 0, 0), 0);
}

TEST_F(GeometricObjectsTest, PipeAxisAndEnds)
{
    // The axis is the line x = 1, z = 0, and the pipe covers y from 1 to 5. Projecting (7, 3, -2)
    // therefore keeps y = 3 and replaces the other two coordinates.
    PipeObject pipe(Vector3d(1, 1, 0), Vector3d(1, 5, 0), 0.2);
    int found = 0;
    expectNear(pipe.nearestPointOnAxis(Vector3d(7, 3, -2), found), Vector3d(1, 3, 0));
    EXPECT_EQ(found, 1);
    // Past the ends the projection stays on the axis line.
    expectNear(pipe.nearestPointOnAxis(Vector3d(0, -4, 0), found), Vector3d(1, -4, 0));
    expectNear(pipe.getAxisDirection(), Vector3d(0, 1, 0));

    // The flag is cleared first so that the check after the move proves that the move itself asked
    // for a new display list.
    pipe.setDisplayListDirty(0);
    // The first argument is the new position, the second the place that chooses the end. From y =
    // 1.5 the start at y = 1 is 0.5 away and the end at y = 5 is 3.5 away, so the start moves. The
    // pipe then covers 0 to 5, which makes y = 2.5 the exact middle for the next call.
    pipe.moveNearestEnd(Vector3d(1, 0, 0), Vector3d(1, 1.5, 0));
    expectNear(pipe.getStartPoint(), Vector3d(1, 0, 0), 0);
    EXPECT_EQ(pipe.isDisplayListDirty(), 1);
    // Exactly between both ends: the end point moves.
    pipe.moveNearestEnd(Vector3d(1, 6, 0), Vector3d(1, 2.5, 0));
    expectNear(pipe.getStartPoint(), Vector3d(1, 0, 0), 0);
    expectNear(pipe.getEndPoint(), Vector3d(1, 6, 0), 0);

    pipe.setDisplayListDirty(0);
    // Setting the radius already held returns false and leaves the flag clear, so an unchanged
    // value costs no recompiling. A real change returns true and marks the list.
    EXPECT_FALSE(pipe.setRadius(0.2));
    EXPECT_EQ(pipe.isDisplayListDirty(), 0);
    EXPECT_TRUE(pipe.setRadius(0.3));
    EXPECT_EQ(pipe.isDisplayListDirty(), 1);
    EXPECT_DOUBLE_EQ(pipe.getRadius(), 0.3);
}

TEST_F(GeometricObjectsTest, ConeAxisProjection)
{
    int found = 0;
    // Apex at the start: beyond it the projection stops at the apex.
    ConeObject reducer(Vector3d(0, 0, 0), Vector3d(0, 0, 2), 0.0, 0.5);
    // The radius grows from 0 at z = 0 to 0.5 at z = 2, so below z = 0 it would be negative. The
    // foot at z = -1 is therefore held at the apex.
    expectNear(reducer.nearestPointOnAxis(Vector3d(0.3, 0, -1), found), Vector3d(0, 0, 0));
    EXPECT_EQ(found, 1);
    // Inside the segment the projection is orthogonal.
    expectNear(reducer.nearestPointOnAxis(Vector3d(4, 1, 1.5), found), Vector3d(0, 0, 1.5));
    // Beyond the wide end the radius grows: no apex.
    expectNear(reducer.nearestPointOnAxis(Vector3d(0, 0, 5), found), Vector3d(0, 0, 5));
    // A truncated cone extrapolates to its apex 1 before the start.
    ConeObject truncated(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 1.0, 2.0);
    // The radius falls by 1 for each unit towards negative x. At x = -0.5 it is still 0.5 and the
    // foot stays where it is; at x = -3 it would be -2, so the answer stops at x = -1, where the
    // radius reaches 0.
    expectNear(truncated.nearestPointOnAxis(Vector3d(-0.5, 1, 0), found), Vector3d(-0.5, 0, 0));
    expectNear(truncated.nearestPointOnAxis(Vector3d(-3, 1, 0), found), Vector3d(-1, 0, 0));
    // Equal radii never extrapolate to a negative radius.
    ConeObject cylinder(Vector3d(0, 0, 0), Vector3d(1, 0, 0), 0.5, 0.5);
    // With a constant radius there is no apex to stop at, so the foot at x = -7 is kept although
    // it lies far before the start.
    expectNear(cylinder.nearestPointOnAxis(Vector3d(-7, 1, 0), found), Vector3d(-7, 0, 0));
    // A cone without length answers its start.
    ConeObject flat(Vector3d(1, 2, 3), Vector3d(1, 2, 3), 0.5, 1.0);
    expectNear(flat.nearestPointOnAxis(Vector3d(5, 5, 5), found), Vector3d(1, 2, 3));
    // Start and end coincide, so dividing by the squared length would be 0 / 0. The answer has to
    // be a real number all the same.
    EXPECT_TRUE(std::isfinite(flat.nearestPointOnAxis(Vector3d(5, 5, 5), found).x));
}

TEST_F(GeometricObjectsTest, SelectableByTypeVisibilityAndArray)
{
    auto* pipe = addTop(new PipeObject(Vector3d(), Vector3d(1, 0, 0), 0.1));
    ThreeDEntity* picked[4] = {};
    int count = 0;
    // Type 0 accepts the pipe whatever its kind. With a null array the call must not write, so
    // count stays 0 and the return value is the whole answer.
    EXPECT_EQ(pipe->collectSelectable(0, nullptr, count), 1); // only answers
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pipe->collectSelectable(ArPOINT, picked, count), 0);
    EXPECT_EQ(pipe->collectSelectable(ArPIPE, picked, count), 1);
    // The refused ArPOINT query added nothing, so the ArPIPE query fills slot 0 and count is 1.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(picked[0], pipe);
    pipe->hideObject();
    // Hiding wins over the open filter 0. The count of 1 is left over from the earlier query: a
    // refusal neither adds to it nor resets it.
    EXPECT_EQ(pipe->collectSelectable(0, picked, count), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(GeometricObjectsTest, NamesReachTheItem)
{
    auto* pipe = addTop(new PipeObject(Vector3d(), Vector3d(1, 0, 0), 0.1));
    EXPECT_STREQ(pipe->getName(), "pipe0"); // its node's default name
    ASSERT_NE(pipe->getListItem(), nullptr);
    // The item's number is taken once, before the renames, because the recorded texts are looked
    // up by it.
    const long item = FakeWindowHooks::itemNumber(pipe->getListItem());
    pipe->setName("main line");
    EXPECT_STREQ(pipe->getName(), "main line");
    EXPECT_EQ(windowHooks.itemTexts[item], "main line");
    // A null name is kept as null in the object, but the item receives an empty text, so the row
    // stays and shows nothing.
    pipe->setName(nullptr);
    EXPECT_EQ(pipe->getName(), nullptr);
    EXPECT_EQ(windowHooks.itemTexts[item], "");
}

TEST_F(GeometricObjectsTest, GroupFrameWithTranslatedGroups)
{
    // A pipe in a group moved by (1, 2, 3), itself in a group moved by
    // (10, 0, 0); a second pipe under the first pipe sees the same frame.
    auto* outer = addTop(new GenericGroupObjectL(site, nullptr));
    // The tree is linked in both directions by separate steps: the constructor is given the
    // parent, and addTail enters the child in the parent's list.
    auto* inner = new GenericGroupObjectL(site, outer);
    outer->getChildList().addTail(inner);
    double m[16];
    translation(m, Vector3d(10, 0, 0));
    outer->setLocalTransform(m);
    // The same array is refilled for the inner group. The x of 11 expected below, 10 + 1, holds
    // only if the outer group took over the values and not the pointer.
    translation(m, Vector3d(1, 2, 3));
    inner->setLocalTransform(m);
    auto* pipe = new PipeObject(Vector3d(), Vector3d(1, 0, 0), 0.1, site, inner);
    inner->getChildList().addTail(pipe);
    auto* sub = new PipeObject(Vector3d(), Vector3d(1, 0, 0), 0.1, site, pipe);
    pipe->getChildList().addTail(sub);

    for (Global3DEntity* e : { static_cast<Global3DEntity*>(pipe), static_cast<Global3DEntity*>(sub) }) {
        // The array m now serves as output and receives the product of both group transforms: (10,
        // 0, 0) + (1, 2, 3) = (11, 2, 3). The return value 1 says that an enclosing group was
        // found.
        EXPECT_EQ(e->getTransform(m, 0), 1);
        expectNear(Vector3d(m[12], m[13], m[14]), Vector3d(11, 2, 3));
        // From the group's frame (1, 1, 1) goes to (1 + 11, 1 + 2, 1 + 3) = (12, 3, 4), and
        // toGroupFrame must lead exactly back.
        expectNear(e->fromGroupFrame(Vector3d(1, 1, 1), 0), Vector3d(12, 3, 4));
        expectNear(e->toGroupFrame(Vector3d(12, 3, 4), 0), Vector3d(1, 1, 1));
        // Mode 1 leaves the translations out.
        expectNear(e->fromGroupFrame(Vector3d(1, 1, 1), 1), Vector3d(1, 1, 1));
    }

    // Without an enclosing group: the identity and 0.
    PipeObject loose(Vector3d(), Vector3d(1, 0, 0), 0.1);
    // The array still holds the frame from the loop above, so the call has to write the identity
    // itself; returning 0 and leaving the array alone would fail the comparison below.
    EXPECT_EQ(loose.getTransform(m, 0), 0);
    double identity[16];
    matIdentity(4, 4, identity);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], identity[i]);
    expectNear(loose.toGroupFrame(Vector3d(4, 5, 6), 0), Vector3d(4, 5, 6), 0);
}

TEST_F(GeometricObjectsTest, ObjectInfoRowsAndHtml)
{
    // The ends differ by (3, 4, 0), which gives the length 5 in the rows, and the diameter shown
    // is twice the radius, 0.2.
    auto* pipe = addTop(new PipeObject(Vector3d(1, -2, 0.5), Vector3d(4, 2, 0.5), 0.1));
    pipe->setName("p1");
    pipe->writeObjectInfo(true);
    EXPECT_EQ(windowHooks.infoRows,
        "Name,130,p1,Type,130,Pipe,Start Point,1.000000,-2.000000,0.500000,End Point,4.000000,2.000000,0.500000"
        ",Diameter,131,0.2000 m,Length,131,5.0000 m");

    auto* cone = addTop(new ConeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.0, 0.25));
    cone->setName("c1");
    // The complete string is compared, so the rows of the pipe written before must be gone when
    // the cone's rows are there.
    cone->writeObjectInfo(false);
    EXPECT_EQ(windowHooks.infoRows,
        "Name,130,c1,Type,130,CONE,Start Point,0.000000,0.000000,0.000000,End Point,0.000000,0.000000,1.000000"
        ",Start radius,131,0.0000 m,End radius,131,0.2500 m");

    auto* point = addTop(new PointObject(Vector3d(3, 4, 5)));
    point->setName("sp");
    point->writeObjectInfo(false);
    EXPECT_EQ(
        windowHooks.infoRows, "Name,130,sp,Type,130,POINT,Position,3.000000,4.000000,5.000000,Radius,131,0.0200 m");
    EXPECT_EQ(point->getObjectInfoHtml(true), "");

    // Earlier calls may have traced, so the record is emptied before the calls whose traces are
    // counted.
    traces.clear();
    // Lengths with their unit, one blank apart, as every readout gives them.
    EXPECT_EQ(pipe->getObjectInfoHtml(true),
        "<b><u>Pipe</u></b><br>  <b>Start Point: </b>1.0000, -2.0000, 0.5000 m<br>"
        "  <b>End Point: </b>4.0000, 2.0000, 0.5000 m<br>  <b>Diameter: </b>0.2000 m<br>"
        "  <b>Length : </b>5.0000 m");
    // The call with true leaves one trace, beginning with 1:. The calls with false further down
    // must leave the count at 1.
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].substr(0, 2), "1:");
    EXPECT_EQ(cone->getObjectInfoHtml(false),
        "<b><u>Cone</u></b><br>  <b>Start Point: </b>0.0000, 0.0000, 0.0000 m<br>"
        "  <b>End Point: </b>0.0000, 0.0000, 1.0000 m<br>  <b>Start radius: </b>0.0000 m"
        "  <b>End radius: </b>0.2500 m");
    MeshObject mesh;
    // A mesh without any data still answers this fixed text, so asking for it needs no loaded
    // file.
    EXPECT_EQ(mesh.getObjectInfoHtml(false), "Type of fit: MESH\n\nThis is a mesh.\n");
    EXPECT_EQ(traces.size(), 1u);

    // The compass form: absolute values with their letters; 0 counts as
    // south and west.
    GlobalVariables options;
    GlobalVariables* saved = gv;
    // The global pointer is lent to an object on this test's stack. It must be put back before the
    // test ends, or later code would read a destroyed object.
    gv = &options;
    options.coordinateSystem = 1;
    // In the compass form y comes first, then x. The start (-1, 0, 2) gives 0.0000 S and 1.0000 W,
    // the end (3, -4, -1) gives 4.0000 S and 3.0000 E. The height has no letter and keeps its
    // sign.
    PipeObject compass(Vector3d(-1, 0, 2), Vector3d(3, -4, -1), 0.05);
    const std::string html = compass.getObjectInfoHtml(false);
    gv = saved;
    EXPECT_NE(html.find("<b>Start Point: </b>0.0000 S, 1.0000 W, 2.0000 m<br>"), std::string::npos) << html;
    EXPECT_NE(html.find("<b>End Point: </b>4.0000 S, 3.0000 E, -1.0000 m<br>"), std::string::npos) << html;
}

// A placement Apply moves the object by its local transform: the Object Info
// page then shows where it is now, for every kind with coordinates.
TEST_F(GeometricObjectsTest, ObjectInfoFollowsAnAppliedPlacement)
{
    double moved[16];
    translation(moved, Vector3d(10, 0, -1));
    // A quarter turn about z as well: x goes to y.
    moved[0] = 0;
    // Points multiply from the left as rows, so (x, y) becomes (-y, x) before the translation is
    // added. The pipe's start (1, -2, 0.5) turns to (2, 1, 0.5) and moves to (12, 1, -0.5). The
    // move is rigid, so diameter and length stay as they were.
    moved[1] = 1;
    moved[4] = -1;
    moved[5] = 0;
    auto* pipe = addTop(new PipeObject(Vector3d(1, -2, 0.5), Vector3d(4, 2, 0.5), 0.1));
    pipe->setName("p1");
    auto* cone = addTop(new ConeObject(Vector3d(0, 0, 0), Vector3d(0, 0, 1), 0.0, 0.25));
    cone->setName("c1");
    auto* point = addTop(new PointObject(Vector3d(3, 4, 5)));
    point->setName("sp");
    const struct {
        Global3DEntity* object;
        const char* rows;
    } cases[] = {
        { pipe,
            "Name,130,p1,Type,130,Pipe,Start Point,12.000000,1.000000,-0.500000,End Point,8.000000,4.000000,-0.500000"
            ",Diameter,131,0.2000 m,Length,131,5.0000 m" },
        { cone,
            "Name,130,c1,Type,130,CONE,Start Point,10.000000,0.000000,-1.000000,End Point,10.000000,0.000000,0.000000"
            ",Start radius,131,0.0000 m,End radius,131,0.2500 m" },
        { point, "Name,130,sp,Type,130,POINT,Position,6.000000,3.000000,4.000000,Radius,131,0.0200 m" },
    };
    for (const auto& c : cases) {
        // Emptied for each object, so that the rows compared can only have come from
        // placementApplied.
        windowHooks.infoRows.clear();
        // The transform must be set before placementApplied, which reports the position that holds
        // at that moment.
        c.object->setLocalTransform(moved);
        c.object->placementApplied();
        EXPECT_EQ(windowHooks.infoRows, c.rows);
    }
    EXPECT_NE(
        pipe->getObjectInfoHtml(false).find("<b>Start Point: </b>12.0000, 1.0000, -0.5000 m<br>"), std::string::npos);
}

TEST_F(GeometricObjectsTest, DestroyedObjectsLeaveTheObjectInfoPage)
{
    auto* pipe = new PipeObject(Vector3d(), Vector3d(1, 0, 0), 0.1);
    auto* child = new PointObject(Vector3d(1, 0, 0), nullptr);
    // The pipe deletes what is in its child list, so the child must be entered there and must not
    // be deleted by the test as well.
    child->setParent(pipe);
    pipe->getChildList().addTail(child);
    delete pipe; // deletes its child too
    // The child is reported before its parent. Both pointers are dangling by now and serve as
    // plain addresses for the comparison; they must not be followed.
    ASSERT_EQ(windowHooks.forgotten.size(), 2u);
    EXPECT_EQ(windowHooks.forgotten[0], child);
    EXPECT_EQ(windowHooks.forgotten[1], pipe);
}

TEST_F(GeometricObjectsTest, ScreenPointsProjectOntoThePipeAxisInEveryDirection)
{
    // The view's pinhole camera looks down -z from (0, 0, 10).
    const struct {
        const char* what;
        Vector3d start;
        Vector3d end;
        Vector3d clicked; // world point whose screen position is clicked
        Vector3d expected;
    } cases[] = {
        // Horizontal and vertical on the screen, where a slope has no value.
        { "along x", Vector3d(-3, 1, 0), Vector3d(3, 1, 0), Vector3d(2, 1.3, 0), Vector3d(2, 1, 0) },
        { "along y", Vector3d(1, -3, 0), Vector3d(1, 3, 0), Vector3d(1.4, 2, 0), Vector3d(1, 2, 0) },
        { "oblique", Vector3d(-2, -2, 0), Vector3d(2, 2, 0), Vector3d(1, 1, 0), Vector3d(1, 1, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The projection needs a host node with a view, as the next test shows, so the pipe goes
        // into the scene and is not a loose local object.
        auto* pipe = addTop(new PipeObject(c.start, c.end, 0.1));
        Vector3d screen;
        ASSERT_TRUE(sceneViewHooks(asView(scene->view))->projectToScreen(c.clicked, screen));
        // The call takes whole pixels, so the position is rounded first. Along the axis the
        // clicked points must fall on whole pixels, or the rounding would exceed the tolerance of
        // 1e-9.
        const Vector3d onAxis = pipe->project2DPtOnAxis(int(std::lround(screen.x)), int(std::lround(screen.y)));
        expectNear(onAxis, c.expected, 1e-9);
    }

    // A pipe seen along its axis: its plan is a point; the answer is still a
    // point of the axis.
    auto* upright = addTop(new PipeObject(Vector3d(1, 1, -2), Vector3d(1, 1, 2), 0.1));
    // The pixel fixes no place along the axis here, so z is merely required to be finite, while x
    // and y must be those of the axis.
    const Vector3d p = upright->project2DPtOnAxis(110, 90);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR(p.x, 1, 1e-9);
    EXPECT_NEAR(p.y, 1, 1e-9);

    // Under a moved node the answer is in the pipe's own frame.
    site->setRT(0, 0, 0, 0, 0, -1);
    // The new pose takes effect in the node's matrices through this call, so it comes before the
    // projection.
    site->rebuildMatrices();
    // The node is lowered by 1, so the pipe at z = 1 of its own frame lies at world z = 0. The
    // world point (2, 1, 0) is therefore (2, 1, 1) in the pipe's frame.
    auto* lowered = addTop(new PipeObject(Vector3d(-3, 1, 1), Vector3d(3, 1, 1), 0.1));
    Vector3d screen;
    ASSERT_TRUE(sceneViewHooks(asView(scene->view))->projectToScreen(Vector3d(2, 1, 0), screen));
    expectNear(
        lowered->project2DPtOnAxis(int(std::lround(screen.x)), int(std::lround(screen.y))), Vector3d(2, 1, 1), 1e-9);
}

TEST_F(GeometricObjectsTest, ScreenProjectionWithoutHostOrViewAnswersTheOrigin)
{
    traces.clear();
    PipeObject loose(Vector3d(1, 1, 1), Vector3d(2, 2, 2), 0.1);
    // The extended axis of this pipe runs through the origin, so the position alone does not tell
    // a failure from an answer; the trace checked below does.
    expectNear(loose.project2DPtOnAxis(10, 10), Vector3d(), 0);
    RotVkNode viewless(nullptr, nullptr, "baseNode");
    PipeObject hosted(Vector3d(1, 1, 1), Vector3d(2, 2, 2), 0.1, &viewless, nullptr);
    expectNear(hosted.project2DPtOnAxis(10, 10), Vector3d(), 0);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0], "0:Error in PipeObject::project2DPtOnAxis - getHostNode is NULL");
    EXPECT_EQ(traces[1], "0:Error in PipeObject::project2DPtOnAxis - getGraphParent is NULL");
}

TEST_F(GeometricObjectsTest, MeshFilesLoadAndAFailedReadKeepsTheMeshHeld)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string good = QDir(dir.path()).filePath("square.smf").toStdString();
    {
        // The inner block closes the file before it is loaded, so that the text is completely on
        // disk.
        QFile f(QString::fromStdString(good));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A unit square from four vertices and two triangles that share the diagonal from vertex 1
        // to vertex 3. Faces count the vertices from 1.
        f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
    }
    MeshObject mesh;
    EXPECT_FALSE(mesh.compileDisplayList(20)); // nothing to compile yet
    EXPECT_FALSE(mesh.save(QDir(dir.path()).filePath("none.smf").toStdString()));
    EXPECT_FALSE(mesh.load(QDir(dir.path()).filePath("missing.smf").toStdString()));
    EXPECT_FALSE(mesh.hasMesh());
    EXPECT_EQ(mesh.getObjectType(), -1);

    ASSERT_TRUE(mesh.load(good));
    EXPECT_EQ(mesh.getObjectType(), ArDMESH);
    // The address is remembered because a failed load must leave the very same mesh in place, not
    // an equal one or none.
    Mesh* held = mesh.getMesh();
    EXPECT_FALSE(mesh.load(QDir(dir.path()).filePath("missing.smf").toStdString()));
    EXPECT_EQ(mesh.getMesh(), held);

    // Saved under its node's pose into the world view's frame.
    auto* placed = addTop(new MeshObject());
    ASSERT_TRUE(placed->load(good));
    site->setRT(0, 0, 0, 5, 0, 0);
    site->rebuildMatrices();
    const std::string saved = QDir(dir.path()).filePath("moved.smf").toStdString();
    ASSERT_TRUE(placed->save(saved));
    // This object hangs in no scene, so its box shows the coordinates as the file holds them: the
    // square moved by 5 in x, from 5 to 6.
    MeshObject back;
    ASSERT_TRUE(back.load(saved));
    Vector3d upper, lower;
    back.getBoundingBox(upper, lower, 0);
    expectNear(lower, Vector3d(5, 0, 0), 1e-5);
    expectNear(upper, Vector3d(6, 1, 0), 1e-5);
}

TEST_F(GeometricObjectsTest, ClonesCopyGeometryNameAndColour)
{
    PipeObject pipe(Vector3d(1, 2, 3), Vector3d(4, 5, 6), 0.25);
    pipe.setName("P1");
    pipe.setColour(Vector3d(1, 0, 0));
    // The clone belongs to the caller, hence the unique_ptr. It comes back as the base type, and
    // the cast checks that the kind was kept.
    std::unique_ptr<ThreeDEntity> pipeCopy(pipe.clone(site, nullptr, 1));
    auto* p = dynamic_cast<PipeObject*>(pipeCopy.get());
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, &pipe);
    expectNear(p->getStartPoint(), Vector3d(1, 2, 3), 0);
    expectNear(p->getEndPoint(), Vector3d(4, 5, 6), 0);
    EXPECT_EQ(p->getRadius(), 0.25);
    EXPECT_STREQ(p->getName(), "P1");
    EXPECT_EQ(p->getColour()[0], pipe.getColour()[0]);
    EXPECT_EQ(p->getColour()[1], pipe.getColour()[1]);

    PointObject point { Vector3d(7, 8, 9) };
    std::unique_ptr<ThreeDEntity> pointCopy(point.clone(site, nullptr, 1));
    ASSERT_NE(dynamic_cast<PointObject*>(pointCopy.get()), nullptr);
    expectNear(static_cast<PointObject*>(pointCopy.get())->getPointPosition(), Vector3d(7, 8, 9), 0);

    ConeObject cone(Vector3d(), Vector3d(1, 0, 0), 0.5, 1);
    std::unique_ptr<ThreeDEntity> coneCopy(cone.clone(site, nullptr, 1));
    ASSERT_NE(dynamic_cast<ConeObject*>(coneCopy.get()), nullptr);
    EXPECT_EQ(static_cast<ConeObject*>(coneCopy.get())->getStartRadius(), 0.5);

    // Meshes keep their data in files of their own and are not copied.
    MeshObject mesh;
    // The answer is null, so code that clones a mixed set of objects has to test each result
    // before using it.
    EXPECT_EQ(mesh.clone(site, nullptr, 1), nullptr);
}

TEST_F(GeometricObjectsTest, TwoCornersOrderedIntoABox)
{
    // The corners are sorted in place, axis by axis: a receives the larger and b the smaller
    // value. Here x is already in order, y is exchanged between -2 and 2, and the equal z values
    // stay.
    Vector3f a(1, -2, 3);
    Vector3f b(-1, 2, 3);
    boundingBoxOfTwo(a, b);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(a.z, 3);
    EXPECT_EQ(b.x, -1);
    EXPECT_EQ(b.y, -2);
    EXPECT_EQ(b.z, 3);
}
