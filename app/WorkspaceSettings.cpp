/*
 * Turns a window layout into "key,value" text and back, and moves that text to and from disk.
 * Writing builds the whole text first and then tries the record's own path and after it the
 * fallback folder. Reading tries the same two places, then feeds each line to a table lookup that
 * sets a field or appends to a window list. The end line is the mark of a whole file, so both
 * directions depend on it. A new setting needs a line in the writer and a row in the lookup
 * tables.
 */
#include "app/WorkspaceSettings.h"

#include "math/Strings.h"
#include "services/SaveFile.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <charconv>
#include <locale>
#include <sstream>

std::string workspaceFallbackFolder;

namespace {

// Reading does not ask for the start line; it is passed over like any other line without a comma.
// Only the end line decides whether a file counts as whole.
const char* const startLine = "startWorkspaceSettings";
const char* const endLine = "endWorkspaceSettings";

// Paths are held as bytes in the system's local 8-bit encoding, so they are converted here before
// Qt opens them.
QString fromPath(const std::string& path)
{
    return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
}

// The number text begins with (blanks skipped, an optional sign); 0 when it
// begins with none or the number does not fit the type.
template <typename Number> Number leadingNumber(const std::string& text)
{
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0;
    // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over first.
    if (text[start] == '+')
        ++start;
    Number value = 0;
    // Conversion stops at the first character that does not belong to the number: " +12abc" gives
    // 12, and "12.7" read as int gives 12. It ignores the user's locale. For a number out of
    // range, ec is set and the result is 0.
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

int leadingInt(const std::string& text) { return leadingNumber<int>(text); }

float leadingFloat(const std::string& text) { return leadingNumber<float>(text); }

// Needed because applyValue() appends: a default window left in the lists would come before those
// of the file and shift every index by one.
void clearWindowLists(WorkspaceSettings& s)
{
    for (auto* list :
        { &s.posX2D, &s.posY2D, &s.sizeX2D, &s.sizeY2D, &s.posXBubble, &s.posYBubble, &s.sizeXBubble, &s.sizeYBubble })
        list->clear();
    s.zoom2D.clear();
    s.zoomBubble.clear();
}

// Finds the key in one table per value type and stores through the member pointer. For a single
// value a repeated key overwrites, so the last line wins. For a list each line appends, so the
// third "posX2D" belongs to window 2. A key found nowhere is ignored.
void applyValue(WorkspaceSettings& s, const std::string& key, const std::string& value)
{
    struct IntKey {
        const char* key;
        int WorkspaceSettings::*field;
    };
    static const IntKey ints[] = { { "posX3D", &WorkspaceSettings::posX3D }, { "posY3D", &WorkspaceSettings::posY3D },
        { "sizeX3D", &WorkspaceSettings::sizeX3D }, { "sizeY3D", &WorkspaceSettings::sizeY3D },
        { "splitterTopProp", &WorkspaceSettings::splitterTopProp },
        { "splitterBottomProp", &WorkspaceSettings::splitterBottomProp } };
    struct BoolKey {
        const char* key;
        bool WorkspaceSettings::*field;
    };
    static const BoolKey bools[] = { { "showingPlan", &WorkspaceSettings::showingPlan },
        { "floorShowPhotos", &WorkspaceSettings::floorShowPhotos },
        { "floorShowScans", &WorkspaceSettings::floorShowScans },
        { "floorShowNames", &WorkspaceSettings::floorShowNames } };
    struct FloatKey {
        const char* key;
        float WorkspaceSettings::*field;
    };
    static const FloatKey floats[]
        = { { "floorXPos", &WorkspaceSettings::floorXPos }, { "floorYPos", &WorkspaceSettings::floorYPos },
              { "floorZPos", &WorkspaceSettings::floorZPos }, { "floorZoom", &WorkspaceSettings::floorZoom } };
    struct ListKey {
        const char* key;
        std::vector<int> WorkspaceSettings::*list;
    };
    static const ListKey lists[] = { { "posX2D", &WorkspaceSettings::posX2D }, { "posY2D", &WorkspaceSettings::posY2D },
        { "sizeX2D", &WorkspaceSettings::sizeX2D }, { "sizeY2D", &WorkspaceSettings::sizeY2D },
        { "posXBubble", &WorkspaceSettings::posXBubble }, { "posYBubble", &WorkspaceSettings::posYBubble },
        { "sizeXBubble", &WorkspaceSettings::sizeXBubble }, { "sizeYBubble", &WorkspaceSettings::sizeYBubble } };

    for (const auto& k : ints)
        if (key == k.key) {
            s.*k.field = leadingInt(value);
            return;
        }
    for (const auto& k : bools)
        if (key == k.key) {
            // Any number but 0 is true; text without a leading number reads as 0 and so as false.
            s.*k.field = leadingInt(value) != 0;
            return;
        }
    for (const auto& k : floats)
        if (key == k.key) {
            s.*k.field = leadingFloat(value);
            return;
        }
    // A value that is no number still appends a 0, which keeps the later entries of this list
    // level with the other lists of the same window.
    for (const auto& k : lists)
        if (key == k.key) {
            (s.*k.list).push_back(leadingInt(value));
            return;
        }
    // Zooms are read as the floats they were written as.
    if (key == "zoom2D")
        s.zoom2D.push_back(leadingFloat(value));
    else if (key == "zoomBubble")
        s.zoomBubble.push_back(leadingFloat(value));
}

// QSaveFile collects the text in a temporary file, so the file at path stays as it was until the
// commit. Both a failed open and a failed commit give false, which sends writeWorkspaceSettings()
// on to the fallback folder.
bool writeText(const std::string& path, const std::string& text)
{
    QSaveFile file(fromPath(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.data(), static_cast<qint64>(text.size()));
    return commitSaveFile(file);
}

} // namespace

std::string workspaceSettingsText(const WorkspaceSettings& s)
{
    std::ostringstream out;
    // With a decimal comma, a zoom of 1.5 would come out as "floorZoom,1,5": three parts instead
    // of two, which the reader drops.
    out.imbue(std::locale::classic());
    out << startLine << '\n';
    out << "posX3D," << s.posX3D << '\n' << "posY3D," << s.posY3D << '\n';
    out << "sizeX3D," << s.sizeX3D << '\n' << "sizeY3D," << s.sizeY3D << '\n';
    out << "splitterTopProp," << s.splitterTopProp << '\n' << "splitterBottomProp," << s.splitterBottomProp << '\n';
    out << "showingPlan," << (s.showingPlan ? 1 : 0) << '\n';
    out << "floorXPos," << s.floorXPos << '\n' << "floorYPos," << s.floorYPos << '\n';
    out << "floorZPos," << s.floorZPos << '\n' << "floorZoom," << s.floorZoom << '\n';
    out << "floorShowPhotos," << (s.floorShowPhotos ? 1 : 0) << '\n';
    out << "floorShowScans," << (s.floorShowScans ? 1 : 0) << '\n';
    out << "floorShowNames," << (s.floorShowNames ? 1 : 0) << '\n';
    // A window is written only when all five of its lists have its entry.
    for (std::size_t i = 0; i < s.posX2D.size() && i < s.posY2D.size() && i < s.sizeX2D.size() && i < s.sizeY2D.size()
         && i < s.zoom2D.size();
         ++i)
        out << "posX2D," << s.posX2D[i] << '\n'
            << "posY2D," << s.posY2D[i] << '\n'
            << "sizeX2D," << s.sizeX2D[i] << '\n'
            << "sizeY2D," << s.sizeY2D[i] << '\n'
            << "zoom2D," << s.zoom2D[i] << '\n';
    // The bubble lists follow the same rule: entries beyond the shortest of the five are left out,
    // so the file never holds part of a window.
    for (std::size_t i = 0; i < s.posXBubble.size() && i < s.posYBubble.size() && i < s.sizeXBubble.size()
         && i < s.sizeYBubble.size() && i < s.zoomBubble.size();
         ++i)
        out << "posXBubble," << s.posXBubble[i] << '\n'
            << "posYBubble," << s.posYBubble[i] << '\n'
            << "sizeXBubble," << s.sizeXBubble[i] << '\n'
            << "sizeYBubble," << s.sizeYBubble[i] << '\n'
            << "zoomBubble," << s.zoomBubble[i] << '\n';
    // Must stay last, since reading stops here and takes everything before it as complete.
    out << endLine << '\n';
    return out.str();
}

bool readWorkspaceSettings(WorkspaceSettings& settings, const std::string& fileName)
{
    // Set before the open, so that after a false the caller can write the record to this path, as
    // WorkspaceRegistry::select() does.
    settings.fileName = fileName;
    QFile file(fromPath(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        if (workspaceFallbackFolder.empty())
            return false;
        const std::string fallback = workspaceFallbackFolder + getFileName(fileName);
        file.setFileName(fromPath(fallback));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // From now on the record belongs to the fallback path, and later writes go there first.
        settings.fileName = fallback;
    }
    // Done only once a file is open. When neither file opens, the default 2D and bubble windows
    // stay in the record.
    clearWindowLists(settings);
    std::vector<std::string> parts;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // The last line may lack its line end, so only a real one is cut off; the end line has to
        // match exactly.
        if (line.endsWith('\n'))
            line.chop(1);
        splitString(parts, std::string(line.constData(), static_cast<std::size_t>(line.size())), ",");
        // One part can be the end line, two are a key and its value; a line with any other number
        // of parts is skipped.
        if (parts.size() == 1) {
            if (parts[0] == endLine)
                return true;
        } else if (parts.size() == 2) {
            applyValue(settings, parts[0], parts[1]);
        }
    }
    // The file ran out before its end line. What was read stays in settings, and the caller
    // decides what to do with it.
    return false;
}

bool writeWorkspaceSettings(WorkspaceSettings& settings)
{
    // Built once, so both attempts write the same text.
    const std::string text = workspaceSettingsText(settings);
    if (writeText(settings.fileName, text))
        return true;
    if (workspaceFallbackFolder.empty())
        return false;
    // Only the name is kept: "models/a.lwk" goes to the fallback folder as "a.lwk". As fileName
    // stays unchanged, the next write tries the first path again.
    return writeText(workspaceFallbackFolder + getFileName(settings.fileName), text);
}
