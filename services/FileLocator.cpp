#include "services/FileLocator.h"

#include "platform/Paths.h"
#include "services/FileLocatorCaches.h"
#include "services/GlobalVariables.h"
#include "services/Messages.h"
#include "services/NestedLoop.h"
#include "services/Progress.h"
#include "services/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

bool dontWarnMultipleFiles = false;
bool ignoreAllMissingFiles = false;
bool savedIgnoreAllMissingFiles = false;

namespace {

using namespace FileLocatorCaches;

GlobalOptionsUi* installedUi = nullptr;

// The missing-file question's answer and whether a wait for it runs.
int missingFileAnswer = 0;
bool missingFileWaiting = false;

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

QString toQ(const std::string& s) { return toQtFileName(s); }

std::string fromQ(const QString& s) { return fromQtFileName(s); }

bool canOpenForReading(const std::string& name)
{
    if (name.empty())
        return false;
    const QString path = toQ(name);
    if (QFileInfo(path).isDir())
        return false;
    // Opened without waiting: a FIFO would hold an ordinary open until a
    // writer came. Whether the file is one to read is its reader's to say.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool isDirectory(const std::string& dir)
{
    return !dir.empty() && QFileInfo(toQ(dir)).isDir();
}

// Whether a listed file passes the listing filter: its extension equals one
// of the wanted ones, ignoring case ("" wants files without an extension).
bool matchesExtension(const QString& file, const std::vector<QString>& wanted)
{
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : file.mid(dot + 1);
    for (const QString& w : wanted) {
        if (w.isEmpty() ? dot < 0 : ext.compare(w, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The listing filter: the name's extension and, besides, the first
// extension of the "ASCII" file type (scans may have been exported).
std::vector<QString> listingFilter(const std::string& ext)
{
    std::vector<QString> wanted{toQ(ext)};
    std::string path;
    std::vector<std::string> asciiExtensions;
    if (gv && gv->getFileType("ASCII", path, asciiExtensions)) {
        if (!asciiExtensions.empty())
            wanted.push_back(toQ(asciiExtensions.front()));
    }
    return wanted;
}

// Plain files of dir passing the filter, sorted by name without regard to
// case.
QStringList listFiles(const std::string& dir, const std::vector<QString>& wanted)
{
    QStringList result;
    const QStringList all = QDir(toQ(dir)).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& f : all)
        if (matchesExtension(f, wanted))
            result << f;
    return result;
}

std::vector<std::string> valuesOf(const Index& index, const std::string& key)
{
    std::vector<std::string> values;
    const auto range = index.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second);
    return values;
}

void rebuildNoCase(const Index& from, Index& to)
{
    if (to.size() == from.size())
        return;
    to.clear();
    for (const auto& entry : from)
        to.emplace(lowerCase(entry.first), entry.second);
}

// The folder `folder` inside d; when this file system holds it in another
// letter case, that spelling. "" when there is none.
std::string subfolder(const std::string& d, const std::string& folder)
{
    if (folder.empty() || folder == ".")
        return isDirectory(d) ? d : std::string();
    const std::string exact = d + "/" + folder;
    if (isDirectory(exact))
        return exact;
    const std::string found = orv::platform::findInFolderIgnoringCase(d, folder);
    return isDirectory(found) ? found : std::string();
}

// Adds the folder under which a file was found to the search path through
// the Global Options dialog, as a Browse does.
void registerFoundDirectory(const std::string& fileName)
{
    if (!installedUi)
        return;
    installedUi->promptBox(gv);
    globalVariablesAddSearchPath(folderAndFileName(fileName), fileName);
    installedUi->hide();
}

} // namespace

void setGlobalOptionsUi(GlobalOptionsUi* ui)
{
    installedUi = ui;
}

GlobalOptionsUi* globalOptionsUi()
{
    return installedUi;
}

void resetMissingFileSearch()
{
    ignoreAllMissingFiles = false;
    savedIgnoreAllMissingFiles = false;
}

void setIgnoreAllMissingFiles(bool on)
{
    ignoreAllMissingFiles = on;
}

bool isIgnoreAllMissingFiles()
{
    return ignoreAllMissingFiles;
}

void collectActiveSearchPaths(const std::vector<std::string>& directories, const std::vector<bool>& exists,
                              std::vector<std::string>& out)
{
    for (size_t i = 0; i < directories.size() && i < exists.size(); ++i)
        if (exists[i])
            out.push_back(directories[i]);
    if (installedUi && installedUi->exists())
        installedUi->refreshPathsPage();
}

// Adds key -> value unless the index has that pair already.
static void addToIndexOnce(FileLocatorCaches::Index& index, const std::string& key, const std::string& value)
{
    const auto range = index.equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == value)
            return;
    index.emplace(key, value);
}

std::vector<std::string> searchFileInDirectories(const std::vector<std::string>& directories,
                                                 const std::string& rawName)
{
    const std::string name = orv::platform::toForwardSlashes(rawName);
    const std::string bare = (!name.empty() && name[0] == '/') ? name.substr(1) : name;
    const size_t firstSep = name.find('/');
    const std::string prefix = firstSep == std::string::npos ? name : name.substr(0, firstSep);
    const size_t dot = bare.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : bare.substr(dot + 1);
    const size_t bareSep = bare.rfind('/');
    const std::string folder = bareSep == std::string::npos ? std::string() : bare.substr(0, bareSep);
    const std::string folderKey = folder.substr(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);

    // Folder stage: the name's folder inside each search directory.
    std::vector<std::string> hits = valuesOf(folderIndex, name);
    if (!hits.empty())
        return hits;
    // A folder listed for one extension holds only its files: a file of
    // another extension in the same folder lists it again.
    const std::string indexKey = prefix + "\n" + ext;
    const bool indexed = std::find(indexedFolders.begin(), indexedFolders.end(), indexKey) != indexedFolders.end();
    if (!indexed || folderIndex.empty()) {
        indexedFolders.push_back(indexKey);
        const std::vector<QString> wanted = listingFilter(ext);
        for (const std::string& d : directories) {
            const std::string dir = subfolder(orv::platform::withoutTrailingSeparator(orv::platform::toForwardSlashes(d)), folder);
            if (dir.empty())
                continue;
            for (const QString& f : listFiles(dir, wanted))
                addToIndexOnce(folderIndex, folderKey + "/" + fromQ(f), dir + "/" + fromQ(f));
        }
    }
    hits = valuesOf(folderIndex, name);
    if (!hits.empty())
        return hits;
    rebuildNoCase(folderIndex, folderIndexNoCase);
    hits = valuesOf(folderIndexNoCase, lowerCase(name));
    if (!hits.empty())
        return hits;

    // Flat stage: the file name directly inside each search directory.
    if (flatIndex.empty()
        || std::find(flatIndexedExtensions.begin(), flatIndexedExtensions.end(), ext) == flatIndexedExtensions.end()) {
        flatIndexedExtensions.push_back(ext);
        const std::vector<QString> wanted = listingFilter(ext);
        for (const std::string& d : directories) {
            const std::string dir = orv::platform::withoutTrailingSeparator(orv::platform::toForwardSlashes(d));
            if (!isDirectory(dir))
                continue;
            for (const QString& f : listFiles(dir, wanted))
                addToIndexOnce(flatIndex, fromQ(f), dir + "/" + fromQ(f));
        }
    }
    const std::string file = orv::platform::lastComponent(name);
    hits = valuesOf(flatIndex, file);
    if (!hits.empty())
        return hits;
    rebuildNoCase(flatIndex, flatIndexNoCase);
    return valuesOf(flatIndexNoCase, lowerCase(file));
}

std::string findAsGiven(const std::string& fileName, const std::vector<std::string>& directories)
{
    const std::string name = orv::platform::toForwardSlashes(fileName);
    if (!canOpenForReading(name))
        return std::string();
    // The directories may have been recorded with either separator, and
    // with or without a trailing one.
    const std::string parent = orv::platform::withoutTrailingSeparator(orv::platform::parentFolder(name));
    const bool known = std::any_of(directories.begin(), directories.end(), [&parent](const std::string& d) {
        return orv::platform::samePath(orv::platform::withoutTrailingSeparator(d), parent);
    });
    if (!known)
        registerFoundDirectory(name);
    return name;
}

std::string findInModelDirectory(const std::string& fileName)
{
    std::string name = orv::platform::toForwardSlashes(fileName);
    name.erase(0, name.find_first_not_of('/'));
    if (!gv || gv->defaultModDir.empty() || name.empty())
        return std::string();
    const std::string candidate = orv::platform::joinPath(orv::platform::toForwardSlashes(gv->defaultModDir), name);
    return canOpenForReading(candidate) ? candidate : std::string();
}

namespace {

// The search behind findFileInSearchPath. A document's relative names are
// not tried as given: as given they would name files under the folder the
// program was started in. A bare file name (no folder) is looked for
// directly in each search directory only when bareAlongPath is set (a
// document's names are, the plain search's are not), and never asked for.
std::string locateFile(const std::vector<std::string>& directories, const std::string& fileName, bool askUser,
    bool tryAsGiven, bool bareAlongPath = false)
{
    std::string found = tryAsGiven ? findAsGiven(fileName, directories) : std::string();
    if (!found.empty())
        return found;
    // A model directory given relative ("." by default) is the start
    // folder again.
    if (tryAsGiven || (gv && isAbsoluteFileName(gv->defaultModDir)))
        found = findInModelDirectory(fileName);
    if (!found.empty())
        return found;

    // A bare name is looked for as a file directly inside each search
    // directory, as a file under a drive root is.
    const bool bare = bareAlongPath && !fileName.empty() && folderAndFileName(fileName).empty();
    const std::string name = bare ? "./" + fileName : folderAndFileName(fileName);
    if (name.empty())
        return std::string();
    const std::vector<std::string> hits = searchFileInDirectories(directories, name);
    if (hits.size() == 1)
        return hits.front();
    if (hits.size() > 1) {
        if (!dontWarnMultipleFiles) {
            // The paths are plain text inside rich text: escape them.
            QString text = QStringLiteral("<h3>Found the following files in the search path:</h3>");
            for (const std::string& hit : hits)
                text += QStringLiteral("\n<li>") + toQ(orv::platform::shownPath(hit)).toHtmlEscaped();
            text += QStringLiteral("\n<li>Using the first.");
            const int result = showMessageButtons(text.toLocal8Bit().constData(), "Ok", "Don't warn me again",
                                                  "", MessageWarningYesNo);
            if (result == 0)
                dontWarnMultipleFiles = true;
            std::cout << "pressed " << result << std::endl;
        }
        return hits.front();
    }

    // Nobody is asked about a bare name: that it is missing is told with
    // the rest of the document's missing files.
    if (!askUser || bare)
        return std::string();
    if (!installedUi || installedUi->promptBox(gv) != 0)
        return std::string();
    const int r = globalVariablesEditSearchPath(name.c_str());
    if ((r == 1 || r == 5) && gv) {
        std::vector<bool> exists;
        const std::vector<std::string> all = gv->getSearchPath(exists);
        std::vector<std::string> active;
        collectActiveSearchPaths(all, exists, active);
        return locateFile(active, name, true, tryAsGiven);
    }
    return std::string();
}

// folder joined with the relative name, each component in whatever letter
// case this file system holds it; "" when there is no such file.
std::string underFolderIgnoringCase(const std::string& folder, const std::string& relative)
{
    std::string path = folder;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        if (part == "..") {
            path = orv::platform::joinPath(path, part);
        } else if (!part.empty() && part != ".") {
            path = orv::platform::findInFolderIgnoringCase(path, part);
            if (path.empty())
                return std::string();
        }
        start = end + 1;
    }
    return canOpenForReading(path) ? fromQ(QDir::cleanPath(toQ(path))) : std::string();
}

} // namespace

bool isAbsoluteFileName(const std::string& fileName)
{
    const std::string name = orv::platform::toForwardSlashes(fileName);
    if (!name.empty() && name[0] == '/')
        return true;
    return name.size() > 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' && name[2] == '/';
}

std::string findFileInSearchPath(const std::vector<std::string>& directories, const std::string& fileName, bool askUser)
{
    return locateFile(directories, fileName, askUser, true);
}

std::string findDocumentFile(const std::string& documentFolder, const std::vector<std::string>& directories,
    const std::string& recorded, bool askUser, bool* foundElsewhere)
{
    if (foundElsewhere)
        *foundElsewhere = false;
    const std::string name = orv::platform::toForwardSlashes(recorded);
    // Without a folder of its own (a model kept in the model database) a
    // document's bare name is looked up along the search path too.
    if (documentFolder.empty() || name.empty())
        return locateFile(directories, recorded, askUser, true, true);
    const std::string folder = orv::platform::toForwardSlashes(documentFolder);

    // Where the document says: a full name as it is, a relative one from
    // the document's folder (in any letter case, as another machine may
    // have spelt it).
    if (isAbsoluteFileName(name)) {
        if (canOpenForReading(name))
            return findAsGiven(name, directories);
    } else {
        std::string relative = name;
        while (relative.compare(0, 2, "./") == 0)
            relative.erase(0, 2);
        const std::string found = underFolderIgnoringCase(folder, relative);
        if (!found.empty())
            return found;
    }

    // Elsewhere: beside the document by its last folder and file name or by
    // its file name, then along the search path.
    std::string found;
    const std::string tail = folderAndFileName(name);
    if (!tail.empty() && tail.compare(0, 2, "./") != 0)
        found = underFolderIgnoringCase(folder, tail);
    if (found.empty())
        found = underFolderIgnoringCase(folder, orv::platform::lastComponent(name));
    if (found.empty())
        found = locateFile(directories, name, askUser, false, true);
    if (foundElsewhere)
        *foundElsewhere = !found.empty();
    return found;
}

std::string documentFileName(const std::string& documentFolder, const std::string& path)
{
    if (path.empty())
        return path;
    const QString file = QDir::cleanPath(QFileInfo(toQ(orv::platform::toForwardSlashes(path))).absoluteFilePath());
    if (documentFolder.empty())
        return fromQ(file);
    const QDir folder(
        QDir::cleanPath(QFileInfo(toQ(orv::platform::toForwardSlashes(documentFolder))).absoluteFilePath()));
    const QString relative = folder.relativeFilePath(file);
    if (relative.isEmpty() || relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..")
        || QDir::isAbsolutePath(relative))
        return fromQ(file);
    return orv::platform::toBackslashes(fromQ(relative));
}

std::string rebaseRecordedName(
    const std::string& recordedFolder, const std::string& documentFolder, const std::string& name)
{
    if (recordedFolder.empty() || documentFolder.empty() || name.empty() || isAbsoluteFileName(name))
        return name;
    const auto cleaned = [](const std::string& folder) {
        return QDir::cleanPath(QFileInfo(toQ(orv::platform::toForwardSlashes(folder))).absoluteFilePath());
    };
    if (cleaned(recordedFolder) == cleaned(documentFolder))
        return name;
    return documentFileName(documentFolder, recordedFolder + "/" + orv::platform::toForwardSlashes(name));
}

int globalVariablesEditSearchPath(const char* fileName)
{
    if (ignoreAllMissingFiles)
        return 4;
    if (!fileName) {
        std::cout << "globalVariablesEditSearchPath ==> no file to search for !!" << std::endl;
        return -2;
    }
    if (!installedUi || !installedUi->exists()) {
        std::cout << "globalVariablesEditSearchPath ==> no pop-up box to show !!" << std::endl;
        return -1;
    }
    return askForMissingFile(fileName);
}

int askForMissingFile(const char* fileName)
{
    if (!installedUi || !fileName)
        return -1;
    // The question needs the screen: a running progress box is taken down
    // and put back afterwards as it was.
    const int steps = getProgressMeterNumberSteps();
    const int step = getProgressMeterStep();
    const std::string title = getProgressMeterTitle();
    // The operation goes on after the question: what waits for it still
    // waits while the box is down.
    std::optional<ModelWorkUnderWay> holding;
    if (theProgressMeter)
        holding.emplace();
    const bool hadMeter = killProgressMeter();

    installedUi->showPathsPage();
    missingFileAnswer = 0;
    installedUi->showMissingFilePopUp(fileName);
    if (missingFileAnswer == 0) {
        missingFileWaiting = true;
        NestedLoop::enterLoop();
        missingFileWaiting = false;
    }
    const int r = missingFileAnswer;
    if (r == 3)
        ignoreAllMissingFiles = true;
    if (hadMeter) {
        startProgressPromptBox(title, steps, false);
        updateProgressMeter(static_cast<unsigned>(step), 0, false);
    }
    return r == 0 ? -3 : r;
}

void answerMissingFile(int answer)
{
    missingFileAnswer = answer;
    if (missingFileWaiting) {
        missingFileWaiting = false;
        NestedLoop::exitLoop(0);
    }
}

int globalVariablesAddSearchPath(const std::string& name, const std::string& locatedPath)
{
    if (!installedUi || !installedUi->exists() || !gv) {
        std::cout << "globalVariablesEditSearchPath ==> no pop-up box to show !!" << std::endl;
        return -1;
    }
    std::string lowName = lowerCase(orv::platform::toForwardSlashes(name));
    const size_t dotSlash = lowName.find("./");
    if (dotSlash != std::string::npos)
        lowName.erase(0, dotSlash + 2);
    const std::string path = orv::platform::toForwardSlashes(locatedPath);
    const std::string lowPath = lowerCase(path);
    size_t pos = lowName.empty() ? std::string::npos : lowPath.find(lowName);
    if (pos == std::string::npos) {
        const std::string file = orv::platform::lastComponent(lowName);
        if (!file.empty())
            pos = lowPath.find(file);
    }
    if (pos != std::string::npos) {
        std::string directory = pos <= 1 ? std::string("/") : path.substr(0, pos - 1);
        // A folder already on the search path, in whatever letter case or
        // with whatever separators it was entered, is not added again.
        std::vector<bool> enabled;
        const std::vector<std::string> present = gv->getSearchPath(enabled);
        const std::string wanted = lowerCase(orv::platform::withoutTrailingSeparator(directory));
        const bool known = std::any_of(present.begin(), present.end(), [&wanted](const std::string& d) {
            return orv::platform::samePath(lowerCase(orv::platform::withoutTrailingSeparator(d)), wanted);
        });
        if (!known) {
            gv->addSearchPath(directory);
            installedUi->rebuildPathsPage();
            installedUi->rebuildMasksPage();
        }
    }
    installedUi->refreshCaption();
    return 0;
}
