#pragma once
// UnFit: the placeholder of a fitted kind of object that has no geometry of
// its own (planes, spheres, bends, flanges, dished ends, steel sections,
// profiles). It holds a place in the entity tree and the browser, keeps its
// object type and name (so it gets the menu of its type), can be copied, and
// draws nothing. Fits from clouds leave their clouds under one.

#include "model/entities/ThreeDEntity.h"

class UnFit : public ThreeDEntity {
public:
    // A placeholder of type for node under parent, named name (null: no
    // name). The node and parent are where the caller will place it: they
    // are remembered, but the caller appends it to a list and calls
    // setHostNode.
    UnFit(RotVkNode* node, ThreeDEntity* parent, int flag, int type, const char* name);
    // The sub-tree goes with the placeholder (a fitted object's clouds).
    ~UnFit() override;

    // ---- ThreeDEntity operations ----
    // The menu table of the type; -1 (with a line on standard output) for a
    // type without one.
    int getPopUpMenuCode() override;
    void setPopUpMenuFlags(MenuState& state) override;
    int auxiliaryQuery(int, int) override { return 0; }
    // Placeholders stay where they were put.
    void reparent(RotVkNode*, ThreeDEntity*, int) override { }
    int setHostNode(RotVkNode* node) override { return idItemCommon(node); }
    // A placeholder takes no objects: it says so and redraws the highlight.
    void addToFrom3D() override;
    int attachHostNode(RotVkNode*, int) override { return 0; }
    // 1 (reported on the log, the entity marked misplaced) when node is not
    // the host node; 0 when it is.
    int checkEntity(RotVkNode* node) override;
    void setName(const char* text) override;
    const char* getName() const override;
    void setObjectType(int type) override { objectType = type; }
    int getObjectType() const override { return objectType; }
    std::string getTypeName() const override;
    void showObject() override { show(); }
    void hideObject() override { hide(); }
    int applyVisibilityByType(const int* flagsByType) override;
    void setColourTree(const Vector3d& colour) override { applyColourToSubTree(colour); }
    int applyColour(const Vector3d& colour) override
    {
        setColour(colour);
        return 0;
    }
    void setColour(const Vector3d& colour) override { storeColour(colour); }
    void resetColourTree() override { resetColourOfSubTree(); }
    void setHiLite(bool on) override { setHiLiteOfSubTree(on); }
    int setHiLiteFlag(bool on) override
    {
        hiLiteFlag = on ? 1 : 0;
        return 0;
    }
    // A copy (type, name and display state) without parent or host node;
    // deep: the children's clones too.
    ThreeDEntity* clone(RotVkNode* node, ThreeDEntity* parent, int deep) override;

    // A plane's unit normal and a point on it, or a sphere's centre (no
    // direction), fitted to the points of the clouds the placeholder holds,
    // in its host node's frame; a copy made without the clouds answers what
    // they gave when it was made. False for other types, and for clouds
    // too few or too flat (a sphere) or too thin (a plane) to fix one.
    bool registrationGeometry(Vector3d& point, Vector3d& direction) const override;

    // The target takes this placeholder's misplaced and visible state,
    // enabling and visibility, and its own colour when it has one.
    void copyDisplayState(UnFit* target) const;

private:
    // What the clouds gave, for a copy made without them.
    bool carriesGeometry = false;
    Vector3d carriedPoint;
    Vector3d carriedDirection;
};
