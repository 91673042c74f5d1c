/*
 * Keeps the records behind the bot monitor up to date. A report enters the lock, finds or creates
 * the records it names and, for a state change, passes the bot's own fields to Enter, which moves
 * the bot from one state's counters to the other's. Bots point straight at state records, which
 * are not erased while the object lives. The walking methods hand out the same records one by one,
 * while the lookups and thread counters near the end take no lock themselves.
 */
#include "common/stats/botstatistics.h"

namespace {

// Holds the object's lock for a reporting or walking operation; when it
// cannot be entered the operation does nothing.
class Held {
public:
    explicit Held(CCriticalSection& lock)
        : m_lock(lock)
        , m_held(lock.Enter())
    {
    }
    ~Held()
    {
        // Leaves only a lock that was entered, so every early return in the methods below stays
        // balanced.
        if (m_held)
            m_lock.Leave();
    }
    // A copy would leave the same lock a second time.
    Held(Held const&) = delete;
    Held& operator=(Held const&) = delete;
    explicit operator bool() const { return m_held; }

private:
    CCriticalSection& m_lock;
    bool m_held;
};

template<typename Key, typename Record, typename Map> Record* FindOrMake(Map& records, Key const& key, bool& made)
{
    // Indexing the map inserts a null pointer for an unknown key, so a null slot means the record
    // is new. The caller learns this through made and fills in the id or name.
    auto& slot = records[key];
    made = !slot;
    if (made)
        slot = std::make_unique<Record>();
    return slot.get();
}

} // namespace

void BotStatistics::Leave(State* state)
{
    // The length of the stay is not added here but in Enter. RemoveBot calls this directly, so a
    // state's exits can outnumber its timed exits.
    --state->m_current;
    state->m_changed = 1;
    ++state->m_exits;
}

void BotStatistics::Enter(State*& current, State*& previous, State* next, Tick& entered)
{
    // Reporting the same state again counts nothing and lets the clock of the running stay go on.
    if (next == current)
        return;
    previous = current;
    // A bot's first state has no predecessor to leave or to time.
    if (current) {
        Leave(current);
        // The elapsed time must be read before Update restarts the clock below. A bot that moves
        // from state 1 to state 2 after 400 ms adds 400 and one timed exit to state 1, and one
        // entry to state 2.
        current->m_totalTime += entered.Elapsed();
        ++current->m_timedExits;
    }
    current = next;
    ++next->m_current;
    ++next->m_entries;
    next->m_entered = 1;
    next->m_changed = 1;
    ++next->m_entriesSinceReset;
    entered.Update();
}

void BotStatistics::EnterState(int32_t bot, int32_t state)
{
    Held held(m_lock);
    if (!held)
        return;
    Bot* record = LocateBot(bot);
    // A state number not seen before gets its record here and stays without a name until
    // BindStateName is called, so states may be entered before they are named.
    Enter(record->m_currentState, record->m_previousState, LocateState(state), record->m_stateEntered);
}

void BotStatistics::EnterJoinTableState(int32_t bot, int32_t state)
{
    Held held(m_lock);
    if (!held)
        return;
    Bot* record = LocateBot(bot);
    Enter(record->m_currentJoinTableState, record->m_previousJoinTableState, LocateJoinTableState(state),
        record->m_joinTableStateEntered);
}

void BotStatistics::BindBotName(int32_t bot, char const* name)
{
    Held held(m_lock);
    // A null name must stop here, because a std::string cannot be built from null.
    if (!held || !name)
        return;
    LocateBot(bot)->m_name = name;
    ++LocateBotCount(name)->m_bots;
}

void BotStatistics::BindStateName(int32_t state, char const* name, int32_t value)
{
    Held held(m_lock);
    if (!held)
        return;
    // Creates the state or relabels the existing one; its counters are not touched. A null name
    // removes the label.
    State* record = LocateState(state);
    record->m_name = name ? std::optional<std::string>(name) : std::nullopt;
    record->m_value = value;
}

void BotStatistics::BindJoinTableStateName(int32_t state, char const* name, int32_t value)
{
    Held held(m_lock);
    if (!held)
        return;
    State* record = LocateJoinTableState(state);
    record->m_name = name ? std::optional<std::string>(name) : std::nullopt;
    record->m_value = value;
}

