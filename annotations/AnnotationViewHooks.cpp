#include "annotations/AnnotationViewHooks.h"

namespace {
AnnotationViewHooks* installedHooks = nullptr;
}

void setAnnotationViewHooks(AnnotationViewHooks* hooks) { installedHooks = hooks; }

AnnotationViewHooks* annotationViewHooks() { return installedHooks; }
