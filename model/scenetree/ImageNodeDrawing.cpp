// A scan node in the 3D view: its scan's points under its pose, the cross of
// its scan position, and the camera placed at the scanner or turned towards
// a target.
#include "model/scenetree/ImageNode.h"

#include "math/MatFunctions.h"
#include "math/Trace.h"
#include "model/scenetree/NodeCamera.h"
#include "model/scenetree/ScanWindowHooks.h"
#include "model/scenetree/SceneTreeState.h"
#include "model/scenetree/SceneViewHooks.h"
#include "scanfiles/ScannerScan.h"
#include "scanfiles/XYZimScan.h"
#include "scanimage/CartImage.h"
#include "scanimage/ScanPointDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

namespace {
// What the scanner-scan point drawing needs of a ScannerScan: its overview,
// its partials' clouds (refilled at the drawing step), its cloud masks and
// a cross per target.
class ScannerScanDrawSource : public ScannerScanDrawing {
public:
    // whole: the points of the whole scan, drawn as the one area when the
    // scan has no partials (null: the overview alone).
    ScannerScanDrawSource(ScannerScan& scan, CartImage* whole)
        : scan_(scan)
        , whole_(whole)
    {
        // Null items are skipped, so an area index counts only the partials kept here and need not
        // match the position in the scan's list.
        for (ListNode<ScanPartial>* n = scan_.getPartials().head; n; n = n->next)
            if (n->item)
                partials_.push_back(n->item);
        for (const auto& entry : scan_.targets)
            targets_.push_back({ Vector3d(entry.second.position), entry.second.mark });
    }

    ScanImage* getDrawnScan() override { return &scan_; }
    // The overview takes its colours when the scan opens.
    bool hasColourSource() override { return true; }
    void setColourSource(bool) override { }
    CartImage* getOverview() override { return scan_.getOverview().isEmpty() ? nullptr : &scan_.getOverview(); }
    // A whole-scan cloud counts as the single area and takes precedence over the partials; the
    // constructor's caller passes one only when the scan has no partials.
    int getPartialAreaCount() override { return whole_ ? 1 : static_cast<int>(partials_.size()); }
    PartialArea getPartialArea(int index) override
    {
        if (whole_) {
            PartialArea area;
            area.cart = whole_;
            area.step = whole_->colStep;
            return area;
        }
        const ScanPartial* p = partials_[static_cast<size_t>(index)];
        PartialArea area;
        area.cart = &partials_[static_cast<size_t>(index)]->overview;
        // An area is locked when its partial is inactive or hidden; the whole-scan area above
        // keeps the default.
        area.locked = !p->active || p->hidden;
        area.step = p->overview.colStep;
        return area;
    }
    // Rebuilds an area's points at the given step. The points go into the node's whole-scan cloud
    // or the partial's own overview, not into this object, so they outlast the draw that asked for
    // them. The step is a divisor and must be at least 1.
    void refillPartialArea(int index, int step) override
    {
        if (whole_) {
            // Rounds up so that a last incomplete step still gets a column or row: a width of 1000
            // at step 3 gives (1000 + 2) / 3 = 334 columns.
            const int columns = (scan_.getWidth() + step - 1) / step;
            const int rows = (scan_.getHeight() + step - 1) / step;
            if (whole_->allocate(scan_.getWidth(), scan_.getHeight(), 0, 0, columns, rows, step, step, &scan_))
                whole_->fill(greyTable(), 64, false);
            return;
        }
        ScanPartial* p = partials_[static_cast<size_t>(index)];
        // The end column is exclusive: columns 10 to 20 at step 4 give (10 + 3) / 4 = 3 columns.
        // The lower bound of 0 keeps a reversed range from passing a negative count to allocate.
        const int columns = std::max(0, (p->endColumn - p->firstColumn + step - 1) / step);
        const int rows = std::max(0, (p->endRow - p->firstRow + step - 1) / step);
        if (p->overview.allocate(scan_.getWidth(), scan_.getHeight(), p->firstColumn, p->firstRow, columns, rows, step,
                step, &scan_))
            p->overview.fill(greyTable(), 64, false);
    }
    void recolourPartialArea(int) override { }
    List<CloudMask>& getDrawnClouds() override { return scan_.getClouds(); }
    MergedClouds* getMergedClouds() override { return &scan_.getMergedClouds(); }
    int getTargetCount() override { return static_cast<int>(targets_.size()); }
    TargetMark getTarget(int index) override { return targets_[static_cast<size_t>(index)]; }

private:
    const unsigned char* greyTable()
    {
        // The scan's own lookup table wins; the linear ramp stands in while the scan has none.
        if (scan_.lookupBuffer)
            return scan_.lookupBuffer;
        // Static because the pointer is handed out and must stay valid after the return. Dividing
        // by 4 spreads 1024 levels over 0 to 255: entry 1023 becomes 255.
        static unsigned char ramp[1024];
        for (int i = 0; i < 1024; ++i)
            ramp[i] = static_cast<unsigned char>(i / 4);
        return ramp;
    }

