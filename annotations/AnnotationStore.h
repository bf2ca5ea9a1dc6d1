#pragma once
// AnnotationStore: every annotation of one multi-scan model view
// (measurements 110, tie-ins 111, labelled annotations 112), the folder rows
// they appear under in the components browser, and the shared annotation
// file that several users of the same model change at the same time.
//
// Every change follows one cycle: refresh (take the lock file's lock, and
// reload when the file's MD5 digest differs from the one last read or
// written), change the objects, save (write the whole file and let the lock
// go). The file is only ever written by save, through a temporary file
// renamed into place, so a program that dies between refresh and save
// leaves the file as it was and its lock goes with the process.
//
// Status codes are those of statusMessageTable: 7 read, 8 written, 3 the
// file cannot be opened or written, 15 another user held the lock until we
// gave up waiting, 22 incomplete annotation, 33 the lock is already ours or
// is not held when it should be.

#include "annotations/SqlConnection.h"
#include "math/Vector3.h"
#include "model/scenetree/ModelDocument.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

class AnnotationScan;
class threeDrawClass_c;

namespace orv::platform {
class MappedFile;
}

using AnnotationDigest = std::array<unsigned char, 16>;

// What the store knows of the annotation tables of its database: per table
// (db_annotations, db_annotation_scans) its rows, and the sum of a 64-bit
// hash of every column of each row, both modulo 2^64. Any change of a row
// changes them (unless it leaves the row as it was), and two changes cannot
// cancel each other out but by a chance of 2^-64; being sums, they follow a
// change of the store's own from the rows it touched alone. byServer: worked
// out by the server (MySQL) rather than by the program, whose hashes differ.
struct AnnotationTableSums {
    std::uint64_t rows[2] = { 0, 0 };
    std::uint64_t sums[2] = { 0, 0 };
    bool byServer = false;
    bool operator==(const AnnotationTableSums& other) const
    {
        return rows[0] == other.rows[0] && rows[1] == other.rows[1] && sums[0] == other.sums[0]
            && sums[1] == other.sums[1] && byServer == other.byServer;
    }
    bool operator!=(const AnnotationTableSums& other) const { return !(*this == other); }
    void add(const AnnotationTableSums& other);
    void subtract(const AnnotationTableSums& other);
};

// The second line of an annotation file that holds text outside ASCII: its
// texts are UTF-8.
constexpr char annotationFileEncodingLine[] = "TextEncoding,UTF-8\n";

// How waiting for another user's lock goes on. Called about once a second
// while the lock stays taken, with the milliseconds waited so far; false
// gives up. Start-up installs one that shows a cancellable message; without
// it the store waits until the timeout.
using AnnotationLockWaitFunction = bool (*)(int waitedMs);
void setAnnotationLockWaitFunction(AnnotationLockWaitFunction function);
AnnotationLockWaitFunction annotationLockWaitFunction();
// The longest wait for the lock before giving up (status 15); 120 s unless
// set.
void setAnnotationLockTimeout(int milliseconds);
int annotationLockTimeout();
// The message function (text, kind as showMessage takes them). Start-up sets
// the program's; until then messages go to standard output.
using AnnotationMessageFunction = int (*)(const char* text, int kind);
void setAnnotationMessageFunction(AnnotationMessageFunction function);
AnnotationMessageFunction annotationMessageFunction();

// What addAnnotation did. LabelInUse and LabelRefused ask the caller for
// another label (after LabelRefused the user has been told the store's
// limit); after NotStored the user has been told why (the lock was not to be
// had, or the database refused the row) and nothing was added.
enum class TieInAdded { Added, LabelInUse, LabelRefused, NotStored };

// What storeNewAnnotation did with a new annotation: stored (or nothing to
// store in text mode), kept in the model while the database cannot be
// reached, or refused by the database (the user has been told why; the
// caller drops it).
enum class AnnotationStored { Stored, KeptInModel, Refused };

