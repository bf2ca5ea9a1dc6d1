/*
 * Exercises mapFileView, unmapFileView and the shared maps against real files, checking both the
 * mapped bytes and the global registry behind them: the view count, the view table, and the
 * mapping and handle-use tables, kept apart for read-only and read-write views. The fixture moves
 * each case into its own temporary folder and, once the case ends, requires the registry to be
 * empty, so a test must unmap every view it makes. Failed calls are held to the same rule. Two
 * tests fork a child process, which reports back through its exit code because its assertions
 * would not reach the parent.
 */
#include "scanimage/MappedStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the tests of one case in a fresh temporary folder that is also the
// current directory and the program's temporary folder's place.
class MappedStorage : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldDir = QDir::currentPath();
        oldTemp = qgetenv("TEMP");
        // The folder of createPictureMap's file is expected under TEMP, so this must be set before
        // a test makes a map.
        qputenv("TEMP", dir.path().toLocal8Bit());
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    void TearDown() override
    {
        // Comes first, while the working directory is still the test's folder, because maps such
        // as "mapfile.002" are made by relative name.
        removeSharedMaps();
        qputenv("TEMP", oldTemp);
        QDir::setCurrent(oldDir);
        // A view left mapped by a test fails here even if the test's own expectations all held.
        EXPECT_EQ(mappedViewCount, 0);
        EXPECT_TRUE(mappedViews.empty());
        EXPECT_TRUE(readOnlyHandleUses.empty());
        EXPECT_TRUE(readWriteHandleUses.empty());
        EXPECT_TRUE(readOnlyMappings.empty());
        EXPECT_TRUE(readWriteMappings.empty());
    }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    QString oldDir;
    QByteArray oldTemp;
};

TEST_F(MappedStorage, CreatingViewSizesTheFileAndOtherViewsSeeItsBytes)
{
    const std::string file = path("cache.bin");
    // 196708 bytes, deliberately no multiple of 65536: the file must get exactly this size, not
    // one rounded up to whole blocks.
    const int size = 3 * 65536 + 100;
    auto* written = static_cast<unsigned char*>(mapFileView(file.c_str(), 0, size, true, false));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).size(), size);
    EXPECT_EQ(mappedViewCount, 1);
    // Each byte follows from its position modulo 256, so a window mapped at a wrong offset can be
    // told apart. Byte 65541 holds 65541 * 7 mod 256 = 35, which is what window[5] must show until
    // it is overwritten with 1.
    for (int i = 0; i < size; ++i)
        written[i] = static_cast<unsigned char>(i * 7);

    // A window further in, read-only, through a mapping of its own kind.
    auto* window = static_cast<const unsigned char*>(mapFileView(file.c_str(), 65536, 65536, false, true));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window[5], static_cast<unsigned char>((65536 + 5) * 7));
    written[65536 + 5] = 1;
    EXPECT_EQ(window[5], 1);
    EXPECT_EQ(mappedViewCount, 2);

    unmapFileView(file.c_str(), written, size);
    unmapFileView(file.c_str(), const_cast<unsigned char*>(window), 65536);
    // Read through ordinary file access after both views are gone: the change must have reached
    // the file itself, not just the other view.
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(static_cast<unsigned char>(f.readAll()[65536 + 5]), 1);
}

TEST_F(MappedStorage, ViewsOfOneFileShareTheirMapping)
{
    const std::string file = path("shared.bin");
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2 * 65536, 'a'));
    f.close();

    void* first = mapFileView(file.c_str(), 0, 100, false, true);
    void* second = mapFileView(file.c_str(), 65536, 100, false, true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(readOnlyMappings.size(), 1u);
    // Copied out of the table because the entry is expected to vanish with the last view, while
    // the handle is still needed as a key.
    MappingHandle handle = readOnlyMappings.begin()->second;
    // Indexing a map inserts a zero entry for an unknown key. That is harmless while the handle is
    // in use, but after the last unmap the test has to ask empty() instead, or the lookup itself
    // would leave an entry behind.
    EXPECT_EQ(readOnlyHandleUses[handle], 2);
    EXPECT_EQ(mappedViews[first].handle, handle);
    EXPECT_EQ(mappedViews[second].handle, handle);

    unmapFileView(file.c_str(), first, 100);
    // The first unmap takes the use count from 2 to 1 and must keep the mapping, since the second
    // view still depends on it.
    EXPECT_EQ(readOnlyHandleUses[handle], 1);
    EXPECT_EQ(readOnlyMappings.count(file), 1u);
    unmapFileView(file.c_str(), second, 100);
    EXPECT_TRUE(readOnlyHandleUses.empty());
    EXPECT_TRUE(readOnlyMappings.empty());

    // Read-write views of it share a mapping of their own.
    char* a = static_cast<char*>(mapFileView(file.c_str(), 0, 10, false, false));
    char* b = static_cast<char*>(mapFileView(file.c_str(), 0, 10, false, false));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(readWriteMappings.size(), 1u);
    // Both views cover the same ten bytes, so a write through one must show in the other at once.
    a[3] = 'z';
    EXPECT_EQ(b[3], 'z');
    unmapFileView(file.c_str(), a, 10);
    unmapFileView(file.c_str(), b, 10);
}

