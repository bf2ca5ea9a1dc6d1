// DXF plans: the line source against a plain split of the same bytes, then
// the reader over them and every entity plotted (without a GL context the
// GL calls do nothing, the plot code still runs).
#include "FuzzSupport.h"

#include "plans/DXFBlock.h"
#include "plans/DXFCharsSet.h"
#include "plans/DXFDrawing.h"
#include "plans/DXFLineSource.h"
#include "plans/DXFReader.h"
#include "plans/DXFViewerCore.h"

#include <string_view>
#include <vector>

namespace {

DXFReader* reader = nullptr;

// The lines of the bytes as the line source must give them: split at LF,
// a CR before it dropped, the last line without a line end kept. Lines are
// taken one at a time and, every third time, two at once.
void checkLines(const std::string& path, const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> expected;
    std::size_t at = 0;
    for (std::size_t lf; (lf = bytes.find('\n', at)) != std::string_view::npos; at = lf + 1)
        expected.push_back(bytes.substr(at, lf - at));
    const std::size_t terminated = expected.size();
    if (at < size)
        expected.push_back(bytes.substr(at));
    for (std::string_view& line : expected)
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

    DXFLineSource source;
    if (!source.open(path))
        std::abort();
    std::size_t next = 0;
    for (int k = 0;; ++k) {
        std::string_view first;
        std::string_view second;
        if (k % 3 == 2 && source.readTwoIndexed(first, second)) {
            if (next + 1 >= terminated || first != expected[next] || second != expected[next + 1])
                std::abort();
            next += 2;
            continue;
        }
        const DXFLineSource::Status status = source.readLine(first);
        if (status == DXFLineSource::NoLine) {
            if (next != expected.size())
                std::abort();
            return;
        }
        // No input of a fuzz run holds a line of a megabyte.
        if (status == DXFLineSource::TooLong || next >= expected.size() || first != expected[next]
            || (status == DXFLineSource::Terminated) != (next < terminated))
            std::abort();
        ++next;
    }
}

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
    checkLines(path, data, size);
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
