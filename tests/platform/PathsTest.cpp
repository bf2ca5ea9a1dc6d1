/*
 * Checks the path helpers on plain strings, and the search that ignores case on a real temporary
 * folder. Slash and backslash both count as separators when a path is split or compared, while
 * joining adds a forward slash only where no separator stands yet. The table cases print their
 * path on failure, so a broken row can be told from the others.
 */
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
    // An empty folder adds no separator, otherwise a relative name would turn into one under the
    // root.
    EXPECT_EQ(joinPath("", "c.txt"), "c.txt");
    EXPECT_EQ(toForwardSlashes("C:\\a\\b"), "C:/a/b");
}

TEST(Paths, NamesDifferingOnlyInSeparatorsAreTheSame)
{
    EXPECT_TRUE(samePath("site1\\s01.qjc", "site1/s01.qjc"));
    EXPECT_TRUE(samePath("C:\\a/b\\", "C:/a\\b/"));
    EXPECT_FALSE(samePath("site1/s01.qjc", "Site1/s01.qjc"));
    // Only the kind of separator is ignored: case and a trailing separator still make two paths
    // differ.
    EXPECT_FALSE(samePath("site1/s01.qjc", "site1/s01.qjc/"));
    EXPECT_FALSE(samePath("a.b", "a/b"));
    EXPECT_EQ(toBackslashes("/a/b\\c"), "\\a\\b\\c");
    EXPECT_EQ(withoutTrailingSeparator("/a/b/"), "/a/b");
    EXPECT_EQ(withoutTrailingSeparator("C:\\a\\"), "C:\\a");
    // The root keeps its separator, since stripping it would leave an empty path.
    EXPECT_EQ(withoutTrailingSeparator("/"), "/");
}

TEST(Paths, ExtensionsAreLookedForInTheLastComponentOnly)
{
    struct Case { const char *path, *base, *ext, *changed; };
    const Case cases[] = {
        {"D:\\d\\scan.old.qjc", "scan.old", "qjc", "D:\\d\\scan.old.qjc"},
        {"/data/site.v2/scan01", "scan01", "", "/data/site.v2/scan01.qjc"},
        {"D:\\d.x\\scan", "scan", "", "D:\\d.x\\scan.qjc"},
        {"scan.qjs", "scan", "qjs", "scan.qjc"},
        {"scan", "scan", "", "scan.qjc"},
    };
    for (const auto& c : cases) {
        // The dot in site.v2 belongs to a folder, so scan01 has no extension and .qjc is appended
        // to it. In scan.old.qjc only the part after the last dot is the extension.
        EXPECT_EQ(baseName(c.path), c.base) << c.path;
        EXPECT_EQ(extensionOf(c.path), c.ext) << c.path;
        EXPECT_EQ(changeExtension(c.path, ".qjc"), c.changed) << c.path;
    }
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
    // The result has the spelling found on disk, not the one asked for.
    EXPECT_EQ(findInFolderIgnoringCase(d, "scan01.qjc"), d + "/Scan01.QJC");
    EXPECT_EQ(findInFolderIgnoringCase(d, "other.qjc"), "");
    EXPECT_EQ(findInFolderIgnoringCase(d + "/missing", "scan01.qjc"), "");
}
