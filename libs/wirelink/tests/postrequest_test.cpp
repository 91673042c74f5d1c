/*
 * Drives PostRequest from URL to answer, against nginx for TLS and against scripted connections
 * for exact bytes, time-outs and oversized answers. The fixture's Post runs the calls in the order
 * they need (request, limit, certificates, connect, send, receive) and folds each outcome into one
 * string: the response, "no response", or "throws: " and the message. A test can thus compare
 * success and failure alike. Scripts run on the server's side, so flags shared with them are
 * atomic.
 */
#include "nginxserver.h"
#include "scriptedserver.h"

#include "wirelink/http/postrequest.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/loopbackport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// A scheme matches in all lower or all upper case, so "Http" is refused. An empty, non-numeric or
// too large port text is kept as written, but the effective port falls back to the scheme's:
// "99999" exceeds 65535 and gives 80, "abc" under https gives 443. After a refusal a new request
// has empty parts and port 443. Line breaks are refused because they would end the request line
// and begin a header.
TEST(PostRequestURL, SplitsTheURL)
{
    struct Case {
        char const* url;
        bool matches;
        char const* protocol;
        char const* host;
        char const* port;
        char const* path;
        uint16_t effectivePort;
    } const cases[] = {
        { "http://h/p?q", true, "http", "h", "", "/p?q", 80 },
        { "https://h", true, "https", "h", "", "", 443 },
        { "HTTPS://h:8443/x", true, "HTTPS", "h", "8443", "/x", 8443 },
        { "HTTP://h:/x", true, "HTTP", "h", "", "/x", 80 },
        { "https://h:abc/x", true, "https", "h", "abc", "/x", 443 },
        { "http://h:99999", true, "http", "h", "99999", "", 80 },
        { "http://:81/", true, "http", "", "81", "/", 81 },
        { "Http://h/", false, "", "", "", "", 443 },
        { "ftp://h/", false, "", "", "", "", 443 },
        { "http:/h", false, "", "", "", "", 443 },
        { "http://h/a\r\nX: y", false, "", "", "", "", 443 },
        { "http://h\n/", false, "", "", "", "", 443 },
    };
    for (auto const& c : cases) {
        PostRequest request;
        EXPECT_EQ(request.Request(c.url, "body"), c.matches) << c.url;
        EXPECT_EQ(request.Protocol(), c.protocol) << c.url;
        EXPECT_EQ(request.Host(), c.host) << c.url;
        EXPECT_EQ(request.PortText(), c.port) << c.url;
        EXPECT_EQ(request.Path(), c.path) << c.url;
        EXPECT_EQ(request.Port(), c.effectivePort) << c.url;
    }
    PostRequest request;
    ASSERT_TRUE(request.Request("http://kept/x", ""));
    // The explicit length of 11 keeps the zero byte and the x after it in the string; a plain
    // literal would end at the zero. The refused URL leaves the parts of the earlier one in place.
    EXPECT_FALSE(request.Request(std::string("http://h/\0x", 11), ""));
    EXPECT_EQ(request.Host(), "kept");
}

// Each call of Post makes a new PostRequest, so nothing carries over between the requests of one
// test.
class PostRequestTest : public ::testing::Test {
protected:
    // The whole cycle; the response text, or the thrown message.
    std::string Post(std::string const& url, PostRequest::Certificates const* certificates = nullptr,
        size_t maxResponse = PostRequest::kDefaultMaxResponseSize)
    {
        PostRequest request;
        request.Request(url, "<xml>body</xml>");
        request.SetMaxResponseSize(maxResponse);
        if (certificates)
            request.EncryptConnection(*certificates);
        // Failures surface as runtime_error from whichever step notices them, so the whole
        // exchange sits in one try block.
        try {
            request.Connect();
            // Polls without a limit of its own: the loop ends when the connection stands or when
            // ConnectCompleted throws.
            while (!request.ConnectCompleted()) { }
            request.SendRequest();
            if (!request.ReceiveResponse())
                return "no response";
            return request.Response();
        } catch (std::runtime_error const& error) {
            return std::string("throws: ") + error.what();
        }
    }

    HostGlobals m_host;
    ox::log::CaptureSink m_sink;
};

