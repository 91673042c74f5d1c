#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "timer/alarm/timer.h"
#include "wirelink/socket/socketticker.h"

#include <algorithm>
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

// Runs passes until `done` holds or `passes` have run; whether it held.
inline bool PassUntil(std::function<bool()> const& done, int passes = 3000, std::function<void()> const& work = nullptr)
{
    for (int i = 0; i < passes; ++i) {
        if (done())
            return true;
        Pass(work);
    }
    return done();
}
