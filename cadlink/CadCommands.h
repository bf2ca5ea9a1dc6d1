#pragma once
// The CAD command protocol: one text command per line, the first word naming
// the command (compared exactly, letter case included), its arguments after
// it in a fixed order. The table is filled once at start-up and never
// changed; each handler gets the whole line, command word included.

#include <QtGlobal>

#include <map>
#include <string>
#include <utility>

// The longest line the link takes, newline included (a carriage return
// before it is part of the line end and not counted): a longer one is
// refused, not run.
constexpr qsizetype maxCadLineLength = 16384;

struct CadCommand {
    // Runs one line; the result is not read.
    bool (*handler)(const std::string& line) = nullptr;
    // Written to standard output when the command runs.
    std::string description;
};

using CadCommandTable = std::map<std::string, CadCommand>;

// The program's table, filled by buildCadCommands.
extern CadCommandTable cadCommands;

// Inserts the twenty commands under their words.
void buildCadCommands(CadCommandTable& table);

// The refused lines of the whole run, as the run log and standard output
// tell them, so that clients that send garbage in a loop, on one connection
// or on many, cannot fill the disk: the first cadRefusalsNamed of the run,
// whichever connections sent them, are named one by one; past them one line
// says so, and the rest are counted, in a line at most once every
// cadRefusalCountMilliseconds (written as a refusal comes), and in one at
// the program's end (sayCadRefusalsAtEnd). (The Log Window keeps a bound of
// its own.)
constexpr long long cadRefusalsNamed = 100;
constexpr long long cadRefusalCountMilliseconds = 60000;

// The refused lines of one connection, counted in the run's.
class CadRefusals {
public:
    // connection: how the lines name it ("the connection from
    // 127.0.0.1:40000 on port 6121").
    explicit CadRefusals(std::string connection = "the connection");
    CadRefusals(const CadRefusals&) = delete;
    CadRefusals& operator=(const CadRefusals&) = delete;

    void setConnection(std::string name) { connection = std::move(name); }
    // Counts a refused line, writing the line of the run's count when one
    // falls due; whether the line is to be named.
    bool count();
    // Whether the next line refused will be named: until then, what a line
    // writes is written as it runs; from then on it is held until the line
    // is known not to be refused (CadHeldOutput).
    bool naming() const;
    // The lines of this connection refused.
    long long refused() const { return total; }

private:
    std::string connection;
    long long total = 0;
};

// The lines refused in this run, of every connection.
long long cadRunRefusals();
// Counts a connection the servers refused, under the same bound as the
// lines (the first cadRefusalsNamed of the run named, the rest counted in a
// line at most once every cadRefusalCountMilliseconds and at the end), so
// that a client that connects in a loop cannot fill the disk either;
// whether this one is to be named.
bool countRefusedCadConnection();
// At the program's end: the count of the lines (and of the connections)
// refused and not named, when some were refused since the last count was
// written.
void sayCadRefusalsAtEnd();
// The run's count begins anew (a test that plays a run of its own).
void restartCadRefusalCount();
// The clock of the count, in milliseconds (a test's clock); null: the
// steady clock.
using CadRefusalClock = long long (*)();
void setCadRefusalClock(CadRefusalClock clock);

// Runs one line: an unknown word (an empty line included) is answered with
// the failed block and gives false; a known one shows its word on the status
// line, runs its handler and gives true. A line whose arguments cannot all
// be read as its command's numbers (too few, or words where numbers belong)
// is carried out with none of them and answered with the failed block. What
// is refused is told to the user in the Log Window (up to its bound), the
// run log and standard output ("Command Invalid:" and the word for an
// unknown one), once each.
bool dispatchCadCommand(const CadCommandTable& table, const std::string& line);
// A line that came on a connection: written to standard output (its start,
// cadShownLine), then run as dispatchCadCommand runs it, its refusal
// counted in refusals, which bounds what is said of it. A refused line
// refusals does not name leaves nothing in the run log or on standard
// output, its own copy there included, whatever its kind (a command's
// status and what it writes show once it has run, and not for a line it
// refused).
bool runCadLine(const CadCommandTable& table, const std::string& line, CadRefusals& refusals);
// A line longer than maxCadLineLength that came on a connection (start:
// its first bytes): refused with the failed block, and named, its start
// shown, as every refused line is, counted in refusals.
void refuseOverlongCadLine(const std::string& start, CadRefusals& refusals);

// How "load" opens a scan: the main window's way of opening a scan named on
// the command line. Until it is installed "load" opens nothing.
using CadFileOpener = bool (*)(const char* fileName);
void setCadFileOpener(CadFileOpener opener);
CadFileOpener cadFileOpener();

// How "exit" ends the program: as File > Exit does, without asking whether
// to (the CAD program asked), each modified model still offered for saving
// with Cancel. Until it is installed "exit" says on the status line that it
// is not available.
using CadExitHandler = void (*)();
void setCadExitHandler(CadExitHandler handler);
CadExitHandler cadExitHandler();

// Whether "load" may open the file: an existing file of a kind the File
// menu's scan dialog opens (".qjc", ".qjs", ".XYZim", ".xyz", any letter
// case).
bool isCadLoadableFile(const std::string& fileName);
