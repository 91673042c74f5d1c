// One pass of the server tables' handler over 100 tables in one process, each
// with four seated players in a long betting phase and no traffic, beside the
// floor of such a pass: asking the same six nodes of each table whether a
// packet waits and reading the clock once. Compare the two times per pass;
// the allocation counter shows what the steady state asks of the heap.
#include "common/testing/quietservergame.h"
#include "db/conn/dbconn.h"
#include "db/record/c2dbuser.h"
#include "groundwork/core/tick.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/file/relocation.h"
#include "support/allocationcount.h"
#include "wirelink/node/commnode.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTables = 100;
constexpr int kSeats = 4;

// A game that waits for bets for an hour.
class Game : public QuietServerGame<> {
public:
    Game()
        : QuietServerGame(false)
    {
        SetBetTimeout(3600);
    }
    int32_t GetSlotCount() override { return kSeats; }
    char const* GetTableName() override { return "Bench"; }
    void InitNewRound() override
    {
        for (int32_t slot = 0; slot < kSeats; ++slot)
            GetPlayerConnection(slot)->m_playing = GetPlayerConnection(slot)->m_user != 0;
    }

    CCommNode* Node(int index) const
    {
        CCommNode* const nodes[] = { m_pPlayerNode.get(), m_pTableNode.get(), m_pSlotStatusNode.get(),
            m_pSlotAllocNode.get(), m_pJackpotUpdateNode.get(), m_pPlayerHistoryRequestNode.get() };
        return nodes[index];
    }
};

// The practice files in a fresh current folder, 100 tables with four seated
// players each, all betting.
struct Floor {
    Floor()
    {
        char pattern[] = "/var/tmp/bench-servertick-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        path = pattern;
        std::filesystem::current_path(path);
        platform::SetRelocationEnabledForTesting(false);
        CDBConn db;
        db.Init();
        std::vector<uint32_t> users;
        for (int i = 0; i < kSeats; ++i) {
            c2dbUser user;
            std::snprintf(user.m_userName, sizeof user.m_userName, "user%d", i);
            std::snprintf(user.m_nickName, sizeof user.m_nickName, "nick%d", i);
            uint32_t unused = 0;
            int32_t result = 0;
            db.CreateUser(&user, unused, "", "", "", "", "", "", "", result);
            db.SetUserCash(user.m_id, xmoney(100000), result);
            users.push_back(user.m_id);
        }
        for (int i = 1; i <= kTables; ++i) {
            c2dbTable record;
            record.m_gameLink = CGameLink(i, 1, TABLE_TYPE_PLAYABLE_FIRST, 0);
            record.m_tableMode = 7;
            CGameLink link;
            int32_t result = 0;
            db.CreateTable(&record, 0, link, result);
            auto table = std::make_unique<Game>();
            if (!table->InitTable(CGameLink(i, 1, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0))
                std::abort();
            for (int seat = 0; seat < kSeats; ++seat)
                table->SendAllocateSlot(seat, static_cast<int32_t>(users[static_cast<size_t>(seat)]));
            for (int pass = 0; pass < 3; ++pass)
                table->ServerHandler();
            if (table->GetState() != CServerTableBase::STATE_BETTING)
                std::abort();
            tables.push_back(std::move(table));
        }
    }
    ~Floor()
    {
        for (auto& table : tables)
            table->ExitTable();
        tables.clear();
        std::filesystem::remove_all(path);
    }

    HostGlobals host;
    std::string path;
    std::vector<std::unique_ptr<Game>> tables;
};

Floor& Tables()
{
    static Floor floor;
    return floor;
}

void Report(benchmark::State& state, uint64_t allocations)
{
    state.counters["allocations/pass"]
        = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void BM_ServerHandlerPass(benchmark::State& state)
{
    Floor& floor = Tables();
    uint64_t const before = bench::Allocations();
    for (auto _ : state) {
        for (auto& table : floor.tables)
            benchmark::DoNotOptimize(table->ServerHandler());
    }
    Report(state, bench::Allocations() - before);
}
BENCHMARK(BM_ServerHandlerPass);

void BM_FloorPass(benchmark::State& state)
{
    Floor& floor = Tables();
    uint64_t const before = bench::Allocations();
    for (auto _ : state) {
        for (auto& table : floor.tables) {
            for (int node = 0; node < 6; ++node)
                benchmark::DoNotOptimize(table->Node(node)->IsDataAvailable(false));
            benchmark::DoNotOptimize(Tick(true).GetValue());
        }
    }
    Report(state, bench::Allocations() - before);
}
BENCHMARK(BM_FloorPass);

} // namespace
