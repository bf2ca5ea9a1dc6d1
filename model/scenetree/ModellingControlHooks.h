#pragma once
// The Modelling Control's answers to the model: the drop rules between its
// layers, the copy or move of a dropped object, and the model window hooks
// that tie objects' items and nodes' layers to the panel.
//
// The hooks object derives from the components browser's, so that one
// object answers both halves of ModelWindowHooks: start-up installs it
// before the browser is made (the browser installs its own object only while
// none is installed).

#include "model/entities/ComponentsBrowserHooks.h"

#include <string>

class RotVkNode;
class ThreeDEntity;

// The Modelling Control's own status codes (0, 28 and 30 to 39), apart from
// the program-wide status table whose codes they would collide with.
struct ModCntrlStatusRow {
    int code;
    const char* text;
};
extern const ModCntrlStatusRow modCntrlStatusTable[12];
// The text of a code; the code-0 text for a code the table does not hold.
const char* modCntrlStatusText(int code);

// Whether an object may be dropped (move != 0: moved, else copied) from
// sourceNode onto target (null: the layer itself) in targetNode, for a drop
// of the given kind; code receives the refusal's status code.
bool firewallDropsModCntrl(int& code, ThreeDEntity* source, ThreeDEntity* target, RotVkNode* sourceNode,
    RotVkNode* targetNode, int kind, int move);

// Moves (move != 0) or copies the object onto target (null: the layer of
// targetNode) when the drop rules allow; a refusal shows its status text and
// rings the bell. True when done.
bool copyEntityToModCntrl(RotVkNode* sourceNode, RotVkNode* targetNode, ThreeDEntity* source,
    ThreeDEntity* target, int move, int kind);

class ModellingControlHooks : public ComponentsBrowserHooks {
public:
    bool modCntrlActive(RotVkNode* node) override;
    EntityListViewItem* createTopItem(ThreeDEntity& entity, RotVkNode& node) override;
    void setCurrentEntity(threeDrawClass_c* view, ThreeDEntity* entity) override;
    void removeNodeLayer(RotVkNode& node) override;
    void refreshModellingLists(threeDrawClass_c* view) override;
    bool copyEntityToModCntrl(RotVkNode* sourceNode, RotVkNode* targetNode, ThreeDEntity* entity,
        ThreeDEntity* target, int move, int kind) override;
    void renameNodeLayer(RotVkNode& node) override;
};

// Installs the Modelling Control's hooks as the model window hooks (once).
ModellingControlHooks& installModellingControlHooks();
