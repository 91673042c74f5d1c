// Reading a rewards answer of 1,000 bonus bags and 1,000 pending bonus bags
// (one forward walk over the packet, the records built from their items)
// beside the peer: one CKCBL::Import of the same packet, which every answer
// pays before it is read.
#include "common/player/rewards.h"
#include "groundwork/kcbl/kcbl.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kBags = 1000;

std::string const& Packet()
{
    static std::string const packet = [] {
        std::string text = "PLXGetRewards = OK, " + std::to_string(kBags) + ", " + std::to_string(kBags) + "\n";
        for (uint32_t i = 1; i <= kBags; ++i)
            text += "BonusBag" + std::to_string(i) + " = " + std::to_string(i)
                + ", 2, Welcome, \"Welcome bonus\", casino, 2026-01-01, 2026-12-31, active, 1, EUR, 10.5, 100, "
                  "50.25, \"slots,table,live\", 3, 5, 20, \"a,b\"\n";
        for (uint32_t i = 1; i <= kBags; ++i)
            text += "PendingBonusBag" + std::to_string(i) + " = " + std::to_string(i)
                + ", 2, 3, Reload, \"Reload bonus\", casino, 2026-01-01, 2026-12-31, pending, 4, 1, note, 25, "
                  "\"slots,live\", 10, 20, \"x,y\", terms, 5, 6, \"p,q,r\"\n";
        return text;
    }();
    return packet;
}

void BM_ReadRewards(benchmark::State& state)
{
    CKCBL answer;
    if (!answer.Import(Packet().c_str(), static_cast<int32_t>(Packet().size())))
        std::abort();
    for (auto _ : state) {
        common::Rewards rewards;
        if (!rewards.ReadFromKcbl(answer, kBags, kBags) || rewards.GetBonusBags().size() != kBags)
            std::abort();
        benchmark::DoNotOptimize(rewards);
    }
}
BENCHMARK(BM_ReadRewards);

void BM_PeerImport(benchmark::State& state)
{
    for (auto _ : state) {
        CKCBL answer;
        if (!answer.Import(Packet().c_str(), static_cast<int32_t>(Packet().size())))
            std::abort();
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_PeerImport);

} // namespace
