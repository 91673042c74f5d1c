#pragma once

#include "platform/window.h"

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
    struct Record {
        CWinMsg* object; // null once removed during a delivery
        uint32_t message;
    };

    void Settle();

    std::vector<Record> m_records;
    // Registrations made during a delivery, appended when it ends.
    std::vector<Record> m_waiting;
    int m_depth { 0 };
    bool m_sweep { false };
};
