#include "cadlink/CadCommands.h"

#include "cadlink/CadOutput.h"
#include "cadlink/CadReply.h"
#include "cadlink/CadViewLink.h"
#include "cadlink/QJSimpleServer.h"
#include "scanimage/MappedStorage.h"
#include "math/Strings.h"
#include "math/Trace.h"
#include "services/Messages.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <vector>

CadCommandTable cadCommands;

static_assert(sizeof(Vector3d) == 24, "the render map holds vertices as three doubles");

namespace {

CadFileOpener fileOpener = nullptr;
CadExitHandler exitHandler = nullptr;

// The refusals of the connection whose line runs now, for its handler's
// refusal to be counted there: set by the dispatcher while the handler runs
// (and put back after it, as a handler may run the event loop and with it
// another connection's line).
CadRefusals* lineRefusals = nullptr;

// The vertex and triangle tables of the render map.
constexpr int renderMapTriangleOffset = 65536;
constexpr int renderMapVertexCount = renderMapTriangleOffset / 24; // 2,730
constexpr int renderMapTriangleCount = (sharedMapSize - renderMapTriangleOffset) / 12; // 431,445

// The arguments of one line, read in order after its command word. Numbers
// are read in the C locale whatever the user's; once one extraction has
// failed every later one in the line fails too, and a value that could not
// be read is 0.
class LineArguments {
public:
    explicit LineArguments(const std::string& line)
        : in(line)
    {
        in.imbue(std::locale::classic());
        std::string word;
        in >> word;
    }
    int readInt()
    {
        int value = 0;
        if (!(in >> value))
            value = 0;
        return value;
    }
    double readDouble()
    {
        double value = 0.0;
        if (!(in >> value))
            value = 0.0;
        return value;
    }
    float readFloat()
    {
        float value = 0.0f;
        if (!(in >> value))
            value = 0.0f;
        return value;
    }
    Vector3f readTriple()
    {
        Vector3f v(0, 0, 0);
        v.x = readFloat();
        v.y = readFloat();
        v.z = readFloat();
        return v;
    }
    std::string readWord() { return ::readWord(in); }
    bool good() const { return !in.fail(); }

private:
    std::istringstream in;
};

void say(const std::string& text) { cadPrintLine(text); }

// The refused lines the Log Window shows: a client that sends the same
// garbage in a loop would otherwise grow it without end. Past them it
// counts the ones it does not show.
constexpr int refusedLinesShown = 100;

// What the user is told of a line the link did not carry out: in the Log
// Window, where the user sees it (up to its bound), and, when the
// connection's count names it, in the run log.
void tellUser(const std::string& text, bool named)
{
    const std::string shown = "CAD link: " + text;
    if (named)
        logStream() << "dispatchCadCommand ==> " << shown << std::endl;
    logMeasurementBounded("CAD link", shown.c_str(), refusedLinesShown,
        "CAD link: refused lines not shown here: %1 (the run log names the first ones of the run and counts the "
        "rest).");
}

// A line a handler does not carry out, counted on its connection: said on
// standard output and told to the user.
void tellRefusal(const std::string& why)
{
    const bool named = !lineRefusals || lineRefusals->count();
    if (named)
        say(why);
    tellUser(why, named);
}

// A request the link will not carry out: said to the user and answered with
// the failed block.
bool refuse(const std::string& why)
{
    tellRefusal(why);
    sendRenderFailed();
    return false;
}

// A line whose arguments cannot all be read as the command's kinds (too
// few, or words where numbers belong) is carried out with none of them.
bool refuseArguments(const std::string& line, const char* expected)
{
    return refuse("refused \"" + cadShownText(line, 200) + "\": its arguments must be " + expected + ".");
}

bool refusePictureSize(int width, int height)
{
    return refuse("Picture size refused: " + std::to_string(width) + " x " + std::to_string(height));
}

bool nothing(const std::string&) { return true; }

bool exitCommand(const std::string& line)
{
    cadPrint("..........exiting\n" + cadShownLine(line) + "\n");
    if (!exitHandler) {
        logStream() << "exitCommand ==> no exit handler is installed: the program goes on" << std::endl;
        showStatusMessage("The CAD link's exit is not available: the program goes on.");
        return true;
    }
    exitHandler();
    return true;
}

bool viewpointCommand(const std::string& line)
{
    LineArguments args(line);
    CadViewpoint record;
    Vector3f axis[3];
    for (Vector3f& a : axis)
        a = args.readTriple();
    for (int k = 0; k < 3; ++k) {
        record.axes[0 * 3 + k] = axis[k].x;
        record.axes[1 * 3 + k] = axis[k].y;
        record.axes[2 * 3 + k] = axis[k].z;
    }
    record.eye = args.readTriple();
    record.centre = args.readTriple();
    record.size = args.readTriple();
    record.width = args.readInt();
    record.height = args.readInt();
    if (!args.good())
        return refuseArguments(line, "18 numbers (the view's three axes, its eye, centre and size) and the picture's "
                                     "width and height in pixels");
    say("..........view");
    if (!isCadPictureSizeAccepted(record.width, record.height))
        return refusePictureSize(record.width, record.height);
    setCadViewpoint(record);
    return true;
}

bool viewPointAcadCommand(const std::string& line)
{
    LineArguments args(line);
    double received[2][16];
    for (auto& matrix : received)
        for (double& value : matrix)
            value = args.readDouble();
    const int width = args.readInt();
    const int height = args.readInt();
    if (!args.good())
        return refuseArguments(line, "32 numbers (the projection and model-view matrices) and the picture's width "
                                     "and height in pixels");
    say("..........view Acad");
    if (!isCadPictureSizeAccepted(width, height))
        return refusePictureSize(width, height);
    // Sent row by row; OpenGL takes them column by column.
    double projection[16];
    double modelView[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            projection[column * 4 + row] = received[0][row * 4 + column];
            modelView[column * 4 + row] = received[1][row * 4 + column];
        }
    setCadViewMatrices(projection, modelView, width, height);
    sendRenderDone();
    return true;
}

bool measurePointCommand(const std::string& line)
{
    LineArguments args(line);
    int x = args.readInt();
    int y = args.readInt();
    if (!args.good())
        return refuseArguments(line, "a pixel's column and row, two whole numbers");
    say("..........measure");
    // A pixel of the picture: numbers from the line are brought into it
    // before anything is computed with them.
    x = std::clamp(x, 0, std::max(pictureWidth - 1, 0));
    y = std::clamp(y, 0, std::max(pictureHeight - 1, 0));
    measureCadPoint(x, y);
    say("X: " + std::to_string(x) + "Y " + std::to_string(y));
    return true;
}

bool defineVolumeCommand(const std::string& line)
{
    LineArguments args(line);
    const Vector3f centre = args.readTriple();
    const double sx = args.readDouble();
    const double sy = args.readDouble();
    const double sz = args.readDouble();
    if (!args.good())
        return refuseArguments(line, "six numbers, the box's centre and its size along x, y and z");
    say("..........pick volume");
    say(formatMessage("Point: %g,%g,%g xSize %g ySize %g zSize %g", centre.x, centre.y, centre.z, sx, sy, sz));
    const bool finite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z);
    if (!finite || !isCadVolumeSizeAccepted(sx, sy, sz))
        return refuse("defineVolume: the box is not a finite box of positive size");
    // Sides beyond any plant are as good as that size, and keep the box's
    // corners finite in the single precision the clipping works in.
    setCadVolume(centre, std::min(sx, maxCadVolumeSide), std::min(sy, maxCadVolumeSide), std::min(sz, maxCadVolumeSide));
    return true;
}

