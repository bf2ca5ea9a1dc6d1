#include "services/SaveFile.h"
#include "support/FilesUnder.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray saveFileTestRead(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the body with files limited to a few hundred bytes: every write past
// that fails as it would on a full disk.
void withSmallFileLimit(const std::function<void()>& body)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{300, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    body();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
}

} // namespace

TEST(SaveFile, ACompleteWriteReplacesTheFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("keep.txt");
    QSaveFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("new text\n");
    EXPECT_TRUE(commitSaveFile(file));
    EXPECT_EQ(saveFileTestRead(name), "new text\n");

    QSaveFile never(dir.filePath("never.txt"));
    EXPECT_FALSE(commitSaveFile(never));
    EXPECT_FALSE(QFile::exists(dir.filePath("never.txt")));
}

// A write that fails in the device's buffer (plain, through a text stream,
// through a data stream) leaves the old file whole and is reported.
TEST(SaveFile, AFailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("keep.txt");
    const QByteArray old = "the user's file\n";
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    const std::vector<std::pair<const char*, std::function<void(QSaveFile&)>>> writers = {
        {"plain", [](QSaveFile& f) { f.write(QByteArray(3000, 'x')); }},
        {"text stream", [](QSaveFile& f) { QTextStream out(&f); out << QString(3000, 'y'); }},
        {"data stream", [](QSaveFile& f) { QDataStream out(&f); out << QByteArray(3000, 'z'); }},
    };
    for (const auto& [kind, write] : writers) {
        bool committed = true;
        withSmallFileLimit([&, &write = write] {
            QSaveFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            write(file);
            committed = commitSaveFile(file);
        });
        EXPECT_FALSE(committed) << kind;
        EXPECT_EQ(saveFileTestRead(name), old) << kind;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary files left
}

namespace {

void saveFileTestWrite(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(name).path());
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// A save of several files puts them all in place together, removes what
// the document no longer has, and leaves nothing of its own behind.
TEST(SaveSet, AllFilesGoInTogetherAndWhatIsNoLongerKeptGoes)
{
    QTemporaryDir dir;
    const QString report = dir.filePath("plant.ovr");
    const QString oldPart = dir.filePath("plant-part1.smf");
    saveFileTestWrite(report, "old report");
    saveFileTestWrite(oldPart, "old part");
    QFile::setPermissions(report, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    SaveSet save;
    const std::string part = save.stage(dir.filePath("plant.parts/part1.smf").toStdString());
    ASSERT_FALSE(part.empty());
    saveFileTestWrite(QString::fromStdString(part), "new part");
    ASSERT_TRUE(save.stageBytes(report.toStdString(), "new report"));
    EXPECT_TRUE(save.holds(report.toStdString()));
    save.removeAfterCommit(oldPart.toStdString());
    save.removeAfterCommit(report.toStdString()); // staged: not removed
    // Nothing is in place before the commit.
    EXPECT_EQ(saveFileTestRead(report), "old report");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("plant.parts/part1.smf")));

    std::string error;
    ASSERT_TRUE(save.commit(&error)) << error;
    const std::map<QString, QByteArray> expected
        = { { "plant.ovr", "new report" }, { "plant.parts", "<folder>" }, { "plant.parts/part1.smf", "new part" } };
    EXPECT_EQ(filesUnder(dir.path()), expected);
    // The new report keeps the old one's permissions.
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    EXPECT_EQ(QFile::permissions(report) & ownerGroupOther,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
}

// A save that fails anywhere changes no file: not written at all (thrown
// away), refused at staging, or failing while the files go in, where the
// files already replaced get their old contents back.
TEST(SaveSet, AFailedSaveChangesNoFile)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.ovr");
    const QString b = dir.filePath("b.ano");
    const QString c = dir.filePath("c.parts/c1.smf");
    saveFileTestWrite(a, "old a");
    saveFileTestWrite(b, "old b");
    const std::map<QString, QByteArray> before = filesUnder(dir.path());

    {
        SaveSet dropped;
        ASSERT_TRUE(dropped.stageBytes(a.toStdString(), "new a"));
        ASSERT_TRUE(dropped.stageBytes(c.toStdString(), "new c"));
    }
    EXPECT_EQ(filesUnder(dir.path()), before) << "a save never committed";

    {
        SaveSet refused;
        std::string error;
        ASSERT_TRUE(refused.stageBytes(c.toStdString(), "new c"));
        EXPECT_FALSE(refused.stageBytes(dir.path().toStdString(), "a folder", &error));
        EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    }
    EXPECT_EQ(filesUnder(dir.path()), before) << "a target that is a folder";

    // The second file's new contents vanish before they go in: the first,
    // already in place, gets its old contents back.
    SaveSet failing;
    ASSERT_TRUE(failing.stageBytes(a.toStdString(), "new a"));
    const std::string stagedB = failing.stage(b.toStdString());
    ASSERT_FALSE(stagedB.empty());
    ASSERT_TRUE(failing.stageBytes(c.toStdString(), "new c"));
    failing.removeAfterCommit(b.toStdString());
    ASSERT_TRUE(QFile::remove(QString::fromStdString(stagedB)));
    std::string error;
    EXPECT_FALSE(failing.commit(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(filesUnder(dir.path()), before) << "a failure while the files go in";
    EXPECT_FALSE(failing.commit()) << "a failed save is over";
}

// Why a file could not be written, as the user reads it: the cause the place
// shows, else the system's own words (or a plain line when there are none),
// each followed by the place concerned.
TEST(SaveFile, AFailedWriteNamesItsCause)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.ovr");
    saveFileTestWrite(kept, "the user's report");
    QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    const bool protectionHolds = !QFileInfo(kept).isWritable(); // root writes anything
    const std::string folder = dir.filePath("gone").toStdString();
    const std::string free = dir.filePath("free.ovr").toStdString();
    struct Case {
        std::string path;
        std::string systemText;
        std::string shown;
    };
    const std::string tooLong = dir.filePath(QString(256, QLatin1Char('n'))).toStdString() + "/room.ovr";
    std::vector<Case> cases = {
        { tooLong, "File name too long",
            "The name is too long: a file name may have at most 255 bytes, and this one has 256\n" + tooLong },
        { folder + "/room.ovr", "No such file or directory", "The folder does not exist\n" + folder },
        { folder + "/deeper/room.ovr", "", "The folder does not exist\n" + folder + "/deeper" },
        { free, "No space left on device", "The disk is full\n" + free },
        { free, "File too large", "File too large\n" + free },
        { free, "", "It cannot be written\n" + free },
    };
    if (protectionHolds)
        cases.push_back({ kept.toStdString(), "Permission denied", "This file is protected\n" + kept.toStdString() });
    for (const Case& c : cases) {
        EXPECT_EQ(writeFailureReason(c.path, c.systemText), c.shown) << c.path << " / " << c.systemText;
        const bool ownWords = c.shown.rfind(c.systemText.empty() ? "It cannot" : c.systemText, 0) == 0;
        EXPECT_EQ(writeBarrierOf(c.path, c.systemText).empty(), ownWords) << c.shown;
    }
    QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A write cut short by a size limit is no silent "Unknown error": the staged
// save says what the system said, and nothing is put in place.
TEST(SaveSet, AWriteCutShortGivesTheSystemsCause)
{
    QTemporaryDir dir;
    const QString report = dir.filePath("room.ovr");
    saveFileTestWrite(report, "old report");
    const std::map<QString, QByteArray> before = filesUnder(dir.path());
    std::string error;
    bool staged = true;
    withSmallFileLimit([&] {
        SaveSet save;
        staged = save.stageBytes(report.toStdString(), std::string(3000, 'r'), &error);
    });
    EXPECT_FALSE(staged);
    EXPECT_EQ(error, "File too large\n" + report.toStdString());
    EXPECT_EQ(filesUnder(dir.path()), before);
}

namespace {

// What a commit step does to the files while it runs: a stand-in for
// another program that works on them meanwhile.
std::function<void(int, const std::string&)> duringCommit;
void runDuringCommit(int step, const std::string& what)
{
    if (duringCommit)
        duringCommit(step, what);
}

// Installs the step hook for one scope.
struct CommitSteps {
    explicit CommitSteps(std::function<void(int, const std::string&)> act)
    {
        duringCommit = std::move(act);
        SaveSet::setStepHook(runDuringCommit);
    }
    ~CommitSteps()
    {
        SaveSet::setStepHook(nullptr);
        duringCommit = nullptr;
    }
};

} // namespace

// A file is replaced in one step (its name never stands empty) and one
// added never takes a name another program took meanwhile; when the save
// fails, it moves back only what it put there: a file another program put
// under a name since is left as that program left it.
TEST(SaveSet, AFailedSaveMovesBackOnlyWhatItPutThere)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.ovr");
    const QString b = dir.filePath("b.ano");
    const QString c = dir.filePath("c.smf");
    saveFileTestWrite(a, "old a");
    saveFileTestWrite(b, "old b");

    struct Case {
        const char* what;
        // Run before the step that puts the named file in place.
        const char* before;
        std::function<void()> act;
        std::map<QString, QByteArray> after;
        const char* reason;
    };
    const Case cases[] = {
        { "another program saves a after this save replaced it, then b cannot go in", "replace",
            [&] {
                saveFileTestWrite(dir.filePath("other"), "the other program's a");
                ASSERT_TRUE(QFile::rename(dir.filePath("other"), a)
                    || (QFile::remove(a) && QFile::rename(dir.filePath("other"), a)));
                // b's new contents vanish: this save fails at b.
                for (const QString& name : QDir(dir.path()).entryList({ ".b.ano.new*" }, QDir::Hidden | QDir::Files))
                    QFile::remove(dir.filePath(name));
            },
            { { "a.ovr", "the other program's a" }, { "b.ano", "old b" } }, "b.ano" },
        { "another program makes c before this save adds it", "add",
            [&] { saveFileTestWrite(c, "the other program's c"); },
            { { "a.ovr", "old a" }, { "b.ano", "old b" }, { "c.smf", "the other program's c" } },
            "made by another program" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QFile::remove(c);
        saveFileTestWrite(a, "old a");
        SaveSet save;
        ASSERT_TRUE(save.stageBytes(a.toStdString(), "new a"));
        ASSERT_TRUE(save.stageBytes(b.toStdString(), "new b"));
        if (std::string(k.before) == "add") {
            ASSERT_TRUE(save.stageBytes(c.toStdString(), "new c"));
        }
        const std::string target = std::string(k.before) == "add" ? c.toStdString() : b.toStdString();
        bool acted = false;
        CommitSteps steps([&](int, const std::string& what) {
            // The report's name is never missing while the save runs.
            EXPECT_TRUE(QFileInfo::exists(a)) << what;
            if (!acted
                && what
                    == std::string(k.before) + " "
                        + QFileInfo(QString::fromStdString(target)).absoluteFilePath().toStdString()) {
                acted = true;
                k.act();
            }
        });
        std::string error;
        EXPECT_FALSE(save.commit(&error));
        EXPECT_TRUE(acted);
        EXPECT_NE(error.find(k.reason), std::string::npos) << error;
        EXPECT_EQ(filesUnder(dir.path()), k.after);
    }
}

// A target that is a link is followed: the file it leads to is replaced and
// the link stays; a link that leads nowhere is refused.
TEST(SaveSet, ALinkIsFollowedAndStays)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared/plant.ovr");
    saveFileTestWrite(shared, "old report");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("mine")));
    const QString link = dir.filePath("mine/plant.ovr");
    ASSERT_TRUE(QFile::link(shared, link));

    SaveSet save;
    ASSERT_TRUE(save.stageBytes(link.toStdString(), "new report"));
    EXPECT_TRUE(save.holds(shared.toStdString()));
    ASSERT_TRUE(save.commit());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(saveFileTestRead(shared), "new report");
    EXPECT_EQ(QDir(dir.filePath("mine")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);

    // Two links that lead to each other.
    const QString one = dir.filePath("mine/one.ovr");
    const QString two = dir.filePath("mine/two.ovr");
    ASSERT_EQ(::symlink(two.toLocal8Bit().constData(), one.toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink(one.toLocal8Bit().constData(), two.toLocal8Bit().constData()), 0);
    SaveSet looping;
    std::string error;
    EXPECT_FALSE(looping.stageBytes(one.toStdString(), "x", &error));
    EXPECT_NE(error.find("leads nowhere"), std::string::npos) << error;
}

// What a save left when its program died is found beside its targets by
// name: its staged files (also half written, in their writer's temporary)
// and the old files it kept aside, nothing else.
TEST(SaveSet, WhatASaveThatDiedLeftIsFoundByItsNames)
{
    QTemporaryDir dir;
    for (const char* name : { ".plant.ovr.new1", ".plant.ovr.old2", ".plant.ano.new12", "plant.ovr", ".plant.ovr.newer",
             ".plant.ovr.new", ".other.ovr.new1", ".plant.ovr.old1x", ".plant.ovr.new1.ppGWXX", ".plant.ano.new3.a1B2c3",
             ".plant.ovr.new1.ppGWX", ".plant.ovr.new1.ppGW-X", ".plant.ovr.ppGWXX", ".plant.ovr.old1.ppGWXX",
             ".plant.ovr.newer.ppGWXX", ".other.ovr.new1.ppGWXX" })
        saveFileTestWrite(dir.filePath(name), "x");
    std::map<std::string, std::pair<std::string, bool>> found;
    for (const SaveSet::LeftOver& left : SaveSet::leftOversIn(dir.path().toStdString(), "plant."))
        found[QFileInfo(QString::fromStdString(left.file)).fileName().toStdString()]
            = { QFileInfo(QString::fromStdString(left.target)).fileName().toStdString(), left.staged };
    const std::map<std::string, std::pair<std::string, bool>> expected = {
        { ".plant.ovr.new1", { "plant.ovr", true } },
        { ".plant.ovr.old2", { "plant.ovr", false } },
        { ".plant.ano.new12", { "plant.ano", true } },
        // The temporaries a writer writes a staged file through.
        { ".plant.ovr.new1.ppGWXX", { "plant.ovr", true } },
        { ".plant.ano.new3.a1B2c3", { "plant.ano", true } },
    };
    EXPECT_EQ(found, expected);
}

// A file's name may be as long as the system takes one, less what a save adds
// to it for the names it writes beside it (".<name>.new1", ".<name>.old1"):
// such a file is saved and saved over. A longer name is refused before
// anything is written, the limit named; it is never a failure of a name the
// user never chose.
TEST(SaveSet, ANameLongerThanASaveCanStageIsRefusedNamingTheLimit)
{
    QTemporaryDir dir;
    for (const int length : { 244, 249, 250, 255 }) {
        SCOPED_TRACE(length);
        // Two bytes a letter: the limit counts bytes, not letters.
        const QString name = QString(length / 2 - 2, QChar(0xe9)) + QString(length % 2, QLatin1Char('x'))
            + QStringLiteral(".ovr");
        ASSERT_EQ(QFile::encodeName(name).size(), length);
        const QString path = dir.filePath(name);
        for (const char* contents : { "first", "second" }) {
            std::string error;
            SaveSet save;
            const bool saved = save.stageBytes(path.toStdString(), contents, &error) && save.commit(&error);
            EXPECT_EQ(saved, length <= 249) << error;
            if (!saved) {
                EXPECT_EQ(error,
                    "The name is too long to be saved: a save writes the file first under its name and 6 bytes more, "
                    "and a file name may have at most 255 bytes, so this name may have at most 249 and has "
                        + std::to_string(length) + "\n" + path.toStdString());
                break;
            }
            EXPECT_EQ(saveFileTestRead(path), QByteArray(contents));
        }
        // Nothing beside it: what was staged or kept aside went.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(left, length <= 249 ? QStringList { name } : QStringList());
        QFile::remove(path);
    }
    // A folder the save would make (a report's surfaces folder) whose name
    // is too long: the limit is named too.
    const QString deep = dir.filePath(QString(256, QLatin1Char('m')));
    SaveSet save;
    std::string error;
    EXPECT_FALSE(save.stageBytes((deep + "/mesh1.smf").toStdString(), "x", &error));
    EXPECT_EQ(error,
        "The name is too long: a file name may have at most 255 bytes, and this one has 256\n" + deep.toStdString());
}
