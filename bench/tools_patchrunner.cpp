// Replacing 5,000 staged files spread over the installation's four folders
// (".", "gfx", "sfx", "xrs"), as the updater's replacement step does, beside
// its core done plainly: each folder listed, and one renameat(2) per staged
// name found. Every target's contents and the replacement's result are
// checked after each pass. Goal: within 1.3x of the plain loop. The files lie
// in TMPDIR: TMPDIR=/dev/shm takes the disk's journal out of the figures.
#include "tools/patchrunner/folderhandle.h"
#include "tools/patchrunner/stagedfiles.h"

#include "support/outputcheck.h"
#include "support/ratio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <dirent.h>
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

    // Every folder gets its share of targets, each with its staged file
    // beside it; old and new contents differ, so that a file left in place
    // shows.
    void Stage() const
    {
        for (int i = 0; i < kFiles; ++i) {
            fs::create_directories(m_root + '/' + kFolders[i % 4]);
            Write(Target(i), Contents("old", i));
            Write(Target(i) + '_', Contents("new", i));
        }
    }

    // Ends the bench unless every target holds its new contents and no
    // staged file is left.
    void RequireReplaced(std::string const& side) const
    {
        char buffer[256];
        for (int i = 0; i < kFiles; ++i) {
            std::string const target = Target(i);
            bench::Require(access((target + '_').c_str(), F_OK) != 0, side + ": " + target + "_ was left");
            int const fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
            ssize_t const got = fd >= 0 ? read(fd, buffer, sizeof buffer) : -1;
            if (fd >= 0)
                close(fd);
            bench::Require(got >= 0 && std::string(buffer, size_t(got)) == Contents("new", i),
                side + ": " + target + " does not hold the staged contents");
        }
    }

    std::string const& Root() const { return m_root; }

private:
    std::string Target(int i) const { return m_root + '/' + kFolders[i % 4] + "/file" + std::to_string(i) + ".dat"; }
    static std::string Contents(char const* age, int i)
    {
        return std::string(age) + ' ' + std::to_string(i) + ' ' + std::string(96, 'x');
    }
    static void Write(std::string const& path, std::string const& bytes)
    {
        int const fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool const written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        if (fd >= 0)
            close(fd);
        bench::Require(written, "cannot stage " + path);
    }

    std::string m_root;
};

// `replace` returns whether it says it replaced every file; that and every
// file's contents are checked after each timed pass.
template<typename Replace> void Measure(benchmark::State& state, std::string const& side, Replace const& replace)
{
    for (auto _ : state) {
        Installation installation;
        installation.Stage();
        sync();
        auto const start = std::chrono::steady_clock::now();
        bool const done = replace(installation.Root());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        bench::Require(done, side + ": the replacement reports failures");
        installation.RequireReplaced(side);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void Patchrunner(benchmark::State& state)
{
    Measure(state, "ours", [](std::string const& root) {
        patchrunner::FolderHandle const installation(root);
        bool done = installation.IsOpen();
        for (char const* folder : kFolders)
            done = patchrunner::ReplacePendingFiles(installation, folder, geteuid()).failed.empty() && done;
        return done;
    });
}

// What a user would write: list each folder and rename every staged name
// found onto its target, through the folder's descriptor.
void Renameat(benchmark::State& state)
{
    Measure(state, "peer", [](std::string const& root) {
        bool done = true;
        for (char const* folder : kFolders) {
            DIR* dir = opendir((root + '/' + folder).c_str());
            if (!dir)
                return false;
            int const fd = dirfd(dir);
            while (dirent const* entry = readdir(dir)) {
                std::string const name = entry->d_name;
                if (name.size() < 2 || name.back() != '_')
                    continue;
                done = renameat(fd, name.c_str(), fd, name.substr(0, name.size() - 1).c_str()) == 0 && done;
            }
            closedir(dir);
        }
        return done;
    });
}

} // namespace

BENCHMARK(Patchrunner)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Renameat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCH_RATIO(Patchrunner, Renameat);
