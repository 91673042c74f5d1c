// The module installer's whole path for a module set of 200 MB in 50 packed
// files served by nginx on loopback (download, proof against the signed list,
// unpack into staging, proof of every unpacked file, commit), beside the
// plainest peer doing the same work with outside tools: one curl process
// fetching the 50 files, sha256sum over them, and the raw expander of the
// packed format over the same data. Then the same files as one module
// package, beside curl, sha256sum and the raw archive reader. The ratios are
// ours over the peer's; the installer's pauses between archive entries are
// reported apart (they apply to module archives, not to single files, so a
// file set pauses 0 ms), and the peak resident memory of the process is
// reported.
// The goal is for one CPU: run pinned (taskset -c <cpu>); nginx and the
// peer's tools are started by the bench and inherit the pin, so each side
// shares that CPU with its server. Both sides' files are compared with the
// module's contents after every pass, outside the timed part.
#include "common/business/downloader/binstaller.h"
#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/clientupdate/serverlistcheck.h"
#include "common/tests/listsigner.h"
#include "groundwork/archive/archive.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/compress/zzip.h"
#include "groundwork/crash/exception.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/nginxfolder.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/programfolder.h"
#include "platform/file/relocation.h"
#include "platform/process/process.h"
#include "platform/system/clock.h"
#include "support/outputcheck.h"
#include "support/ratio.h"
#include "wirelink/socket/socketticker.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 50;
constexpr size_t kFileSize = 4u << 20;

uint32_t Crc(std::string const& bytes)
{
    uint32_t crc = 0;
    xCalcCRC(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<uint32_t>(bytes.size()), crc, 1);
    return crc;
}

