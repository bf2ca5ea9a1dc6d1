// The registration report viewer's reader: any bytes give the tree read so
// far and, when they are no report, the reason; never a crash. Every node it
// makes is numbered in reading order.
#include "FuzzSupport.h"

#include "registration/ReportReader.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace {

int checkNumbering(const std::vector<std::unique_ptr<ReportNode>>& nodes, const ReportNode* parent, int next)
{
    for (const auto& node : nodes) {
        if (node->itemId != next || node->parent != parent) {
            std::fprintf(stderr, "node %d out of order or under the wrong parent\n", node->itemId);
            std::abort();
        }
        next = checkNumbering(node->children, node.get(), next + 1);
    }
    return next;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ReportTree tree;
    if (!readReportTree(buffer, tree, 0.003, false) && tree.problem.isEmpty()) {
        std::fprintf(stderr, "a failed reading gave no reason\n");
        std::abort();
    }
    checkNumbering(tree.roots, nullptr, 0);
    for (const auto& root : tree.roots)
        judgeDisplacement(root->displacement, root->range, tree.tolerance, tree.scaleWithRange);
    return 0;
}
