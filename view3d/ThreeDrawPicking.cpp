// Modal picking of the 3D view: objects by colour-coded picking, points
// under the cursor with snapping onto axes, end points for the point-entry
// dialog, and cells of the scans' cartesian images.
#include "view3d/ThreeDrawClass.h"

#include "model/entities/ModelWindowHooks.h"

#include "view3d/ColourPickBuffer.h"
#include "view3d/LassoSelection.h"
#include "view3d/OglClassP.h"
#include "view3d/ScanNodeWalk.h"
#include "view3d/ScanPointPicker.h"
#include "view3d/ViewState.h"

#include "math/MatFunctions.h"
#include "model/entities/ArObjectType.h"
#include "model/entities/ConeObject.h"
#include "model/entities/Global3DEntity.h"
#include "model/entities/PipeObject.h"
#include "model/entities/PointObject.h"
#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/ImageMask.h"
#include "services/Messages.h"
#include "services/QtKeyCodes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

bool middleButtonPick = false;

namespace {

using QtKeyCodes::middleButton;

// The hits of a sampled cloud whose validity is a mask's bits, added in the
// order the cells are drawn (column by column). The cells are visited row by
// row, as they lie in memory, and the few hits put in drawing order after.
void addCartHitsRowByRow(ScanPointPicker& picker, int set, const double clip[16], const CartImage& image,
                         const ImageMask& mask)
{
    const uint32_t* bits = mask.getBits();
    if (!bits)
        return;
    const int maskWidth = mask.getWidth();
    const int maskHeight = mask.getHeight();
    std::vector<ScanPointPicker::Hit> found;
    ScanPointPicker::Hit hit;
    for (int j = 0; j < image.nRows; ++j) {
        const int row = image.originRow + j * image.rowStep;
        if (row < 0 || row >= maskHeight)
            continue;
        const long long rowBit = static_cast<long long>(row) * maskWidth;
        const Vector3f* cells = image.cells + static_cast<std::size_t>(j) * std::size_t(image.nCols);
        for (int i = 0; i < image.nCols; ++i) {
            const int column = image.originCol + i * image.colStep;
            if (column < 0 || column >= maskWidth)
                continue;
            const long long n = rowBit + column;
            if (!(bits[n >> 5] & (0x80000000u >> (n & 31))))
                continue;
            if (picker.project(set, i + j * image.nCols, clip, cells[i], hit))
                found.push_back(hit);
        }
    }
    const int nCols = image.nCols;
    std::sort(found.begin(), found.end(), [nCols](const ScanPointPicker::Hit& a, const ScanPointPicker::Hit& b) {
        const int ca = a.index % nCols, cb = b.index % nCols;
        return ca != cb ? ca < cb : a.index < b.index;
    });
    for (const ScanPointPicker::Hit& hit : found)
        picker.addHit(hit);
}

// The objects of one entity tree that accept the type, in tree order.
void collectFromTree(ThreeDEntity* entity, int type, std::vector<ThreeDEntity*>& out)
{
    ThreeDEntity* slot[1] = { nullptr };
    int count = 0;
    if (!entity->isErased() && entity->collectSelectable(type, slot, count) && count == 1)
        out.push_back(slot[0]);
    for (ListNode<ThreeDEntity>* n = entity->getChildList().head; n; n = n->next)
        collectFromTree(n->item, type, out);
}

void collectFromNode(RotVkNode* node, int type, std::vector<ThreeDEntity*>& out)
{
    for (ListNode<ThreeDEntity>* n = node->getObjectList().head; n; n = n->next)
        collectFromTree(n->item, type, out);
    for (int i = 0; i < node->getNumChildren(); ++i)
        if (RotVkNode* child = node->getChildNode(i))
            collectFromNode(child, type, out);
}

// The point marker's solid without its own colours, so that the colour of
// the candidate index stays on it.
void drawMarkerSolid()
{
    constexpr double h = 0.05;
    static const int faces[6][4] = { { 0, 1, 2, 3 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 }, { 2, 3, 7, 6 }, { 1, 2, 6, 5 },
        { 0, 3, 7, 4 } };
    const double corners[8][3] = { { h, h, h }, { -h, h, h }, { -h, -h, h }, { h, -h, h }, { h, h, -h },
        { -h, h, -h }, { -h, -h, -h }, { h, -h, -h } };
    glBegin(GL_QUADS);
    for (const auto& face : faces)
        for (int k : face)
            glVertex3dv(corners[k]);
    glEnd();
}

// A white background with no depth, and nothing that would change the
// colours on their way into the buffer.
void clearForColourPass()
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}

} // namespace

