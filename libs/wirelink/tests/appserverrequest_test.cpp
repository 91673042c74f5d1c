/*
 * Drives AppServerRequest against a scripted server running in the same process and checks what
 * goes over the wire, what comes back and what is logged. A test builds settings with Settings,
 * calls Init, hands over a request tree with Ask, and either lets Ask wait for the answer or
 * fetches it later by service name through Poll and AskTicker. The server's record of requests and
 * connections then shows what was really sent. Failures are provoked by silent servers, dropped
 * connections and closed ports, and are judged by the state the object is left in and by captured
 * log lines. The last test talks to a real nginx.
 */
#include "wirelink/appserver/appserverrequest.h"

#include "wirelink/testing/appservertestserver.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/socket/sslsocket.h"
#include "xml/paramio/paramio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using Reply = ScriptedAppServer::Reply;
using Answer = ScriptedAppServer::Answer;
using Mode = ScriptedAppServer::Mode;
using Request = ScriptedAppServer::Request;

// Answers every request with "<service><Result>n</Result></service>".
Reply Echo(Request const& request)
{
    // The number is the index of the connection that carried the request, counted from 0. A test
    // can therefore tell a kept connection ("0" again) from a reopened one ("1").
    return Reply { { Answer { "<" + request.service + "><Result>" + std::to_string(request.connection)
        + "</Result></" + request.service + ">" } } };
}

// Shared starting point for the tests, which override single values afterwards. The receive limit
// is in milliseconds and is the one that ends a wait for a server that stays silent.
AppServerConnectInfo Settings(uint16_t port)
{
    AppServerConnectInfo settings;
    settings.SetHost("127.0.0.1");
    settings.SetPort(port);
    settings.SetConnectTimeout(2000);
    settings.SetSendTimeout(2000);
    settings.SetReceiveTimeout(2000);
    settings.SetSendHTTP(true);
    return settings;
}

// The service name becomes the root of the tree and Value a child of it, so Tree("A.B") is a
// request the server sees as service A.B. The answer is looked up under that same root name.
ParamIO Tree(char const* service, char const* value = "1")
{
    ParamIO tree;
    tree.write((std::string(service) + ":Value").c_str(), std::string(value));
    return tree;
}

// Polls the way the player session does: one step, then the frame's socket wait. The wait
// returns at once while a socket is writable, so the bound is time, not a count of steps: a
// loaded machine may keep the server thread from answering for a while.
AppServerRequest::E_ASK_RESULT Poll(AppServerRequest& request, char const* service, ParamIO* answer)
{
    // steady_clock does not jump when the system time is set, so the limit stays 20 seconds of
    // real waiting.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        AppServerRequest::E_ASK_RESULT const result = request.AskTicker(service, answer, false);
        if (result != AppServerRequest::ASK_RESULT_WORKING)
            return result;
        SocketTicker(2);
    }
    // Running out of time gives the same value as a request still under way. Callers compare with
    // ANSWER or FAILED, so a hung request shows up as a failed check and not as a test that never
    // ends.
    return AppServerRequest::ASK_RESULT_WORKING;
}

// The member is built before each test body and destroyed after it, so it outlives the servers and
// requests that the bodies hold as locals.
class AppServerRequestTest : public ::testing::Test {
protected:
    HostGlobals m_globals;
};

TEST_F(AppServerRequestTest, AFreshObjectIsIdleAndOpensNothing)
{
    // The server is up and reachable, so a missing connection at the end can only come from the
    // client not having tried.
    ScriptedAppServer server(Echo);
    AppServerRequest request;
    ASSERT_TRUE(request.Init(Settings(server.Port())));
    AppServerCommData answer;
    // Several steps are taken because one call alone could not show that later ones leave the
    // connect state alone as well. With no request handed over, the result is WORKING and not an
    // error.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(request.AskTicker("A.B", &answer, false), AppServerRequest::ASK_RESULT_WORKING);
    EXPECT_EQ(request.GetState(), AppServerRequest::ASK_STATE_CONNECT);
    EXPECT_FALSE(request.IsConnected());
}

