// What the annotation store writes to its database, and how it keeps one
// annotation one row whatever programs write it and whenever.
//
// Every change of the database runs under the writers' lock that every
// program of this kind takes (MySQL's named lock of the session, SQLite's
// writer's transaction, the table held in SQL Server and Oracle), in one
// transaction: what a change reads before it writes (is the annotation
// there already, is its label taken) cannot change under it. The tables'
// sums follow the change from the rows it touches, read in the same
// transaction before and after they are written: a change of another
// program made meanwhile leaves them unlike the tables', so that it is
// never taken for this store's own.

#include "annotations/AnnotationDatabase.h"
#include "annotations/AnnotationScan.h"
#include "annotations/AnnotationSqlStatements.h"
#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationSupport.h"
#include "annotations/AnnotationViewHooks.h"
#include "annotations/AnnotationWritersLock.h"
#include "annotations/SqlErrors.h"
#include "math/Trace.h"
#include "services/MessageKind.h"
#include "services/Messages.h"

#include <QSqlQuery>

#include <algorithm>
#include <memory>

namespace {

// One row of sqlSelectSameAnnotations as an identity of the kind asked.
AnnotationIdentity rowIdentity(const QSqlQuery& row, int type)
{
    AnnotationIdentity id;
    id.type = type;
    id.label = row.value(1).toString().toStdString();
    id.category = row.value(2).toString().toStdString();
    id.createdBy = row.value(3).toString().toStdString();
    id.createdAt = annotationTimeText(row.value(4));
    id.point1 = Vector3d(row.value(5).toDouble(), row.value(6).toDouble(), row.value(7).toDouble());
    id.point2 = Vector3d(row.value(8).toDouble(), row.value(9).toDouble(), row.value(10).toDouble());
    if (const std::string uid = row.value(11).isNull() ? std::string() : row.value(11).toString().toStdString();
        isAnnotationUid(uid))
        id.uid = uid;
    return id;
}

// How many characters a label counts as the store's limit counts them.
std::size_t characters(const std::string& text)
{
    return static_cast<std::size_t>(QString::fromStdString(text).toUcs4().size());
}

// The first characters of a text, whole characters only.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    const QList<uint> all = QString::fromStdString(text).toUcs4();
    const QList<uint> kept = all.mid(0, static_cast<qsizetype>(count));
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()).toStdString();
}

} // namespace

void AnnotationStore::undoUnlessStored(std::function<void()> undo)
{
    if (changing)
        undoes.push_back(std::move(undo));
}

