#pragma once

#include "groundwork/msgcoord/subscriptionhookup.h"
#include "hubframe/sniff/sniffer.h"
#include "hubframe/sniff/triggernames.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CResData;

namespace hubframe::states {

// The screen flow of the casino program as a state machine read from the
// chunk "States" of "xrs/config_casino_conditions.xrs". Each state posts
// configured messages when it is entered and left; its transitions wait for
// messages ("Condition": every listed text, in any order; "Catch": any one)
// and then post their own messages and move to their target state. A
// configured text is a message name and its arguments, split at single
// spaces; a message matches a text exactly, or by its name alone when the
// text is a bare name and no exact text of the state matches.
//
// Controlled by "State.SetState <name>", "State.Debug", "State.EnableDebug",
// "State.DisableDebug", "State.EnableStepMode", "State.DisableStepMode" and
// "State.NextStep Transition|Catch"; each takes effect once, and these
// messages are never matched against transitions. In debug mode progress is
// posted as messages; with step mode as well, a firing transition is held
// until "State.NextStep" releases it. Main thread only.
class StateHandler {
public:
    struct TransitionInfo {
        int32_t remaining { 0 };
        std::string target;
        std::map<std::string, bool> conditions;
        std::vector<std::string> onTransition;
        std::map<std::string, bool> catches;
        std::vector<std::string> onCatch;

        void Reset();
    };

    struct StateInfo {
        StateInfo(int32_t ordinal, std::string name);
        virtual ~StateInfo();
        StateInfo(StateInfo const&) = delete;
        StateInfo& operator=(StateInfo const&) = delete;

        int32_t ordinal;
        std::string name;
        std::vector<std::string> onEnter;
        std::vector<std::string> onLeave;
        std::vector<std::unique_ptr<TransitionInfo>> transitions;
        // Every condition and catch text of the transitions, in reading order.
        std::multimap<std::string, TransitionInfo*> triggers;
    };

    // The process-wide handler, made on first use.
    static StateHandler& Instance();
    // Destroys the process-wide handler (its subscriptions and states go
    // with it); the next Instance makes a fresh one.
    static void ResetForTesting();
    virtual ~StateHandler();
    StateHandler(StateHandler const&) = delete;
    StateHandler& operator=(StateHandler const&) = delete;

    // Reads the configuration file (replacing what was read before) and
    // enters the initial state. False, with no states, when the file or its
    // chunk cannot be read.
    bool Load();

    [[nodiscard]] bool IsDebugging() const { return m_debugging; }
    [[nodiscard]] bool IsInStepMode() const { return m_stepMode; }
    void SetNextStep(TransitionInfo* transition) { m_waiting = transition; }
    // The current state's name; empty when there is none.
    [[nodiscard]] std::string GetCurrentStateName() const { return m_current ? m_current->name : std::string(); }

    // Appends the first value of each "Message" item of the list chunk that
    // the document's current item opens.
    static void ReadMessages(CResData& document, std::vector<std::string>& messages);
    // Posts a configured text as a message: the name and arguments split at
    // single spaces (a run of spaces leaves the rest as the last argument, a
    // trailing space an empty one).
    static void SendMessageW(std::string const& text);

protected:
    StateHandler();

private:
    using Arguments = std::list<std::string>;

    static std::unique_ptr<StateHandler>& Holder();
    bool Setup(CResData& document);
    bool ReadState(CResData& document, StateInfo& state);
    void ReadTransition(CResData& document, StateInfo& state, TransitionInfo& transition);
    void Clear();

    // The sniffer: most messages are passed over here, inline.
    void OnEvent(msgcoord::Message const& message)
    {
        if (m_current && m_triggerNames.MayMatch(message.Name()))
            OnTrigger(message);
    }
    void OnTrigger(msgcoord::Message const& message);
    void OnSetState(Arguments const& arguments);
    void OnDebug(Arguments const& arguments);
    void OnEnableDebug(Arguments const& arguments);
    void OnDisableDebug(Arguments const& arguments);
    void OnEnableStepMode(Arguments const& arguments);
    void OnDisableStepMode(Arguments const& arguments);
    void OnNextStep(Arguments const& arguments);

    void Enter(StateInfo& state);
    // Whether the transition fires for the trigger text.
    bool Check(TransitionInfo& transition, std::string const& text);
    // Makes the named state current and enters it, or leaves none (logged
    // as coming from `caller`).
    void ChangeTo(std::string const& target, char const* caller);
    void SendAll(std::vector<std::string> const& messages) const;
    void DebugListing(TransitionInfo const& transition) const;
    void Debugging(
        std::string const& a, std::string const& b, std::string const& c = {}, std::string const& d = {}) const;

    std::map<std::string, std::unique_ptr<StateInfo>> m_states;
    std::string m_lastTarget;
    StateInfo* m_current { nullptr };
    int32_t m_nextOrdinal { 0 };
    bool m_debugging { false };
    bool m_stepMode { false };
    TransitionInfo* m_waiting { nullptr };
    TriggerNames m_triggerNames;
    std::unique_ptr<msgcoord::SubscriptionHookup<StateHandler>> m_subscription;
    std::unique_ptr<Sniffer<StateHandler, &StateHandler::OnEvent>> m_sniffer;
};

} // namespace hubframe::states
