#pragma once
// Recovery reports: when the program is told to stop (the session ends, the
// terminal goes, kill) there is no one to ask, so a modified model is
// written to a report of its own beside its file, never over it; opening the
// model again offers that copy. And what a question about replacing a report
// tells the user about the model that report holds.

#include <string>
#include <vector>

class RotVkNode;

// The recovery report of the model kept in reportPath: beside it, its name
// with ".recovery" before the ending ("pipe-room.ovr" gives
// "pipe-room.recovery.ovr").
std::string recoveryReportPathOf(const std::string& reportPath);

// Writes the model of world as the recovery report of reportPath, with its
// companion files, all or nothing; reportPath itself is never touched. The
// world keeps the folder it had. written gets every file written, the
// report first. False (with the reason in error) when nothing could be
// written.
bool writeRecoveryReport(RotVkNode& world, const std::string& reportPath, std::vector<std::string>& written,
    std::string* error = nullptr);

// Removes the recovery report of reportPath and its companion files; the
// files removed, none when there was no recovery report.
std::vector<std::string> removeRecoveryReport(const std::string& reportPath);

// What the model report at path holds, as a user counts it: "3 viewpoints,
// a plan". Empty when there is no model report there or it cannot be read.
std::string modelReportSummary(const std::string& path);

// The note that path holds another model: "pipe-room.ovr holds another model:
// 3 viewpoints, a plan". Empty when there is no model report there.
std::string anotherModelNote(const std::string& path);

// The question before path is replaced by a model that did not read or write
// it: with the note of anotherModelNote, "<note>. Replace it?" and the full
// path; without one the plain question about an existing file with the path.
std::string replaceReportQuestion(const std::string& path, const std::string& note);
std::string replaceReportQuestion(const std::string& path);
