// The game lists of the session and the game list's look-up, beside their peers:
// - a favourite-games answer of 1,000 numbered items taken off the info node
//   and read by its poll, beside one CKCBL::Import of the same packet (a
//   search from the top for every number would cost 500 imports' worth of
//   item visits);
// - GameList::GetModule over a catalogue of 1,000 games, beside
//   std::unordered_map::find over the same ids.
#include "common/business/gamelist/gamelist.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/connection/connection.h"
#include "common/player/player.h"
#include "common/sessiontesting/infonodeconnection.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/relocation.h"
#include "platform/system/clock.h"
#include "timer/alarm/timer.h"
#include "wirelink/node/commnode.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

using common::RequestKind;

constexpr int kGames = 1000;

class BenchPlayer : public common::Player {
public:
    explicit BenchPlayer(common::Connection& connection)
        : Player(connection)
    {
        SetRequestWaitLimit(0xFFFFFFFFu);
    }
    void Arm() { Poll(RequestKind::FavoriteGames).Start(); }
};

std::string const& FavouritesPacket()
{
    static std::string const packet = [] {
        std::string text = "GetFavoriteGames\n";
        for (int i = 1; i <= kGames; ++i)
            text += "Game" + std::to_string(i) + " = " + std::to_string(100000 + i) + "\n";
        return text;
    }();
    return packet;
}

struct Session {
    HostGlobals globals;
    InfoNodeConnection connection;
    BenchPlayer player { connection };
    uint32_t offset { 0 };

    void Pass()
    {
        offset += 100;
        platform::SetClockOffsetForTesting(offset);
        timer::Timer::Instance().Tick(::Tick(true));
    }
};

void BM_FavouriteGamesAnswer(benchmark::State& state)
{
    Session session;
    CCommNode& node = *session.connection.GetInfoNode();
    session.player.Arm();
    session.Pass(); // the poll starts
    for (auto _ : state) {
        state.PauseTiming();
        // A client delivers its posted messages every frame; left queued,
        // they would grow the heap under every later pass.
        msgcoord::Coordinator::Instance().ProcessQueue();
        if (!node.InsertNodePacket(FavouritesPacket().data(), static_cast<uint32_t>(FavouritesPacket().size())))
            std::abort();
        session.player.Arm();
        state.ResumeTiming();
        session.Pass();
    }
    if (session.player.GetFavoriteGames().size() != kGames)
        std::abort();
}
BENCHMARK(BM_FavouriteGamesAnswer);

void BM_PeerImportFavourites(benchmark::State& state)
{
    HostGlobals globals;
    for (auto _ : state) {
        CKCBL document;
        benchmark::DoNotOptimize(
            document.Import(FavouritesPacket().data(), static_cast<int32_t>(FavouritesPacket().size())));
    }
}
BENCHMARK(BM_PeerImportFavourites);

// The catalogue files of 1,000 games in a folder of their own, the current
// directory while the list is loaded.
struct Catalogue {
    HostGlobals globals;
    ScratchFolder folder;

    Catalogue()
    {
        std::filesystem::create_directories(folder / "install/xrs");
        std::ofstream games(folder / "install/games.xrs");
        std::ofstream order(folder / "install/xrs/config_game_order.xrs");
        order << "{ = GameOrder\n Category = TABLEGAMES\n";
        for (int i = 1; i <= kGames; ++i) {
            games << "{ = Game\n name = Game" << i << "\n id = " << 1000 + i * 7 << "\n module = game" << i
                  << ".dll\n}\n";
            order << " Game = Game" << i << "\n";
        }
        order << "}\n";
        games.close();
        order.close();
        std::filesystem::path const saved = std::filesystem::current_path();
        std::filesystem::current_path(folder / "install");
        platform::SetRelocationRootForTesting((folder / "relocated").c_str());
        CKCBLModStatus::ResetForTesting();
        bool const loaded = common::GameList::Instance().Load();
        std::filesystem::current_path(saved);
        if (!loaded || common::GameList::Instance().GetGamesList().size() != kGames)
            std::abort();
    }
    ~Catalogue() { platform::SetRelocationRootForTesting(nullptr); }
};

int IdAt(int i) { return 1000 + (i % kGames + 1) * 7; }

void BM_GetModule(benchmark::State& state)
{
    Catalogue catalogue;
    common::GameList const& list = common::GameList::Instance();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.GetModule(IdAt(i++)));
}
BENCHMARK(BM_GetModule);

void BM_PeerUnorderedMapFind(benchmark::State& state)
{
    Catalogue catalogue;
    std::unordered_map<int, GamestxtCFVModule*> map;
    for (GamestxtCFVModule* game : common::GameList::Instance().GetGamesList())
        map.emplace(game->GetGameid(), game);
    int i = 0;
    for (auto _ : state) {
        auto const found = map.find(IdAt(i++));
        benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
    }
}
BENCHMARK(BM_PeerUnorderedMapFind);

} // namespace
