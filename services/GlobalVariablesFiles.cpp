// File kinds, file-type maps, the search path and mask visibility.

#include "services/GlobalVariables.h"

#include "platform/Paths.h"

#include <algorithm>

namespace {

// Puts one blank between items, so {"a", "b"} becomes "a b". An item that itself holds a blank
// can't be told apart from two items afterwards.
std::string joinWithBlanks(const std::vector<std::string>& list)
{
    std::string text;
    for (const std::string& item : list) {
        if (!text.empty())
            text += ' ';
        text += item;
    }
    return text;
}

// One row per mask type. The same key is used in both mask tabs, and the two ints are the defaults
// for them, 1 for shown and 0 for hidden.
struct MaskOption {
    int type;
    const char* key;
    int whenCreated;
    int whenDisplayed;
};

// Types 4 and 7 start hidden when a view is displayed, though shown when it is created. A type
// that has no row here, such as 1, can't be stored: the setters ignore it and the getters report
// it as shown.
const MaskOption maskOptions[] = {
    {2, "DrawMask", 1, 1},        {3, "DeletionMask", 1, 1},     {4, "MixedPixelMask", 1, 0},
    {5, "ThinPointsMask", 1, 1},  {6, "CombinedOredMask", 1, 1}, {7, "ClipMask", 1, 0},
    {8, "VolumeClipMask", 1, 1},  {9, "PartialMask", 1, 1},      {10, "LoadSectorMask", 1, 1},
};

// The partial mask is always shown: a partial scan without it would show
// points that were never loaded.
constexpr int partialMaskType = 9;

const char* const createdTab = "MasksOnViewWhenCreated";
const char* const displayedTab = "MasksOnViewWhenDisplayed";

// Gives null for a type without a row, so callers must test the result before using its key.
const MaskOption* findMaskOption(int type)
{
    for (const MaskOption& m : maskOptions)
        if (m.type == type)
            return &m;
    return nullptr;
}

} // namespace

// The table ties the name of a file kind to its two settings rows and to three fields of
// GlobalVariables. The fields are member pointers, so one table serves whatever object applies
// them with this->*. Being a local static, it is built on the first call and doesn't depend on the
// initialisation order of other sources.
const std::vector<FileKind>& fileKinds()
{
    using G = GlobalVariables;
    static const std::vector<FileKind> kinds = {
        {"Scan", "DefaultScanDir", "DefaultScanExt", &G::defaultScanDir, &G::defaultScanExt, &G::lastScanDir},
        {"ASCII", "DefaultAscDir", "DefaultAscExt", &G::defaultAscDir, &G::defaultAscExt, &G::lastAscDir},
        {"Survey", "DefaultSurveyDir", "DefaultSurveyExt", &G::defaultSurveyDir, &G::defaultSurveyExt,
         &G::lastSurveyDir},
        {"Model", "DefaultModDir", "DefaultModExt", &G::defaultModDir, &G::defaultModExt, &G::lastModDir},
        {"Standard", "DefaultStandardDir", "DefaultStandardExt", &G::defaultStandardDir, &G::defaultStandardExt,
         &G::lastStandardDir},
        {"Picture", "DefaultPictureDir", "DefaultPictureExt", &G::defaultPictureDir, &G::defaultPictureExt,
         &G::lastPictureDir},
        {"Plan", "DefaultDxfDir", "DefaultDxfExt", &G::defaultDxfDir, &G::defaultDxfExt, &G::lastDxfDir},
        {"IGRIP", "DefaultIgripDir", "DefaultIgripExt", &G::defaultIgripDir, &G::defaultIgripExt,
         &G::lastIgripDir},
        {"STL", "DefaultStlDir", "DefaultStlExt", &G::defaultStlDir, &G::defaultStlExt, &G::lastStlDir},
        {"VRML", "DefaultVrmlDir", "DefaultVrmlExt", &G::defaultVrmlDir, &G::defaultVrmlExt, &G::lastVrmlDir},
    };
    return kinds;
}