std::string Read(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Text-like bytes: words from a small vocabulary, so the packer has work.
std::string Content(int index)
{
    static char const* const words[] = { "table ", "card ", "seven ", "jackpot ", "river ", "flush ", "bet ", "dealer ",
        "chip ", "spin ", "wheel ", "pair " };
    std::string bytes;
    bytes.reserve(kFileSize);
    uint32_t seed = 2166136261u ^ static_cast<uint32_t>(index);
    while (bytes.size() < kFileSize) {
        seed = seed * 1664525u + 1013904223u;
        bytes += words[(seed >> 16) % 12];
        if ((seed & 0xFF) == 0)
            bytes += std::to_string(seed) + "\n";
    }
    bytes.resize(kFileSize);
    return bytes;
}

bool RunTool(std::string const& program, std::vector<std::string> const& arguments)
{
    uint32_t pid = 0;
    int32_t code = -1;
    return platform::StartProcess(program, arguments, pid) && platform::WaitProcess(pid, 600000, code) && code == 0;
}

// The served files, the signed list and nginx, made once for the run.
struct Site {
    Site()
    {
        root = folder.Path();
        fs::create_directories(root + "/www");
        fs::create_directories(root + "/program");
        fs::create_directories(root + "/install");
        ListSigner const signer;
        std::ofstream(root + "/program/update-keys.pem") << signer.PublicPem();

        // No access log: its writes would be part of the time.
        nginx = std::make_unique<NginxFolder>(root + "/www", false);
        port = nginx->Port();
        std::string text
            = "{ = module, Bench\n Description = d\n Classname = c\n Mode = Normal\n MustDownload = FALSE\n";
        std::string digests = "{ = Digests\n";
        for (int i = 0; i < kFiles; ++i) {
            std::string const name = "data/file" + std::to_string(i) + ".dat";
            std::string const content = Content(i);
            std::string const plain = root + "/plain.tmp";
            std::ofstream(plain, std::ios::binary) << content;
            std::string const packedName = name + ".kpk";
            fs::create_directories(root + "/www/data");
            CZZip().CompressFile(plain.c_str(), (root + "/www/" + packedName).c_str());
            std::string const packed = Read(root + "/www/" + packedName);
            packedBytes += packed.size();
            text += " File = TRUE, " + name + ", TRUE, " + std::to_string(Crc(content)) + ", TRUE, "
                + std::to_string(content.size()) + ", TRUE, " + packedName + ", TRUE, " + std::to_string(Crc(packed))
                + ", TRUE, " + std::to_string(packed.size()) + "\n";
            digests += " SHA256 = " + name + ", " + ListSigner::Sha256Hex(content) + "\n SHA256 = " + packedName + ", "
                + ListSigner::Sha256Hex(packed) + "\n";
            names.push_back(packedName);
            contentDigests.push_back(ListSigner::Sha256Hex(content));
            // The peer proves what it fetched and what it expanded against
            // the same digests, in "sha256sum -c" form.
            packedSums += ListSigner::Sha256Hex(packed) + "  " + packedName + "\n";
            expandedSums += contentDigests.back() + "  " + name + "\n";
        }
        fs::remove(root + "/plain.tmp");
        text += "}\n";
        // The same 50 files once more as one module package.
        {
            fs::create_directories(root + "/www/modules");
            CArchive archive;
            archive.OpenNew((root + "/www/modules/Package.kpk").c_str());
            for (int i = 0; i < kFiles; ++i) {
                std::string const name = "pack/file" + std::to_string(i) + ".dat";
                std::string const plain = root + "/plain.tmp";
                std::ofstream(plain, std::ios::binary) << Content(i);
                archive.AddFile(plain.c_str(), name.c_str(), 1, 0);
                digests += " SHA256 = " + name + ", " + ListSigner::Sha256Hex(Content(i)) + "\n";
                packageEntrySums += ListSigner::Sha256Hex(Content(i)) + "  x/" + name + "\n";
            }
            archive.Close();
            fs::remove(root + "/plain.tmp");
            std::string const package = Read(root + "/www/modules/Package.kpk");
            packageBytes = package.size();
            digests += " SHA256 = modules/Package.kpk, " + ListSigner::Sha256Hex(package) + "\n";
            packageSums = ListSigner::Sha256Hex(package) + "  Package.kpk\n";
            text += "{ = module, Package\n Description = d\n Classname = c\n PackedFile = TRUE, modules/Package.kpk, "
                    "TRUE, "
                + std::to_string(Crc(package)) + ", TRUE, " + std::to_string(package.size())
                + ", FALSE, , FALSE, 0, FALSE, 0\n Mode = Normal\n MustDownload = FALSE\n}\n";
        }
        text += "{ = FileFtps\n ftp = http://127.0.0.1:" + std::to_string(port) + ", \"\", \"\", /, 2000, 5000\n}\n";
        text += digests + "}\n";
        std::ofstream(root + "/install/srvmap.lst", std::ios::binary) << signer.Sign(text);

        ready = nginx->Ready();
    }

    ScratchFolder folder;
    std::string root;
    uint16_t port { 0 };
    std::unique_ptr<NginxFolder> nginx;
    bool ready { false };
    uint64_t packedBytes { 0 };
    uint64_t packageBytes { 0 };
    std::vector<std::string> names;
    // Of the module's files in order.
    std::vector<std::string> contentDigests;
    std::string packedSums;
    std::string expandedSums;
    std::string packageSums;
    std::string packageEntrySums;
};

Site& TheSite()
{
    static Site site;
    return site;
}

void ClearInstall(Site const& site)
{
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(site.root + "/install", error))
        if (entry.path().filename() != "srvmap.lst")
            fs::remove_all(entry.path(), error);
    fs::remove_all(site.root + "/relocated", error);
}

double PeakMebibytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Ends the bench unless `folder` holds every file of the module, named
// file<N>.dat at any depth, with the module's contents.
void RequireModuleFiles(Site const& site, std::string const& folder, std::string const& side)
{
    std::map<std::string, std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error))
        if (walk->is_regular_file() && walk->path().extension() == ".dat")
            found[walk->path().filename().string()] = walk->path().string();
    bench::Require(!error, side + ": cannot walk " + folder);
    for (int i = 0; i < kFiles; ++i) {
        std::string const name = "file" + std::to_string(i) + ".dat";
        auto const file = found.find(name);
        bench::Require(file != found.end(), side + ": " + name + " is missing");
        bench::Require(ListSigner::Sha256Hex(Read(file->second)) == site.contentDigests[size_t(i)],
            side + ": " + name + " differs from the module's file");
    }
}

// As a paced main loop: wait on the sockets while downloading, sleep while
// the worker unpacks. False when the installer threw.
bool RunInstaller(BInstaller& installer)
{
    try {
        do {
            installer.Ticker();
            if (installer.GetState() == BInstaller::INTERNAL_UNPACKING)
                platform::SleepMilliseconds(1);
            else
                SocketTicker(1);
        } while (installer.IsBusy());
    } catch (CException* error) {
        delete error;
        return false;
    }
    return true;
}

