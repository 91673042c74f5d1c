// A million instants formatted through DateTimeFormat::Convert (day first,
// 24-hour, local time in Europe/Berlin: "%d <MON> %Y" and "%H:%M", the month
// from the resource strings) beside localtime_r and strftime of the same
// layout with "%b". Both sides break the instant down in the zone and write
// one text per instant. Goal: at most 1.5 times strftime.
#include "common/datetime/datetimeformat.h"
#include "groundwork/strings/stringlistmanager.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr int64_t kFirst = 1704067200; // 2024-01-01 00:00:00 GMT
constexpr int64_t kCount = 1000000;
constexpr int64_t kStep = 97; // seconds: every minute and hour, both sides of the clock change

void Setup()
{
    static bool const done = [] {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        static char const* const kMonths[]
            = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        for (int i = 0; i < 12; ++i)
            strings.SetString("STR_ABBREVIATED_MONTH_" + std::to_string(i + 1), kMonths[i], "");
        return true;
    }();
    (void)done;
}

void BM_DateTimeFormat(benchmark::State& state)
{
    Setup();
    common::DateTimeFormat format;
    size_t bytes = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kCount; ++i) {
            std::string const text = format.Convert(kFirst + i * kStep, false);
            bytes += text.size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Strftime(benchmark::State& state)
{
    Setup();
    size_t bytes = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kCount; ++i) {
            std::time_t const t = static_cast<std::time_t>(kFirst + i * kStep);
            std::tm tm {};
            localtime_r(&t, &tm);
            char buffer[64];
            size_t const length = std::strftime(buffer, sizeof buffer, "%d %b %Y %H:%M", &tm);
            std::string const text(buffer, length);
            bytes += text.size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kCount);
}

} // namespace

BENCHMARK(BM_Strftime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateTimeFormat)->Unit(benchmark::kMillisecond);
