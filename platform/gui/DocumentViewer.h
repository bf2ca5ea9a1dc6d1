#pragma once
// Opens a document (the user manual) in the viewer the desktop associates
// with its kind, as a separate program the caller neither waits for nor
// watches.

#include <string>

namespace orv::platform {

// True when the desktop accepted the document for showing.
bool openInDesktopViewer(const std::string& path);

// Replaces the desktop by another opener (tests); null restores the desktop.
using DocumentOpener = bool (*)(const std::string& path);
void setDocumentOpener(DocumentOpener opener);
DocumentOpener installedDocumentOpener();

} // namespace orv::platform
