#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "timer/alarm/timer.h"
#include "wirelink/socket/socketticker.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Every coordinator message delivered while it lives, as "Name arg arg".
class MessageRecorder {
public:
    MessageRecorder() { m_hookup.Sniff(&MessageRecorder::Record); }

    std::vector<std::string> const& Messages() const { return m_messages; }
    bool Has(std::string const& text) const
    {
        return std::find(m_messages.begin(), m_messages.end(), text) != m_messages.end();
    }
    size_t Count(std::string const& prefix) const
    {
        return static_cast<size_t>(std::count_if(m_messages.begin(), m_messages.end(),
            [&prefix](std::string const& message) { return message.rfind(prefix, 0) == 0; }));
    }
    void Clear() { m_messages.clear(); }

private:
    void Record(msgcoord::Message const& message) { m_messages.push_back(message.ToString()); }

    std::vector<std::string> m_messages;
    msgcoord::SubscriptionHookup<MessageRecorder> m_hookup { this };
};

// One main-loop pass as a host runs it: the timer library, the message
// queue, then a short socket wait.
inline void Pass(std::function<void()> const& work = nullptr)
{
    ::Tick const now(true);
    timer::Timer::Instance().Tick(now);
    if (work)
        work();
    msgcoord::Coordinator::Instance().ProcessQueue();
    SocketTicker(1);
}

// How long a test waits for what another thread does (a server on loopback
// answering, a packet arriving) before it fails: enough for a loaded
// machine; only a failing test spends it.
inline constexpr std::chrono::seconds kPatience { 30 };
inline constexpr int kNoCount = -1;

// Runs passes until `done` holds; whether it held. Without a count the
// passes end after kPatience of the steady clock: a pass returns at once
// while a socket is writable, so a count says nothing about how long another
// thread had. A count is for bounding what the passes themselves do, such as
// the time they move a fake clock on.
inline bool PassUntil(
    std::function<bool()> const& done, int passes = kNoCount, std::function<void()> const& work = nullptr)
{
    auto const deadline = std::chrono::steady_clock::now() + kPatience;
    for (int i = 0; passes == kNoCount ? std::chrono::steady_clock::now() < deadline : i < passes; ++i) {
        if (done())
            return true;
        Pass(work);
    }
    return done();
}
