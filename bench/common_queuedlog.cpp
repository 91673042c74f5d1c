// Lines per second through logMessageF (format, time stamp, password mask,
// write and flush of each line into its queue's file) beside fprintf and
// fflush of the same lines, time stamp included, into a file of the same
// folder. Both flush every line, as a log that must survive a crash does.
// One CPU (the bench has no threads of its own); each line costs both sides
// one write() to the file, which takes about half of a line's time.
#include "common/log/queuedlogwriter.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/relocation.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string const& Folder()
{
    // Made before the log host and so removed after it, at exit.
    static ScratchFolder const scratch;
    static std::string const folder = [] {
        std::string const pattern = scratch.Path();
        if (pattern.empty() || chdir(pattern.c_str()) != 0)
            std::abort();
        platform::SetRelocationEnabledForTesting(false);
        std::filesystem::create_directories("operations");
        std::filesystem::create_directories("deployment");
        std::filesystem::create_directories("logs");
        std::ofstream("serverglobals.cfg") << "%Unused = 1\n";
        std::ofstream("operations/log.operations")
            << "logdir = \"" << pattern << "/logs/\"\nHidePasswordInLogs = yes\n";
        std::ofstream("deployment/log.deployment") << "errorlog = errors\n{ = queues\n { = 1\n  file = game\n }\n}\n";
        return pattern;
    }();
    return folder;
}

HostGlobals& Host()
{
    static HostGlobals host;
    return host;
}

constexpr char const kModule[] = "Roulette";
constexpr char const kBets[] = "Bet = 3, 12.5000000000, 17, \"red\"";

void BM_LogMessageF(benchmark::State& state)
{
    Folder();
    Host();
    int32_t round = 0;
    for (auto _ : state) {
        ++round;
        benchmark::DoNotOptimize(ox2::config::logMessageF(
            1, kModule, "node %s round %d seat %d: %s", "Roulette_12", round, round % 7, kBets));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMessageF);

void BM_FprintfFflush(benchmark::State& state)
{
    std::string const path = Folder() + "/logs/peer";
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        state.SkipWithError("cannot open the peer's file");
        return;
    }
    int32_t round = 0;
    for (auto _ : state) {
        std::time_t const now = std::time(nullptr);
        std::tm utc {};
        gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d %H%M%S", &utc);
        ++round;
        std::fprintf(
            file, "%s %s: node %s round %d seat %d: %s\n", stamp, kModule, "Roulette_12", round, round % 7, kBets);
        benchmark::DoNotOptimize(std::fflush(file));
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfFflush);

} // namespace
