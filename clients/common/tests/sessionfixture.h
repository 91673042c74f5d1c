#pragma once

#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/player/keycode.h"
#include "common/player/player.h"
#include "common/task/taskmanager.h"
#include "commserverthread.h"
#include "kcblitems.h"
#include "messagerecorder.h"
#include "userprocessdouble.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "wirelink/testing/appservertestserver.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The player session against the cluster of the tests: a scripted user
// process reached through the real server search, an application server
// (through a proxy) that allows the login and answers what the test says,
// a FakeClock that each pass moves on, and the session's messages.
namespace sessionfixture {

using kcblitems::Holds;
using kcblitems::Items;
using kcblitems::ItemsOf;

inline std::string const kLoginSuccess = "Success = 42, 150.5, Nick, DE, 1, 3, 0, 0";

// The configuration as it is before its first load, taken before any test runs.
inline common::ConfigMainXrs const s_unloadedConfig = common::ConfigMainXrs::Instance();

class TestConnection : public common::Connection {
public:
    TestConnection() = default;
};

// The session with its request mechanism open to the tests.
class SessionPlayer : public common::Player {
public:
    explicit SessionPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
    using Player::Poll;
};

template<typename Session> class SessionFixture : public TempFolder {
protected:
    // Answers a request packet (KCBL text) with packets.
    using Script = std::function<std::vector<std::string>(std::string const& request)>;
    using AppServerScript = std::function<ScriptedAppServer::Reply(ScriptedAppServer::Request const&)>;

    void SetUp() override
    {
        TempFolder::SetUp();
        Configure("");
        common::KeyCode::Instance() = common::KeyCode();
    }
    void TearDown() override
    {
        EndSession();
        common::ConfigMainXrs::Instance() = s_unloadedConfig;
        common::KeyCode::Instance() = common::KeyCode();
        TempFolder::TearDown();
    }
    // Ends the session and the servers, whose threads log until they end.
    void EndSession()
    {
        m_player.reset();
        m_connection.Exit();
        m_proxy.reset();
        m_main.reset();
        m_user.reset();
    }
    void Configure(std::string const& items)
    {
        Put(At("install/xrs/config_common_main.xrs"), "{ = Config\n" + items + "}\n");
        common::ConfigMainXrs::Instance() = s_unloadedConfig;
    }

    // What the user process started by `Start` answers from now on, "Login"
    // aside (called on the user process's thread).
    void SetScript(Script script)
    {
        std::lock_guard lock(m_scriptMutex);
        m_script = std::move(script);
    }

    // The cluster with a user process that answers every packet with
    // `answer`; the application server allows the login and answers the rest
    // with `appServer` (nothing when there is none).
    void Connect(UserProcessDouble::Answer answer, AppServerScript appServer = nullptr)
    {
        m_user = std::make_unique<UserProcessDouble>(std::move(answer));
        ASSERT_NE(m_user->Port(), 0);
        std::string const process = "UserProcess=127.0.0.1:" + std::to_string(m_user->Port());
        m_main = std::make_unique<CommServerThread>([process](CCommRemoteClient& client) {
            client.SendRawData(process.c_str(), static_cast<uint32_t>(process.size() + 1), false, true);
        });
        m_proxy = std::make_unique<ScriptedAppServer>(
            [appServer](ScriptedAppServer::Request const& request) {
                if (request.service == "DEDEVOUser.AllowLogin" || !appServer)
                    return ScriptedAppServer::Reply { { ScriptedAppServer::Answer {
                        "<DEDEVOUser.AllowLogin><Result>1</Result><ServerType>1</ServerType></"
                        "DEDEVOUser.AllowLogin>" } } };
                return appServer(request);
            },
            nullptr, 0, true, 0, "127.0.0.2");
        common::ProxyConfig proxies;
        proxies.SetMainServerProxy(false, false, "127.0.0.2", m_proxy->Port(), false);
        m_connection.SetGoOnToUserProcess(true);
        ASSERT_TRUE(m_connection.InitRemote("127.0.0.1", m_main->Port(), "", 4001, proxies));
        ASSERT_TRUE(Run([this] { return m_messages.Has("Connection.ConnectedToUserProcess"); }));
    }

    // Connects to a user process that accepts "Login" for player 42 with
    // `loginSuccess` and answers everything else with the script, then makes
    // the session and logs it in.
    void Start(AppServerScript appServer = nullptr, std::string const& loginSuccess = kLoginSuccess)
    {
        std::string const accepted = "Login\n" + loginSuccess + "\nPP = 1, 1, 0, 7\n";
        Connect(
            [this, accepted](std::string const& request) {
                if (Holds(request, "Login"))
                    return std::vector<std::string> { accepted };
                std::lock_guard lock(m_scriptMutex);
                return m_script ? m_script(request) : std::vector<std::string> {};
            },
            std::move(appServer));
        m_player = std::make_unique<Session>(m_connection);
        ASSERT_TRUE(m_player->Init("EUR", "en", "DIDIRU", "Software\\Didiru", "dd"));
        m_player->SetUsername("bob");
        m_player->SetPassword("pass");
        ASSERT_TRUE(m_player->Login());
        ASSERT_TRUE(Run([this] { return m_messages.Count("Player.Login.") > 0; }));
        ASSERT_TRUE(m_messages.Has("Player.Login.Success"));
        ASSERT_TRUE(m_player->IsLoggedIn());
        Passes(3);
        m_messages.Clear();
    }

    // Passes of `ms` each (connection, session, tasks) until `done` holds
    // (within `passes` of them, where given).
    bool Run(std::function<bool()> const& done, uint32_t ms = 20, int passes = kNoCount)
    {
        return PassUntil(done, passes, [this, ms] {
            m_clock.Advance(ms);
            m_connection.Tick();
            if (m_player)
                m_player->Tick();
            common::TaskManager::Tick();
        });
    }
    void Passes(int count, uint32_t ms = 20)
    {
        Run([] { return false; }, ms, count);
    }
    // Runs until a message beginning with `prefix` arrived, then a few passes more.
    bool RunUntilMessage(std::string const& prefix)
    {
        bool const arrived = Run([this, &prefix] { return m_messages.Count(prefix) > 0; });
        Passes(5);
        return arrived;
    }
    // Acts, then passes run until the session posted `expected` messages and a few more.
    std::vector<std::string> After(std::function<void()> const& act, size_t expected)
    {
        m_messages.Clear();
        act();
        Run([&] { return SessionMessages().size() >= expected; });
        Passes(5);
        return SessionMessages();
    }
    // The session's messages (not the connection's).
    std::vector<std::string> SessionMessages() const
    {
        std::vector<std::string> messages;
        for (auto const& message : m_messages.Messages())
            if (message.rfind("Connection.", 0) != 0)
                messages.push_back(message);
        return messages;
    }
    std::vector<std::string> RequestsHolding(char const* item) const
    {
        std::vector<std::string> found;
        for (auto const& request : m_user->Requests())
            if (Holds(request, item))
                found.push_back(request);
        return found;
    }
    // The items of the last request holding `item`.
    Items LastRequest(char const* item) const
    {
        auto const found = RequestsHolding(item);
        return found.empty() ? Items {} : ItemsOf(found.back());
    }
    // Every request packet that holds the item, as items.
    std::vector<Items> Sent(char const* item) const
    {
        std::vector<Items> found;
        for (auto const& request : RequestsHolding(item))
            found.push_back(ItemsOf(request));
        return found;
    }
    // Waits until `count` packets holding the item arrived at the user process.
    bool SentCount(char const* item, size_t count)
    {
        return Run([this, item, count] { return Sent(item).size() >= count; });
    }

    HostGlobals m_globals;
    FakeClock m_clock;
    MessageRecorder m_messages;
    TestConnection m_connection;
    // What the tests read: it goes after the servers, whose threads log
    // until they end in TearDown.
    ox::log::CaptureSink m_logged;
    // Before the user process, whose thread reads them until it ends.
    std::mutex m_scriptMutex;
    Script m_script;
    std::unique_ptr<UserProcessDouble> m_user;
    std::unique_ptr<CommServerThread> m_main;
    std::unique_ptr<ScriptedAppServer> m_proxy;
    std::unique_ptr<Session> m_player;
};

} // namespace sessionfixture
