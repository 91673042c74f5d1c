/*
 * Keeps receivers sorted by priority and calls those registered for a message, while letting
 * handlers change the registrations. During a send the entry list neither grows nor shrinks:
 * removals only null the receiver, and additions collect in a second list. When the outermost send
 * ends, Settle applies both.
 */
#include "groundwork/gui/msgsysregistry.h"

#include "groundwork/gui/msgsys.h"

#include <algorithm>

namespace {

template<typename Entries> bool Holds(Entries const& entries, CMsgSys const* receiver, uint32_t msg, int32_t priority)
{
    return std::any_of(entries.begin(), entries.end(), [&](auto const& entry) {
        return entry.receiver == receiver && entry.msg == msg && entry.priority == priority;
    });
}

} // namespace

void MsgSysRegistry::Register(CMsgSys* receiver, uint32_t msg, int32_t priority)
{
    // The waiting list is searched too, or registering twice within one send would yield two
    // entries.
    if (Holds(m_entries, receiver, msg, priority) || Holds(m_waiting, receiver, msg, priority))
        return;
    Entry const entry { receiver, msg, priority };
    if (m_depth > 0)
        m_waiting.push_back(entry);
    else
        Insert(entry);
}

void MsgSysRegistry::Insert(Entry const& entry)
{
    // Stops at the first lower priority, so equals keep their order: with 5, 3, 3, 1 a new 3 goes
    // just before the 1.
    auto const lower = std::find_if(
        m_entries.begin(), m_entries.end(), [&](Entry const& other) { return other.priority < entry.priority; });
    m_entries.insert(lower, entry);
}

void MsgSysRegistry::UnregisterAll(CMsgSys* receiver)
{
    auto const matches = [receiver](Entry const& entry) { return entry.receiver == receiver; };
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), matches), m_waiting.end());
    if (m_depth == 0) {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), matches), m_entries.end());
        return;
    }
    // Erasing here would shift entries under the index of a running Send and make it skip a
    // receiver.
    for (Entry& entry : m_entries)
        if (matches(entry)) {
            entry.receiver = nullptr;
            m_sweep = true;
        }
}

bool MsgSysRegistry::Send(uint32_t msg, int32_t a, int32_t b)
{
    bool called = false;
    ++m_depth;
    size_t const count = m_entries.size();
    for (size_t i = 0; i < count; ++i) {
        Entry const entry = m_entries[i];
        if (!entry.receiver || entry.msg != msg)
            continue;
        called = true;
        entry.receiver->MsgHandler(msg, a, b);
    }
    // Handlers may send again, so only the outermost send, back at depth 0, may move entries.
    if (--m_depth == 0)
        Settle();
    return called;
}

size_t MsgSysRegistry::Count() const
{
    return static_cast<size_t>(std::count_if(m_entries.begin(), m_entries.end(), [](Entry const& entry) {
        return entry.receiver != nullptr;
    })) + m_waiting.size();
}

void MsgSysRegistry::Settle()
{
    if (m_sweep) {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                            [](Entry const& entry) { return entry.receiver == nullptr; }),
            m_entries.end());
        m_sweep = false;
    }
    std::vector<Entry> waiting;
    waiting.swap(m_waiting);
    for (Entry const& entry : waiting)
        Insert(entry);
}
