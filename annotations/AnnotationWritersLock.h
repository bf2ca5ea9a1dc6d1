#pragma once
// The writers' lock that every program writing the annotation database
// takes around a change (see AnnotationStoreRows.cpp for the changes that
// run under it).

#include "annotations/SqlConnection.h"

#include <QString>

#include <string>

// The writers' lock of a server whose lock is a session's (MySQL): taken
// for as long as the object lives. Another program's lock is waited for on
// the program's event loop (a box with Cancel where the program has
// windows), at most writersLockWaitMs; a holder that is stuck is ended by
// the server and its lock taken over.
class AnnotationWritersLock {
public:
    AnnotationWritersLock(const SqlConnection& connection, const std::string& databaseName, bool* waiting);
    ~AnnotationWritersLock();
    AnnotationWritersLock(const AnnotationWritersLock&) = delete;
    AnnotationWritersLock& operator=(const AnnotationWritersLock&) = delete;

    int status = 0;

private:
    // Asks for the lock, letting the server wait the seconds for it: true
    // when it is this session's now (SQLite: when the file's write lock is free now; the change's
    // transaction takes it); a failure sets status.
    bool tryTake(double seconds);
    // A holder whose session is idle past stuckHolderSeconds is ended by the
    // server (its transaction undone, its lock let go): true when it was.
    // A holder this login may not see or end is waited for.
    bool endStuckHolder();

    // Whether another client holds the SQLite file's write lock: asked
    // without SQLite's own wait (which would hold the program still), and
    // let go at once. Anything but "busy" is left to the change itself.
    bool sqliteWriteLockFree();

    SqlConnection connection;
    QString name;
    bool taken = false;
};
