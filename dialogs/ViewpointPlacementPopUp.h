#pragma once
// The placement window of a scene-tree node, normally a viewpoint. The
// node's placement is its rotation vector and translation relative to its
// parent; after every change the node's matrices are built again, its scan
// nodes' bubble windows follow and its view is redrawn.
//
// A viewpoint other than the Survey viewpoint is shown and read in world
// coordinates (with the model's origin offset, where the option asks for
// them); the world view, scan nodes and the Survey viewpoint as stored.

#include "dialogs/PlacementPopUp.h"

class RotVkNode;

class ViewpointPlacementPopUp : public PlacementPopUp {
public:
    explicit ViewpointPlacementPopUp(QWidget* parent);

    RotVkNode* getNode() const { return static_cast<RotVkNode*>(placementTarget); }

    bool isObjectPlacement() override { return false; }
    bool isViewpointPlacement() override { return true; }
    void setTranslation(const Vector3d& translation) override;
    // value in world coordinates of the current view.
    void setTranslation(double value, int axis) override;
    Vector3d getTranslation() override;
    double getTranslation(int axis) override;
    threeDrawClass_c* getView() override;
    void setRotationDegs(double degrees, int axis) override;
    double getRotationDegs(int axis) override;
    void step(bool translation, int axis, int direction) override;
    void recordApply() override;
    // The node's pose as the window found it.
    void resetMembers() override;
    // The node follows its view's navigation while on.
    void dynamic(bool on) override;

protected:
    bool usesOriginOffset() override;
    void keepOpeningPlacement() override;

private:
    // The pose into the node, and the node made consistent with it.
    void setPose(const Vector3d& rotation, const Vector3d& translation);

    Vector3d openingRotation;
    Vector3d openingTranslation;
};