// ---- colour-coded object picks ----

std::vector<ThreeDEntity*> threeDrawClass_c::collectPickCandidates(int type)
{
    std::vector<ThreeDEntity*> candidates;
    if (baseNode)
        collectFromNode(baseNode, type, candidates);
    return candidates;
}

Vector3d threeDrawClass_c::objectPointToModel(ThreeDEntity* object, const Vector3d& point)
{
    if (!object)
        return point;
    Vector3d p = point;
    if (object->getEntityKind() == EntityKindGeometric)
        p = static_cast<Global3DEntity*>(object)->fromGroupFrame(p, 0);
    if (RotVkNode* host = object->getHostNode()) {
        Vector3d out;
        host->pointToLevel(out, p.x, p.y, p.z, 0, false);
        return out;
    }
    return p;
}

void threeDrawClass_c::drawPickCandidate(Global3DEntity* object, int detail)
{
    // An object not drawn yet has no facets to draw with.
    if (object->isDisplayListDirty())
        object->compileDisplayList(20);
    // The object as the node drawing places it: host node into the world,
    // then group and local transform.
    loadViewMatrices();
    if (RotVkNode* host = object->getHostNode()) {
        double toWorld[16];
        host->getTransfToLevel(toWorld, 0, false);
        glMultMatrixd(toWorld);
    }
    if (object->getObjectType() == ArPOINT) {
        double frame[16];
        if (object->getFrameInNode(frame))
            glMultMatrixd(frame);
        const Vector3d p = static_cast<PointObject*>(object)->getPointPosition();
        glTranslated(p.x, p.y, p.z);
        drawMarkerSolid();
    } else {
        // The plain drawing (no colours of its own) under the group
        // transform; it adds the local transform itself.
        double group[16];
        if (object->getTransform(group, 0))
            glMultMatrixd(group);
        object->drawDisplayList(detail);
    }
}

void threeDrawClass_c::runColourPass(const std::function<void()>& drawAndRead)
{
    if (!beginOffscreenPass())
        return;
    glViewport(0, 0, widgetWidth(), widgetHeight());
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    setProjection(1, -1);
    clearForColourPass();
    drawAndRead();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DITHER);
    glEnable(GL_LIGHTING);
    endOffscreenPass();
}

void threeDrawClass_c::refineMeshPick(int x, int y, ThreeDEntity* object, Vector3d* point)
{
    if (!object || object->getEntityKind() != EntityKindGeometric || !makeCurrent())
        return;
    ColourPickBuffer* buffer = getPickBuffer();
    runColourPass([&] {
        glColor4ub(0, 0, 0, GLubyte(object->getObjectType()));
        drawPickCandidate(static_cast<Global3DEntity*>(object), 1);
        loadViewMatrices();
        // Only the depth is taken: the full-detail drawing colours its faces
        // with face numbers, while the colours of the colour pass name the
        // candidates the hover highlight looks up.
        if (buffer->readDepthOnly(ColourPickBuffer::stateFresh) && point) {
            Vector3d p;
            if (buffer->pointAt(x, y, p))
                *point = p;
        }
    });
    setMouseTracking(true);
}

void threeDrawClass_c::keepColourPassDepth()
{
    // The colour pass drew the decimated mesh from the same faces, in the
    // same order and under the same matrices as the full-detail drawing of
    // refineMeshPick; only the colours differ. Where the mesh won the pixel,
    // the depth read there is the nearest of the mesh's own fragments,
    // which is what a pass of the mesh alone would give: the point stands,
    // and drawing the mesh a second time would only repeat it. The read-back
    // stays live for the hover highlight, as after that pass (a found object
    // means the pass was read back).
    if (!makeCurrent())
        return;
    getPickBuffer()->setState(ColourPickBuffer::stateFresh);
    setMouseTracking(true);
}