TEST_F(AppServerRequestTest, BlockingAskAndPolledAskTickerReturnTheAnswerTree)
{
    for (bool compress : { false, true }) {
        ScriptedAppServer server([compress](Request const& r) {
            return Reply { { Answer { "<" + r.service + "><Result>ok</Result></" + r.service + ">", compress } } };
        });
        AppServerConnectInfo settings = Settings(server.Port());
        settings.SetCompress(compress);
        AppServerRequest request;
        ASSERT_TRUE(request.Init(settings));

        // With an answer pointer, Ask returns only once the answer is in, whichever value block
        // has. Both values must give the same tree.
        for (bool block : { true, false }) {
            ParamIO answer;
            ASSERT_TRUE(request.Ask(Tree("DEDEVOUser.Check"), &answer, block)) << compress << block;
            std::string result;
            EXPECT_TRUE(answer.read("DEDEVOUser.Check:Result", result));
            EXPECT_EQ(result, "ok");
        }

        // A null answer pointer makes Ask return after the hand-over. The answer has to be fetched
        // afterwards under the same service name, which Poll does.
        ASSERT_TRUE(request.Ask(Tree("DEDEVOUser.Create"), nullptr, false));
        ParamIO answer;
        ASSERT_EQ(Poll(request, "DEDEVOUser.Create", &answer), AppServerRequest::ASK_RESULT_ANSWER);
        std::string result;
        EXPECT_TRUE(answer.read("DEDEVOUser.Create:Result", result));
        EXPECT_EQ(result, "ok");

        // One kept-alive connection carried all three; the requests went out
        // framed when asked to, with the fixed header naming the server
        // right after the request line.
        auto const requests = server.Requests();
        ASSERT_EQ(requests.size(), 3u);
        // The port is chosen by the server at run time, so the expected start of the header is put
        // together here. The Host line has to carry the port as well as the address.
        std::string const start = "POST /dummy.xml HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port())
            + "\r\nContent-Type: text/xml; charset=";
        for (auto const& r : requests) {
            EXPECT_EQ(r.connection, 0);
            EXPECT_EQ(r.compressed, compress);
            // rfind with position 0 tests for a prefix: it can match only at the very start, so
            // the result is 0 or npos. The charset value after the prefix is left open.
            EXPECT_EQ(r.header.rfind(start, 0), 0u) << r.header;
        }
        EXPECT_EQ(server.Connections(), 1);
    }
}

TEST_F(AppServerRequestTest, AnAnswerForAnotherServiceWaitsInTheQueue)
{
    ScriptedAppServer server(Echo);
    AppServerRequest request;
    ASSERT_TRUE(request.Init(Settings(server.Port())));
    // A request handed over without waiting for it, then one that waits:
    // the first one's answer arrives while the second is asked for.
    ASSERT_TRUE(request.Ask(Tree("Other.Svc"), nullptr, false));
    ParamIO answer;
    // Both requests share one connection, so the answer for Other.Svc comes in first. Ask has to
    // set it aside, because its root does not match First.Svc, and go on waiting for its own.
    ASSERT_TRUE(request.Ask(Tree("First.Svc"), &answer, false));
    std::string result;
    EXPECT_TRUE(answer.read("First.Svc:Result", result));
    ASSERT_EQ(server.Requests().size(), 2u);

    // Handed out from the queue, and nothing more goes out for it.
    ParamIO other;
    ASSERT_EQ(request.AskTicker("Other.Svc", &other, false), AppServerRequest::ASK_RESULT_ANSWER);
    EXPECT_TRUE(other.read("Other.Svc:Result", result));
    // Connection 0 answered, so the kept answer is the one from the first hand-over and not the
    // result of a repeated request.
    EXPECT_EQ(result, "0");
    EXPECT_EQ(server.Requests().size(), 2u);
    // Taken once only.
    EXPECT_EQ(request.AskTicker("Other.Svc", &other, false), AppServerRequest::ASK_RESULT_WORKING);
}

TEST_F(AppServerRequestTest, AnAskWhoseAnswerCameUnderAnotherRootFailsInsteadOfWaitingForever)
{
    // A server that answers a fault document under its own root.
    ScriptedAppServer server([](Request const&) {
        return Reply { { Answer { "<Fault><Reason>busy</Reason></Fault>" } } };
    });
    AppServerRequest request;
    ASSERT_TRUE(request.Init(Settings(server.Port())));
    ox::log::CaptureSink sink;
    // One request brings one answer. Once the fault document has arrived nothing is outstanding
    // for A.B, and Ask must give up in both modes, although no document with the root A.B ever
    // came.
    for (bool block : { false, true }) {
        ParamIO answer;
        EXPECT_FALSE(request.Ask(Tree("A.B"), &answer, block)) << block;
        EXPECT_TRUE(sink.Contains("AppServerRequest::Ask: No answer for service 'A.B' is awaited any more."));
    }
    // The fault documents wait in the answer queue like any other answer.
    AppServerCommData fault;
    // The root name of the document is the key in the queue, so the fault is found under "Fault"
    // and not under the service that was asked for.
    EXPECT_EQ(request.AskTicker("Fault", &fault, false), AppServerRequest::ASK_RESULT_ANSWER);
}

