/*
 * Runs the filemap client against scripted servers on the local host and checks which server it
 * settles on, what it takes from the answer and how it reports failure. A test writes a server
 * list, Init reads it, and a FilemapClient.Request message starts a search that moves on pass by
 * pass under a fake clock until a result message appears. Accepted values land in the process-wide
 * InitParams, and a map sent along replaces srvmap.lst. Because InitParams and the current
 * language outlive a test, the fixture puts them back around each one.
 */
#include "common/connection/filemapclient.h"
#include "common/connection/initparams.h"
#include "messagerecorder.h"

#include "groundwork/checksum/crc32.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/lang/languagehandler.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "wirelink/socket/sslsocket.h"
#include "wirelink/testing/appservertestserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using Reply = ScriptedAppServer::Reply;
using Request = ScriptedAppServer::Request;

// Names listed.xrs only. The map test also puts an unlisted.xrs on disk to show that the map
// decides which language files count.
std::string const kMap = "{ = module, Main\nFile = TRUE, language/_de/xrs/listed.xrs\n}\n";

// An answer of the filemap service with the given fields, and raw bytes
// behind the XML when there are any.
std::string Answer(std::map<std::string, std::string> const& fields, std::string const& raw = "")
{
    // The fields come from a std::map, so they are written in key order and not in the order a
    // test gives them.
    std::string xml = "<DEDEVOFilemap.GetInfo>";
    for (auto const& [key, value] : fields)
        xml += "<" + key + ">" + value + "</" + key + ">";
    xml += "</DEDEVOFilemap.GetInfo>";
    // A single zero byte separates the XML from the raw data. With no raw data that byte is left
    // out too.
    return raw.empty() ? xml : xml + std::string(1, '\0') + raw;
}

// A complete answer whose host names start with the given name, so that a test can tell from
// InitParams which server was taken. It has no CRC field, hence no map, and the U- group lacks its
// C and Z fields, which lets the first test check what missing values turn into.
std::map<std::string, std::string> Good(std::string const& name)
{
    return { { "MH", name + "-main" }, { "MP", "4000" }, { "AH", name + "-app" }, { "AP", "4001" }, { "M-", "1" },
        { "M-C", "1" }, { "M-H", "p1 p2" }, { "M-P", "8080" }, { "M-Z", "0" }, { "U-", "1" }, { "U-H", "up" },
        { "U-P", "8081" }, { "NW-H", "nw" }, { "NW-P", "5222" }, { "NW-C", "1" }, { "NW-D", "casino" } };
}

std::string Compressed(std::string const& plain)
{
    // Twice the input plus 64 bytes leaves room for data that grows when compressed. length goes
    // in as the plain size and comes back as the compressed size, which is why the result is cut
    // to it.
    std::vector<uint8_t> out(plain.size() * 2 + 64);
    uint32_t length = static_cast<uint32_t>(plain.size());
    LZSS compressor;
    compressor.CompressBuf(
        reinterpret_cast<uint8_t const*>(plain.data()), length, out.data(), static_cast<uint32_t>(out.size()), true);
    return std::string(reinterpret_cast<char const*>(out.data()), length);
}

Reply Say(std::string const& xml) { return Reply { { ScriptedAppServer::Answer { xml } } }; }

// A value of the request's body.
std::string Field(Request const& request, std::string const& name)
{
    // The two extra characters are the angle brackets of the opening tag. For "<CRC>0</CRC>", open
    // is 0 and close is 6, so substr starts at 5 and takes 6 - 0 - 3 - 2 = 1 character, "0".
    size_t const open = request.body.find("<" + name + ">");
    size_t const close = request.body.find("</" + name + ">");
    if (open == std::string::npos || close == std::string::npos)
        return "<none>";
    return request.body.substr(open + name.size() + 2, close - open - name.size() - 2);
}

