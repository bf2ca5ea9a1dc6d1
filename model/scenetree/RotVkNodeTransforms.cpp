// Frame changes between scene-tree nodes, the world and the view's eye.
#include "model/scenetree/RotVkNode.h"

#include "math/MatFunctions.h"
#include "math/Matrix.h"
#include "math/Numerical.h"
#include "math/Trace.h"
#include "model/scenetree/SceneViewHooks.h"

#include <iterator>
#include <vector>

namespace {
// m = m x a (4x4 row-major).
void postMultiply(double* m, const double* a)
{
    double product[16];
    matMul(4, 4, 4, m, a, product);
    matCopy(16, product, m);
}

// m = m x translation x rotation: one pose pair appended for row vectors.
void appendPose(double* m, const double* rotation, const double* translation, bool withoutTranslation)
{
    if (!withoutTranslation)
        postMultiply(m, translation);
    postMultiply(m, rotation);
}

// (x, y, z, 1) x m, divided through by the fourth component.
Vector3d applyRow(const double* m, double x, double y, double z)
{
    double q[4];
    for (int c = 0; c < 4; ++c)
        q[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return Vector3d(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
}
} // namespace

double* RotVkNode::getTransfToLevel(double* out, int level, bool withoutTranslation) const
{
    double m[16];
    matIdentity(4, 4, m);
    for (const RotVkNode* n = this; n && n->niveau >= level; n = n->getParentNode())
        appendPose(m, n->rotationMatrix, n->translationMatrix, withoutTranslation);
    if (level < 0) {
        // Into the eye coordinates: the camera's pair comes last. A view
        // without a camera (or no view) leaves the points where they are.
        double cameraRotation[16];
        double cameraTranslation[16];
        SceneViewHooks* hooks = sceneViewHooks(view);
        if (view && hooks && hooks->getCameraMatrices(cameraRotation, cameraTranslation))
            appendPose(m, cameraRotation, cameraTranslation, withoutTranslation);
    }
    matCopy(16, m, out);
    return out;
}

Matrix& RotVkNode::getCombinedRT(Matrix& out, int level, bool withoutTranslation) const
{
    // The ancestor at level L keeps its own pose out, so the row-vector
    // chain stops one level lower; below 0 both run up to the camera. The
    // column convention is the transpose of the row-vector one.
    double m[16];
    getTransfToLevel(m, level < 0 ? level : level + 1, withoutTranslation);
    double column[16];
    matTranspose(4, 4, m, column);
    out.resize(4, 4, 0.0);
    out.setData(column);
    return out;
}

Vector3d& RotVkNode::transformPointToNode(
    Vector3d& out, const RotVkNode* other, const Vector3d& point, int level) const
{
    if (!other || other == this) {
        out = point;
        return out;
    }
    const RotVkNode* ancestor = commonAncestor(this, other);
    int l = ancestor ? ancestor->niveau : 1;
    if (level != -2)
        l = level;
    Matrix toThis;
    if (l == -1) {
        toThis.resize(4, 4, 0.0);
        toThis.setid();
    } else {
        getCombinedRT(toThis, l, false);
    }
    Matrix fromOther;
    other->getCombinedRT(fromOther, l, false);
    const double p[4] = { point.x, point.y, point.z, 1.0 };
    const Matrix r = Matrix::invHMatrix(toThis) * fromOther * Matrix(4, 1, p);
    out = Vector3d(r[0], r[1], r[2]);
    return out;
}

Vector3d& RotVkNode::pointToLevel(
    Vector3d& out, double x, double y, double z, int level, bool withoutTranslation) const
{
    double m[16];
    getTransfToLevel(m, level, withoutTranslation);
    out = applyRow(m, x, y, z);
    return out;
}

Vector3d& RotVkNode::pointFromLevel(
    Vector3d& out, double x, double y, double z, int level, bool withoutTranslation) const
{
    double m[16];
    getTransfToLevel(m, level, withoutTranslation);
    double inverse[16];
    if (!minv(4, m, inverse)) {
        // Poses are rigid, so this only happens with a broken camera.
        writeTrace("RotVkNode::pointFromLevel", "transform is singular");
        out = Vector3d(x, y, z);
        return out;
    }
    out = applyRow(inverse, x, y, z);
    return out;
}

Vector3d& RotVkNode::getScanPosition(Vector3d& out) const
{
    if (!isVisible) {
        out = Vector3d();
        return out;
    }
    double m[16];
    getTransfToLevel(m, 0, false);
    out = Vector3d(m[12], m[13], m[14]);
    return out;
}

namespace {
std::vector<const RotVkNode*> rootPath(const RotVkNode* node)
{
    std::vector<const RotVkNode*> path;
    for (; node; node = node->getParentNode())
        path.insert(path.begin(), node);
    return path;
}

// Keeps the lower-level of best and candidate (best on ties); null (nodes of
// different trees) wins, since nothing is common to all of them then.
bool lowerAncestor(const RotVkNode*& best, const RotVkNode* candidate, bool first)
{
    if (!candidate) {
        best = nullptr;
        return false;
    }
    if (first || candidate->getLevel() < best->getLevel())
        best = candidate;
    return true;
}
} // namespace

const RotVkNode* RotVkNode::commonAncestor(const RotVkNode* a, const RotVkNode* b)
{
    if (!a || !b)
        return nullptr;
    const std::vector<const RotVkNode*> pa = rootPath(a);
    const std::vector<const RotVkNode*> pb = rootPath(b);
    const RotVkNode* common = nullptr;
    for (std::size_t i = 0; i < pa.size() && i < pb.size() && pa[i] == pb[i]; ++i)
        common = pa[i];
    return common;
}

const RotVkNode* commonAncestorOfNodes(const RotVkNode* const* nodes, int count)
{
    if (!nodes || count <= 0)
        return nullptr;
    if (count == 1)
        return nodes[0];
    const RotVkNode* best = nullptr;
    for (int i = 1; i < count; ++i)
        if (!lowerAncestor(best, RotVkNode::commonAncestor(nodes[0], nodes[i]), i == 1))
            return nullptr;
    return best;
}

const RotVkNode* lowestCommonAncestorOfSet(const std::set<RotVkNode*>& nodes)
{
    if (nodes.empty())
        return nullptr;
    if (nodes.size() == 1)
        return *nodes.begin();
    const RotVkNode* best = nullptr;
    auto previous = nodes.begin();
    bool first = true;
    for (auto it = std::next(previous); it != nodes.end(); previous = it, ++it, first = false)
        if (!lowerAncestor(best, RotVkNode::commonAncestor(*previous, *it), first))
            return nullptr;
    return best;
}
