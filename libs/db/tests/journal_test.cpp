#include "practicedb.h"

#include "platform/machine/bootid.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// A practice database whose machine "starts again" when a test says so:
// whatever its files hold at that moment is what the disk kept.
class Journal : public PracticeDb {
protected:
    void TearDown() override
    {
        platform::SetBootIdForTesting("");
        PracticeDb::TearDown();
    }

    uint64_t JournalSize() const { return std::filesystem::file_size(File("c2user.db.lock")); }

    // The cash a connection made after a restart finds.
    xmoney CashAfterRestart(uint32_t id, char const* boot)
    {
        platform::SetBootIdForTesting(boot);
        CDBConn restarted;
        restarted.Init();
        xmoney cash(-1);
        int32_t result = 0;
        restarted.GetUserCash(id, cash, result);
        return cash;
    }
};

} // namespace

// How much of the last change's journal entry reached the disk: all of it
// or the first bytes alone (-1: all).
class JournalTail : public Journal, public ::testing::WithParamInterface<int> { };

TEST_P(JournalTail, ChangesTheDiskHadNotYetTakenInPlaceComeBackFromTheJournal)
{
    uint32_t const id = Create("player");
    ASSERT_NE(id, 0u);
    std::string const before = Get(File("c2user.db"));
    std::string journal;
    std::string previous;
    for (int i = 0; i < 3; ++i) {
        previous = journal;
        int32_t result = 0;
        ASSERT_EQ(Inc(id, xmoney(1), result), 1);
        journal = Get(File("c2user.db.lock"));
    }
    ASSERT_EQ(Cash(id), xmoney(3));
    int const kept = GetParam();
    if (kept >= 0) {
        // The last entry is where the journal changed past its header page;
        // the disk lost it from `kept` bytes on.
        ASSERT_EQ(journal.size(), previous.size());
        size_t first = 4096;
        while (first < journal.size() && journal[first] == previous[first])
            ++first;
        size_t last = journal.size();
        while (last > first && journal[last - 1] == previous[last - 1])
            --last;
        ASSERT_LT(first + static_cast<size_t>(kept), last);
        std::fstream file(File("c2user.db.lock"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(first) + kept);
        file.write(previous.data() + first + kept, static_cast<std::streamsize>(last - first - kept));
    }
    // The changes in place were lost with the machine.
    Put(File("c2user.db"), before);
    EXPECT_EQ(CashAfterRestart(id, "after the crash"), xmoney(kept >= 0 ? 2 : 3));
}

INSTANTIATE_TEST_SUITE_P(Tails, JournalTail, ::testing::Values(-1, 100, 20, 0));

TEST_F(Journal, AnEmptiedJournalNeverPlaysItsEarlierEntries)
{
    uint32_t const id = Create("busy");
    ASSERT_NE(id, 0u);
    // Enough changes to empty the journal once, the last ones in a new round
    // that sits over the start of the old one.
    constexpr int kChanges = 300;
    for (int i = 0; i < kChanges; ++i) {
        int32_t result = 0;
        ASSERT_EQ(Inc(id, xmoney(1), result), 1);
    }
    EXPECT_LT(JournalSize(), 600u << 10);
    EXPECT_EQ(CashAfterRestart(id, "later"), xmoney(kChanges));
}

TEST_F(Journal, AFileRestoredAfterANormalEndIsNotOverwrittenFromTheJournal)
{
    uint32_t const id = Create("restorer");
    ASSERT_NE(id, 0u);
    std::string const backup = Get(File("c2user.db"));
    {
        CDBConn session;
        session.Init();
        int32_t result = 0;
        ASSERT_EQ(session.IncUserCash(id, 0, 0, xmoney(9), 0, result, nullptr, nullptr, nullptr, "", false, false), 1);
    }
    Put(File("c2user.db"), backup);
    EXPECT_EQ(CashAfterRestart(id, "next day"), xmoney(0));
}

TEST_F(Journal, RawRecordsAndDeletionsComeBackFromTheJournal)
{
    int32_t result = 0;
    std::string const payload(300, 'r');
    ASSERT_EQ(m_db.WriteRaw(4, 0, "t", 1, payload.data(), 300, result), 1);
    ASSERT_EQ(m_db.WriteRaw(4, 0, "t", 2, payload.data(), 300, result), 1);
    std::string const written = Get(File("c2dbraw.db"));
    ASSERT_EQ(m_db.DeleteRaw(4, "t", result), 1);
    ASSERT_EQ(m_db.WriteRaw(4, 0, "u", 3, payload.data(), 300, result), 1);
    // The disk kept the file as it was before the deletion, and nothing of
    // the record written after it.
    Put(File("c2dbraw.db"), written);

    platform::SetBootIdForTesting("after the crash");
    CDBConn restarted;
    struct Case {
        char const* type;
        uint32_t key;
        bool live;
    } const cases[] = { { "t", 1, false }, { "t", 2, false }, { "u", 3, true } };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        uint8_t* data = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(restarted.ReadRaw(4, c.type, c.key, data, size, result), c.live ? 1 : 0);
        EXPECT_EQ(size, c.live ? 300u : 0u);
        delete[] data;
    }
    EXPECT_EQ(Get(File("c2dbraw.db")).size(), 3 * (40 + 300u));
}
