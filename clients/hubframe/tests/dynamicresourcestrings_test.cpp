/*
 * Runs the DynamicResourceStrings task against a scripted application server and checks the
 * messages it posts, the requests it sends and the strings it leaves behind. A test normally calls
 * Connect(), then Start(), then Request(), which drives the main loop by hand until the task has
 * answered. Configuration, connection and string list are shared by the whole process, so the
 * fixture sets them up for each test and puts them back afterwards. The last test needs no server
 * and reads string files directly.
 */
#include "busrecorder.h"

#include "common/config/configmainxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/connection/connection.h"
#include "common/connection/proxyconfig.h"
#include "common/player/player.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "hubframe/strings/dynamicresourcestrings.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/testing/appservertestserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using hubframe::DynamicResourceStrings;
using Reply = ScriptedAppServer::Reply;

// Copied during static initialisation, before a test has written a configuration file. Assigning
// it back to the instance makes the next file count.
common::ConfigMainXrs const s_unloadedConfig = common::ConfigMainXrs::Instance();

// The empty fallback means that "" stands for a GREETING that is not set.
std::string Strings() { return ResourceStrings::StringListManager::GetSharedInstance().GetString("GREETING", ""); }

class DynamicStringsTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        Configure("");
        Put(At("install/xrs/config_product_id.xrs"), "{ = ProductId\nPRODUCT_ID = casino-7\n}\n");
        common::ProductIdXrs::Instance().Reload();
    }
    void TearDown() override
    {
        // The task is released first, then the connection is closed while its server still exists,
        // and only then is the server destroyed.
        m_task = nullptr;
        common::Connection::Instance().Exit();
        m_server.reset();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        common::ConfigMainXrs::Instance() = s_unloadedConfig;
        common::ProductIdXrs::Instance().Reload();
        TempFolder::TearDown();
    }
    // Each entry in `items` must end with a newline, because the closing brace follows it
    // directly. The file is written before the instance is put back to its unloaded state;
    // otherwise the values read earlier would stay in force.
    void Configure(std::string const& items)
    {
        Put(At("install/xrs/config_common_main.xrs"),
            "{ = Config\nRESOURCESTRINGS_DBCONNECTION = strings-db\n" + items + "}\n");
        common::ConfigMainXrs::Instance() = s_unloadedConfig;
    }
    // The connection of the session, chosen from an application server that
    // allows the login and answers the strings service with `answer`.
    void Connect(std::function<Reply()> answer)
    {
        m_server = std::make_unique<ScriptedAppServer>(
            [answer](ScriptedAppServer::Request const& request) {
                // The login is answered here so that the connection can be made; every other
                // service gets `answer`.
                if (request.service == "DEDEVOUser.AllowLogin")
                    return Reply { { ScriptedAppServer::Answer {
                        "<DEDEVOUser.AllowLogin><Result>1</Result>"
                        "<ServerType>1</ServerType></DEDEVOUser.AllowLogin>" } } };
                return answer();
            },
            nullptr, 0, true, 0, "127.0.0.2");
        common::ProxyConfig proxies;
        // The port is known only once the server exists, so the server is created above.
        proxies.SetMainServerProxy(false, false, "127.0.0.2", m_server->Port(), false);
        common::Connection::Instance().SetGoOnToUserProcess(false);
        ASSERT_TRUE(common::Connection::Instance().InitRemote("127.0.0.1", 4000, "", 4001, proxies));
        // The connection makes progress only through the passes in RunUntil(), so the test has to
        // run the loop until the message arrives.
        ASSERT_TRUE(RunUntil([this] { return m_bus.Has("Connection.ConnectedToAppServer"); }));
        m_bus.Clear();
    }
    void Start()
    {
        m_task = SmartPointer<DynamicResourceStrings>(new DynamicResourceStrings);
        ASSERT_TRUE(m_task->Init());
    }
    // Main-loop passes on the real clock, so that the request's own time
    // limits hold however slowly the server's thread is scheduled.
    bool RunUntil(std::function<bool()> const& done, int milliseconds = 20000)
    {
        // The condition is tested before each pass and once more after the deadline, so a result
        // from the last pass still counts.
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            common::Connection::Instance().Tick();
            Passes();
            SocketTicker(1);
        }
        return done();
    }
    void Settle(int milliseconds)
    {
        // The condition is never true, so the loop runs for the full time.
        RunUntil([] { return false; }, milliseconds);
    }
    // Sends the request message and runs until the task answered.
    void Request(char const* moment)
    {
        m_bus.Clear();
        Post(std::string("DynamicResourceStrings.Request.") + moment);
        // "Disconnected" comes alone or together with ".Failed".
        RunUntil([this] {
            // Running out of time is not reported here; the test notices it as a message missing
            // from Results().
            return m_bus.Has("DynamicResourceStrings.Done") || m_bus.Has("DynamicResourceStrings.Failed")
                || m_bus.Has("Disconnected");
        });
        // Gives a second message, such as the ".Failed" after "Disconnected", time to arrive.
        Settle(50);
    }
    // What the task and the connection reported, without the requests.
    std::vector<std::string> Results() const
    {
        std::vector<std::string> results;
        // rfind() with position 0 tests for a prefix. "Disconnected" does not begin with
        // "Connection." and therefore stays in the results.
        for (auto const& message : m_bus.Messages())
            if (message.rfind("DynamicResourceStrings.Request.", 0) != 0 && message.rfind("Connection.", 0) != 0)
                results.push_back(message);
        return results;
    }
    // Counts over the whole life of the server, so a test compares the count before and after a
    // request. It needs Connect() first, as m_server is null until then.
    size_t Asked() const
    {
        size_t asked = 0;
        for (auto const& request : m_server->Requests())
            asked += request.service == "DEDEVOUser.GetResourceStrings" ? 1 : 0;
        return asked;
    }

    HostGlobals m_globals;
    BusRecorder m_bus;
    std::unique_ptr<ScriptedAppServer> m_server;
    SmartPointer<DynamicResourceStrings> m_task;
};

