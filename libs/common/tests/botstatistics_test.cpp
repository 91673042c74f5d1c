/*
 * Checks the bookkeeping of BotStatistics: entries, exits and stays per state, bots and threads
 * per name, and the order of the walks. The first two tests use one thread and exact numbers. The
 * last lets eight threads report at once while a monitor compares totals under the lock, then
 * checks the totals again when all threads have ended. A walk's position is kept in the statistics
 * object rather than by the caller, so a walk beside other threads needs Lock around all of it.
 */
#include "common/stats/botstatistics.h"

#include "groundwork/testing/hostglobals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(BotStatistics, StatesCountEntriesExitsAndStays)
{
    FakeClock clock;
    // With the clock frozen, time moves only through Advance, so the stay in state 10 is exactly
    // 500.
    clock.Freeze();
    BotStatistics statistics;
    statistics.EnterState(1, 10);
    clock.Advance(500);
    statistics.EnterState(1, 20);
    statistics.EnterState(1, 20); // no change

    // These pointers are read again after later changes, so a state's record must keep its address
    // and be updated in place.
    BotStatistics::State const* ten = statistics.GetState(10);
    BotStatistics::State const* twenty = statistics.GetState(20);
    ASSERT_NE(ten, nullptr);
    ASSERT_NE(twenty, nullptr);
    EXPECT_EQ(ten->m_current, 0);
    EXPECT_EQ(ten->m_entries, 1);
    EXPECT_EQ(ten->m_exits, 1);
    EXPECT_EQ(ten->m_totalTime, 500u);
    EXPECT_EQ(ten->m_timedExits, 1);
    EXPECT_EQ(twenty->m_current, 1);
    EXPECT_EQ(twenty->m_entries, 1);
    EXPECT_EQ(twenty->m_entriesSinceReset, 1);
    EXPECT_EQ(twenty->m_exits, 0);

    // The join-table states are a machine of their own.
    statistics.EnterJoinTableState(1, 10);
    // The number 10 now exists in both machines; the entry into the join-table state must not show
    // up in the ordinary one.
    EXPECT_EQ(statistics.GetState(10)->m_current, 0);
    BotStatistics::State const* join = statistics.GetFirstJoinTableState();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->m_id, 10);
    EXPECT_EQ(join->m_current, 1);

    // Removal leaves both states without adding a stay.
    clock.Advance(1000);
    statistics.RemoveBot(1);
    EXPECT_EQ(twenty->m_current, 0);
    EXPECT_EQ(twenty->m_exits, 1);
    // A stay cut short by removal counts as an exit but not as a timed one, so the two counters
    // may differ.
    EXPECT_EQ(twenty->m_timedExits, 0);
    EXPECT_EQ(join->m_current, 0);
    EXPECT_EQ(statistics.GetFirstBot(), nullptr);
}

TEST(BotStatistics, NamesCountBotsAndThreads)
{
    BotStatistics statistics;
    statistics.BindBotName(1, "Robin");
    statistics.BindBotName(2, "Robin");
    statistics.BindBotName(3, "Alder");
    statistics.BindStateName(5, "Seated", 42);
    EXPECT_EQ(statistics.GetBotTotal(), 3);
    statistics.Lock();
    statistics.IncreaseThreadCount("Robin");
    // A thread for an unknown name must not create an entry: the walk below finds Alder and Robin
    // only.
    statistics.IncreaseThreadCount("nobody");
    statistics.Unlock();

    BotStatistics::BotCount const* count = statistics.GetFirstBotCount();
    ASSERT_NE(count, nullptr);
    // The walk goes by name, not by order of binding: Alder was bound last and comes first.
    EXPECT_EQ(count->m_name, "Alder");
    count = statistics.GetNextBotCount();
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->m_name, "Robin");
    EXPECT_EQ(count->m_bots, 2);
    EXPECT_EQ(count->m_threads, 1);
    EXPECT_EQ(statistics.GetNextBotCount(), nullptr);
    // Asking again past the end must keep giving null rather than start over.
    EXPECT_EQ(statistics.GetNextBotCount(), nullptr);
    EXPECT_EQ(*statistics.GetState(5)->m_name, "Seated");
    EXPECT_EQ(statistics.GetState(5)->m_value, 42);

    statistics.RemoveBot(1);
    statistics.RemoveBot(2);
    statistics.RemoveBot(99); // unknown: nothing
    EXPECT_EQ(statistics.GetBotTotal(), 1);
    // Robin's entry disappears with its last bot, although a thread had been counted for it.
    EXPECT_EQ(statistics.GetFirstBotCount()->m_name, "Alder");
    EXPECT_EQ(statistics.GetNextBotCount(), nullptr);

    // Bots in id order; after the last, null.
    statistics.EnterState(9, 1);
    // Bot 9 was never given a name; entering a state is enough to make it known.
    EXPECT_EQ(statistics.GetFirstBot()->m_id, 3);
    EXPECT_EQ(statistics.GetNextBot()->m_id, 9);
    EXPECT_EQ(statistics.GetNextBot(), nullptr);
}

