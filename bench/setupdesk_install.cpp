// The installer end to end with a 50 MB package, beside the plainest peer
// doing the same work with outside tools. Ours: "scripts/run --headless" with
// the demo site's bulk module (50 files of 1 MB, block-compressed) in the
// package the recorded session installs; the time is the installer's own,
// from its download start to the validation after the last file was unpacked
// (from its log), while the session goes on through the registration. The
// peer: the same demo server, one curl process fetching the same packed
// files, the raw expanders of their formats, and "sha256sum -c" of the packed
// and the expanded files against the signed list's digests (the installer
// proves both against them). One run each side; the ratio, printed after both
// ran, is ours over the peer's. Goal: at most 1.5.
//
// Needs Xvfb and curl, and the programs of this build folder (setupdesk,
// demoserver, demosite, patchrunner): build it in Release, for example
//   cmake -B build/release -DCMAKE_BUILD_TYPE=Release -DCASINO_BENCH=ON
//   cmake --build build/release --target bench_setupdesk_install setupdesk demoserver demosite patchrunner casino
#include "groundwork/compress/lzss.h"
#include "groundwork/compress/zzip.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/programfolder.h"
#include "platform/process/process.h"
#include "platform/system/clock.h"
#include "support/outputcheck.h"
#include "support/ratio.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kMegabytes = 50;

bool RunTool(std::string const& program, std::vector<std::string> const& arguments, uint32_t milliseconds = 600000)
{
    uint32_t pid = 0;
    int32_t code = -1;
    return platform::StartProcess(program, arguments, pid) && platform::WaitProcess(pid, milliseconds, code)
        && code == 0;
}

std::string Read(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The run of ours, made once: its folder stays for the peer's server.
struct Run {
    ScratchFolder folder;
    bool ok { false };
    std::string why;
    double installSeconds { 0 };
    double wallSeconds { 0 };
};

Run& TheRun()
{
    static Run run;
    static bool done = false;
    if (done)
        return run;
    done = true;
    std::string const build = fs::path(platform::ProgramFolder()).parent_path().string();
    std::string const dir = run.folder.Path() + "/run";
    auto const start = std::chrono::steady_clock::now();
    bool const passed = RunTool(std::string(CASINO_SOURCE_DIR) + "/scripts/run",
        { "--headless", "--no-packages", "--no-build", "--build-dir", build, "--dir", dir, "--bulk-mb",
            std::to_string(kMegabytes), "--timeout", "600" },
        900000);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!passed) {
        run.why = "scripts/run --headless did not pass (see its output)";
        return run;
    }
    // Log lines begin with the millisecond tick.
    std::istringstream log(Read(dir + "/install/logs/log.txt"));
    long long first = -1;
    long long last = -1;
    bool inactive = false;
    std::string line;
    while (std::getline(log, line)) {
        size_t const digits = line.find_first_not_of(' ');
        if (digits == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[digits])))
            continue;
        long long const at = std::stoll(line.substr(digits));
        if (first < 0 && line.find("INTERNAL_SETUPDOWNLOAD") != std::string::npos)
            first = at;
        if (first >= 0 && line.find("INSTALLER INACTIVE") != std::string::npos)
            inactive = true;
        if (inactive && last < 0 && line.find("Validation successful") != std::string::npos)
            last = at;
    }
    if (first < 0 || last < first) {
        run.why = "the installer's log does not show the download's start and end";
        return run;
    }
    run.installSeconds = double(last - first) / 1000.0;
    run.ok = true;
    return run;
}

void BM_InstallerEndToEnd50MB(benchmark::State& state)
{
    for (auto _ : state) {
        Run& run = TheRun();
        if (!run.ok) {
            state.SkipWithError(run.why.c_str());
            return;
        }
        state.SetIterationTime(run.installSeconds);
        state.counters["whole_run_s"] = run.wallSeconds;
    }
}

