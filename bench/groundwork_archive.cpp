// A 10,000-entry archive beside the same files on disk: building the search
// table, looking every entry up by name (in another letter case), and reading
// every entry, each set against reading all the files from disk with plain
// open/read/close. The counters are ratios to that disk pass (lower is better).
#include "groundwork/archive/archive.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/relocation.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One generated set of contents is written both as loose files and into a single archive, and the
// benchmarks take their paths, names and baseline from that shared fixture. Timed runs a
// benchmark's body, measures it with its own clock and divides the mean by the fixture's disk
// time. Lookups in the archive use the upper-case spellings, so finding an entry also shows that
// case is ignored. An archive that can't be opened, or an entry that can't be added or found in
// it, aborts the process instead of yielding a figure.
constexpr int kEntries = 10000;

// The three vectors run in parallel: index i stands for the same entry in each. They are filled
// once and then handed out const.
struct Fixture {
    fs::path root;
    std::string archive;
    std::vector<std::string> names; // as stored
    std::vector<std::string> lookups; // the same names in upper case
    std::vector<std::string> diskPaths;
    // The fastest of five passes, in seconds; Timed divides by it.
    double diskSeconds { 0 }; // one pass over every file
};

// One read per file is enough, since the largest file has 499 bytes and the buffer holds 4096.
double ReadAllFromDisk(Fixture const& fixture)
{
    std::vector<char> buffer(4096);
    auto const start = std::chrono::steady_clock::now();
    size_t total = 0;
    for (auto const& path : fixture.diskPaths) {
        int const fd = open(path.c_str(), O_RDONLY);
        ssize_t const got = read(fd, buffer.data(), buffer.size());
        close(fd);
        // A failed read returns -1, which would wrap to a huge value as size_t, so it counts as 0.
        total += static_cast<size_t>(std::max<ssize_t>(got, 0));
    }
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Built on the first call and reused afterwards. The benchmarks call this ahead of their loops, so
// the setup is not timed.
Fixture const& Files()
{
    // Made before the fixture, so removed (with everything in it) after the
    // fixture is gone at exit.
    static ScratchFolder const folder;
    static Fixture const fixture = [] {
        platform::SetRelocationEnabledForTesting(false);
        Fixture made;
        if (folder.Path().empty())
            std::abort();
        made.root = folder.Path();
        made.archive = (made.root / "bench.kpk").string();
        CArchive writer;
        if (!writer.OpenNew(made.archive.c_str()))
            std::abort();
        for (int i = 0; i < kEntries; ++i) {
            // Entry 123 becomes gfx/set23/picture_123.png, which gives 50 folders of 200 files.
            std::string const name = "gfx/set" + std::to_string(i % 50) + "/picture_" + std::to_string(i) + ".png";
            fs::path const path = made.root / "files" / name;
            fs::create_directories(path.parent_path());
            // Sizes run from 200 to 499 bytes; entry 123 is 323 times the letter t. The temporary
            // stream closes at the end of this statement, so the file is complete before AddFile
            // gets its path.
            std::ofstream(path, std::ios::binary) << std::string(200 + i % 300, static_cast<char>('a' + i % 26));
            if (!writer.AddFile(path.c_str(), name.c_str(), 0, 0))
                std::abort();
            std::string upper = name;
            // The cast to unsigned char is needed because toupper is undefined for negative values
            // other than EOF.
            for (auto& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            made.names.push_back(name);
            made.lookups.push_back(upper);
            made.diskPaths.push_back(path.string());
        }
        // Closed before any benchmark opens the archive by its path.
        writer.Close();
        made.diskSeconds = ReadAllFromDisk(made);
        // Keeping the minimum leaves out passes slowed down by other activity on the machine.
        for (int pass = 0; pass < 4; ++pass)
            made.diskSeconds = std::min(made.diskSeconds, ReadAllFromDisk(made));
        return made;
    }();
    return fixture;
}

// Times the body per iteration and reports it as a share of one disk pass.
template<typename Body> void Timed(benchmark::State& state, Body body, int64_t itemsPerIteration)
{
    auto const& fixture = Files();
    double seconds = 0;
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * itemsPerIteration);
    // Mean time per iteration over one disk pass: 100 iterations taking 2 s in all are 0.02 s
    // each, and with a disk pass of 0.04 s the counter shows 0.5.
    state.counters["vs_disk_read"] = seconds / static_cast<double>(state.iterations()) / fixture.diskSeconds;
}

// The baseline measured against itself, so its ratio should lie near 1; the distance from 1 shows
// the noise in the others.
void ReadFromDisk(benchmark::State& state)
{
    auto const& fixture = Files();
    Timed(
        state, [&] { ReadAllFromDisk(fixture); }, kEntries);
}
BENCHMARK(ReadFromDisk)->Unit(benchmark::kMillisecond);

void BuildSearchTable(benchmark::State& state)
{
    auto const& fixture = Files();
    Timed(
        state,
        [&] {
            // Constructed inside the body, so each iteration builds a new table and its
            // destruction is timed too.
            CArchive archive;
            if (!archive.CreateSearchTable(fixture.archive.c_str()))
                std::abort();
        },
        kEntries);
}
BENCHMARK(BuildSearchTable)->Unit(benchmark::kMillisecond);

void LookUpEveryEntry(benchmark::State& state)
{
    auto const& fixture = Files();
    CArchive archive;
    if (!archive.CreateSearchTable(fixture.archive.c_str()))
        std::abort();
    Timed(
        state,
        [&] {
            int found = 0;
            for (auto const& name : fixture.lookups)
                found += archive.FileExists(name.c_str());
            // Each hit must add exactly 1 for the sum to match.
            if (found != kEntries)
                std::abort();
        },
        kEntries);
}
BENCHMARK(LookUpEveryEntry)->Unit(benchmark::kMillisecond);

// What a lookup costs when the table is walked name by name.
void LookUpByLinearScan(benchmark::State& state)
{
    auto const& fixture = Files();
    Timed(
        state,
        [&] {
            size_t found = 0;
            // Only every tenth name is looked up, hence kEntries / 10 items. Entry i is found
            // after i + 1 comparisons, about 5000 on average. To set the ratio against
            // LookUpEveryEntry, multiply it by ten.
            for (size_t i = 0; i < fixture.lookups.size(); i += 10)
                for (auto const& name : fixture.names)
                    if (strcasecmp(name.c_str(), fixture.lookups[i].c_str()) == 0) {
                        ++found;
                        break;
                    }
            benchmark::DoNotOptimize(found);
        },
        kEntries / 10);
}
BENCHMARK(LookUpByLinearScan)->Unit(benchmark::kMillisecond);

void GetEveryEntry(benchmark::State& state)
{
    auto const& fixture = Files();
    CArchive archive;
    if (!archive.CreateSearchTable(fixture.archive.c_str()))
        std::abort();
    Timed(
        state,
        [&] {
            for (auto const& name : fixture.lookups) {
                uint8_t* data = nullptr;
                int32_t length = 0;
                if (!archive.GetFile(name.c_str(), data, length, false))
                    std::abort();
                // The caller owns the array GetFile hands back, so freeing it is part of the timed
                // work.
                delete[] data;
            }
        },
        kEntries);
}
BENCHMARK(GetEveryEntry)->Unit(benchmark::kMillisecond);

} // namespace
