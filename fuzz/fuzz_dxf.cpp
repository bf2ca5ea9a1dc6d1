// DXF plans: the reader over any bytes, then every entity plotted (without
// a GL context the GL calls do nothing, the plot code still runs).
#include "FuzzSupport.h"

#include "plans/DXFBlock.h"
#include "plans/DXFCharsSet.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFReader.h"
#include "plans/DXFViewerCore.h"

namespace {

DXFReader* reader = nullptr;

void plotAll(const List<DXFEntity>& entities)
{
    ListNode<DXFEntity>* n = entities.head;
    for (int i = 0; i < entities.count; ++i, n = n->next)
        n->item->plot();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    reader = new DXFReader();
    if (reader->getCharsSet()->parseCharsSet() != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::writeInput(data, size, "plan.dxf");
    {
        DXFViewerCore viewer;
        DXFDrawing drawing(path, 1.0f);
        drawing.setViewer(&viewer);
        reader->setViewer(&viewer);
        reader->setDrawing(&drawing);
        if (reader->openFile(&drawing) == 0 && reader->readFile(size > 0 && (data[0] & 1)) == 0) {
            drawing.makeGLList(viewer.allocateListId());
            ListNode<DXFBlock>* b = drawing.getBlocks().head;
            for (int i = 0; i < drawing.getBlocks().count; ++i, b = b->next)
                plotAll(b->item->entities);
        }
        reader->closeFile();
    }
    fuzz::clearFolder();
    return 0;
}
