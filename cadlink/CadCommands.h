#pragma once
// The CAD command protocol: one text command per line, the first word naming
// the command (compared exactly, letter case included), its arguments after
// it in a fixed order. The table is filled once at start-up and never
// changed; each handler gets the whole line, command word included.

#include <map>
#include <string>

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

// Runs one line: an unknown word (an empty line included) is answered with
// the failed block and gives false; a known one shows its word on the status
// line, runs its handler and gives true. A line whose arguments cannot all
// be read as its command's numbers (too few, or words where numbers belong)
// is carried out with none of them and answered with the failed block. What
// is refused is told to the user in the Log Window and the run log.
bool dispatchCadCommand(const CadCommandTable& table, const std::string& line);

// How "load" opens a scan: the main window's way of opening a scan named on
// the command line. Until it is installed "load" opens nothing.
using CadFileOpener = bool (*)(const char* fileName);
void setCadFileOpener(CadFileOpener opener);
CadFileOpener cadFileOpener();

// Whether "load" may open the file: an existing file of a kind the File
// menu's scan dialog opens (".qjc", ".qjs", ".XYZim", ".xyz", any letter
// case).
bool isCadLoadableFile(const std::string& fileName);
