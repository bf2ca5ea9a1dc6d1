#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace orv::platform;

TEST(Paths, ComponentsReadBothSeparators)
{
    struct Case { const char* path; const char* last; const char* folder; };
    const Case cases[] = {
        {"C:\\scans\\a.qjc", "a.qjc", "C:\\scans\\"},
        {"/data/scans/a.qjc", "a.qjc", "/data/scans/"},
        {"mixed\\dir/b.v1.qjc", "b.v1.qjc", "mixed\\dir/"},
        {"plain.qjc", "plain.qjc", ""},
        {"dir/", "", "dir/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(folderPart(c.path), c.folder) << c.path;
    }
}

TEST(Paths, JoinWritesForwardSlashOnce)
{
    EXPECT_EQ(joinPath("/a/b", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(joinPath("/a/b/", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(joinPath("C:\\a\\", "c.txt"), "C:\\a\\c.txt");
    EXPECT_EQ(joinPath("", "c.txt"), "c.txt");
    EXPECT_EQ(toForwardSlashes("C:\\a\\b"), "C:/a/b");
}

TEST(Paths, FindsNameRecordedWithOtherCase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("Scan01.QJC"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const std::string d = dir.path().toStdString();
    EXPECT_EQ(findInFolderIgnoringCase(d, "Scan01.QJC"), d + "/Scan01.QJC");
    EXPECT_EQ(findInFolderIgnoringCase(d, "scan01.qjc"), d + "/Scan01.QJC");
    EXPECT_EQ(findInFolderIgnoringCase(d, "other.qjc"), "");
    EXPECT_EQ(findInFolderIgnoringCase(d + "/missing", "scan01.qjc"), "");
}
