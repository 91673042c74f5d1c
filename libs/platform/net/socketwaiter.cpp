/*
 * Waits for several sockets at once with poll and reports what each is ready for. A round is
 * Clear, one Add per socket, Wait, then Events with the index that Add returned. The set survives
 * a Wait, so it can be waited on again unchanged.
 */
#include "platform/net/socketwaiter.h"

#include <cerrno>
#include <poll.h>
#include <vector>

namespace platform {

// Three parallel arrays: the same index means the same socket in each, so they must grow and be
// cleared together.
struct SocketWaiter::Entries {
    std::vector<pollfd> polls;
    std::vector<uint8_t> connecting;
    std::vector<uint8_t> events;
};

SocketWaiter::SocketWaiter()
    : m_entries(std::make_unique<Entries>())
{
}

SocketWaiter::~SocketWaiter() = default;

void SocketWaiter::Clear()
{
    m_entries->polls.clear();
    m_entries->connecting.clear();
    m_entries->events.clear();
}

uint32_t SocketWaiter::Add(SocketHandle socket, bool read, bool write, bool connecting)
{
    short wanted = 0;
    if (read)
        wanted |= POLLIN;
    // The end of a connect shows as writability, so a connecting socket is watched for it even
    // when `write` is false.
    if (write || connecting)
        wanted |= POLLOUT;
    m_entries->polls.push_back(pollfd { socket, wanted, 0 });
    m_entries->connecting.push_back(connecting ? 1 : 0);
    m_entries->events.push_back(0);
    return static_cast<uint32_t>(m_entries->polls.size() - 1);
}

uint32_t SocketWaiter::Size() const { return static_cast<uint32_t>(m_entries->polls.size()); }

int SocketWaiter::Wait(uint32_t milliseconds)
{
    auto& polls = m_entries->polls;
    // Without the cap, 0xFFFFFFFF would turn into -1, which poll takes as waiting without limit.
    int const timeout = milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(milliseconds);
    // Cleared before polling, so a timeout or failure leaves no events from an earlier round.
    for (auto& event : m_entries->events)
        event = 0;
    int const ready = ::poll(polls.data(), polls.size(), timeout);
    if (ready < 0) {
        SetLastSocketError(SocketErrorFromErrno(errno));
        return -1;
    }
    int hits = 0;
    for (size_t i = 0; i < polls.size() && ready > 0; ++i) {
        short const got = polls[i].revents;
        if (got == 0)
            continue;
        // poll reports these conditions even when they were not asked for.
        bool const broken = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        uint8_t events = 0;
        if (m_entries->connecting[i]) {
            // The end of a connect shows as writable or as an error; which one
            // it was only the socket's pending error tells.
            if ((got & POLLOUT) || broken)
                events |= SocketConnectResult(polls[i].fd) == 0 && !(got & POLLNVAL) ? Writable : Failed;
        } else {
            // A broken socket counts as ready, so the next receive or send
            // meets the error itself.
            if ((polls[i].events & POLLIN) && ((got & POLLIN) || broken))
                events |= Readable;
            if ((polls[i].events & POLLOUT) && ((got & POLLOUT) || broken))
                events |= Writable;
        }
        m_entries->events[i] = events;
        // Counts sockets with something to report. This can be less than `ready`, as when a socket
        // added for neither reading nor writing breaks.
        if (events)
            ++hits;
    }
    return hits;
}

// An index outside the set gives 0, the same as a socket with no events.
uint8_t SocketWaiter::Events(uint32_t index) const
{
    return index < m_entries->events.size() ? m_entries->events[index] : 0;
}

} // namespace platform
