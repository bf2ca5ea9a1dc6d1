/*
 * Builds registration problems whose answer is known, and supplies the arithmetic to check them.
 * Each add function takes a shape in world coordinates, carries it into site1's frame and into the
 * frame site2 would have at its true pose, and hosts one object on each node. Site2's node itself
 * is left unturned, so the true pose exists only in the scene's fields. Those fields and site1's
 * node must agree before objects are added, since the coordinates are computed from the fields.
 * The rotation code is written out separately so that an error in the library's own cannot hide
 * itself.
 */
#include "RegistrationScene.h"

#include "model/entities/ArObjectType.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/entities/UnFit.h"
#include "model/scenetree/RotVkNode.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CloudMask.h"

#include <QApplication>

#include <cmath>

RegistrationTestShape::RegistrationTestShape(int type, const Vector3d& p, const Vector3d& d)
    : point(p)
    , direction(d)
{
    objectType = type;
}

// The constructor sets hasGeometry to true, so it has to be copied by hand; otherwise the clone of
// a placeholder would regain its geometry.
ThreeDEntity* RegistrationTestShape::clone(RotVkNode* node, ThreeDEntity* parent, int copyChildren)
{
    auto* copy = new RegistrationTestShape(objectType, point, direction);
    copy->hasGeometry = hasGeometry;
    return finishClone(copy, node, parent, copyChildren);
}

bool RegistrationTestShape::registrationGeometry(Vector3d& p, Vector3d& d) const
{
    // On failure p and d are left as the caller had them.
    if (!hasGeometry)
        return false;
    p = point;
    d = direction;
    return true;
}

// The length of r is the angle in radians and its direction the axis k. The result is p cos + (k x
// p) sin + k (k . p)(1 - cos). For r = (0, 0, pi/2) and p = (1, 0, 0), k x p is (0, 1, 0), and
// that is also the result.
Vector3d regRotate(const Vector3d& r, const Vector3d& p)
{
    const double angle = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // A zero rotation has no axis, and dividing by its length would give NaN. The tests that set
    // the rotations to zero come through here.
    if (angle < 1e-15)
        return p;
    const Vector3d k(r.x / angle, r.y / angle, r.z / angle);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double kp = k.x * p.x + k.y * p.y + k.z * p.z;
    const Vector3d kxp(k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x);
    return Vector3d(p.x * c + kxp.x * s + k.x * kp * (1 - c), p.y * c + kxp.y * s + k.y * kp * (1 - c),
        p.z * c + kxp.z * s + k.z * kp * (1 - c));
}

Vector3d regIntoPose(const Vector3d& r, const Vector3d& t, const Vector3d& w)
{
    // Turning by -r undoes turning by r. The translation must come off first because the pose
    // applies it last.
    return regRotate(Vector3d(-r.x, -r.y, -r.z), w - t);
}

RegistrationScene::RegistrationScene()
{
    world = std::make_unique<RotVkNode>(nullptr, nullptr, "baseNode");
    reference = new RotVkNode(nullptr, world.get(), "ViewNode");
    reference->setName("site1");
    reference->setRT(referenceRotation.x, referenceRotation.y, referenceRotation.z, referenceTranslation.x,
        referenceTranslation.y, referenceTranslation.z);
    reference->rebuildMatrices();
    moving = new RotVkNode(nullptr, world.get(), "ViewNode");
    moving->setName("site2");
}

RegistrationScene::~RegistrationScene()
{
    // Members are destroyed in reverse order of declaration, so the scans would go before the
    // world. Clearing the node here, before either goes, removes the cloud objects while their
    // scans still exist.
    if (world)
        world->clearNode();
}

// The template can be defined here and not in the header because it is private and called from
// this file alone.
template <class T> T* RegistrationScene::host(RotVkNode* node, T* entity)
{
    node->addObject(entity);
    node->getObjectList().addTail(entity);
    return entity;
}

Vector3d RegistrationScene::movingToWorld(const Vector3d& p) const
{
    return regRotate(moving->getRotation(), p) + moving->getTranslation();
}

std::pair<PointObject*, PointObject*> RegistrationScene::addPoints(const Vector3d& w)
{
    return { host(reference, new PointObject(regIntoPose(referenceRotation, referenceTranslation, w))),
        host(moving, new PointObject(regIntoPose(trueRotation, trueTranslation, w))) };
}

// With reversed set, site2's pipe gets its ends swapped: the same axis, run the other way.
std::pair<PipeObject*, PipeObject*> RegistrationScene::addPipes(const Vector3d& a, const Vector3d& b, bool reversed)
{
    const Vector3d ma = regIntoPose(trueRotation, trueTranslation, a);
    const Vector3d mb = regIntoPose(trueRotation, trueTranslation, b);
    return { host(reference,
                 new PipeObject(regIntoPose(referenceRotation, referenceTranslation, a),
                     regIntoPose(referenceRotation, referenceTranslation, b), 0.1)),
        host(moving, reversed ? new PipeObject(mb, ma, 0.1) : new PipeObject(ma, mb, 0.1)) };
}

