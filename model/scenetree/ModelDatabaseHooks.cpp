#include "model/scenetree/ModelDatabaseHooks.h"

#include "math/MatFunctions.h"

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
    matTranspose(4, 4, matrix.m, column);
    splitTransform(column, rotation, position);
}
