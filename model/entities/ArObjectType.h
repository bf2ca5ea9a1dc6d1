#pragma once
// Object type codes of model objects. The same numbers are used in files,
// menus, icons, the entity factory and the fitting commands.

enum ArObjectType {
    ArUNKNOWN = 1,
    ArDISHED_END = 2,
    ArCONE = 3,
    ArSPHERE = 4,
    ArFLANGE = 5,
    ArBEND = 6,
    ArPIPE = 7,
    ArPOINT = 8,
    ArPLANE = 9,
    ArCBEAM = 10,
    ArIBEAM = 11,
    ArLBEAM = 12,
    ArTBEAM = 13,
    ArSQUARE_SECTION = 14,
    ArUSER_DEFINED_PROFILE = 15,
    ArCOMPOSITE_GROUP = 20, // any objects; every group the user makes
    ArPIPE_FLOW_GROUP = 21, // pipes and bends only
    ArCLOUD = 22,
    ArMESH = 24,
    ArDMESH = 25,
    ArUNIVERSAL_BEAM = 31,
    ArUNIVERSAL_COLUMN = 32,
    ArCHANNEL = 33,
    ArANGLE = 34,
    ArROUND_SECTION = 35
};

// The printed name of a type code ("ArPIPE"), or null for a code without one
// (the two group codes, the cloud and the unused numbers).
const char* arObjectTypeName(int code);

// Entity kinds, as ThreeDEntity::getEntityKind answers them.
enum EntityKind {
    EntityKindPlain = 0, // ThreeDEntity itself and placeholder objects
    EntityKindGeometric = 1,
    EntityKindGroup = 2,
    EntityKindCloud = 3
};
