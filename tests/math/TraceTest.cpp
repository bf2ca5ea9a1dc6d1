/*
 * Tests the table of debug flags, the stream that trace messages go to, and the program's random
 * generator. Flags, log stream and generator are shared by the whole program, so each test puts
 * them into a known state before it relies on them.
 */
#include "math/Trace.h"
#include "math/Random.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

TEST(TraceTest, FlagTableNamesEveryFlagOnce)
{
    EXPECT_EQ(debugFlagCount, 25);
    // Sets drop duplicates, so 25 entries in each mean that no name and no flag occurs twice in
    // the table.
    std::set<std::string> names;
    std::set<bool*> flags;
    for (int i = 0; i < debugFlagCount; ++i) {
        names.insert(debugFlagTable[i].name);
        flags.insert(debugFlagTable[i].flag);
    }
    EXPECT_EQ(names.size(), 25u);
    EXPECT_EQ(flags.size(), 25u);
    EXPECT_STREQ(debugFlagTable[0].name, "unspecifiedDebug");
    EXPECT_EQ(debugFlagTable[0].flag, &unspecifiedDebug);
    EXPECT_STREQ(debugFlagTable[24].name, "componentsBrowserDebug");
    // Fixed positions pin the order of the table, not only its contents.
    EXPECT_EQ(debugFlagTable[16].flag, &numberFirewallDebug);

    windowingDebug = true;
    meshingDebug = true;
    clearDebugFlags();
    for (int i = 0; i < debugFlagCount; ++i)
        EXPECT_FALSE(*debugFlagTable[i].flag) << debugFlagTable[i].name;
}

TEST(TraceTest, LogStreamCanBeRedirected)
{
    EXPECT_EQ(&logStream(), &std::cerr);
    std::ostringstream log;
    setLogStream(&log);
    writeTrace("ThreeDEntity::idItemCommon", "out of memory!");
    EXPECT_EQ(log.str(), "ThreeDEntity::idItemCommon ==> out of memory!\n");
    // Null brings back std::cerr. This has to happen before log goes out of scope, as the stream
    // is held by address.
    setLogStream(nullptr);
    EXPECT_EQ(&logStream(), &std::cerr);
}

TEST(RandomTest, RangeAndRepeatableSequence)
{
    orvSrand(1234);
    int first[8];
    for (int& v : first)
        v = orvRand();
    orvSrand(1234);
    for (int v : first)
        EXPECT_EQ(orvRand(), v);

    orvSrand(1);
    // The sequence does not depend on the C library: these are the numbers the
    // fixed generator gives after seed 1.
    EXPECT_EQ(orvRand(), 16838);
    EXPECT_EQ(orvRand(), 5758);
    EXPECT_EQ(orvRand(), 10113);

    int lo = ORV_RAND_MAX, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        const int v = orvRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, ORV_RAND_MAX);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Both ends of the range must turn up; the sequence is fixed by the seed above, so this does
    // not depend on luck.
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, ORV_RAND_MAX);
}