// The store is the annotation store of its model's document: it answers what
// the model asks of it (ModelAnnotationStore).
class AnnotationStore : public ModelAnnotationStore {
public:
    explicit AnnotationStore(threeDrawClass_c* view);
    ~AnnotationStore() override;
    AnnotationStore(const AnnotationStore&) = delete;
    AnnotationStore& operator=(const AnnotationStore&) = delete;

    threeDrawClass_c* getView() const { return view; }
    // The model's document: the name of the annotation database is the
    // document's (what its report names), and a change the database cannot
    // take yet marks the model changed. Null for a store of no model.
    void setDocument(ModelDocument* document) { owner = document; }
    ModelDocument* getDocument() const { return owner; }
    // The annotation database's name ("" for none).
    const std::string& getName() const { return owner ? owner->annotationDatabaseName() : databaseName; }
    void setName(const std::string& name);
    const std::string& getFileName() const { return dataFileName; }

    // ---- the list ----
    AnnotationScan* firstAnnotation();
    AnnotationScan* nextAnnotation();
    bool contains(const AnnotationScan* annotation) const;
    bool holds(const AnnotationScan* annotation) const { return annotation && contains(annotation); }
    bool isUnique(const AnnotationScan* annotation) const;
    bool isFolder(const AnnotationScan* annotation) const;
    void append(AnnotationScan* annotation);
    std::size_t size() const { return annotations.size(); }
    // Whether the list holds what its store holds: the file or the database
    // was read when the store was opened (not when opening failed).
    bool listIsRead() const { return listRead; }
    const std::list<AnnotationScan*>& list() const { return annotations; }
    // Unlinks and deletes an annotation of the list (with its tie-in object);
    // nothing for one that is not in it. Neither refreshes nor saves. In
    // database mode its rows go first: true when they did (or it had none);
    // false when the database did not take the deletion, or when it is one
    // a model opened read-only holds back, which leaves the annotation as it
    // was and the user told why.
    bool remove(AnnotationScan* annotation);
    // Gives an annotation a new label, in its database row too: NotStored
    // when the database did not take it, when another user deleted it since
    // the list was read, or when it is one a model opened read-only holds
    // back (the annotation keeps its label and the user is told why),
    // LabelTaken when another annotation of the database has taken that
    // label since the list was read (said as the rename prompt says it).
    enum class Relabelled { Done, LabelTaken, NotStored };
    Relabelled relabelStored(AnnotationScan* annotation, const std::string& newLabel);

    // ---- folders and categories ----
    AnnotationScan* findOrCreateCategory(const std::string& name);
    void fillCategoryList(std::vector<std::string>& names) const;
    void ensureMeasurementsFolder();
    void ensureTieInsFolder();
    AnnotationScan* getMeasurementsFolder() const { return measurementsFolder.get(); }
    AnnotationScan* getTieInsFolder() const { return tieInsFolder.get(); }

