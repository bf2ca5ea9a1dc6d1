#pragma once
// The placement window of a model object. The object's placement is its
// local transform, edited as the pose it holds: a translation and a
// rotation vector (entityTransformToPose, poseToEntityTransform).

#include "dialogs/PlacementPopUp.h"

class ThreeDEntity;

class ObjectPlacementPopUp : public PlacementPopUp {
public:
    explicit ObjectPlacementPopUp(QWidget* parent);

    ThreeDEntity* getEntity() const { return static_cast<ThreeDEntity*>(placementTarget); }

    bool isObjectPlacement() override { return true; }
    bool isViewpointPlacement() override { return false; }
    void setTranslation(const Vector3d& translation) override;
    void setTranslation(double value, int axis) override;
    Vector3d getTranslation() override;
    double getTranslation(int axis) override;
    threeDrawClass_c* getView() override;
    void setRotationDegs(double degrees, int axis) override;
    double getRotationDegs(int axis) override;
    // Moves the object along an axis of its frame's parent, or turns one
    // component of its rotation vector, by one step.
    void step(bool translation, int axis, int direction) override;
    void recordApply() override;
    // The object's local transform as the window found it.
    void resetMembers() override;
    void dynamic(bool) override { }

protected:
    void keepOpeningPlacement() override;

private:
    void getPose(Vector3d& rotation, Vector3d& translation);
    // Makes the pose the object's local transform and redraws its view.
    void setPose(const Vector3d& rotation, const Vector3d& translation);
    void refreshView();

    double openingTransform[16];
    bool openingUsedTransform = false;
};
