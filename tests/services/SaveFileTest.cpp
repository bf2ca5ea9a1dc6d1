#include "services/SaveFile.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <functional>
#include <sys/resource.h>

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
