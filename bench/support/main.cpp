// The entry point of every bench. Cases run in random order, each repetition
// apart, so that both sides of a ratio share the host's changes of speed (the
// machine is shared); --benchmark_enable_random_interleaving=false on the
// command line still runs them in order. The ratios a bench adds
// (support/ratio.h) are printed once every case ran.
#include "ratioreporter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    // Right after the program's name, so that any flag given wins.
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleave);
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    // The display that --benchmark_format chose, handed over to this program.
    std::unique_ptr<benchmark::BenchmarkReporter> const display(benchmark::CreateDefaultDisplayReporter());
    bench::RatioReporter reporter(display.get());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
