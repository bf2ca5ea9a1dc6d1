/*
 * Sends a path to the opener held in one shared pointer, or to Qt's desktop services while that
 * pointer is null.
 */
#include "platform/gui/DocumentViewer.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace orv::platform {

namespace {

    DocumentOpener documentOpener = nullptr;

} // namespace

bool openInDesktopViewer(const std::string& path)
{
    if (documentOpener)
        return documentOpener(path);
    // decodeName turns the path's bytes into Qt's text by the file name encoding.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

void setDocumentOpener(DocumentOpener opener) { documentOpener = opener; }
DocumentOpener installedDocumentOpener() { return documentOpener; }

} // namespace orv::platform