TEST_F(AppServerRequestTest, AConnectionLostWhileSendingIsReopenedAndTheRequestSentAgainFromAnEmptyState)
{
    // Random text compresses poorly, so the frame stays far larger than the
    // socket buffers and cannot go out in one step.
    std::string big;
    // A fixed seed gives the same text on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 3000000; ++i) {
        // The multiplication wraps at 32 bits, which is well defined for unsigned values. The
        // letter is taken from the upper half because the low bits of such a generator repeat
        // quickly. The first step gives 3554416254, shifted right by 16 that is 54236, and 54236 %
        // 26 is 0, so the text starts with 'a'. With 26 letters about 4.7 bits each remain after
        // compression, more than 1.7 million bytes in total.
        seed = seed * 1103515245u + 12345u;
        big += char('a' + (seed >> 16) % 26);
    }
    // The first connection carries the warm-up request and is reset once
    // the big one has begun to arrive.
    ScriptedAppServer server(
        Echo, [](int connection) { return connection == 0 ? Mode::DropAfterBytes : Mode::Normal; }, 8192, false, 4096);
    AppServerConnectInfo settings = Settings(server.Port());
    settings.SetCompress(true);
    // Millions of bytes have to be compressed, sent, cut off and sent again, which may take longer
    // than the 2000 ms from Settings. A timeout here would hide the reconnect the test is about.
    settings.SetSendTimeout(20000);
    settings.SetReceiveTimeout(20000);
    AppServerRequest request;
    ASSERT_TRUE(request.Init(settings));
    ox::log::CaptureSink sink;

    // A first request runs the compressor's state on, so that the frame of
    // the second one depends on it.
    ParamIO answer;
    ASSERT_TRUE(request.Ask(Tree("Warm.Up", "hello hello hello"), &answer, false));

    // The reset hits while this frame is partly sent. The new connection has a decompressor that
    // knows nothing of the warm-up, so the frame must be compressed again from an empty state;
    // sending the old bytes again would not unpack.
    ASSERT_TRUE(request.Ask(Tree("Big.Svc", big.c_str()), nullptr, false));
    ASSERT_EQ(Poll(request, "Big.Svc", &answer), AppServerRequest::ASK_RESULT_ANSWER);
    EXPECT_TRUE(sink.Contains("AppServerRequest::AskTickerError: Retry 1 of 3 at state"));
    // One lost connection may cost one retry only. A second would mean that the resent frame had
    // failed too.
    EXPECT_FALSE(sink.Contains("Retry 2 of 3"));

    auto const requests = server.Requests();
    // The warm-up and the complete second transfer are listed. The part of the big request that
    // reached connection 0 before the reset does not count as a request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].connection, 1);
    EXPECT_TRUE(requests[1].compressed);
    std::string value;
    ParamIO received;
    received.readString(requests[1].body);
    EXPECT_TRUE(received.read("Big.Svc:Value", value));
    // Comparing the whole text proves that the resent frame was unpacked correctly from its first
    // byte to its last.
    EXPECT_EQ(value, big);
}

TEST_F(AppServerRequestTest, AReceiveTimeoutOnALiveConnectionDropsTheRequest)
{
    // An empty Reply holds no answers, so the server reads the request and stays silent while the
    // connection remains open.
    ScriptedAppServer server([](Request const& r) { return r.service == "Silent.Svc" ? Reply {} : Echo(r); });
    AppServerConnectInfo settings = Settings(server.Port());
    settings.SetReceiveTimeout(300);
    AppServerRequest request;
    ASSERT_TRUE(request.Init(settings));
    ox::log::CaptureSink sink;

    ASSERT_TRUE(request.Ask(Tree("Silent.Svc"), nullptr, false));
    ParamIO answer;
    // The request is given up, not sent again: the server may already have acted on it, since the
    // connection was still alive. Retries are left, so the state returns to CONNECT and not to
    // ASK_ERROR.
    EXPECT_EQ(Poll(request, "Silent.Svc", &answer), AppServerRequest::ASK_RESULT_FAILED);
    EXPECT_TRUE(sink.Contains("Receive timeout of 300 ms reached."));
    EXPECT_EQ(request.GetState(), AppServerRequest::ASK_STATE_CONNECT);
    EXPECT_FALSE(request.IsConnected());

    // The next request starts afresh on a new connection.
    ASSERT_TRUE(request.Ask(Tree("Next.Svc"), &answer, false));
    std::string result;
    EXPECT_TRUE(answer.read("Next.Svc:Result", result));
    // Index 1 shows that the connection of the timed-out request was not reused, so a late answer
    // to that request could not be mistaken for this one.
    EXPECT_EQ(result, "1");
}