// Keeps the shared client settings, the fake clock and the recorded messages for one test. The
// usual order in a test is Configure, Init, then Search; changes to InitParams may come at any
// point before Search.
class Filemap : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        Reset();
    }
    void TearDown() override
    {
        Reset();
        LanguageHandler::Instance().SetCurrentLanguage("");
        TempFolder::TearDown();
    }
    // Puts back just these four fields. The app server, proxy and notewire values are not touched
    // here, so a test should read them only after a successful search of its own.
    static void Reset()
    {
        common::InitParams& parameters = common::InitParams::Instance();
        parameters.serverSettingsFixed = false;
        parameters.testServers = false;
        parameters.mainServerHosts.clear();
        parameters.mainServerPort = 0;
    }
    // One "Server" item per entry: name, port, and optionally a proxy.
    struct Entry {
        std::string name;
        // Wider than a real port on purpose, so that a value such as 70000 can be written to the
        // configuration.
        uint32_t port;
        bool useProxy { false };
        uint32_t proxyPort { 0 };
        std::string host { "127.0.0.1" };
        bool ssl { false };
    };
    void Configure(std::vector<Entry> const& entries)
    {
        std::string text = "{ = Servers\n";
        for (auto const& entry : entries)
            text += "Server = " + entry.name + ", " + entry.host + ", " + std::to_string(entry.port) + ", "
                + (entry.ssl ? "1" : "0") + ", " + (entry.useProxy ? "1" : "0") + ", 127.0.0.1, "
                + std::to_string(entry.proxyPort) + ", 0\n";
        // Each list ends with an item of another name and a Server item with too few columns. Init
        // has to succeed in spite of them, and neither may count as a server.
        text += "Broken = 1\nServer = short, 127.0.0.1\n}\n";
        Put(At("install/xrs/config_filemap.xrs"), text);
    }
    // Starts a search and runs passes (100 ms of the clock each) until it ends.
    // Each pass advances the clock by `stepMs`; real servers need small steps, so that a
    // handshake slowed by a busy machine is not overtaken by the client's time-outs.
    void Search(common::FilemapClient& client, int passes = 3000, uint32_t stepMs = 100)
    {
        // Messages of an earlier search have to go first, or the wait below would end at once on
        // an old result.
        m_messages.Clear();
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("FilemapClient.Request"));
        // The defaults allow 3000 passes of 100 ms, which is 300 seconds of clock time and enough
        // for several servers to run into the 80000 ms limit. Running out of passes is not
        // reported here, so each test has to check for the message it expects.
        PassUntil(
            [this] {
                return m_messages.Count("FilemapClient.Success") + m_messages.Count("FilemapClient.Failed")
                    + m_messages.Count("UnableToConnect")
                    > 0;
            },
            passes, [this, stepMs] { m_clock.Advance(stepMs); });
        (void)client;
    }

    HostGlobals m_globals;
    FakeClock m_clock;
    MessageRecorder m_messages;
};

} // namespace

TEST_F(Filemap, ASilentServerIsGivenUpAfterItsTimeOutsAndTheNextOneIsTaken)
{
    // An empty Reply sends nothing back, but the server still records the request.
    ScriptedAppServer silent([](Request const&) { return Reply {}; });
    ScriptedAppServer good([](Request const&) { return Say(Answer(Good("second"))); });
    Configure({ { "main", silent.Port() }, { "other", good.Port() } });
    // With this flag the client appends "_test" to the configured name, as the Name fields checked
    // below show.
    common::InitParams::Instance().testServers = true;
    ox::log::CaptureSink sink;
    common::FilemapClient client;
    ASSERT_TRUE(client.Init());
    EXPECT_EQ(client.GetServerCount(), 2u);
    // A destructor prints the log at whichever point the test is left, a failed ASSERT included.
    // Since d is declared after sink, it is destroyed first and the reference is still valid.
    // Output appears only when the environment variable DBG is set.
    struct D {
        ox::log::CaptureSink& s;
        ~D()
        {
            if (getenv("DBG"))
                for (auto& l : s.Lines())
                    printf("LOG %s\n", l.c_str());
        }
    } d { sink }; // the unreadable items are passed over
    Search(client);

    EXPECT_TRUE(m_messages.Has("FilemapClient.Success TRUE"));
    // The wait of 80000 ms takes about 800 passes of 100 ms, each with its own progress message.
    // The bound of 500 leaves room for passes that are not counted.
    EXPECT_GT(m_messages.Count("FilemapClient.Progress 80000 "), 500u); // the silent one, polled every pass
    // One request in all that time: the client waits and does not ask the silent server again.
    ASSERT_EQ(silent.Requests().size(), 1u);
    EXPECT_EQ(Field(silent.Requests()[0], "Name"), "main_test");
    // No srvmap.lst exists at this point, and the client reports that as CRC 0.
    EXPECT_EQ(Field(silent.Requests()[0], "CRC"), "0");
    ASSERT_EQ(good.Requests().size(), 1u);
    EXPECT_EQ(Field(good.Requests()[0], "Name"), "other_test");
    EXPECT_TRUE(sink.Contains("Request: AskTicker returned error."));

    common::InitParams const& parameters = common::InitParams::Instance();
    EXPECT_EQ(parameters.mainServerHosts, "second-main");
    EXPECT_EQ(parameters.mainServerPort, 4000);
    EXPECT_EQ(parameters.appServerHosts, "second-app");
    EXPECT_EQ(parameters.appServerPort, 4001);
    auto const& main = parameters.proxyConfig.GetMainServerConfig();
    EXPECT_TRUE(main.enabled && main.secure && !main.compression);
    EXPECT_EQ(main.host, "p1 p2");
    EXPECT_EQ(main.port, 8080);
    auto const& user = parameters.proxyConfig.GetUserProcessConfig();
    EXPECT_TRUE(user.enabled && !user.secure && user.compression); // missing flag: 0; missing compression: default
    auto const& app = parameters.proxyConfig.GetAppServerConfig();
    // The answer has no fields for this proxy at all, which leaves it switched off.
    EXPECT_FALSE(app.enabled);
    EXPECT_EQ(app.host, "");
    EXPECT_EQ(parameters.notewireConfig.GetIP(), "nw");
    EXPECT_EQ(parameters.notewireConfig.GetPort(), 5222);
    EXPECT_TRUE(parameters.notewireConfig.GetCrypt());
    EXPECT_EQ(parameters.notewireConfig.GetDomain(), "casino");
    EXPECT_FALSE(std::filesystem::exists(Relocated("srvmap.lst"))); // no ":CRC": no map
}

