#pragma once

#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/player/keycode.h"
#include "common/player/player.h"
#include "commserverthread.h"
#include "messagerecorder.h"
#include "userprocessdouble.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "wirelink/testing/appservertestserver.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The player session against the cluster of the tests: a scripted user
// process reached through the real server search, an application server
// (through a proxy) that allows the login and answers what the test's
// script says, and the session's answers collected as messages.
namespace playerfixture {

using Items = std::vector<std::vector<std::string>>;

// A packet's items, each as its name followed by its values.
inline Items ItemsOf(std::string const& text)
{
    Items items;
    CKCBL document;
    if (!document.Import(text.c_str(), -1))
        return items;
    document.MainChunk();
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        std::vector<std::string> item { document.GetKeyword() };
        for (int32_t n = 0; n < document.GetNumStrings(); ++n)
            item.emplace_back(document.GetString(n) ? document.GetString(n) : "<null>");
        items.push_back(item);
    }
    return items;
}

inline bool Holds(std::string const& request, char const* item)
{
    Items const items = ItemsOf(request);
    return std::any_of(items.begin(), items.end(), [item](auto const& row) { return row.front() == item; });
}

inline std::string const kAccepted = "Login\nSuccess = 42, 150.5, Nick, DE, 1, 3, 0, 0\nPP = 1, 1, 0, 7\n";

// The configuration as it is before its first load, taken before any test runs.
inline common::ConfigMainXrs const s_unloadedConfig = common::ConfigMainXrs::Instance();

class TestConnection : public common::Connection {
public:
    TestConnection() = default;
};

template<typename Session> class PlayerFixture : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        Configure("");
        common::KeyCode::Instance() = common::KeyCode();
    }
    void TearDown() override
    {
        m_player.reset();
        m_connection.Exit();
        m_proxy.reset();
        m_main.reset();
        m_user.reset();
        common::ConfigMainXrs::Instance() = Unloaded();
        common::KeyCode::Instance() = common::KeyCode();
        TempFolder::TearDown();
    }
    static common::ConfigMainXrs const& Unloaded() { return s_unloadedConfig; }
    void Configure(std::string const& items)
    {
        Put(At("install/xrs/config_common_main.xrs"), "{ = Config\n" + items + "}\n");
        common::ConfigMainXrs::Instance() = Unloaded();
    }

    // The cluster with this user process; the login is answered with
    // kAccepted, everything else by `answer`.
    void Connect(UserProcessDouble::Answer answer,
        std::function<ScriptedAppServer::Reply(ScriptedAppServer::Request const&)> appServer = nullptr)
    {
        m_user = std::make_unique<UserProcessDouble>([answer](std::string const& request) {
            if (Holds(request, "Login"))
                return std::vector<std::string> { kAccepted };
            return answer ? answer(request) : std::vector<std::string> {};
        });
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

    // Connects, makes the session and logs it in.
    void Start(UserProcessDouble::Answer answer,
        std::function<ScriptedAppServer::Reply(ScriptedAppServer::Request const&)> appServer = nullptr)
    {
        Connect(std::move(answer), std::move(appServer));
        m_player = std::make_unique<Session>(m_connection);
        ASSERT_TRUE(m_player->Init("EUR", "en", "DIDIRU", "Software\\Didiru", "dd"));
        m_player->SetUsername("bob");
        m_player->SetPassword("pass");
        ASSERT_TRUE(m_player->Login());
        ASSERT_TRUE(Run([this] { return m_messages.Count("Player.Login.") > 0; }));
        ASSERT_TRUE(m_player->IsLoggedIn());
        Passes(3);
        m_messages.Clear();
    }

    // Passes of `ms` each (connection, then session) until `done` holds.
    bool Run(std::function<bool()> const& done, uint32_t ms = 20, int passes = 3000)
    {
        return PassUntil(done, passes, [this, ms] {
            m_clock.Advance(ms);
            m_connection.Tick();
            if (m_player)
                m_player->Tick();
        });
    }
    void Passes(int count, uint32_t ms = 20)
    {
        Run([] { return false; }, ms, count);
    }
    // The user process sends the packet; passes run until the session posted
    // `expected` more messages (beyond "Connection." ones) and a few more.
    std::vector<std::string> After(std::function<void()> const& act, size_t expected)
    {
        m_messages.Clear();
        act();
        Run([&] { return SessionMessages().size() >= expected; });
        Passes(5);
        return SessionMessages();
    }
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

    HostGlobals m_globals;
    FakeClock m_clock;
    MessageRecorder m_messages;
    TestConnection m_connection;
    std::unique_ptr<UserProcessDouble> m_user;
    std::unique_ptr<CommServerThread> m_main;
    std::unique_ptr<ScriptedAppServer> m_proxy;
    std::unique_ptr<Session> m_player;
};

} // namespace playerfixture