TEST_F(MappedStorage, ViewsThatCannotBeMadeLeaveNothingBehind)
{
    const std::string file = path("small.bin");
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'a'));
    f.close();

    struct Case {
        const char* name;
        const char* file;
        int offset;
        int size;
        bool readOnly;
    };
    // Named strings rather than temporaries, because the table below keeps only their c_str()
    // pointers.
    const std::string missing = path("missing.bin");
    const std::string folder = path("no/such/folder/x.bin");
    const Case cases[] = {
        { "beyond the end", file.c_str(), 0, 5000, true },
        { "beyond the end, writable", file.c_str(), 0, 5000, false },
        { "offset not on the granularity", file.c_str(), 100, 10, true },
        { "missing file", missing.c_str(), 0, 10, true },
        { "unwritable place", folder.c_str(), 0, 10, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapFileView(c.file, c.offset, c.size, false, c.readOnly), nullptr);
        // Checked after each case, so that a leftover is reported under the name of the case that
        // caused it.
        EXPECT_EQ(mappedViewCount, 0);
        EXPECT_TRUE(readOnlyHandleUses.empty());
        EXPECT_TRUE(readWriteHandleUses.empty());
        EXPECT_TRUE(readOnlyMappings.empty());
        EXPECT_TRUE(readWriteMappings.empty());
    }
    // The same two failures with creation asked for: a missing parent folder is not made, and an
    // offset of 65537 is off the granularity by one.
    EXPECT_EQ(mapFileView(folder.c_str(), 0, 10, true, false), nullptr);
    EXPECT_EQ(mapFileView(file.c_str(), 65536 + 1, 10, true, false), nullptr);
    EXPECT_TRUE(readWriteHandleUses.empty());

    // An address the registry does not know is left alone.
    int local = 5;
    // The two calls together print a single "oops" line, so one of them is silent. Neither may
    // touch the variable or the registry.
    testing::internal::CaptureStdout();
    unmapFileView(file.c_str(), &local, 4);
    unmapFileView(file.c_str(), nullptr, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "oops\n");
    EXPECT_EQ(local, 5);
}

TEST_F(MappedStorage, SharedMapsStartAtFortyThreeAndAreSeenByAnotherProcess)
{
    int* picture = createPictureMap();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture[0], 43);
    // In the program's own temporary folder, never the working folder.
    const QString pictureFile = QString::fromStdString(sharedMapFolder()) + "/mapfile.001";
    EXPECT_TRUE(pictureFile.startsWith(dir.path() + "/orvNT-")) << pictureFile.toStdString();
    EXPECT_EQ(QFileInfo(pictureFile).size(), sharedMapSize);
    EXPECT_FALSE(QFileInfo::exists("mapfile.001"));

    // An old, longer file from an earlier run is cut to the map's size and
    // starts empty again.
    {
        // The inner scope closes the file, so its bytes are written out before the map is made.
        // Had the old content survived, render[1] would be made of 'x' bytes instead of 0.
        QFile old("mapfile.002");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(sharedMapSize + 4096, 'x'));
    }
    int* render = createSharedMap("mapfile.002", "renderMap");
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render[0], 43);
    EXPECT_EQ(render[1], 0);
    EXPECT_EQ(QFileInfo("mapfile.002").size(), sharedMapSize);

    // Written before the fork and read by the child through its own mapping, so the value has to
    // travel through the file.
    render[1] = 1234;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit on every path, so neither the fixture's clean-up nor the
    // destructor of the temporary folder runs twice. Codes 2 and 3 tell a failed open from a
    // failed or wrong view.
    if (child == 0) {
        // The other process maps the same file and answers through it.
        orv::platform::MappedFile file;
        if (!file.open("mapfile.002", true, false))
            _exit(2);
        auto* view = static_cast<int*>(file.map(0, sharedMapSize, true));
        if (!view || view[0] != 43 || view[1] != 1234)
            _exit(3);
        // The last int of the map, which shows that the whole length is mapped and shared, not
        // just its start.
        view[sharedMapSize / 4 - 1] = 98765;
        _exit(0);
    }
    int status = 0;
    // Waiting first guarantees that the child's write is done before the parent looks for it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(render[sharedMapSize / 4 - 1], 98765);

    // Removed, the maps leave no file behind.
    removeSharedMaps();
    EXPECT_FALSE(QFileInfo::exists(pictureFile));
    EXPECT_FALSE(QFileInfo::exists("mapfile.002"));
}

