/*
 * Reads states and their transitions from the configuration and runs them as a machine driven by
 * messages. Load clears the old states, Setup builds the new ones and Enter starts the first. From
 * then on the sniffer hands messages to OnTrigger, which looks up the current state's triggers,
 * lets Check judge each transition found and, when one fires, posts the leave messages and calls
 * ChangeTo. With debug and step mode both on, Check parks the transition in m_waiting and
 * OnNextStep completes the move. m_states owns all states; m_current and m_waiting are plain
 * pointers into it, so Clear has to drop them too.
 */
#include "hubframe/states/statehandler.h"

#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"

#include <array>
#include <cstring>
#include <string_view>
#include <strings.h>

namespace hubframe::states {

namespace {

    ox::log::Log const log("hubframe.statehandler");

    constexpr char kConfigurationFile[] = "xrs/config_casino_conditions.xrs";

    // These are the names the constructor subscribes to. The sniffer sees such messages as well,
    // so a control message added there must also be listed here, or it would be tried against the
    // transitions too.
    constexpr std::array<std::string_view, 7> kControlNames { "State.SetState", "State.Debug", "State.EnableDebug",
        "State.DisableDebug", "State.EnableStepMode", "State.DisableStepMode", "State.NextStep" };

    bool IsControlName(std::string const& name)
    {
        for (std::string_view const control : kControlNames)
            if (name == control)
                return true;
        return false;
    }

    void Post(std::string const& name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }

    bool ValueIs(CResData const& document, int32_t index, char const* expected)
    {
        // A missing value counts as unequal; the null test must come first because strcmp may not
        // be given a null pointer.
        char const* const value = document.GetString(index);
        return value && std::strcmp(value, expected) == 0;
    }

    bool KeywordIs(CResData const& document, char const* expected)
    {
        char const* const keyword = document.GetKeyword();
        return keyword && std::strcmp(keyword, expected) == 0;
    }

} // namespace

// Makes the transition wait for all its conditions again. With conditions "A" and "B", both flags
// go back to false and remaining to 2. Check relies on remaining being the number of flags still
// false, so the two are set together.
void StateHandler::TransitionInfo::Reset()
{
    for (auto& condition : conditions)
        condition.second = false;
    remaining = static_cast<int32_t>(conditions.size());
}

StateHandler::StateInfo::StateInfo(int32_t ordinal_, std::string name_)
    : ordinal(ordinal_)
    , name(std::move(name_))
{
}

StateHandler::StateInfo::~StateInfo() = default;

std::unique_ptr<StateHandler>& StateHandler::Holder()
{
    static std::unique_ptr<StateHandler> instance;
    return instance;
}

StateHandler& StateHandler::Instance()
{
    auto& instance = Holder();
    // The constructor is protected, which std::make_unique cannot reach, hence the plain new.
    if (!instance)
        instance.reset(new StateHandler);
    return *instance;
}

void StateHandler::ResetForTesting() { Holder().reset(); }

StateHandler::StateHandler()
    : m_subscription(std::make_unique<msgcoord::SubscriptionHookup<StateHandler>>(this))
{
    m_subscription->Subscribe<&StateHandler::OnSetState>("State.SetState");
    m_subscription->Subscribe<&StateHandler::OnDebug>("State.Debug");
    m_subscription->Subscribe<&StateHandler::OnEnableDebug>("State.EnableDebug");
    m_subscription->Subscribe<&StateHandler::OnDisableDebug>("State.DisableDebug");
    m_subscription->Subscribe<&StateHandler::OnEnableStepMode>("State.EnableStepMode");
    m_subscription->Subscribe<&StateHandler::OnDisableStepMode>("State.DisableStepMode");
    m_subscription->Subscribe<&StateHandler::OnNextStep>("State.NextStep");
    // Made last, so that all control subscriptions are in place before the handler starts looking
    // at general traffic.
    m_sniffer = std::make_unique<Sniffer<StateHandler, &StateHandler::OnEvent>>(this);
}

StateHandler::~StateHandler()
{
    // Sniffer and subscriptions both hold a pointer to this object, so they go while the states
    // are still alive, in the reverse order of their making.
    m_sniffer.reset();
    m_subscription.reset();
}

// Both pointers lead into m_states and would dangle after the clear. The debug and step switches
// are left as they are, so they survive a reload.
void StateHandler::Clear()
{
    m_current = nullptr;
    m_waiting = nullptr;
    m_states.clear();
    m_triggerNames.Clear();
    m_lastTarget.clear();
    m_nextOrdinal = 0;
}

bool StateHandler::Load()
{
    Clear();
    CResData document;
    if (!document.Load(kConfigurationFile))
        return log.Error("Load(): Failed to load (%s)", kConfigurationFile);
    log.Debug("Load(): Loaded (%s)", kConfigurationFile);
    return Setup(document);
}

// Builds the states, then the name filter, then enters the initial state. That order matters:
// Enter needs finished transitions, and OnEvent passes over any message whose name the filter does
// not know.
bool StateHandler::Setup(CResData& document)
{
    if (!document.EnterChunk("States", false))
        return log.Error("Setup: unable to enter chunk (%s)", "States");
    if (!document.FindItem("InitialState") || !document.GetString(0))
        return log.Error("Setup(): Unable to find initial state");
    std::string const initial = document.GetString(0);
    m_lastTarget = initial;
    // Searches end at the chunk's end: wrapping round would read the first
    // states again for an item that follows the last one.
    document.RestartMode(0);
    StateInfo* start = nullptr;
    bool complete = true;
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        if (document.IsComment())
            continue;
        // An item without a "State" chunk ends the reading, but the failure is only noted here, so
        // that the document's chunk is still left and the states read so far still reach the name
        // filter.
        if (!document.FindSubChunk("State")) {
            complete = log.Error("Setup(): Unable to find condition section");
            break;
        }
        char const* const name = document.GetString(1);
        // The name is the second value of the item. The ordinal is used up even when the state is
        // then dropped as a duplicate: if the second of three states is dropped, the kept ones
        // have 0 and 2.
        auto state = std::make_unique<StateInfo>(m_nextOrdinal++, name ? name : "");
        ReadState(document, *state);
        // A later state of the same name cannot be reached.
        if (m_states.count(state->name) != 0)
            continue;
        // Only a state that is kept gets this far, so the start state is the first one with the
        // initial name.
        if (state->name == initial)
            start = state.get();
        // The map takes over the pointer, not the object, so start stays valid after the move.
        m_states.emplace(state->name, std::move(state));
    }
    document.ExitChunk();
    // Filled from the map and not while reading, so the texts of dropped duplicates stay out. The
    // filter covers every state, which is why OnTrigger still has to look in the current one.
    for (auto const& [name, state] : m_states)
        for (auto const& trigger : state->triggers)
            m_triggerNames.Add(trigger.first);
    // After a broken item no state is entered, although the states read before it remain in the
    // map and can be reached with "State.SetState".
    if (!complete)
        return false;
    // When no state has the initial name, the result is still true but there is no current state,
    // and events are passed over until "State.SetState" names a known one.
    if (start) {
        log.Info("Setup: Setting '%s' as start state", start->name.c_str());
        m_current = start;
        Enter(*start);
    }
    return true;
}

