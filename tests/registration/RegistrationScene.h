#pragma once
// A model of two viewpoints for registration by objects: "site1" is the
// reference, placed by a pose of its own; "site2" is to be registered, still
// at the identity. Every object pair is made from one world position (or
// line, or plane): the reference object in site1's frame, its counterpart in
// site2's frame as it would be at site2's true pose, so that registering
// site2 must find that pose.

#include "math/Vector3.h"
#include "model/entities/Global3DEntity.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class PipeObject;
class PointObject;
class RotVkNode;
class UnFit;
class XYZimScan;

// A sphere or a plane with geometry, as a fit would make one: point and
// direction as registrationGeometry gives them (a sphere has no direction).
class RegistrationTestShape : public Global3DEntity {
public:
    RegistrationTestShape(int type, const Vector3d& point, const Vector3d& direction);
    ThreeDEntity* clone(RotVkNode* node, ThreeDEntity* parent, int copyChildren) override;
    int matchesObject(ThreeDEntity*, int, int) override { return 0; }
    bool registrationGeometry(Vector3d& p, Vector3d& d) const override;
    // A placeholder keeps no geometry.
    bool hasGeometry = true;

private:
    Vector3d point;
    Vector3d direction;
};

// R(r) p by Rodrigues' formula, independent of the library.
Vector3d regRotate(const Vector3d& r, const Vector3d& p);
// The inverse pose applied: R(r)^T (w - t).
Vector3d regIntoPose(const Vector3d& r, const Vector3d& t, const Vector3d& w);

struct RegistrationScene {
    std::unique_ptr<RotVkNode> world;
    RotVkNode* reference = nullptr; // "site1"
    RotVkNode* moving = nullptr; // "site2"
    Vector3d referenceRotation { 0.1, -0.2, 0.3 };
    Vector3d referenceTranslation { 5, -2, 0.5 };
    // Where site2 belongs.
    Vector3d trueRotation { -0.05, 0.15, 0.9 };
    Vector3d trueTranslation { 12, 4, -1 };

    RegistrationScene();
    ~RegistrationScene();

    // A pair: the reference object (site1), then its counterpart (site2).
    std::pair<PointObject*, PointObject*> addPoints(const Vector3d& world);
    std::pair<PipeObject*, PipeObject*> addPipes(const Vector3d& start, const Vector3d& end, bool reversed = false);
    std::pair<RegistrationTestShape*, RegistrationTestShape*> addSpheres(const Vector3d& centre);
    std::pair<RegistrationTestShape*, RegistrationTestShape*> addPlanes(
        const Vector3d& point, const Vector3d& normal, bool flipped = false);
    // Placeholders as a fit from a cloud leaves them: each holds a cloud of
    // a scan's points sampled on the sphere (a cap of it) or the plane (a
    // patch a metre across), given in world coordinates.
    std::pair<UnFit*, UnFit*> addFittedSpheres(const Vector3d& centre, double radius);
    std::pair<UnFit*, UnFit*> addFittedPlanes(const Vector3d& point, const Vector3d& normal);
    // A placeholder of type on node holding a cloud of the points (node's
    // frame).
    UnFit* addPlaceholder(RotVkNode* node, int type, const std::vector<Vector3d>& points);
    // A world position as site2 (at its current pose) has it, in world
    // coordinates.
    Vector3d movingToWorld(const Vector3d& p) const;

private:
    template <class T> T* host(RotVkNode* node, T* entity);
    // The scans of the placeholders' clouds; the world's objects go first.
    std::vector<std::unique_ptr<XYZimScan>> scans;
};

// Answers every message box that shows while it lives, recording its text.
class MessageBoxAnswers {
public:
    MessageBoxAnswers();
    ~MessageBoxAnswers();
    std::vector<std::string> texts;

private:
    QTimer timer;
};
