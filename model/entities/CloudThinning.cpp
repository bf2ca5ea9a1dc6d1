/*
 * Thins a cloud by laying a grid over the points of each mask and keeping the first point met in
 * each occupied cell. thinByCell does the selection and returns indices; thinCloudPoints clones
 * the cloud, rewrites the clone's masks from those indices and puts the clone beside the source.
 * The source's own masks are not rewritten; it is only hidden.
 */
#include "model/entities/CloudThinning.h"

#include "math/VoxelGrid.h"
#include "model/entities/CloudObject.h"
#include "model/entities/CloudRecord.h"
#include "model/scenetree/RotVkNode.h"
#include "scanimage/CloudMask.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <unordered_map>
#include <utility>

std::vector<int> thinByCell(const std::vector<Vector3f>& points, double spacing)
{
    std::vector<int> kept;
    // Written as a negated comparison so that a NaN spacing is refused along with zero and
    // negative ones.
    if (points.empty() || !(spacing > 0.0))
        return kept;
    Vector3f lower = points.front();
    Vector3f upper = points.front();
    // Summed in double, as a float total would lose digits over many points.
    double sum[3] = { 0, 0, 0 };
    for (const Vector3f& p : points) {
        lower = Vector3f(std::min(lower.x, p.x), std::min(lower.y, p.y), std::min(lower.z, p.z));
        upper = Vector3f(std::max(upper.x, p.x), std::max(upper.y, p.y), std::max(upper.z, p.z));
        sum[0] += p.x;
        sum[1] += p.y;
        sum[2] += p.z;
    }
    const double n = static_cast<double>(points.size());
    const Vector3f centroid(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
    VoxelGrid grid;
    grid.define(centroid, lower, upper, spacing);
    if (grid.cellCount <= 0)
        return kept;
    const long long nx = grid.nx;
    const long long ny = grid.ny;
    // Numbers the cells with x running fastest, then y, then z. With nx 10 and ny 5, cell (3, 2,
    // 1) gets 1 * 50 + 2 * 10 + 3 = 73.
    const auto cellKey = [&grid, spacing, nx, ny](const Vector3f& p) {
        const long long x = static_cast<long long>((p.x - grid.lower.x) / spacing);
        const long long y = static_cast<long long>((p.y - grid.lower.y) / spacing);
        const long long z = static_cast<long long>((p.z - grid.lower.z) / spacing);
        return z * nx * ny + y * nx + x;
    };
    // A grid not much larger than the cloud is walked as an array of cells;
    // a sparse one keeps only its occupied cells, sorted afterwards.
    const long long denseLimit = std::max<long long>(4LL * static_cast<long long>(points.size()), 1LL << 20);
    // The limit is four cells per point but at least 1048576: 1000 points still allow 1048576
    // cells, a million points allow 4000000. This keeps the array's memory in proportion to the
    // cloud.
    if (grid.cellCount <= denseLimit) {
        std::vector<int> first(static_cast<std::size_t>(grid.cellCount), -1);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const long long key = cellKey(points[i]);
            // The test for -1 lets the first point of a cell win; a key outside the array is
            // dropped before it can index it.
            if (key >= 0 && key < grid.cellCount && first[static_cast<std::size_t>(key)] < 0)
                first[static_cast<std::size_t>(key)] = static_cast<int>(i);
        }
        for (int index : first)
            if (index >= 0)
                kept.push_back(index);
        return kept;
    }
    std::unordered_map<long long, int> firstOfCell;
    firstOfCell.reserve(points.size() / 4 + 16);
    // emplace leaves an existing entry alone, so here too the first point of a cell stays.
    for (std::size_t i = 0; i < points.size(); ++i)
        firstOfCell.emplace(cellKey(points[i]), static_cast<int>(i));
    std::vector<std::pair<long long, int>> cells(firstOfCell.begin(), firstOfCell.end());
    // The map has no defined order; sorting by key gives the same ascending cell order as the
    // array walk above.
    std::sort(cells.begin(), cells.end());
    kept.reserve(cells.size());
    for (const auto& cell : cells)
        kept.push_back(cell.second);
    return kept;
}

CloudObject* thinCloudPoints(CloudObject& source, float spacing, long long* pointsIn, long long* pointsOut)
{
    if (!(spacing > 0.0f))
        return nullptr;
    RotVkNode* node = source.getHostNode();
    ThreeDEntity* parent = source.getParent();
    // The last argument is 0, so sub-clouds are not cloned with it.
    auto* copy = static_cast<CloudObject*>(source.clone(node, parent, 0));
    long long in = 0;
    long long out = 0;
    for (ListNode<CloudRecord>* n = copy->getClouds().head; n; n = n->next) {
        CloudMask* mask = n->item->getMask();
        if (!mask)
            continue;
        // The pixels are collected before the mask is cleared, because the mask is what selects
        // them.
        const MaskPixels pixels = cloudMaskPixels(*mask);
        const std::vector<int> kept = thinByCell(pixels.points, spacing);
        in += static_cast<long long>(pixels.points.size());
        // A mask without readable points adds nothing to either total, although it stays in the
        // copy.
        out += static_cast<long long>(kept.size());
        // A mask whose points could not be read keeps its pixels.
        if (pixels.points.empty())
            continue;
        // The kept pixels are written as a plain selection, so the old pixels go and an inversion
        // taken over from the source is switched off before the first add.
        mask->clear();
        mask->inverted = false;
        for (int k : kept)
            mask->add(pixels.pixels[static_cast<std::size_t>(k)].first, pixels.pixels[static_cast<std::size_t>(k)].second);
        mask->changed = true;
    }
    std::cout << "Points in " << in << " Points out " << out << std::endl;
    if (pointsIn)
        *pointsIn = in;
    if (pointsOut)
        *pointsOut = out;
    source.setVisible(0);
    copy->setCloudName(source.getCloudName() + "_thinned");
    // The parent link and the list must agree: a copy under a parent goes into that parent's
    // children, a top-level one into the node's object list.
    copy->setParent(parent);
    if (parent)
        parent->getChildList().addTail(copy);
    else if (node)
        node->getObjectList().addTail(copy);
    copy->setVisible(1);
    // Summed only now, after the masks were thinned, so the total is that of the kept pixels.
    copy->sumPointCounts();
    copy->setHostNode(node);
    return copy;
}