bool pictureCommand(const std::string&)
{
    renderCadPicture();
    return true;
}

bool resetVolumeCommand(const std::string&)
{
    say("..........pick volume");
    resetCadVolume();
    return true;
}

bool extentsCommand(const std::string&)
{
    sendCadExtents();
    return true;
}

bool versionCommand(const std::string&)
{
    sendCadVersion();
    return true;
}

bool checkVersionCommand(const std::string& line)
{
    LineArguments args(line);
    const int a = args.readInt();
    const int b = args.readInt();
    const int c = args.readInt();
    const int d = args.readInt();
    if (!args.good())
        return refuseArguments(line, "four whole numbers, the plug-in's version");
    if (isCadVersionAccepted(a, b, c, d))
        sendRenderDone();
    else
        sendRenderFailed();
    return true;
}

bool renderObjectCommand(const std::string& line)
{
    say("..........pick volume");
    LineArguments args(line);
    const int count = args.readInt();
    if (!args.good())
        return refuseArguments(line, "the number of triangles, a whole number");
    if (!renderMapFile)
        return refuse("renderObject: no render map");
    if (count > renderMapTriangleCount)
        return refuse("renderObject: " + std::to_string(count) + " triangles do not fit the render map");
    // The plug-in wrote both tables (in this machine's byte order) before it
    // sent the line; copies keep them from changing under the compilation.
    std::vector<Vector3d> vertices(static_cast<std::size_t>(renderMapVertexCount));
    std::memcpy(vertices.data(), renderMapFile, vertices.size() * sizeof(Vector3d));
    // No triangles (count 0 or below) copy nothing: an empty table has no
    // memory to copy into.
    std::vector<int> indices(std::size_t(count > 0 ? count : 0) * 3);
    if (!indices.empty())
        std::memcpy(indices.data(), renderMapFile + renderMapTriangleOffset, indices.size() * sizeof(int));
    for (int index : indices)
        if (index < 1 || index > renderMapVertexCount)
            return refuse("renderObject: vertex number " + std::to_string(index) + " outside 1 to "
                + std::to_string(renderMapVertexCount));
    if (!renderCadTriangles(count, indices.data(), vertices.data()))
        return refuse("renderObject: the object could not be made");
    sendRenderDone();
    return true;
}