    // ---- the shared file ----
    // Opens the store on the file (made empty when missing) and reads it
    // under the lock: 7, 33 when this store holds the lock, 15 when another
    // user's lock did not go, 3 when the file cannot be read.
    int openFile(const std::string& fileName);
    // Takes the lock and brings the list up to date: 7, 33 when the lock is
    // ours already, 3 when the lock file cannot be opened, 15 when another
    // user's lock did not go.
    int refresh(bool* changed);
    // Writes the file and lets the lock go: 8, 33 without the lock, 3 when
    // the file cannot be written (the lock goes all the same). A change the
    // file cannot take (no lock file is there or may be made beside it, or
    // the file cannot be written: a folder the user may not write, a name
    // too long for the file written beside it) stays in the model, which
    // then has a change to save: writeFile marks the annotations made or
    // renamed since the file was last read or written as kept in the model,
    // and save tells the user what is kept and why, once for each cause
    // (in a box, later changes on the status line). The next write that
    // goes through takes all of it.
    int save();
    int writeFile();
    // The model is saved under another name: the annotations go to fileName
    // (the file beside the new report), written under that file's own lock,
    // and the store keeps that file from now on. writeFile's status, 15 when
    // another user's lock on the new file did not go, 3 when its lock file
    // cannot be opened; on failure the store keeps its old file. 8 and
    // nothing written in database mode, where the report names the database.
    int saveAs(const std::string& fileName);
    // The same, with the file's bytes handed to put, which puts them in
    // place together with the files saved with them (a model report and its
    // companions), all or nothing, and answers whether it did: 8 when it
    // did, 3 when not (the store then keeps its old file), or the lock's
    // status without a call of put.
    int saveAs(const std::string& fileName, const std::function<bool(const std::string& bytes)>& put);
    // Brings the list up to what the file or the database holds now (another
    // user's changes read in) and lets the lock go again, writing nothing:
    // for what the user is told the store holds.
    void catchUp();
    // refresh, verify every tie-in, write: writeFile's status (7 in
    // database mode), or refresh's when the lock was refused, with nothing
    // changed.
    int saveAll();
    // Replaces the list by the file's contents; with merge the objects of
    // annotations that persist (same type, label and category) are kept.
    void reload(bool merge);
    // Gives every annotation's scan oldName the name newName and stores it:
    // writeFile's status (7 in database mode, or the failing statement's),
    // or refresh's when the lock was refused, with nothing renamed.
    int renameScan(const std::string& oldName, const std::string& newName);
    void renameTieIn(AnnotationScan* entry, const std::string& newLabel);
    bool holdsLock() const { return lockFile != nullptr; }
    // The digest of what was last read or written (the file's bytes, or the
    // database tables).
    const AnnotationDigest& digest() const;
    // The file's text for the present list.
    void writeTo(std::ostream& stream) const;
    std::string fileText() const;

    // ---- the annotation being built by a tool ----
    void setCurrentItem(AnnotationScan* item) { currentItem = item; }
    AnnotationScan* getCurrentItem() const { return currentItem; }
    void deleteCurrentItem();
    void forgetCurrentItem(const AnnotationScan* item);

    void unhighlightAnnotations();
    void unhighlightScanEntries();
    void clearHighlights();

    // ---- tie-ins ----
    // Adds a tie-in and stores it (see TieInAdded).
    TieInAdded addAnnotation(const std::string& label, const Vector3d& point, const Vector3d& direction, double size);
    // Adds the ".qjc" scans within 15 m as further scans; true when one of
    // them has a window open.
    bool addNearbyScans(AnnotationScan* annotation);
    // The "TieIn," lines of the node-list file.
    void writeTieInLines(std::ostream& stream, bool selectedOnly) const;
    void exportNodeList();

    static AnnotationDigest digestOf(const QByteArray& data);

    // ---- what the model's document asks (ModelAnnotationStore) ----
    void appendTieInLines(std::string& out, bool selectedOnly) const override;
    // saveAll: 7 or 8 saved; true also when the store keeps no file.
    bool saveToOwnFile() override;
    void clearAnnotationMarks() override { clearHighlights(); }
    void renameAnnotationScans(const std::string& oldName, const std::string& newName) override
    {
        renameScan(oldName, newName);
    }
    std::string annotationFile() const override { return dataFileName; }
    bool keptInDatabase() const override { return inDatabaseMode(); }
    std::string writeAnnotationsKeptInModel() override;
    void writeKeptAnnotationsIfAble() override;
    std::string keptAnnotationsText() const override;
    std::string keptAnnotationsNote() const override;
    // Takes annotations that a report or a recovery copy kept for the
    // store (keptAnnotationsText of the model that wrote it): each one the
    // store does not hold (AnnotationScan::isSameAnnotation: what the store
    // holds under another label is held all the same) is added, kept in the
    // model, and written where the store keeps its annotations: to the
    // database when it answers, else when it next does; to the file under
    // its lock. One whose label the store holds for another annotation is
    // added under a free label ("Valve (2)"), as the user is told. A model
    // opened read-only writes none of them: the program that has its report
    // open does. Only whole blocks with a label are taken. How many are
    // still kept in the model only.
    int takeKeptAnnotations(const std::string& text);
    int saveAnnotationsWith(const std::string& file, const std::function<bool(const std::string&)>& put) override
    {
        return saveAs(file, put);
    }

