#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMsgSys;

// The internal-message registrations, in descending priority. Safe to change
// from inside a send: removed entries are skipped, new ones wait for the next
// send.
class MsgSysRegistry {
public:
    void Register(CMsgSys* receiver, uint32_t msg, int32_t priority);
    void UnregisterAll(CMsgSys* receiver);
    // False when nobody is registered for `msg`.
    bool Send(uint32_t msg, int32_t a, int32_t b);
    [[nodiscard]] size_t Count() const;

private:
    struct Entry {
        CMsgSys* receiver; // null once removed during a send
        uint32_t msg;
        int32_t priority;
    };

    void Insert(Entry const& entry);
    void Settle();

    std::vector<Entry> m_entries;
    std::vector<Entry> m_waiting;
    int m_depth { 0 };
    bool m_sweep { false };
};
