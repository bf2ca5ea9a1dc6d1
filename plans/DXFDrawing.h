#pragma once
// One DXF drawing in memory: its top-level entities, blocks and layers, its
// extents and view window, and its display list. The reader fills it, the
// plan view compiles it (makeGLList) and draws it (plotFromGLList).
//
// Corners are in file units. Before the viewer has measured the drawing its
// extents are those of the file header when the header gives usable ones,
// otherwise -6e10 to 6e10 in x and y.

#include "math/List.h"
#include "math/Vector3.h"
#include "plans/DXFArena.h"
#include "plans/DXFBlock.h"
#include "plans/DXFEntity.h"
#include "plans/DXFTableEntries.h"

#include <array>
#include <string>
#include <unordered_map>

class DXFViewerCore;

class DXFDrawing : public MyNode {
public:
    DXFDrawing(const std::string& fileName, float floorPlanScale);
    // Deletes every entity, block (and so the blocks' display lists) and
    // layer. The drawing's own lists belong to the viewer.
    ~DXFDrawing() override;
    DXFDrawing(const DXFDrawing&) = delete;
    DXFDrawing& operator=(const DXFDrawing&) = delete;

    void setViewer(DXFViewerCore* v) { viewer = v; }
    DXFViewerCore* getViewer() const { return viewer; }

    void addEntity(DXFEntity* e) { entities.addTail(e); }
    // Where the reader puts the drawing's entities (its own and its blocks')
    // and the entity lists take their nodes from; it goes with the drawing.
    DXFArena& getStore() { return store; }
    // Appends a block; the first block of a name is the one the name finds.
    void addBlock(DXFBlock* b);
    void addLayer(DXFLayer* l) { layers.addTail(l); }
    // The index of the first block of exactly that name, -1 when none.
    int findBlockIndex(const std::string& name) const;
    DXFBlock* findBlockNamed(const std::string& name) const;
    // The block with that display-list number, or null.
    DXFBlock* findBlock(int index) const;

    const List<DXFEntity>& getEntities() const { return entities; }
    const List<DXFBlock>& getBlocks() const { return blocks; }
    const List<DXFLayer>& getLayers() const { return layers; }

    const std::string& getFileName() const { return fileName; }
    int getListId() const { return listId; }
    void setListId(int id) { listId = id; }
    int getSecondListId() const { return secondListId; }

    const Vector3f& getMaxEdgeCorner() const { return maxEdgeCorner; }
    const Vector3f& getMinEdgeCorner() const { return minEdgeCorner; }
    void setMaxEdgeCorner(const Vector3f& v) { maxEdgeCorner = v; }
    void setMinEdgeCorner(const Vector3f& v) { minEdgeCorner = v; }
    const Vector3f& getWindowMaxEdgeCorner() const { return windowMaxEdgeCorner; }
    const Vector3f& getWindowMinEdgeCorner() const { return windowMinEdgeCorner; }
    void setWindowMaxEdgeCorner(const Vector3f& v) { windowMaxEdgeCorner = v; }
    void setWindowMinEdgeCorner(const Vector3f& v) { windowMinEdgeCorner = v; }
    // (min + max) / 2 of the extents, and of the window.
    Vector3f getExtentsCentre() const;
    Vector3f getWindowCentre() const;

    float getFloorPlanScale() const { return floorPlanScale; }
    void setFloorPlanScale(float s) { floorPlanScale = s; }
    float getViewScale() const { return viewScale; }
    void setViewScale(float s) { viewScale = s; }
    void zoomOut() { viewScale *= 1.3f; }
    void zoomIn() { viewScale *= 0.7f; }
    bool isExtentsKnown() const { return extentsKnown; }
    void setExtentsKnown(bool known) { extentsKnown = known; }
    void* getHookData() const { return hookData; }
    void setHookData(void* data) { hookData = data; }
    // The point brought to the view's origin, times floorPlanScale.
    const Vector3d& getCentre() const { return centre; }
    void setCentre(const Vector3d& c) { centre = c; }

    // The isometric view rotation (16 values in GL order) when force is true
    // or the viewer is isometric; null otherwise.
    const double* getViewMatrix(bool force) const;
    // Width over height of the extents; 10 when their y values are equal.
    double getAspectRatio() const;

    // The extents the file header gives ($EXTMIN, $EXTMAX); used by
    // finishExtents when they enclose something.
    void setHeaderExtents(const Vector3f& min, const Vector3f& max);
    // The reader's last step: the window takes the measured extents, or the
    // header's, or -6e10 to 6e10.
    void finishExtents();

    // Compiles every top-level entity into display list number (into the
    // second list when second is true) and returns the number.
    int makeGLList(int number, bool second = false);
    // Draws the drawing from its list into the current context: the
    // isometric set-up when the viewer says so, else top-down on a white or
    // black background.
    void plotFromGLList(bool whiteBackground);

private:
    DXFViewerCore* viewer = nullptr;
    std::string fileName;
    int listId = -67;
    int secondListId = -67;
    std::array<double, 16> viewMatrix;
    DXFArena store; // before the lists that use it, so that it outlives them
    List<DXFEntity> entities;
    List<DXFBlock> blocks;
    List<DXFLayer> layers;
    std::unordered_map<std::string, DXFBlock*> blocksByName;
    Vector3f maxEdgeCorner{-1e8f, -1e8f, 0};
    Vector3f minEdgeCorner{1e8f, 1e8f, 0};
    Vector3f windowMaxEdgeCorner;
    Vector3f windowMinEdgeCorner;
    float floorPlanScale;
    bool extentsKnown = false;
    float viewScale = 1.0f;
    void* hookData = nullptr;
    Vector3d centre;
    bool headerExtents = false;
    Vector3f headerMin, headerMax;
};
