#pragma once

#include "platform/net/socket.h"

#include <cstdint>
#include <memory>

namespace platform {

// Waits for many sockets at once (any descriptor number). Entries are added
// for one wait and kept until Clear, so a caller reuses one waiter.
class SocketWaiter {
public:
    enum Event : uint8_t { Readable = 1, Writable = 2, Failed = 4 };

    SocketWaiter();
    ~SocketWaiter();
    SocketWaiter(SocketWaiter const&) = delete;
    SocketWaiter& operator=(SocketWaiter const&) = delete;

    void Clear();
    // Adds a socket and returns its index. A connecting socket is watched for
    // the end of its connect: Writable when it connected, Failed when not.
    uint32_t Add(SocketHandle socket, bool read, bool write, bool connecting);
    [[nodiscard]] uint32_t Size() const;

    // Waits up to `milliseconds` for an event on any entry; the number of
    // entries with events, 0 on time-out, -1 with the error recorded.
    int Wait(uint32_t milliseconds);
    // The events of entry `index` after the last Wait (a mask of Event).
    [[nodiscard]] uint8_t Events(uint32_t index) const;

private:
    struct Entries;
    std::unique_ptr<Entries> m_entries;
};

} // namespace platform