void BotStatistics::RemoveBot(int32_t bot)
{
    Held held(m_lock);
    if (!held)
        return;
    auto it = m_bots.records.find(bot);
    if (it == m_bots.records.end())
        return;
    Bot& record = *it->second;
    // A bot that was never named was never counted under a name, so there is no count to lower.
    if (record.m_name)
        DecreaseBotCount(*record.m_name);
    if (record.m_currentJoinTableState)
        Leave(record.m_currentJoinTableState);
    if (record.m_currentState)
        Leave(record.m_currentState);
    // Erased last, because the record and the name passed on above live inside this entry.
    m_bots.records.erase(it);
}

BotStatistics::State* BotStatistics::GetFirstState()
{
    // The lock covers this one step and can be entered again inside the caller's own Lock. Null
    // means the end of the records or a lock that could not be entered.
    Held held(m_lock);
    return held ? m_states.First() : nullptr;
}

BotStatistics::State* BotStatistics::GetNextState()
{
    Held held(m_lock);
    return held ? m_states.Next() : nullptr;
}

BotStatistics::State* BotStatistics::GetFirstJoinTableState()
{
    Held held(m_lock);
    return held ? m_joinTableStates.First() : nullptr;
}

BotStatistics::State* BotStatistics::GetNextJoinTableState()
{
    Held held(m_lock);
    return held ? m_joinTableStates.Next() : nullptr;
}

BotStatistics::Bot* BotStatistics::GetFirstBot()
{
    Held held(m_lock);
    return held ? m_bots.First() : nullptr;
}

BotStatistics::Bot* BotStatistics::GetNextBot()
{
    Held held(m_lock);
    return held ? m_bots.Next() : nullptr;
}

BotStatistics::BotCount* BotStatistics::GetFirstBotCount()
{
    Held held(m_lock);
    return held ? m_botCounts.First() : nullptr;
}

BotStatistics::BotCount* BotStatistics::GetNextBotCount()
{
    Held held(m_lock);
    return held ? m_botCounts.Next() : nullptr;
}

BotStatistics::State* BotStatistics::GetState(int32_t state) const
{
    // Unlike LocateState, this does not create a record, so asking for an unknown number leaves
    // the walk's contents unchanged.
    auto it = m_states.records.find(state);
    return it == m_states.records.end() ? nullptr : it->second.get();
}

BotStatistics::State* BotStatistics::LocateState(int32_t state)
{
    bool made = false;
    State* record = FindOrMake<int32_t, State>(m_states.records, state, made);
    if (made)
        record->m_id = state;
    return record;
}

BotStatistics::State* BotStatistics::LocateJoinTableState(int32_t state)
{
    bool made = false;
    State* record = FindOrMake<int32_t, State>(m_joinTableStates.records, state, made);
    if (made)
        record->m_id = state;
    return record;
}

BotStatistics::Bot* BotStatistics::LocateBot(int32_t bot)
{
    bool made = false;
    Bot* record = FindOrMake<int32_t, Bot>(m_bots.records, bot, made);
    if (made) {
        record->m_id = bot;
        // Counts new bot records, not names: binding a name to a known bot does not move it.
        ++m_botTotal;
    }
    return record;
}

BotStatistics::BotCount* BotStatistics::LocateBotCount(std::string const& name)
{
    bool made = false;
    BotCount* record = FindOrMake<std::string, BotCount>(m_botCounts.records, name, made);
    if (made)
        record->m_name = name;
    return record;
}

void BotStatistics::DecreaseBotCount(std::string const& name)
{
    auto it = m_botCounts.records.find(name);
    if (it == m_botCounts.records.end())
        return;
    // With two bots under a name, the first removal leaves 1 and the second erases the record,
    // together with its thread count.
    if (--it->second->m_bots <= 0)
        m_botCounts.records.erase(it);
    --m_botTotal;
}

void BotStatistics::IncreaseThreadCount(char const* name)
{
    if (!name)
        return;
    // Looks the name up without creating it, so threads are counted only under a name that has a
    // bot bound to it.
    auto it = m_botCounts.records.find(name);
    if (it != m_botCounts.records.end())
        ++it->second->m_threads;
}

void BotStatistics::DecreaseThreadCount(char const* name)
{
    if (!name)
        return;
    auto it = m_botCounts.records.find(name);
    if (it != m_botCounts.records.end())
        --it->second->m_threads;
}