TEST_F(Filemap, ANewServerMapReplacesTheFileAndTheLanguageHandlerReadsIt)
{
    // An older map is on disk so that the test can see both its CRC in the request and its
    // replacement by the new one.
    Put(Relocated("srvmap.lst"), "old map");
    uint32_t oldCrc = 0;
    ASSERT_EQ(xCalcFileCrc("srvmap.lst", oldCrc), 1);
    auto withMap = Good("one");
    // Adding the CRC field announces a map behind the XML. Without that field the client looks for
    // none, as the first test shows.
    withMap["CRC"] = "";
    ScriptedAppServer server([&withMap](Request const&) { return Say(Answer(withMap, Compressed(kMap))); });
    Configure({ { "main", server.Port() } });
    common::FilemapClient client;
    ASSERT_TRUE(client.Init());
    LanguageHandler::Instance().SetCurrentLanguage("de");
    // Both files exist on disk but only one is in the new map. The listed name resolves to its
    // language path, while the other comes back unchanged, so being on disk is not enough.
    Put(At("install/language/_de/xrs/listed.xrs"), "x");
    Put(At("install/language/_de/xrs/unlisted.xrs"), "x");
    Search(client);

    ASSERT_TRUE(m_messages.Has("FilemapClient.Success TRUE"));
    EXPECT_EQ(Field(server.Requests()[0], "CRC"), std::to_string(oldCrc));
    EXPECT_EQ(Get(Relocated("srvmap.lst")), kMap);
    EXPECT_EQ(LanguageHandler::Instance().GetLanguageFilename("xrs/listed.xrs"), "language\\_de\\xrs\\listed.xrs");
    EXPECT_EQ(LanguageHandler::Instance().GetLanguageFilename("xrs/unlisted.xrs"), "xrs/unlisted.xrs");
}

TEST_F(Filemap, ServersWithIncompleteOrUnstorableAnswersArePassedOver)
{
    // Four servers fail in four ways: a required field is missing, the map is too large, the
    // announced map is absent, and the answer belongs to another service. Each one leaves its own
    // log line, so the checks below can tell that every server was tried and why it was dropped.
    auto noDomain = Good("nodomain");
    noDomain.erase("NW-D");
    auto tooBig = Good("toobig");
    tooBig["CRC"] = "";
    auto noRaw = Good("noraw");
    noRaw["CRC"] = "";
    // Equal characters compress to very little, so this map is small on the wire and only its
    // expanded size of 4096 bytes breaks the limit of 4095 by one.
    std::string const big(4096, 'x');
    ScriptedAppServer first([&noDomain](Request const&) { return Say(Answer(noDomain)); });
    ScriptedAppServer second([&tooBig, &big](Request const&) { return Say(Answer(tooBig, Compressed(big))); });
    ScriptedAppServer third([&noRaw](Request const&) { return Say(Answer(noRaw)); });
    // An answer with a foreign root element is not treated as an error. It is ignored, and the
    // server is given up only when the 80000 ms have passed.
    ScriptedAppServer fourth([](Request const&) { return Say("<Other.Service><X>1</X></Other.Service>"); });
    Configure({ { "a", first.Port() }, { "b", second.Port() }, { "c", third.Port() }, { "d", fourth.Port() } });
    ox::log::CaptureSink sink;
    common::FilemapClient client;
    client.SetMaxMapSize(4095);
    ASSERT_TRUE(client.Init());
    Search(client);

    EXPECT_FALSE(m_messages.Has("FilemapClient.Success TRUE"));
    EXPECT_TRUE(m_messages.Has("UnableToConnect"));
    EXPECT_TRUE(sink.Contains("Request: Failed to read 'NW-D'."));
    EXPECT_TRUE(sink.Contains("Request: Expanded size of 4096 bytes is over the limit of 4095 bytes."));
    EXPECT_TRUE(sink.Contains("Request: No raw data."));
    EXPECT_TRUE(sink.Contains("Request: No answer within 80000 ms.")); // an answer of another service
    EXPECT_TRUE(sink.Contains("RequestServer: No filemap servers left to try!"));
    EXPECT_EQ(fourth.Requests().size(), 1u);
    // Neither the oversized map nor the missing one may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(Relocated("srvmap.lst")));
    EXPECT_EQ(common::InitParams::Instance().mainServerHosts, ""); // nothing taken from a failed answer
}