// The installer's surroundings for one case: the site's install folder as
// the current one, relocation into the site, a checked server list.
struct InstallerScope {
    HostGlobals globals;
    fs::path saved { fs::current_path() };
    CServerListCheck check;
    CKCBL document;
    CFVModuleHandler list;
    bool listChecks { false };

    explicit InstallerScope(Site const& site)
    {
        fs::current_path(site.root + "/install");
        platform::SetProgramFolderForTesting(site.root + "/program");
        platform::SetRelocationRootForTesting((site.root + "/relocated").c_str());
        platform::SetRelocationEnabledForTesting(true);
        CKCBLModStatus::ResetForTesting();
        listChecks = check.CheckFile("srvmap.lst", document, list);
    }
    ~InstallerScope()
    {
        fs::current_path(saved);
        platform::SetProgramFolderForTesting("");
    }
    InstallerScope(InstallerScope const&) = delete;
    InstallerScope& operator=(InstallerScope const&) = delete;
};

void BM_InstallModuleSet(benchmark::State& state)
{
    Site& site = TheSite();
    if (!site.ready) {
        state.SkipWithError("nginx (package nginx-light) is needed on PATH");
        return;
    }
    InstallerScope scope(site);
    bench::Require(scope.listChecks, "ours: the signed list does not check");
    std::vector<SFVersionDownloadItem> items;
    CFVModuleHandler& list = scope.list;
    list.FindModule("Bench");
    for (list.NormalFile_First(); list.NormalFile_Exists(); list.NormalFile_Next()) {
        list.NormalFile_Fetch();
        SFVersionDownloadItem item;
        item.SetNormalFileName(list.NormalFile_GetNormalName());
        item.SetPackedFileName(list.NormalFile_GetPackedName());
        item.normalCRC = list.NormalFile_GetNormalCRC();
        item.normalFileSize = list.NormalFile_GetNormalFileSize();
        item.packedCRC = list.NormalFile_GetPackedCRC();
        item.packedFileSize = list.NormalFile_GetPackedFileSize();
        items.push_back(item);
    }
    for (auto _ : state) {
        state.PauseTiming();
        ClearInstall(site);
        state.ResumeTiming();
        BInstaller installer(list, scope.check, 0);
        for (auto const& item : items)
            installer.AddDownloadItem(&item);
        bool const ran = RunInstaller(installer);
        state.PauseTiming();
        bench::Require(ran, "ours: the installer threw");
        RequireModuleFiles(site, site.root + "/relocated", "ours");
        state.ResumeTiming();
    }
    state.counters["packed_MB"] = static_cast<double>(site.packedBytes) / 1e6;
    state.counters["paused_ms"] = static_cast<double>(BInstaller::GetPausedMilliseconds());
    state.counters["peak_MiB"] = PeakMebibytes();
}

// The peer: curl fetches the 50 files in one process, sha256sum proves
// them, the raw expander unpacks each one, and sha256sum proves what it
// unpacked (the installer proves both against the signed list).
void BM_PeerCurlSha256Expand(benchmark::State& state)
{
    Site& site = TheSite();
    if (!site.ready) {
        state.SkipWithError("nginx (package nginx-light) is needed on PATH");
        return;
    }
    std::string const out = site.root + "/peer";
    std::string const sums = site.root + "/peer-sums";
    fs::create_directories(sums);
    std::ofstream(sums + "/packed.sha256") << site.packedSums;
    std::ofstream(sums + "/expanded.sha256") << site.expandedSums;
    std::vector<std::string> curl = { "-s", "-f" };
    for (auto const& name : site.names) {
        curl.push_back("http://127.0.0.1:" + std::to_string(site.port) + "/" + name);
        curl.push_back("-o");
        curl.push_back(out + "/" + name);
    }
    std::string const check = "cd '" + out + "' && sha256sum --quiet -c '" + sums + "/";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code error;
        fs::remove_all(out, error);
        fs::create_directories(out + "/data");
        state.ResumeTiming();
        bool const fetched = RunTool("curl", curl);
        bool const packedChecks = fetched && RunTool("sh", { "-c", check + "packed.sha256'" });
        bool expanded = packedChecks;
        for (auto const& name : site.names) {
            std::string const path = out + "/" + name;
            std::string const plain = path.substr(0, path.size() - 4);
            expanded = expanded && CZZip().ExpandFile(path.c_str(), plain.c_str());
        }
        bool const expandedChecks = expanded && RunTool("sh", { "-c", check + "expanded.sha256'" });
        state.PauseTiming();
        bench::Require(fetched, "peer: curl failed");
        bench::Require(packedChecks, "peer: sha256sum -c of the packed files failed");
        bench::Require(expanded, "peer: a packed file did not expand");
        bench::Require(expandedChecks, "peer: sha256sum -c of the expanded files failed");
        RequireModuleFiles(site, out, "peer");
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = PeakMebibytes();
}

