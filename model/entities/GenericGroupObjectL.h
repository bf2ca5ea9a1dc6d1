#pragma once
// GenericGroupObjectL: the model group. Its children are the objects of one
// pipework, equipment or structure unit, or other groups (a collection).
// A group's local transform applies to everything below it; its bounding
// box spans its children's.
//
// A group keeps the name and object type it is given (a composite or a
// pipe-flow group; 0 until set), so that it gets the menu of its type; a
// group without a name answers none, which the rules below read as the
// empty name. A group keeps the properties it is given; without one naming
// a discipline, a group whose children are all groups is a collection.

#include "model/entities/ThreeDEntity.h"

class GenericGroupObjectL : public ThreeDEntity {
public:
    // Group kinds (getGroupKind).
    enum GroupKind { KindNone = 0, KindPipework = 1, KindEquipment = 2, KindStructure = 3, KindCollection = 4 };

    // flags is kept as the group's flag word (copied by clone).
    GenericGroupObjectL(RotVkNode* host, ThreeDEntity* parent, int flags = 0);
    // The view forgets the group as a current group; the children go with it.
    ~GenericGroupObjectL() override;

    // ---- ThreeDEntity operations ----
    // Table 24 for composite groups, 25 for pipe-flow groups; -1 (with a
    // line on standard output) for any other type, which is what a group's
    // type 0 gives.
    int getPopUpMenuCode() override;
    void setPopUpMenuFlags(MenuState& state) override;
    // "END" on the export stream while an export runs and the depth allows.
    void endTraversal() override;
    // 1 when visible, not erased and passing the bubble views' filter; draws
    // nothing itself.
    int draw3D() override;
    // The children under the group's local transform (visible groups only).
    void drawTree() override;
    int auxiliaryQuery(int, int) override { return 0; }
    // The name (none counts as empty) equals text.
    bool hasName(const char* text) override;
    // A group dropped onto the group parent: refused across pipework
    // diameters; otherwise the user may move its objects over one by one.
    void reparent(RotVkNode* node, ThreeDEntity* parent, int flag) override;
    int setHostNode(RotVkNode* node) override { return idItemCommon(node); }
    // Makes the group current and, for composite and pipe-flow groups, adds
    // the objects the user picks in the view until Esc.
    void addToFrom3D() override;
    int attachHostNode(RotVkNode* node, int) override;
    int checkEntity(RotVkNode*) override { return 0; }
    // The discipline pair the entity factory gives an equipment or structure
    // group ("Equipment" or "Structure" as key and value): it decides the
    // group's kind.
    void setProperties(const std::map<std::string, std::string>& properties) override { groupProperties = properties; }
    std::map<std::string, std::string> getProperties() const override { return groupProperties; }
    const char* getName() const override;
    // Stores the name (null: none) and shows it on the group's item.
    void setName(const char* text) override;
    void setObjectType(int type) override { groupType = type; }
    int getObjectType() const override { return groupType; }
    int getGroupKind() const override;
    std::string getTypeName() const override { return "GROUP"; }
    void showObject() override { show(); }
    void hideObject() override { hide(); }
    int applyVisibilityByType(const int* flagsByType) override;
    void setColourTree(const Vector3d& colour) override;
    int applyColour(const Vector3d& colour) override;
    void setColour(const Vector3d& colour) override;
    void resetColourTree() override;
    // Red, green and blue back to 0.5.
    void resetColour() override;
    // Moves nothing: turns offset into a unit vector in place.
    void moveBy(const Vector3d& origin, Vector3d& offset) override;
    // The group's name, kind and members on the Object Info page.
    int writeObjectInfo(bool showPage) override;
    void setHiLite(bool on) override;
    int setHiLiteFlag(bool on) override;
    // A new group for node (null: this group's host) under parent, after the
    // user has given a name no object of the model has; with copyChildren
    // the children's clones go into it. Null when the name prompt is
    // cancelled.
    ThreeDEntity* clone(RotVkNode* node, ThreeDEntity* parent, int copyChildren) override;
    // Sets the connected (reference) bit when a child is connected
    // (a reference object) after its own update; never clears it.
    void updateConnectionStatus() override;
    void updateReferenceStatus() override;
    // The box of the children's boxes (each asked in world coordinates); 0.
    int getBoundingBox(Vector3d& upper, Vector3d& lower, int mode) override;
    // The group's local transform followed by those of its ancestors (mode
    // 1 leaves their translations out); false (identity) when none has one.
    int getTransform(double* out, int mode) override;
    std::string getProperty(const std::string& key) const override;
    bool exportRating(std::map<std::string, std::string>& pairs) override;
    double exportInsThick() override;
    double exportGasket() override;
    void initialiseProperties() override { }

    // ---- the group's own ----
    int getGroupFlags() const { return groupFlags; }
    int getGroupId() const { return groupId; }
    void setGroupId(int id) { groupId = id; }
    // This group when id is its id, else null.
    ThreeDEntity* findById(int id) { return id == groupId ? this : nullptr; }

private:
    // Whether an object of the model of this group's view has the name.
    bool nameTakenInModel(const std::string& name) const;

    int groupFlags;
    int groupId = 0;
    int groupType = 0;
    std::map<std::string, std::string> groupProperties;
};
