#include "app/NamedDocumentEntry.h"

NamedDocumentEntry::NamedDocumentEntry(const char* modelName)
    : name(modelName ? modelName : "")
{
}

NamedDocumentEntry::~NamedDocumentEntry()
{
    if (threeDrawMulti_c* multi = view) {
        view = nullptr;
        multi->setDocumentEntry(nullptr);
        delete multi;
    }
}

void NamedDocumentEntry::destroyDocument()
{
    // A modified model is offered for saving first, and stays when that
    // fails; a view in an operation ends it and comes back here.
    if (view && !view->offerToSaveModifiedModel())
        return;
    if (view && view->isBusy()) {
        view->dismiss();
        return;
    }
    delete this;
}
