#pragma once

#include <cstdint>
#include <semaphore.h>
#include <string>

namespace platform {

// A named semaphore used as an automatic-reset event between two processes
// of one user: "/casino-<uid>-<name>", mode 0600. Signal posts only while the
// count is 0 and a successful take drains it, so any number of signals before
// one take wake the taker once. The name stays until Unlink. Sets errno.
class NamedSemaphore {
public:
    NamedSemaphore() = default;
    ~NamedSemaphore() { Close(); }
    NamedSemaphore(NamedSemaphore const&) = delete;
    NamedSemaphore& operator=(NamedSemaphore const&) = delete;

    [[nodiscard]] bool Open(char const* name);
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_semaphore != nullptr; }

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
    sem_t* m_semaphore { nullptr };
};

} // namespace platform