int AnnotationStore::changeDatabase(const std::function<int()>& work, const std::function<int()>& madeAfterAll)
{
    lostAnswerMade = false;
    lostAnswerUnknown = false;
    // A step of the change running.
    if (changing)
        return work();
    // A wait for another program's change that calls back in: this store
    // is busy.
    if (waitingForWriters)
        return 33;
    if (database.isNull()) {
        noteSqlFailure(27, "the model has no connection to it", SqlReach::NoServer);
        return 27;
    }
    // A connection lost since (a server restarted) is made again first.
    if (!reachDatabase())
        return 27;
    const AnnotationWritersLock lock(database, getName(), &waitingForWriters);
    if (lock.status != 0)
        return lock.status;
    SqlTransaction transaction(database, SqlTransaction::Writer);
    if (!transaction.begun())
        return sqlTransactionStatus(transaction, database);
    if (sqlLockAnnotationWriters[database.dialect()] && database.dialect() != DialectMySql) {
        QSqlQuery hold(database.database());
        if (!runStatement(hold, sqlLockAnnotationWriters, database.dialect(), {}, QString(), false)) {
            const int status = sqlErrorToStatus(hold, database.dialect());
            return status == 0 ? 27 : status;
        }
    }
    // SQLite says whether another connection committed since the list
    // last held what the tables hold (asked under the writer's lock: none
    // commits until this change has).
    const bool inStep = sqliteSaysInStep();
    changing = true;
    undoes.clear();
    changingRows.clear();
    changeTooLarge = false;
    changeFollowed = sumsKnown;
    int status = work();
    changing = false;
    AnnotationTableSums after = storedSums;
    const bool followed = status == 0 && sumsAfterChange(&after);
    changingRows.clear();
    if (status == 0 && !transaction.commit()) {
        status = sqlTransactionStatus(transaction, database);
        // The connection went with the COMMIT: it may have run. What the
        // database holds now tells, before the user is told anything.
        if (madeAfterAll && lastSqlFailure().reach == SqlReach::ConnectionLost) {
            const SqlFailure lost = lastSqlFailure();
            const int made = reachDatabase() ? madeAfterAll() : -1;
            logStream() << "AnnotationStore::changeDatabase ==> the answer to a COMMIT was lost with the connection; "
                        << (made == 1 ? "the change is in the database"
                                      : made == 0 ? "the change is not in the database" : "it cannot be told yet")
                        << std::endl;
            if (made == 1) {
                status = 0;
                lostAnswerMade = true;
            } else {
                lostAnswerUnknown = made != 0;
                noteSqlFailure(status,
                    made == 0 ? lost.text
                              : "the connection was lost before the database answered, so whether it took the "
                                "change cannot be told yet (it is seen at the next change)",
                    SqlReach::ConnectionLost);
            }
        }
    }
    std::vector<std::function<void()>> undo;
    undo.swap(undoes);
    if (status != 0) {
        // Nothing of it was stored: the objects and the tables are as they
        // were.
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            (*it)();
        return status;
    }
    // The list holds what the tables held and this change: their sums are
    // those, unless another program's change came between (the next
    // refresh finds them unlike the tables'). SQLite's own count of
    // commits is this connection's, which leaves out its own. After a lost
    // answer they are read afresh.
    if (followed && !lostAnswerMade)
        noteInStep(after, inStep ? inStepVersion : -1);
    else
        forgetTablesState();
    return 0;
}

AnnotationScan* AnnotationStore::findSame(const AnnotationScan& annotation) const
{
    for (AnnotationScan* held : annotations)
        if (held != &annotation && held->isSameAnnotation(annotation))
            return held;
    return nullptr;
}

AnnotationScan* AnnotationStore::findLabelHolder(const AnnotationScan& annotation, const AnnotationScan* except) const
{
    for (AnnotationScan* held : annotations)
        if (held != &annotation && held != except && held->sameIdentity(&annotation))
            return held;
    return nullptr;
}

bool AnnotationStore::writesHeldBack(const AnnotationScan* annotation) const
{
    return annotation->keptInModel && annotation->takenFromReport && owner && owner->isReadOnly();
}

void AnnotationStore::relabel(AnnotationScan* annotation, const std::string& newLabel)
{
    if (annotation->label == newLabel)
        return;
    if (contains(annotation))
        renameTieIn(annotation, newLabel);
    annotation->label = newLabel;
    annotation->setItemText(newLabel.c_str());
}

std::string AnnotationStore::freeLabel(const AnnotationScan& annotation)
{
    const int limit = labelLimit();
    const bool rows = inDatabaseMode() && database.isOpen();
    for (int n = 2; n < 10000; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        std::string base = annotation.label;
        // Within the limit: the label gives way, whole characters at a time.
        if (limit > 0 && characters(base) + characters(suffix) > static_cast<std::size_t>(limit))
            base = firstCharacters(base, static_cast<std::size_t>(limit) - characters(suffix));
        const std::string candidate = base + suffix;
        const bool inList = std::any_of(annotations.begin(), annotations.end(), [&](const AnnotationScan* held) {
            return held != &annotation && held->type == annotation.type && held->label == candidate
                && held->category == annotation.category;
        });
        if (inList)
            continue;
        if (rows) {
            QSqlQuery taken(database.database());
            if (!runStatement(taken, sqlSelectAnnotationId, database.dialect(),
                    { annotation.type, QString::fromStdString(candidate), QString::fromStdString(annotation.category) }))
                return std::string();
            if (taken.next())
                continue;
        }
        return candidate;
    }
    return std::string();
}

