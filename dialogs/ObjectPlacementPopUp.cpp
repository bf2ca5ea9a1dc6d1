/*
 * Edits an object's local transform as a rotation vector in radians and a translation. Changes
 * follow one path: getPose splits the current matrix, one part is replaced, and setPose rebuilds
 * the matrix, stores it, marks the host node as modified and redraws. Edits therefore act on the
 * object at once. keepOpeningPlacement must run before resetMembers, which puts the saved matrix
 * and its in-use state back. Without an entity the edits do nothing.
 */
#include "dialogs/ObjectPlacementPopUp.h"

#include "dialogs/PlacementCommon.h"
#include "dialogs/PositionFields.h"
#include "math/MatFunctions.h"
#include "math/Trace.h"
#include "model/entities/EntityTransforms.h"
#include "model/entities/ThreeDEntity.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

using placement::degreesToRadians;
using placement::radiansToDegrees;
using placement::text;
using placement::trace;

ObjectPlacementPopUp::ObjectPlacementPopUp(QWidget* parent)
    : PlacementPopUp(parent)
{
    // Gives the saved matrix a defined value until keepOpeningPlacement fills it.
    matIdentity(4, 4, openingTransform);
    setObjectName(QStringLiteral("ObjectPlacementPopUp"));
    nameGroup->setToolTip(text("The name of the object being repositioned."));
    firstRadioButton->setText(text("Connector"));
    buttonApply->setToolTip(text("Reposition the object."));
}

// Without an entity both vectors stay as the caller passed them.
void ObjectPlacementPopUp::getPose(Vector3d& rotation, Vector3d& translation)
{
    if (ThreeDEntity* entity = getEntity())
        entityTransformToPose(entity->getLocalTransform(), rotation, translation);
}

void ObjectPlacementPopUp::setPose(const Vector3d& rotation, const Vector3d& translation)
{
    ThreeDEntity* entity = getEntity();
    if (!entity)
        return;
    double transform[16];
    poseToEntityTransform(rotation, translation, transform);
    entity->setLocalTransform(transform);
    // An entity may have no host node; its transform is set all the same.
    if (RotVkNode* node = entity->getHostNode())
        node->markModelModified();
    refreshView();
}

void ObjectPlacementPopUp::refreshView()
{
    threeDrawClass_c* view = getView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    // With no view or no hooks the new transform stands, but nothing is redrawn.
    if (view && hooks)
        hooks->refreshAfterOperation();
}

void ObjectPlacementPopUp::setTranslation(const Vector3d& translation)
{
    trace("ObjectPlacementPopUp::setTranslation");
    Vector3d r, t;
    getPose(r, t);
    // Only the rotation just read is kept; the old translation is dropped.
    setPose(r, translation);
}

void ObjectPlacementPopUp::setTranslation(double value, int axis)
{
    trace("ObjectPlacementPopUp::setTranslation");
    Vector3d r, t;
    getPose(r, t);
    setComponent(t, axis, value);
    setPose(r, t);
}

Vector3d ObjectPlacementPopUp::getTranslation()
{
    Vector3d r, t;
    getPose(r, t);
    return t;
}

double ObjectPlacementPopUp::getTranslation(int axis)
{
    trace("ObjectPlacementPopUp::getTranslation");
    // An axis outside 0 to 2 answers 0 instead of reaching component().
    return axis >= 0 && axis <= 2 ? component(getTranslation(), axis) : 0.0;
}

threeDrawClass_c* ObjectPlacementPopUp::getView()
{
    ThreeDEntity* entity = getEntity();
    return entity ? entity->getParentNodeView() : nullptr;
}

void ObjectPlacementPopUp::setRotationDegs(double degrees, int axis)
{
    trace("ObjectPlacementPopUp::setRotationDegs");
    Vector3d r, t;
    getPose(r, t);
    // The caller speaks degrees and the pose holds radians: 90 is stored as about 1.571.
    setComponent(r, axis, degrees * degreesToRadians);
    setPose(r, t);
}

double ObjectPlacementPopUp::getRotationDegs(int axis)
{
    trace("ObjectPlacementPopUp::getRotationDegs");
    if (axis < 0 || axis > 2)
        return 0.0;
    Vector3d r, t;
    getPose(r, t);
    return component(r, axis) * radiansToDegrees;
}

// The direction multiplies the step, so its sign picks the way: with a translationStep of 0.5,
// direction -1 takes 2.0 to 1.5. The rotation step is in degrees and is added to one component of
// the vector, not composed with the present rotation as a further turn.
void ObjectPlacementPopUp::step(bool translation, int axis, int direction)
{
    trace("ObjectPlacementPopUp::step");
    if (!getEntity() || axis < 0 || axis > 2)
        return;
    Vector3d r, t;
    getPose(r, t);
    if (translation)
        setComponent(t, axis, component(t, axis) + direction * translationStep);
    else
        setComponent(r, axis, component(r, axis) + direction * rotationStep * degreesToRadians);
    setPose(r, t);
}

void ObjectPlacementPopUp::recordApply()
{
    trace("ObjectPlacementPopUp::recordApply");
    // The pose is already in the entity by now; this only tells it that the placement was applied.
    if (ThreeDEntity* entity = getEntity())
        entity->placementApplied();
}

void ObjectPlacementPopUp::keepOpeningPlacement()
{
    ThreeDEntity* entity = getEntity();
    if (!entity)
        return;
    matCopy(16, entity->getLocalTransform(), openingTransform);
    // The matrix alone cannot tell whether the object was using it, so that is saved as well.
    openingUsedTransform = entity->usesLocalTransform();
}

void ObjectPlacementPopUp::resetMembers()
{
    trace("ObjectPlacementPopUp::resetMembers");
    ThreeDEntity* entity = getEntity();
    if (!entity)
        return;
    // The matrix goes back first; the clear then follows for an object that had no local transform
    // in use at the start. The redraw comes after both, so it shows the final state.
    entity->setLocalTransform(openingTransform);
    if (!openingUsedTransform)
        entity->clearLocalTransform();
    refreshView();
    // Object Info shows where the object is back to.
    entity->refreshObjectInformation();
}
