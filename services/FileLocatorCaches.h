#pragma once
// The listing caches of the file locator, kept apart so that the options
// object can empty them without pulling in the locator's dialogs.

#include <map>
#include <string>
#include <vector>

namespace FileLocatorCaches {

using Index = std::multimap<std::string, std::string>;

// "folder/file" as listed -> full path, in listing order.
extern Index folderIndex;
// folderIndex with lower-cased keys; rebuilt when the sizes differ.
extern Index folderIndexNoCase;
// Folder prefixes for which folderIndex has been filled, each with the
// extension whose files were listed ("prefix\next").
extern std::vector<std::string> indexedFolders;
// File name as listed -> full path.
extern Index flatIndex;
// The extensions whose files flatIndex holds.
extern std::vector<std::string> flatIndexedExtensions;
extern Index flatIndexNoCase;

} // namespace FileLocatorCaches
