// The refresh, change and save cycle of the shared annotation file, with
// more than one store (and more than one process) on the same file.

#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationScan.h"
#include "math/Trace.h"
#include "platform/MappedFile.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

// Static, because the message hook is a free function without access to the fixture. SetUp empties
// it for each test.
std::vector<std::string>& messages()
{
    static std::vector<std::string> list;
    return list;
}

// Takes the place of the message box and answers 1 to everything, so no test stops to wait for a
// click.
int record(const char* text, int)
{
    messages().push_back(text);
    return 1;
}

// Made on the heap to be handed to a store with append. All have the same type and point, so the
// label is what tells them apart.
AnnotationScan* makeAnnotation(const std::string& label)
{
    auto* a = new AnnotationScan();
    a->type = 112;
    a->label = label;
    a->placement1.point = Vector3d(1, 2, 3);
    return a;
}

std::vector<std::string> labels(const AnnotationStore& store)
{
    std::vector<std::string> out;
    for (const AnnotationScan* a : store.list())
        out.push_back(a->label);
    return out;
}

// Empty both for a file that is missing and for one with nothing in it, so a comparison with an
// empty array accepts either.
QByteArray fileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds one annotation through the whole cycle.
int addThroughCycle(AnnotationStore& store, const std::string& label)
{
    // A refresh that fails returns its own status and appends nothing, so the caller sees 15 or 33
    // rather than the 8 of a finished save.
    bool changed = false;
    const int status = store.refresh(&changed);
    if (status != 7)
        return status;
    store.append(makeAnnotation(label));
    return store.save();
}

// Every test works on a file in its own temporary directory, which goes with the fixture. The
// message hook, lock timeout and wait function are process-wide, so TearDown puts them back;
// otherwise a timeout of 300 set by one test would still hold in the next.
class AnnotationStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("model.ano").toStdString();
        messages().clear();
        setAnnotationMessageFunction(&record);
    }
    void TearDown() override
    {
        setAnnotationMessageFunction(nullptr);
        setAnnotationLockTimeout(120000);
        setAnnotationLockWaitFunction(nullptr);
    }

    // Starts this same test program again, filtered down to AnnotationStoreChild.Run, to get a
    // real second process on the file. File, label and mode travel in the environment, where that
    // test looks for them. The caller owns the returned process.
    QProcess* startChild(const std::string& label, const std::string& mode)
    {
        auto* child = new QProcess();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORV_ANNOTATION_CHILD_FILE", QString::fromStdString(path));
        env.insert("ORV_ANNOTATION_CHILD_LABEL", QString::fromStdString(label));
        env.insert("ORV_ANNOTATION_CHILD_MODE", QString::fromStdString(mode));
        child->setProcessEnvironment(env);
        // Standard output and errors arrive in one stream, so the parent can search it for
        // progress and print it when the child fails.
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=AnnotationStoreChild.Run", "--gtest_also_run_disabled_tests"});
        return child;
    }

    QTemporaryDir dir;
    std::string path;
};

TEST_F(AnnotationStoreTest, CycleTakesAndReleasesTheLockOnce)
{
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(path), 7);
    bool changed = true;
    ASSERT_EQ(store.refresh(&changed), 7);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(store.holdsLock());
    // The file is not touched before save.
    EXPECT_EQ(fileBytes(path), QByteArray());
    // 33 is the answer to a call that does not fit the cycle: a second refresh while the lock is
    // held or, below, a save without it.
    EXPECT_EQ(store.refresh(&changed), 33);
    store.append(makeAnnotation("one"));
    EXPECT_EQ(store.save(), 8);
    EXPECT_FALSE(store.holdsLock());
    EXPECT_EQ(store.save(), 33);
    EXPECT_TRUE(fileBytes(path).startsWith("AnnotationCount,1\n"));

    // A store that never read the file reloads at its first refresh.
    AnnotationStore stranger(nullptr);
    QFile::copy(QString::fromStdString(path), dir.filePath("other.ano"));
    // The lock file sits beside the annotation file under the same base name and is copied along
    // with it.
    QFile::copy(dir.filePath("model.alk"), dir.filePath("other.alk"));
    ASSERT_EQ(stranger.openFile(dir.filePath("other.ano").toStdString()), 7);
    // openFile alone has already filled the list; no refresh has run on this store.
    EXPECT_EQ(labels(stranger), std::vector<std::string>{"one"});
}

