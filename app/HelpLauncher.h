#pragma once
// The Help menu's manual: the PDF beside the program, opened in the
// desktop's PDF viewer.

#include <string>

// The manual: "../helpfiles/ORVViewerLite_V3.95.0.0.pdf" from the program's
// folder.
std::string helpManualPath();

// Opens the manual (topic 0 the manual, 1 the hot keys: both open the same
// file). Answers non-zero when the viewer was started. The first request
// that cannot start one tells the user; once a viewer was started, later
// failures are not reported again.
int showHelpManual(int topic);
