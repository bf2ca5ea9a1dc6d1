#pragma once
// A registered model opened from a model report: the model's name (the
// report's file name) and its multi-model view. The command object keeps one
// entry per open model in its models list.
//
// The entry owns the view. Deleting the entry deletes the view; the user
// dismissing the view destroys the entry through destroyDocument, after the
// question about a modified model. While an operation runs a nested loop
// with the view, the view ends it first and the entry goes once it has
// returned.

#include "math/List.h"
#include "view3d/ThreeDrawMulti.h"

#include <string>

class ComponentsBrowserPage;
class ThreeDEntity;

class NamedDocumentEntry : public MyNode, public MultiModelDocument {
public:
    explicit NamedDocumentEntry(const char* modelName);
    ~NamedDocumentEntry() override;
    NamedDocumentEntry(const NamedDocumentEntry&) = delete;
    NamedDocumentEntry& operator=(const NamedDocumentEntry&) = delete;

    const std::string& getName() const { return name; }

    // ---- MultiModelDocument ----
    std::string getDocumentName() const override { return name; }
    void destroyDocument() override;

    std::string name;
    threeDrawMulti_c* view = nullptr;
    int state = 0;
};

// What the components browser asks of the open models when its current
// page changes: the border colour index of the view whose model page it is
// (-1 when none), and the workspace scrolled to that view (raised first with
// raise); -1.
int modelColourForPage(ComponentsBrowserPage* page);
int showModelForPage(ComponentsBrowserPage* page, bool raise);
// With exactly one model open: the callback on every top-level object of
// its scene tree, or its name; false (nothing done) with none or several.
bool applyToSingleModel(void (*callback)(ThreeDEntity*));
bool singleModelName(std::string& name);
