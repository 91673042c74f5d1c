// One timer pass of the session with 40 kinds waiting while an unclaimed
// 64 KiB packet stands at the head of the info node, beside the peer: one
// CKCBL::Import of that packet (what a pass costs when every poll reads the
// head for itself is 40 of them). "Steady" is a pass over a packet already
// seen; "new head" is the pass in which the packet first comes to the head.
// One CPU (the bench has no threads of its own).
#include "common/connection/connection.h"
#include "common/player/player.h"
#include "common/sessiontesting/infonodeconnection.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/system/clock.h"
#include "timer/alarm/timer.h"
#include "wirelink/node/commnode.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace {

using common::RequestKind;

class BenchPlayer : public common::Player {
public:
    static constexpr size_t kWaiting = 40;

    explicit BenchPlayer(common::Connection& connection)
        : Player(connection)
    {
        SetUnclaimedPacketLimit(0xFFFFFFFFu);
        SetRequestWaitLimit(0xFFFFFFFFu);
        BindAll(std::make_index_sequence<kWaiting> {});
    }
    void Arm()
    {
        for (size_t i = 0; i < kWaiting; ++i)
            Poll(static_cast<RequestKind>(i)).Start();
    }

private:
    // Each kind has its own answer method, as the session's kinds do, so a
    // pass polls every kind once.
    template<size_t... I> void BindAll(std::index_sequence<I...>)
    {
        (Poll(static_cast<RequestKind>(I)).Bind(this, &BenchPlayer::Answer<I>, static_cast<RequestKind>(I)), ...);
    }
    // Looks for an answer that never comes.
    template<size_t I> void Answer()
    {
        static std::string const item = "Answer" + std::to_string(I);
        PollInfoNode(static_cast<RequestKind>(I), item.c_str(), [](CKCBL&) { std::abort(); });
    }
};

// 64 KiB of whole lines; the last one is padded to the size and ends in `last`.
std::string MakePacket(char last)
{
    size_t const size = 64 * 1024;
    std::string text;
    for (int i = 0; text.size() < size - 200; ++i)
        text += "Unasked" + std::to_string(i) + " = " + std::to_string(i * 7) + ", \"some text value\", 12.50\n";
    std::string const head = "Padding = \"";
    std::string const tail = std::string(1, last) + "\"\n";
    text += head + std::string(size - text.size() - head.size() - tail.size(), 'x') + tail;
    return text;
}

// Two packets that differ in their last byte, so that one put in the other's
// place is a new head even where the queue reuses the old address.
std::string const& Packet(size_t which = 0)
{
    static std::string const packets[2] = { MakePacket('0'), MakePacket('1') };
    return packets[which % 2];
}

struct Session {
    HostGlobals globals;
    InfoNodeConnection connection;
    BenchPlayer player { connection };
    uint32_t offset { 0 };

    Session()
    {
        CCommNode& node = *connection.GetInfoNode();
        if (!node.InsertNodePacket(Packet().data(), static_cast<uint32_t>(Packet().size())))
            std::abort();
        player.Arm();
        Pass(); // the polls start
    }
    void Pass()
    {
        offset += 100;
        platform::SetClockOffsetForTesting(offset);
        timer::Timer::Instance().Tick(::Tick(true));
    }
};

void BM_TimerPassSteady(benchmark::State& state)
{
    Session session;
    session.Pass();
    for (auto _ : state)
        session.Pass();
}
BENCHMARK(BM_TimerPassSteady);

void BM_TimerPassNewHead(benchmark::State& state)
{
    Session session;
    CCommNode& node = *session.connection.GetInfoNode();
    size_t which = 0;
    for (auto _ : state) {
        state.PauseTiming();
        char* data = nullptr;
        uint32_t length = 0;
        if (node.RecvPacket(data, length))
            delete[] data;
        node.RecvFree();
        std::string const& packet = Packet(++which);
        node.InsertNodePacket(packet.data(), static_cast<uint32_t>(packet.size()));
        state.ResumeTiming();
        session.Pass();
    }
}
BENCHMARK(BM_TimerPassNewHead);

void BM_PeerImport(benchmark::State& state)
{
    HostGlobals globals;
    for (auto _ : state) {
        CKCBL document;
        benchmark::DoNotOptimize(document.Import(Packet().data(), static_cast<int32_t>(Packet().size())));
    }
}
BENCHMARK(BM_PeerImport);

} // namespace