TEST_F(Filemap, AServerThatCannotBeReachedOrHasAPortBeyond16BitsIsPassedOver)
{
    uint16_t closed = 0;
    {
        // The inner block destroys this server again, which frees its port. Connecting to the
        // number kept in closed then reaches nobody.
        ScriptedAppServer gone([](Request const&) { return Reply {}; });
        closed = gone.Port();
    }
    ScriptedAppServer good([](Request const&) { return Say(Answer(Good("third"))); });
    // 70000 would dial 4464 once cut to 16 bits; through a proxy, its port counts.
    Configure(
        { { "refused", closed }, { "wide", 70000 }, { "wideproxy", good.Port(), true, 0 }, { "third", good.Port() } });
    ox::log::CaptureSink sink;
    common::FilemapClient client;
    ASSERT_TRUE(client.Init());
    Search(client);
    EXPECT_TRUE(m_messages.Has("FilemapClient.Success TRUE"));
    EXPECT_EQ(common::InitParams::Instance().mainServerHosts, "third-main");
    EXPECT_TRUE(sink.Contains("Request: AskTicker returned error."));
    // The wide entry uses no proxy, so its own port is what counts; the message prints both
    // numbers in any case.
    EXPECT_TRUE(sink.Contains("RequestServer: Port 70000 or proxy port 0 of server 'wide' is outside 1 to 65535."));
    EXPECT_TRUE(sink.Contains("of server 'wideproxy' is outside 1 to 65535."));
    // The wideproxy entry names the same port as good. A single request therefore proves that it
    // was turned down before anything was sent.
    EXPECT_EQ(good.Requests().size(), 1u);
}

TEST_F(Filemap, AnErrorAnswerEndsTheSearchAndTheNextRequestStartsAtTheFirstServer)
{
    // An Error field is a real answer from the service, so the client reports its text and stops.
    // It does not move on as it does for a server that cannot be reached.
    ScriptedAppServer refusing([](Request const&) { return Say(Answer({ { "Error", "closed for repairs" } })); });
    ScriptedAppServer good([](Request const&) { return Say(Answer(Good("good"))); });
    Configure({ { "main", refusing.Port() }, { "other", good.Port() } });
    common::FilemapClient client;
    ASSERT_TRUE(client.Init());
    ox::log::CaptureSink sink;
    Search(client);
    EXPECT_TRUE(m_messages.Has("FilemapClient.Failed closed for repairs"));
    EXPECT_EQ(std::string(client.GetErrorMessage()), "closed for repairs");
    std::string const line = "common.filemapclient: Request: Got error 'closed for repairs' when requesting game "
                             "server info 'main' from host '127.0.0.1, "
        + std::to_string(refusing.Port());
    auto const lines = sink.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    // The second search asks the refusing server again and not the next in the list, so the counts
    // end at 2 and 0.
    Search(client);
    EXPECT_EQ(refusing.Requests().size(), 2u);
    EXPECT_EQ(good.Requests().size(), 0u);
}

