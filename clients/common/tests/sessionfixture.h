#pragma once

#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/player/player.h"
#include "common/task/taskmanager.h"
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
#include <mutex>
#include <string>
#include <vector>

// A packet's items, each as its name followed by its values.
using SessionItems = std::vector<std::vector<std::string>>;

inline SessionItems ItemsOfPacket(std::string const& text)
{
    SessionItems items;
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

inline bool PacketHolds(std::string const& request, char const* item)
{
    SessionItems const items = ItemsOfPacket(request);
    return std::any_of(items.begin(), items.end(), [item](auto const& row) { return row.front() == item; });
}

class SessionConnection : public common::Connection {
public:
    SessionConnection() = default;
};

// The session over a connection of its own, its mechanism open to the tests.
class SessionPlayer : public common::Player {
public:
    explicit SessionPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
    using Player::Poll;
};

// The session against the test cluster: a scripted user process reached
// through a real InitRemote, a FakeClock that each pass moves on, and the
// messages the session posts.
class SessionTest : public TempFolder {
protected:
    // Answers a request packet (KCBL text) with packets.
    using Script = std::function<std::vector<std::string>(std::string const& request)>;

    void SetUp() override
    {
        TempFolder::SetUp();
        Configure("");
    }
    void TearDown() override
    {
        m_player.reset();
        m_connection.Exit();
        m_proxy.reset();
        m_main.reset();
        m_user.reset();
        common::ConfigMainXrs::Instance() = Unloaded();
        TempFolder::TearDown();
    }
    static common::ConfigMainXrs const& Unloaded()
    {
        static common::ConfigMainXrs const unloaded = common::ConfigMainXrs::Instance();
        return unloaded;
    }
    void Configure(std::string const& items)
    {
        Put(At("install/xrs/config_common_main.xrs"), "{ = Config\n" + items + "}\n");
        common::ConfigMainXrs::Instance() = Unloaded();
    }

    // The user process's answers from now on (called on its thread).
    void SetScript(Script script)
    {
        std::lock_guard lock(m_scriptMutex);
        m_script = std::move(script);
    }

    // Connects to a user process that answers "Login" with an acceptance for
    // player 42 and everything else with `m_script`, then logs in.
    void ConnectAndLogIn(std::string const& loginSuccess = "Success = 42, 150.5, Nick, DE, 1, 3, 0, 0")
    {
        std::string const accepted = "Login\n" + loginSuccess + "\nPP = 1, 1, 0, 7\n";
        m_user = std::make_unique<UserProcessDouble>([this, accepted](std::string const& request) {
            if (PacketHolds(request, "Login"))
                return std::vector<std::string> { accepted };
            std::lock_guard lock(m_scriptMutex);
            return m_script ? m_script(request) : std::vector<std::string> {};
        });
        ASSERT_NE(m_user->Port(), 0);
        std::string const process = "UserProcess=127.0.0.1:" + std::to_string(m_user->Port());
        m_main = std::make_unique<CommServerThread>([process](CCommRemoteClient& client) {
            client.SendRawData(process.c_str(), static_cast<uint32_t>(process.size() + 1), false, true);
        });
        m_proxy = std::make_unique<ScriptedAppServer>(
            [](ScriptedAppServer::Request const&) {
                return ScriptedAppServer::Reply { { ScriptedAppServer::Answer {
                    "<DEDEVOUser.AllowLogin><Result>1</Result><ServerType>1</ServerType></DEDEVOUser.AllowLogin>" } } };
            },
            nullptr, 0, true, 0, "127.0.0.2");
        common::ProxyConfig proxies;
        proxies.SetMainServerProxy(false, false, "127.0.0.2", m_proxy->Port(), false);
        m_connection.SetGoOnToUserProcess(true);
        ASSERT_TRUE(m_connection.InitRemote("127.0.0.1", m_main->Port(), "", 4001, proxies));
        ASSERT_TRUE(Run([this] { return m_messages.Has("Connection.ConnectedToUserProcess"); }));
        m_player = std::make_unique<SessionPlayer>(m_connection);
        ASSERT_TRUE(m_player->Init("EUR", "en", "DIDIRU", "Software\\Didiru", "dd"));
        m_player->SetUsername("bob");
        m_player->SetPassword("pw");
        ASSERT_TRUE(m_player->Login());
        ASSERT_TRUE(Run([this] { return m_messages.Has("Player.Login.Success"); }));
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
    // The session's messages (not the connection's).
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (auto const& message : m_messages.Messages())
            if (message.rfind("Connection.", 0) != 0)
                messages.push_back(message);
        return messages;
    }
    // Every request packet that holds the item, as items.
    std::vector<SessionItems> Sent(char const* item) const
    {
        std::vector<SessionItems> found;
        for (auto const& request : m_user->Requests())
            if (PacketHolds(request, item))
                found.push_back(ItemsOfPacket(request));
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
    SessionConnection m_connection;
    std::unique_ptr<UserProcessDouble> m_user;
    std::unique_ptr<CommServerThread> m_main;
    std::unique_ptr<ScriptedAppServer> m_proxy;
    std::unique_ptr<SessionPlayer> m_player;

private:
    std::mutex m_scriptMutex;
    Script m_script;
};
