/*
 * Waits for configured sets of messages and posts follow-up messages when a set is complete. Load
 * clears the old state, then Setup fills three tables: conditions by name, a lookup from event
 * text to the conditions waiting for it, and the names the sniffer filters by. Messages that pass
 * the filter go to OnTrigger, which ticks them off in the conditions concerned, while control
 * messages arrive through subscriptions and start, reset or report conditions. The event lookup
 * holds plain pointers into the condition table, so the two must be emptied together.
 */
#include "hubframe/condition/conditionhandler.h"

#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <string_view>

namespace hubframe::condition {

namespace {

    ox::log::Log const log("hubframe.conditionhandler");

    constexpr char kConfigurationFile[] = "xrs/config_casino_conditions.xrs";

    constexpr std::array<std::string_view, 4> kControlNames { "Condition.Reset", "Conditions.ResetAll",
        "Condition.Start", "Condition.Debug" };

    // The sniffer also receives the control messages, so OnTrigger uses this to keep a configured
    // event text from counting one of them.
    bool IsControlName(std::string const& name)
    {
        for (std::string_view const control : kControlNames)
            if (name == control)
                return true;
        return false;
    }

    void Post(std::string const& name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

    bool KeywordIs(CResData const& document, char const* expected)
    {
        char const* const keyword = document.GetKeyword();
        return keyword && std::strcmp(keyword, expected) == 0;
    }

} // namespace

// The alarm is given this object's address, so the object must stay where it is; the handler keeps
// it behind a unique_ptr.
ConditionHandler::ConditionInfo::ConditionInfo(int32_t ordinal_, std::string name_)
    : ordinal(ordinal_)
    , name(std::move(name_))
{
    alarm.SetNotify(this, &ConditionInfo::OnTimeout, "ConditionInfo : " + name);
}

ConditionHandler::ConditionInfo::~ConditionInfo() { alarm.Stop(); }

void ConditionHandler::ConditionInfo::Reset()
{
    alarm.Stop();
    for (auto& event : events)
        event.second = false;
    remaining = static_cast<int32_t>(events.size());
}

// With events A and B, remaining starts at 2: A makes it 1, a second A changes nothing, and B
// makes it 0 and returns true. Further matches return false until Reset, so the commands go out
// once per round.
bool ConditionHandler::ConditionInfo::See(std::string const& text)
{
    auto const event = events.find(text);
    if (event == events.end() || event->second)
        return false;
    event->second = true;
    return --remaining == 0;
}

void ConditionHandler::ConditionInfo::OnTimeout()
{
    log.Debug("ConditionTimeout: condition timeout (%s)", name.c_str());
    Post(timeoutMessage);
    // Forgets the events seen so far, so the condition counts afresh, with no alarm until the next
    // Start.
    Reset();
}

std::unique_ptr<ConditionHandler>& ConditionHandler::Holder()
{
    static std::unique_ptr<ConditionHandler> instance;
    return instance;
}

ConditionHandler& ConditionHandler::Instance()
{
    auto& instance = Holder();
    // The constructor is protected, so std::make_unique could not call it.
    if (!instance)
        instance.reset(new ConditionHandler);
    return *instance;
}

void ConditionHandler::ResetForTesting() { Holder().reset(); }

ConditionHandler::ConditionHandler()
    : m_subscription(std::make_unique<msgcoord::SubscriptionHookup<ConditionHandler>>(this))
{
    m_subscription->Subscribe<&ConditionHandler::OnReset>("Condition.Reset");
    m_subscription->Subscribe<&ConditionHandler::OnResetAll>("Conditions.ResetAll");
    m_subscription->Subscribe<&ConditionHandler::OnStart>("Condition.Start");
    m_subscription->Subscribe<&ConditionHandler::OnDebug>("Condition.Debug");
    m_sniffer = std::make_unique<Sniffer<ConditionHandler, &ConditionHandler::OnEvent>>(this);
}

ConditionHandler::~ConditionHandler()
{
    // Both deliver into this object, so they end before the conditions they would reach are
    // destroyed.
    m_sniffer.reset();
    m_subscription.reset();
}

void ConditionHandler::Clear()
{
    // The pointers go before the conditions they point to, whose destructors then stop their
    // alarms. Setup does not call Clear, so used alone it adds to what is already loaded.
    m_events.clear();
    m_conditions.clear();
    m_eventNames.Clear();
    m_nextOrdinal = 0;
}

bool ConditionHandler::Load()
{
    Clear();
    CResData document;
    if (!document.Load(kConfigurationFile))
        return log.Error("Load(): Failed to load (%s)", kConfigurationFile);
    log.Debug("Load(): Loaded (%s)", kConfigurationFile);
    return Setup(document);
}

bool ConditionHandler::Setup(CResData& document)
{
    if (!document.EnterChunk("Conditions", false))
        return log.Error("Setup: unable to enter chunk (%s)", "Conditions");
    // Searches end at the chunk's end: wrapping round would read the first
    // conditions again for an item that follows the last one.
    document.RestartMode(0);
    bool complete = true;
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        if (document.IsComment())
            continue;
        // An item without the section ends the read, but conditions already read stay in force.
        if (!document.FindSubChunk("Condition")) {
            complete = log.Error("Setup(): Unable to find condition section");
            break;
        }
        char const* const name = document.GetString(1);
        auto condition = std::make_unique<ConditionInfo>(m_nextOrdinal++, name ? name : "");
        if (document.EnterChunk()) {
            for (int32_t item = document.ItemExists(); item && document.ItemExists(); item = document.NextItem(0)) {
                if (document.IsComment())
                    continue;
                char const* const value = document.GetString(0);
                if (!value)
                    continue;
                if (KeywordIs(document, "Command")) {
                    condition->commands.emplace_back(value);
                } else if (KeywordIs(document, "Event")) {
                    // A text repeated within one condition adds no second entry here, so remaining
                    // counts distinct texts; See ignores the second visit that m_events then
                    // causes.
                    condition->events.emplace(value, false);
                    m_events.emplace(value, condition.get());
                    // Without this, OnEvent would drop the message. "Door Open" is filed as "Door"
                    // and "Door Open", since a message's name may be either.
                    m_eventNames.AddWhole(value);
                } else if (KeywordIs(document, "Timeout")) {
                    uint32_t timeout = 0;
                    if (document.GetULong(0, &timeout))
                        condition->timeout = timeout;
                    char const* const message = document.GetString(1);
                    condition->timeoutMessage = message ? message : "";
                }
            }
            document.ExitChunk();
        }
        condition->remaining = static_cast<int32_t>(condition->events.size());
        std::string const key = condition->name;
        m_conditions.emplace(key, std::move(condition));
    }
    document.ExitChunk();
    return complete;
}

ConditionHandler::ConditionInfo* ConditionHandler::Find(std::string const& name) const
{
    // Among conditions of one name only the first read is reachable.
    auto const found = m_conditions.lower_bound(name);
    return found == m_conditions.end() || found->first != name ? nullptr : found->second.get();
}

void ConditionHandler::Start(std::string const& name, int32_t timeout)
{
    ConditionInfo* const condition = Find(name);
    if (!condition)
        return;
    log.Debug("Start: condition start (%s)", name.c_str());
    condition->Reset();
    // A Start without a time uses the configured one, which may be kNoTimeout; 0 counts as a real
    // time and does start the alarm.
    uint32_t const ms = timeout == -1 ? condition->timeout : static_cast<uint32_t>(timeout);
    if (ms != kNoTimeout)
        condition->alarm.Start(ms);
}

void ConditionHandler::Reset(std::string const& name)
{
    ConditionInfo* const condition = Find(name);
    if (!condition)
        return;
    log.Debug("Reset: condition reset (%s)", name.c_str());
    condition->Reset();
}

int32_t ConditionHandler::ParseTimeout(std::string const& text)
{
    int64_t value = 0;
    for (char const c : text) {
        if (c < '0' || c > '9')
            break;
        // Clamping at each digit keeps the product within 64 bits: "3000000000" reaches 300000000,
        // then stops at 2147483647. "250ms" gives 250, and "-1" gives 0 rather than the configured
        // time.
        value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
    }
    return static_cast<int32_t>(value);
}

void ConditionHandler::OnStart(Arguments const& arguments)
{
    if (arguments.empty())
        return;
    auto const timeout = std::next(arguments.begin());
    Start(arguments.front(), timeout == arguments.end() ? -1 : ParseTimeout(*timeout));
}

void ConditionHandler::OnReset(Arguments const& arguments)
{
    if (!arguments.empty())
        Reset(arguments.front());
}

void ConditionHandler::OnResetAll(Arguments const& /*arguments*/)
{
    // Includes conditions that share a name, of which Find reaches only the first.
    for (auto const& condition : m_conditions)
        condition.second->Reset();
}

void ConditionHandler::OnDebug(Arguments const& arguments)
{
    if (arguments.empty())
        return;
    ConditionInfo const* const condition = Find(arguments.front());
    if (!condition)
        return;
    for (auto const& [text, seen] : condition->events)
        Post("   Condition.Debug: " + text + " = " + (seen ? "OK" : "Waiting"));
}

void ConditionHandler::OnTrigger(msgcoord::Message const& message)
{
    if (IsControlName(message.Name()))
        return;
    // The lookup is keyed by the full text, so one message can advance several conditions, those
    // with a repeated name included.
    std::string const text = message.ToString();
    auto const range = m_events.equal_range(text);
    for (auto it = range.first; it != range.second; ++it) {
        ConditionInfo& condition = *it->second;
        if (!condition.See(text))
            continue;
        log.Info("EventHandler(): condition fore filled (%s)", condition.name.c_str());
        for (auto const& command : condition.commands) {
            log.Debug("EventHandler(): sending message (%s)", command.c_str());
            Post(command);
        }
    }
}

} // namespace hubframe::condition
