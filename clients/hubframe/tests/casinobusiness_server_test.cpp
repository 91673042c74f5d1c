// The casino business over the process's real services in a demo
// installation, its session connected to an application server of the
// test's own: the state flow runs both start-up stages to ".Done", and the
// lobby services in its slots then answer the program through that server.
#include "hubframe/business/casinobusiness.h"

#include "busrecorder.h"
#include "demolobbyserver.h"
#include "realservicesscope.h"

#include "common/bridge/externalmessages.h"
#include "common/business/freegames/freegamesbusiness.h"
#include "common/business/tournament/tournamentbusiness.h"
#include "common/config/configmainxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/connection/connection.h"
#include "common/connection/proxyconfig.h"
#include "groundwork/core/tick.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/file/programfolder.h"
#include "timer/alarm/timer.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/testing/appservertestserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class CasinoBusinessServerTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("XDG_CONFIG_HOME", At("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", At("data").c_str(), 1);
        MakeInstallation();
        common::ConfigMainXrs::Instance() = Unloaded();
        LanguageHandler::Instance().SetCurrentLanguage(common::LanguageIsoXrs::Instance().GetLanguageIso());
        // The bridge runs only where its marker lies beside the program, and
        // under names of this test's own.
        // The random source of the connection loads from there as well.
        std::filesystem::create_symlink(platform::ProgramFolder() + "/libbridgecalls.so", At("install/libbridgecalls.so"));
        platform::SetProgramFolderForTesting(At("install"));
        Put(At("install/") + common::ExternalMessages::kMarkerFile, "");
        common::ExternalMessages::Instance().SetNameSuffixForTesting("-casinotest" + std::to_string(::getpid()));
        timer::Timer::Instance();
        m_server = std::make_unique<ScriptedAppServer>(DemoLobbyServe, nullptr, 0, true, 0, "127.0.0.2");
    }
    void TearDown() override
    {
        m_business.reset();
        common::Connection::Instance().Exit();
        m_server.reset();
        platform::SetProgramFolderForTesting("");
        common::ConfigMainXrs::Instance() = Unloaded();
        TempFolder::TearDown();
    }
    static common::ConfigMainXrs const& Unloaded()
    {
        static common::ConfigMainXrs const unloaded = common::ConfigMainXrs::Instance();
        return unloaded;
    }

    // The demo seed's resource files, player messages switched on, and a
    // catalogue of one installed game.
    void MakeInstallation()
    {
        std::filesystem::create_directories(At("install/xrs"));
        for (auto const& entry : std::filesystem::directory_iterator(CASINO_DEMO_SEED "/xrs"))
            std::filesystem::copy_file(entry.path(), At("install/xrs/" + entry.path().filename().string()));
        std::string main = Get(At("install/xrs/config_common_main.xrs"));
        main.insert(main.rfind('}'), "    NOTEWIRE_ENABLED = 1\n");
        Put(At("install/xrs/config_common_main.xrs"), main);
        Put(At("install/games.xrs"),
            "{ = Game\n name = Blackjack\n id = 101\n module = blackjack\n Showname = GAME_BLACKJACK\n}\n");
        Put(At("install/modstatus.lst"), "modstatus = Main, 1\nmodstatus = Blackjack, 1\n");
    }

    // Main-loop passes as the program runs them (timers, business, bus, the
    // socket wait) until `done` holds; false after ten seconds.
    bool RunUntil(std::function<bool()> const& done)
    {
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            timer::Timer::Instance().Tick(::Tick(true));
            m_ticks.push_back(m_business ? m_business->Tick() : (common::Connection::Instance().Tick(), true));
            msgcoord::Coordinator::Instance().ProcessQueue();
            // The frame's wait, which polls the sockets.
            SocketTicker(2);
        }
        return true;
    }
    void Connect()
    {
        common::ProxyConfig proxies;
        proxies.SetMainServerProxy(false, false, "127.0.0.2", m_server->Port(), false);
        common::Connection::Instance().SetGoOnToUserProcess(false);
        ASSERT_TRUE(common::Connection::Instance().InitRemote("127.0.0.1", 4000, "", 4001, proxies));
        ASSERT_TRUE(RunUntil([this] { return m_bus.Has("Connection.ConnectedToAppServer"); }));
    }
    static void Post(std::string const& name)
    {
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name));
    }
    size_t Asked(std::string const& service) const
    {
        size_t count = 0;
        for (auto const& request : m_server->Requests())
            count += request.service == service;
        return count;
    }

    HostGlobals m_globals;
    RealServicesScope m_realServices;
    BusRecorder m_bus;
    std::unique_ptr<ScriptedAppServer> m_server;
    std::unique_ptr<hubframe::CasinoBusiness> m_business;
    std::vector<bool> m_ticks;
};

} // namespace

TEST_F(CasinoBusinessServerTest, TheStateFlowStartsTheLobbyAndItsServicesAnswerThroughTheServer)
{
    ASSERT_NO_FATAL_FAILURE(Connect());

    // The state flow of the installation posts both stages and, after them,
    // "Lobby.Init".
    m_business = std::make_unique<hubframe::CasinoBusiness>();
    ASSERT_TRUE(m_business->Init());
    ASSERT_TRUE(RunUntil([this] { return m_bus.Has("Lobby.Init") || m_bus.Has("CasinoBusiness.Init.Failed"); }));
    EXPECT_EQ(m_bus.Starting("CasinoBusiness."),
        (std::vector<std::string> { "CasinoBusiness.InitCommon", "CasinoBusiness.InitCommon.Done",
            "CasinoBusiness.Init", "CasinoBusiness.Init.Done" }));
    EXPECT_TRUE(common::ExternalMessages::Instance().IsOpen()) << "the bridge in its slot started";
    EXPECT_TRUE(m_bus.Has("ServerClock.Request")) << "the tournaments in their slot started";

    // The program calls the services' public operations and hears from them
    // on the bus; their requests go through the session's connection.
    ASSERT_TRUE(common::TournamentBusiness::Instance().RequestAvailableTournaments(false));
    common::FreeGamesBusiness::Instance().RequestFreeGameOffers();
    Post("Notewire.Connect");
    ox::log::CaptureSink logged;
    // Every answer read: a request still polled would outlive the test.
    ASSERT_TRUE(RunUntil([this, &logged] {
        return m_bus.Has("TournamentBusiness.AvailableTournaments.Success") && m_bus.Has("FreeGames.OffersUpdated")
            && logged.Contains("OnRequestAccountDetailsResponse: User account could not be registered");
    }));
    EXPECT_EQ(Asked("DEDEVOTournament.GetAvailableTournaments"), 1u);
    EXPECT_EQ(Asked("DEDEVOFreeGames.GetAvailableFreeGames"), 1u);
    EXPECT_TRUE(common::TournamentBusiness::Instance().GetTournaments().empty());

    // Shut down as the program does: the request, one false tick, Exit.
    m_ticks.clear();
    Post("Application.ShutDown");
    ASSERT_TRUE(RunUntil([this] { return !m_ticks.empty() && !m_ticks.back(); }));
    EXPECT_FALSE(m_business->MustRestart());
    m_business->Exit();
    EXPECT_FALSE(common::ExternalMessages::Instance().IsOpen()) << "the bridge in its slot ended";
    m_business.reset();
}