TEST_F(Filemap, FixedSettingsAnOutsideRequestAndAProxyRecordOnlyWhereConfigured)
{
    ScriptedAppServer direct([](Request const&) { return Say(Answer(Good("direct"))); });
    // The last argument makes this server act as a proxy, which records the target it is asked to
    // connect to.
    ScriptedAppServer proxy([](Request const&) { return Say(Answer(Good("proxied"))); }, nullptr, 0, true);
    Configure({ { "main", direct.Port(), false, proxy.Port() } });
    common::FilemapClient client;
    ASSERT_TRUE(client.Init());

    // With fixed settings the search ends with FALSE and contacts no server; the empty request
    // list further down confirms it.
    common::InitParams::Instance().serverSettingsFixed = true;
    Search(client);
    EXPECT_TRUE(m_messages.Has("FilemapClient.Success FALSE"));
    common::InitParams::Instance().serverSettingsFixed = false;

    m_messages.Clear();
    msgcoord::Message outside("FilemapClient.Request");
    // A request marked as coming from outside the program must have no effect, although its name
    // is the same as that of the normal one.
    outside.SetOrigin(msgcoord::Message::Origin::Outside);
    msgcoord::Coordinator::Instance().SendAsync(outside);
    // The 50 passes cover five seconds. A running search posts progress as it goes, so a count of
    // zero means that none was started.
    for (int i = 0; i < 50; ++i)
        Pass([this] { m_clock.Advance(100); });
    EXPECT_EQ(m_messages.Count("FilemapClient.Success") + m_messages.Count("FilemapClient.Progress"), 0u);
    EXPECT_TRUE(direct.Requests().empty());

    // Use proxy false: straight to the server, the proxy fields unused.
    Search(client);
    EXPECT_TRUE(m_messages.Has("FilemapClient.Success TRUE"));
    ASSERT_EQ(direct.Requests().size(), 1u);
    EXPECT_TRUE(proxy.Requests().empty());

    // Use proxy true: through the proxy, whose location record names the server.
    Configure({ { "main", 4321, true, proxy.Port(), "127.0.0.9" } });
    // The same client is initialised a second time and has to drop its old server list, otherwise
    // the first entry would be asked directly again.
    ASSERT_TRUE(client.Init());
    m_messages.Clear();
    Search(client);
    EXPECT_TRUE(m_messages.Has("FilemapClient.Success TRUE"));
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // The scripted proxy gives the answer itself, so nothing needs to listen at the target
    // address.
    EXPECT_EQ(proxy.Requests()[0].proxyTarget, "127.0.0.9:4321");
}

TEST_F(Filemap, ConfigurationProblemsFailInit)
{
    ox::log::CaptureSink sink;
    common::FilemapClient client;
    // Init fails in two different ways here: first the file is missing, then it exists but has no
    // Servers chunk. The same client object can be tried again after each failure.
    EXPECT_FALSE(client.Init());
    EXPECT_TRUE(sink.Contains("Init: File 'xrs/config_filemap.xrs' does not exist."));
    Put(At("install/xrs/config_filemap.xrs"), "{ = Other\nX = 1\n}\n");
    EXPECT_FALSE(client.Init());
    EXPECT_TRUE(sink.Contains("Init: Couldn't enter chunk 'Servers'."));
    // With no server a request ends at once.
    Search(client);
    EXPECT_TRUE(m_messages.Has("UnableToConnect"));
}

TEST_F(Filemap, NginxIsAskedOverVerifiedTLSAndPassedOverForAnotherHost)
{
    char const* const port = std::getenv("FILEMAP_NGINX_TLS_PORT");
    char const* const ca = std::getenv("FILEMAP_NGINX_CA");
    // Both variables are needed, the port to connect to and the CA file to check the certificate
    // with. If either one is missing the test is skipped and does not fail.
    if (!port || !ca)
        GTEST_SKIP() << "nginx is not running (scripts/test starts it with scripts/services.d/filemap-nginx.sh)";
    SSLSocket::SetDefaultCAVerifyFile(ca);
    auto const tlsPort = static_cast<uint16_t>(std::atoi(port));
    // The two entries differ only in the host address. The first failing while the second succeeds
    // is therefore down to the host and not to the port or the CA file.
    Entry otherHost { "main", tlsPort, false, 0, "127.0.0.2", true };
    Entry good { "main", tlsPort, false, 0, "127.0.0.1", true };
    Configure({ otherHost, good });
    ox::log::CaptureSink sink;
    common::FilemapClient client;
    ASSERT_TRUE(client.Init());
    // Real network traffic needs real time, so the clock moves by only 2 ms per pass: 60000 passes
    // still allow 120 seconds of clock time.
    Search(client, 60000, 2);
    // The CA file is a setting of the whole process. It is put back before the checks, so that a
    // failing one cannot leave it set for later tests.
    SSLSocket::SetDefaultCAVerifyFile("");
    EXPECT_TRUE(m_messages.Has("FilemapClient.Success TRUE"));
    EXPECT_TRUE(sink.Contains("Request: AskTicker returned error."));
    EXPECT_EQ(common::InitParams::Instance().mainServerHosts, "nginx-main");
    EXPECT_EQ(common::InitParams::Instance().notewireConfig.GetDomain(), "nginx");
}
