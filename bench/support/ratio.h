#pragma once

#include <string>
#include <vector>

namespace bench {

// What a ratio sets side by side, per iteration: the time the bench reports
// (wall time, or the manual time a case sets), the CPU time of the thread
// that ran the case, or the mean of one of its counters.
enum class Measure { RealTime, CpuTime, Counter };

// One ratio, ours over the peer's, printed after every case ran, so that the
// random order of the cases cannot leave one side unmeasured. `ours` and
// `peer` are the cases' registered names; cases with arguments pair up by
// equal arguments, one ratio each.
struct Ratio {
    std::string ours;
    std::string peer;
    Measure measure { Measure::RealTime };
    // The counter's name for Measure::Counter.
    std::string counter;
};

// Adds a ratio to the report; returns 0, so that a namespace-scope constant
// can hold the call as BENCHMARK's registrations do.
int AddRatio(Ratio ratio);
int AddRatio(char const* ours, char const* peer, Measure measure = Measure::RealTime);
int AddCounterRatio(char const* ours, char const* peer, char const* counter);

// The ratios added so far, in the order they were added.
std::vector<Ratio> const& Ratios();

} // namespace bench

#define BENCH_RATIO_CONCAT2(a, b) a##b
#define BENCH_RATIO_CONCAT(a, b) BENCH_RATIO_CONCAT2(a, b)
// BENCH_RATIO(OursCase, PeerCase) compares the reported times;
// BENCH_RATIO(OursCase, PeerCase, bench::Measure::CpuTime) the CPU times;
// BENCH_COUNTER_RATIO(OursCase, PeerCase, "name") a counter's means.
#define BENCH_RATIO(ours, peer, ...)                                                                                   \
    [[maybe_unused]] static int const BENCH_RATIO_CONCAT(s_benchRatio, __LINE__)                                       \
        = ::bench::AddRatio(#ours, #peer __VA_OPT__(, ) __VA_ARGS__)
#define BENCH_COUNTER_RATIO(ours, peer, counter)                                                                       \
    [[maybe_unused]] static int const BENCH_RATIO_CONCAT(s_benchRatio, __LINE__)                                       \
        = ::bench::AddCounterRatio(#ours, #peer, counter)
