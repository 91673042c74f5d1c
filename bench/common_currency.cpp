// CTranslate::CreateCurrStr beside snprintf writing the same text: compare
// the two times per string (the goal is at most 1.5 times snprintf's).
#include "common/currencytext/translate.h"
#include "groundwork/money/xmoney.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

char const* const kAmount = "1234.567";

// Both sides write the same text, checked once before timing.
bool SameText()
{
    static bool const same = [] {
        CTranslate translate;
        translate.SetCurrency("%s EUR", "%s ct");
        char ours[CTranslate::kDefaultSize] = "";
        translate.CreateCurrStr(ours, "%.2f", xmoney(kAmount));
        xmoney cut(kAmount);
        cut.Truncate(2, xmoney::ROUND_TRUNCATE);
        char theirs[CTranslate::kDefaultSize];
        std::snprintf(theirs, sizeof theirs, "%.2f EUR", cut.ToDouble());
        return std::strcmp(ours, theirs) == 0;
    }();
    return same;
}

void BM_CreateCurrStr(benchmark::State& state)
{
    if (!SameText()) {
        state.SkipWithError("CreateCurrStr and snprintf write different texts");
        return;
    }
    CTranslate translate;
    translate.SetCurrency("%s EUR", "%s ct");
    xmoney const amount(kAmount);
    char out[CTranslate::kDefaultSize];
    for (auto _ : state) {
        out[0] = '\0';
        translate.CreateCurrStr(out, "%.2f", amount);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateCurrStr);

void BM_Snprintf(benchmark::State& state)
{
    if (!SameText()) {
        state.SkipWithError("CreateCurrStr and snprintf write different texts");
        return;
    }
    xmoney amount(kAmount);
    char out[CTranslate::kDefaultSize];
    for (auto _ : state) {
        // The same steps the plain form takes: cut the amount, then print it.
        xmoney cut = amount;
        cut.Truncate(2, xmoney::ROUND_TRUNCATE);
        std::snprintf(out, sizeof out, "%.2f EUR", cut.ToDouble());
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(amount);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Snprintf);

} // namespace