TEST_F(AppServerRequestTest, FourFailuresInARowEndInTheErrorStateWhichTheNextCallLeaves)
{
    uint16_t port = 0;
    {
        // A port that was just free.
        ScriptedAppServer gone(Echo);
        // The port is copied while the server still exists. The end of the block destroys the
        // server, and connecting to that port then fails.
        port = gone.Port();
    }
    AppServerRequest request;
    ASSERT_TRUE(request.Init(Settings(port)));
    ox::log::CaptureSink sink;
    ASSERT_TRUE(request.Ask(Tree("A.B"), nullptr, false));
    ParamIO answer;
    // The first attempt and three retries make four failures. Only after the last of them does
    // Poll see FAILED; until then each step reports WORKING.
    EXPECT_EQ(Poll(request, "A.B", &answer), AppServerRequest::ASK_RESULT_FAILED);
    EXPECT_TRUE(sink.Contains("AppServerRequest::AskTickerError: Retry 3 of 3"));
    EXPECT_TRUE(sink.Contains("AppServerRequest::AskTickerError: Max retries reached."));
    EXPECT_EQ(request.GetState(), AppServerRequest::ASK_ERROR);
    // This call only leaves the error state. It reports WORKING, and the state is CONNECT again
    // afterwards.
    EXPECT_EQ(request.AskTicker("A.B", &answer, false), AppServerRequest::ASK_RESULT_WORKING);
    EXPECT_TRUE(sink.Contains("AppServerRequest::AskTicker (ASK_ERROR): Error state reached. Restarting."));
    EXPECT_EQ(request.GetState(), AppServerRequest::ASK_STATE_CONNECT);
}

TEST_F(AppServerRequestTest, ARequestAskedInTheErrorStateIsNotLost)
{
    ScriptedAppServer server([](Request const& r) { return r.service == "Silent.Svc" ? Reply {} : Echo(r); });
    AppServerConnectInfo settings = Settings(server.Port());
    // The same limit bounds the answer to the second request, which a busy
    // machine can delay well past 100 ms.
    settings.SetReceiveTimeout(1000);
    // Without retries the first receive timeout leads straight to ASK_ERROR. With retries left,
    // the same timeout would end in CONNECT and the case would not be reached.
    settings.SetRetries(0);
    AppServerRequest request;
    ASSERT_TRUE(request.Init(settings));
    ox::log::CaptureSink sink;
    ParamIO answer;
    ASSERT_TRUE(request.Ask(Tree("Silent.Svc"), nullptr, false));
    EXPECT_EQ(Poll(request, "Silent.Svc", &answer), AppServerRequest::ASK_RESULT_FAILED);
    ASSERT_EQ(request.GetState(), AppServerRequest::ASK_ERROR);

    // Ask is called while the object is still in ASK_ERROR. The restart that clears this state
    // must keep the request just handed over, or no answer would ever come for it.
    ASSERT_TRUE(request.Ask(Tree("Next.Svc"), &answer, false));
    std::string result;
    EXPECT_TRUE(answer.read("Next.Svc:Result", result));
}

TEST_F(AppServerRequestTest, AbortEndsABlockingAsk)
{
    ScriptedAppServer server([](Request const&) { return Reply {}; });
    AppServerRequest request;
    ASSERT_TRUE(request.Init(Settings(server.Port())));
    ox::log::CaptureSink sink;
    // Abort has to hit an Ask that is already waiting, so the thread watches Asking first and then
    // gives it another 100 ms. That is well below the 2000 ms receive limit, so the abort and not
    // a timeout ends the wait.
    std::thread aborter([&request] {
        while (!request.Asking())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        request.Abort();
    });
    ParamIO answer;
    // EXPECT and not ASSERT: returning from the test here would destroy a thread that is still
    // joinable, which ends the whole program.
    EXPECT_FALSE(request.Ask(Tree("Silent.Svc"), &answer, false));
    // The thread uses request by reference, so it must be finished before request goes out of
    // scope.
    aborter.join();
    EXPECT_TRUE(sink.Contains("AppServerRequest::Ask: User want to quit."));
    EXPECT_FALSE(request.Asking());
}

