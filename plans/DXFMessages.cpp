/*
 * Keeps four process-wide callback slots and passes each text to the slot of the class that sends
 * it. The reader, drawing and entity slots start at a do-nothing function and never hold null, so
 * they are called without a test. The viewer slot may be null and is tested before use.
 */
#include "plans/DXFMessages.h"

#include "math/Trace.h"
#include "services/MessageKind.h"
#include "services/NotAvailable.h"

namespace {

int silent(const char*, int) { return 0; }

DXFMessageHook readerHook = silent;
DXFMessageHook drawingHook = silent;
DXFMessageHook entityHook = silent;
DXFMessageHook viewerHook = nullptr;

DXFMessageHook swapHook(DXFMessageHook& slot, DXFMessageHook hook)
{
    // Read before the overwrite so that the caller can put the old hook back later; for a slot
    // never set this is silent, not null.
    DXFMessageHook old = slot;
    slot = hook ? hook : silent;
    return old;
}

} // namespace

DXFMessageHook setDxfReaderMessageHook(DXFMessageHook hook) { return swapHook(readerHook, hook); }
DXFMessageHook setDxfDrawingMessageHook(DXFMessageHook hook) { return swapHook(drawingHook, hook); }
DXFMessageHook setDxfEntityMessageHook(DXFMessageHook hook) { return swapHook(entityHook, hook); }

void dxfReaderMessage(const std::string& text) { readerHook(text.c_str(), MessageError); }
void dxfDrawingMessage(const std::string& text) { drawingHook(text.c_str(), MessageError); }
void dxfEntityMessage(const std::string& text) { entityHook(text.c_str(), MessageError); }

DXFMessageHook setDxfViewerMessageHook(DXFMessageHook hook)
{
    DXFMessageHook old = viewerHook;
    viewerHook = hook;
    return old;
}

DXFMessageHook dxfViewerMessageHook() { return viewerHook; }

int dxfViewerMessage(const std::string& text, int kind)
{
    // The hook's answer goes back to the caller; without a hook the answer is 0, whatever the
    // kind.
    if (viewerHook)
        return viewerHook(text.c_str(), kind);
    logStream() << text << std::endl;
    reportNotAvailable("setDxfViewerMessageHook");
    return 0;
}