TEST_F(AnnotationStoreTest, RefreshMergesAnotherUsersChangeKeepingObjects)
{
    AnnotationStore mine(nullptr);
    AnnotationStore theirs(nullptr);
    ASSERT_EQ(mine.openFile(path), 7);
    ASSERT_EQ(addThroughCycle(mine, "kept"), 8);
    ASSERT_EQ(addThroughCycle(mine, "dropped"), 8);
    // The pointer is kept to see that the merge updates this object in place instead of making a
    // new one.
    AnnotationScan* kept = mine.firstAnnotation();
    mine.setCurrentItem(kept);

    ASSERT_EQ(theirs.openFile(path), 7);
    bool changed = false;
    ASSERT_EQ(theirs.refresh(&changed), 7);
    // The last in the list is "dropped", so "kept" is left as the first annotation and is the one
    // moved below.
    theirs.remove(theirs.list().back());
    theirs.firstAnnotation()->placement1.point = Vector3d(9, 9, 9);
    theirs.append(makeAnnotation("new"));
    ASSERT_EQ(theirs.save(), 8);

    // Said on the status line, not in a box that would take the user's
    // next click.
    const std::size_t boxes = messages().size();
    std::ostringstream log;
    setLogStream(&log);
    ASSERT_EQ(mine.refresh(&changed), 7);
    setLogStream(nullptr);
    EXPECT_TRUE(changed);
    EXPECT_EQ(messages().size(), boxes);
    EXPECT_NE(log.str().find("showStatusMessage ==> The annotations file has changed, refreshing"), std::string::npos)
        << log.str();
    // The other store appended "new" behind "kept", but after the merge the new annotation stands
    // in front of the object that was already here.
    EXPECT_EQ(labels(mine), (std::vector<std::string>{"new", "kept"}));
    // Same object, new position: pointers held elsewhere, such as the current item, stay valid
    // across a refresh for annotations that still exist.
    EXPECT_EQ(mine.list().back(), kept);
    EXPECT_EQ(kept->placement1.point.x, 9);
    EXPECT_EQ(mine.getCurrentItem(), kept);
    EXPECT_EQ(mine.save(), 8);
}

// What the user is told a store holds is caught up first: another user's
// annotations are read in, and the lock taken for it goes again with the
// file as it was.
TEST_F(AnnotationStoreTest, CatchingUpReadsAnotherUsersChangeAndWritesNothing)
{
    AnnotationStore mine(nullptr);
    AnnotationStore theirs(nullptr);
    ASSERT_EQ(mine.openFile(path), 7);
    ASSERT_EQ(theirs.openFile(path), 7);
    // Saved after mine opened the file, so mine is out of date until it catches up.
    ASSERT_EQ(addThroughCycle(theirs, "theirs"), 8);
    const QByteArray before = fileBytes(path);
    mine.catchUp();
    EXPECT_EQ(labels(mine), std::vector<std::string>{"theirs"});
    EXPECT_FALSE(mine.holdsLock());
    EXPECT_EQ(fileBytes(path), before);
    // Each cycle refreshes before it appends, so both stores build on the other's last save and
    // none of the three annotations is lost.
    EXPECT_EQ(addThroughCycle(mine, "mine"), 8);
    EXPECT_EQ(addThroughCycle(theirs, "theirs too"), 8);
    std::vector<std::string> all = labels(theirs);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"mine", "theirs", "theirs too"}));
}