    ScannerScan& scan_;
    CartImage* whole_ = nullptr;
    std::vector<ScanPartial*> partials_;
    std::vector<TargetMark> targets_;
};
} // namespace

// Answers from the state the last draw left behind and builds nothing itself. Without view hooks
// the step counts as 1.
CartImage* ImageNode::drawnWholeScanPoints() const
{
    ScannerScan* scan = dynamic_cast<ScannerScan*>(imageInterface);
    if (!scan || !wholeScanPoints || wholeScanPoints->isEmpty() || scan->getNumPartials() > 0 || !view)
        return nullptr;
    SceneViewHooks* hooks = sceneViewHooks(view);
    const int step = hooks ? std::max(hooks->getScanDrawSettings().currentSubsampling, 1) : 1;
    // The cloud counts as drawn only if it was filled at the current step. With an overview factor
    // of 8 and a step of 4, a cloud of step 4 is returned; one still at step 2 gives null, as does
    // a step of 8, where the overview is drawn.
    return step < scan->getOverviewFactor() && wholeScanPoints->colStep == step ? wholeScanPoints.get() : nullptr;
}

void ImageNode::drawNode(int highlight)
{
    if (!view || !isVisible)
        return;
    // The current node is highlighted whatever the caller passed, and the base class draw at the
    // end receives the changed value too.
    if (getCurrentNode() == this)
        highlight = 1;
    SceneViewHooks* hooks = sceneViewHooks(view);
    ScanDrawSettings settings = hooks ? hooks->getScanDrawSettings() : ScanDrawSettings();
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // OpenGL multiplies on the right, so a scan point is translated first and then rotated;
    // swapping the two calls would change the pose.
    glMultMatrixd(rotationMatrix);
    glMultMatrixd(translationMatrix);
    // The scan's own points belong to the 3D view, not to the model a
    // bubble window draws over its panorama.
    const bool bubbleDraws = hooks && hooks->bubbleRendersModel();
    if (imageInterface && settings.drawScanPoints && drawObjectFilter == 0 && !bubbleDraws) {
        ScanDrawRequest request;
        // Points into the local settings copy, which therefore has to live until draw3D returns.
        request.colour = settings.hasFixedColour ? &settings.fixedColour : nullptr;
        request.pointsMode = settings.pointsMode;
        request.highlight = highlight != 0;
        // OpenGL rejects a point size of zero or less, so such a setting falls back to 1.
        glPointSize(settings.pointSize > 0.0f ? settings.pointSize : 1.0f);
        if (XYZimScan* scan = xyzimScan()) {
            request.step = settings.defaultSubsampling;
            draw3D(*scan, nullptr, request);
        } else if (ScannerScan* scan = scannerScan()) {
            request.cloudsOnly = settings.cloudMode;
            request.step = settings.defaultSubsampling;
            // The view's subsample factor is the drawing step (front and
            // highlight passes draw at 1): the partials are drawn at it, or,
            // without partials, the whole scan as soon as the factor is finer
            // than the overview, which stands for every coarser factor.
            const bool partials = scan->getNumPartials() > 0;
            // Zero or negative factors become 1, since the step later divides the scan's width and
            // height.
            int step = std::max(settings.currentSubsampling, 1);
            // Partials are drawn no coarser than the overview factor, and the limited value is
            // written back to the view: a factor of 12 with an overview factor of 8 becomes 8 for
            // both.
            if (partials && step > scan->getOverviewFactor() && hooks)
                hooks->setCurrentSubsampling(step = scan->getOverviewFactor());
            CartImage* whole = nullptr;
            // The node keeps the cloud between draws, while the draw source below is made anew
            // each time. At a step equal to the overview factor the overview already has the
            // wanted density, so no cloud is made.
            if (!partials && step < scan->getOverviewFactor()) {
                if (!wholeScanPoints)
                    wholeScanPoints = std::make_unique<CartImage>();
                whole = wholeScanPoints.get();
            }
            request.drawOverview = !partials && !whole;
            if (partials || whole)
                request.step = std::min(step, scan->getOverviewFactor());
            ScannerScanDrawSource source(*scan, whole);
            draw3D(source, request);
        }
    }
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Called after the pop, so the base class starts from the caller's matrix and not from one
    // that already holds this node's pose.
    RotVkNode::drawNode(highlight);
}