int AnnotationStore::writeNewAnnotation(AnnotationScan* annotation, std::string* renamedFrom, bool* already)
{
    if (already)
        *already = false;
    return changeDatabase([&]() -> int {
        const QSqlDatabase db = database.database();
        const SqlDialect dialect = database.dialect();
        // The rows that are this annotation or hold its label, as the
        // database holds them now (under the lock: no other program writes
        // between this look and the insert).
        bool labelTaken = false;
        // A table that keeps no ids (made before them, and this login not
        // let add the column) takes a row of none: the annotation keeps
        // none either, for good (an undone change leaves it so, as a
        // COMMIT whose answer was lost may have written the row), so that
        // it is told from others as its row is, by maker, time and points,
        // by this program and every other, the column added or not.
        if (!uidColumnThere)
            annotation->uid.clear();
        {
            QSqlQuery rows(db);
            if (!runStatement(rows, sqlSelectSameAnnotations, dialect,
                    { annotation->type, QString::fromStdString(annotation->label),
                        QString::fromStdString(annotation->category), QString::fromStdString(annotation->createdBy),
                        annotation->createdAt.empty() ? QVariant()
                                                      : annotationTimeValue(annotation->createdAt, dialect),
                        annotation->uid.empty() ? QVariant(QMetaType::fromType<QString>())
                                                : QVariant(QString::fromStdString(annotation->uid)) },
                    uidColumn())) {
                const int status = sqlErrorToStatus(rows, dialect);
                return status == 0 ? 27 : status;
            }
            const AnnotationIdentity mine = annotation->identity();
            while (rows.next()) {
                const AnnotationIdentity row = rowIdentity(rows, annotation->type);
                if (sameAnnotation(mine, row)) {
                    // Written already, by this program before or another
                    // that took it from the model's report: its row is its.
                    // Its row is what the database knows it by: its
                    // maker and time are the row's (an annotation of an
                    // earlier program's file had none).
                    const int before = annotation->databaseKey();
                    const std::string madeBy = annotation->createdBy;
                    const std::string madeAt = annotation->createdAt;
                    annotation->setDatabaseKey(rows.value(0).toInt());
                    annotation->createdBy = row.createdBy;
                    annotation->createdAt = row.createdAt;
                    undoUnlessStored([annotation, before, madeBy, madeAt] {
                        annotation->setDatabaseKey(before);
                        annotation->createdBy = madeBy;
                        annotation->createdAt = madeAt;
                    });
                    if (already)
                        *already = true;
                    logStream() << "AnnotationStore::writeNewAnnotation ==> \"" << annotation->label
                                << "\" is in the annotation database already" << std::endl;
                    return 0;
                }
                labelTaken = labelTaken || (row.label == annotation->label && row.category == annotation->category);
            }
        }
        const std::string labelBefore = annotation->label;
        if (labelTaken) {
            // Another annotation took its label: both are kept, this one
            // under a label of its own.
            const std::string label = freeLabel(*annotation);
            if (label.empty()) {
                noteSqlFailure(27, "no free label was found for it");
                return 27;
            }
            relabel(annotation, label);
        }
        const int status = annotation->insertIntoDatabase();
        if (status != 0) {
            relabel(annotation, labelBefore);
            return status;
        }
        if (labelTaken && renamedFrom)
            *renamedFrom = labelBefore;
        undoUnlessStored([this, annotation, labelBefore] {
            annotation->setDatabaseKey(0);
            relabel(annotation, labelBefore);
        });
        return 0;
    }, [this, annotation]() -> int {
        // Its row is there when the row of its id is.
        if (annotation->uid.empty() || !uidColumnThere)
            return -1;
        QSqlQuery row(database.database());
        if (!runStatement(row, sqlSelectAnnotationIdOfUid, database.dialect(),
                { QString::fromStdString(annotation->uid) }))
            return -1;
        if (!row.next())
            return 0;
        annotation->setDatabaseKey(row.value(0).toInt());
        return 1;
    });
}

AnnotationStored AnnotationStore::storeNewAnnotation(AnnotationScan* annotation)
{
    if (annotation)
        annotation->markMade();
    return storeAnnotation(annotation);
}