// Compares the exact name, case included. The pointer leads into the static table and stays valid,
// but it is null for file types that the options name and the table doesn't.
const FileKind* findFileKind(const std::string& name)
{
    for (const FileKind& kind : fileKinds())
        if (name == kind.name)
            return &kind;
    return nullptr;
}

// The result speaks for the extensions alone: with a path but no extension entry, path is filled
// and false is returned. An output whose entry is absent keeps the caller's value.
bool GlobalVariables::getFileType(const std::string& name, std::string& path,
                                  std::vector<std::string>& extensions) const
{
    const auto p = fileTypePaths.find(name);
    if (p != fileTypePaths.end())
        path = p->second;
    const auto e = fileTypeExtensions.find(name);
    if (e == fileTypeExtensions.end())
        return false;
    extensions = e->second;
    return true;
}

// Returns whether the name was already in the path map. An unknown name is still written to the
// options, but it enters the maps only later, for instance through rebuildFileTypeMaps.
bool GlobalVariables::setFileType(const std::string& name, const std::string& path,
                                  std::vector<std::string> extensions)
{
    bool known = false;
    const auto p = fileTypePaths.find(name);
    if (p != fileTypePaths.end()) {
        known = true;
        p->second = path;
        const auto e = fileTypeExtensions.find(name);
        if (e != fileTypeExtensions.end()) {
            // An empty list means "keep the extensions". The old list is copied back into the
            // argument because the write below would otherwise store an empty one. With {"qjc"} in
            // the map and {} passed in, {"qjc"} is written.
            if (!extensions.empty())
                e->second = extensions;
            else
                extensions = e->second;
        }
        // The kind's own fields repeat what the map holds, so they must change together. Setting
        // the last directory too makes the new path the current one at once.
        if (const FileKind* kind = findFileKind(name)) {
            this->*(kind->directory) = path;
            this->*(kind->lastDirectory) = path;
        }
    }
    options->writeFileType(name, path, extensions, false);
    return known;
}

std::string GlobalVariables::getFileTypeStartPath(const std::string& name) const
{
    // Looked up with find, since operator[] would insert an empty entry and isn't allowed in a
    // const method. An empty result means that no start path is known.
    const auto it = fileTypeStartPaths.find(name);
    return it == fileTypeStartPaths.end() ? std::string() : it->second;
}

void GlobalVariables::setFileTypeStartPath(const std::string& name, const std::string& path)
{
    // Held in the map alone and not written to the options. It outlives a rebuild only when
    // rebuildFileTypeMaps is told to keep start paths.
    fileTypeStartPaths[name] = path;
}

// Fills directory and extensionsText from the stored entry or from defaults. loadOptions passes
// the kind's own fields as these references, so the results land there directly.
void GlobalVariables::loadFileTypeEntry(const std::string& name, const std::string& defaultDirectory,
                                        std::string& directory, std::string& extensionsText)
{
    const double stamp = storedVersionStamp();
    std::vector<std::string> list;
    bool editable = false;
    options->readFileType(name, directory, list, editable);

    const FileKind* kind = findFileKind(name);
    const SettingsKey* row = kind ? findSettingsKey(kind->extensionsRow) : nullptr;
    // With a stamp of 3.7, truncated to 3, a row of version 4 is newer and a row of version 3 is
    // not. A name without a kind has no row and so is never treated as newer.
    const bool rowNewer =
        row && static_cast<unsigned>(truncateOptionInt(stamp)) < static_cast<unsigned>(row->version);
    if (!rowNewer) {
        // A stored directory marks a usable entry: it is taken as it stands and nothing is
        // written. With no directory, the default one is set and the extensions are replaced below
        // as well.
        if (!directory.empty()) {
            extensionsText = joinWithBlanks(list);
            return;
        }
        directory = defaultDirectory;
    }
    // Reached for a newer row or an entry without a directory. A newer row replaces the extensions
    // while the directory stays as it was read; names without a row get "*".
    extensionsText = row ? row->defaultText : "*";
    options->writeFileTypeText(name, directory, extensionsText, true);
    if (fileTypePaths.find(name) == fileTypePaths.end()) {
        fileTypePaths[name] = directory;
        std::string path;
        std::vector<std::string> readBack;
        // Reading the entry back lets the options document split the text, so the map holds the
        // list in the form that later reads give.
        options->readFileType(name, path, readBack, editable);
        fileTypeExtensions[name] = readBack;
    }
}

