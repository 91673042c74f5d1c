#pragma once

#include "ratio.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// Passes every report on to the display chosen on the command line and keeps
// the runs; at the end it prints the added ratios from every repetition of
// both sides (total time over total iterations), after the last case ran.
class RatioReporter : public benchmark::BenchmarkReporter {
public:
    // `display` is not owned and must outlive this reporter.
    explicit RatioReporter(benchmark::BenchmarkReporter* display);

    bool ReportContext(Context const& context) override;
    void ReportRuns(std::vector<Run> const& runs) override;
    void Finalize() override;

private:
    // One case's runs of one argument set, summed.
    struct Totals {
        double realSeconds { 0 };
        double cpuSeconds { 0 };
        double iterations { 0 };
        std::map<std::string, double> counterSums;
        int repetitions { 0 };
        int failed { 0 };
    };
    void PrintRatios(std::ostream& out) const;

    benchmark::BenchmarkReporter* m_display;
    // By case name, then by the arguments' part of the run's name.
    std::map<std::string, std::map<std::string, Totals>> m_totals;
};

} // namespace bench
