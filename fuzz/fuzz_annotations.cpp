// Annotation files (".ano", shared between users): the store opens the file
// under its lock and reads every block, reads it again merging into what it
// holds, and writes what it read as the file text. The same blocks as a
// model report keeps them for an annotation database that could not be
// reached: a store takes them back and writes them as it keeps them. And
// the lock file of a model report (".olk"), which names the program that
// has the report open.

#include "FuzzSupport.h"

#include "annotations/AnnotationStore.h"
#include "services/DocumentLock.h"

#include <cstdio>
#include <sstream>

namespace {

int quietAnnotationMessage(const char*, int) { return 1; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    setAnnotationMessageFunction(quietAnnotationMessage);
    // The reader says on standard output what it found odd.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    parseDocumentLockText(std::string(reinterpret_cast<const char*>(data), size)).description();
    const std::string path = fuzz::writeInput(data, size, "model.ano");
    {
        AnnotationStore store(nullptr);
        if (store.openFile(path) == 7) {
            store.reload(true);
            std::ostringstream text;
            store.writeTo(text);
        }
    }
    {
        AnnotationStore store(nullptr);
        store.takeKeptAnnotations(std::string(reinterpret_cast<const char*>(data), size));
        store.keptAnnotationsText();
    }
    fuzz::clearFolder();
    return 0;
}
