/*
 * Keeps the one hooks pointer of the program; installing another replaces it without deleting it.
 */
#include "model/entities/ModelWindowHooks.h"

namespace {
ModelWindowHooks* installedWindowHooks = nullptr;
} // namespace

void setModelWindowHooks(ModelWindowHooks* hooks) { installedWindowHooks = hooks; }
ModelWindowHooks* modelWindowHooks() { return installedWindowHooks; }
