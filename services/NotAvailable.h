#pragma once
// What a hook answers while the part of the program that should answer it
// is not installed: the status line tells the user that the command is not
// available in this version, and the log names the hook
// ("<hookName> ==> not available"). Answers 0, as a command that did not
// run. The hook interfaces' defaults call it for every operation the user
// asked for; their queries answer "nothing there" without a word.
int reportNotAvailable(const char* hookName);

// A command the program offers whose work is not in this version: the
// status line says "<what> is not available in this version.", so that the
// command never seems to run and do nothing.
void showNotAvailable(const char* what);
