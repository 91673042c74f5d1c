// A million instants formatted through DateTimeFormat::Convert (day first,
// 24-hour, local time in Europe/Berlin: "%d <MON> %Y" and "%H:%M", the month
// from the resource strings) beside localtime_r and strftime of the same
// layout with "%b". Both sides break the instant down in the zone and write
// one text per instant; every text of both sides is compared before the
// first timed pass. Goal: at most 1.5 times strftime.
#include "common/datetime/datetimeformat.h"
#include "groundwork/strings/stringlistmanager.h"
#include "support/outputcheck.h"
#include "support/ratio.h"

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

std::string OursText(common::DateTimeFormat& format, int64_t i) { return format.Convert(kFirst + i * kStep, false); }

std::string PeerText(int64_t i)
{
    std::time_t const t = static_cast<std::time_t>(kFirst + i * kStep);
    std::tm tm {};
    localtime_r(&t, &tm);
    char buffer[64];
    size_t const length = std::strftime(buffer, sizeof buffer, "%d %b %Y %H:%M", &tm);
    return std::string(buffer, length);
}

// Both sides' texts of every instant, compared once for the run.
void RequireSameTexts()
{
    static bool const same = [] {
        common::DateTimeFormat format;
        for (int64_t i = 0; i < kCount; ++i) {
            std::string const ours = OursText(format, i);
            std::string const peer = PeerText(i);
            bench::Require(ours == peer,
                "instant " + std::to_string(kFirst + i * kStep) + ": ours \"" + ours + "\", strftime \"" + peer + "\"");
        }
        return true;
    }();
    (void)same;
}

void BM_DateTimeFormat(benchmark::State& state)
{
    Setup();
    RequireSameTexts();
    common::DateTimeFormat format;
    size_t bytes = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kCount; ++i)
            bytes += OursText(format, i).size();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Strftime(benchmark::State& state)
{
    Setup();
    RequireSameTexts();
    size_t bytes = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kCount; ++i)
            bytes += PeerText(i).size();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kCount);
}

} // namespace

BENCHMARK(BM_Strftime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateTimeFormat)->Unit(benchmark::kMillisecond);
BENCH_RATIO(BM_DateTimeFormat, BM_Strftime);