// Draws a cross one unit wide, red along x and green along y. Only x and y of the scan position
// are used: glVertex2d puts the lines at z = 0.
void ImageNode::drawScanPosition(int)
{
    if (!isVisible)
        return;
    Vector3d p;
    getScanPosition(p);
    glBegin(GL_LINES);
    glColor3f(1.0f, 0.0f, 0.0f);
    glVertex2d(p.x - 0.5, p.y);
    glVertex2d(p.x + 0.5, p.y);
    glColor3f(0.0f, 1.0f, 0.0f);
    glVertex2d(p.x, p.y - 0.5);
    glVertex2d(p.x, p.y + 0.5);
    glColor3f(1.0f, 0.0f, 0.0f);
    glEnd();
}

int ImageNode::viewFromNode(const Vector3d& rotationOffset, const Vector3d& positionOffset)
{
    // The scanner's frame in the world view: the viewpoint's pose after the
    // node's.
    Vector3d rn;
    Vector3d tn;
    decomposeTransform(rotationMatrix, translationMatrix, rn, tn);
    double nodeRotation[9];
    expToMat3(rn, nodeRotation);
    // Stays the identity for a node without a parent, so the node's own rotation then passes
    // through unchanged.
    double viewpointRotation[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    Vector3d tv;
    if (RotVkNode* parent = getParentNode()) {
        Vector3d rv;
        decomposeTransform(parent->getRotationMatrix(), parent->getTranslationMatrix(), rv, tv);
        expToMat3(rv, viewpointRotation);
    }
    // Row-major product of viewpoint rotation and node rotation: a scan direction is turned by the
    // node first, then by the viewpoint.
    double combined[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int m = 0; m < 3; ++m)
                sum += viewpointRotation[i * 3 + m] * nodeRotation[m * 3 + j];
            combined[i * 3 + j] = sum;
        }
    const double* v = viewpointRotation;
    // The node's translation is turned by the viewpoint's rotation before the viewpoint's
    // translation is added. With a viewpoint turned 90 degrees about z and placed at (10, 0, 0), a
    // node at (2, 0, 0) has its scanner at (10, 2, 0).
    const Vector3d origin(v[0] * tn.x + v[1] * tn.y + v[2] * tn.z + tv.x, v[3] * tn.x + v[4] * tn.y + v[5] * tn.z + tv.y,
        v[6] * tn.x + v[7] * tn.y + v[8] * tn.z + tv.z);
    return placeCameraAtPose(view, combined, origin, rotationOffset, positionOffset);
}

// Makes the node current, then turns the 3D view and whichever bubble windows are open towards the
// target. Without a view, not even the bubble windows move.
void ImageNode::moveToTarget(const Target* target)
{
    if (!view)
        return;
    if (rotVkNodeDebug)
        logStream() << "ImageNode::moveToTarget ==> this = " << static_cast<const void*>(this) << std::endl;
    if (!target)
        return;
    const Vector3d position(target->position);
    const int column = static_cast<int>(target->pixelX);
    const int row = static_cast<int>(target->pixelY);
    makeCurrent();

    Vector3d t;
    Vector3d o;
    // The target and the scanner's origin go through the same mapping to level 0, so their
    // difference is the line of sight in that frame.
    pointToLevel(t, position.x, position.y, position.z, 0, false);
    pointToLevel(o, 0.0, 0.0, 0.0, 0, false);
    // For a scanner at (0, 0, 0) and a target at (5, 0, 0), d is (1, 0, 0), side (0, -1, 0) and up
    // (0, 0, 1), which puts the eye at (4, 0, 0).
    const Vector3d d = unit(t - o);
    const Vector3d side = unit(cross(d, Vector3d(0.0, 0.0, 1.0)));
    const Vector3d up = unit(cross(side, d));
    if (SceneViewHooks* hooks = sceneViewHooks(view)) {
        // One model unit in front of the target, looking at it.
        hooks->setGlobalEyePosn(t - d);
        hooks->lookAt(d, up);
        hooks->setViewCentre(t);
        redrawView();
        hooks->redrawHookedPlans();
    }
    // The bubble windows get the position in the scan's own frame and the pixel cut to whole
    // numbers, not the mapped point used for the 3D view.
    if (imageBubbleViewer) {
        imageBubbleViewer->centreOn(position, column, row);
        bringIntoView(imageBubbleViewer);
    }
    if (bubbleViewer) {
        bubbleViewer->setCurrentTarget(target->name);
        bubbleViewer->centreOn(position, column, row);
        bringIntoView(bubbleViewer);
    }
}
