#pragma once

#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"

#include <string>
#include <vector>

// Every message on the bus while it lives as "Name|arg|arg", those that came
// from outside the process marked "outside:".
class OutsideMarkedRecorder {
public:
    OutsideMarkedRecorder() { m_hookup.Sniff(&OutsideMarkedRecorder::Record); }
    std::vector<std::string> m_messages;

private:
    void Record(msgcoord::Message const& message)
    {
        std::string text = (message.IsFromOutside() ? "outside:" : "") + message.Name();
        for (std::string const& argument : message.Arguments())
            text += "|" + argument;
        m_messages.push_back(text);
    }
    msgcoord::SubscriptionHookup<OutsideMarkedRecorder> m_hookup { this };
};