ThreeDEntity* threeDrawClass_c::colourPick(int x, int y, int type, Vector3d* point)
{
    if (!makeCurrent())
        return nullptr;
    ColourPickBuffer* buffer = getPickBuffer();
    const int width = widgetWidth();
    const int height = widgetHeight();
    buffer->setSize(width, height);
    buffer->allocate(width * height);
    buffer->setCandidates(collectPickCandidates(type));

    ThreeDEntity* found = nullptr;
    runColourPass([&] {
        const std::vector<ThreeDEntity*>& candidates = buffer->getCandidates();
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            ThreeDEntity* entity = candidates[i];
            if (!entity || entity->isErased() || entity->getEntityKind() != EntityKindGeometric)
                continue;
            auto* object = static_cast<Global3DEntity*>(entity);
            glColor4ub(GLubyte(i & 255), GLubyte((i >> 8) & 255), GLubyte((i >> 16) & 255),
                GLubyte(object->getObjectType()));
            drawPickCandidate(object, 0);
        }
        // Unprojection gives model coordinates under the camera alone.
        loadViewMatrices();
        buffer->readBack(true, ColourPickBuffer::stateFresh);
        int subIndex = 0;
        found = buffer->objectAt(x, y, subIndex);
        if (found && point) {
            Vector3d p;
            if (buffer->pointAt(x, y, p))
                *point = p;
        }
    });
    setMouseTracking(true);
    prepareOperation();
    return found;
}

ThreeDEntity* threeDrawClass_c::pickObjectAt(int x, int y, int type, Vector3d* point)
{
    ThreeDEntity* found = colourPick(x, y, type, point);
    if (found && found->getObjectType() == ArDMESH)
        keepColourPassDepth();

    if (found && point) {
        if (RotVkNode* host = found->getHostNode()) {
            Vector3d inNode;
            host->pointFromLevel(inNode, point->x, point->y, point->z, 0, false);
            *point = inNode;
        }
        if (found->getEntityKind() == EntityKindGeometric)
            *point = static_cast<Global3DEntity*>(found)->toGroupFrame(*point, 0);
    }
    if (found && point && middleButtonPick && found->getEntityKind() == EntityKindGeometric) {
        // An object without an axis keeps the point under the cursor rather
        // than becoming the origin.
        int valid = 1;
        const Vector3d onAxis = static_cast<Global3DEntity*>(found)->nearestPointOnAxis(*point, valid);
        if (valid)
            *point = onAxis;
    }
    return found;
}

ThreeDEntity* threeDrawClass_c::pickObjectOfType(int type, Vector3d* point)
{
    for (;;) {
        int button = 0;
        const std::optional<Vector3d> click = waitForClick(button);
        middleButtonPick = button == middleButton;
        if (!click)
            return nullptr;
        if (ThreeDEntity* object = pickObjectAt(int(click->x), int(click->y), type, point)) {
            setLastPress(-1, getLastPressY());
            rememberPickedEntity(object);
            return object;
        }
        showStatusMessage(
            "No object of specified type selected!\nPick a valid object to continue, or hit 'Esc' key to cancel.");
        ringBell();
    }
}

void threeDrawClass_c::rememberPickedEntity(const ThreeDEntity* entity)
{
    if (!entity)
        return;
    // The newest pick takes the place of the oldest.
    std::rotate(pickedEntities.rbegin(), pickedEntities.rbegin() + 1, pickedEntities.rend());
    pickedEntities.front() = entity;
    if (ModelWindowHooks* windows = modelWindowHooks())
        windows->refreshModellingLists(this);
}

bool threeDrawClass_c::isPickedEntity(const ThreeDEntity* entity) const
{
    return entity && std::find(pickedEntities.begin(), pickedEntities.end(), entity) != pickedEntities.end();
}

void threeDrawClass_c::forgetPickedEntity(const ThreeDEntity* entity)
{
    for (const ThreeDEntity*& picked : pickedEntities)
        if (picked == entity)
            picked = nullptr;
}

// ---- points under the cursor ----

namespace {

// The snapped point of a middle click on object at p (group frame): a
// tie-in cone answers its end point; false when the object has no axis.
bool snapOntoAxis(ThreeDEntity* object, Vector3d& p)
{
    if (object->getEntityKind() != EntityKindGeometric)
        return false;
    int valid = 1;
    const Vector3d onAxis = static_cast<Global3DEntity*>(object)->nearestPointOnAxis(p, valid);
    if (!valid)
        return false;
    p = onAxis;
    const char* name = object->getName();
    if (object->getObjectType() == ArCONE && name && std::strstr(name, "Tie-In"))
        p = static_cast<ConeObject*>(object)->getEndPoint();
    return true;
}

} // namespace