Reply Say(std::string const& strings)
{
    return Reply { { ScriptedAppServer::Answer {
        "<DEDEVOUser.GetResourceStrings>" + strings + "</DEDEVOUser.GetResourceStrings>" } } };
}

TEST_F(DynamicStringsTest, OneOfTheTwoMomentsFetchesTheStrings)
{
    Connect([] { return Say("<ResourceStrings>[][[GREETING][Hello]]</ResourceStrings>"); });
    Start();
    struct Case {
        char const* configuration;
        char const* first;
        char const* second;
    };
    // `first` is the moment that fetches under the given configuration, `second` the one that does
    // not. With no entry PreLogin fetches; with the entry set to TRUE it is PostLogin.
    for (Case const& c : { Case { "", "PreLogin", "PostLogin" },
             Case { "REQUEST_DYNAMICRESOURCESTRINGS_POST_LOGIN = TRUE\n", "PostLogin", "PreLogin" } }) {
        SCOPED_TRACE(c.first);
        Configure(c.configuration);
        // Otherwise the "Hello" fetched in the first case would still be there in the second.
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        size_t const before = Asked();

        // The moment that does not fetch still answers with Done, but the server is not asked and
        // the strings stay empty.
        Request(c.second);
        EXPECT_EQ(Results(), std::vector<std::string> { "DynamicResourceStrings.Done" });
        EXPECT_EQ(Asked(), before);
        EXPECT_EQ(Strings(), "");

        Request(c.first);
        EXPECT_EQ(Results(), std::vector<std::string> { "DynamicResourceStrings.Done" });
        EXPECT_EQ(Asked(), before + 1);
        EXPECT_EQ(Strings(), "Hello");
    }
    // The last request received is the fetch of the second case, since nothing was sent after it.
    std::string const body = m_server->Requests().back().body;
    std::string const user = "<UserID>" + std::to_string(common::Player::Instance().GetId()) + "</UserID>";
    for (std::string const& field : { std::string("<DBConnection>strings-db</DBConnection>"), user,
             std::string("<ProductID>casino-7</ProductID>") })
        EXPECT_NE(body.find(field), std::string::npos) << field << " in " << body;
}

