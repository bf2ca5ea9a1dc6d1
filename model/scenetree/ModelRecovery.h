#pragma once
// Recovery reports: when the program is told to stop (the session ends, the
// terminal goes, kill) there is no one to ask, so a modified model is
// written to a report of its own, never over its file or over another copy;
// opening the same model again offers that copy. A copy names the model it
// was written from (ReportRecoveryOrigin, kept in the copy): a model report
// with its stamp, a scan opened on its own, or a model of the model
// database; it is offered for that model only.
//
// Where a copy goes: beside the model's file (where it leads, when it is a
// link: the file the model saves to, found by every name of it), its name
// with ".recovery" before the ending ("pipe-room.recovery.ovr" beside "pipe-room.ovr",
// "pipe-room.qjc.recovery.ovr" beside the scan "pipe-room.qjc"), or
// ".recovery-2", "-3", ... where that name is taken; a database model's, and
// any that cannot be written beside its file, in the program's own folder
// for recovery copies. A copy is a model report: a name longer than a
// report's may be (modelReportNameByteLimit) is not used beside the file,
// and in the program's folder a model's long name gives its copies the
// start of that name and a digest of the file's path
// ("<start>-1a2b3c4d.recovery.ovr").
//
// And what a question about replacing a report tells the user about the
// model that report holds.

#include "model/report/ModelReport.h"
#include "model/scenetree/ModelDocument.h"

#include <string>
#include <vector>

class RotVkNode;

// The recovery report of the model kept in reportPath: beside it, its name
// with ".recovery" before the ending ("pipe-room.ovr" gives
// "pipe-room.recovery.ovr").
std::string recoveryReportPathOf(const std::string& reportPath);

// The model a copy is written from: the model report at report as stamp
// says it was last read or written, the scan at scan, or the model
// modelName of the model database at place.
ReportRecoveryOrigin reportRecoveryOrigin(const std::string& report, const ReportStamp& stamp);
ReportRecoveryOrigin scanRecoveryOrigin(const std::string& scan);
ReportRecoveryOrigin databaseRecoveryOrigin(const std::string& modelName, const std::string& place);
// Whether two origins are one model: the same kind, and the same file (by
// cleaned path or where its links lead) or the same database model.
bool sameRecoveryOrigin(const ReportRecoveryOrigin& a, const ReportRecoveryOrigin& b);

// The program's own folder for recovery copies (in the user's data folder).
std::string programRecoveryFolder();

// Writes the model of world as a recovery copy of the model of origin, with
// its companion files, all or nothing, at the first free place (no file is
// ever replaced). The world keeps the folder it had. written gets every file
// written, the report first. False (with the reason in error) when nothing
// could be written.
bool writeRecoveryReport(RotVkNode& world, const ReportRecoveryOrigin& origin, std::vector<std::string>& written,
    std::string* error = nullptr);

// A recovery copy found for a model.
struct RecoveryCopy {
    std::string path;
    long long written = 0; // when it was written, milliseconds since the epoch
    std::string summary; // what it holds, as modelReportSummary says it
    ReportRecoveryOrigin of; // the model it was written from, as the copy names it
};
// Whether the model report at reportPath is now what the model a copy was
// written from had read or last saved (origin's stamp: size, time and
// digest): the copy's changes are then changes of that very report.
bool reportIsWhatCopyRead(const std::string& reportPath, const ReportRecoveryOrigin& origin);
// The recovery copies of the model of origin in its places, newest first.
// Copies there of another model (or that name none) are passed over.
std::vector<RecoveryCopy> recoveryCopiesOf(const ReportRecoveryOrigin& origin);

// Removes the recovery copy at copyPath and its companion files; the files
// removed.
std::vector<std::string> removeRecoveryCopy(const std::string& copyPath);

// What the model report at path holds, as a user counts it: its viewpoints,
// plans and objects by kind, groups and pipe runs among them, and the
// annotations it keeps that their database or file did not hold when it was
// written, named ("3 viewpoints, a plan, 30,000 pipes, 150 pipe runs and an
// annotation its annotation database or file did not hold yet: \"Valve
// 2\""). Every question that replaces or offers a model says it so. Empty
// when there is no model report there or it cannot be read.
std::string modelReportSummary(const std::string& path);

// The labels of the annotations of an annotation file text (a report's
// kept annotations), one for each block in order ("" for a block without a
// label).
std::vector<std::string> annotationLabelsOfText(const std::string& text);

// What the parts of the elements of the report at path hold besides their
// values, as its opening names it (RotVkNode::partsNotKept); none when it
// cannot be read.
std::vector<std::string> modelReportPartsNotKept(const std::string& path);

// The note that path holds another model: "pipe-room.ovr holds another model:
// 3 viewpoints, a plan, 30,000 pipes, 150 pipe runs". Empty when there is no
// model report there.
std::string anotherModelNote(const std::string& path);

// The question before path is replaced by a model that did not read or write
// it: with the note of anotherModelNote, "<note>. Replace it?" and the full
// path; without one the plain question about an existing file with the path.
std::string replaceReportQuestion(const std::string& path, const std::string& note);
std::string replaceReportQuestion(const std::string& path);
