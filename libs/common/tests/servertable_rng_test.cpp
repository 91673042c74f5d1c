/*
 * Checks what a table does when the random-number library gives no answer, both at its start and
 * at a new round. The fixture puts a failing library into a scratch program folder and reloads the
 * client, which also reaches a table that is already running.
 */
#include "common_fixture_paths.h"
#include "groundwork/random/dynamicrngclient.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/programfolder.h"
#include "servertablefixture.h"

#include <gtest/gtest.h>

using ox3::bridgecalls::rngclient::DynamicRNGClient;

// The operator's random-number library, as the program folder holds it:
// the project's stand-in unless a test installs one that fails.
class ServerTableRngTest : public ServerTableTest {
protected:
    void UseFailingRng()
    {
        // The copy must be in place before the folder is switched, and the reload comes last so
        // that it finds the new library.
        ASSERT_TRUE(m_program.CopyIn(COMMON_FIXTURE_RNG_FAILING, "libbridgecalls.so"));
        platform::SetProgramFolderForTesting(m_program.Path());
        DynamicRNGClient::ReloadForTesting();
    }
    void TearDown() override
    {
        // The table goes down first; the default folder is then restored for later tests.
        ServerTableTest::TearDown();
        platform::SetProgramFolderForTesting("");
        DynamicRNGClient::ReloadForTesting();
    }

    ScratchFolder m_program;
};

TEST_F(ServerTableRngTest, WithoutRandomNumbersATableDoesNotStart)
{
    CreateTableRecord(3);
    UseFailingRng();
    EXPECT_EQ(StartTable(), 0);
    EXPECT_TRUE(m_log.Contains("CServerTableBase::Init: No response from RNG."));
}

TEST_F(ServerTableRngTest, ARoundWithoutRandomNumbersCrashesEveryUser)
{
    CreateTableRecord(3);
    Connect();
    ASSERT_EQ(StartTable(), 1);
    Seat(m_alice, 0);
    Seat(m_bob, 2);
    // Proves that the message checked below comes from the new round, not from the start.
    ASSERT_FALSE(m_log.Contains("No response from RNG."));

    UseFailingRng();
    m_table->BeginNewRound();
    EXPECT_TRUE(m_log.Contains("CServerTableBase::BeginNewRound: No response from RNG."));
    EXPECT_TRUE(m_log.Contains("CServerTableBase::CrashAllUsers in table=12"));
    for (uint32_t user : { m_alice, m_bob })
        EXPECT_TRUE(m_log.Contains("Crashing User: " + std::to_string(user) + " in table=12")) << user;
}
