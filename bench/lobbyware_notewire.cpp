// Loading a stored inbox of 2,000 messages (list the folder, read, unscramble,
// parse, sort) beside its peer: reading the same files with read() into one
// buffer and XOR-ing them with the key a word at a time, nothing more. Both
// sides' messages are compared with the stored ones before the timed passes.
#include "common/business/notewire/notewirebusiness.h"
#include "common/business/notewire/notewirefile.h"
#include "common/config/configmainxrs.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/filesystem.h"
#include "platform/file/relocation.h"
#include "support/outputcheck.h"
#include "support/ratio.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMessages = 2000;

common::Notewire StoredMessage(int id)
{
    common::Notewire message;
    message.id = id;
    message.topic = "Your weekly bonus number " + std::to_string(id);
    message.body = std::string(400, 'x') + std::to_string(id);
    message.dateTime = "2026-12-15 10:00";
    message.timestamp = std::to_string(1765800000 + id);
    message.file = "messages/-1/" + std::to_string(id) + ".dat";
    return message;
}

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
            common::Notewire const message = StoredMessage(id);
            std::vector<uint8_t> const bytes = common::notewirefile::Scramble(
                common::notewirefile::FormatMessage(message), common::notewirefile::kDefaultKey);
            std::string path;
            bench::Require(xWritePath(message.file.c_str(), path), "no path for " + message.file);
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
    // Every stored message once, with its own fields.
    bench::Require(business.LoadStoredMessages(), "ours: the inbox did not load");
    std::vector<bool> seen(kMessages + 1);
    for (auto const& message : business.GetMessageList()) {
        bench::Require(message && message->id >= 1 && message->id <= kMessages && !seen[size_t(message->id)],
            "ours: a message that was not stored, or twice");
        seen[size_t(message->id)] = true;
        common::Notewire const stored = StoredMessage(message->id);
        bench::Require(
            message->topic == stored.topic && message->body == stored.body && message->timestamp == stored.timestamp,
            "ours: message " + std::to_string(message->id) + " differs from the stored one");
    }
    bench::Require(business.GetMessageList().size() == kMessages, "ours: messages are missing");
    msgcoord::Coordinator::Instance().ProcessQueue();
    for (auto _ : state) {
        bool const loaded = business.LoadStoredMessages();
        state.PauseTiming();
        bench::Require(loaded && business.GetMessageList().size() == kMessages, "ours: the inbox did not load");
        msgcoord::Coordinator::Instance().ProcessQueue();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadStoredMessages)->Unit(benchmark::kMillisecond);

// Reads every stored file of the folder into `buffer` (as large as the
// largest file) and XORs it with the key a word at a time; `texts`, when
// given, receives each file's text by its name.
size_t ReadAndXorFiles(std::string const& folder, std::string const& key, std::vector<char>& buffer,
    std::vector<std::pair<std::string, std::string>>* texts = nullptr)
{
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::ListFolder(folder, "*.dat", entries) || entries.size() != kMessages)
        return 0;
    // The key repeated to a whole number of words.
    std::string pattern = key;
    while (pattern.size() % sizeof(uint64_t) != 0)
        pattern += key;
    size_t total = 0;
    for (auto const& entry : entries) {
        int const fd = open((folder + entry.name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        size_t size = 0;
        for (ssize_t got = 0; (got = read(fd, buffer.data() + size, buffer.size() - size)) > 0;)
            size += size_t(got);
        close(fd);
        size_t i = 0;
        for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
            uint64_t word;
            uint64_t mask;
            std::memcpy(&word, buffer.data() + i, sizeof word);
            std::memcpy(&mask, pattern.data() + i % pattern.size(), sizeof mask);
            word ^= mask;
            std::memcpy(buffer.data() + i, &word, sizeof word);
        }
        for (; i < size; ++i)
            buffer[i] = static_cast<char>(buffer[i] ^ pattern[i % pattern.size()]);
        total += size;
        benchmark::DoNotOptimize(buffer.data());
        if (texts)
            texts->emplace_back(entry.name, std::string(buffer.data(), size));
    }
    return total;
}

void BM_PeerReadAndXorFiles(benchmark::State& state)
{
    Inbox inbox;
    std::string written;
    bench::Require(xWritePath("messages/-1/0.dat", written), "no path for the messages");
    std::string const folder = written.substr(0, written.size() - 5);
    std::string const key = std::string(common::notewirefile::kDefaultKey) + '\0';
    // Every file's text: the stored message and its zero byte. Both sides
    // are timed on files read once before, as ours are by Connect: the first
    // read of a new file also writes its access time.
    std::vector<char> buffer(common::notewirefile::kMostFileBytes);
    std::vector<std::pair<std::string, std::string>> texts;
    bench::Require(ReadAndXorFiles(folder, key, buffer, &texts) > 0, "peer: the files could not be read");
    for (auto const& [name, text] : texts) {
        int const id = std::atoi(name.c_str());
        bench::Require(id >= 1 && id <= kMessages
                && text == common::notewirefile::FormatMessage(StoredMessage(id)) + std::string(1, '\0'),
            "peer: " + name + " does not give the stored message");
    }
    for (auto _ : state)
        bench::Require(ReadAndXorFiles(folder, key, buffer) > 0, "peer: the files could not be read");
}
BENCHMARK(BM_PeerReadAndXorFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_RATIO(BM_LoadStoredMessages, BM_PeerReadAndXorFiles);