TEST_F(AnnotationStoreTest, HeldLockTimesOutWithTheMessage)
{
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(path), 7);
    ASSERT_EQ(addThroughCycle(store, "a"), 8);
    const QByteArray before = fileBytes(path);

    // A lock on the .alk file through a separate handle plays the other user, although it is held
    // by this same process.
    orv::platform::MappedFile holder;
    ASSERT_TRUE(holder.open(dir.filePath("model.alk").toStdString(), true, false));
    ASSERT_TRUE(holder.tryLockExclusive());

    setAnnotationLockTimeout(1200);
    bool changed = true;
    const auto start = std::chrono::steady_clock::now();
    // 15 means that the lock was not obtained, whether the time ran out or, as below, the wait
    // function said to stop.
    EXPECT_EQ(store.refresh(&changed), 15);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(store.holdsLock());
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), "File is locked by another user!");

    // Given up by the user: no message of its own.
    messages().clear();
    setAnnotationLockTimeout(120000);
    // Returning false gives up the wait, so the long timeout just set does not come into play.
    setAnnotationLockWaitFunction([](int) { return false; });
    EXPECT_EQ(store.refresh(&changed), 15);
    EXPECT_TRUE(messages().empty());
    // The failed refresh left no lock, so save refuses and the file keeps its bytes.
    EXPECT_EQ(store.save(), 33);
    EXPECT_EQ(fileBytes(path), before);

    // Closing the handle lets the lock go, and the same store can then go through a normal cycle:
    // a failed refresh leaves nothing to clean up.
    holder.close();
    setAnnotationLockWaitFunction(nullptr);
    ASSERT_EQ(store.refresh(&changed), 7);
    EXPECT_EQ(store.save(), 8);
}

// A model saved under a new name: its annotations go to the new file under
// that file's own lock and read back the same; the old file stays as it
// was. Another user's lock on the new file keeps the store where it was.
TEST_F(AnnotationStoreTest, SaveAsMovesTheAnnotationsUnderTheNewLock)
{
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(path), 7);
    ASSERT_EQ(addThroughCycle(store, "Valve 7"), 8);
    ASSERT_EQ(addThroughCycle(store, "Pump 2"), 8);
    const QByteArray before = fileBytes(path);

    const std::string moved = dir.filePath("moved.ano").toStdString();
    // Called between cycles, with no lock held. It takes the new file's lock itself and has
    // released it by the time it returns 8.
    ASSERT_EQ(store.saveAs(moved), 8);
    EXPECT_EQ(store.getFileName(), moved);
    EXPECT_FALSE(store.holdsLock());
    EXPECT_TRUE(QFile::exists(dir.filePath("moved.alk")));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(fileBytes(moved), QByteArray::fromStdString(store.fileText()));

    AnnotationStore reopened(nullptr);
    ASSERT_EQ(reopened.openFile(moved), 7);
    EXPECT_EQ(reopened.fileText(), store.fileText());
    // Later changes go to the new file.
    ASSERT_EQ(addThroughCycle(store, "Tank 1"), 8);
    EXPECT_TRUE(fileBytes(moved).contains("Tank 1"));
    EXPECT_EQ(fileBytes(path), before);

    const std::string held = dir.filePath("held.ano").toStdString();
    {
        // No store has opened held.ano, so its lock file is made by hand. The block closes it
        // before the holder opens and locks it.
        QFile made(dir.filePath("held.alk"));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("1\n");
    }
    orv::platform::MappedFile holder;
    ASSERT_TRUE(holder.open(dir.filePath("held.alk").toStdString(), true, false));
    ASSERT_TRUE(holder.tryLockExclusive());
    setAnnotationLockWaitFunction([](int) { return false; });
    // Failing to get the new lock must leave everything in place: the store keeps its file name,
    // and no held.ano appears.
    EXPECT_EQ(store.saveAs(held), 15);
    EXPECT_EQ(store.getFileName(), moved);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(held)));
    EXPECT_FALSE(store.holdsLock());
}