TEST_F(PostRequestTest, PostsOverVerifiedTLS)
{
    NginxServer nginx;
    if (!nginx.Ready())
        GTEST_SKIP() << nginx.Why();
    PostRequest::Certificates trusted;
    trusted.caFile = nginx.Path("ca.pem");
    std::string const port = std::to_string(nginx.TlsPort());
    std::string const answer = Post("https://localhost:" + port + "/dummy", &trusted);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    // "posted\n" is 7 characters long; comparing just the tail leaves out the headers, which vary.
    EXPECT_EQ(answer.substr(answer.size() - 7), "posted\n");
    EXPECT_EQ(Post("HTTPS://localhost:" + port + "/dummy", &trusted).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // The server answers 404 here, and a status other than success is thrown rather than returned
    // as text.
    EXPECT_EQ(Post("https://localhost:" + port + "/missing", &trusted), "throws: Unable to get response");
    // The certificate names localhost, not the address.
    EXPECT_EQ(Post("https://127.0.0.1:" + port + "/dummy", &trusted), "throws: Error when sending");
    // This CA is valid in itself but did not sign the server's certificate. The refusal shows up
    // when sending, not when connecting.
    PostRequest::Certificates unknown;
    unknown.caFile = nginx.Path("otherca.pem");
    EXPECT_EQ(Post("https://localhost:" + port + "/dummy", &unknown), "throws: Error when sending");
    // Without a CA file the system store decides, and it does not know ours.
    EXPECT_EQ(Post("https://localhost:" + port + "/dummy"), "throws: Error when sending");
    // Plain http to the TLS port gets no HTTP answer.
    EXPECT_NE(Post("http://localhost:" + port + "/dummy").rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(PostRequestTest, SendsThePostTextAndThrowsOnTimeoutAndErrors)
{
    std::atomic<bool> stop { false };
    FakeClock clock;
    // The scripts need the server to record requests, but it does not exist until they have been
    // passed in. They reach it through this pointer, which is set before the first Post connects.
    ScriptedServer* server = nullptr;
    ScriptedServer scripted({ [&](ScriptedConnection& connection) {
                                 std::string const request = connection.ReadRequest();
                                 // ReadRequest covers the headers; the body "<xml>body</xml>" is
                                 // 15 bytes and is read separately.
                                 server->Record(request + connection.Read(15));
                                 connection.Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
                             },
        [&](ScriptedConnection& connection) {
            server->Record(connection.ReadRequest() + connection.Read(15));
            // Without a Content-Length the end of the answer is the closing of the connection,
            // which does not come, so the client runs into its time-out.
            connection.Send("HTTP/1.0 200 OK\r\n\r\nand the connection stays open");
            // The client waits on a clock that runs 1 s per 5 ms here.
            while (!stop) {
                clock.Advance(1000);
                platform::SleepMilliseconds(5);
            }
        },
        [&](ScriptedConnection& connection) {
            server->Record(connection.ReadRequest() + connection.Read(15));
            // The answer breaks off inside the status line, which has to end as "no response" and
            // not as an exception.
            connection.Send("HTTP/1.0 20");
        } });
    server = &scripted;
    std::string const url = "http://127.0.0.1:" + std::to_string(scripted.Port()) + "/dummy.xml";
    EXPECT_EQ(Post(url), "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    // Stops the test here when nothing was recorded, since the next check indexes the first
    // request.
    ASSERT_EQ(scripted.Requests().size(), 1u);
    EXPECT_EQ(scripted.Requests()[0],
        "POST /dummy.xml HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-type: text/html\r\nConnection: close\r\n"
        "Content-length: 15\r\n\r\n<xml>body</xml>");
    EXPECT_EQ(Post(url), "throws: Network timeout");
    // Ends the second script's loop, so the fake clock stops jumping and the third result cannot
    // be a time-out.
    stop = true;
    EXPECT_EQ(Post(url), "no response");
    // Refused at once or reported by the ticker, depending on the system.
    EXPECT_EQ(
        Post("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/").rfind("throws: Could not", 0), 0u);
}

// A server that never stops sending fails the request once the answer
// passes the longest kept, long before the time-out.
TEST_F(PostRequestTest, AnEndlessAnswerFailsPastTheLongestKept)
{
    std::atomic<bool> stop { false };
    ScriptedServer scripted({ [&](ScriptedConnection& connection) {
                                 connection.ReadRequest();
                                 connection.Send("HTTP/1.0 200 OK\r\n\r\n");
                                 std::string const chunk(4096, 'x');
                                 // Ends when the client drops the connection and Send fails, or at
                                 // the latest when the test sets the flag.
                                 while (!stop && connection.Send(chunk)) { }
                             },
        [&](ScriptedConnection& connection) {
            connection.ReadRequest();
            // Status line and blank line take 19 bytes, so with 1000 of body the whole text has
            // 1019, the limit given below.
            connection.Send("HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'y'));
        } });
    std::string const url = "http://127.0.0.1:" + std::to_string(scripted.Port()) + "/";
    // 256 * 1024 is 262144 bytes, or 64 chunks; with the 19 bytes of header the 64th chunk already
    // passes it.
    EXPECT_EQ(Post(url, nullptr, 256 * 1024), "throws: Response too large");
    stop = true;
    // An answer of exactly the longest kept passes.
    EXPECT_EQ(Post(url, nullptr, 1019).size(), 1019u);
}

} // namespace