bool cellPathV7Command(const std::string&) { return sendCellPathV7() != 0; }

bool cellPathV8Command(const std::string&) { return sendCellPathV8() != 0; }

bool loadCommand(const std::string& line)
{
    LineArguments args(line);
    const std::string fileName = args.readWord();
    if (!isCadLoadableFile(fileName)) {
        const std::string why = fileName.empty()
            ? std::string("load: the line names no file")
            : "load: " + cadShownText(fileName, 200) + " is not a scan file that can be opened";
        tellRefusal(why);
        return false;
    }
    if (fileOpener)
        fileOpener(fileName.c_str());
    return true;
}

} // namespace

void setCadFileOpener(CadFileOpener opener) { fileOpener = opener; }
CadFileOpener cadFileOpener() { return fileOpener; }

void setCadExitHandler(CadExitHandler handler) { exitHandler = handler; }

CadExitHandler cadExitHandler() { return exitHandler; }

bool isCadLoadableFile(const std::string& fileName)
{
    if (fileName.empty())
        return false;
    const QFileInfo info(QString::fromLocal8Bit(fileName.c_str()).replace('\\', '/'));
    if (!info.isFile())
        return false;
    const QString suffix = info.suffix().toLower();
    return suffix == "qjc" || suffix == "qjs" || suffix == "xyzim" || suffix == "xyz";
}

void buildCadCommands(CadCommandTable& table)
{
    struct Entry {
        const char* word;
        const char* description;
        bool (*handler)(const std::string&);
    };
    static const Entry entries[] = {
        { "exit", "Exit program", exitCommand },
        { "minimize", "Minimize framework", nothing },
        { "maximize", "Maximize framework", nothing },
        { "open", "Open any file", nothing },
        { "closeall", "Close all files", nothing },
        { "findtarget", "Find target", nothing },
        { "register", "Register scan", nothing },
        { "viewpoint", "Set Viewpoint", viewpointCommand },
        { "viewPointAcad", "Set Viewpoint Acad", viewPointAcadCommand },
        { "measurePoint", "Measure Point", measurePointCommand },
        { "defineVolume", "Pick Volume", defineVolumeCommand },
        { "Picture", "Get Picture", pictureCommand },
        { "resetVolume", "Reset Volume", resetVolumeCommand },
        { "getExtents", "Get Extents", extentsCommand },
        { "getVersion", "Get Version", versionCommand },
        { "checkVersion", "Check Version", checkVersionCommand },
        { "renderObject", "Render Object", renderObjectCommand },
        { "getCellPathv7", "Cell Path V7", cellPathV7Command },
        { "getCellPathv8", "Cell Path V8", cellPathV8Command },
        { "load", "Load Scan", loadCommand },
    };
    for (const Entry& e : entries)
        table[e.word] = CadCommand { e.handler, e.description };
}

namespace {

// The line as standard output shows it, its line end kept.
std::string echoed(const std::string& line)
{
    return cadShownLine(line) + (!line.empty() && line.back() == '\n' ? "\n" : "");
}

// dispatchCadCommand, counting its refusal in refusals; the line itself
// written to standard output first when echo says so. Once refusals no
// longer names the lines it refuses, what the line writes is held until it
// is known not to be refused, and a refused one writes nothing.
bool dispatchLine(const CadCommandTable& table, const std::string& line, CadRefusals& refusals, bool echo)
{
    const bool naming = refusals.naming();
    std::optional<CadHeldOutput> held;
    if (!naming)
        held.emplace();
    std::istringstream in(line);
    const std::string word = readWord(in);
    const auto found = table.find(word);
    if (found == table.end()) {
        const bool named = refusals.count();
        if (echo)
            cadPrintLine(echoed(line));
        cadPrintLine("Command Invalid:" + cadShownText(word, 64));
        tellUser(word.empty() ? std::string("refused an empty line: it names no command.")
                              : "refused \"" + cadShownText(word, 64) + "\": there is no such command.",
            named);
        sendRenderFailed();
        if (!named && held)
            held->drop();
        return false;
    }
    if (echo)
        cadPrintLine(echoed(line));
    // The run log keeps every status shown: once the connection's refused
    // lines are no longer named, a command's status is shown after it has
    // run, and not for a line it refused.
    const long long refusedBefore = refusals.refused();
    if (naming)
        showStatusMessage(word.c_str());
    cadPrint("Command Valid: " + word + "\n" + found->second.description + "\n");
    // The handler's refusal counts on this line's connection, whatever
    // the handler runs meanwhile.
    struct LineOf {
        CadRefusals* const outer = lineRefusals;
        explicit LineOf(CadRefusals& refusals) { lineRefusals = &refusals; }
        ~LineOf() { lineRefusals = outer; }
        LineOf(const LineOf&) = delete;
        LineOf& operator=(const LineOf&) = delete;
    } const running(refusals);
    found->second.handler(line);
    const bool refused = refusals.refused() != refusedBefore;
    if (!naming && !refused)
        showStatusMessage(word.c_str());
    if (refused && held)
        held->drop();
    return true;
}

} // namespace