// Links planted where a map goes, pointing at a file elsewhere, at a name
// that does not exist yet, and a second hard link of a file: the map is made
// as a new file of its own and whatever the links lead to stays as it was.
TEST_F(MappedStorage, SharedMapsAreNewPrivateFilesAndFollowNoLink)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString victim = elsewhere.filePath("victim.txt");
    const QByteArray precious = "the user's own data, not a map";
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(precious);
    }
    const QString absent = elsewhere.filePath("absent");
    const QString hardTarget = elsewhere.filePath("hard.txt");
    // A separate copy, so damage through the hard link and damage through the symbolic link show
    // up in different files.
    QFile::copy(victim, hardTarget);
    ASSERT_EQ(::symlink(victim.toLocal8Bit().constData(), "mapfile.001"), 0);
    ASSERT_EQ(::symlink(absent.toLocal8Bit().constData(), "mapfile.002"), 0);
    ASSERT_EQ(::link(hardTarget.toLocal8Bit().constData(), "hard.map"), 0);

    const struct {
        const char* name;
        QString leadsTo;
    } cases[] = { { "mapfile.001", victim }, { "mapfile.002", absent }, { "hard.map", hardTarget } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int* map = createSharedMap(c.name, "renderMap");
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map[0], 43);
        const QFileInfo made(c.name);
        // Asked separately because QFileInfo's size and permissions follow a symbolic link and
        // would describe its target.
        EXPECT_FALSE(made.isSymLink());
        EXPECT_EQ(made.size(), sharedMapSize);
        EXPECT_EQ(made.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                        | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
        EXPECT_EQ(made.ownerId(), ::getuid());
    }
    for (const QString& kept : { victim, hardTarget }) {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), precious) << kept.toStdString();
    }
    // Creating a file through the dangling link would have brought this name into being.
    EXPECT_FALSE(QFileInfo::exists(absent));
}

// A name that cannot be unlinked (a folder stands in for another user's
// file in a shared folder) is refused, not opened.
TEST_F(MappedStorage, ANameThatCannotBeReplacedGivesNoMap)
{
    ASSERT_TRUE(QDir().mkdir("mapfile.001"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(createSharedMap("mapfile.001", "mapfile"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CreateFile Error"), std::string::npos);
    EXPECT_TRUE(QFileInfo("mapfile.001").isDir());
}

TEST_F(MappedStorage, FullDiskIsAFailureNotACrash)
{
    // A file-size limit below the map's size stands in for a full disk; the
    // child process keeps the limit away from the other tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. Ignored, the oversized write or resize fails with
        // an error that the code under test can return.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit { 1 << 20, 1 << 20 };
        setrlimit(RLIMIT_FSIZE, &limit);
        if (createSharedMap("limited.map", "renderMap") != nullptr)
            _exit(1);
        // 2 MiB against a limit of 1 MiB, so the file cannot grow to the size of the view.
        if (mapFileView("limited.view", 0, 2 << 20, true, false) != nullptr)
            _exit(2);
        // The child never reaches TearDown, so it has to check the registry itself.
        if (mappedViewCount != 0 || !readWriteHandleUses.empty())
            _exit(3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal, such as SIGBUS from touching a page with no file behind it,
    // fails here rather than at the exit code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs of spaces, tabs and newlines count as one separator, backslashes stay as they are, and an
// exhausted stream gives an empty word.
TEST(MappedStorageWords, ReadWordSplitsAtWhitespace)
{
    std::istringstream in("  load\tC:\\scans\\a.qjc\n next");
    EXPECT_EQ(readWord(in), "load");
    EXPECT_EQ(readWord(in), "C:\\scans\\a.qjc");
    EXPECT_EQ(readWord(in), "next");
    EXPECT_EQ(readWord(in), "");
}

} // namespace
