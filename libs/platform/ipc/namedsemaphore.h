#pragma once

#include "platform/ipc/refusedobject.h"

#include <cstdint>
#include <semaphore.h>
#include <string>

namespace platform {

// A named semaphore used as an automatic-reset event between two processes
// of one user: "/casino-<uid>-<name>", mode 0600. Signal posts only while the
// count is 0 and a successful take drains it, so any number of signals before
// one take wake the taker once. The name stays until Unlink. Sets errno.
// The name is shared by every local user: what Open finds there is checked
// through the descriptor it opened (this user's own, closed to others, a
// whole semaphore), never by a second look at the name.
class NamedSemaphore {
public:
    NamedSemaphore() = default;
    ~NamedSemaphore() { Close(); }
    NamedSemaphore(NamedSemaphore const&) = delete;
    NamedSemaphore& operator=(NamedSemaphore const&) = delete;

    [[nodiscard]] bool Open(char const* name);
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_semaphore != nullptr; }
    // What the last Open found at the name when it refused it.
    [[nodiscard]] RefusedObject const& Refused() const { return m_refused; }

    void Signal();
    // Takes the signal without waiting; false when there was none.
    [[nodiscard]] bool TryTake();
    // Waits up to `milliseconds` for the signal.
    [[nodiscard]] bool Take(uint32_t milliseconds);
    // Forgets a pending signal.
    void Drain();

    [[nodiscard]] static std::string ObjectName(char const* name);
    static void Unlink(char const* name);

private:
    // Mapped from the semaphore's file; not from sem_open.
    sem_t* m_semaphore { nullptr };
    RefusedObject m_refused;
};

} // namespace platform
