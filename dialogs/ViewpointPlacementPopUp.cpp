/*
 * Reads and writes the rotation and translation of one scene-tree node for the placement window.
 * The setters, the steps and the reset each build a complete pose from the node's current or
 * remembered values and pass it to setPose, which stores it and refreshes what depends on it.
 * Angles are kept in radians and cross the interface in degrees. With no node the setters do
 * nothing and the getters return zero or null.
 */
#include "dialogs/ViewpointPlacementPopUp.h"

#include "dialogs/PlacementCommon.h"
#include "dialogs/PositionFields.h"
#include "math/Trace.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/RotVkNode.h"
#include "model/scenetree/SceneViewHooks.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The browser's item type of the Survey viewpoint.
constexpr int surveyItemType = 124;

} // namespace

using placement::degreesToRadians;
using placement::radiansToDegrees;
using placement::text;
using placement::trace;

ViewpointPlacementPopUp::ViewpointPlacementPopUp(QWidget* parent)
    : PlacementPopUp(parent)
{
    setObjectName(QStringLiteral("ViewpointPlacementPopUp"));
    nameGroup->setToolTip(text("The name of the viewpoint being repositioned."));
    firstRadioButton->setText(text("Local"));
    autoCheckBox->setEnabled(true);
    buttonApply->setToolTip(text("Reposition the viewpoint."));
}

bool ViewpointPlacementPopUp::usesOriginOffset()
{
    // Only a node at level 1 can qualify, and the Survey item type is then ruled out. Without
    // window hooks the type cannot be asked, so such a node counts as an ordinary viewpoint.
    RotVkNode* node = getNode();
    if (!node || node->getLevel() != 1)
        return false;
    ModelWindowHooks* windows = modelWindowHooks();
    return !windows || windows->getItemType(node->getTreeObject()) != surveyItemType;
}

void ViewpointPlacementPopUp::setPose(const Vector3d& r, const Vector3d& t)
{
    RotVkNode* node = getNode();
    if (!node)
        return;
    // The pose goes in first, as the matrices are rebuilt from it; the redraw comes last so that
    // it shows the finished state.
    node->setRT(r.x, r.y, r.z, t.x, t.y, t.z);
    node->rebuildMatrices();
    node->updateBubbleMatrices();
    node->updateTrafficLight();
    node->markModelModified();
    node->redrawView();
}

// Takes the vector as the node stores it; no origin offset is subtracted here, unlike in the
// single-axis overload.
void ViewpointPlacementPopUp::setTranslation(const Vector3d& translation)
{
    trace("ViewpointPlacementPopUp::setTranslation");
    if (RotVkNode* node = getNode())
        setPose(node->getRotation(), translation);
}

void ViewpointPlacementPopUp::setTranslation(double value, int axis)
{
    trace("ViewpointPlacementPopUp::setTranslation");
    RotVkNode* node = getNode();
    if (!node)
        return;
    const Vector3d offset = modelOriginOffset(currentSceneView());
    Vector3d t = node->getTranslation();
    // Turns the world value into the stored one: with an offset of 100 on this axis, entering 105
    // stores 5. The other two components keep their stored values.
    if (axis >= 0 && axis <= 2)
        setComponent(t, axis, value - component(offset, axis));
    setPose(node->getRotation(), t);
}

Vector3d ViewpointPlacementPopUp::getTranslation()
{
    RotVkNode* node = getNode();
    return node ? node->getTranslation() : Vector3d();
}

double ViewpointPlacementPopUp::getTranslation(int axis)
{
    trace("ViewpointPlacementPopUp::getTranslation");
    // Returns the stored component without adding the origin offset; an axis outside 0 to 2 gives
    // 0.
    return axis >= 0 && axis <= 2 ? component(getTranslation(), axis) : 0.0;
}

threeDrawClass_c* ViewpointPlacementPopUp::getView()
{
    RotVkNode* node = getNode();
    return node ? node->getView() : nullptr;
}

void ViewpointPlacementPopUp::setRotationDegs(double degrees, int axis)
{
    trace("ViewpointPlacementPopUp::setRotationDegs");
    RotVkNode* node = getNode();
    if (!node)
        return;
    Vector3d r = node->getRotation();
    // The other two angles stay as they are; 90 degrees is stored as about 1.5708.
    setComponent(r, axis, degrees * degreesToRadians);
    setPose(r, node->getTranslation());
}

double ViewpointPlacementPopUp::getRotationDegs(int axis)
{
    trace("ViewpointPlacementPopUp::getRotationDegs");
    RotVkNode* node = getNode();
    if (!node || axis < 0 || axis > 2)
        return 0.0;
    return component(node->getRotation(), axis) * radiansToDegrees;
}

void ViewpointPlacementPopUp::step(bool translation, int axis, int direction)
{
    trace("ViewpointPlacementPopUp::step");
    RotVkNode* node = getNode();
    if (!node)
        return;
    Vector3d r = node->getRotation();
    Vector3d t = node->getTranslation();
    // The sign of direction gives the way: from 2.0 with a translationStep of 0.5, direction -1
    // gives 1.5. rotationStep is in degrees and is converted before it is added to the stored
    // radians. For another axis the pose is written back unchanged, which still marks the model
    // modified.
    if (axis >= 0 && axis <= 2) {
        if (translation)
            setComponent(t, axis, component(t, axis) + direction * translationStep);
        else
            setComponent(r, axis, component(r, axis) + direction * rotationStep * degreesToRadians);
    }
    setPose(r, t);
}

void ViewpointPlacementPopUp::recordApply() { trace("ViewpointPlacementPopUp::recordApply"); }

void ViewpointPlacementPopUp::keepOpeningPlacement()
{
    // Without a node the earlier opening values stay; resetMembers writes back whatever was
    // remembered here last.
    if (RotVkNode* node = getNode()) {
        openingRotation = node->getRotation();
        openingTranslation = node->getTranslation();
    }
}

void ViewpointPlacementPopUp::resetMembers()
{
    trace("ViewpointPlacementPopUp::resetMembers");
    if (getNode())
        setPose(openingRotation, openingTranslation);
}

void ViewpointPlacementPopUp::dynamic(bool on)
{
    trace("ViewpointPlacementPopUp::dynamic");
    RotVkNode* node = getNode();
    if (!node)
        return;
    // The node's flag runs opposite to the argument: on stores 0, off stores 1.
    node->setDynamicPlacement(on ? 0 : 1);
    // The view takes its active node again, so that its camera follows the
    // node's new placement mode.
    threeDrawClass_c* view = node->getView();
    SceneViewHooks* hooks = sceneViewHooks(view);
    if (view && hooks)
        hooks->setActiveNode(hooks->getActiveNode());
}