    // ---- the annotation database (option AnnotationsInDatabase on) ----
    // The option, read afresh at every call.
    static bool inDatabaseMode();
    void setConnection(const SqlConnection& connection) { takeConnection(connection); }
    const SqlConnection& getConnection() const { return database; }
    // Opens the annotation database the model report names and loads it.
    // Where the report names none, asks, and on Yes creates one under a name
    // no database has yet; the model's document takes the name, which the
    // report keeps when the user saves it (the report is never written
    // here). A connection the user gives up (Cancel in the connection
    // dialog) opens the model without its database's annotations, as the
    // user is told: nothing is made, and the store holds no connection.
    // False abandons the opening of the model: the user answered No, or the
    // database cannot be used (said); outside an opening (opening false)
    // also a connection given up.
    bool openDatabase(const std::string& reportFileName, bool opening = true);
    // A model whose opening was given up after openDatabase made a new
    // database for it leaves nothing behind: the database goes again while
    // it holds nothing. What became of it, in words for the user ("" when
    // no database was made by this opening).
    std::string dropDatabaseMadeAtOpening();
    // The option AnnotationsInDatabase has just changed: the store leaves
    // its annotations where they are kept and takes those of the store now
    // in force (the annotation file at fileName, or the model's annotation
    // database, opened for reportFileName as openDatabase opens it). With
    // move, the annotations it held are added there first (one of the same
    // type, label and category there stays as it is). What it no longer
    // holds leaves the model, tie-in objects included. False when the new
    // store could not be opened: the store then holds nothing.
    bool changeStore(const std::string& reportFileName, const std::string& fileName, bool move);
    // Connects when there is no connection yet, selects the database and
    // checks that its tables have the label columns.
    bool connectAndUse(const std::string& name);
    int probeTextColumns();
    // The column of the annotations' ids in the selected database's table,
    // as the statements that read it name it (see AnnotationSqlStatements.h):
    // "annotationUid", or "NULL" where the table has none and this login
    // could not add it.
    QString uidColumn() const;
    bool keepsUids() const { return uidColumnThere; }

