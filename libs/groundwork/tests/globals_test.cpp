/*
 * Checks the process-wide globals and the per-thread blocks through their whole life, from the
 * fallbacks used before a host creates them to their release. The fixture sets up the process
 * first and then the calling thread, and tears down in reverse. The tests in between cover the
 * limits on names and flag indexes, the separation of threads and who deletes a stored value.
 */
#include "groundwork/core/globals.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// Creates and releases the globals the way a host program does.
class GlobalsTest : public ::testing::Test {
protected:
    // The structures must exist before xCreateGlobals fills them, and the global thread data
    // before the block of this thread.
    void SetUp() override
    {
        glb = new SGlobals;
        sglb = new SSysGlobals;
        ASSERT_EQ(xCreateGlobals(), 1);
        ASSERT_EQ(xThreadLocalData_GlobalInit(), 1);
        ASSERT_EQ(xThreadLocalData_LocalInit(), 1);
    }
    void TearDown() override
    {
        xThreadLocalData_LocalExit();
        xThreadLocalData_GlobalExit();
        xFreeGlobals();
        delete glb;
        delete sglb;
        // The pointers are cleared because the test without a host expects them to be null,
        // whatever ran before it.
        glb = nullptr;
        sglb = nullptr;
    }
};

// Counts destructor calls in the test's own variable, which outlives the value.
struct CountedValue : ThreadLocalData::ValueBase {
    explicit CountedValue(int& deaths)
        : deaths(deaths)
    {
    }
    ~CountedValue() override { ++deaths; }
    int& deaths;
};

} // namespace

TEST(GlobalsWithoutHost, AccessorsFallBack)
{
    ASSERT_EQ(glb, nullptr);
    EXPECT_STREQ(GetApplicationName(), "Noname");
    EXPECT_EQ(GlobalVar_IsTrue(1), 0);
    EXPECT_EQ(GlobalVar_IsFalse(1), 0);
    EXPECT_EQ(xThreadLocalData_Get(), nullptr);
    EXPECT_EQ(xGetDebugLevel(0), 1);
}

TEST_F(GlobalsTest, ApplicationNameKeeps159Characters)
{
    SetApplicationName(std::string(200, 'a').c_str());
    EXPECT_EQ(std::string(GetApplicationName()), std::string(159, 'a'));
}

TEST_F(GlobalsTest, FlagIndexesOutsideOneTo4095AreIgnored)
{
    GlobalVar_SetTrue(0);
    GlobalVar_SetTrue(4096);
    EXPECT_EQ(glb->flags[0], 0);
    // An index out of range is neither true nor false: both questions answer 0.
    EXPECT_EQ(GlobalVar_IsTrue(4096), 0);
    EXPECT_EQ(GlobalVar_IsFalse(4096), 0);
    GlobalVar_SetTrue(4095);
    EXPECT_EQ(GlobalVar_IsTrue(4095), 1);
    GlobalVar_SetFalse(4095);
    EXPECT_EQ(GlobalVar_IsFalse(4095), 1);
}

TEST_F(GlobalsTest, ThreadBlocksArePerThreadAndCreatedOnce)
{
    SThreadGlobals* mine = xThreadLocalData_Get();
    ASSERT_NE(mine, nullptr);
    // A repeated init returns 0 and leaves the existing block in place.
    EXPECT_EQ(xThreadLocalData_GlobalInit(), 0);
    EXPECT_EQ(xThreadLocalData_LocalInit(), 0);
    EXPECT_EQ(xThreadLocalData_Get(), mine);

    SThreadGlobals* before = mine;
    SThreadGlobals* during = mine;
    // The new thread starts without a block, and its init and exit leave the one of the main
    // thread alone.
    std::thread([&] {
        before = xThreadLocalData_Get();
        EXPECT_EQ(xThreadLocalData_LocalInit(), 1);
        during = xThreadLocalData_Get();
        EXPECT_EQ(xThreadLocalData_LocalExit(), 1);
        EXPECT_EQ(xThreadLocalData_LocalExit(), 0);
    }).join();
    EXPECT_EQ(before, nullptr);
    EXPECT_NE(during, nullptr);
    EXPECT_NE(during, mine);
}

TEST_F(GlobalsTest, ThreadLocalValuesFollowTheirOwnershipRules)
{
    int deaths = 0;
    int key = 0;
    ThreadLocalData& data = xThreadLocalData_Get()->threadLocalData;
    auto* first = new CountedValue(deaths);
    data.SetValue(&key, first);
    EXPECT_EQ(data.GetValue(&key), first);

    // Replacing keeps the earlier value alive: its owner still holds it.
    auto* second = new CountedValue(deaths);
    data.SetValue(&key, second);
    EXPECT_EQ(deaths, 0);
    delete first;
    EXPECT_EQ(deaths, 1);

    // Storing null deletes the current value, unlike replacing it, so the count goes from 1 to 2.
    data.SetValue(&key, nullptr);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(data.GetValue(&key), nullptr);

    data.SetValue(&key, new CountedValue(deaths));
    // Leaving the thread deletes what is still stored, which brings the count to 3.
    EXPECT_EQ(xThreadLocalData_LocalExit(), 1);
    EXPECT_EQ(deaths, 3);
    // TearDown ends the thread data once more, so the block is made again.
    EXPECT_EQ(xThreadLocalData_LocalInit(), 1);
}

TEST_F(GlobalsTest, OwnFileNameIsCopiedAndFreeGlobalsIsRepeatable)
{
    EXPECT_STREQ(GetOwnFilename(), "NoName");
    std::string name = "setupdesk";
    SetOwnFilename(name.c_str());
    // Changing the source afterwards shows that the name was copied and not just pointed to.
    name[0] = 'X';
    EXPECT_STREQ(GetOwnFilename(), "setupdesk");
    EXPECT_EQ(xFreeGlobals(), 1);
    EXPECT_EQ(xFreeGlobals(), 1);
    EXPECT_EQ(glb->ownFileName, nullptr);
}