// Fills the state from the chunk its item opens. A state without a chunk is valid: it has no
// messages and no transitions. Each successful EnterChunk is paired with an ExitChunk, so the
// caller's loop goes on at its own level.
bool StateHandler::ReadState(CResData& document, StateInfo& state)
{
    if (!document.EnterChunk())
        return true;
    for (int32_t more = document.ItemExists(); more && document.ItemExists(); more = document.NextItem(0)) {
        if (document.IsComment())
            continue;
        if (ValueIs(document, 0, "Command")) {
            if (!document.EnterChunk())
                continue;
            for (int32_t item = document.ItemExists(); item && document.ItemExists(); item = document.NextItem(0)) {
                if (ValueIs(document, 0, "OnEnter"))
                    ReadMessages(document, state.onEnter);
                else if (ValueIs(document, 0, "OnLeave"))
                    ReadMessages(document, state.onLeave);
            }
            document.ExitChunk();
        } else if (ValueIs(document, 0, "Transition")) {
            // Allocated on its own because the triggers keep its address, which must not change
            // when the transitions vector grows.
            auto transition = std::make_unique<TransitionInfo>();
            ReadTransition(document, state, *transition);
            state.transitions.push_back(std::move(transition));
        }
    }
    document.ExitChunk();
    return true;
}

void StateHandler::ReadTransition(CResData& document, StateInfo& state, TransitionInfo& transition)
{
    if (!document.EnterChunk())
        return;
    for (int32_t more = document.ItemExists(); more && document.ItemExists(); more = document.NextItem(0)) {
        if (document.IsComment())
            continue;
        // The target is recognised by the item's keyword, with the name as first value; the list
        // chunks below are recognised by their first value instead.
        if (KeywordIs(document, "TargetState")) {
            char const* const target = document.GetString(0);
            transition.target = target ? target : "";
            continue;
        }
        std::vector<std::string> texts;
        if (ValueIs(document, 0, "Condition")) {
            ReadMessages(document, texts);
            // Only a text that is new to this transition becomes a trigger. A list of "A", "B",
            // "A" gives two conditions and two triggers, so remaining starts at 2 and can be
            // counted down to 0.
            for (auto const& text : texts)
                if (transition.conditions.emplace(text, false).second)
                    state.triggers.emplace(text, &transition);
        } else if (ValueIs(document, 0, "OnTransition")) {
            ReadMessages(document, transition.onTransition);
        } else if (ValueIs(document, 0, "Catch")) {
            ReadMessages(document, texts);
            for (auto const& text : texts)
                if (transition.catches.emplace(text, false).second)
                    state.triggers.emplace(text, &transition);
        } else if (ValueIs(document, 0, "OnCatch")) {
            ReadMessages(document, transition.onCatch);
        }
    }
    // Counts conditions only; catches fire by themselves and are not part of the count.
    transition.remaining = static_cast<int32_t>(transition.conditions.size());
    document.ExitChunk();
}

