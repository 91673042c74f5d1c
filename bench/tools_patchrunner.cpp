// Replacing 5,000 staged files spread over the installation's four folders
// (".", "gfx", "sfx", "xrs"), as the updater's replacement step does, beside
// the shell's way, one "mv -f name_ name" per file, and beside the floor of a
// bare rename(2) per known name. Goal: within 1.3x of mv. The files lie in
// TMPDIR: TMPDIR=/dev/shm takes the disk's journal out of the figures.
#include "tools/patchrunner/folderhandle.h"
#include "tools/patchrunner/stagedfiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 5000;
constexpr char const* kFolders[] = { ".", "gfx", "sfx", "xrs" };

class Installation {
public:
    Installation()
    {
        std::string pattern = (fs::temp_directory_path() / "tools-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_root = pattern;
    }
    ~Installation()
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    Installation(Installation const&) = delete;
    Installation& operator=(Installation const&) = delete;

    // Every folder gets its share of targets, each with its staged file beside it.
    void Stage()
    {
        std::string const bytes(100, 'x');
        for (int i = 0; i < kFiles; ++i) {
            std::string const folder = m_root + '/' + kFolders[i % 4];
            fs::create_directories(folder);
            std::string const name = folder + "/file" + std::to_string(i) + ".dat";
            for (std::string const& path : { name, name + '_' }) {
                int const fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) {
                    (void)!write(fd, bytes.data(), bytes.size());
                    close(fd);
                }
            }
        }
    }

    std::string const& Root() const { return m_root; }

private:
    std::string m_root;
};

template<typename Replace> void Measure(benchmark::State& state, Replace const& replace)
{
    for (auto _ : state) {
        Installation installation;
        installation.Stage();
        sync();
        auto const start = std::chrono::steady_clock::now();
        replace(installation.Root());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (fs::exists(installation.Root() + "/xrs/file3.dat_"))
            state.SkipWithError("a staged file was left");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void Patchrunner(benchmark::State& state)
{
    Measure(state, [](std::string const& root) {
        patchrunner::FolderHandle const installation(root);
        for (char const* folder : kFolders)
            benchmark::DoNotOptimize(patchrunner::ReplacePendingFiles(installation, folder, geteuid()));
    });
}

void Mv(benchmark::State& state)
{
    Measure(state, [](std::string const& root) {
        std::string const script = "cd '" + root
            + "' && for d in . gfx sfx xrs; do for f in \"$d\"/*.dat_; do mv -f \"$f\" \"${f%_}\"; done; done";
        if (std::system(script.c_str()) != 0)
            std::abort();
    });
}

void Rename(benchmark::State& state)
{
    Measure(state, [](std::string const& root) {
        for (int i = 0; i < kFiles; ++i) {
            std::string const name = root + '/' + kFolders[i % 4] + "/file" + std::to_string(i) + ".dat";
            std::rename((name + '_').c_str(), name.c_str());
        }
    });
}

} // namespace

BENCHMARK(Patchrunner)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Mv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Rename)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
