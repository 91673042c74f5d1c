#pragma once

#include "platform/window/window.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CWinMsg;

// The registrations of window-message receivers, in registration order.
// Receivers may register, unregister and destroy receivers while a message
// is handed out: removed ones are skipped at once, new ones wait for the next
// message.
class WinMsgRegistry {
public:
    bool Register(CWinMsg* object, uint32_t message);
    void Unregister(CWinMsg* object, uint32_t message);
    void UnregisterAll(CWinMsg* object);

    // Calls every receiver of `message`; false when there was none. `reply`
    // is the first nonzero reply (0 when all replied 0).
    bool Deliver(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t& reply);

    // Live registrations.
    [[nodiscard]] size_t Count() const;

private:
    // The receivers of one message number in registration order; only the
    // order within one number is ever seen, so each message finds its own
    // list instead of walking every registration.
    struct Bucket {
        uint32_t message;
        std::vector<CWinMsg*> receivers; // null once removed during a delivery
    };
    struct Record {
        CWinMsg* object;
        uint32_t message;
    };

    // The system's own message numbers, below WM_USER, find their bucket
    // through a table; the rest by a search.
    static constexpr uint32_t kTabled = 0x400;

    // The bucket of `message`, or null. Inline: every message of the main
    // window asks, and most numbers are tabled.
    Bucket* Find(uint32_t message)
    {
        if (message < kTabled) {
            uint16_t const slot = m_table[message];
            return slot != 0 ? &m_buckets[slot - 1u] : nullptr;
        }
        return FindUntabled(message);
    }
    Bucket* FindUntabled(uint32_t message);
    void Add(Record const& record);
    void DropEmptyBuckets();
    void Reindex();
    void Settle();

    // Sorted by message number. Buckets are added and dropped only outside a
    // delivery, so a walk's bucket stays where it is.
    std::vector<Bucket> m_buckets;
    // Bucket index + 1 by message number, 0 for none.
    std::array<uint16_t, kTabled> m_table {};
    // Registrations made during a delivery, added when it ends.
    std::vector<Record> m_waiting;
    int m_depth { 0 };
    bool m_sweep { false };
};
