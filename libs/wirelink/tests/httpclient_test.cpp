#include "scriptedserver.h"

#include "wirelink/http/httpclient.h"
#include "wirelink/http/httperrorresolver.h"
#include "wirelink/socket/socketticker.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// Answers one request with `response`, then closes.
ScriptedServer::Handler Answer(ScriptedServer*& server, std::string response)
{
    return [&server, response](ScriptedConnection& connection) {
        server->Record(connection.ReadRequest());
        connection.Send(response);
        connection.WaitForClose(200);
    };
}

class HTTPClientTest : public ::testing::Test {
protected:
    // Polls the client with ticker passes in between until it has a note,
    // stops failing-free work, or reports a failure.
    struct Outcome {
        bool failed { false };
        bool note { false };
    };
    Outcome Drive(CHTTPClient& client, uint32_t limitMs = 10000)
    {
        Tick const start(true);
        while (start.Elapsed() < limitMs) {
            if (!client.Update())
                return { true, client.IsDownloadedNote() };
            if (client.IsDownloadedNote() && !client.IsDownloading())
                return { false, true };
            if (!client.IsDownloading() && client.GetState() == CHTTPClient::StateIdle)
                return { false, client.IsDownloadedNote() };
            SocketTicker(2);
        }
        ADD_FAILURE() << "the client did not finish";
        return {};
    }

    std::unique_ptr<CHTTPClient> Client(uint16_t port)
    {
        auto client = std::make_unique<CHTTPClient>();
        client->Startup();
        client->SetTimeouts(5000, 5000);
        EXPECT_EQ(client->Connect("127.0.0.1", port), 1);
        return client;
    }

    std::string Local(std::string const& name) const { return m_folder / name; }

    void TearDown() override
    {
        if (HasFailure())
            for (auto const& line : m_sink.Lines())
                std::cerr << line << '\n';
    }

    HostGlobals m_host;
    ScratchFolder m_folder;
    ox::log::CaptureSink m_sink;
};

