#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/sync/criticalsection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Live statistics of automated players (bots) for a monitor: the state each
// bot is in, how many bots are in each state and how long they stayed, the
// same for the independent join-table states, and how many bots and threads
// run under each bot name.
//
// The one shared object of the game framework: bot threads report, a monitor
// thread walks the records. The reporting and walking operations marked
// "locked" enter the object's re-entrant lock themselves; the others expect
// the caller to hold Lock. A monitor holds Lock around a whole walk, so that
// no record is removed under it. Records live until destruction, except bots
// (RemoveBot) and bot counts (when their bots reach 0). Not copyable.
class BotStatistics {
public:
    struct State {
        std::optional<std::string> m_name;
        int32_t m_id { 0 };
        int32_t m_current { 0 }; // bots in the state now
        int32_t m_entries { 0 };
        int32_t m_changed { 0 }; // set on every entry and exit; the monitor resets it
        int32_t m_entriesSinceReset { 0 }; // the monitor resets it
        int32_t m_exits { 0 };
        int32_t m_entered { 0 }; // set on every entry; the monitor resets it
        uint32_t m_totalTime { 0 }; // ms that bots stayed before entering another state
        int32_t m_reserved { 0 };
        int32_t m_timedExits { 0 }; // stays added to the total time
        int32_t m_value { 0 };
    };

    struct Bot {
        std::optional<std::string> m_name;
        int32_t m_id { 0 };
        State* m_currentState { nullptr };
        State* m_previousState { nullptr };
        State* m_currentJoinTableState { nullptr };
        State* m_previousJoinTableState { nullptr };
        Tick m_stateEntered { true };
        Tick m_joinTableStateEntered { true };
    };

    struct BotCount {
        std::string m_name;
        int32_t m_bots { 0 }; // bindings of the name
        int32_t m_threads { 0 };
    };

    BotStatistics() = default;
    BotStatistics(BotStatistics const&) = delete;
    BotStatistics& operator=(BotStatistics const&) = delete;

    int Lock() { return m_lock.Enter() ? 1 : 0; }
    int Unlock() { return m_lock.Leave() ? 1 : 0; }

    // ---- reporting (locked) ----

    void EnterState(int32_t bot, int32_t state);
    void EnterJoinTableState(int32_t bot, int32_t state);
    void BindBotName(int32_t bot, char const* name);
    void BindStateName(int32_t state, char const* name, int32_t value);
    void BindJoinTableStateName(int32_t state, char const* name, int32_t value);
    // Leaves the bot's states without adding its stay; unknown ids change nothing.
    void RemoveBot(int32_t bot);

    // ---- monitoring (locked): records in key order, null at the end ----

    State* GetFirstState();
    State* GetNextState();
    State* GetFirstJoinTableState();
    State* GetNextJoinTableState();
    Bot* GetFirstBot();
    Bot* GetNextBot();
    BotCount* GetFirstBotCount();
    BotCount* GetNextBotCount();

    // ---- under the caller's lock ----

    [[nodiscard]] State* GetState(int32_t state) const;
    State* LocateState(int32_t state);
    void IncreaseThreadCount(char const* name);
    void DecreaseThreadCount(char const* name);
    // +1 for every bot record made, -1 for every removal of a named bot.
    [[nodiscard]] int32_t GetBotTotal() const { return m_botTotal; }

private:
    // A map walked by first and next; the cursor is the last key handed out,
    // so that a record removed meanwhile cannot leave it dangling.
    template<typename Key, typename Record> struct Walk {
        std::map<Key, std::unique_ptr<Record>> records;
        std::optional<Key> cursor;

        Record* First()
        {
            if (records.empty()) {
                cursor.reset();
                return nullptr;
            }
            cursor = records.begin()->first;
            return records.begin()->second.get();
        }
        Record* Next()
        {
            if (!cursor)
                return nullptr;
            auto it = records.upper_bound(*cursor);
            if (it == records.end()) {
                cursor.reset();
                return nullptr;
            }
            cursor = it->first;
            return it->second.get();
        }
    };

    Bot* LocateBot(int32_t bot);
    State* LocateJoinTableState(int32_t state);
    BotCount* LocateBotCount(std::string const& name);
    void DecreaseBotCount(std::string const& name);
    static void Enter(State*& current, State*& previous, State* next, Tick& entered);
    static void Leave(State* state);

    int32_t m_botTotal { 0 };
    Walk<int32_t, Bot> m_bots;
    Walk<std::string, BotCount> m_botCounts;
    Walk<int32_t, State> m_states;
    Walk<int32_t, State> m_joinTableStates;
    CCriticalSection m_lock;
};