void BM_PeerCurlExpandSha256(benchmark::State& state)
{
    Run& run = TheRun();
    if (!run.ok) {
        state.SkipWithError(run.why.c_str());
        return;
    }
    std::string const dir = run.folder.Path() + "/run";
    // The files of the server list, packed and expanded names, and the
    // list's digests of both.
    struct File {
        std::string name;
        std::string packed;
    };
    std::vector<File> files;
    std::map<std::string, std::string> digests;
    // " File = TRUE, <name>, TRUE, <crc>, TRUE, <size>, TRUE, <packed name>, ..."
    // " SHA256 = <name>, <hex>"
    std::istringstream list(Read(dir + "/site/srvmap.lst"));
    std::string line;
    while (std::getline(list, line)) {
        bool const file = line.rfind(" File = TRUE, ", 0) == 0;
        bool const digest = line.rfind(" SHA256 = ", 0) == 0;
        if (!file && !digest)
            continue;
        std::vector<std::string> fields;
        for (size_t at = line.find(" = ") + 3, comma = 0; comma != std::string::npos; at = comma + 2) {
            comma = line.find(", ", at);
            fields.push_back(line.substr(at, comma == std::string::npos ? comma : comma - at));
        }
        // A file sent as it is names no packed file.
        if (file && fields.size() > 7)
            files.push_back({ fields[1], fields[6] == "TRUE" && !fields[7].empty() ? fields[7] : fields[1] });
        if (digest && fields.size() == 2)
            digests[fields[0]] = fields[1];
    }
    bench::Require(!files.empty(), "peer: the server list names no files");
    std::string sumList;
    for (File const& file : files)
        for (std::string const& name : { file.packed, file.name }) {
            auto const digest = digests.find(name);
            bench::Require(digest != digests.end(), "peer: the server list has no digest of " + name);
            sumList += digest->second + "  " + name + "\n";
        }
    std::string const sums = run.folder.Path() + "/peer.sha256";
    std::ofstream(sums) << sumList;
    std::string const portFile = run.folder.Path() + "/peer.port";
    uint32_t server = 0;
    if (!platform::StartProcess(platform::ProgramFolder() + "/demoserver",
            { "--site", dir + "/site", "--port-file", portFile, "--log", run.folder.Path() + "/peer.log" }, server)) {
        state.SkipWithError("cannot start demoserver");
        return;
    }
    for (int i = 0; i < 200 && !fs::exists(portFile); ++i)
        platform::SleepMilliseconds(20);
    std::string const port = Read(portFile).substr(0, Read(portFile).find('\n'));
    std::string const out = run.folder.Path() + "/peer";
    std::vector<std::string> curl = { "-s", "-f", "--create-dirs" };
    for (File const& file : files) {
        curl.push_back("http://127.0.0.1:" + port + "/" + file.packed);
        curl.push_back("-o");
        curl.push_back(out + "/" + file.packed);
    }
    HostGlobals globals;
    for (auto _ : state) {
        std::error_code error;
        fs::remove_all(out, error);
        auto const start = std::chrono::steady_clock::now();
        bool const fetched = RunTool("curl", curl);
        bool expanded = fetched;
        for (File const& file : files) {
            std::string const packed = out + "/" + file.packed;
            std::string const plain = out + "/" + file.name;
            fs::create_directories(fs::path(plain).parent_path(), error);
            std::string const extension = fs::path(file.packed).extension().string();
            if (file.packed == file.name)
                continue;
            if (extension == ".kpk")
                expanded = expanded && CZZip().ExpandFile(packed.c_str(), plain.c_str());
            else if (extension == ".zpk")
                expanded = expanded && std::make_unique<LZSS>()->Expand(packed, plain);
            else
                expanded = expanded && fs::copy_file(packed, plain, error);
        }
        bool const checked
            = expanded && RunTool("sh", { "-c", "cd '" + out + "' && sha256sum --quiet -c '" + sums + "'" });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!checked) {
            platform::KillProcess(server);
            bench::Require(fetched, "peer: curl failed");
            bench::Require(expanded, "peer: a packed file did not expand");
            bench::Require(false, "peer: sha256sum -c of the fetched and expanded files failed");
        }
    }
    platform::KillProcess(server);
    int32_t code = 0;
    (void)platform::WaitProcess(server, 5000, code);
    state.counters["files"] = double(files.size());
}

} // namespace

BENCHMARK(BM_InstallerEndToEnd50MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerCurlExpandSha256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCH_RATIO(BM_InstallerEndToEnd50MB, BM_PeerCurlExpandSha256);