void StateHandler::ReadMessages(CResData& document, std::vector<std::string>& messages)
{
    if (!document.EnterChunk())
        return;
    for (int32_t more = document.ItemExists(); more && document.ItemExists(); more = document.NextItem(0)) {
        char const* const keyword = document.GetKeyword();
        char const* const text = document.GetString(0);
        // The keyword is compared without regard to case, unlike the other names of the
        // configuration. Items without a keyword or value are passed over.
        if (keyword && text && strcasecmp(keyword, "Message") == 0)
            messages.emplace_back(text);
    }
    document.ExitChunk();
}

// For "Show lobby big" the name is "Show" and the arguments are "lobby" and "big". A text that
// begins with a space is not split at all: the whole of it becomes the name.
void StateHandler::SendMessageW(std::string const& text)
{
    std::string_view rest = text;
    size_t space = rest.find(' ');
    std::string_view const name = space == 0 || space == std::string_view::npos ? rest : rest.substr(0, space);
    msgcoord::Message message { std::string(name) };
    if (space != 0 && space != std::string_view::npos) {
        rest.remove_prefix(space + 1);
        // A space at the front of what is left ends the splitting.
        while ((space = rest.find(' ')) != std::string_view::npos && space != 0) {
            message.AddArgument(rest.substr(0, space));
            rest.remove_prefix(space + 1);
        }
        message.AddArgument(rest);
    }
    log.Debug("Sending message : %s", text.c_str());
    msgcoord::Coordinator::Instance().SendAsync(std::move(message));
}

void StateHandler::SendAll(std::vector<std::string> const& messages) const
{
    for (auto const& text : messages)
        SendMessageW(text);
}

// Joins the parts with single spaces and posts them, but only in debug mode. Empty third and
// fourth parts are left out together with their space.
void StateHandler::Debugging(
    std::string const& a, std::string const& b, std::string const& c, std::string const& d) const
{
    if (!m_debugging)
        return;
    std::string line = a + " " + b;
    if (!c.empty())
        line += " " + c;
    if (!d.empty())
        line += " " + d;
    Post(line);
}

void StateHandler::DebugListing(TransitionInfo const& transition) const
{
    std::string const target = transition.target.empty() ? "*empty*" : transition.target;
    Debugging("State.Debug", "NextState", target);
    log.Debug("  TransitionWaiting: %s", target.c_str());
    for (auto const& [text, fulfilled] : transition.conditions) {
        Debugging("State.Debug Message", target, text, fulfilled ? "OK" : "Waiting");
        log.Debug("    %s = %s", text.c_str(), fulfilled ? "OK" : "Waiting");
    }
    if (transition.catches.empty())
        return;
    log.Debug("  CatchList:");
    for (auto const& catchText : transition.catches) {
        Debugging("State.Debug", "Catch", target, catchText.first);
        log.Debug("    %s", catchText.first.c_str());
    }
}

// Conditions met during an earlier stay do not count: every transition starts afresh before the
// enter messages are posted. The caller has already set m_current.
void StateHandler::Enter(StateInfo& state)
{
    log.Info("Setting '%s' as current state.", state.name.c_str());
    for (auto const& transition : state.transitions) {
        transition->Reset();
        DebugListing(*transition);
    }
    SendAll(state.onEnter);
}

// Posts no leave messages; callers that want them send them first, while m_current is still the
// old state. An unknown target, the empty one included unless a state has an empty name, leaves no
// current state.
void StateHandler::ChangeTo(std::string const& target, char const* caller)
{
    m_lastTarget = target;
    auto const found = m_states.find(target);
    if (found == m_states.end()) {
        m_current = nullptr;
        log.Info("%s: Changed to undefined state (%s)", caller, target.c_str());
        return;
    }
    m_current = found->second.get();
    Enter(*m_current);
}