// The same files as one module package: the installer pauses between
// archive entries (50 ms per 50 ms of work, 250 ms while a game runs), so
// its time is reported with and without those pauses ("work_ms").
void BM_InstallModulePackage(benchmark::State& state)
{
    Site& site = TheSite();
    if (!site.ready) {
        state.SkipWithError("nginx (package nginx-light) is needed on PATH");
        return;
    }
    InstallerScope scope(site);
    bench::Require(scope.listChecks, "ours: the signed list does not check");
    GamestxtCFVModule module;
    module.SetModName("Package");
    module.SetModPackedFileName("modules/Package.kpk");
    module.SetModPackedFileSize(static_cast<int32_t>(site.packageBytes));
    double workSeconds = 0;
    double pausedSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearInstall(site);
        state.ResumeTiming();
        uint64_t const pausedBefore = BInstaller::GetPausedMilliseconds();
        auto const start = std::chrono::steady_clock::now();
        BInstaller installer(scope.list, scope.check, 0);
        installer.AddDownloadModule(&module);
        bool const ran = RunInstaller(installer);
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        double const paused = static_cast<double>(BInstaller::GetPausedMilliseconds() - pausedBefore) / 1000.0;
        pausedSeconds += paused;
        workSeconds += seconds - paused;
        bench::Require(ran, "ours: the installer threw");
        RequireModuleFiles(site, site.root + "/relocated", "ours");
        state.ResumeTiming();
    }
    state.counters["package_MB"] = static_cast<double>(site.packageBytes) / 1e6;
    state.counters["paused_ms"] = benchmark::Counter(pausedSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["work_ms"] = benchmark::Counter(workSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = PeakMebibytes();
}

// The package's peer: curl fetches it, sha256sum proves it, the raw archive
// reader unpacks it, and sha256sum proves what it unpacked.
void BM_PeerPackage(benchmark::State& state)
{
    Site& site = TheSite();
    if (!site.ready) {
        state.SkipWithError("nginx (package nginx-light) is needed on PATH");
        return;
    }
    std::string const out = site.root + "/peerpackage";
    std::string const sums = site.root + "/peer-sums";
    fs::create_directories(sums);
    std::ofstream(sums + "/package.sha256") << site.packageSums;
    std::ofstream(sums + "/entries.sha256") << site.packageEntrySums;
    std::string const check = "cd '" + out + "' && sha256sum --quiet -c '" + sums + "/";
    double workSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code error;
        fs::remove_all(out, error);
        fs::create_directories(out);
        state.ResumeTiming();
        auto const start = std::chrono::steady_clock::now();
        bool const fetched = RunTool("curl",
            { "-s", "-f", "http://127.0.0.1:" + std::to_string(site.port) + "/modules/Package.kpk", "-o",
                out + "/Package.kpk" });
        bool const packageChecks = fetched && RunTool("sh", { "-c", check + "package.sha256'" });
        bool const extracted
            = packageChecks && CArchive().ExtractArchive((out + "/Package.kpk").c_str(), (out + "/x").c_str(), 0, 0, 0);
        bool const entriesCheck = extracted && RunTool("sh", { "-c", check + "entries.sha256'" });
        workSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        bench::Require(fetched, "peer: curl failed");
        bench::Require(packageChecks, "peer: sha256sum -c of the package failed");
        bench::Require(extracted, "peer: the package did not unpack");
        bench::Require(entriesCheck, "peer: sha256sum -c of the unpacked files failed");
        RequireModuleFiles(site, out + "/x", "peer");
        state.ResumeTiming();
    }
    // The peer never pauses: its work is its whole time.
    state.counters["work_ms"] = benchmark::Counter(workSeconds * 1000.0, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_InstallModuleSet)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PeerCurlSha256Expand)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_InstallModulePackage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PeerPackage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCH_RATIO(BM_InstallModuleSet, BM_PeerCurlSha256Expand);
BENCH_RATIO(BM_InstallModulePackage, BM_PeerPackage);
BENCH_COUNTER_RATIO(BM_InstallModulePackage, BM_PeerPackage, "work_ms");
