#include "RegistrationScene.h"

#include "model/entities/ArObjectType.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/RotVkNode.h"

#include <QApplication>

#include <cmath>

RegistrationTestShape::RegistrationTestShape(int type, const Vector3d& p, const Vector3d& d)
    : point(p)
    , direction(d)
{
    objectType = type;
}

ThreeDEntity* RegistrationTestShape::clone(RotVkNode* node, ThreeDEntity* parent, int copyChildren)
{
    auto* copy = new RegistrationTestShape(objectType, point, direction);
    copy->hasGeometry = hasGeometry;
    return finishClone(copy, node, parent, copyChildren);
}

bool RegistrationTestShape::registrationGeometry(Vector3d& p, Vector3d& d) const
{
    if (!hasGeometry)
        return false;
    p = point;
    d = direction;
    return true;
}

Vector3d regRotate(const Vector3d& r, const Vector3d& p)
{
    const double angle = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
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
    if (world)
        world->clearNode();
}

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

std::pair<PipeObject*, PipeObject*> RegistrationScene::addPipes(const Vector3d& a, const Vector3d& b, bool reversed)
{
    const Vector3d ma = regIntoPose(trueRotation, trueTranslation, a);
    const Vector3d mb = regIntoPose(trueRotation, trueTranslation, b);
    return { host(reference,
                 new PipeObject(regIntoPose(referenceRotation, referenceTranslation, a),
                     regIntoPose(referenceRotation, referenceTranslation, b), 0.1)),
        host(moving, reversed ? new PipeObject(mb, ma, 0.1) : new PipeObject(ma, mb, 0.1)) };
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
    const Vector3d mn = regRotate(Vector3d(-trueRotation.x, -trueRotation.y, -trueRotation.z), n);
    return { host(reference,
                 new RegistrationTestShape(ArPLANE, regIntoPose(referenceRotation, referenceTranslation, p),
                     regRotate(Vector3d(-referenceRotation.x, -referenceRotation.y, -referenceRotation.z), n))),
        host(moving,
            new RegistrationTestShape(
                ArPLANE, regIntoPose(trueRotation, trueTranslation, p), flipped ? mn * -1.0 : mn)) };
}

MessageBoxAnswers::MessageBoxAnswers()
{
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        }
    });
    timer.start();
}

MessageBoxAnswers::~MessageBoxAnswers() { timer.stop(); }
