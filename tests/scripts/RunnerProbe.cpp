// A test program for the way CI runs the tests (tests/support/TestMain.cpp
// with ORV_TEST_EACH_ALONE): its tests pass, fail alone, pass only on a
// second try, crash, skip and hang, so that EachTestAloneTest.sh can check
// what the run makes of each. CTest never runs it as a test program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// What the test before leaves behind in a shared process.
int leftBehind = 0;

std::string inProbeFolder(const char* name)
{
    const char* folder = std::getenv("ORV_PROBE_DIR");
    return std::string(folder ? folder : ".") + "/" + name;
}

} // namespace

TEST(RunnerProbe, Passes)
{
    EXPECT_EQ(2, 1 + 1);
}

TEST(RunnerProbe, LeavesStateBehind)
{
    leftBehind = 1;
    SUCCEED();
}

// Passes after the test above in one process, fails alone.
TEST(RunnerProbe, PassesOnlyAfterAnother)
{
    EXPECT_EQ(1, leftBehind) << "nothing was left behind";
}

TEST(RunnerProbe, FailsOnceThenPasses)
{
    const std::string tried = inProbeFolder("tried");
    if (!std::ifstream(tried)) {
        std::ofstream(tried) << "once\n";
        FAIL() << "the first try fails";
    }
}

TEST(RunnerProbe, Crashes)
{
    std::abort();
}

TEST(RunnerProbe, Skips)
{
    GTEST_SKIP() << "nothing to do here";
}

TEST(RunnerProbe, Hangs)
{
    for (;;)
        pause();
}
