#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "timer/alarm/timer.h"

#include <algorithm>
#include <string>
#include <vector>

// Every coordinator message delivered while it lives, as "Name arg arg".
class BusRecorder {
public:
    BusRecorder() { m_hookup.Sniff(&BusRecorder::Record); }

    std::vector<std::string> const& Messages() const { return m_messages; }
    bool Has(std::string const& text) const
    {
        return std::find(m_messages.begin(), m_messages.end(), text) != m_messages.end();
    }
    size_t Count(std::string const& text) const
    {
        return static_cast<size_t>(std::count(m_messages.begin(), m_messages.end(), text));
    }
    // The recorded messages that begin with `prefix`, in order.
    std::vector<std::string> Starting(std::string const& prefix) const
    {
        std::vector<std::string> found;
        for (auto const& message : m_messages)
            if (message.rfind(prefix, 0) == 0)
                found.push_back(message);
        return found;
    }
    // The arguments of the last message of that name; empty when none came.
    std::vector<std::string> ArgumentsOf(std::string const& name) const
    {
        for (auto it = m_full.rbegin(); it != m_full.rend(); ++it)
            if (it->Name() == name)
                return { it->Arguments().begin(), it->Arguments().end() };
        return {};
    }
    void Clear()
    {
        m_messages.clear();
        m_full.clear();
    }

private:
    void Record(msgcoord::Message const& message)
    {
        m_messages.push_back(message.ToString());
        m_full.push_back(message);
    }

    std::vector<std::string> m_messages;
    std::vector<msgcoord::Message> m_full;
    msgcoord::SubscriptionHookup<BusRecorder> m_hookup { this };
};

inline void Post(std::string const& name, std::vector<std::string> const& arguments = {})
{
    msgcoord::Message message(name);
    for (auto const& argument : arguments)
        message.AddArgument(argument);
    msgcoord::Coordinator::Instance().SendAsync(std::move(message));
}

// Main-loop passes as a host runs them: the timer library, then the queue.
inline void Passes(int count = 1)
{
    for (int i = 0; i < count; ++i) {
        timer::Timer::Instance().Tick(::Tick(true));
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
}
