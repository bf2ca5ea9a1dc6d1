#pragma once
// The lock of a document that several programs may open from a shared
// folder (a model report): a small file beside the document, named as the
// document's whole name with the lock's extension after it
// ("pipe-room.ovr.olk" beside "pipe-room.ovr"), so that documents whose
// names differ only in their ending or its letter case have a lock each.
// Programs take
// turns through locks on its bytes, which the system lets go when the
// holder closes the file or its process ends, so a program that crashed
// never leaves the document locked:
// - byte 0 is held while a program has the document open to change it; the
//   file then names that program, its user, host and process, so that
//   another program can say who has it. A file whose byte nobody holds is
//   stale, and the next program to open the document takes it over. A
//   program that closes the document holds the whole file for a moment
//   while it takes the file along: that is not taken for a program that
//   has the document open.
// - byte 1 is held while a save of the document runs, so that two saves
//   never run at once.
// The file goes when its last holder lets go. A document that is a link is
// locked where the link leads: every name of one file has one lock.
//
// GUI thread only; the objects hold an open file each.

#include "platform/MappedFile.h"

#include <string>

// Who holds a document, as its lock file names them.
struct DocumentLockHolder {
    std::string program;
    std::string user;
    std::string host;
    long long process = 0;
    // "orvNT of alice on ws12 (process 1234)"; parts the file does not name
    // are left out, and a file that names no one gives "another program".
    std::string description() const;
};

// This program, its user, its host and its process.
DocumentLockHolder thisDocumentLockHolder();
// The lock file's text naming holder: "Program,", "User,", "Host,",
// "Process," lines, each with its value.
std::string documentLockText(const DocumentLockHolder& holder);
// The holder a lock file's text names. Any bytes are taken: a line that is
// not one of the four leaves its part empty.
DocumentLockHolder parseDocumentLockText(const std::string& text);

class DocumentLock {
public:
    // The lock of document, in the file lockFileOf(document, extension).
    DocumentLock(const std::string& document, const std::string& extension);
    // Lets go of whatever it holds; the lock file goes when no one else
    // holds any of it.
    ~DocumentLock();
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    // The lock file of document: beside the file document leads to, its
    // whole name followed by extension (".olk").
    static std::string lockFileOf(const std::string& document, const std::string& extension);

    enum class Claim {
        Taken, // this program has the document open from now on
        OpenElsewhere, // another program has it open: holder() names it
        NoLock, // no lock file can be made there (a folder that takes no file)
    };
    // The document is open in this program: takes byte 0 and names this
    // program in the file.
    Claim takeOpen();
    bool holdsOpen() const { return openHeld; }
    // Whether another program has document open now (holder filled), taking
    // nothing. A lock this object holds is no other program's.
    bool openElsewhere(DocumentLockHolder* holder = nullptr);

    // Waits (up to waitMs) until no other save of the document runs, and
    // takes byte 1. False when the wait ran out (error says who is saving)
    // or when the lock cannot be taken at all (a link or another user's
    // file at its name, a folder that takes no file; error says which): a
    // save, or the clearing of what a save left, does not go on without it.
    // True, holding nothing, when the document's folder is not there yet:
    // no save of it can run.
    bool takeSave(int waitMs, std::string* error = nullptr);
    void releaseSave();

    // Who holds byte 0 elsewhere, as the file names them (after takeOpen,
    // openElsewhere or a takeSave that ran out).
    const DocumentLockHolder& holder() const { return otherHolder; }
    const std::string& lockFile() const { return path; }

private:
    // Opens the lock file (made when missing) where its name still leads.
    bool openFile();
    bool lockByte(long long byte);
    void readHolder();
    void letGo();
    // Why no lock can be taken at path, as the user is told (the whole
    // text: the lock file named, or the folder that takes no file).
    std::string whyNoLock() const;

    std::string path;
    orv::platform::MappedFile file;
    bool openHeld = false;
    bool saveHeld = false;
    DocumentLockHolder otherHolder;
};