TEST_F(AppServerRequestTest, ProxySettingsReachTheProxyAsALocationRecord)
{
    ScriptedAppServer proxy(Echo, nullptr, 0, true);
    // Port 9 is only a placeholder and is replaced by 8443 below. The real target is never
    // contacted; the client connects to the proxy address alone.
    AppServerConnectInfo settings = Settings(9);
    ASSERT_TRUE(settings.SetHost("app1.example"));
    settings.SetPort(8443);
    ASSERT_TRUE(settings.SetProxyHost("127.0.0.1", false));
    settings.SetProxyPort(proxy.Port());
    AppServerRequest request;
    ASSERT_TRUE(request.Init(settings));
    ParamIO answer;
    ASSERT_TRUE(request.Ask(Tree("Via.Proxy"), &answer, false));
    // The proxy is given the host by name together with its port, joined by a colon.
    EXPECT_EQ(proxy.ProxyTarget(), "app1.example:8443");
}

TEST_F(AppServerRequestTest, ProgressOfAnIdleConnectedObjectIsComplete)
{
    ScriptedAppServer server(Echo);
    AppServerRequest request;
    ASSERT_TRUE(request.Init(Settings(server.Port())));
    uint32_t total = 0;
    uint32_t done = 0;
    request.GetProgress(total, done);
    EXPECT_EQ(total, 6000u);
    // Before the first connection something is still to be done, so done has to stay below the
    // total of 6000.
    EXPECT_LT(done, total);
    ParamIO answer;
    ASSERT_TRUE(request.Ask(Tree("A.B"), &answer, false));
    ASSERT_TRUE(request.IsConnected());
    request.GetProgress(total, done);
    // After the answer the kept connection is idle with nothing outstanding, and this counts as
    // complete rather than as zero progress.
    EXPECT_EQ(done, total);
}

TEST_F(AppServerRequestTest, ANonPermanentConnectionClosesAfterTheAnswer)
{
    ScriptedAppServer server(Echo);
    AppServerConnectInfo settings = Settings(server.Port());
    settings.SetPermConn(false);
    AppServerRequest request;
    ASSERT_TRUE(request.Init(settings));
    ParamIO answer;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(request.Ask(Tree("A.B"), &answer, true));
        // The connection is already closed when Ask returns, so no further AskTicker call is
        // needed to get back to the connect state.
        EXPECT_FALSE(request.IsConnected());
        EXPECT_EQ(request.GetState(), AppServerRequest::ASK_STATE_CONNECT);
    }
    // Two requests need two connections here, while a permanent connection would have served both
    // with one.
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(AppServerRequestTest, NoLogLineShowsASecret)
{
    // The answers carry every kind of secret, as a served request does in the
    // in-process server's receive. The long token spans two receive steps
    // (the buffer takes 20480 bytes at first): the second step's line starts
    // inside it.
    std::string longToken;
    // Each piece has 12 characters, so the loop stops after 2500 pieces at exactly 30000. That is
    // more than the 20480 bytes of the first receive step, and "s3cr3t" recurs often enough to be
    // found in either part.
    while (longToken.size() < 30000)
        longToken += "s3cr3t-long-";
    ScriptedAppServer server([&longToken](Request const& r) {
        return Reply { { Answer { "<" + r.service + "><Password>s3cr3t-pw</Password><Token>s3cr3t-tk</Token>"
            + "<authenticationToken a='1'>s3cr3t-at</authenticationToken><SessionKey>s3cr3t-sk</SessionKey><Long>"
            + "<Token>" + longToken + "</Token></Long></" + r.service + ">" } } };
    });
    for (bool compress : { false, true }) {
        AppServerConnectInfo settings = Settings(server.Port());
        settings.SetCompress(compress);
        settings.SetRuntimeInfo(true);
        AppServerRequest request;
        ASSERT_TRUE(request.Init(settings));
        ox::log::CaptureSink sink;
        for (char const* service : { "DEDEVOUser.Create", "DEDEVOUser.CheckLoginPassword" }) {
            ParamIO tree;
            // The login is no secret. It must stay readable in the log, which proves that the
            // masking leaves other values alone.
            tree.write((std::string(service) + ":Login").c_str(), std::string("bob"));
            tree.write((std::string(service) + ":Password").c_str(), std::string("s3cr3t-pw"));
            // A request waiting in the queue shows in the state dump.
            ASSERT_TRUE(request.Ask(tree, nullptr, false));
            // The same service is asked twice but polled once, so one request or answer is left
            // over for the dumps to print from a queue.
            ASSERT_TRUE(request.Ask(tree, nullptr, false));
            request.StateDump();
            ParamIO answer;
            ASSERT_EQ(Poll(request, service, &answer), AppServerRequest::ASK_RESULT_ANSWER) << service;
            // The second answer, when it is already in, waits in the answer queue.
            request.StateDump();
        }
        // The mask has ten asterisks where the values have nine characters, so the log does not
        // give away their length. Attributes of a masked tag, such as a='1' below, are kept.
        EXPECT_TRUE(sink.Contains("<Password>**********</Password>"));
        EXPECT_TRUE(sink.Contains("<Token>**********</Token>"));
        EXPECT_TRUE(sink.Contains("<authenticationToken a='1'>**********</authenticationToken>"));
        EXPECT_TRUE(sink.Contains("<SessionKey>**********</SessionKey>"));
        EXPECT_TRUE(sink.Contains("<Login>bob</Login>"));
        // The checks above only show that masked lines exist; this one covers each captured line,
        // so a single unmasked copy fails the test. The message is cut to 200 characters because a
        // line may hold the long token.
        for (std::string const& line : sink.Lines())
            EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line.substr(0, 200);
    }
}