// Writes the extensions as text and reads them back as a list for the map. The kind's extensions
// field isn't touched here, so a caller that changes it must set it itself, as resetFileTypes
// does.
bool GlobalVariables::storeFileTypeEntry(const std::string& name, const std::string& directory,
                                         const std::string& extensionsText)
{
    options->writeFileTypeText(name, directory, extensionsText, false);
    std::string path;
    std::vector<std::string> list;
    bool editable = false;
    options->readFileType(name, path, list, editable);
    fileTypePaths[name] = directory;
    fileTypeExtensions[name] = list;
    if (const FileKind* kind = findFileKind(name)) {
        this->*(kind->directory) = directory;
        this->*(kind->lastDirectory) = directory;
    }
    return true;
}

void GlobalVariables::resetFileTypes()
{
    // Works on a copy, so a change to fileTypeNames during the loop can't upset the iteration.
    const std::vector<std::string> names = fileTypeNames;
    for (const std::string& name : names) {
        const FileKind* kind = findFileKind(name);
        // Only names in the kind table have default rows; other file types keep their entries.
        if (!kind)
            continue;
        this->*(kind->directory) = settingsDefault(kind->directoryRow);
        this->*(kind->lastDirectory) = this->*(kind->directory);
        this->*(kind->extensions) = settingsDefault(kind->extensionsRow);
        if (name == "Scan") {
            qjcExtension = "qjc";
            qjsExtension = "qjs";
            xyzimExtension = "XYZim";
        }
        // The fields must hold their defaults before this call, since they are passed by reference
        // as the values to store. The directory is then assigned to itself inside, which
        // std::string allows.
        storeFileTypeEntry(name, this->*(kind->directory), this->*(kind->extensions));
    }
    getOptionsDirectory(helpManual);
}

// Rebuilds the path and extension maps from the options, so names that are gone from there drop
// out of both. Changes made only in these maps are lost.
void GlobalVariables::rebuildFileTypeMaps(bool keepStartPaths)
{
    fileTypeNames = options->getFileTypeNames();
    fileTypePaths.clear();
    fileTypeExtensions.clear();
    if (!keepStartPaths)
        fileTypeStartPaths.clear();
    for (const std::string& name : fileTypeNames) {
        std::string path;
        std::vector<std::string> extensions;
        bool editable = false;
        options->readFileType(name, path, extensions, editable);
        fileTypePaths[name] = path;
        fileTypeExtensions[name] = extensions;
        // emplace leaves an existing entry alone. If "/data" was set as a start path and kept, a
        // stored path "./" doesn't replace it; a name without a start path gets "./".
        fileTypeStartPaths.emplace(name, path);
    }
}

bool GlobalVariables::addSearchPath(const std::string& directory)
{
    // Stored with "/" so that the entry can be used on this machine as it is.
    const bool added = options->addSearchPath(orv::platform::toForwardSlashes(directory));
    // Saved whether or not the entry was added; the result tells the caller which it was.
    options->save(false);
    return added;
}

bool GlobalVariables::removeSearchPath(const std::string& directory)
{
    const bool removed = options->removeSearchPath(directory);
    options->save(false);
    return removed;
}

bool GlobalVariables::clearSearchPath()
{
    const bool cleared = options->clearSearchPath();
    return cleared;
}

std::vector<std::string> GlobalVariables::getSearchPath(std::vector<bool>& exists)
{
    // Without an options file the result is empty and exists keeps the caller's contents, so go by
    // the returned list and not by the size of exists.
    if (!options->fileExists())
        return {};
    return options->getSearchPath(exists);
}

