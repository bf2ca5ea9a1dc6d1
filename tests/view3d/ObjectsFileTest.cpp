// The objects file's lines: pipes, offsets, and the lines passed over.
#include "view3d/ObjectsFile.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {
// Compares the coordinates one by one within 1e-12, so a decimal such as 0.3 need not match to the
// last bit and a failure names the coordinate that is off.
void expectPoint(const Vector3d& actual, const Vector3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}
} // namespace

TEST(ObjectsFile, AnOffsetMovesTheFollowingPipesOnly)
{
    const ObjectsFileContents contents = parseObjectsFile("Offset 10, 0, 0\n"
                                                          "\n"
                                                          "Pipe 0 0 0 1 0 0 0.1\n"
                                                          "Offset 0 5 0\n"
                                                          "Pipe(\"0\";\"0\";\"0\")(0,0,1) 0.2\r\n");
    ASSERT_EQ(contents.pipes.size(), 2u);
    EXPECT_EQ(contents.pipes[0].name, "Pipe2");
    expectPoint(contents.pipes[0].start, Vector3d(10, 0, 0));
    expectPoint(contents.pipes[0].end, Vector3d(11, 0, 0));
    EXPECT_DOUBLE_EQ(contents.pipes[0].diameter, 0.1);
    EXPECT_EQ(contents.pipes[1].name, "Pipe4");
    expectPoint(contents.pipes[1].start, Vector3d(0, 5, 0));
    expectPoint(contents.pipes[1].end, Vector3d(0, 5, 1));
    EXPECT_TRUE(contents.skippedLines.empty());
}

TEST(ObjectsFile, LinesItDoesNotKnowOrThatAreShortChangeNothing)
{
    const struct {
        const char* what;
        const char* text;
        std::size_t pipes;
        // Zero-based numbers of the lines reported as passed over. Blank lines and unknown words
        // are not reported; a Pipe or Offset line that cannot be used is.
        std::vector<int> skipped;
    } cases[] = {
        { "lower case is no pipe line", "pipe 0 0 0 1 1 1 1\n", 0, {} },
        { "other words and blank lines", "# note\n\n   \t\nValve 1 2 3\n", 0, {} },
        { "a short pipe line", "Pipe 1 2 3\nPipe 0 0 0 1 1 1 1\n", 1, { 0 } },
        { "a short offset line keeps the offset", "Offset 1 1\nPipe 0 0 0 1 1 1 1\n", 1, { 0 } },
        { "text where numbers go reads as 0", "Pipe a b c d e f 0.5\n", 1, {} },
        // The model holds no pipe without a positive, finite size, nor one
        // at infinity; an offset at infinity would put every pipe there.
        { "a diameter of text reads as 0: no pipe", "Pipe a b c d e f g\n", 0, { 0 } },
        { "a diameter of 0", "Pipe 0 0 0 1 1 1 0\n", 0, { 0 } },
        { "a negative diameter", "Pipe 0 0 0 1 1 1 -5\n", 0, { 0 } },
        { "a diameter nan", "Pipe 0 0 0 1 1 1 nan\n", 0, { 0 } },
        { "a diameter inf", "Pipe 0 0 0 1 1 1 inf\n", 0, { 0 } },
        { "an end at infinity", "Pipe 0 0 0 1 -inf 1 0.2\n", 0, { 0 } },
        { "an offset nan is passed over", "Offset nan 0 0\nPipe 0 0 0 1 1 1 1\n", 1, { 0 } },
        { "no line end on the last line", "Pipe 0 0 0 1 1 1 1", 1, {} },
        { "an empty file", "", 0, {} },
    };
    for (const auto& c : cases) {
        const ObjectsFileContents contents = parseObjectsFile(c.text);
        EXPECT_EQ(contents.pipes.size(), c.pipes) << c.what;
        EXPECT_EQ(contents.skippedLines, c.skipped) << c.what;
    }
    // The table compares counts alone, so the position is checked here: a half-read offset would
    // move the start to (1, 1, 0).
    const ObjectsFileContents shortOffset = parseObjectsFile("Offset 1 1\nPipe 0 0 0 1 1 1 1\n");
    ASSERT_EQ(shortOffset.pipes.size(), 1u);
    expectPoint(shortOffset.pipes[0].start, Vector3d(0, 0, 0));
}

TEST(ObjectsFile, NumbersReadTheSameInAnyLocale)
{
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string behind the returned pointer, hence the copy.
    const std::string restore = saved ? saved : "C";
    // German writes a decimal comma. A parser bound to the locale would stop at the point and read
    // 0.125 as 0, which leaves no pipe.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const ObjectsFileContents contents = parseObjectsFile("Pipe +1.5 -2.25 3e-1 0 0 0 0.125\n");
    // Restored before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would run in the changed locale.
    std::setlocale(LC_NUMERIC, restore.c_str());
    ASSERT_EQ(contents.pipes.size(), 1u);
    expectPoint(contents.pipes[0].start, Vector3d(1.5, -2.25, 0.3));
    EXPECT_DOUBLE_EQ(contents.pipes[0].diameter, 0.125);
}