    // Stores a new annotation the user made (see AnnotationStored): nothing
    // in text mode, where the caller's save writes the file; in database
    // mode its rows, after the annotations kept in the model before it.
    // Where the database cannot be reached (its server does not answer, the
    // connection was lost, the login is refused) the annotation is kept in
    // the model, the model marked changed and the user told why; it is
    // written when the database is next reached: at the next change of the
    // annotations, or when the model is saved.
    AnnotationStored storeNewAnnotation(AnnotationScan* annotation);
    // The longest label (or category) the store keeps, in characters as its
    // database counts them; 0 for no limit (a file, an SQLite database, no
    // connection yet).
    int labelLimit(bool category = false) const;
    // Why the store cannot keep an annotation of that label and category,
    // naming the limit; "" when it can.
    std::string labelRefusal(const std::string& label, const std::string& category) const;
    // Whether it can; when not, the user is told why (labelRefusal) and
    // asked for a shorter one.
    bool keepsLabel(const std::string& label, const std::string& category) const;
    // Whether the database answers, connecting again once when the
    // connection was lost; false with reachProblem saying why. A store that
    // has no connection at all (its model opened while no connection to its
    // server was made) asks for one, as the opening did: at the next change,
    // save or refresh, but not at every change after the user gave it up.
    bool reachDatabase();
    // The user asks to bring the list up to the database (the menu's
    // refresh): a store without a connection asks for one again, and the
    // annotations kept in the model are written once it answers.
    void refreshNow();
    const std::string& reachProblem() const { return unreachable; }
    // Writes the annotations kept in the model, each unless the database
    // holds it already (isSameAnnotation), the one whose label another
    // annotation of the database has taken under a free label, as the user
    // is told: how many of them are still kept. Those a model opened
    // read-only holds back (writesHeldBack) are not its to write: they are
    // neither written nor counted.
    int writeKeptAnnotations();
    // Runs work as one change of the annotation database: under the
    // writers' lock that every program of this kind takes (one writer of a
    // database at a time), in one transaction, with the tables' sums kept in
    // step: the list holds what they held when they were last read and this
    // change, so the sums after it are those with the rows the change
    // touched (noteRowsChanging) taken out as they were and put in as they
    // are; another program's change that came between leaves them wrong,
    // which the next refresh sees. work gives 0 or a status; nothing of it
    // is stored unless 0 comes back, and what it asked to be undone
    // (undoUnlessStored) is undone then. Within a change, work just runs as
    // a step of it. A COMMIT whose answer was lost with the connection may
    // have run: with madeAfterAll, the store reaches the database again and
    // asks it (1 made: the change counts as stored; 0 not made; -1 cannot
    // be told, said as such and settled at the next change).
    int changeDatabase(const std::function<int()>& work, const std::function<int()>& madeAfterAll = {});
    // The change whose answer was lost, as madeAfterAll told it: made, or
    // not known (reset at every change).
    bool lostAnswerMade = false;
    bool lostAnswerUnknown = false;
    // Within a change: the rows of the annotation of that key are about to
    // be written (its db_annotations row, its db_annotation_scans rows, or
    // both; a row made by the change is new), so that what they held is
    // known when the change ends. Every statement of a change that writes
    // rows of the two tables is preceded by one: a row written unnoted
    // costs a reading of the whole store at the next refresh.
    void noteRowsChanging(int key, bool annotationRow, bool scanRows, bool annotationRowIsNew = false);
    // Within a change: what to undo in the objects when the change is not
    // stored after all.
    void undoUnlessStored(std::function<void()> undo);
    // Why the last statement of the database failed, in words for the user,
    // naming the database's place.
    std::string whyNotDone() const;
    int keptAnnotationCount() const;
    // Appends every annotation of the database; false when they could not
    // be listed (the list and digest are then untouched).
    bool loadFromDatabase();
    // Digest of the contents of db_annotations and db_annotation_scans
    // (their sums, readTableSums): 7, or the status of a table that could
    // not be read (out untouched).
    int tablesDigest(AnnotationDigest* out);
    // The sums of the two tables as they are: 7 or the status of a table
    // that could not be read (out untouched).
    int readTableSums(AnnotationTableSums* out);

private:
    // The changes the annotation file could not take: marks as kept in the
    // model the annotations made or renamed since the file was last read or
    // written, counts those deleted or changed, and marks the model changed
    // when there are any; because is why the file could not be written.
    // Whether there are any.
    bool keepUnwritten(const std::string& because);
    // The file holds the whole list now: nothing is kept apart from it.
    void fileHoldsAll();
    // Says what keepUnwritten kept and why: a box the first time for a
    // cause, the status line after.
    void tellUnwritten();
    // Why no lock could be had for the file: its folder's or its own
    // write barrier, else the lock file named.
    std::string whyNoLock() const;
    // Why the file could not take the changes, as part of a sentence ("the
    // folder cannot be written").
    std::string unwrittenCause() const;
    // Whether the list holds changes the annotation file does not.
    bool fileIsBehind() const { return !unwrittenBecause.empty(); }
    // Whether a refresh's status leaves the lock not ours for a change:
    // another user kept it (15), or a change of ours still holds it (33).
    // Without a lock file at all (3) a change stays in this program only,
    // as it always has.
    static bool lockRefused(int refreshStatus) { return refreshStatus == 15 || refreshStatus == 33; }
    // Reads the whole file text into the list (appending).
    void readFile(const QByteArray& data);
    // Reads each block of an annotation file text, handing take every
    // annotation read whole (made for this store and its view when ours);
    // expected, when given, gets the count the text claims. How many blocks
    // it begins.
    int readBlocks(const std::string& text, bool ours,
        const std::function<void(std::unique_ptr<AnnotationScan>)>& take, long* expected = nullptr) const;
    // What tells annotations apart: type, label and category.
    static std::string identityOf(const AnnotationScan* annotation);
    // reload from the given file text.
    void reloadFrom(const QByteArray& data, bool merge);
    // Replaces the list by what fill appends; with merge the objects of
    // annotations that persist are kept. A fill that fails (false) leaves a
    // merged list as it was.
    void reloadWith(const std::function<bool()>& fill, bool merge);
    int refreshDatabase(bool* changed);
    // Uses the connection from now on: what SQLite said of another
    // connection's commits over the one before says nothing of it.
    void takeConnection(const SqlConnection& connection);
    // The sums of the rows of one annotation's key (its db_annotations row,
    // its db_annotation_scans rows, or both) as they are, worked out as
    // storedSums were: 7 or a status.
    int readRowSums(int key, bool annotationRow, bool scanRows, AnnotationTableSums* out);
    // The list holds what the tables hold: their sums, and on SQLite the
    // count of other connections' commits this connection had seen before
    // they were read (-1 for none known).
    void noteInStep(const AnnotationTableSums& sums, long long dataVersion);
    // The list is not known to hold what the tables hold: the next refresh
    // reads them.
    void forgetTablesState();
    // SQLite says no other connection has committed since the list last
    // held what the tables hold (false on other servers).
    bool sqliteSaysInStep();
    // The sums after a change from those before it and the rows it
    // touched: false when they cannot be known.
    bool sumsAfterChange(AnnotationTableSums* sums);
    // Takes the lock of the lock file, waiting while another user holds it.
    int acquireLock(bool create);
    void releaseLock();
    std::string lockFileName() const;
    // Hangs a read annotation under its folder, makes its rows and appends
    // it; a tie-in read from the file also gets its 3D object.
    void attachRead(AnnotationScan* annotation, bool makeTieInObject = true);
    // A folder row of the browser (measurements, tie-ins).
    std::unique_ptr<AnnotationScan> makeFolder(int type, const std::string& label);

