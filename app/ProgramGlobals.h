#pragma once
// The program-wide objects main builds at start-up and that the rest of the
// program reads. The version number and text, the program directory and the
// lower-cased program name live with the options service (services/
// ProgramInfo.h), which needs them before this library exists.

#include <QApplication>

#include <string>

class QFont;

// The application object: a QApplication and nothing more. main keeps the one
// instance in its own frame.
class MainApplication : public QApplication {
public:
    MainApplication(int& argc, char** argv);
    ~MainApplication() override;
};

// argv[0] as the program was started.
extern std::string programPath;
// The fixed label of this release, printed on the console and in the log.
extern const char* const programVersionLabel; // "3.96 Beta  "
// The application title every message naming the program uses.
extern const char* const applicationTitle; // "Orv Viewer Lite"
// The version text of the scan library, printed in the log banner.
extern const char* const scanLibraryVersionText; // "01.00.00.02"

extern MainApplication* application;
// The preferred font at 11 points and a copy at 8 points; null until start-up
// chose them.
extern QFont* applicationFont;
extern QFont* smallApplicationFont;

// Set by the option -t: the standards dialog then traces the tables it adds.
extern bool traceStandardsTables;

// "noUser" and "noComputer" until printUserAndComputer read the real names.
extern char userName[256];
extern char computerName[256];

// The message function for code that shows a message without a module of its
// own: consoleMessage until start-up installs showMessage.
using GlobalMessageFunction = int (*)(const char* text, int kind);
extern GlobalMessageFunction globalMsgFunction;

// Writes the text and a line end to standard output; answers 1.
int consoleMessage(const char* text, int kind);

// "Orv Viewer Lite".
std::string getApplicationTitle();
