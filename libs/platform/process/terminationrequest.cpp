/*
 * Records the first SIGTERM or SIGINT in a process-wide atomic for the program to poll, while an
 * object holds the handlers in place.
 */
#include "platform/process/terminationrequest.h"

#include <atomic>

namespace platform {

namespace {

    // Written by the handler, so a lock-free atomic and nothing else.
    std::atomic<int> s_signal { 0 };
    static_assert(std::atomic<int>::is_always_lock_free);

    void OnSignal(int signal)
    {
        // Only zero is replaced: after SIGTERM, a later SIGINT leaves SIGTERM recorded.
        int expected = 0;
        s_signal.compare_exchange_strong(expected, signal);
    }

} // namespace

TerminationRequest::TerminationRequest()
{
    // Reset before the handlers are set, so a signal arriving during construction is not wiped
    // out.
    s_signal = 0;
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, &m_previousTerm);
    ::sigaction(SIGINT, &action, &m_previousInt);
}

TerminationRequest::~TerminationRequest()
{
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGINT, &m_previousInt, nullptr);
}

bool TerminationRequest::Requested() const { return s_signal != 0; }

int TerminationRequest::Signal() const { return s_signal; }

} // namespace platform
