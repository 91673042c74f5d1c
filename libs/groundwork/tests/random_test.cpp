#include "casino_fixture_paths.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/random/dynamicrngclient.h"
#include "groundwork/random/random.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/programfolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ox3::bridgecalls::rngclient::DynamicRNGClient;

// Lays out a program folder holding `library` as the random-number library
// (or none) and makes the client load it anew.
class RandomLibrary : public ::testing::Test {
protected:
    void Install(char const* library)
    {
        if (library) {
            ASSERT_TRUE(m_folder.CopyIn(library, "libbridgecalls.so"));
        }
        // The folder must be set before the reload, and the capture must start before Instance(),
        // because that call does the loading and prints the messages kept in m_loadOutput.
        platform::SetProgramFolderForTesting(m_folder.Path());
        DynamicRNGClient::ReloadForTesting();
        testing::internal::CaptureStdout();
        (void)DynamicRNGClient::Instance();
        m_loadOutput = testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        // Later tests share the client, so drop both this test's folder and whatever was loaded
        // from it.
        platform::SetProgramFolderForTesting("");
        DynamicRNGClient::ReloadForTesting();
    }

    ScratchFolder m_folder;
    std::string m_loadOutput;
};

TEST_F(RandomLibrary, RangeZeroLoadsNothing)
{
    DynamicRNGClient::ReloadForTesting();
    testing::internal::CaptureStdout();
    int ok = 0;
    EXPECT_EQ(xRand(0, &ok, 0), 0u);
    EXPECT_EQ(ok, 1);
    // Loading prints a line whether it succeeds or fails, as the tests below show, so an empty
    // capture proves that no load was tried.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(RandomLibrary, StandInLibraryDrawsWithinRange)
{
    Install(CASINO_BRIDGECALLS);
    EXPECT_NE(m_loadOutput.find("DynamicLibrary::DynamicLibrary: Loaded library '"), std::string::npos) << m_loadOutput;
    EXPECT_EQ(m_loadOutput.find("Unable to find symbol"), std::string::npos) << m_loadOutput;
    int seen[6] {};
    // With even draws each value comes up about 100 times in 600, so an empty slot points to a
    // value the generator cannot reach.
    for (int i = 0; i < 600; ++i) {
        int ok = 0;
        uint32_t const value = xRand(6, &ok, 0);
        ASSERT_LT(value, 6u);
        ASSERT_EQ(ok, 1);
        ++seen[value];
        ASSERT_LT(xRandForFun(6), 6u);
        double const fraction = xRandForFunDouble();
        ASSERT_GE(fraction, 0.0);
        ASSERT_LT(fraction, 1.0);
    }
    for (int count : seen)
        EXPECT_GT(count, 0);
    EXPECT_EQ(xRandForFun(0), 0u);
    uint32_t raw = 0;
    uint32_t other = 0;
    EXPECT_EQ(xRandRaw(raw), 1);
    EXPECT_EQ(xRandRaw(other), 1);
    EXPECT_NE(raw, other);
}

TEST_F(RandomLibrary, WithoutLibraryTheSystemGeneratorStandsIn)
{
    Install(nullptr);
    EXPECT_NE(m_loadOutput.find("DynamicLibrary::LoadLibrary: Failed to load '"), std::string::npos) << m_loadOutput;
    EXPECT_NE(m_loadOutput.find("DynamicRNGClient::DynamicRNGClient: Library 'libbridgecalls.so' not loaded.\n"),
        std::string::npos)
        << m_loadOutput;
    for (int i = 0; i < 300; ++i) {
        int ok = 0;
        ASSERT_LT(xRand(6, &ok, 0), 6u);
        ASSERT_EQ(ok, 1);
        ASSERT_LT(xRandForFun(3), 3u);
        double const fraction = xRandForFunDouble();
        ASSERT_GE(fraction, 0.0);
        ASSERT_LT(fraction, 1.0);
    }
    // A fallback of 0, 1 or 2 only would never give a fraction strictly inside.
    bool inside = false;
    for (int i = 0; i < 50 && !inside; ++i) {
        double const fraction = xRandForFunDouble();
        inside = fraction > 0.0 && fraction < 1.0;
    }
    EXPECT_TRUE(inside);
    EXPECT_EQ(xRandForFun(0), 0u);
}

TEST_F(RandomLibrary, FailureOfTheLibraryIsReported)
{
    Install(CASINO_FIXTURE_RNG_FAILING);
    ox::log::CaptureSink sink;
    // Starts at 1 so that the 0 must come from the call; `raw` starts at 99 below for the same
    // reason.
    int ok = 1;
    EXPECT_EQ(xRand(6, &ok, 0), 0u);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(sink.Contains("xRand: Library reported failure: 6"));
    uint32_t raw = 99;
    EXPECT_EQ(xRandRaw(raw), 0);
    EXPECT_EQ(raw, 0u);
    // The weak exports are used as the library gives them.
    EXPECT_EQ(xRandForFun(), 7u);
    EXPECT_EQ(xRandForFun(10), 9u);
    EXPECT_EQ(xRandForFunDouble(), 0.25);
}

TEST_F(RandomLibrary, LibraryWithOnlyRandom)
{
    Install(CASINO_FIXTURE_RNG_RANDOMONLY);
    for (char const* missing : { "RandomRange", "RandomWeak", "RandomWeakRange", "RandomWeakFloat" })
        EXPECT_NE(m_loadOutput.find(
                      std::string("DynamicRNGClient::DynamicRNGClient: Unable to find symbol '") + missing + "'.\n"),
            std::string::npos)
            << missing;
    uint32_t raw = 0;
    EXPECT_EQ(xRandRaw(raw), 1);
    EXPECT_EQ(raw, 0x12345678u);
    // The others fall back to the system generator.
    bool differs = false;
    // Eight draws are compared because a single one could match the library's constant by chance.
    for (int i = 0; i < 8; ++i)
        differs = differs || xRandForFun() != 0x12345678u;
    EXPECT_TRUE(differs);
    int ok = 0;
    // RandomRange is missing here, so this draw is the fallback's and still reports success.
    EXPECT_LT(xRand(6, &ok, 0), 6u);
    EXPECT_EQ(ok, 1);
}

} // namespace
