// Installing a 50 MB module of 500 files, verified and crash-safe, beside
// the plain shell way of getting the same bytes onto the disk: "tar -x" of
// the same files, "sha256sum" of them and one "sync -f".
//   DownloadPhase: the update run with every packed file (stored) already in
//     download/: size, CRC-32 and SHA-256 of each packed file, unpacking into
//     staging, CRC-32, size and SHA-256 of each result, one flush, journal,
//     renames.
//   Package: one stored archive checked by SHA-256, extracted into staging,
//     each entry checked, the same commit.
// And ApplyBsdiffPatch of a 50 MB file with a 5 MB patch beside bspatch,
// with the peak resident memory of each (a child process per run).
// Goals: each install within 1.5x of the peer, the patch within 1.1x.
#include "common/clientupdate/bsdiffpatch.h"
#include "common/clientupdate/fversion.h"
#include "common/clientupdate/fversioncallbacks.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/clientupdate/modulepackage.h"
#include "common/clientupdate/serverlistcheck.h"
#include "common/clientupdate/unpackfile.h"
#include "groundwork/archive/archive.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/programfolder.h"
#include "platform/file/relocation.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 500 files of 102,400 bytes make 51,200,000 bytes, the 50 MB of the benchmark. The check for
// big/d9/f499.dat in BM_InstallDownloadPhase names the last of these files, so it has to change
// along with kFiles.
constexpr int kFiles = 500;
constexpr size_t kFileSize = 100 * 1024;

