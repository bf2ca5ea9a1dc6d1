#pragma once
// Writing over a user's file goes through QSaveFile, which keeps the old
// file until the new one is complete. Its commit() alone is not enough: a
// write that failed in the device's buffer (a full disk, a size limit) is
// still committed, so a cut-off file would replace a good one and the save
// would report success. Every save commits through here instead.

#include <QString>

#include <string>
#include <vector>

class QSaveFile;

// Flushes what was written, puts it on the disk and replaces the target with
// it. False, with the target left as it was and the new text thrown away,
// when any write failed, the disk did not take it (a failed sync is a
// failed save: its error is said once, never again) or the replacement
// could not be made; systemText (when given) then gets the system's account
// of the failure.
bool commitSaveFile(QSaveFile& file, std::string* systemText = nullptr);

// A stand-in for the disk, for tests: called before each sync a save makes
// (a file written through commitSaveFile or SaveSet::stageBytes, a staged
// file or folder at SaveSet::commit) with the path it syncs (the target's,
// for commitSaveFile); an error code it answers is taken as the sync's
// failure. Null for none; process-wide, only tests set it.
using SyncFault = int (*)(const std::string& path);
void setSyncFault(SyncFault fault);
// The sync of the open file descriptor for path: 0, or the error code of
// its failure (the SyncFault's first).
int syncOpenFile(int descriptor, const std::string& path);

// The most bytes a file name (one part of a path) may have on this system.
constexpr int fileNameByteLimit = 255;

// Why the file at path could not be written, in words for the user: a line
// giving the cause and a line naming the file (or folder) concerned. The
// cause is "The name is too long" (with the limit) when a part of the path
// has more bytes than fileNameByteLimit, "This file is protected" when the
// file is there and may not be written, "The folder cannot be written" when its folder takes no new file,
// "The folder does not exist" when the file's folder is not there, "The disk
// is full" when there is no room left for it, else the system's own account
// of the failure, systemText.
std::string writeFailureReason(const std::string& path, const std::string& systemText);
// Puts what was written to file in place when written is true and the
// commit goes through: "" then. Else throws it away, the target as it was,
// and answers why (writeFailureReason of path).
std::string commitSaveFileOrReason(QSaveFile& file, bool written, const std::string& path);
// The same cause as writeFailureReason when it is one of those named above; "" when the system's
// own account is all there is.
std::string writeBarrierOf(const std::string& path, const std::string& systemText);

// A save of several files (a document and the files it keeps beside it) in
// which none is put in place until all are written: each new file is first
// written beside its target under a name of its own, and commit() then puts
// them in place in the order they were staged. A file that replaces one is
// put in place by a rename, so that there is never a moment without a file
// of that name, and the old file keeps a second name until the save is
// over; a file that adds one is put where no file of its name is, never
// over one that appeared meanwhile. The document itself, staged last, is
// the save's commit point: a program that dies before it is replaced leaves
// the old document with the files it names, one that dies after it the new
// one with its files (what it no longer names goes afterwards).
//
// When a file cannot be put in place, every file this save put in place
// gets its old contents back, so that a failed save changes no file; a file
// another program has put under that name since is left as it is. What was
// written but not committed is thrown away when the set goes; what a program
// that died left beside its files (leftOversIn) is for the document's next
// open or save to clear.
//
// A target that is a link is followed: the file it leads to is replaced,
// and the link stays.
//
// Every new file and its folder are synced to the disk before any file goes
// in, and the folders of the files put in place before the document is,
// so that after a power cut the document never names a file that is empty
// or not there.
class SaveSet {
public:
    SaveSet() = default;
    ~SaveSet();
    SaveSet(const SaveSet&) = delete;
    SaveSet& operator=(const SaveSet&) = delete;

    // A new, empty file beside path that is to become path, for a writer
    // that writes a file by its name; "" (with the reason) when none can be
    // made, when path is a folder, when path is a file that may not be
    // written (a protected file is not replaced), or when its name is too
    // long for the names the save gives it beside it (fileNameByteLimit). path's folder is made when
    // missing (and removed again when the save does not go through).
    std::string stage(const std::string& path, std::string* error = nullptr);
    // Writes bytes as the new contents of path, straight into the file
    // stage() made (a writer's own temporary beside it would need a name
    // longer still).
    bool stageBytes(const std::string& path, const std::string& bytes, std::string* error = nullptr);
    // Whether a new file for path has been staged.
    bool holds(const std::string& path) const;
    // A file that goes once the new files are in place (one the document
    // no longer has). Nothing when path is staged.
    void removeAfterCommit(const std::string& path);
    // Puts every staged file in place, then removes the files named for it.
    // False, with every target as it was before and the reason in error,
    // when a file could not be put in place.
    bool commit(std::string* error = nullptr);
    // The files a commit that went through could not remove (a folder that
    // may not be written keeps them), each with the system's cause: "<file>:
    // <cause>".
    const std::vector<std::string>& filesNotRemoved() const { return notRemoved; }

    // The file path leads to: path itself (absolute) when it is no link,
    // else the end of its chain of links; "" for a chain that never ends.
    static std::string fileLeadTo(const std::string& path);
    // A file a save left beside its target when its program died on the
    // way: new contents it staged and never put in place, or old contents it
    // kept aside.
    struct LeftOver {
        std::string file;
        std::string target; // the file it was staged for, or kept aside from
        bool staged = false; // else kept aside
        // The temporary file a writer (QSaveFile) was writing a staged file
        // through, its name the staged file's with six letters or digits
        // after a dot (".plant.ovr.new1.ppGWXX"); staged too.
        bool temporary = false;
    };
    // What saves left in folder beside files whose names start with prefix
    // (all files for ""). Only meaningful while no save of them runs.
    static std::vector<LeftOver> leftOversIn(const std::string& folder, const std::string& prefix);

    // A stand-in for a program that dies between two steps of a commit, for
    // tests: called before each step that changes a file or puts what was
    // written on the disk (numbered from 1 in each commit) with what the
    // step does ("sync <file>", "sync <folder>/", "replace <file>", ...). Null for none; the hook is
    // process-wide and only tests set it.
    using StepHook = void (*)(int step, const std::string& what);
    static void setStepHook(StepHook hook);

private:
    struct Entry {
        QString target;
        QString staged;
        QString aside; // the old file's second name while the new one goes in
        bool placed = false;
        unsigned long long device = 0; // the staged file, as it went in
        unsigned long long inode = 0;
    };
    void step(const std::string& what);
    // Removes the file, keeping the system's cause when it cannot.
    void removeOrSay(const QString& name);
    void rollBack();
    void discard();
    std::vector<Entry> entries;
    std::vector<QString> removals;
    std::vector<QString> madeFolders;
    std::vector<std::string> notRemoved;
    bool done = false;
    int steps = 0;
};