    // Selects the annotation database of that name on the connection and
    // checks its tables; false with unreachable saying why.
    bool useOwnDatabase(const std::string& name);
    // The connection's statements wait for another client's lock a few
    // seconds at most (sqlBoundLockWaits).
    void boundLockWaits();
    // Stores a new or moved annotation (storeNewAnnotation without giving
    // it a maker and time).
    AnnotationStored storeAnnotation(AnnotationScan* annotation);
    // Writes the rows of an annotation unless the database holds it (its key
    // taken then; already says so): under a free label when its own is held
    // by another annotation (renamedFrom gets the label it had). 0 or a
    // status.
    int writeNewAnnotation(AnnotationScan* annotation, std::string* renamedFrom, bool* already = nullptr);
    // The first of label (2), label (3), ... that no annotation of the kind
    // and category has in the list or the database, within the label limit;
    // "" when none is found.
    std::string freeLabel(const AnnotationScan& annotation);
    // Gives an annotation of the list another label: its tie-in object and
    // browser row follow.
    void relabel(AnnotationScan* annotation, const std::string& newLabel);
    // Says which annotations were given a free label, and why.
    void tellRenamed(const std::vector<std::pair<std::string, std::string>>& renamed, const std::string& where);
    // The annotation of the list that is annotation (isSameAnnotation),
    // null when none; and one of the kind, label and category, other than
    // except.
    AnnotationScan* findSame(const AnnotationScan& annotation) const;
    AnnotationScan* findLabelHolder(const AnnotationScan& annotation, const AnnotationScan* except = nullptr) const;
    // Whether the store writes a kept annotation: a model opened read-only
    // leaves those its report kept to the program that has it open.
    bool writesHeldBack(const AnnotationScan* annotation) const;
    // One this model holds back is neither deleted nor renamed here (a
    // change the program that writes it would undo): true, with the user
    // told that it notDone ("was not deleted") and why.
    bool refuseHeldBack(const AnnotationScan& annotation, const char* notDone) const;
    // Says that the model opens without its database's annotations while
    // the database is away (why is the cause); true.
    bool openWhileAway(const std::string& reportFileName);
    // Tells the user that annotation was kept in the model, and why.
    void tellKept(const AnnotationScan& annotation) const;
    // Says that the model opens without its database's annotations; true.
    bool openWithoutDatabase(const std::string& reportFileName);
    // Tells the user why an annotation was refused; during a move of
    // annotations between stores, gathers it for one box instead.
    void tellRefused(const std::string& why);

