#pragma once

#include <csignal>

namespace platform {

// Turns SIGTERM and SIGINT into a request that a program's main loop reads,
// so that the program ends through its normal shutdown rather than dying in
// the middle of a frame (or, under SDL, having the signal become a window
// close that asks the user). One object at a time; the handlers it replaced
// are put back when it goes.
class TerminationRequest {
public:
    TerminationRequest();
    ~TerminationRequest();
    TerminationRequest(TerminationRequest const&) = delete;
    TerminationRequest& operator=(TerminationRequest const&) = delete;

    // True once a signal came (and stays true).
    [[nodiscard]] bool Requested() const;
    // The signal that came first, 0 before any.
    [[nodiscard]] int Signal() const;

private:
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
};

} // namespace platform
