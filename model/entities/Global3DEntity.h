#pragma once
// Global3DEntity: the base of every model object that carries its own
// geometry and draws itself through an OpenGL display list (meshes, cones,
// pipes, points).
//
// It fixes for all of them how an object is drawn (visibility, erased mark,
// the bubble views' filter, the highlight passes, its colour and local
// transform), named, coloured, placed in the frame of its enclosing model
// group and offered in the context menus. Its entity kind is 1. The object's
// own coordinates are in its group frame: the frame of the nearest
// enclosing group, inside the frame of the host node.

#include "model/entities/ThreeDEntity.h"

#include <functional>

class Global3DEntity : public ThreeDEntity {
public:
    // No host node and no parent; host is not kept.
    explicit Global3DEntity(RotVkNode* host = nullptr);
    Global3DEntity(RotVkNode* host, ThreeDEntity* parent);
    // Deletes the children; the Object Info page forgets the object.
    ~Global3DEntity() override;

    // ---- ThreeDEntity operations ----
    // The menu table of the object type; -1 (with a line on standard output)
    // for a type without one.
    int getPopUpMenuCode() override;
    void setPopUpMenuFlags(MenuState& state) override;
    // 1 when drawn or when a highlight pass skips the object, 0 when not drawn.
    int draw3D() override;
    // The display list under the local transform (nothing before the first
    // compilation).
    void drawDisplayList(int mode) override;
    // draw3D, and the children only when it answered non-zero.
    void drawTree() override;
    int collectSelectable(int type, ThreeDEntity** array, int& count) override;
    int auxiliaryQuery(int, int) override { return 0; }
    // Only notes a move off the Clipboard; the caller moves the object.
    void reparent(RotVkNode* node, ThreeDEntity* parent, int flag) override;
    int setHostNode(RotVkNode* node) override;
    void addToFrom3D() override { }
    int attachHostNode(RotVkNode*, int) override { return 0; }
    int checkEntity(RotVkNode* node) override;
    void setName(const char* text) override;
    const char* getName() const override;
    void setObjectType(int type) override { objectType = type; }
    int getObjectType() const override { return objectType; }
    void showObject() override { show(); }
    void hideObject() override { hide(); }
    int applyVisibilityByType(const int* flagsByType) override;
    void setColourTree(const Vector3d& colour) override;
    int applyColour(const Vector3d& colour) override;
    void setColour(const Vector3d& colour) override;
    void resetColourTree() override;
    // Every new object carries the entity's grey, and a model file keeps it
    // like any colour: an object whose colour is still exactly that grey has
    // none of its own (no palette colour is exactly it).
    int hasOwnColour() const override;
    bool getOwnColour(Vector3d& colour) const override;
    int gatherTargets(TargetMap*, int) override { return 0; }
    void setHiLite(bool on) override;
    int setHiLiteFlag(bool on) override;
    // The empty box (lower 1e10, upper -1e10); 1. Objects with geometry
    // answer their own box.
    int getBoundingBox(Vector3d& upper, Vector3d& lower, int mode) override;
    // The transform of the nearest enclosing group; 0 (identity) without one.
    int getTransform(double* out, int mode) override;
    void initialiseProperties() override;

    // ---- operations of the geometric objects ----
    int getDrawnDisplayList() const { return drawnDisplayList; }
    // The colour the object is drawn in: its own, else that of its kind.
    Vector3d drawnColour() const;
    // Whether other duplicates this object.
    virtual int matchesObject(ThreeDEntity* other, int a, int b) = 0;
    // The point on the object's axis nearest to point; found is set when
    // there is an axis (the default has none: (0, 0, 0)).
    virtual Vector3d nearestPointOnAxis(const Vector3d& point, int& found);
    virtual void getEndFlags(bool& first, bool& second);
    // Calls the object's compiled display list; the current matrix holds the
    // object's frame (getFrameInNode). What the node drawing does for every
    // object of its undo history.
    virtual void callDisplayList();

    // A point of the object's frame in the frame of its nearest enclosing
    // group, and back; unchanged without a group transform.
    Vector3d toGroupFrame(const Vector3d& point, int mode);
    Vector3d fromGroupFrame(const Vector3d& point, int mode);
    // The object's frame (group transform and local transform) relative to
    // the host node's, as a row-major 4x4 with the translation in the last
    // row; false when it is the identity.
    bool getFrameInNode(double* out);
    // The same into world coordinates (through the host node's poses).
    void getFrameInWorld(double* out);
    // A point of the object's own coordinates where its placement (the
    // local transform) puts it, in the frame of its group: the coordinates
    // Object Information shows.
    Vector3d placedPoint(const Vector3d& point) const;
    // After a placement Apply, Object Information shows where the object now is.
    void placementApplied() override { showObjectInformation(false); }

protected:
    // The colour of an object of this kind that has none of its own.
    virtual Vector3d kindColour() const { return Vector3d(0.5, 0.5, 0.5); }
    // Gives a fresh copy this object's name, colour, local transform, state
    // and (copyChildren) clones of its children, made for node under parent.
    // Answers copy.
    ThreeDEntity* finishClone(Global3DEntity* copy, RotVkNode* node, ThreeDEntity* parent, int copyChildren);
    // Runs draw under the object's local transform, when it has one.
    void drawInLocalFrame(const std::function<void()>& draw);
    // A display-list name for a compilation: the object's own, or a new
    // one when it has none yet.
    int listNameForCompile();
    // The corners of a box in the object's frame, as mode asks (0: the
    // object's frame, 1: world coordinates), into upper and lower.
    void boxInMode(
        const Vector3d& objectLower, const Vector3d& objectUpper, int mode, Vector3d& upper, Vector3d& lower);
    // The same for a cylinder between a and b with radius ra at a and rb at b.
    void axialBoxInMode(
        const Vector3d& a, const Vector3d& b, double ra, double rb, int mode, Vector3d& upper, Vector3d& lower);

    int drawnDisplayList = 0;
};

// Orders two corners in place: a gets the per-axis maxima, b the minima.
void boundingBoxOfTwo(Vector3f& a, Vector3f& b);
// The empty box every box query starts from.
void setEmptyBox(Vector3d& upper, Vector3d& lower);
// Widens the box to hold the point.
void widenBox(Vector3d& upper, Vector3d& lower, const Vector3d& point);
