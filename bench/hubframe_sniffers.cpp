// The state and condition handlers see every message of the process. Each
// round posts 100,000 messages (one argument each) and delivers them with
// ProcessQueue: with no sniffers at all (in an empty coordinator, and in one
// holding the handlers' own subscriptions), with both handlers loaded with 200
// states and 200 conditions and no message waited for, and with one message
// in ten naming a trigger (a condition event, or a transition of a state that
// is not the current one). Only the delivery is timed: posting is the same on
// every side and would hide the sniffers' cost. Goal: the loaded handlers
// cost at most 1.5 times the bare delivery when nothing matches.
//
// Before timing, each case delivers one round to a recording sniffer, which
// must see the queue as posted and nothing more (the handlers post nothing
// for these messages), and the loaded handlers must still answer their
// triggers. Instructions of the timed part alone, under callgrind:
// --collect-atstart=no --toggle-collect='*TimedDelivery*'.
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/testing/hostglobals.h"
#include "hubframe/condition/conditionhandler.h"
#include "hubframe/states/statehandler.h"
#include "support/outputcheck.h"
#include "support/ratio.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 100000;
constexpr int kStates = 200;
constexpr int kConditions = 200;

class LoadedStates : public hubframe::states::StateHandler {
public:
    LoadedStates() = default;
};

class LoadedConditions : public hubframe::condition::ConditionHandler {
public:
    LoadedConditions() = default;
};

std::string Configuration()
{
    std::string text = "{ = States\nInitialState = State0\n";
    for (int i = 0; i < kStates; ++i) {
        std::string const next = "State" + std::to_string((i + 1) % kStates);
        text += "{ = State, State" + std::to_string(i) + "\n{ = Transition\nTargetState = " + next
            + "\n{ = Condition\nMessage = \"State" + std::to_string(i) + ".Go now\"\nMessage = \"State"
            + std::to_string(i) + ".Ready\"\n}\n}\n}\n";
    }
    text += "}\n{ = Conditions\n";
    for (int i = 0; i < kConditions; ++i)
        text += "{ = Condition, Cond" + std::to_string(i) + "\nEvent = \"Cond" + std::to_string(i)
            + ".A 1\"\nEvent = \"Cond" + std::to_string(i) + ".B\"\nCommand = \"Cond" + std::to_string(i)
            + ".Done\"\n}\n";
    return text + "}\n";
}

// The handlers read their file from the current folder's "xrs/".
class Scene {
public:
    Scene()
    {
        m_folder = std::filesystem::temp_directory_path() / ("hubframe-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder / "xrs");
        std::ofstream(m_folder / "xrs/config_casino_conditions.xrs") << Configuration();
        m_saved = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
    }
    ~Scene()
    {
        std::filesystem::current_path(m_saved);
        std::filesystem::remove_all(m_folder);
    }
    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

private:
    HostGlobals m_globals;
    std::filesystem::path m_folder;
    std::filesystem::path m_saved;
};

// One message in `matchEvery` names a trigger; the rest name nothing
// anybody waits for.
std::vector<msgcoord::Message> Queue(int matchEvery)
{
    std::vector<msgcoord::Message> queue;
    queue.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        bool const match = matchEvery > 0 && i % matchEvery == 0;
        std::string name;
        if (!match)
            name = "Lobby.Event" + std::to_string(i % 64);
        else if ((i / matchEvery) % 2 == 0)
            name = "Cond" + std::to_string(i % kConditions) + ".A";
        else
            name = "State" + std::to_string(1 + i % (kStates - 1)) + ".Go";
        msgcoord::Message message(name);
        message.AddArgument(match ? "1" : std::to_string(i));
        queue.push_back(std::move(message));
    }
    return queue;
}

// Records the text of every message delivered while it lives.
class Recorder : public msgcoord::Subscriber {
public:
    Recorder() { AddSniffer(); }
    void HandleMessage(msgcoord::Message const& message) override { texts.push_back(message.ToString()); }
    std::vector<std::string> texts;
};

void Deliver(std::vector<msgcoord::Message> const& queue)
{
    auto& coordinator = msgcoord::Coordinator::Instance();
    for (auto const& message : queue)
        coordinator.SendAsync(message);
    coordinator.ProcessQueue();
}

