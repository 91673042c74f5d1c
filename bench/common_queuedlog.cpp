// Lines per second through logMessageF (format, time stamp, password mask,
// write and flush of each line into its queue's file) beside fprintf and
// fflush of the same lines, time stamp included, into a file of the same
// folder. Both flush every line, as a log that must survive a crash does.
// One CPU (the bench has no threads of its own); each line costs both sides
// one write() to the file, which takes about half of a line's time. Before
// timing, each side's first line is read back from its file and checked:
// the same text after a time stamp of the same form.
#include "common/log/queuedlogwriter.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/relocation.h"
#include "support/outputcheck.h"
#include "support/ratio.h"

#include <benchmark/benchmark.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// The line both sides write for `round`, after the time stamp.
std::string Expected(int32_t round)
{
    char text[160];
    std::snprintf(
        text, sizeof text, " %s: node %s round %d seat %d: %s\n", kModule, "Roulette_12", round, round % 7, kBets);
    return text;
}

// The last line of `path` (with its line end) is `Expected(round)` after a
// stamp "YYYYMMDD HHMMSS".
void CheckLastLine(std::string const& path, int32_t round, char const* side)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream whole;
    whole << file.rdbuf();
    std::string const text = whole.str();
    size_t const start = text.size() < 2 ? 0 : text.rfind('\n', text.size() - 2);
    std::string const line = text.substr(start == std::string::npos ? 0 : start + 1);
    bool stamped = line.size() > 15;
    for (size_t i = 0; stamped && i < 15; ++i)
        stamped = i == 8 ? line[i] == ' ' : std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    bench::Require(
        stamped && line.substr(15) == Expected(round), std::string(side) + " wrote \"" + line + "\" into " + path);
}

// One line of each side, out of line so that an instruction count names it.
[[gnu::noinline]] bool OursLine(int32_t round)
{
    return ox2::config::logMessageF(1, kModule, "node %s round %d seat %d: %s", "Roulette_12", round, round % 7, kBets);
}

[[gnu::noinline]] int PeerLine(FILE* file, int32_t round)
{
    std::time_t const now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d %H%M%S", &utc);
    std::fprintf(file, "%s %s: node %s round %d seat %d: %s\n", stamp, kModule, "Roulette_12", round, round % 7, kBets);
    return std::fflush(file);
}

// The queue's file of today: the folder's only file whose name starts with
// "game".
std::string OursPath()
{
    for (auto const& entry : std::filesystem::directory_iterator(Folder() + "/logs"))
        if (entry.path().filename().string().rfind("game", 0) == 0)
            return entry.path().string();
    return Folder() + "/logs/game";
}

void BM_LogMessageF(benchmark::State& state)
{
    Folder();
    Host();
    bench::Require(OursLine(-1), "logMessageF refused the line");
    CheckLastLine(OursPath(), -1, "logMessageF");
    int32_t round = 0;
    for (auto _ : state) {
        ++round;
        benchmark::DoNotOptimize(OursLine(round));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogMessageF);

void BM_FprintfFflush(benchmark::State& state)
{
    std::string const path = Folder() + "/logs/peer";
    FILE* file = std::fopen(path.c_str(), "a");
    bench::Require(file != nullptr, "cannot open the peer's file");
    bench::Require(PeerLine(file, -1) == 0, "fflush failed");
    CheckLastLine(path, -1, "fprintf");
    int32_t round = 0;
    for (auto _ : state) {
        ++round;
        benchmark::DoNotOptimize(PeerLine(file, round));
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfFflush);

// Time ours over the peer's: the speed ratio is its inverse (goal: at least
// 0.9 of the peer's lines per second, a time ratio of at most 1.11).
BENCH_RATIO(BM_LogMessageF, BM_FprintfFflush);
BENCH_RATIO(BM_LogMessageF, BM_FprintfFflush, bench::Measure::CpuTime);

} // namespace
