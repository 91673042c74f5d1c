// Loading a stored inbox of 2,000 messages (list the folder, read, unscramble,
// parse, sort) beside its peer: reading the same files and XOR-ing them with
// the key, nothing more.
#include "common/business/notewire/notewirebusiness.h"
#include "common/business/notewire/notewirefile.h"
#include "common/config/configmainxrs.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/filesystem.h"
#include "platform/relocation.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 2000;

// An installation whose relocated messages folder holds the stored inbox.
struct Inbox {
    HostGlobals globals;
    ScratchFolder folder;
    std::filesystem::path saved { std::filesystem::current_path() };

    Inbox()
    {
        std::filesystem::create_directories(folder / "install/xrs");
        std::ofstream(folder / "install/xrs/config_common_main.xrs") << "{ = Config\nNOTEWIRE_COUNT = -1\n}\n";
        std::filesystem::current_path(folder / "install");
        platform::SetRelocationRootForTesting((folder / "relocated").c_str());
        for (int id = 1; id <= kMessages; ++id) {
            common::Notewire message;
            message.id = id;
            message.topic = "Your weekly bonus number " + std::to_string(id);
            message.body = std::string(400, 'x') + std::to_string(id);
            message.dateTime = "2026-12-15 10:00";
            message.timestamp = std::to_string(1765800000 + id);
            message.file = "messages/-1/" + std::to_string(id) + ".dat";
            std::vector<uint8_t> const bytes = common::notewirefile::Scramble(
                common::notewirefile::FormatMessage(message), common::notewirefile::kDefaultKey);
            std::string path;
            if (!xWritePath(message.file.c_str(), path))
                std::abort();
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
        }
    }
    ~Inbox()
    {
        std::filesystem::current_path(saved);
        platform::SetRelocationRootForTesting(nullptr);
    }
};

void BM_LoadStoredMessages(benchmark::State& state)
{
    Inbox inbox;
    common::NotewireBusiness business;
    business.Connect("", 0, true, "");
    for (auto _ : state) {
        if (!business.LoadStoredMessages() || business.GetMessageList().size() != kMessages)
            std::abort();
        state.PauseTiming();
        msgcoord::Coordinator::Instance().ProcessQueue();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadStoredMessages)->Unit(benchmark::kMillisecond);

// Reads every stored file of the folder and XORs it with the key.
size_t ReadAndXorFiles(std::string const& folder, std::string const& key)
{
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::ListFolder(folder, "*.dat", entries) || entries.size() != kMessages)
        std::abort();
    size_t total = 0;
    for (auto const& entry : entries) {
        std::ifstream in(folder + entry.name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
        total += bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    return total;
}

void BM_PeerReadAndXorFiles(benchmark::State& state)
{
    Inbox inbox;
    std::string written;
    if (!xWritePath("messages/-1/0.dat", written))
        std::abort();
    std::string const folder = written.substr(0, written.size() - 5);
    std::string const key = std::string(common::notewirefile::kDefaultKey) + '\0';
    // Both sides are timed on files read once before, as ours are by Connect:
    // the first read of a new file also writes its access time.
    (void)ReadAndXorFiles(folder, key);
    for (auto _ : state) {
        if (ReadAndXorFiles(folder, key) == 0)
            std::abort();
    }
}
BENCHMARK(BM_PeerReadAndXorFiles)->Unit(benchmark::kMillisecond);

} // namespace
