#include "scanimage/MappedStorage.h"

#include "math/Strings.h"
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>
#include <iostream>
#include <memory>
#include <vector>

using orv::platform::MappedFile;

std::map<std::string, MappingHandle> readWriteMappings;
std::map<std::string, MappingHandle> readOnlyMappings;
std::map<MappingHandle, int> readWriteHandleUses;
std::map<MappingHandle, int> readOnlyHandleUses;
std::map<void*, MappedViewRecord> mappedViews;
int mappedViewCount = 0;

namespace {

void reportMappingProblem(const char* text) { std::cerr << text << std::endl; }

// Gives back one use of a mapping; the last use closes it and forgets the
// name that led to it.
void releaseUse(MappingHandle handle, bool writable, const std::string& name)
{
    auto& uses = writable ? readWriteHandleUses : readOnlyHandleUses;
    auto& names = writable ? readWriteMappings : readOnlyMappings;
    auto use = uses.find(handle);
    if (use == uses.end()) {
        std::cout << "OOOOOOOOOOOOOOOOOOOOOOps" << std::endl;
        return;
    }
    if (use->second > 1) {
        --use->second;
        return;
    }
    uses.erase(use);
    auto named = names.find(name);
    // Only the name of this mapping: another mapping of the same file that
    // is still in use stays shareable.
    if (named != names.end() && named->second == handle)
        names.erase(named);
    delete handle;
}

} // namespace

void* mapFileView(const char* fileName, int offset, int size, bool create, bool readOnly)
{
    const std::string name = fileName ? fileName : "";
    auto file = std::make_unique<MappedFile>();
    if (readOnly) {
        // A failure shows in the mapping step.
        file->open(name, false, false);
    } else if (!file->open(name, true, true)) {
        reportMappingProblem(scanStrings::formatMessage(
            "CreateFile Error = %d %s\nPlease ensure you have permissions to write to this file", file->lastErrorCode(),
            name.c_str()));
        return nullptr;
    }

    auto& names = readOnly ? readOnlyMappings : readWriteMappings;
    auto& uses = readOnly ? readOnlyHandleUses : readWriteHandleUses;
    MappingHandle handle = nullptr;
    auto mappingFailed = [&](int code) {
        reportMappingProblem(scanStrings::formatMessage("CreateFileMapping Error = %d", code));
        return nullptr;
    };
    if (create) {
        // The file grows to offset + size with its blocks allocated now, so
        // that a full disk fails here rather than in a later write.
        if (offset < 0 || size < 0 || !file->reserve(static_cast<long long>(offset) + size))
            return mappingFailed(file->lastErrorCode());
        handle = file.release();
        names.emplace(name, handle);
        uses[handle] = 1;
    } else {
        auto named = names.find(name);
        if (named != names.end()) {
            handle = named->second;
            auto use = uses.find(handle);
            if (use == uses.end()) {
                std::cout << "OOOOOOOOOOOOOOOOOOOOOOps" << std::endl;
                uses[handle] = 1;
            } else {
                ++use->second;
            }
        } else {
            if (!file->isOpen() || file->size() <= 0)
                return mappingFailed(file->isOpen() ? EINVAL : file->lastErrorCode());
            handle = file.release();
            names[name] = handle;
            uses[handle] = 1;
        }
    }

    void* base = handle->map(offset, size, !readOnly);
    if (!base) {
        reportMappingProblem(scanStrings::formatMessage(
            "MapViewOfFile Error = %d, %s ,Off %d , Size %d", handle->lastErrorCode(), name.c_str(), offset, size));
        releaseUse(handle, !readOnly, name);
        return nullptr;
    }
    mappedViews[base] = MappedViewRecord { handle, handle->lastMappedLength(), !readOnly };
    ++mappedViewCount;
    return base;
}

void unmapFileView(const char* fileName, void* base, int)
{
    if (!base)
        return;
    auto view = mappedViews.find(base);
    if (view == mappedViews.end()) {
        // Unmapping an address we did not map could tear down memory that
        // belongs to something else: leave it alone.
        std::cout << "oops" << std::endl;
        return;
    }
    const MappedViewRecord record = view->second;
    MappedFile::unmap(base, record.size);
    mappedViews.erase(view);
    --mappedViewCount;
    releaseUse(record.handle, record.writable, fileName ? fileName : "");
}

namespace {

// A shared map and its view, kept until removeSharedMaps or the end of
// the process.
struct SharedMap {
    std::unique_ptr<MappedFile> file;
    void* view = nullptr;
};

std::vector<SharedMap>& sharedMapFiles()
{
    static std::vector<SharedMap> files;
    return files;
}

} // namespace

std::string sharedMapFolder()
{
    std::string problem;
    std::string folder = orv::platform::privateTemporaryFolder(&problem);
    if (folder.empty())
        reportMappingProblem(("No folder for the CAD link's shared maps: " + problem).c_str());
    // Without the separator it ends in: the maps' names are joined to it.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void removeSharedMaps()
{
    for (SharedMap& map : sharedMapFiles()) {
        MappedFile::unmap(map.view, sharedMapSize);
        const std::string path = map.file->path();
        map.file->close();
        ::unlink(path.c_str());
    }
    sharedMapFiles().clear();
}

int* createSharedMap(const char* fileName, const char* mappingName)
{
    auto file = std::make_unique<MappedFile>();
    const std::string name = fileName ? fileName : "";
    // Made anew as a file of this user alone: whatever has the name now (an
    // earlier run's map, or a link someone planted to have another file cut
    // and zeroed) is unlinked, never opened, and a name that comes back
    // before the file is made fails the creation.
    if (!name.empty())
        ::unlink(name.c_str());
    if (!file->createPrivate(name)) {
        reportMappingProblem(scanStrings::formatMessage(
            "CreateFile Error = %d %s\nPlease ensure you have permissions to write to this file", file->lastErrorCode(),
            name.c_str()));
        return nullptr;
    }
    // Every block reserved: a view of a file that the disk could not fill
    // would kill the process at the first write.
    if (!file->reserve(sharedMapSize)) {
        reportMappingProblem(scanStrings::formatMessage(
            "CreateFileMapping Error = %d (%s)", file->lastErrorCode(), mappingName ? mappingName : ""));
        ::unlink(name.c_str());
        return nullptr;
    }
    void* view = file->map(0, sharedMapSize, true);
    if (!view) {
        reportMappingProblem(scanStrings::formatMessage(
            "MapViewOfFile Error = %d, %s ,Off %d , Size %d", file->lastErrorCode(), name.c_str(), 0, sharedMapSize));
        ::unlink(name.c_str());
        return nullptr;
    }
    // A new file reads as zeros.
    int* first = static_cast<int*>(view);
    *first = 43;
    sharedMapFiles().push_back({std::move(file), view});
    return first;
}

int* createPictureMap()
{
    const std::string folder = sharedMapFolder();
    return folder.empty() ? nullptr : createSharedMap((folder + "/mapfile.001").c_str(), "mapfile");
}

std::string readWord(std::istream& in)
{
    std::string word;
    in >> word;
    return word;
}