// One round delivers the queue as posted, and what the handlers do about it
// leaves nothing further to deliver.
void CheckRound(std::vector<msgcoord::Message> const& queue)
{
    Recorder recorder;
    Deliver(queue);
    bench::Require(recorder.texts.size() == queue.size(), "a round did not deliver its queue as posted");
    for (size_t i = 0; i < queue.size(); ++i)
        if (recorder.texts[i] != queue[i].ToString())
            bench::Require(false, "message " + std::to_string(i) + " was delivered as '" + recorder.texts[i] + "'");
    msgcoord::Coordinator::Instance().ProcessQueue();
    bench::Require(recorder.texts.size() == queue.size(),
        "the handlers posted messages for a round that names no complete trigger");
}

// The loaded handlers still answer: a condition's two events post its
// command, a state's two messages move it on. Both are set back afterwards.
void CheckHandlers(LoadedStates const& states)
{
    bench::Require(states.GetCurrentStateName() == "State0", "the state handler did not start in State0");
    Recorder recorder;
    msgcoord::Message event("Cond7.A");
    event.AddArgument("1");
    msgcoord::Message go("State0.Go");
    go.AddArgument("now");
    Deliver({ event, msgcoord::Message("Cond7.B"), go, msgcoord::Message("State0.Ready") });
    msgcoord::Coordinator::Instance().ProcessQueue();
    bench::Require(std::find(recorder.texts.begin(), recorder.texts.end(), "Cond7.Done") != recorder.texts.end(),
        "the condition handler did not post a fulfilled condition's command");
    bench::Require(states.GetCurrentStateName() == "State1", "the state handler did not take its transition");
    msgcoord::Message back("State.SetState");
    back.AddArgument("State0");
    Deliver({ back, msgcoord::Message("Conditions.ResetAll") });
    msgcoord::Coordinator::Instance().ProcessQueue();
    bench::Require(states.GetCurrentStateName() == "State0", "the state handler did not go back to State0");
}

// The timed part, apart so that callgrind can count it alone.
[[gnu::noinline]] void TimedDelivery(msgcoord::Coordinator& coordinator) { coordinator.ProcessQueue(); }

void RunRounds(benchmark::State& state, std::vector<msgcoord::Message> const& queue)
{
    CheckRound(queue);
    auto& coordinator = msgcoord::Coordinator::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        for (auto const& message : queue)
            coordinator.SendAsync(message);
        state.ResumeTiming();
        TimedDelivery(coordinator);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void NoSniffers(benchmark::State& state)
{
    Scene const scene;
    RunRounds(state, Queue(0));
}

// Subscribes to the handlers' control names and does nothing with them.
class ControlNames {
public:
    ControlNames()
    {
        for (char const* name : { "Condition.Reset", "Conditions.ResetAll", "Condition.Start", "Condition.Debug",
                 "State.SetState", "State.Debug", "State.EnableDebug", "State.DisableDebug", "State.EnableStepMode",
                 "State.DisableStepMode", "State.NextStep" })
            m_hookup.Subscribe(name, &ControlNames::Ignore);
    }

private:
    void Ignore(std::list<std::string> const&) { }
    msgcoord::SubscriptionHookup<ControlNames> m_hookup { this };
};

// The bare delivery of a coordinator that holds the handlers'
// subscriptions, which every message's name is looked up among: beside the
// loaded handlers, the difference is their sniffers' own cost.
void SubscribedNoSniffers(benchmark::State& state)
{
    Scene const scene;
    ControlNames const names;
    RunRounds(state, Queue(0));
}

void LoadedNoneMatching(benchmark::State& state)
{
    Scene const scene;
    LoadedStates states;
    LoadedConditions conditions;
    bench::Require(states.Load() && conditions.Load(), "the handlers did not load");
    CheckHandlers(states);
    RunRounds(state, Queue(0));
}

void LoadedTenPercentMatching(benchmark::State& state)
{
    Scene const scene;
    LoadedStates states;
    LoadedConditions conditions;
    bench::Require(states.Load() && conditions.Load(), "the handlers did not load");
    CheckHandlers(states);
    RunRounds(state, Queue(10));
}

BENCHMARK(NoSniffers)->Unit(benchmark::kMillisecond);
BENCHMARK(SubscribedNoSniffers)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadedNoneMatching)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadedTenPercentMatching)->Unit(benchmark::kMillisecond);
BENCH_RATIO(LoadedNoneMatching, NoSniffers);
BENCH_RATIO(LoadedTenPercentMatching, NoSniffers);
BENCH_RATIO(LoadedNoneMatching, SubscribedNoSniffers);
BENCH_RATIO(LoadedTenPercentMatching, SubscribedNoSniffers);

} // namespace
