#pragma once
// The fit-from-cloud commands of one 3D view: planes, spheres and cones are
// fitted to the view's active cloud (only a cone has an object to make);
// for the other types the cloud goes under a new placeholder of the fitted
// type, the result is checked, and on failure (a placeholder holds no fit)
// the cloud is put back where it was. The same object answers the
// checks and constrained re-fits that the view's operations and the entity
// commands "Constrained Fit ..." and "Fit" use.
//
// GUI thread only; the picks run nested event loops of the view.

#include "math/List.h"
#include "math/Vector3.h"

#include <vector>

class CloudObject;
class ThreeDEntity;
class threeDrawClass_c;

class FitFromCloudCommands {
public:
    explicit FitFromCloudCommands(threeDrawClass_c* view);
    virtual ~FitFromCloudCommands() = default;
    FitFromCloudCommands(const FitFromCloudCommands&) = delete;
    FitFromCloudCommands& operator=(const FitFromCloudCommands&) = delete;

    // The view goes: the commands do nothing from now on.
    void reset() { view = nullptr; }
    threeDrawClass_c* getView() const { return view; }

    virtual void fitPlaneFromCloud();
    virtual void fitPipeFromCloud();
    virtual void fitSphereFromCloud();
    virtual void fitConeFromCloud();
    virtual void fitDMeshFromCloud();
    virtual void fitDishedEndFromCloud();
    virtual void fitBendFromCloud();
    virtual void fitFlangeFromCloud();

    // The active cloud of the current view to an object of type in the
    // view's current group, asking for a group first when the view has none
    // current.
    void fitObjectFromCloud(int type);
    // A placeholder of type holding the clouds (each moved under it), in the
    // common node of their hosts, or in group (a model group) when one is
    // given; flanges and dished ends go under a pipe the user picks. Null
    // (reported on the status line) when there is no place for it.
    ThreeDEntity* createFitFromClouds(List<CloudObject>& clouds, int type, ThreeDEntity* group = nullptr);
    // Non-zero when object counts as a fitted object: a geometric object,
    // or a section or group with a valid fit below it (never a placeholder).
    int validateFit(ThreeDEntity* object);
    // Re-fits object along the direction of a reference object the user
    // picks: -1 cancelled, else validateFit of the object.
    int fitWithReferenceOrientation(ThreeDEntity* object);
    // Re-fits a sphere or pipe to a standard size the user chooses: -1
    // cancelled, 0 unsuitable type, else validateFit of the object.
    int checkObjectTypeForFit(ThreeDEntity* object);

private:
    // A plane, sphere or cone fitted to the cloud's points: the figures go
    // to the Log Window; a cone the points hold becomes a cone object that
    // takes the cloud, and a plane or sphere (which no object of this
    // system holds) leaves the cloud where it was, as a fit that fails or
    // is refused does.
    void fitShapeFromCloud(CloudObject& cloud, int type);

    threeDrawClass_c* view;
};

// The points of the cloud in the model's frame: those the lasso took when
// it is the cloud the last lasso made, else its masks' points carried up
// from the scans that hold them. Pixels without a return are left out.
std::vector<Vector3d> cloudPointsInModel(threeDrawClass_c& view, CloudObject& cloud);

// Steel sections and groups (types 10 to 15, 20, 21 and 31 to 35).
bool isSectionOrGroupType(int type);

// The constrained re-fit of the view's operations (setConstrainedFitter):
// mode 0 by a reference orientation, mode 1 to a standard, through the
// fitting commands of the current view.
int refitThroughFitCommands(ThreeDEntity* object, int mode);