namespace {

// What the run refused of one kind (its lines, of every connection; the
// connections refused: a port full, a program of another user), under one
// bound: the first cadRefusalsNamed named, the rest counted in a line at
// most once a minute and in one at the program's end. Changed only by
// CadRefusals::count and the functions below (GUI thread).
struct RunCount {
    const char* what; // "lines", "connections"
    long long total = 0;
    // The total when the last count was written, and when (on clock).
    long long counted = 0;
    long long countedAt = 0;
};
struct RunRefusals {
    RunCount lines { "lines" };
    RunCount connections { "connections" };
    CadRefusalClock clock = nullptr;
};
RunRefusals run;

long long nowMilliseconds()
{
    if (run.clock)
        return run.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A line of the count, to the run log and standard output.
void tellCount(const std::string& text)
{
    logStream() << "dispatchCadCommand ==> CAD link: " << text << std::endl;
    // The count is written whatever comes of the line it falls due with.
    cadPrintLineNow("CAD link: " + text);
}

// The count line: the run's total and what came since the last one (the
// latest from the connection named, where one is).
void writeCount(RunCount& count, const std::string& latest)
{
    const long long since = count.total - count.counted;
    tellCount(countWithCommas(static_cast<unsigned long long>(count.total)) + " CAD " + count.what
        + " refused in this run so far, " + countWithCommas(static_cast<unsigned long long>(since))
        + " of them since the last count"
        + (latest.empty() ? std::string() : " (the latest on " + latest + ")") + "; the first "
        + std::to_string(cadRefusalsNamed) + " were named.");
    count.counted = count.total;
    count.countedAt = nowMilliseconds();
}

// One more refused; true while it is one of those the run names.
bool countOneMore(RunCount& count, const std::string& latest)
{
    ++count.total;
    if (count.total <= cadRefusalsNamed)
        return true;
    if (count.total == cadRefusalsNamed + 1) {
        tellCount(std::to_string(cadRefusalsNamed) + " refused CAD " + count.what
            + " were named in this run: the ones refused after them are counted, not named, "
              "in a line at most once a minute.");
        count.counted = cadRefusalsNamed;
        count.countedAt = nowMilliseconds();
    } else if (nowMilliseconds() - count.countedAt >= cadRefusalCountMilliseconds) {
        writeCount(count, latest);
    }
    return false;
}

void writeCountAtEnd(RunCount& count)
{
    if (count.total > count.counted && count.total > cadRefusalsNamed)
        writeCount(count, std::string());
}

} // namespace

CadRefusals::CadRefusals(std::string name)
    : connection(std::move(name))
{
}

bool CadRefusals::naming() const { return run.lines.total < cadRefusalsNamed; }

bool CadRefusals::count()
{
    ++total;
    return countOneMore(run.lines, connection);
}

long long cadRunRefusals() { return run.lines.total; }

bool countRefusedCadConnection() { return countOneMore(run.connections, std::string()); }

void sayCadRefusalsAtEnd()
{
    writeCountAtEnd(run.lines);
    writeCountAtEnd(run.connections);
}

void restartCadRefusalCount()
{
    const CadRefusalClock clock = run.clock;
    run = RunRefusals {};
    run.clock = clock;
}

void setCadRefusalClock(CadRefusalClock clock) { run.clock = clock; }

bool dispatchCadCommand(const CadCommandTable& table, const std::string& line)
{
    // A line of no connection: its refusal is named.
    CadRefusals alone;
    return dispatchLine(table, line, alone, false);
}

bool runCadLine(const CadCommandTable& table, const std::string& line, CadRefusals& refusals)
{
    return dispatchLine(table, line, refusals, true);
}

void refuseOverlongCadLine(const std::string& start, CadRefusals& refusals)
{
    const std::string limit = countWithCommas(static_cast<unsigned long long>(maxCadLineLength));
    const std::string why = "refused a line of more than " + limit + " bytes (it began \"" + cadShownText(start, 64)
        + "\"): a line may be at most " + limit + " bytes.";
    const bool named = refusals.count();
    if (named)
        say(why);
    tellUser(why, named);
    sendRenderFailed();
}
