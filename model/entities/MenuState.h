#pragma once
// One byte per master entry of the entity menus; a non-zero byte hides the
// entry from an object's context menu. Objects fill it in setPopUpMenuFlags.

#include <array>

constexpr int masterEntryCount = 47;
using MenuState = std::array<char, masterEntryCount>;

// The master entries of the entity menus, by index. Every entity menu table
// is a selection of these in this order (EntityMenuTables.h); a choice comes
// back as one of them.
enum MasterMenuEntry {
    MenuColour = 0,
    MenuConstrainedFit = 1,
    MenuDisplay = 2,
    MenuFit = 3,
    MenuChangeDiameter = 4,
    MenuSave = 5,
    MenuRead = 6,
    MenuAddObjectsFrom3D = 7,
    MenuDelete = 8,
    MenuObjectInformation = 9,
    MenuRename = 10,
    MenuObjectPlacement = 11,
    MenuClonePlane = 12,
    MenuDecimate = 13,
    MenuAcceptMesh = 14,
    MenuMicrostationExport = 15,
    MenuAddDefaultConnectors = 16,
    MenuDdpExport = 17,
    MenuSkyPlan = 18,
    MenuSaveMeshToFile = 19,
    MenuReadMeshFromFile = 20,
    MenuAttachActivePlan = 21,
    MenuRelocatePlan = 22,
    MenuDetachPlan = 23,
    MenuCreateNewGroup = 24, // the first entry handled by a world or viewpoint
    MenuDisplayObjects = 25,
    MenuClouds = 26,
    MenuCloudActivate = 27,
    MenuCloudDeactivate = 28,
    MenuCloudClip = 29,
    MenuCloudRetrieve = 30,
    MenuCloudLoad = 31,
    MenuRenameNode = 32,
    MenuPush = 33,
    MenuPull = 34,
    MenuThin = 35,
    MenuScadExport = 36,
    MenuPdmsExport = 37,
    MenuGroupActivate = 38,
    MenuGroupDeactivate = 39,
    MenuIntelligentExport = 40,
    MenuGroupInformation = 41,
    MenuChangeProperties = 42,
    MenuSetTag = 43,
    MenuOrderConnected = 44,
    MenuUpdateConnectionStatus = 45,
    MenuUpdateReferenceObjects = 46
};
