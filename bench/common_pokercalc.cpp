// High hands of five, six and seven random cards (fixed seed) through
// CPokerCalc::BestHand beside the plain reference evaluator of the tests
// (best of every five-card choice): compare items per second of the pairs
// BM_PokerCalc/N and BM_Reference/N. Two-of-four BestHand and LowHand over
// nine cards are reported per second on their own.
#include "common/cards/pokercalc.h"
#include "common/tests/pokerreference.h"

#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int kHands = 4096;

std::vector<cardarray> Deal(int count)
{
    std::mt19937 random(20261214u + static_cast<uint32_t>(count));
    std::vector<cardarray> hands;
    hands.reserve(static_cast<size_t>(kHands * count));
    cardarray deck[52];
    for (int i = 0; i < 52; ++i)
        deck[i] = { i / 13, i % 13 };
    for (int hand = 0; hand < kHands; ++hand) {
        for (int i = 0; i < count; ++i) {
            std::uniform_int_distribution<int> pick(i, 51);
            std::swap(deck[i], deck[pick(random)]);
            hands.push_back(deck[i]);
        }
    }
    return hands;
}

void BM_PokerCalc(benchmark::State& state)
{
    int const count = static_cast<int>(state.range(0));
    auto const hands = Deal(count);
    CPokerCalc calc;
    int hand = 0;
    for (auto _ : state) {
        int32_t category = 0;
        benchmark::DoNotOptimize(calc.BestHand(&hands[static_cast<size_t>(hand * count)], count, category, 0, 0, 0));
        hand = (hand + 1) & (kHands - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PokerCalc)->Arg(5)->Arg(6)->Arg(7);

void BM_Reference(benchmark::State& state)
{
    int const count = static_cast<int>(state.range(0));
    auto const hands = Deal(count);
    int hand = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pokerreference::RankBest(&hands[static_cast<size_t>(hand * count)], count));
        hand = (hand + 1) & (kHands - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference)->Arg(5)->Arg(6)->Arg(7);

void BM_PokerCalcTwoOfFour(benchmark::State& state)
{
    auto const hands = Deal(9);
    CPokerCalc calc;
    int hand = 0;
    for (auto _ : state) {
        int32_t category = 0;
        benchmark::DoNotOptimize(calc.BestHand(&hands[static_cast<size_t>(hand * 9)], 9, category, 0, 0, 1));
        hand = (hand + 1) & (kHands - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PokerCalcTwoOfFour);

void BM_PokerCalcLowHand(benchmark::State& state)
{
    auto const hands = Deal(9);
    CPokerCalc calc;
    int hand = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(calc.LowHand(&hands[static_cast<size_t>(hand * 9)], 9));
        hand = (hand + 1) & (kHands - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PokerCalcLowHand);

} // namespace
