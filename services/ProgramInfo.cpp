/*
 * Defines the program facts with their values before start-up.
 */
#include "services/ProgramInfo.h"

int programVersionNumber = 0;
std::string versionText;
std::string programDirectory;
const char* programName = " ";