TEST_F(HTTPClientTest, DecodesChunkedBodiesAndBodiesEndedByClosing)
{
    std::string const body = Pattern(70000);
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: Keep-Alive\r\n\r\n";
    chunked += "1;ext=\"a b\"\r\n" + body.substr(0, 1) + "\r\n";
    chunked += "ffff\r\n" + body.substr(1, 0xffff) + "\r\n";
    chunked += "1170\r\n" + body.substr(1 + 0xffff) + "\r\n";
    chunked += "0\r\nX-Checksum: none\r\n\r\n";
    std::string const closing = "HTTP/1.0 200 OK\r\n\r\n" + body;
    ScriptedServer* server = nullptr;
    ScriptedServer scripted({ [&](ScriptedConnection& connection) {
        server->Record(connection.ReadRequest());
        connection.Send(chunked);
        server->Record(connection.ReadRequest());
        connection.Send(closing);
    } });
    server = &scripted;
    auto client = Client(scripted.Port());
    ASSERT_EQ(client->RetrieveFile(Local("chunked.bin"), "/chunked"), 0);
    ASSERT_EQ(client->RetrieveFile(Local("closed.bin"), "/closed"), 0);
    Outcome const outcome = Drive(*client);
    EXPECT_FALSE(outcome.failed);
    for (char const* name : { "chunked.bin", "closed.bin" }) {
        uint32_t time = 0;
        int32_t flag = 0;
        uint32_t end = 0;
        std::string local;
        std::string remote;
        ASSERT_EQ(client->GetDownloadedNote(time, flag, end, local, remote), 1) << name;
        EXPECT_EQ(local, Local(name));
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(end, body.size());
        EXPECT_TRUE(ScratchFolder::Read(Local(name)) == body) << name;
    }
    // One connection carried both (the chunked answer kept it alive).
    EXPECT_EQ(scripted.Accepted(), 1);
    ASSERT_EQ(scripted.Requests().size(), 2u);
    EXPECT_NE(scripted.Requests()[0].find("GET /chunked HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(scripted.Requests()[0].find("Connection: Keep-Alive\r\n"), std::string::npos);
}

TEST_F(HTTPClientTest, OneCallTakesSeveralSmallFilesOverAKeptConnection)
{
    // An owner that calls once a frame must not be paced to a file every few
    // frames: each call goes on from a finished file to the next request and
    // waits briefly on the socket for its answer.
    constexpr int kFiles = 8;
    std::string const body = Pattern(3000);
    ScriptedServer* server = nullptr;
    ScriptedServer scripted({ [&](ScriptedConnection& connection) {
        for (int i = 0; i < kFiles; ++i) {
            server->Record(connection.ReadRequest());
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nConnection: Keep-Alive\r\n\r\n" + body);
        }
        connection.WaitForClose(2000);
    } });
    server = &scripted;
    auto client = Client(scripted.Port());
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(client->RetrieveFile(Local("small" + std::to_string(i)), "/small" + std::to_string(i)), 0);
    int calls = 0;
    int notes = 0;
    Tick const start(true);
    while (notes < kFiles && start.Elapsed() < 10000) {
        ASSERT_TRUE(client->Update());
        ++calls;
        uint32_t time = 0;
        int32_t flag = 0;
        uint32_t end = 0;
        std::string local;
        std::string remote;
        while (client->GetDownloadedNote(time, flag, end, local, remote) == 1) {
            EXPECT_TRUE(ScratchFolder::Read(local) == body) << local;
            ++notes;
        }
        // The rest of a 20 ms frame.
        SocketTicker(20);
    }
    EXPECT_EQ(notes, kFiles);
    EXPECT_EQ(scripted.Accepted(), 1);
    // One step a call took five calls or more a file.
    EXPECT_LE(calls, 2 * kFiles);
}

TEST_F(HTTPClientTest, RefusesWhatCannotBeStoredSafely)
{
    struct Case {
        char const* name;
        std::string response;
        uint32_t start;
    };
    std::string const longLine = "X-Policy: " + std::string(70000, 'p') + "\r\n";
    Case const cases[] = {
        { "range elsewhere",
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/10\r\nContent-Length: 10\r\n\r\n0123456789", 5 },
        // The local file holds 5 bytes: a range may continue it, not leave a hole.
        { "206 past the local end",
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 20-29/30\r\nContent-Length: 10\r\n\r\n0123456789", 20 },
        { "206 longer than its range",
            "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-9/10\r\nContent-Length: 8\r\n\r\n01234567", 5 },
        { "206 ended by closing, longer than its range",
            "HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 5-9/10\r\n\r\n0123456789", 5 },
        { "header over 64 KiB", "HTTP/1.1 200 OK\r\n" + longLine + "\r\n", 0 },
        { "broken chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 0 },
        { "bad status", "HTTP/1.1 2000 Huh\r\n\r\n", 0 },
    };
    for (auto const& c : cases) {
        ScriptedServer* server = nullptr;
        ScriptedServer scripted({ Answer(server, c.response) });
        server = &scripted;
        auto client = Client(scripted.Port());
        std::ofstream(Local("x.bin"), std::ios::binary | std::ios::trunc) << "abcde";
        client->SetDownloadStartPosition(c.start);
        ASSERT_EQ(client->RetrieveFile(Local("x.bin"), "/x"), 0);
        Outcome const outcome = Drive(*client);
        EXPECT_TRUE(outcome.failed) << c.name;
        EXPECT_FALSE(outcome.note) << c.name;
        EXPECT_LE(std::filesystem::file_size(Local("x.bin")), 10u) << c.name;
    }
    EXPECT_TRUE(m_sink.Contains("Content-Range does not start at the requested position"));
    EXPECT_TRUE(m_sink.Contains("Response header too long"));
    EXPECT_TRUE(m_sink.Contains("Content-Range starts past the end of the local file"));
    EXPECT_TRUE(m_sink.Contains("206 body longer than its Content-Range"));
}

TEST_F(HTTPClientTest, TakesLongHeaderLines)
{
    std::string const cookie = "Set-Cookie: " + std::string(4000, 'c') + "\r\n";
    ScriptedServer* server = nullptr;
    ScriptedServer scripted({ Answer(server, "HTTP/1.1 200 OK\r\n" + cookie + "Content-Length: 5\r\n\r\nhello") });
    server = &scripted;
    auto client = Client(scripted.Port());
    ASSERT_EQ(client->RetrieveFile(Local("c.txt"), "/c"), 0);
    EXPECT_TRUE(Drive(*client).note);
    EXPECT_EQ(ScratchFolder::Read(Local("c.txt")), "hello");
}

TEST_F(HTTPClientTest, ReconnectsAndResendsAfterADroppedBodyUntilTheBudgetIsSpent)
{
    std::string const body = Pattern(3000);
    std::string const header = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\nConnection: Keep-Alive\r\n\r\n";
    ScriptedServer* server = nullptr;
    auto const drop = [&](ScriptedConnection& connection) {
        server->Record(connection.ReadRequest());
        connection.Send(header + body.substr(0, 1000));
    };
    ScriptedServer scripted({ drop, drop, Answer(server, header + body) });
    server = &scripted;
    auto client = Client(scripted.Port());
    ASSERT_EQ(client->RetrieveFile(Local("r.bin"), "/r"), 0);
    Outcome const outcome = Drive(*client);
    EXPECT_FALSE(outcome.failed);
    EXPECT_TRUE(outcome.note);
    EXPECT_TRUE(ScratchFolder::Read(Local("r.bin")) == body);
    ASSERT_EQ(scripted.Requests().size(), 3u);
    EXPECT_EQ(scripted.Requests()[0], scripted.Requests()[2]);

    // A fresh connect allows 3 reconnects; the fourth drop ends the client.
    ScriptedServer* second = nullptr;
    auto const dropSecond = [&](ScriptedConnection& connection) {
        second->Record(connection.ReadRequest());
        connection.Send(header + body.substr(0, 1000));
    };
    ScriptedServer failing({ dropSecond, dropSecond, dropSecond, dropSecond, dropSecond });
    second = &failing;
    auto doomed = Client(failing.Port());
    ASSERT_EQ(doomed->RetrieveFile(Local("d.bin"), "/d"), 0);
    Outcome const end = Drive(*doomed);
    EXPECT_TRUE(end.failed);
    EXPECT_FALSE(end.note);
    EXPECT_EQ(failing.Requests().size(), 4u);
    EXPECT_TRUE(m_sink.Contains("Maximum number of reconnects reached"));
}

TEST_F(HTTPClientTest, RefusesLineBreaksAndSendsCredentialsOnOneLine)
{
    CHTTPClient client;
    client.Startup();
    EXPECT_EQ(client.Connect("host\r\nX: y", 80), -3);
    EXPECT_EQ(client.Connect(nullptr, 80), 0);
    EXPECT_EQ(client.RetrieveFile(Local("a"), "/a\r\nX: y"), -3);
    EXPECT_EQ(client.RetrieveFile("", "/a"), -3);
    client.SetLoginName("user\n");
    client.SetLoginPassword("pw");
    EXPECT_EQ(client.RetrieveFile(Local("a"), "/a"), -3);

    ScriptedServer* server = nullptr;
    ScriptedServer scripted({ Answer(server, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
        Answer(server, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") });
    server = &scripted;
    std::string const name(40, 'n');
    std::string const password(40, 'p');
    auto authorised = Client(scripted.Port());
    authorised->SetLoginName(name.c_str());
    authorised->SetLoginPassword(password.c_str());
    ASSERT_EQ(authorised->RetrieveFile(Local("a"), "/a"), 0);
    EXPECT_TRUE(Drive(*authorised).note);
    auto anonymous = Client(scripted.Port());
    anonymous->SetLoginName("only-a-name");
    ASSERT_EQ(anonymous->RetrieveFile(Local("b"), "/b"), 0);
    EXPECT_TRUE(Drive(*anonymous).note);
    auto const requests = scripted.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // 81 bytes of credentials pass the encoder's 76-character line break.
    std::string const authorization
        = "Authorization: Basic bm5ubm5ubm5ubm5ubm5ubm5ubm5ubm5ubm5ubm5ubm5ubm5ubm5ubjpwcHBwcHBw"
          "cHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBw\r\n";
    EXPECT_NE(requests[0].find(authorization), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("Host: 127.0.0.1:" + std::to_string(scripted.Port()) + "\r\n"), std::string::npos);
    EXPECT_EQ(requests[1].find("Authorization"), std::string::npos);
}

TEST_F(HTTPClientTest, AStalledBodyTimesOutAndReconnects)
{
    FakeClock clock;
    std::string const header = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
    ScriptedServer* server = nullptr;
    ScriptedServer scripted({ [&](ScriptedConnection& connection) {
                                 server->Record(connection.ReadRequest());
                                 connection.Send(header + "01234");
                                 connection.WaitForClose(5000);
                             },
        Answer(server, header + "0123456789") });
    server = &scripted;
    auto client = Client(scripted.Port());
    ASSERT_EQ(client->RetrieveFile(Local("s.bin"), "/s"), 0);
    Tick const start(true);
    while (client->GetDownloadBytesTransfered() < 5 && start.Elapsed() < 5000) {
        ASSERT_TRUE(client->Update());
        SocketTicker(2);
    }
    ASSERT_EQ(client->GetDownloadBytesTransfered(), 5u);
    // Polled often, the client still gives up once no byte came for longer
    // than the data time-out. The clock stops as soon as it does: moved on
    // while the server answers the reconnect (slow on a loaded machine), it
    // would time that connection out too.
    for (int i = 0; i < 20 && client->GetState() == CHTTPClient::StateGetData; ++i) {
        clock.Advance(1000);
        ASSERT_TRUE(client->Update());
        SocketTicker(2);
    }
    ASSERT_EQ(client->GetState(), CHTTPClient::StateReconnect);
    Outcome const outcome = Drive(*client);
    EXPECT_TRUE(outcome.note);
    EXPECT_EQ(ScratchFolder::Read(Local("s.bin")), "0123456789");
    EXPECT_EQ(scripted.Requests().size(), 2u);
}

// With no data time-out, a response that brings no byte for the idle time
// still ends: each stall (before the header or inside the body) fails the
// connection, and once the reconnects are spent the download fails. A body
// whose bytes keep coming, however slowly, is not cut.
TEST_F(HTTPClientTest, TheIdleTimeOutEndsAStallButNotASlowBody)
{
    EXPECT_EQ(CDownloadClient::kDefaultIdleTimeout, 60000u);
    FakeClock clock;
    std::string const header = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
    std::atomic<int> released { 0 };
    ScriptedServer* server = nullptr;
    ScriptedServer slow({ [&](ScriptedConnection& connection) {
        server->Record(connection.ReadRequest());
        connection.Send(header);
        for (int sent = 0; sent < 10; ++sent) {
            for (int waited = 0; released <= sent && waited < 5000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            connection.Send(std::string(1, char('0' + sent)));
        }
        connection.WaitForClose(5000);
    } });
    server = &slow;
    auto client = Client(slow.Port());
    client->SetTimeouts(5000, -1);
    client->SetIdleTimeout(1000);
    ASSERT_EQ(client->RetrieveFile(Local("slow.bin"), "/slow"), 0);
    for (int byte = 1; byte <= 10; ++byte) {
        // Each byte comes 600 ms after the one before: 6 s in all, six
        // times the idle time-out.
        clock.Advance(600);
        released = byte;
        Tick const start(true);
        while (client->GetDownloadBytesTransfered() < uint32_t(byte) && !client->IsDownloadedNote()
            && start.Elapsed() < 5600) {
            ASSERT_TRUE(client->Update()) << "byte " << byte;
            SocketTicker(2);
        }
    }
    Outcome const moving = Drive(*client);
    EXPECT_FALSE(moving.failed);
    EXPECT_TRUE(moving.note);
    EXPECT_EQ(ScratchFolder::Read(Local("slow.bin")), "0123456789");
    EXPECT_FALSE(m_sink.Contains("No byte received within the idle time-out"));

    auto const muteAfterRequest = [&](ScriptedConnection& connection) {
        server->Record(connection.ReadRequest());
        connection.WaitForClose(5000);
    };
    auto const muteInBody = [&](ScriptedConnection& connection) {
        server->Record(connection.ReadRequest());
        connection.Send(header + "01234");
        connection.WaitForClose(5000);
    };
    ScriptedServer stalling({ muteInBody, muteAfterRequest, muteInBody, muteAfterRequest });
    server = &stalling;
    auto stalled = Client(stalling.Port());
    stalled->SetTimeouts(5000, -1);
    stalled->SetIdleTimeout(1000);
    ASSERT_EQ(stalled->RetrieveFile(Local("stall.bin"), "/stall"), 0);
    Tick const start(true);
    bool failed = false;
    while (!failed && start.Elapsed() < 60000) {
        failed = !stalled->Update();
        SocketTicker(2);
        clock.Advance(100);
    }
    EXPECT_TRUE(failed);
    EXPECT_FALSE(stalled->IsDownloadedNote());
    EXPECT_EQ(stalling.Requests().size(), 4u);
    EXPECT_TRUE(m_sink.Contains("No byte received within the idle time-out"));
    EXPECT_TRUE(m_sink.Contains("Maximum number of reconnects reached"));
}

} // namespace
