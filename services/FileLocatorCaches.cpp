/*
 * Defines the file locator's listing caches and empties them together, so later searches list the
 * directories afresh.
 */
#include "services/FileLocatorCaches.h"

#include "services/FileLocator.h"

namespace FileLocatorCaches {

Index folderIndex;
Index folderIndexNoCase;
std::vector<std::string> indexedFolders;
Index flatIndex;
Index flatIndexNoCase;
std::vector<std::string> flatIndexedExtensions;

} // namespace FileLocatorCaches

void clearFileLocatorCaches()
{
    using namespace FileLocatorCaches;
    folderIndex.clear();
    // Rebuilt only when sizes differ: a stale copy of equal size would stay in use.
    folderIndexNoCase.clear();
    indexedFolders.clear();
    flatIndex.clear();
    flatIndexNoCase.clear();
    flatIndexedExtensions.clear();
}