TEST_F(AnnotationStoreTest, ChangesWithoutTheLockAreNotMadeAndNotReportedAsDone)
{
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(path), 7);
    AnnotationScan* seen = makeAnnotation("seen");
    seen->placement1.scanName = "east.qjc";
    bool changed = false;
    ASSERT_EQ(store.refresh(&changed), 7);
    store.append(seen);
    ASSERT_EQ(store.save(), 8);
    const QByteArray before = fileBytes(path);
    // Run after each group of refused calls: the list, the annotation in memory and the bytes on
    // disk must all be as they were.
    const auto unchanged = [&] {
        EXPECT_EQ(labels(store), std::vector<std::string> { "seen" });
        EXPECT_EQ(seen->placement1.scanName, "east.qjc");
        EXPECT_EQ(fileBytes(path), before);
    };

    // Another user keeps the lock past the timeout.
    orv::platform::MappedFile holder;
    ASSERT_TRUE(holder.open(dir.filePath("model.alk").toStdString(), true, false));
    ASSERT_TRUE(holder.tryLockExclusive());
    setAnnotationLockTimeout(300);
    messages().clear();
    // All three calls go through the lock themselves, so each waits out the short timeout and
    // shows its own message, which makes three in all.
    EXPECT_EQ(store.addAnnotation("T1", Vector3d(1, 1, 1), Vector3d(0, 0, 1), 0), TieInAdded::NotStored);
    EXPECT_EQ(store.saveAll(), 15);
    EXPECT_EQ(store.renameScan("east.qjc", "west.qjc"), 15);
    unchanged();
    EXPECT_EQ(messages(), std::vector<std::string>(3, "File is locked by another user!"));
    holder.close();

    // A change of ours between its refresh and its save holds the lock: the
    // three leave it to that change.
    ASSERT_EQ(store.refresh(&changed), 7);
    messages().clear();
    EXPECT_EQ(store.addAnnotation("T1", Vector3d(1, 1, 1), Vector3d(0, 0, 1), 0), TieInAdded::NotStored);
    EXPECT_EQ(messages(), std::vector<std::string> { "Failure of annotations file locking system" });
    EXPECT_EQ(store.saveAll(), 33);
    EXPECT_EQ(store.renameScan("east.qjc", "west.qjc"), 33);
    // The refused calls must not release a lock they did not take: the open cycle still needs it
    // for its save.
    EXPECT_TRUE(store.holdsLock());
    unchanged();
    EXPECT_EQ(store.save(), 8);

    // With the lock free each is made and stored.
    EXPECT_EQ(store.addAnnotation("T1", Vector3d(1, 1, 1), Vector3d(0, 0, 1), 0), TieInAdded::Added);
    EXPECT_EQ(store.renameScan("east.qjc", "west.qjc"), 8);
    EXPECT_EQ(store.saveAll(), 8);
    EXPECT_EQ(seen->placement1.scanName, "west.qjc");
    AnnotationStore reader(nullptr);
    ASSERT_EQ(reader.openFile(path), 7);
    EXPECT_EQ(labels(reader), labels(store));
    // The renamed scan is read back from disk for "seen". T1 was added without a scan, so its name
    // is empty.
    for (const AnnotationScan* a : reader.list())
        EXPECT_EQ(a->placement1.scanName, a->label == "seen" ? "west.qjc" : "") << a->label;
}

