/*
 * Holds the installed hooks pointer and converts poses and scan names to and from stored form. A
 * pose is stored as the transpose of makeTransform's matrix. A relative scan name is joined to its
 * folder by a mark, at which the pair is split again.
 */
#include "model/scenetree/ModelDatabaseHooks.h"

#include "math/MatFunctions.h"
#include "platform/Paths.h"
#include "services/FileLocator.h"

namespace {

ModelDatabaseHooks* installedModelDatabaseHooks = nullptr;

} // namespace

void setModelDatabaseHooks(ModelDatabaseHooks* hooks) { installedModelDatabaseHooks = hooks; }
ModelDatabaseHooks* modelDatabaseHooks() { return installedModelDatabaseHooks; }

ModelDbMatrix modelDbMatrixOfPose(const Vector3d& rotation, const Vector3d& position)
{
    double column[16];
    makeTransform(rotation, position, column);
    ModelDbMatrix stored;
    matTranspose(4, 4, column, stored.m);
    return stored;
}

void poseOfModelDbMatrix(const ModelDbMatrix& matrix, Vector3d& rotation, Vector3d& position)
{
    double column[16];
    // Undoes the transpose made by modelDbMatrixOfPose.
    matTranspose(4, 4, matrix.m, column);
    splitTransform(column, rotation, position);
}

namespace {
const char* const relativeNameMark = "/./";
} // namespace

std::string modelDbScanPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || name.empty() || !isAbsoluteFileName(folder) || isAbsoluteFileName(name))
        return name;
    std::string relative = orv::platform::toForwardSlashes(name);
    // A "./" left here would come back as part of the name after the split.
    while (relative.compare(0, 2, "./") == 0)
        relative.erase(0, 2);
    // Folder "C:/scans" and name ".\a\b" give "C:/scans/./a/b".
    return orv::platform::withoutTrailingSeparator(orv::platform::toForwardSlashes(folder)) + relativeNameMark
        + relative;
}

void splitModelDbScanPath(const std::string& stored, std::string& name, std::string& folder)
{
    name = stored;
    folder.clear();
    const std::size_t mark = stored.find(relativeNameMark);
    // Anything not joined this way stays whole as the name, with an empty folder.
    if (mark == std::string::npos || !isAbsoluteFileName(stored) || mark + 3 >= stored.size())
        return;
    // With the mark at 0, substr would give an empty folder instead of the root.
    folder = mark == 0 ? std::string("/") : stored.substr(0, mark);
    name = orv::platform::toBackslashes(stored.substr(mark + 3));
}