AnnotationStored AnnotationStore::storeAnnotation(AnnotationScan* annotation)
{
    if (!annotation || !inDatabaseMode())
        return AnnotationStored::Stored;
    if (!annotation->getStore())
        annotation->setStore(this);
    // A label the database cannot hold is refused before anything is
    // written or kept, with the limit named: the server would refuse it at
    // whatever later time it was written.
    if (const std::string why = labelRefusal(annotation->label, annotation->category); !why.empty()) {
        tellRefused(why);
        return AnnotationStored::Refused;
    }
    // The annotations kept before it go first, so that they keep their
    // order.
    if (reachDatabase() && writeKeptAnnotations() == 0) {
        std::string renamedFrom;
        const int status = writeNewAnnotation(annotation, &renamedFrom);
        if (status == 0) {
            if (!renamedFrom.empty())
                tellRenamed({ { renamedFrom, annotation->label } }, "the annotation database \"" + getName() + "\"");
            if (lostAnswerMade)
                showStatusMessage(("The connection to the annotation database \"" + getName()
                    + "\" was lost as it answered; the database holds \"" + textBeginning(annotation->label)
                    + "\": it is written.")
                        .c_str());
            return AnnotationStored::Stored;
        }
        // The database answered, and refused the rows: that is no reach of
        // it to wait for. The box names the annotation and the server's
        // cause.
        if (!sqlReachIsPassing(lastSqlFailure().reach)) {
            tellRefused(std::string("Failed to add annotation to database.\n")
                + (status == 28 ? "Access denied, check permissions."
                                : "The annotation \"" + textBeginning(annotation->label)
                            + "\" was refused by the annotation database \"" + getName()
                            + "\": " + sqlStatusText(status) + "."));
            return AnnotationStored::Refused;
        }
        unreachable = whyNotDone();
    } else if (unreachable.empty()) {
        unreachable = "the annotations kept in the model before it could not be written";
    }
    annotation->keptInModel = true;
    if (owner)
        owner->markModified();
    tellKept(*annotation);
    return AnnotationStored::KeptInModel;
}

int AnnotationStore::writeKeptAnnotations()
{
    // A model opened read-only leaves those of its report to the program
    // that has it open: they are none of this store's to write, and hold up
    // neither the rest nor the writers of other programs (no change of the
    // database is made for them).
    int waiting = 0;
    for (const AnnotationScan* annotation : annotations)
        if (annotation->keptInModel && !writesHeldBack(annotation))
            ++waiting;
    if (waiting == 0)
        return 0;
    // In the order they were made; after one that could not be written the
    // rest wait with it.
    int written = 0;
    int left = 0;
    std::vector<std::pair<std::string, std::string>> renamed;
    bool refused = false;
    const int status = changeDatabase([&] {
        for (AnnotationScan* annotation : annotations) {
            if (!annotation->keptInModel || writesHeldBack(annotation))
                continue;
            if (left > 0) {
                ++left;
                continue;
            }
            std::string renamedFrom;
            if (writeNewAnnotation(annotation, &renamedFrom) != 0) {
                refused = !sqlReachIsPassing(lastSqlFailure().reach);
                unreachable = refused ? "it refused \"" + textBeginning(annotation->label) + "\": " + whyNotDone()
                                      : whyNotDone();
                ++left;
                continue;
            }
            annotation->keptInModel = false;
            undoUnlessStored([annotation] { annotation->keptInModel = true; });
            if (!renamedFrom.empty())
                renamed.emplace_back(renamedFrom, annotation->label);
            ++written;
        }
        return 0;
    });
    if (status != 0) {
        unreachable = whyNotDone();
        return waiting;
    }
    tellRenamed(renamed, "the annotation database \"" + getName() + "\"");
    if (written > 0) {
        const std::string text = std::to_string(written) + (written == 1 ? " annotation" : " annotations")
            + " kept in the model while the annotation database could not be reached "
            + (written == 1 ? "is" : "are") + " now written to \"" + getName() + "\".";
        logStream() << "AnnotationStore::writeKeptAnnotations ==> " << text << std::endl;
        showStatusMessage(text.c_str());
    }
    return left;
}

