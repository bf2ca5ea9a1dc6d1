#pragma once
// The program's start and end: main builds every program-wide object in a
// fixed order, runs the event loop and tidies up.

// The whole program; answers the process's exit status: 0 after the event
// loop ended normally, 1 when the user stopped the start or an exception
// ended the loop.
int orvMain(int argc, char** argv);

#include <string>
#include <vector>

// Scans the command line for the options "utrc" (-t sets
// traceStandardsTables; -u, -r and -c are accepted and change nothing;
// other options are passed over). Answers every argument that is no option,
// in order: the files to open at start.
std::vector<std::string> scanCommandLine(int argc, char** argv);

// Opens each file named at start: a scan (".qjc", ".qjs") or model report
// (".ovr"), in any letter case, as openFileAtStart opens it; the others are
// named to the user in one message, as not opened.
void openFilesAtStart(const std::vector<std::string>& files);

// What a quit signal (SIGTERM, SIGINT, SIGHUP) does, from the event loop:
// the operation that runs is asked to stop as its Cancel would
// (requestOperationsStop, which also keeps every message box from waiting
// for an answer) and the event loops end, as closing the program would;
// runEventLoop then writes every modified model to its recovery copy, while
// later quit signals wait (watchQuitSignals).
void onQuitRequest();

// The program's event loop: runs until the program is closed or told to
// stop (a quit signal, also one that came before the loop could run), and
// answers its status. Told to stop, it writes every modified model to its
// recovery copy once the loop has ended: at the top, where no operation is
// half done.
int runEventLoop();

// Opens a scan at start (or for the CAD link's "load") the way the File
// menu's scan dialog would. Always true: the loaders report their own
// failures.
bool openFileAtStart(const char* fileName);

// Tells the user when the options file could not be read (it is then left
// untouched).
void reportOptionsFileProblem();

// Checks HOME as start-up does: warns when it is not set, creates its folder
// when missing. False when the user chose to abort.
bool checkHomeDirectory();

// The composition root: installs the program's answer into every hook,
// setter and service of the libraries (one group per library, in the order
// of the libraries), and removeModuleServices takes them all out again at
// shut-down. The hooks left at their defaults are listed, each with its
// reason, in programHookSlots (HookSlots.h). Program tests start through
// these as orvMain does and install nothing of their own.
void installModuleServices();
void removeModuleServices();

// The program's message box, as the plain function the modules store.
int programMessageBox(const char* text, int kind);

class OrvInterface;
// The main window as start-up makes it (with the item pictures of the model
// lists and the large selection buffer): shown, its docks laid out, the
// remembered discipline applied, linked with the command object both ways
// and given its icon. destroyMainWindow closes the documents, then deletes
// the window and the command object.
OrvInterface* createMainWindow();
void destroyMainWindow();

// Set when a quit was requested before the event loop could run.
extern bool quitRequested;
