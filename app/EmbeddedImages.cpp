/*
 * Looks up compiled-in pictures by exact name, reading each from the Qt resources on first use and
 * answering later requests from a cache.
 */
#include "app/EmbeddedImages.h"

#include <QFile>
#include <QString>

#include <map>
#include <memory>
#include <string>

const char* const embeddedImageNames[] = {
    "ORV_ViewerLite_splash.png",
    "Survey Blue 12 n p.png",
    "Survey Red 12 n p.png",
    "logo.png",
    "logoSmall.png",
    nullptr,
};

namespace {

// Filled lazily on the first lookup and kept for the run.
std::unique_ptr<std::map<std::string, QByteArray>> imageCache;

bool inTable(const char* name)
{
    for (const char* const* entry = embeddedImageNames; *entry; ++entry)
        if (std::string(*entry) == name)
            return true;
    return false;
}

} // namespace

const QByteArray& embeddedImageBytes(const char* name)
{
    static const QByteArray empty;
    if (!name)
        return empty;
    if (!imageCache)
        imageCache = std::make_unique<std::map<std::string, QByteArray>>();
    const auto found = imageCache->find(name);
    if (found != imageCache->end())
        return found->second;
    // The table decides: a resource not listed there is not opened here.
    if (!inTable(name))
        return empty;
    QFile file(QStringLiteral(":/orvNT/images/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return empty;
    // Map entries stay put as others are added, so the returned reference holds; a failed open
    // caches nothing and is tried again.
    return (*imageCache)[name] = file.readAll();
}
