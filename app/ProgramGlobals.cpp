/*
 * Defines the program's shared constants and the starting values of its shared state, with console
 * output as the first message route.
 */
#include "app/ProgramGlobals.h"

#include <cstdio>

MainApplication::MainApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

MainApplication::~MainApplication() = default;

std::string programPath;
const char* const programVersionLabel = "3.96 Beta  ";
const char* const applicationTitle = "Orv Viewer Lite";
const char* const scanLibraryVersionText = "01.00.00.02";

MainApplication* application = nullptr;
QFont* applicationFont = nullptr;
QFont* smallApplicationFont = nullptr;
bool traceStandardsTables = false;

char userName[256] = "noUser";
char computerName[256] = "noComputer";

GlobalMessageFunction globalMsgFunction = consoleMessage;

int consoleMessage(const char* text, int)
{
    // A null text prints an empty line, because %s needs a valid string.
    std::printf("%s\n", text ? text : "");
    // Flushed so buffered text appears at once.
    std::fflush(stdout);
    return 1;
}

std::string getApplicationTitle() { return applicationTitle; }