std::optional<Vector3d> threeDrawClass_c::waitForPointClick()
{
    setFlyingMode(FlyingModes::pointPick2);
    int button = 0;
    const std::optional<Vector3d> click = waitForClick(button);
    setFlyingMode(FlyingModes::endCapture);
    if (click)
        middleButtonPick = button == middleButton;
    return click;
}

ThreeDEntity* threeDrawClass_c::pickSnappedPoint(int x, int y, Vector3d& point)
{
    // The snap works in the object's group frame; callers take every point
    // in model coordinates.
    const bool middle = middleButtonPick;
    middleButtonPick = false;
    Vector3d p;
    ThreeDEntity* object = pickObjectAt(x, y, 0, &p);
    middleButtonPick = middle;
    if (!object || !snapOntoAxis(object, p))
        return nullptr;
    point = objectPointToModel(object, p);
    return object;
}

int threeDrawClass_c::pointUnderCursor(int x, int y, Vector3d& point)
{
    const Vector3d p = pick(x, y, false);
    if (p.x == 0.0 && p.y == 0.0 && p.z == 0.0) {
        point = Vector3d(x, y, 0);
        return pickNothing;
    }
    setLastPress(-1, getLastPressY());
    point = p;
    return middleButtonPick ? pickSnapped : pickPoint;
}

int threeDrawClass_c::resolvePoint3D(int x, int y, Vector3d& point)
{
    if (middleButtonPick && pickSnappedPoint(x, y, point))
        return pickSnapped;
    return pointUnderCursor(x, y, point);
}

Vector3d threeDrawClass_c::pickPoint3D(Vector3d* result, int* status)
{
    Vector3d out;
    int outStatus = pickNothing;
    const std::optional<Vector3d> click = waitForPointClick();
    if (click)
        outStatus = resolvePoint3D(int(click->x), int(click->y), out);
    if (result)
        *result = out;
    if (status)
        *status = outStatus;
    return out;
}

void threeDrawClass_c::pickEndPointOnce(Vector3d* result, int* status, Vector3d* axis, double* diameter)
{
    Vector3d out;
    int outStatus = pickNothing;
    const std::optional<Vector3d> click = waitForPointClick();
    if (click) {
        const int x = int(click->x);
        const int y = int(click->y);
        ThreeDEntity* object = middleButtonPick ? pickSnappedPoint(x, y, out) : nullptr;
        if (object) {
            outStatus = pickSnapped;
            const int type = object->getObjectType();
            if (type == ArPIPE || type == ArFLANGE) {
                Vector3d start;
                Vector3d end;
                if (type == ArPIPE) {
                    auto* pipe = static_cast<PipeObject*>(object);
                    start = pipe->getStartPoint();
                    end = pipe->getEndPoint();
                    if (diameter)
                        *diameter = 2.0 * pipe->getRadius();
                } else {
                    auto* flange = static_cast<ConeObject*>(object);
                    start = flange->getStartPoint();
                    end = flange->getEndPoint();
                }
                start = objectPointToModel(object, start);
                end = objectPointToModel(object, end);
                // On equal distances the start is the near end.
                const bool startNear = length(start - out) <= length(end - out);
                if (axis)
                    *axis = startNear ? end - start : start - end;
            }
        } else {
            outStatus = pointUnderCursor(x, y, out);
        }
    }
    if (result)
        *result = out;
    if (status)
        *status = outStatus;
}

void threeDrawClass_c::pickEndPoint(Vector3d* result, int* status, Vector3d* axis, double* diameter)
{
    int current = pickPoint;
    makeCurrent();
    showStatusMessage("Pick an object end-point using the middle mouse button");
    setEndPointPickMode(1);
    Vector3d p;
    do {
        pickEndPointOnce(&p, &current, axis, diameter);
    } while (current != pickSnapped && current != pickNothing);
    setEndPointPickMode(0);
    if (result)
        *result = p;
    if (status)
        *status = current;
}

// ---- cells of cartesian images ----

void threeDrawClass_c::loadScreenProjection(double camera[16])
{
    // The projection of the screen into projectionMatrix, whatever a pass
    // left on the GL stack, which is kept as it was.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    resetProjection(1, -1);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    viewMatrixProduct(camera);
}