std::string Hex(unsigned char const* bytes, size_t size)
{
    std::string hex;
    // Two digits and the terminator. The bytes come in unsigned, so 0x0a gives "0a" and 0xff gives
    // "ff" without sign extension.
    char digits[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

std::string Sha256(std::string const& data)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}

uint32_t Crc(std::string const& data)
{
    // The sum starts at 0 and comes back through the same variable. The fixture prints it in
    // decimal, while SHA-256 digests go into the list as hex.
    uint32_t crc = 0;
    xCalcCRC(reinterpret_cast<unsigned char const*>(data.data()), static_cast<uint32_t>(data.size()), crc, 1);
    return crc;
}

void Write(fs::path const& path, std::string const& bytes)
{
    // An ofstream does not create missing folders, so they are made first. The temporary stream
    // closes at the end of its statement, so the bytes can be read back as soon as this returns.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(fs::path const& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Content(int index)
{
    // The seed depends only on the index, so each run builds the same files while different
    // indexes get different streams. The bytes lie between 32 and 95: a remainder of 0 gives 32,
    // one of 63 gives 95.
    std::mt19937 engine(static_cast<uint32_t>(index) + 1);
    std::string bytes(kFileSize, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(engine() % 64 + 32);
    return bytes;
}

// Callbacks without work, so that reporting progress adds next to nothing to the measured time.
// OneItem returns 0 despite its name; it serves the two cache callbacks.
int32_t One() { return 1; }
int32_t OneCount(int) { return 1; }
int32_t OneProgress(int, int) { return 1; }
int32_t OneItem(SFVersionDownloadItem*) { return 0; }
int32_t OneText(char const*) { return 1; }
int32_t OneStart(int32_t) { return 1; }
void Nothing() { }
void NothingRestart(int32_t) { }

// The folder tree, signed list and archives shared by the three install benchmarks. Building it
// also changes state of the whole process (current folder, program folder, update callbacks), so
// there is one instance, reached through TheFixture(), and Reset() has to run before each measured
// install.
struct Fixture {
    fs::path root;
    fs::path install;
    fs::path files; // the 500 plain files, for the peer
    // Paths of the two archives, not their contents.
    std::string tar;
    std::string package;
    // Filled from the signed list in the constructor; InstallModulePackage gets it in each run of
    // BM_InstallPackage.
    CServerListCheck check;

    Fixture()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/bench-install-XXXXXX";
        root = mkdtemp(pattern);
        install = root / "install";
        files = root / "files";
        fs::create_directories(install);
        fs::create_directories(root / "served");
        // A signing key of our own; the public half is the trusted key.
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key);
        char* pem = nullptr;
        // The pointer leads into the BIO's own buffer, so the text must be written out before
        // BIO_free.
        auto const pemSize = BIO_get_mem_data(bio, &pem);
        Write(root / "program/update-keys.pem", std::string(pem, static_cast<size_t>(pemSize)));
        BIO_free(bio);
        platform::SetProgramFolderForTesting((root / "program").string());
        platform::SetRelocationEnabledForTesting(false);
        // The install folder becomes the current one, because the list and map files are later
        // named by bare relative names such as "srvmap.lst".
        fs::current_path(install);

        std::string list = "{ = module, Big\n Description = d\n Classname = c\n"
                           " PackedFile = TRUE, modules/Big.kpk, TRUE, 1, TRUE, 1, FALSE, , FALSE, 0, FALSE, 0\n"
                           " Mode = Normal\n MustDownload = TRUE\n";
        // The digests are gathered beside the module's file lines in one loop and joined to them
        // afterwards, since one signature has to cover both.
        std::string digests = "{ = Digests\n";
        CArchive archive;
        archive.OpenNew((root / "package.kpk").c_str());
        for (int i = 0; i < kFiles; ++i) {
            // Fifty files share a folder: file 123 becomes big/d2/f123.dat, and the last one, 499,
            // lands in d9.
            std::string const name = "big/d" + std::to_string(i / 50) + "/f" + std::to_string(i) + ".dat";
            std::string const bytes = Content(i);
            Write(files / name, bytes);
            // The served copy holds the plain bytes unchanged. Its CRC, size and digest therefore
            // equal those of the installed file, which is why the lines below use each value
            // twice.
            Write(root / "served" / (name + ".rpk"), bytes);
            std::string const size = std::to_string(bytes.size());
            std::string const crc = std::to_string(Crc(bytes));
            list += " File = TRUE, " + name + ", TRUE, " + crc + ", TRUE, " + size + ", TRUE, " + name + ".rpk, TRUE, "
                + crc + ", TRUE, " + size + "\n";
            std::string const digest = Sha256(bytes);
            digests += " SHA256 = " + name + ", " + digest + "\n SHA256 = " + name + ".rpk, " + digest + "\n";
            archive.AddFile((files / name).c_str(), name.c_str(), 0, 0);
        }
        // The archive has to be closed before its digest is taken below, or the digest could cover
        // an unfinished file.
        archive.Close();
        package = (root / "package.kpk").string();
        digests += " SHA256 = modules/Big.kpk, " + Sha256(Read(package)) + "\n}\n";
        list += "}\n" + digests;
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Ed25519 does its own hashing, so no digest type is given and the whole text is signed in
        // one call. The signature is 64 bytes long, 128 hex digits in the list.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, signature, &length, reinterpret_cast<unsigned char const*>(list.data()), list.size());
        EVP_MD_CTX_free(context);
        EVP_PKEY_free(key);
        // The signature line is appended only in the written file and is not part of the signed
        // bytes. Anything added to `list` after the signing call would make the signature fail.
        Write(install / "srvmap.lst", list + "Signature = ED25519, " + Hex(signature, length) + "\n");
        CKCBL document;
        CFVModuleHandler modules;
        // This has to follow the writing of the key and the list and the change of folder. Only
        // `check` is kept; the document and the module handler are dropped when the constructor
        // ends.
        check.CheckFile("srvmap.lst", document, modules);
        tar = (root / "files.tar").string();
        // With -C the entries start at "big", so unpacking inside the install folder gives the
        // same tree as the other two installs.
        std::string const command = "tar -cf " + tar + " -C " + files.string() + " big";
        if (std::system(command.c_str()) != 0)
            std::abort();

        // Unpacking and downloading use the library's own callbacks, so their work is measured;
        // the remaining ones do nothing.
        FVersion_SetCallBack_UnpackFile(Callback_UnpackFile);
        FVersion_SetCallBack_Download(Callback_Download);
        FVersion_SetCallBack_CheckStartModules(OneCount);
        FVersion_SetCallBack_CheckStartFiles(OneCount);
        FVersion_SetCallBack_CheckProgressModuleDone(OneProgress);
        FVersion_SetCallBack_CheckProgressFileDone(OneProgress);
        FVersion_SetCallBack_CheckEnd(One);
        FVersion_SetCallBack_LoadStart(One);
        FVersion_SetCallBack_LoadEnd(One);
        FVersion_SetCallBack_SaveStart(One);
        FVersion_SetCallBack_SaveEnd(One);
        FVersion_SetCallBack_UnpackStart(OneStart);
        FVersion_SetCallBack_UnpackProgress(OneText);
        FVersion_SetCallBack_UnpackEnd(One);
        FVersion_SetCallBack_IsInCache(OneItem);
        FVersion_SetCallBack_CopyCache(OneItem);
        FVersion_SetCallBack_Restart(NothingRestart);
        FVersion_SetCallBack_DownloadComplete(Nothing);
        FVersion_SetCallBack_MissingCriticalFiles(Nothing);
    }
    ~Fixture()
    {
        // The process first leaves the folder it is about to delete. The overloads with an error
        // code keep a failed cleanup from throwing out of the destructor.
        std::error_code error;
        fs::current_path("/tmp", error);
        fs::remove_all(root, error);
    }

    // An empty installation with the packed files waiting in download/.
    void Reset(bool withPackedFiles)
    {
        // Removing something that does not exist is no error, so the first run passes here as
        // well. The module status is dropped both on disk and in memory, or a later run could
        // still see the module as installed.
        fs::remove_all(install / "big");
        fs::remove_all(install / "download");
        fs::remove(install / "filemap.lst");
        fs::remove(install / "modstatus.lst");
        CKCBLModStatus::ResetForTesting();
        // A fresh copy for each run, so whatever an update does to download/ cannot reach `served`
        // or the next run.
        if (withPackedFiles)
            fs::copy(root / "served", install / "download", fs::copy_options::recursive);
        // Start every run with a clean page cache state for writes.
        std::system(("sync -f " + install.string()).c_str());
    }
};

Fixture& TheFixture()
{
    // Built on first use. The benchmarks ask for it before their loops, so the setup stays out of
    // the measured time, and it is skipped entirely when only patch benchmarks run.
    static Fixture fixture;
    return fixture;
}

// User and system time of this process and of its waited-for children, in
// seconds: the peer does its work in child processes, which the benchmark's
// own CPU column does not see.
double CpuSeconds()
{
    double total = 0;
    for (int who : { RUSAGE_SELF, RUSAGE_CHILDREN }) {
        rusage usage {};
        getrusage(who, &usage);
        // Seconds and microseconds are joined: 2 s and 500,000 us count as 2.5.
        for (timeval const& time : { usage.ru_utime, usage.ru_stime })
            total += static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    }
    return total;
}

// Wall time is the iteration's time; "cpu_ms" is the mean CPU time per
// iteration, children included, the fairer figure on a loaded machine.
template<typename Work> void Timed(benchmark::State& state, Work const& work)
{
    // The CPU reading encloses the wall clock reading, so the cost of getrusage stays out of the
    // wall time. Only `work` is measured; the Reset() before it is not, which holds only for
    // benchmarks registered with UseManualTime.
    double const cpuStart = CpuSeconds();
    auto const start = std::chrono::steady_clock::now();
    work();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::Counter& cpu = state.counters["cpu_ms"];
    // Added up over the iterations and divided by their number at the end: five runs totalling
    // 4,000 ms are reported as 800.
    cpu.value += (CpuSeconds() - cpuStart) * 1000.0;
    cpu.flags = benchmark::Counter::kAvgIterations;
}

void BM_InstallDownloadPhase(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    BList<GamestxtCFVModule> games(true);
    auto* module = new GamestxtCFVModule;
    // The name has to match the module in the signed list.
    module->SetModName("Big");
    module->SetModForceDownload(1);
    games.Add(module);
    for (auto _ : state) {
        fixture.Reset(true);
        Timed(state, [&] {
            if (FVersion_ValidateFiles("srvmap.lst", "filemap.lst", 1, 0, 0, &games, 1) != 1)
                state.SkipWithError("the update failed");
        });
        // Looks for the last file after the clock has stopped, so a run that reports success
        // without installing anything does not count.
        if (!fs::exists(fixture.install / "big/d9/f499.dat"))
            state.SkipWithError("nothing installed");
    }
    // Counts installed bytes, not packed ones, the same figure in all three install benchmarks, so
    // their rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_InstallDownloadPhase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InstallPackage(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    for (auto _ : state) {
        fixture.Reset(false);
        Timed(state, [&] {
            // The second argument is the name under which the list carries the package's digest;
            // the archive itself lies elsewhere, at `package`.
            if (InstallModulePackage(fixture.package.c_str(), "modules/Big.kpk", fixture.check) != 1)
                state.SkipWithError("the install failed");
        });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_InstallPackage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeerTarSha256Sync(benchmark::State& state)
{
    Fixture& fixture = TheFixture();
    // The steps are joined with &&, so a failed step skips the rest and gives a nonzero status.
    // The names pass between find and xargs separated by null bytes, and sync comes last so that
    // it covers the files just unpacked.
    std::string const command = "tar -xf " + fixture.tar + " -C " + fixture.install.string() + " && find "
        + (fixture.install / "big").string() + " -type f -print0 | xargs -0 sha256sum > /dev/null" + " && sync -f "
        + fixture.install.string();
    for (auto _ : state) {
        fixture.Reset(false);
        Timed(state, [&] {
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("tar, sha256sum or sync failed");
        });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_PeerTarSha256Sync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- delta patch ----

std::string Number(int64_t value)
{
    // The patch format stores a sign and a magnitude, low byte first, not two's complement: 260
    // starts with bytes 04 01, and -1 would be 01, six zero bytes and 80. The callers pass sizes
    // and zero, so the top bit is free for the sign.
    uint64_t const magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(magnitude >> (8 * i));
    if (value < 0)
        bytes[7] = static_cast<char>(bytes[7] | 0x80);
    return bytes;
}

std::string Bzip(std::string const& bytes)
{
    // bzip2 can enlarge data it cannot compress, by up to 1% plus 600 bytes. `length` goes in as
    // the room available and comes back as the bytes written.
    std::string out(bytes.size() + bytes.size() / 100 + 700, '\0');
    unsigned int length = static_cast<unsigned int>(out.size());
    BZ2_bzBuffToBuffCompress(
        out.data(), &length, const_cast<char*>(bytes.data()), static_cast<unsigned int>(bytes.size()), 9, 0, 0);
    out.resize(length);
    return out;
}

// The old file and its patch, kept apart from Fixture so that the patch benchmarks can run without
// building the install tree.
struct PatchFixture {
    fs::path root;
    std::string oldPath;
    std::string patchPath;
    PatchFixture()
    {
        char pattern[] = "/tmp/bench-patch-XXXXXX";
        root = mkdtemp(pattern);
        oldPath = (root / "old.bin").string();
        patchPath = (root / "patch.bsd").string();
        // 50 MB old file; the new one keeps it with sparse edits and 4 MB of
        // new bytes in ten places, as a new version of a program does.
        constexpr size_t kOld = 50u << 20;
        std::mt19937 engine(7);
        std::string old(kOld, '\0');
        for (auto& byte : old)
            byte = static_cast<char>(engine());
        std::ofstream(oldPath, std::ios::binary) << old;
        std::string control;
        std::string diff;
        std::string extra;
        // 52,428,800 / 10 is exactly 5,242,880, so the ten blocks cover the whole old file with no
        // rest.
        size_t const block = kOld / 10;
        for (int i = 0; i < 10; ++i) {
            // Diff bytes are added to the old bytes, so a zero keeps the old byte. One position in
            // 97 gets a random value, about 54,000 per block, and the long zero runs between them
            // compress well.
            std::string part(block, '\0');
            for (size_t at = 0; at < block; at += 97)
                part[at] = static_cast<char>(engine());
            diff += part;
            std::string added(400 * 1024, '\0');
            for (auto& byte : added)
                byte = static_cast<char>(engine());
            extra += added;
            // One control entry: bytes to take from the old file plus diff, bytes to copy from
            // extra, and how far to move in the old file afterwards. The move is 0 because the
            // blocks follow each other directly.
            control += Number(static_cast<int64_t>(block)) + Number(static_cast<int64_t>(added.size())) + Number(0);
        }
        // Control and diff are packed first because the header states their packed sizes. Extra
        // runs to the end of the file and needs none. The new size is 52,428,800 + 4,096,000 =
        // 56,524,800 bytes.
        std::string const packedControl = Bzip(control);
        std::string const packedDiff = Bzip(diff);
        std::ofstream(patchPath, std::ios::binary) << std::string("BSDIFF40")
                + Number(static_cast<int64_t>(packedControl.size())) + Number(static_cast<int64_t>(packedDiff.size()))
                + Number(static_cast<int64_t>(diff.size() + extra.size())) + packedControl + packedDiff + Bzip(extra);
    }
    ~PatchFixture()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
};

PatchFixture& ThePatch()
{
    static PatchFixture fixture;
    return fixture;
}

// Runs `work` in a child; its peak resident set goes to `peakKiB`.
template<typename Work> bool InChild(Work const& work, int64_t& peakKiB)
{
    pid_t const pid = fork();
    // _exit skips the static destructors. With a normal exit the child would delete the temporary
    // folders the parent still uses.
    if (pid == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage {};
    // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would give the largest
    // peak of all children so far.
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    // Linux gives this value in KiB. A child ended by a signal counts as failed below, just like a
    // nonzero exit code.
    peakKiB = static_cast<int64_t>(usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ApplyOurs(PatchFixture const& fixture, std::string const& out, int64_t& peak)
{
    // Runs in a child although it could be called directly, so that both sides pay for a fork and
    // have their memory measured alike.
    return InChild(
        [&] { return ApplyBsdiffPatch(fixture.oldPath.c_str(), out.c_str(), fixture.patchPath.c_str()) == 1; }, peak);
}

bool ApplyBspatch(PatchFixture const& fixture, std::string const& out, int64_t& peak)
{
    return InChild(
        [&] {
            execl("/usr/bin/bspatch", "bspatch", fixture.oldPath.c_str(), out.c_str(), fixture.patchPath.c_str(),
                static_cast<char*>(nullptr));
            // Reached only when execl fails, since a successful call replaces the process. The
            // child then exits with 1, which InChild reports as false.
            return false;
        },
        peak);
}

// Both sides write the same new file, checked once before timing; empty when
// they do, else the reason.
std::string const& PatchCheck()
{
    static std::string const problem = [] {
        PatchFixture& fixture = ThePatch();
        std::string const ours = (fixture.root / "check-ours.bin").string();
        std::string const theirs = (fixture.root / "check-theirs.bin").string();
        int64_t peak = 0;
        std::string reason;
        // The files are compared only when both sides succeeded; otherwise the first failure gives
        // the reason.
        if (!ApplyOurs(fixture, ours, peak))
            reason = "the patch failed";
        else if (!ApplyBspatch(fixture, theirs, peak))
            reason = "bspatch failed (package bsdiff)";
        else if (ScratchFolder::Read(ours) != ScratchFolder::Read(theirs))
            reason = "ApplyBsdiffPatch and bspatch wrote different files";
        std::error_code error;
        fs::remove(ours, error);
        fs::remove(theirs, error);
        return reason;
    }();
    return problem;
}

void BM_ApplyBsdiffPatch(benchmark::State& state)
{
    if (!PatchCheck().empty()) {
        // The text belongs to a static string, so the pointer stays valid after this function
        // returns.
        state.SkipWithError(PatchCheck().c_str());
        return;
    }
    PatchFixture& fixture = ThePatch();
    std::string const out = (fixture.root / "ours.bin").string();
    int64_t peak = 0;
    for (auto _ : state) {
        Timed(state, [&] {
            if (!ApplyOurs(fixture, out, peak))
                state.SkipWithError("the patch failed");
        });
    }
    // Each run overwrites `peak`, so this is the figure of the last iteration and not a mean or
    // maximum.
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["patch_MiB"] = static_cast<double>(fs::file_size(fixture.patchPath)) / 1048576.0;
}
BENCHMARK(BM_ApplyBsdiffPatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeerBspatch(benchmark::State& state)
{
    if (!PatchCheck().empty()) {
        state.SkipWithError(PatchCheck().c_str());
        return;
    }
    PatchFixture& fixture = ThePatch();
    std::string const out = (fixture.root / "theirs.bin").string();
    int64_t peak = 0;
    for (auto _ : state) {
        Timed(state, [&] {
            if (!ApplyBspatch(fixture, out, peak))
                state.SkipWithError("bspatch failed (package bsdiff)");
        });
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}
// The same unit, manual time and five iterations as for BM_ApplyBsdiffPatch, so the two rows can
// be read side by side.
BENCHMARK(BM_PeerBspatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
