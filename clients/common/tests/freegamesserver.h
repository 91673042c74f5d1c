#pragma once

#include "messagerecorder.h"

#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/connection/proxyconfig.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "wirelink/testing/appservertestserver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The session's connection to an application server of the test's own (the
// lobby services that talk to it: free games, player messages). The server
// allows the login and answers every other service through the answerer,
// which the test may change between requests. The clock is frozen and each
// pass moves it on by 20 ms, so time-outs and back-offs count passes.
class LobbyServiceFixture : public TempFolder {
protected:
    using Reply = ScriptedAppServer::Reply;
    using Answerer = std::function<Reply(ScriptedAppServer::Request const&)>;
    static constexpr uint32_t kPass = 20;

    void SetUp() override
    {
        TempFolder::SetUp();
        m_clock.Freeze();
        Configure("");
    }
    void TearDown() override
    {
        common::Connection::Instance().Exit();
        m_server.reset();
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
        Unloaded();
        Put(At("install/xrs/config_common_main.xrs"), "{ = Config\nDEFAULT_DBCONNECTION = games-db\n" + items + "}\n");
        common::ConfigMainXrs::Instance() = Unloaded();
    }
    void SetAnswer(Answerer answer)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    }
    // The answer `<service>inner</service>` to every request.
    static Reply Say(std::string const& service, std::string const& inner)
    {
        return Reply { { ScriptedAppServer::Answer { "<" + service + ">" + inner + "</" + service + ">" } } };
    }
    void Connect()
    {
        m_server = std::make_unique<ScriptedAppServer>(
            [this](ScriptedAppServer::Request const& request) {
                if (request.service == "DEDEVOUser.AllowLogin")
                    return Reply { { ScriptedAppServer::Answer {
                        "<DEDEVOUser.AllowLogin><Result>1</Result>"
                        "<ServerType>1</ServerType></DEDEVOUser.AllowLogin>" } } };
                std::lock_guard lock(m_mutex);
                return m_answer ? m_answer(request) : Reply {};
            },
            nullptr, 0, true, 0, "127.0.0.2");
        common::ProxyConfig proxies;
        proxies.SetMainServerProxy(false, false, "127.0.0.2", m_server->Port(), false);
        common::Connection::Instance().SetGoOnToUserProcess(false);
        ASSERT_TRUE(common::Connection::Instance().InitRemote("127.0.0.1", 4000, "", 4001, proxies));
        ASSERT_TRUE(RunUntil([this] { return m_bus.Has("Connection.ConnectedToAppServer"); }));
        m_bus.Clear();
    }
    // Main-loop passes of 20 ms each (connection, `work`, timers, bus) until
    // `done` holds (within `passes` of them, where given).
    bool RunUntil(std::function<bool()> const& done, int passes = kNoCount)
    {
        return PassUntil(done, passes, [this] {
            m_clock.Advance(kPass);
            common::Connection::Instance().Tick();
            if (m_work)
                m_work();
        });
    }
    void Passes(int count)
    {
        RunUntil([] { return false; }, count);
    }
    // The requests of one service that reached the server.
    std::vector<ScriptedAppServer::Request> Asked(std::string const& service) const
    {
        std::vector<ScriptedAppServer::Request> found;
        for (auto const& request : m_server->Requests())
            if (request.service == service)
                found.push_back(request);
        return found;
    }
    // The bus messages beginning with `prefix`.
    std::vector<std::string> Posted(std::string const& prefix) const
    {
        std::vector<std::string> found;
        for (auto const& message : m_bus.Messages())
            if (message.rfind(prefix, 0) == 0)
                found.push_back(message);
        return found;
    }

    HostGlobals m_globals;
    FakeClock m_clock;
    MessageRecorder m_bus;
    std::function<void()> m_work;
    std::mutex m_mutex;
    Answerer m_answer;
    std::unique_ptr<ScriptedAppServer> m_server;
};