    threeDrawClass_c* view;
    ModelDocument* owner = nullptr;
    std::string databaseName;
    SqlConnection database;
    // Why the database was not reached last ("" while it was).
    std::string unreachable;
    // A store without a connection asks for one at its next change, save
    // or refresh, while this is set: set when the model opened without one
    // and at every save and refresh the user asks for, cleared when the user
    // gives the connection up at a change.
    bool mayAskForConnection = false;
    // What the list held of the tables when it last held what they held
    // (unknown after a change the store could not follow); and on SQLite,
    // which connection said how many commits of others it had seen then.
    AnnotationTableSums storedSums;
    bool sumsKnown = false;
    long long inStepVersion = -1;
    const void* inStepHandle = nullptr;
    // Within a change: the rows it touched, each annotation's key with what
    // they held before (changingRowsBefore), until there are too many to
    // read one by one; then the sums of the tables as they were when the
    // change began (changeBegan), worked out once from the tables.
    struct ChangingRows {
        AnnotationTableSums before;
        bool annotationRow = false;
        bool scanRows = false;
    };
    std::map<int, ChangingRows> changingRows;
    bool changeFollowed = false;
    bool changeTooLarge = false;
    AnnotationTableSums changeBegan;
    // A change of the database is running (changeDatabase), and what it
    // undoes when it is not stored; a wait for the writers' lock is running.
    bool changing = false;
    bool waitingForWriters = false;
    std::vector<std::function<void()>> undoes;
    // The label and category columns' size in the database's tables, as
    // readLabelColumnSizes found them when the database was selected.
    void readLabelColumnSizes();
    // Adds the id column to a table made before ids were kept, where the
    // login may; sets uidColumnThere.
    void takeUidColumn();
    bool uidColumnThere = false;
    int labelColumnSize = 255;
    int categoryColumnSize = 255;
    // The database openDatabase made while the model was being opened ("" for
    // none): an opening given up removes it again.
    std::string madeAtOpening;
    // Where refusals go while annotations are moved here (null otherwise).
    std::vector<std::string>* refusedDuringMove = nullptr;
    bool listRead = false;
    std::string dataFileName;
    std::list<AnnotationScan*> annotations;
    std::list<AnnotationScan*>::iterator cursor;
    AnnotationScan* currentItem = nullptr;
    std::unique_ptr<AnnotationScan> measurementsFolder;
    std::unique_ptr<AnnotationScan> tieInsFolder;
    std::vector<std::unique_ptr<AnnotationScan>> categories;
    std::unordered_map<std::string, AnnotationScan*> categoryByName;
    // The digest of the file is worked out from the bytes last read or
    // written only when it is asked for: a refresh that finds those very
    // bytes in the file needs none, and the file is read and written at
    // every change.
    void setFileBytes(std::string bytes);
    void setStoredDigest(const AnnotationDigest& digest);
    mutable AnnotationDigest storedDigest;
    mutable bool storedDigestPending = false;
    std::string fileBytes;
    // The file's annotation blocks as this program writes them, each under
    // its identity (type, label and category): what keepUnwritten compares
    // the list with. Worked out from fileBytes only when a change could not
    // be written, and again only when those change.
    const std::unordered_multimap<std::string, std::string>& blocksInFile() const;
    mutable std::unordered_multimap<std::string, std::string> fileBlocks;
    mutable bool fileBlocksPending = true;
    // Why the file could not take the list's changes at the last try ("" while
    // it holds them), the cause the user was told of last, and how many of
    // the file's annotations the list has deleted or changed since.
    std::string unwrittenBecause;
    std::string toldUnwritten;
    int changedOutsideFile = 0;
    // The last refresh found no lock to take: no lock file is there or may
    // be opened beside the file (a folder the user may not write), so that
    // a change then made cannot be written.
    bool lockUnavailable = false;
    std::unique_ptr<orv::platform::MappedFile> lockFile;
    // A wait for the lock is running (its event loop may call back in).
    bool lockPending = false;
};
