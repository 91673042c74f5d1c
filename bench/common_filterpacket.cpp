// A user process's send hook filtering a 2 KB table packet for one user,
// beside CKCBL Import and Export of the same packet (the work a filter that
// re-exports cannot avoid): once with the private chunks of six players
// (goal: filter at most 1.2 times the pair), once with public chunks only
// (goal: filter at least 3 times faster than the pair, since nothing is
// written back). Every pass starts from the same packet bytes.
#include "common/servertable/servertablebase.h"
#include "common/table/tableprotocol.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/packet/sxpacket.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kPacketBytes = 2048;

// A table message of about 2 KB: the round's public items, then per player
// a chunk (private or public) with his cards and money, repeated until the
// size is reached.
std::string TablePacket(char const* chunkKind)
{
    CKCBL document;
    document.NewItem("ChangeClientState", KLONG, 2, KEND);
    document.NewItem("Command", KSTRING, "NewRound", KEND);
    document.NewItem("TimeOut", KLONG, 20000, KEND);
    document.NewItem("RoundID", KLONG, 123456, KEND);
    std::string text;
    for (int round = 0; text.size() < kPacketBytes; ++round) {
        for (int32_t player = 1; player <= 6 && text.size() < kPacketBytes; ++player) {
            document.NewChunk(KSTRING, chunkKind, KSTRING, "PlNode", KLONG, player, KLONG, 0, KEND);
            document.NewItem("Cards", KLONG, 12 + player, KLONG, 30 + round, KLONG, 41, KEND);
            document.NewItem("Money", KSTRING, "1250.00", KEND);
            document.NewItem("Bet", KLONG, 10 * player, KEND);
            document.ExitChunk();
            text = document.ExportString();
        }
    }
    return text;
}

// One node packet of the table node, refilled from `text` before each pass.
class Packet {
public:
    explicit Packet(std::string text)
        : m_text(std::move(text))
        , m_packet(BuildPacket(PACKET_TYPE_CNODE, 0, "Bench_12", CNODE_SERVER, 1, m_text.data(),
              static_cast<uint32_t>(m_text.size()), false))
    {
        void* data = nullptr;
        if (!m_packet || !Node()->GetNodeDataPtr(data))
            std::abort();
        m_data = static_cast<char*>(data);
    }
    ~Packet() { DeletePacket(m_packet); }
    Packet(Packet const&) = delete;
    Packet& operator=(Packet const&) = delete;

    void Refill() { std::memcpy(m_data, m_text.data(), m_text.size()); }
    SXPacketCNode* Node() { return static_cast<SXPacketCNode*>(m_packet); }
    char* Data() { return m_data; }
    [[nodiscard]] int32_t Size() const { return static_cast<int32_t>(m_text.size()); }

private:
    std::string m_text;
    SXPacket* m_packet;
    char* m_data { nullptr };
};

void Filter(benchmark::State& state, char const* chunkKind)
{
    HostGlobals host;
    Packet packet(TablePacket(chunkKind));
    for (auto _ : state) {
        packet.Refill();
        benchmark::DoNotOptimize(CServerTableBase::FilterPacket(packet.Node(), 3));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * packet.Size());
}

void ImportExport(benchmark::State& state, char const* chunkKind)
{
    HostGlobals host;
    Packet packet(TablePacket(chunkKind));
    for (auto _ : state) {
        packet.Refill();
        CKCBL document;
        int32_t written = 0;
        benchmark::DoNotOptimize(document.Import(packet.Data(), packet.Size()));
        benchmark::DoNotOptimize(document.Export(packet.Data(), packet.Size(), &written, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * packet.Size());
}

void BM_FilterSixPrivate(benchmark::State& state) { Filter(state, tableprotocol::kPrivatePlayerData); }
void BM_ImportExportSixPrivate(benchmark::State& state) { ImportExport(state, tableprotocol::kPrivatePlayerData); }
void BM_FilterPublicOnly(benchmark::State& state) { Filter(state, tableprotocol::kPlayerData); }
void BM_ImportExportPublicOnly(benchmark::State& state) { ImportExport(state, tableprotocol::kPlayerData); }

BENCHMARK(BM_FilterSixPrivate);
BENCHMARK(BM_ImportExportSixPrivate);
BENCHMARK(BM_FilterPublicOnly);
BENCHMARK(BM_ImportExportPublicOnly);

} // namespace