bool GlobalVariables::isMaskOnViewWhenCreated(int type) const
{
    const auto it = masksOnViewWhenCreated.find(type);
    // A type missing from the map counts as shown. Until the maps are filled, that holds for every
    // type.
    return it == masksOnViewWhenCreated.end() || it->second;
}

bool GlobalVariables::isMaskOnViewWhenDisplayed(int type) const
{
    const auto it = masksOnViewWhenDisplayed.find(type);
    return it == masksOnViewWhenDisplayed.end() || it->second;
}

void GlobalVariables::setMaskOnViewWhenCreated(int type, bool shown)
{
    const auto it = masksOnViewWhenCreated.find(type);
    const MaskOption* option = findMaskOption(type);
    // Both are needed: the map entry to change and the table row for the key. An unlisted type, or
    // a call before the maps are filled, changes nothing and gives no error.
    if (it == masksOnViewWhenCreated.end() || !option)
        return;
    it->second = shown;
    options->writeInt(createdTab, option->key, shown ? 1 : 0);
}

void GlobalVariables::setMaskOnViewWhenDisplayed(int type, bool shown)
{
    const auto it = masksOnViewWhenDisplayed.find(type);
    const MaskOption* option = findMaskOption(type);
    if (it == masksOnViewWhenDisplayed.end() || !option)
        return;
    it->second = shown;
    options->writeInt(displayedTab, option->key, shown ? 1 : 0);
}

void GlobalVariables::resetMaskOptions()
{
    masksOnViewWhenCreated.clear();
    masksOnViewWhenDisplayed.clear();
    for (const MaskOption& m : maskOptions) {
        // The document is tested here, so the maps can be reset to the defaults even when there is
        // none to write to.
        if (options)
            options->writeInt(createdTab, m.key, m.whenCreated);
        masksOnViewWhenCreated[m.type] = m.type == partialMaskType || m.whenCreated == 1;
    }
    for (const MaskOption& m : maskOptions) {
        if (options)
            options->writeInt(displayedTab, m.key, m.whenDisplayed);
        masksOnViewWhenDisplayed[m.type] = m.type == partialMaskType || m.whenDisplayed == 1;
    }
}

void GlobalVariables::initialiseMaskOptions()
{
    masksOnViewWhenCreated.clear();
    masksOnViewWhenDisplayed.clear();
    for (const MaskOption& m : maskOptions) {
        int stored = 0;
        // Only an absent key is written, so a choice already in the document is not overwritten.
        if (!options->readInt(createdTab, m.key, stored))
            options->writeInt(createdTab, m.key, m.whenCreated);
        masksOnViewWhenCreated[m.type] = m.type == partialMaskType || m.whenCreated == 1;
    }
    for (const MaskOption& m : maskOptions) {
        int stored = 0;
        if (!options->readInt(displayedTab, m.key, stored))
            options->writeInt(displayedTab, m.key, m.whenDisplayed);
        masksOnViewWhenDisplayed[m.type] = m.type == partialMaskType || m.whenDisplayed == 1;
    }
}

void GlobalVariables::readMaskOptions()
{
    // The stored choices are taken: a value the user set in the mask tab
    // holds across start-ups.
    const struct {
        const char* tab;
        std::map<int, bool>* map;
        bool created;
    } sets[] = {{createdTab, &masksOnViewWhenCreated, true}, {displayedTab, &masksOnViewWhenDisplayed, false}};
    for (const auto& set : sets)
        for (const MaskOption& m : maskOptions) {
            // The default goes in first and stands when the key is absent.
            int value = set.created ? m.whenCreated : m.whenDisplayed;
            options->readInt(set.tab, m.key, value);
            if (m.type == partialMaskType)
                value = 1;
            // Written back even when it was read, which adds absent keys and turns a stored 0 for
            // the partial mask into 1. Only 1 counts as shown: a stored 2 for another type stays 2
            // and its map entry becomes false.
            options->writeInt(set.tab, m.key, value);
            (*set.map)[m.type] = m.type == partialMaskType || value == 1;
        }
}