TEST(BotStatistics, ThreadsReportWhileAMonitorWalks)
{
    constexpr int kThreads = 8;
    constexpr int kChanges = 100000;
    constexpr int kBotsPerThread = 16;
    constexpr int kStates = 12;
    BotStatistics statistics;
    std::atomic<bool> done { false };
    std::atomic<int> walks { 0 };

    std::thread monitor([&] {
        while (!done.load()) {
            statistics.Lock();
            int32_t inStates = 0;
            for (auto* state = statistics.GetFirstState(); state; state = statistics.GetNextState())
                inStates += state->m_current;
            int32_t bots = 0;
            for (auto* bot = statistics.GetFirstBot(); bot; bot = statistics.GetNextBot())
                bots += bot->m_currentState ? 1 : 0;
            // Holds only if a change of state is one step under the lock. If a bot had left its
            // old state but not yet entered the new one, the two sums would differ.
            EXPECT_EQ(inStates, bots);
            statistics.Unlock();
            ++walks;
        }
    });
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t) {
        reporters.emplace_back([&, t] {
            // The seed is the thread's number, so each thread repeats its own sequence on every
            // run; only the interleaving varies.
            std::mt19937 random(static_cast<uint32_t>(t));
            std::string const name = "bot" + std::to_string(t % 3);
            for (int i = 0; i < kBotsPerThread; ++i)
                statistics.BindBotName(t * 100 + i, name.c_str());
            for (int i = 0; i < kChanges; ++i) {
                // Thread 2 uses bots 200 to 215, so no two threads touch the same bot, while all
                // of them compete for the same 12 states and three names.
                int32_t const bot = t * 100 + static_cast<int32_t>(random() % kBotsPerThread);
                int32_t const state = static_cast<int32_t>(random() % kStates);
                if (random() % 2)
                    statistics.EnterState(bot, state);
                else
                    statistics.EnterJoinTableState(bot, state);
            }
            for (int i = 0; i < kBotsPerThread / 2; ++i)
                statistics.RemoveBot(t * 100 + i);
        });
    }
    for (auto& reporter : reporters)
        reporter.join();
    // Set only after the reporters are joined, so the monitor keeps walking for as long as they
    // change anything.
    done = true;
    monitor.join();
    EXPECT_GT(walks.load(), 0);

    int32_t inStates = 0;
    // No lock is needed from here on, as the other threads have ended.
    for (auto* state = statistics.GetFirstState(); state; state = statistics.GetNextState()) {
        EXPECT_EQ(state->m_entries - state->m_exits, state->m_current);
        EXPECT_GE(state->m_current, 0);
        inStates += state->m_current;
    }
    int32_t bots = 0;
    int32_t withState = 0;
    for (auto* bot = statistics.GetFirstBot(); bot; bot = statistics.GetNextBot()) {
        ++bots;
        withState += bot->m_currentState ? 1 : 0;
    }
    EXPECT_EQ(inStates, withState);
    // Each thread removed 8 of its 16 bots, which leaves 64.
    EXPECT_EQ(bots, kThreads * kBotsPerThread / 2);
    EXPECT_EQ(statistics.GetBotTotal(), bots);
    int32_t named = 0;
    // The names must add up to the same 64: 24 for bot0 from threads 0, 3 and 6, 24 for bot1 and
    // 16 for bot2.
    for (auto* count = statistics.GetFirstBotCount(); count; count = statistics.GetNextBotCount())
        named += count->m_bots;
    EXPECT_EQ(named, bots);
}

} // namespace