TEST_F(AppServerRequestTest, ALargeCompressedRequestLeavesNoLargeWorkBufferBehind)
{
    ScriptedAppServer server([](Request const& r) {
        return Reply { { Answer { "<" + r.service + "><Result>ok</Result></" + r.service + ">", true } } };
    });
    AppServerConnectInfo settings = Settings(server.Port());
    settings.SetCompress(true);
    AppServerRequest request;
    ASSERT_TRUE(request.Init(settings));
    // 3 << 20 is 3145728 bytes, far above the 20480 the work buffer is expected to return to.
    std::string large(3 << 20, 'a');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + (i * 7919 + i / 13) % 26);
    ParamIO answer;
    ASSERT_TRUE(request.Ask(Tree("DEDEVOTest.Large", large.c_str()), &answer, true));
    ASSERT_EQ(server.Requests().size(), 1u);
    // The buffer is allowed to grow for the large request; it is measured after this call, when it
    // must be back at 20480 bytes.
    ASSERT_TRUE(request.PrepareBuffers(true));
    // Created only now, so the size found below comes from this dump and not from a line logged
    // during the request.
    ox::log::CaptureSink sink;
    // The qualified name calls the base class version directly, even if the derived class has a
    // StateDump of its own.
    request.AppServerComm::StateDump();
    EXPECT_TRUE(sink.Contains("CAppServerComm::m_ulTempBufSize: 20480"));
}

TEST_F(AppServerRequestTest, NginxAnswersPlainAndOverVerifiedTLS)
{
    // All three variables must be set; if one is missing the test is skipped, not failed.
    char const* const port = std::getenv("APPSERVER_NGINX_PORT");
    char const* const tlsPort = std::getenv("APPSERVER_NGINX_TLS_PORT");
    char const* const ca = std::getenv("APPSERVER_NGINX_CA");
    if (!port || !tlsPort || !ca)
        GTEST_SKIP() << "nginx is not running (scripts/test starts it with scripts/services.d/appserver-nginx.sh)";
    // The certificate file is a default for the whole process and has to be in place before the
    // TLS round connects. It is cleared at the end so that later tests do not inherit it.
    SSLSocket::SetDefaultCAVerifyFile(ca);
    for (bool tls : { false, true }) {
        AppServerConnectInfo settings = Settings(static_cast<uint16_t>(std::atoi(tls ? tlsPort : port)));
        ASSERT_TRUE(settings.SetHost("localhost"));
        settings.SetSSL(tls);
        AppServerRequest request;
        ASSERT_TRUE(request.Init(settings));
        for (int i = 0; i < 2; ++i) {
            ParamIO answer;
            // The first request uses the blocking mode and the second the other one, so both modes
            // run with and without TLS.
            ASSERT_TRUE(request.Ask(Tree("DEDEVOTest.Echo"), &answer, i == 0)) << tls;
            std::string result;
            EXPECT_TRUE(answer.read("DEDEVOTest.Echo:Result", result));
            EXPECT_EQ(result, "nginx");
        }
    }
    SSLSocket::SetDefaultCAVerifyFile("");
}

} // namespace
