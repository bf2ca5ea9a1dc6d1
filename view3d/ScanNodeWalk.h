#pragma once
// The walk of the 3D views over the scan nodes of their scene: every scan
// node under every viewpoint of the root, in child order, in both view
// layouts (the fixed nodes before the viewpoints are left out).

#include "model/scenetree/ImageNode.h"

// Calls f (viewpoint, scan node) for each scan node; stops when f answers
// true. Nothing without a root.
template <class F> void visitScanNodes(RotVkNode* root, F f)
{
    if (!root)
        return;
    for (RotVkNode* viewpoint : root->getViewpoints(ViewpointSet::All))
        for (int i = 0; i < viewpoint->getNumChildren(); ++i)
            if (auto* node = dynamic_cast<ImageNode*>(viewpoint->getChildNode(i)))
                if (f(viewpoint, node))
                    return;
}