void threeDrawClass_c::collectCartTargets(std::vector<CartTarget>& targets, std::vector<CloudMask*>* clouds)
{
    visitScanNodes(baseNode, [&](RotVkNode*, ImageNode* node) {
        if (!node->getVisibility())
            return false;
        ScannerScan* scan = dynamic_cast<ScannerScan*>(node->getImageInterface());
        if (!scan)
            return false;
        // The points drawn: the whole scan when the subsample factor is finer
        // than the overview, else the overview.
        if (CartImage* whole = node->drawnWholeScanPoints(); whole && displayToggle2)
            targets.push_back(CartTarget { whole, node });
        else if (displayToggle2 && !scan->getOverview().isEmpty())
            targets.push_back(CartTarget { &scan->getOverview(), node });
        for (ListNode<ScanPartial>* n = scan->getPartials().head; n; n = n->next)
            if (!n->item->overview.isEmpty())
                targets.push_back(CartTarget { &n->item->overview, node });
        if (clouds)
            for (ListNode<CloudMask>* n = scan->getClouds().head; n; n = n->next)
                clouds->push_back(n->item);
        return false;
    });
}

void threeDrawClass_c::markCartCellsInLasso(
    const std::vector<CartTarget>& targets, const double camera[16], const int viewport[4], const CartPickWindow& area)
{
    // Every cell the pass reports is drawn anew, so each image's selection
    // starts empty.
    const LassoOutline outline(lassoVertices);
    int hits = 0;
    for (const CartTarget& target : targets) {
        CartImage* image = target.image;
        if (!image || !image->cells || !image->scan || !target.node)
            continue;
        if (!image->selection && !image->allocateSelection())
            continue;
        image->clearSelection();
        double toWorld[16];
        target.node->getTransfToLevel(toWorld, 0, false);
        double modelView[16];
        double clip[16];
        matMul(4, 4, 4, toWorld, camera, modelView);
        image->setTransform(modelView);
        matMul(4, 4, 4, modelView, projectionMatrix, clip);
        forEachCartCellInView(*image, clip, viewport, &area, [&](int cell, double cx, double cy) {
            ++hits;
            if (outline.contains(cx, cy))
                image->selectCell(cell);
        });
    }
    areaHitCount = hits;
}

int threeDrawClass_c::pickCartPoint(const std::vector<CartTarget>& targets, double x, double y, double width,
    double height, Vector3d* point, RotVkNode** node)
{
    if (!makeCurrent())
        return 0;
    double camera[16];
    loadScreenProjection(camera);
    const int window[4] = { 0, 0, widgetWidth(), widgetHeight() };
    if (lassoVertices.count >= 3) {
        markCartCellsInLasso(targets, camera, window, CartPickWindow { x, y, width, height });
        redraw();
        return 0;
    }

    ScanPointPicker picker(window, x, y, int(std::max(width, height)));
    for (std::size_t t = 0; t < targets.size(); ++t) {
        CartImage* image = targets[t].image;
        if (!image || !image->cells || !image->scan || !targets[t].node)
            continue;
        double toWorld[16];
        targets[t].node->getTransfToLevel(toWorld, 0, false);
        double modelView[16];
        double clip[16];
        // Column by column, a x b is the row-major product b x a.
        matMul(4, 4, 4, toWorld, camera, modelView);
        image->setTransform(modelView);
        matMul(4, 4, 4, modelView, projectionMatrix, clip);
        // In the order the cells are drawn, column by column, so that of
        // two cells at the same distance the first drawn wins.
        ScanObject* scan = image->scan;
        if (const ImageMask* mask = scan->getValidityMask())
            addCartHitsRowByRow(picker, int(t), clip, *image, *mask);
        else
            for (int i = 0; i < image->nCols; ++i)
                for (int j = 0; j < image->nRows; ++j) {
                    if (!scan->isPixelValid(image->originRow + j * image->rowStep,
                                            image->originCol + i * image->colStep))
                        continue;
                    const int cell = i + j * image->nCols;
                    picker.addPoint(int(t), cell, clip, image->cells[cell]);
                }
    }
    const std::optional<ScanPointPicker::Hit> best = picker.nearestInWindow(int(std::max(width, height)), 100.0);
    if (!best || !point) {
        redraw();
        return 0;
    }
    const CartTarget& target = targets[std::size_t(best->set)];
    target.image->pickedCell = best->index;
    lastPickedImage = target.image;
    const Vector3f& cell = target.image->cells[best->index];
    *point = Vector3d(cell.x, cell.y, cell.z);
    if (node)
        *node = target.node;
    return 1;
}
