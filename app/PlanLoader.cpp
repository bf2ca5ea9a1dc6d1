// DXF plans opened from the File menu: each in a stand-alone plan window of
// its own document, which destroys the window when it goes.
#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"

#include "math/Trace.h"
#include "plans/DXFSingle.h"
#include "services/GuiUtilities.h"
#include "services/Messages.h"

#include <new>

DocumentEntry* OrvFunctionality::readInDxf(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    if (mainWindowDebug)
        logStream() << "OrvFunctionality::readInDxf" << name << std::endl;
    auto* entry = new (std::nothrow) DocumentEntry;
    if (!entry) {
        reportOutOfMemory();
        return nullptr;
    }
    DXFSingle* plan = createStandaloneDXF(getWorkspaceBackground(), name.c_str(), [entry] { entry->destroyDocument(); });
    if (!plan) {
        delete entry;
        return nullptr;
    }
    entry->plan = plan;
    entry->setFileName(name.c_str());
    entry->entryType = 108;
    documents.addTail(entry);
    return entry;
}
