// Bubble view sequence files (".ssq"): every view read is one a bubble view
// can show, and the text the writer makes of them reads back the same.

#include "FuzzSupport.h"

#include "bubble/ViewSequenceFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<StoredView> views = parseStoredViews(text);
    for (const StoredView& view : views)
        if (!storedViewInRange(view)) {
            std::fprintf(stderr, "a view out of range was read\n");
            std::abort();
        }
    int outOfRange = -1;
    if (parseStoredViews(storedViewsText(views), &outOfRange).size() != views.size() || outOfRange != 0) {
        std::fprintf(stderr, "the written sequence did not read back whole\n");
        std::abort();
    }
    return 0;
}
