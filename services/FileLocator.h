#pragma once
// Finds the data files a project names when they are no longer where the
// project says: first as named, then in the model directory, then by their
// last folder and file name in the directories of the search path, and at
// last by asking the user, who may edit the search path, browse for the file
// or give up for this file or for the rest of the load. Names recorded on
// another machine (with "\" separators, other letter case) are matched
// without regard to case.

#include "platform/Paths.h"

#include <string>
#include <vector>

class GlobalVariables;

// Set by "Don't warn me again" in the multiple-files warning; the main
// window's file browser clears it each time it opens.
extern bool dontWarnMultipleFiles;
// Set by "Ignore All" in the missing-file question; while set, nobody is
// asked about a missing file.
extern bool ignoreAllMissingFiles;
// The scene tree's copy of ignoreAllMissingFiles around scan-node creation.
extern bool savedIgnoreAllMissingFiles;

// The full name of the file to use, "" when there is none.
std::string findFileInSearchPath(const std::vector<std::string>& directories, const std::string& fileName,
                                 bool askUser);
// A file a document names, recorded as the document has it: a relative
// name from the document's folder (never from the folder the program was
// started in), a full name as it is; when it is not there, beside the
// document by its last folder and file name or its file name, then along the
// search path as findFileInSearchPath looks, and a bare file name (recorded
// on another machine, in any letter case) directly in each search
// directory. foundElsewhere tells whether the file used is not the one the
// document names. Without a document folder, as findFileInSearchPath looks,
// and a bare name along the search path as well.
std::string findDocumentFile(const std::string& documentFolder, const std::vector<std::string>& directories,
    const std::string& recorded, bool askUser, bool* foundElsewhere = nullptr);
// Whether a name, in either separator, is a full one ("/x", "D:\x").
bool isAbsoluteFileName(const std::string& fileName);
// How a document in documentFolder records the file at path: relative, with
// "\" separators, when the file lies in that folder or below it; else the
// full path.
std::string documentFileName(const std::string& documentFolder, const std::string& path);
// A name a document in recordedFolder recorded for a file that is not found,
// as a document in documentFolder records the same place: a relative name
// keeps naming what it named from the folder it was recorded in. A full name,
// a name recorded in documentFolder itself, or one without a folder it was
// recorded in, stays as it is.
std::string rebaseRecordedName(
    const std::string& recordedFolder, const std::string& documentFolder, const std::string& name);
// Appends to out every directory whose flag is set, in order; refreshes the
// Global Options "Paths" page when that dialog exists.
void collectActiveSearchPaths(const std::vector<std::string>& directories, const std::vector<bool>& exists,
                              std::vector<std::string>& out);
// Full paths found for name ("folder/file") by the first stage that finds
// any.
std::vector<std::string> searchFileInDirectories(const std::vector<std::string>& directories,
                                                 const std::string& name);
std::string findAsGiven(const std::string& fileName, const std::vector<std::string>& directories);
std::string findInModelDirectory(const std::string& fileName);
void clearFileLocatorCaches();
void resetMissingFileSearch();
void setIgnoreAllMissingFiles(bool on);
bool isIgnoreAllMissingFiles();

// Asks the user about a missing file. 4: "Ignore All" was in force; -2: no
// name; -1: no Global Options dialog; 1 Retry; 2 Ignore (or the pop-up was
// closed); 3 Ignore All (or Escape); 5 Browse was used; -3: the wait ended
// without an answer.
int globalVariablesEditSearchPath(const char* fileName);
// The nested-loop question behind globalVariablesEditSearchPath.
int askForMissingFile(const char* fileName);
// Adds the directory under which a missing file was located to the search
// path: 0, or -1 without the Global Options dialog.
int globalVariablesAddSearchPath(const std::string& name, const std::string& locatedPath);

// The missing-file pop-up calls this from each of its buttons (after hiding
// itself): Retry 1, Ignore 2, Ignore All 3, Browse 5; closing the window 2.
// It stores the answer and ends the question's wait when one is running.
void answerMissingFile(int answer);

// "folder/file" of a path, the key the locator searches by: its last folder
// name and file name joined with '/'; a file directly under a drive root
// gives "./file"; "" without a separator.
inline std::string folderAndFileName(const std::string& path)
{
    return orv::platform::toForwardSlashes(orv::platform::folderAndFileName(path));
}

// What the locator needs of the Global Options dialog and its missing-file
// pop-up, which live in a later part of the program. Start-up installs the
// real one; without it the locator never asks and adds nothing on its own.
class GlobalOptionsUi {
public:
    virtual ~GlobalOptionsUi() = default;
    // Whether the dialog exists now.
    virtual bool exists() const = 0;
    // Creates the dialog when needed, fills and validates it and shows it:
    // 0 when shown, non-zero when it could not be.
    virtual int promptBox(GlobalVariables* options) = 0;
    virtual void hide() = 0;
    // Re-reads the search path and marks which entries exist.
    virtual void refreshPathsPage() = 0;
    virtual void rebuildPathsPage() = 0;
    virtual void rebuildMasksPage() = 0;
    // Brings the "Paths" page to the front.
    virtual void showPathsPage() = 0;
    // Caption with or without " - Unsaved Changes".
    virtual void refreshCaption() = 0;
    // Shows the missing-file pop-up for the name (not modal); its buttons
    // answer through answerMissingFile.
    virtual void showMissingFilePopUp(const char* fileName) = 0;
};

void setGlobalOptionsUi(GlobalOptionsUi* ui);
GlobalOptionsUi* globalOptionsUi();
