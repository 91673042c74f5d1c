// The state and condition handlers see every message of the process. Each
// round posts 100,000 messages (one argument each) and delivers them with
// ProcessQueue: with no sniffers at all, with both handlers loaded with 200
// states and 200 conditions and no message waited for, and with one message
// in ten naming a trigger (a condition event, or a transition of a state that
// is not the current one). Goal: the loaded handlers cost at most 1.5 times
// the bare delivery when nothing matches.
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/testing/hostglobals.h"
#include "hubframe/condition/conditionhandler.h"
#include "hubframe/states/statehandler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

void RunRounds(benchmark::State& state, std::vector<msgcoord::Message> const& queue)
{
    auto& coordinator = msgcoord::Coordinator::Instance();
    for (auto _ : state) {
        for (auto const& message : queue)
            coordinator.SendAsync(message);
        coordinator.ProcessQueue();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void NoSniffers(benchmark::State& state)
{
    Scene const scene;
    RunRounds(state, Queue(0));
}

void LoadedNoneMatching(benchmark::State& state)
{
    Scene const scene;
    LoadedStates states;
    LoadedConditions conditions;
    if (!states.Load() || !conditions.Load())
        state.SkipWithError("the handlers did not load");
    RunRounds(state, Queue(0));
}

void LoadedTenPercentMatching(benchmark::State& state)
{
    Scene const scene;
    LoadedStates states;
    LoadedConditions conditions;
    if (!states.Load() || !conditions.Load())
        state.SkipWithError("the handlers did not load");
    RunRounds(state, Queue(10));
}

BENCHMARK(NoSniffers)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadedNoneMatching)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadedTenPercentMatching)->Unit(benchmark::kMillisecond);

} // namespace