// Called through OnEvent, which has made sure that m_current is set.
void StateHandler::OnTrigger(msgcoord::Message const& message)
{
    if (IsControlName(message.Name()))
        return;
    std::string const text = message.ToString();
    auto& triggers = m_current->triggers;
    // For "Login.Done ok" the whole text is looked up first, and "Login.Done" only if the state
    // has no such trigger. Once an exact trigger exists, the bare name is not tried, even if
    // nothing fires.
    auto range = triggers.equal_range(text);
    if (range.first == range.second) {
        size_t const space = text.find(' ');
        if (space == std::string::npos)
            return;
        range = triggers.equal_range(text.substr(0, space));
    }
    // Equal keys of a multimap keep their insertion order, so transitions are tried as they were
    // read. The configured text is passed on, not the message's, since Check looks it up in the
    // transition's own maps.
    for (auto it = range.first; it != range.second; ++it) {
        TransitionInfo& transition = *it->second;
        if (!Check(transition, it->first))
            continue;
        log.Info("Change from '%s' to new state '%s'", m_current->name.c_str(), transition.target.c_str());
        // Check has already posted the transition's messages, so the order is transition, leave,
        // enter. The loop must end after the change, because the range belongs to the state just
        // left.
        SendAll(m_current->onLeave);
        ChangeTo(transition.target, "OnEvent");
        return;
    }
    m_lastTarget.clear();
}

bool StateHandler::Check(TransitionInfo& transition, std::string const& text)
{
    bool const held = m_debugging && m_stepMode;
    auto const condition = transition.conditions.find(text);
    if (condition != transition.conditions.end()) {
        // A repeated message must not count twice: with two conditions, "A" followed by "A" leaves
        // remaining at 1.
        if (condition->second)
            return false;
        condition->second = true;
        DebugListing(transition);
        // With two conditions the first match brings remaining from 2 to 1 and waits; the second
        // brings it to 0 and goes on to fire.
        if (--transition.remaining > 0)
            return false;
        // Reporting false keeps OnTrigger from changing state; the transition's own messages are
        // not posted yet, as OnNextStep does that.
        if (held) {
            m_waiting = &transition;
            Debugging("State.Debug", "WaitingForStep", "Transition");
            return false;
        }
        Debugging("State.Debug", "NewState", transition.target);
        SendAll(transition.onTransition);
        return true;
    }
    // Reached when the text is no condition of this transition. A single catch is enough, however
    // many conditions are still open.
    if (transition.catches.count(text) == 0)
        return false;
    if (held) {
        m_waiting = &transition;
        Debugging("State.Debug", "WaitingForStep", "Catch");
        return false;
    }
    log.Debug("  TransitionWaiting: %s", transition.target.c_str());
    log.Debug("    Catched: %s", text.c_str());
    SendAll(transition.onCatch);
    return true;
}

void StateHandler::OnSetState(Arguments const& arguments)
{
    if (arguments.empty())
        return;
    // A forced change: the old state's leave messages are not posted, and arguments after the
    // first are ignored.
    ChangeTo(arguments.front(), "OnSetState");
}

// Posts its report whether or not debug mode is on.
void StateHandler::OnDebug(Arguments const& /*arguments*/)
{
    if (!m_current) {
        Post("    StateHandler:: No current state");
        return;
    }
    Post("   StateHandler.CurrentState: " + m_current->name);
    for (auto const& transition : m_current->transitions) {
        Post("   StateHandler.TransitionWaiting: " + transition->target);
        for (auto const& [text, fulfilled] : transition->conditions)
            Post("      " + text + "  =  " + (fulfilled ? "  OK" : "Waiting"));
    }
}

void StateHandler::OnEnableDebug(Arguments const& /*arguments*/) { m_debugging = true; }

void StateHandler::OnDisableDebug(Arguments const& /*arguments*/) { m_debugging = false; }

void StateHandler::OnEnableStepMode(Arguments const& /*arguments*/) { m_stepMode = true; }

void StateHandler::OnDisableStepMode(Arguments const& /*arguments*/) { m_stepMode = false; }

void StateHandler::OnNextStep(Arguments const& arguments)
{
    // Debug mode is not asked for, so a transition held earlier can still be released after
    // "State.DisableDebug".
    if (!m_stepMode || !m_waiting || arguments.empty())
        return;
    TransitionInfo const& waiting = *m_waiting;
    // Cleared at once, so that one held transition is released by one step only.
    m_waiting = nullptr;
    std::string target;
    bool hasTarget = false;
    if (arguments.front() == "Transition") {
        SendAll(waiting.onTransition);
        target = waiting.target;
        hasTarget = true;
    } else if (arguments.front() == "Catch") {
        SendAll(waiting.onCatch);
        target = waiting.target;
        hasTarget = true;
    }
    // Same order as in OnTrigger: the transition's or catch's messages, then the leave messages,
    // then the change.
    if (m_current)
        SendAll(m_current->onLeave);
    if (!hasTarget)
        return;
    Debugging("State.Debug", "NewState", target);
    ChangeTo(target, "OnNextStep");
}

} // namespace hubframe::states
