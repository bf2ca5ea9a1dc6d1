/*
 * Holds the one installed model database hook and converts between the scene tree's values and the
 * plain rows a database layer stores. Targets, poses and file names each have a pair of
 * conversions, one towards the row and one back. File names carry the most logic: modelDbFilePath
 * reduces a path to its recorded name and hands relative ones to modelDbScanPath, whose marked
 * form splitModelDbScanPath takes apart again.
 */
#include "model/report/ModelDatabaseHooks.h"

#include "math/MatFunctions.h"
#include "platform/Paths.h"
#include "services/FileLocator.h"
#include "targets/Target.h"

namespace {

ModelDatabaseHooks* installedModelDatabaseHooks = nullptr;

} // namespace

void setModelDatabaseHooks(ModelDatabaseHooks* hooks) { installedModelDatabaseHooks = hooks; }
ModelDatabaseHooks* modelDatabaseHooks() { return installedModelDatabaseHooks; }

ModelDbTarget modelDbTargetOf(const Target& target, const Vector3d& position, const Vector3f& discrepancy)
{
    ModelDbTarget row;
    row.name = target.name;
    row.position = position;
    row.localPosition = target.position;
    row.discrepancy = discrepancy;
    row.pixelX = target.pixelX;
    row.pixelY = target.pixelY;
    row.elevation = target.elevation;
    row.azimuth = target.azimuth;
    row.hasOrientation = target.hasOrientation;
    row.orientation = target.orientation;
    row.targetType = target.targetType;
    row.used = target.useForRegistration;
    return row;
}

Target targetOfModelDbRow(const ModelDbTarget& row)
{
    // The row's model position and discrepancy are not carried over: a target holds its position
    // in the scan's own frame.
    Target target;
    target.name = row.name;
    target.position = row.localPosition;
    target.pixelX = row.pixelX;
    target.pixelY = row.pixelY;
    target.elevation = row.elevation;
    target.azimuth = row.azimuth;
    target.hasOrientation = row.hasOrientation;
    target.orientation = row.orientation;
    target.targetType = row.targetType;
    // Must follow the targetType assignment, as the entity type is derived from it; the target's
    // default entity type is passed along as the second argument.
    target.entityType = Target::entityTypeForTargetType(target.targetType, target.entityType);
    target.useForRegistration = row.used;
    return target;
}

ModelDbMatrix modelDbMatrixOfPose(const Vector3d& rotation, const Vector3d& position)
{
    double column[16];
    makeTransform(rotation, position, column);
    ModelDbMatrix stored;
    // makeTransform's matrix is the transpose of the stored order, which has the translation in
    // the last row; poseOfModelDbMatrix transposes back before splitting.
    matTranspose(4, 4, column, stored.m);
    return stored;
}

void poseOfModelDbMatrix(const ModelDbMatrix& matrix, Vector3d& rotation, Vector3d& position)
{
    double column[16];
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
    // Leading "./" parts go first, so "./s1.qjc" counts as a bare name below and gets no mark.
    while (relative.compare(0, 2, "./") == 0)
        relative.erase(0, 2);
    // A bare file name needs no mark: the path's last part is the name.
    const std::string base = orv::platform::withoutTrailingSeparator(orv::platform::toForwardSlashes(folder));
    if (relative.find('/') == std::string::npos)
        return (base.empty() || base.back() == '/' ? base : base + "/") + relative;
    return base + relativeNameMark + relative;
}

std::string modelDbFilePath(const std::string& folder, const std::string& path)
{
    if (path.empty() || !isAbsoluteFileName(path))
        return path;
    const std::string recorded = documentFileName(folder, path);
    return isAbsoluteFileName(recorded) ? orv::platform::toForwardSlashes(recorded) : modelDbScanPath(folder, recorded);
}

void splitModelDbScanPath(const std::string& stored, std::string& name, std::string& folder)
{
    name = stored;
    folder.clear();
    if (!isAbsoluteFileName(stored))
        return;
    const std::size_t mark = stored.find(relativeNameMark);
    // Something must follow the three characters of the mark. In "/site/./scans/s1.qjc" the mark
    // is at 5, so the folder is "/site" and the name, from 8 on, becomes "scans\s1.qjc".
    if (mark != std::string::npos && mark + 3 < stored.size()) {
        folder = mark == 0 ? std::string("/") : stored.substr(0, mark);
        name = orv::platform::toBackslashes(stored.substr(mark + 3));
        return;
    }
    // A full path: its file name, from its folder.
    const std::string path = orv::platform::toForwardSlashes(stored);
    const std::size_t slash = path.find_last_of('/');
    // A path ending in a slash has no file name to split off, so the whole text stays the name and
    // the folder stays empty.
    if (slash == std::string::npos || slash + 1 >= path.size())
        return;
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
}
