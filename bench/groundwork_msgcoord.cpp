// The message coordinator beside a plain dispatch of the same work: a map from
// name to a vector of std::function, fed from a vector queue. Each round posts
// 10,000 messages (one argument each) and delivers them to 100 receivers.
// Counters: heap allocations per message while posting and while delivering,
// counted by the replaced global operator new.
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "support/allocationcount.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 10000;
constexpr int kReceivers = 100;

std::string NameOf(int index)
{
    return "Bench.Name" + std::to_string(index);
}

// The same handler body for every contender.
class Receiver {
public:
    void OnArguments(std::list<std::string> const& arguments) { m_seen += arguments.size(); }
    size_t Seen() const { return m_seen; }

private:
    size_t m_seen { 0 };
};

// The usual way in: a hookup member routing to a member function.
class HookedReceiver : public Receiver {
public:
    msgcoord::SubscriptionHookup<HookedReceiver> hookup { this };
};

// The same hookup with the handler named at compile time.
class StaticHookedReceiver : public Receiver {
public:
    msgcoord::SubscriptionHookup<StaticHookedReceiver> hookup { this };
};

// The bare way in: HandleMessage overridden directly.
class DirectReceiver : public msgcoord::Subscriber, public Receiver {
public:
    void HandleMessage(msgcoord::Message const& message) override { OnArguments(message.Arguments()); }
};

std::vector<msgcoord::Message> Messages(int names)
{
    std::vector<msgcoord::Message> messages;
    for (int i = 0; i < kMessages; ++i) {
        messages.emplace_back(NameOf(i % names));
        messages.back().AddArgument(i);
    }
    return messages;
}

void Report(benchmark::State& state, uint64_t postAllocations, uint64_t deliveryAllocations, size_t seen)
{
    double const delivered = double(state.iterations()) * kMessages;
    state.SetItemsProcessed(int64_t(delivered));
    state.counters["alloc_per_post"] = double(postAllocations) / delivered;
    state.counters["alloc_per_delivery"] = double(deliveryAllocations) / delivered;
    // Every round plus the warm-up one; shows that all contenders did the same work.
    state.counters["receivers_per_msg"] = double(seen) / (delivered + kMessages);
}

// Which part of a round the clock sees.
enum class Timed { Delivery, Round };

// Posts and delivers one round; counts allocations of each half.
template<typename Post, typename Process>
void Round(benchmark::State* state, Post&& post, Process&& process, uint64_t& postAllocations,
    uint64_t& deliveryAllocations)
{
    if (state)
        state->PauseTiming();
    uint64_t const start = bench::Allocations();
    post();
    uint64_t const posted = bench::Allocations();
    if (state)
        state->ResumeTiming();
    process();
    postAllocations += posted - start;
    deliveryAllocations += bench::Allocations() - posted;
}

template<typename Post, typename Process>
void Rounds(benchmark::State& state, Timed timed, Post&& post, Process&& process, uint64_t& postAllocations,
    uint64_t& deliveryAllocations)
{
    Round(nullptr, post, process, postAllocations, deliveryAllocations); // warm the buffers
    postAllocations = deliveryAllocations = 0;
    for (auto _ : state)
        Round(timed == Timed::Delivery ? &state : nullptr, post, process, postAllocations, deliveryAllocations);
}

template<typename Contender>
void CoordinatorDispatch(benchmark::State& state, Timed timed)
{
    int const names = int(state.range(0));
    auto const messages = Messages(names);
    std::vector<std::unique_ptr<Contender>> receivers;
    for (int r = 0; r < kReceivers; ++r) {
        receivers.push_back(std::make_unique<Contender>());
        if constexpr (std::is_same_v<Contender, HookedReceiver>)
            receivers.back()->hookup.Subscribe(NameOf(r % names), &HookedReceiver::OnArguments);
        else if constexpr (std::is_same_v<Contender, StaticHookedReceiver>)
            receivers.back()->hookup.template Subscribe<&StaticHookedReceiver::OnArguments>(NameOf(r % names));
        else
            receivers.back()->AddSubscription(NameOf(r % names));
    }
    auto& coordinator = msgcoord::Coordinator::Instance();
    auto post = [&] {
        for (auto const& message : messages)
            coordinator.SendAsync(message);
    };
    auto process = [&] { coordinator.ProcessQueue(); };
    uint64_t postAllocations = 0, deliveryAllocations = 0;
    Rounds(state, timed, post, process, postAllocations, deliveryAllocations);
    size_t seen = 0;
    for (auto const& receiver : receivers)
        seen += receiver->Seen();
    Report(state, postAllocations, deliveryAllocations, seen);
}

void PlainFunctionDispatch(benchmark::State& state, Timed timed)
{
    int const names = int(state.range(0));
    auto const messages = Messages(names);
    std::vector<std::unique_ptr<Receiver>> receivers;
    std::map<std::string, std::vector<std::function<void(msgcoord::Message const&)>>> handlers;
    for (int r = 0; r < kReceivers; ++r) {
        receivers.push_back(std::make_unique<Receiver>());
        Receiver* receiver = receivers.back().get();
        handlers[NameOf(r % names)].push_back(
            [receiver](msgcoord::Message const& message) { receiver->OnArguments(message.Arguments()); });
    }
    std::vector<msgcoord::Message> queue, batch;
    auto post = [&] {
        for (auto const& message : messages)
            queue.push_back(message);
    };
    // Out of line, as ProcessQueue is, so that a profile counts the two alike.
    auto process = [&]() __attribute__((noinline)) {
        batch.swap(queue);
        for (auto const& message : batch) {
            auto const entry = handlers.find(message.Name());
            if (entry != handlers.end())
                for (auto const& handler : entry->second)
                    handler(message);
        }
        batch.clear();
    };
    uint64_t postAllocations = 0, deliveryAllocations = 0;
    Rounds(state, timed, post, process, postAllocations, deliveryAllocations);
    size_t seen = 0;
    for (auto const& receiver : receivers)
        seen += receiver->Seen();
    Report(state, postAllocations, deliveryAllocations, seen);
}

void CoordinatorHookup(benchmark::State& state, Timed timed)
{
    CoordinatorDispatch<HookedReceiver>(state, timed);
}

void CoordinatorStaticHookup(benchmark::State& state, Timed timed)
{
    CoordinatorDispatch<StaticHookedReceiver>(state, timed);
}

void CoordinatorSubscriber(benchmark::State& state, Timed timed)
{
    CoordinatorDispatch<DirectReceiver>(state, timed);
}

} // namespace

// CoordinatorStaticHookup is the hookup with its handlers named at compile
// time (Subscribe<&T::Handler>), the form whose cost the goal of 1.2x the plain
// dispatch is about; CoordinatorHookup registers the same member functions at
// run time and passes through the hookup's tables.
// Argument: how many names the 100 receivers are spread over (1: each message
// reaches all 100; 10: each reaches 10). "Deliver" times ProcessQueue alone;
// "Round" times posting (one copy per message, under the queue lock) as well.
BENCHMARK_CAPTURE(PlainFunctionDispatch, Deliver, Timed::Delivery)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CoordinatorHookup, Deliver, Timed::Delivery)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CoordinatorStaticHookup, Deliver, Timed::Delivery)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CoordinatorSubscriber, Deliver, Timed::Delivery)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlainFunctionDispatch, Round, Timed::Round)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CoordinatorHookup, Round, Timed::Round)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CoordinatorStaticHookup, Round, Timed::Round)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CoordinatorSubscriber, Round, Timed::Round)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