TEST_F(DynamicStringsTest, BadAnswersFailAndLeaveTheStringsAlone)
{
    struct Case {
        char const* what;
        Reply reply;
        std::vector<std::string> messages;
        char const* logged;
    };
    std::string const failed = "DynamicResourceStrings.Failed";
    // The second reply lacks the final bracket of the list, so it cannot be read. A dropped
    // request gives two messages, and their order is checked as well.
    Case const cases[] = {
        { "no ResourceStrings value", Say("<Other>1</Other>"), { failed },
            "WaitingForResponse(): Failed to read ResourceStrings." },
        { "strings that do not read", Say("<ResourceStrings>[][[GREETING][Changed]</ResourceStrings>"), { failed },
            "WaitingForResponse(): Failed to load stringmanager" },
        { "the server drops the request", Reply { {}, true }, { "Disconnected", failed },
            "Requesting resources failed" },
    };
    Reply current;
    // The reply is captured by reference, so each case can change it while the one connection is
    // kept.
    Connect([&current] { return current; });
    Start();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A known value is set before each request, so a failed answer that cleared or replaced it
        // would show.
        ResourceStrings::StringListManager::GetSharedInstance().SetString("GREETING", "Kept", "");
        current = c.reply;
        // A new sink for each case keeps the log lines of an earlier case from satisfying the
        // check.
        ox::log::CaptureSink logged;
        Request("PreLogin");
        EXPECT_EQ(Results(), c.messages);
        EXPECT_TRUE(logged.Contains(c.logged));
        EXPECT_EQ(Strings(), "Kept");
        // Polling has stopped: nothing further is reported.
        m_bus.Clear();
        Settle(400);
        EXPECT_TRUE(Results().empty());
    }
}

TEST_F(DynamicStringsTest, ServerStringsAreShownAsTheyStand)
{
    // The text contains printf-style placeholders, which must come back unchanged and not be
    // expanded.
    Connect([] { return Say("<ResourceStrings>[][[GREETING][100%s%n done]]</ResourceStrings>"); });
    Start();
    Request("PreLogin");
    EXPECT_TRUE(m_bus.Has("DynamicResourceStrings.Done"));
    EXPECT_EQ(Strings(), "100%s%n done");
}

TEST_F(DynamicStringsTest, WithoutAConnectionTheRequestReportsDisconnectedOnly)
{
    // Connect() is left out on purpose. The request cannot be sent, so "Disconnected" comes alone,
    // whereas a request dropped by the server also reports ".Failed".
    Start();
    ox::log::CaptureSink logged;
    Request("PreLogin");
    EXPECT_EQ(Results(), std::vector<std::string> { "Disconnected" });
    EXPECT_TRUE(logged.Contains("hubframe.dynamicresourcestrings: DoRequest(): Requesting failed"));
}

TEST_F(DynamicStringsTest, LoadStringFileSetsTheGlobalStrings)
{
    // Only entries inside GlobalStrings are taken. The quotes around a value are removed, and a
    // line without an equals sign defines no string.
    Put(At("install/xrs/string_gui.xrs"),
        "{ = Other\nIGNORED = not read\n}\n"
        "{ = GlobalStrings\n"
        "; a comment\n"
        "GREETING = \"Hello %s\"\n"
        "NOVALUE\n"
        "FAREWELL = Bye\n"
        "}\n");
    Put(At("install/xrs/string_none.xrs"), "{ = Other\nGREETING = not read\n}\n");
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    EXPECT_TRUE(DynamicResourceStrings::LoadStringFile("xrs/string_gui.xrs"));
    EXPECT_EQ(strings.GetString("GREETING", ""), "Hello %s");
    EXPECT_EQ(strings.GetString("FAREWELL", ""), "Bye");
    // GetString() with an empty fallback could not tell a missing string from an empty one, so
    // presence is asked for directly.
    EXPECT_FALSE(strings.HasDefaultString("IGNORED"));
    EXPECT_FALSE(strings.HasDefaultString("NOVALUE"));

    // GREETING from the first file would otherwise still be found below.
    strings.Clear();
    // A file that can be read but has no GlobalStrings chunk counts as loaded and adds nothing;
    // only the missing file below makes the call fail.
    EXPECT_TRUE(DynamicResourceStrings::LoadStringFile("xrs/string_none.xrs"));
    EXPECT_FALSE(strings.HasDefaultString("GREETING"));

    ox::log::CaptureSink logged;
    EXPECT_FALSE(DynamicResourceStrings::LoadStringFile("xrs/missing.xrs"));
    EXPECT_TRUE(logged.Contains("LoadStringFile: Failed to load (xrs/missing.xrs)"));
}

} // namespace
