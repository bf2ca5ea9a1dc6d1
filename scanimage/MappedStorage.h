#pragma once
// File-backed shared memory: a registry of views of ordinary files (the
// bubble cache reads and writes its files through it) and the fixed-size
// shared maps of the CAD link. GUI thread only; nothing here is locked.

#include "platform/MappedFile.h"

#include <iosfwd>
#include <map>
#include <string>

// A mapping object: the open file that every view of that file shares.
using MappingHandle = orv::platform::MappedFile*;

struct MappedViewRecord {
    MappingHandle handle = nullptr;
    long long size = 0;
    bool writable = false;
};

// Name to mapping, per kind, and the number of live views of each mapping.
extern std::map<std::string, MappingHandle> readWriteMappings;
extern std::map<std::string, MappingHandle> readOnlyMappings;
extern std::map<MappingHandle, int> readWriteHandleUses;
extern std::map<MappingHandle, int> readOnlyHandleUses;
extern std::map<void*, MappedViewRecord> mappedViews;
extern int mappedViewCount;

// Size of each shared map of the CAD link (5 MiB).
constexpr int sharedMapSize = 5242880;

// Maps size bytes from offset (a multiple of 64 KiB) of the file. create
// makes the file at least offset + size bytes long, with its blocks
// reserved. Views of one file share its mapping. Null on failure; the
// reason is formatted in the scan message buffer and written to standard
// error, and a failed view leaves no use of the mapping behind.
void* mapFileView(const char* fileName, int offset, int size, bool create, bool readOnly);
// Unmaps a view made by mapFileView and closes the mapping with its last
// view. A null address does nothing; an address the registry does not know
// writes "oops" and is left alone.
void unmapFileView(const char* fileName, void* base, int size);

// The folder the CAD link's shared maps are made in: the program's own
// temporary folder (privateTemporaryFolder, mode 0700), never the folder the
// program was started in; "" (said as a mapping problem) when there is none.
std::string sharedMapFolder();
// The shared map "mapfile.001" (mapping name "mapfile") of rendered pictures,
// in sharedMapFolder.
int* createPictureMap();
// A 5 MiB shared map backed by the file fileName (a relative name from the
// current directory), its first int set to 43. Another process of the same
// user shares it by mapping that file. The file is made anew, readable and
// writable by this user only (mode 0600); what had the name before is
// unlinked, never opened or followed. Null when the file cannot be made or
// mapped (a full disk included, or a name that another user's file holds).
int* createSharedMap(const char* fileName, const char* mappingName);
// Unmaps every shared map createSharedMap made and removes its file: the
// program's shut-down, so that no map outlives it.
void removeSharedMaps();

// One whitespace-delimited word of the stream ("" at the end of input).
std::string readWord(std::istream& in);