UnFit* RegistrationScene::addPlaceholder(RotVkNode* node, int type, const std::vector<Vector3d>& points)
{
    const int n = int(points.size());
    // The cloud becomes an image one row high with a pixel for each point, so point i is simply
    // pixel i.
    auto scan = std::make_unique<XYZimScan>();
    if (!scan->allocateImage(n, 1, false, false, true))
        return nullptr;
    auto* mask = new CloudMask(0, 0, n, 1, n, 1);
    for (int i = 0; i < n; ++i) {
        scan->xyzLayer()[i] = Vector3f(points[size_t(i)]);
        mask->add(0, i);
    }
    mask->attachToXYZimScan(scan.get());
    // The mask was attached to the scan by plain pointer. Moving the unique_ptr into the vector
    // does not move the scan, so that pointer stays good, also when the vector grows.
    scans.push_back(std::move(scan));
    auto* placeholder = host(node, new UnFit(node, nullptr, 0, type, "fitted"));
    placeholder->setHostNode(node);
    List<CloudRecord> records;
    records.addTail(new CloudRecord(mask));
    auto* cloud = new CloudObject(records, node, placeholder, 1);
    // The cloud hangs below the placeholder as its child and is not put in the node's own object
    // list.
    cloud->setParent(placeholder);
    placeholder->getChildList().addTail(cloud);
    return placeholder;
}

std::pair<UnFit*, UnFit*> RegistrationScene::addFittedSpheres(const Vector3d& c, double radius)
{
    std::vector<Vector3d> first;
    std::vector<Vector3d> second;
    // Gives 24 points: six azimuths from 0 to 4.5 radians at four elevations from -0.5 to 0.55.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) {
            const double azimuth = 0.9 * i;
            const double elevation = -0.5 + 0.35 * j;
            const Vector3d w = c
                + radius
                    * Vector3d(std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                        std::sin(elevation));
            first.push_back(regIntoPose(referenceRotation, referenceTranslation, w));
            second.push_back(regIntoPose(trueRotation, trueTranslation, w));
        }
    return { addPlaceholder(reference, ArSPHERE, first), addPlaceholder(moving, ArSPHERE, second) };
}

std::pair<UnFit*, UnFit*> RegistrationScene::addFittedPlanes(const Vector3d& p, const Vector3d& normal)
{
    const Vector3d n = unit(normal);
    // Crossing n with an axis almost parallel to it would give a vector near zero, so y replaces x
    // once n leans strongly towards x. For (1, 0.2, 0) the unit normal has x of about 0.98, and y
    // is used.
    const Vector3d u = unit(std::fabs(n.x) < 0.9 ? cross(n, Vector3d(1, 0, 0)) : cross(n, Vector3d(0, 1, 0)));
    const Vector3d v = cross(n, u);
    std::vector<Vector3d> first;
    std::vector<Vector3d> second;
    // The 25 points reach 0.5 along u and 0.4 along v to either side of p, so their mean is p. The
    // test of the fitted plane's point relies on that.
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) {
            const Vector3d w = p + 0.25 * i * u + 0.2 * j * v;
            first.push_back(regIntoPose(referenceRotation, referenceTranslation, w));
            second.push_back(regIntoPose(trueRotation, trueTranslation, w));
        }
    return { addPlaceholder(reference, ArPLANE, first), addPlaceholder(moving, ArPLANE, second) };
}

std::pair<RegistrationTestShape*, RegistrationTestShape*> RegistrationScene::addSpheres(const Vector3d& c)
{
    return { host(reference,
                 new RegistrationTestShape(ArSPHERE, regIntoPose(referenceRotation, referenceTranslation, c), {})),
        host(moving, new RegistrationTestShape(ArSPHERE, regIntoPose(trueRotation, trueTranslation, c), {})) };
}

std::pair<RegistrationTestShape*, RegistrationTestShape*> RegistrationScene::addPlanes(
    const Vector3d& p, const Vector3d& n, bool flipped)
{
    // A normal is a direction, so it is turned but not shifted.
    const Vector3d mn = regRotate(Vector3d(-trueRotation.x, -trueRotation.y, -trueRotation.z), n);
    return { host(reference,
                 new RegistrationTestShape(ArPLANE, regIntoPose(referenceRotation, referenceTranslation, p),
                     regRotate(Vector3d(-referenceRotation.x, -referenceRotation.y, -referenceRotation.z), n))),
        host(moving,
            new RegistrationTestShape(
                ArPLANE, regIntoPose(trueRotation, trueTranslation, p), flipped ? mn * -1.0 : mn)) };
}

// A modal box holds up the code that opened it, so the test cannot close it afterwards. The timer
// fires inside the box's own event loop and answers from there. The object must therefore exist
// before the call that may show a box.
MessageBoxAnswers::MessageBoxAnswers()
{
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        // The cast leaves other modal dialogs alone.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        }
    });
    timer.start();
}

MessageBoxAnswers::~MessageBoxAnswers() { timer.stop(); }
