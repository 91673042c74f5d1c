#pragma once

#include "groundwork/msgcoord/subscriptionhookup.h"
#include "hubframe/sniff/sniffer.h"
#include "hubframe/sniff/triggernames.h"
#include "timer/alarm/singlealarm.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CResData;

namespace hubframe::condition {

// Named waits for sets of messages, read from the chunk "Conditions" of
// "xrs/config_casino_conditions.xrs". A condition is fulfilled once every
// one of its event texts has been seen (each text is a message's name and
// arguments, matched whole); it then posts its command texts, each as one
// message named by the whole text, and stays fulfilled until it is reset or
// started again. Every condition counts from the moment it is read.
//
// "Condition.Start <name> [ms]" resets it and, with a time-out (the given one
// or the configured one), posts its time-out message when the time passes
// first; "Condition.Reset <name>", "Conditions.ResetAll" and
// "Condition.Debug <name>" (one message per event, seen or waiting) do what
// they say. These control messages take effect once and are never counted as
// events. Time-outs run on the timer library's tick. Main thread only.
class ConditionHandler {
public:
    static constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;

    class ConditionInfo {
    public:
        ConditionInfo(int32_t ordinal, std::string name);
        // Stops the alarm.
        virtual ~ConditionInfo();
        ConditionInfo(ConditionInfo const&) = delete;
        ConditionInfo& operator=(ConditionInfo const&) = delete;

        void Reset();
        // Counts the text when it is one of the events and not yet seen;
        // true when that made the condition fulfilled.
        bool See(std::string const& text);
        void OnTimeout();

        int32_t ordinal;
        std::string name;
        std::vector<std::string> commands;
        int32_t remaining { 0 };
        std::map<std::string, bool> events;
        uint32_t timeout { kNoTimeout };
        std::string timeoutMessage;
        timer::SingleAlarm alarm;
    };

    // The process-wide handler, made on first use.
    static ConditionHandler& Instance();
    // Destroys the process-wide handler (its subscriptions, conditions and
    // alarms go with it); the next Instance makes a fresh one.
    static void ResetForTesting();
    virtual ~ConditionHandler();
    ConditionHandler(ConditionHandler const&) = delete;
    ConditionHandler& operator=(ConditionHandler const&) = delete;

    // Reads the configuration file, replacing what was read before.
    bool Load();
    // Reads the "Conditions" chunk of a loaded document.
    bool Setup(CResData& document);
    // Resets the first condition of the name and starts its alarm with
    // `timeout` ms, or with the configured time-out when that is -1.
    void Start(std::string const& name, int32_t timeout);
    void Reset(std::string const& name);

    // Reads a time-out argument: the decimal digits at its start (0 when
    // there are none), at most 2^31 - 1.
    [[nodiscard]] static int32_t ParseTimeout(std::string const& text);

protected:
    ConditionHandler();

private:
    using Arguments = std::list<std::string>;

    static std::unique_ptr<ConditionHandler>& Holder();
    [[nodiscard]] ConditionInfo* Find(std::string const& name) const;
    void Clear();

    void OnStart(Arguments const& arguments);
    void OnReset(Arguments const& arguments);
    void OnResetAll(Arguments const& arguments);
    void OnDebug(Arguments const& arguments);
    // The sniffer: most messages are passed over here, inline.
    void OnEvent(msgcoord::Message const& message)
    {
        if (m_eventNames.MayMatchWhole(message.Name()))
            OnTrigger(message);
    }
    void OnTrigger(msgcoord::Message const& message);

    std::multimap<std::string, std::unique_ptr<ConditionInfo>> m_conditions;
    std::multimap<std::string, ConditionInfo*> m_events;
    int32_t m_nextOrdinal { 0 };
    TriggerNames m_eventNames;
    std::unique_ptr<msgcoord::SubscriptionHookup<ConditionHandler>> m_subscription;
    std::unique_ptr<Sniffer<ConditionHandler, &ConditionHandler::OnEvent>> m_sniffer;
};

} // namespace hubframe::condition