TEST_F(AnnotationStoreTest, TwoProcessesLoseNoAnnotation)
{
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(path), 7);
    bool changed = false;
    // The lock is taken before the child starts, so the child is certain to meet it.
    ASSERT_EQ(store.refresh(&changed), 7);

    // The other program waits for our lock, then adds its own annotation.
    std::unique_ptr<QProcess> child(startChild("from child", "add"));
    ASSERT_TRUE(child->waitForStarted(10000));
    QByteArray childOutput;
    // Saving only after the child reports that it is waiting proves that the two really
    // overlapped. The output is gathered piece by piece, because readAll hands out each part once.
    ASSERT_TRUE(orvtest::waitFor([&] {
        childOutput += child->readAll();
        return childOutput.contains("Locked, waiting");
    })) << "the other program waits for our lock: " << childOutput.constData();
    store.append(makeAnnotation("from parent"));
    ASSERT_EQ(store.save(), 8);
    ASSERT_TRUE(child->waitForFinished(60000));
    childOutput += child->readAll();
    EXPECT_EQ(child->exitCode(), 0) << childOutput.constData();
    // The parent's annotation comes first in the child's list: the child read the file after the
    // parent's save and added its own behind it.
    EXPECT_TRUE(childOutput.contains("children: from parent,from child")) << childOutput.constData();

    ASSERT_EQ(store.refresh(&changed), 7);
    EXPECT_TRUE(changed);
    auto seen = labels(store);
    // Sorted because the order after a merge is not what is being checked.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"from child", "from parent"}));
    EXPECT_EQ(store.save(), 8);
}

TEST_F(AnnotationStoreTest, ProcessKilledBetweenRefreshAndSaveLeavesFileWhole)
{
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(path), 7);
    ASSERT_EQ(addThroughCycle(store, "survives"), 8);
    // The child never gets to save, so the file must still hold exactly these bytes after it is
    // killed.
    const QByteArray before = fileBytes(path);

    std::unique_ptr<QProcess> child(startChild("never saved", "hang"));
    ASSERT_TRUE(child->waitForStarted(10000));
    QByteArray output;
    // Ends when the word has arrived, or when nothing new comes within 30 seconds or the child
    // ends. Once it is seen, the child is past its refresh and holds the lock.
    while (!output.contains("refreshed") && child->waitForReadyRead(30000))
        output += child->readAll();
    ASSERT_TRUE(output.contains("refreshed")) << output.constData();
    child->kill();
    // Waits until the process is gone, since its lock goes only with it.
    child->waitForFinished(10000);

    EXPECT_EQ(fileBytes(path), before);
    bool changed = true;
    setAnnotationLockTimeout(5000);
    // The child had no chance to release the lock, so success here shows that the system freed it
    // when the process died. Nothing was saved, hence no change is reported.
    ASSERT_EQ(store.refresh(&changed), 7);
    EXPECT_FALSE(changed);
    EXPECT_EQ(labels(store), std::vector<std::string>{"survives"});
    EXPECT_EQ(store.save(), 8);
}

// The other program of the two-process tests; skipped when run on its own.
TEST(AnnotationStoreChild, Run)
{
    const char* file = std::getenv("ORV_ANNOTATION_CHILD_FILE");
    const char* label = std::getenv("ORV_ANNOTATION_CHILD_LABEL");
    const char* mode = std::getenv("ORV_ANNOTATION_CHILD_MODE");
    // All three variables come from startChild, so an ordinary run of the whole program skips this
    // test.
    if (!file || !label || !mode)
        GTEST_SKIP() << "runs only as the other process of a store test";
    AnnotationStore store(nullptr);
    ASSERT_EQ(store.openFile(file), 7);
    bool changed = false;
    ASSERT_EQ(store.refresh(&changed), 7);
    if (std::string(mode) == "hang") {
        // std::endl flushes, so the parent sees the word before the sleep begins.
        std::cout << "refreshed" << std::endl;
        // A program that hangs holding the lock until the test kills it:
        // the test waits for "refreshed", never for this time.
        std::this_thread::sleep_for(std::chrono::seconds(120));
        return;
    }
    store.append(makeAnnotation(label));
    std::string all;
    for (const std::string& name : labels(store))
        all += (all.empty() ? "" : ",") + name;
    // Printed while the lock is still held and before the save, so the list is what this process
    // saw plus its own annotation.
    std::cout << "children: " << all << std::endl;
    ASSERT_EQ(store.save(), 8);
}

} // namespace