AnnotationStore::Relabelled AnnotationStore::relabelStored(AnnotationScan* annotation, const std::string& newLabel)
{
    if (!annotation || annotation->label == newLabel)
        return Relabelled::Done;
    if (refuseHeldBack(*annotation, "keeps its label"))
        return Relabelled::NotStored;
    if (inDatabaseMode() && annotation->databaseKey() != 0) {
        bool taken = false;
        bool gone = false;
        const int status = changeDatabase([&]() -> int {
            // Another program may have deleted the annotation since the
            // list was read (and its key may be another annotation's now):
            // its row is renamed only while it is there.
            const int own = annotation->ownRowStatus(database);
            gone = own == 29;
            if (own != 0)
                return gone ? 0 : own;
            // Another program may have given the label to another
            // annotation since the list was read.
            QSqlQuery holder(database.database());
            if (!runStatement(holder, sqlSelectAnnotationId, database.dialect(),
                    { annotation->type, QString::fromStdString(newLabel),
                        QString::fromStdString(annotation->category) })) {
                const int failed = sqlErrorToStatus(holder, database.dialect());
                return failed == 0 ? 27 : failed;
            }
            while (holder.next())
                taken = taken || holder.value(0).toInt() != annotation->databaseKey();
            if (taken)
                return 0;
            return annotation->updateLabelInDatabase(newLabel);
        }, [&]() -> int {
            // Renamed when its own row has the new label.
            QSqlQuery row(database.database());
            if (!runStatement(row, sqlSelectAnnotationLabel, database.dialect(), { annotation->databaseKey() },
                    uidColumn()))
                return -1;
            if (!row.next())
                return 0;
            const std::string rowUid = row.value(1).isNull() ? std::string() : row.value(1).toString().toStdString();
            if (!annotation->uid.empty() && uidColumnThere && rowUid != annotation->uid)
                return 0;
            return row.value(0).toString().toStdString() == newLabel ? 1 : 0;
        });
        if (status != 0 && lostAnswerUnknown) {
            const std::string text = "The " + annotationKindName(annotation->type) + " \""
                + textBeginning(annotation->label) + "\" may or may not have the label \"" + textBeginning(newLabel)
                + "\" now: " + whyNotDone() + ".\nThe list shows it as it was until the database is read again.";
            annotationMessage(text.c_str(), MessageError);
            return Relabelled::NotStored;
        }
        if (status != 0) {
            const std::string text = "The " + annotationKindName(annotation->type) + " \""
                + textBeginning(annotation->label) + "\" keeps its label: the annotation database \"" + getName()
                + "\" did not take the new one, because " + whyNotDone()
                + ".\nRename it again once the database can be written.";
            annotationMessage(text.c_str(), MessageError);
            return Relabelled::NotStored;
        }
        if (lostAnswerMade)
            showStatusMessage(("The connection to the annotation database \"" + getName()
                + "\" was lost as it answered; the database holds the new label \"" + textBeginning(newLabel) + "\".")
                    .c_str());
        if (gone) {
            // The next refresh takes it from the list, as it takes every
            // annotation another user deleted.
            const std::string text = "This annotation no longer exists: another user deleted the "
                + annotationKindName(annotation->type) + " \"" + textBeginning(annotation->label)
                + "\" from the annotation database \"" + getName() + "\" after it was listed, so it was not renamed.";
            annotationMessage(text.c_str(), MessageError);
            return Relabelled::NotStored;
        }
        if (taken) {
            annotationMessage(annotation->type == 111 ? "That label is already in use for a tie-in."
                    : annotation->type == 110         ? "That label is already in use for a measurement."
                                                      : "That label is already in use for an annotation.",
                MessageError);
            return Relabelled::LabelTaken;
        }
    }
    relabel(annotation, newLabel);
    // Not in the store yet: the new label goes with it when it is written.
    if (annotation->keptInModel && owner)
        owner->markModified();
    return Relabelled::Done;
}

void AnnotationStore::refreshNow()
{
    if (!inDatabaseMode())
        return;
    // The user asks: a store without a connection asks for one.
    mayAskForConnection = true;
    bool changed = false;
    refresh(&changed);
    save();
}
