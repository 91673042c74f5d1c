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
#include <string_view>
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

    // Fetches "x.bin", which holds "abcde", from a server that answers with
    // `response`: from `start`, for a file of `size` (0: not known).
    Outcome FetchOne(std::string const& response, uint32_t start, uint32_t size = 0)
    {
        ScriptedServer* server = nullptr;
        ScriptedServer scripted({ Answer(server, response) });
        server = &scripted;
        auto client = Client(scripted.Port());
        std::ofstream(Local("x.bin"), std::ios::binary | std::ios::trunc) << "abcde";
        client->SetDownloadStartPosition(start);
        client->SetDownloadSize(size);
        EXPECT_EQ(client->RetrieveFile(Local("x.bin"), "/x"), 0);
        return Drive(*client);
    }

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
        Outcome const outcome = FetchOne(c.response, c.start);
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
// whose bytes keep coming within the idle time is not cut by it.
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

namespace {

// Sends a header and then body bytes without end, until the client closes
// (or a safety limit far beyond any file of the tests).
ScriptedServer::Handler Endless(ScriptedServer*& server, std::string header)
{
    return [&server, header](ScriptedConnection& connection) {
        server->Record(connection.ReadRequest());
        if (!connection.Send(header))
            return;
        std::string const block(64 * 1024, 'x');
        for (size_t sent = 0; sent < (16u << 20) && connection.Send(block); sent += block.size()) { }
    };
}

} // namespace

// A mirror that sends more than the file it was asked for fails that file
// (no note, as a missing one) and the client goes on with the next: the
// local file never grows past the size given for it.
TEST_F(HTTPClientTest, AFileNeverGrowsPastTheSizeGivenForIt)
{
    ScriptedServer* server = nullptr;
    std::string const next = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnext";
    ScriptedServer scripted({ Endless(server, "HTTP/1.1 200 OK\r\n\r\n"), Answer(server, next) });
    server = &scripted;
    auto client = Client(scripted.Port());
    client->SetDownloadSize(35);
    ASSERT_EQ(client->RetrieveFile(Local("endless.bin"), "/endless"), 0);
    ASSERT_EQ(client->RetrieveFile(Local("next.bin"), "/next"), 0);
    Outcome const outcome = Drive(*client, 20000);
    EXPECT_FALSE(outcome.failed);
    uint32_t time = 0;
    int32_t flag = 0;
    uint32_t end = 0;
    std::string local;
    std::string remote;
    ASSERT_EQ(client->GetDownloadedNote(time, flag, end, local, remote), 1);
    EXPECT_EQ(local, Local("next.bin"));
    EXPECT_EQ(client->GetDownloadedNote(time, flag, end, local, remote), 0);
    EXPECT_EQ(std::filesystem::file_size(Local("endless.bin")), 35u);
    EXPECT_TRUE(m_sink.Contains("Body runs past the file's size of 35 bytes"));

    // A response that announces more is refused before the local file is
    // touched: a partial file to resume stays as it was.
    struct Case {
        char const* name;
        std::string response;
        uint32_t start;
        char const* logged;
    };
    Case const cases[] = {
        { "length above the size", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n0123456789A", 0,
            "Response of 11 bytes for a file of 10 bytes" },
        { "whole file for a resume, above the size", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n0123456789A", 5,
            "Response of 11 bytes for a file of 10 bytes" },
        { "range past the size", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-10/11\r\n\r\n56789A", 5,
            "Response of 11 bytes for a file of 10 bytes" },
        { "chunked body past the size",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nb\r\n0123456789A\r\n0\r\n\r\n", 0,
            "Body runs past the file's size of 10 bytes" },
    };
    for (auto const& c : cases) {
        Outcome const refused = FetchOne(c.response, c.start, 10);
        EXPECT_FALSE(refused.failed) << c.name;
        EXPECT_FALSE(refused.note) << c.name;
        EXPECT_LE(std::filesystem::file_size(Local("x.bin")), 10u) << c.name;
        // Refused at the header: the file was not touched.
        if (std::string_view(c.logged).starts_with("Response")) {
            EXPECT_EQ(ScratchFolder::Read(Local("x.bin")), "abcde") << c.name;
        }
        EXPECT_TRUE(m_sink.Contains(c.logged)) << c.name;
    }
}

// A link planted at the local name is replaced by a fresh download and
// refused for a resume; what it points to is never written.
TEST_F(HTTPClientTest, NeverWritesThroughALinkAtTheLocalName)
{
    std::ofstream(Local("outside.bin"), std::ios::binary) << "keep";
    std::filesystem::create_symlink(Local("outside.bin"), Local("fresh.bin"));
    std::filesystem::create_symlink(Local("outside.bin"), Local("resumed.bin"));
    ScriptedServer* server = nullptr;
    ScriptedServer scripted({ Answer(server, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfresh"),
        Answer(
            server, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-8/9\r\nContent-Length: 5\r\n\r\n45678") });
    server = &scripted;
    auto client = Client(scripted.Port());
    ASSERT_EQ(client->RetrieveFile(Local("fresh.bin"), "/fresh"), 0);
    EXPECT_TRUE(Drive(*client).note);
    EXPECT_FALSE(std::filesystem::is_symlink(Local("fresh.bin")));
    EXPECT_EQ(ScratchFolder::Read(Local("fresh.bin")), "fresh");

    auto resuming = Client(scripted.Port());
    resuming->SetDownloadStartPosition(4);
    ASSERT_EQ(resuming->RetrieveFile(Local("resumed.bin"), "/resumed"), 0);
    Outcome const outcome = Drive(*resuming);
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(outcome.note);
    EXPECT_EQ(ScratchFolder::Read(Local("outside.bin")), "keep");
}

// Fewer bytes than the low-speed limit in a window end the response as a
// time-out; a body that keeps to the rate, however long, is not cut.
TEST_F(HTTPClientTest, TheLowSpeedLimitEndsATrickleButNotASteadyBody)
{
    EXPECT_EQ(CDownloadClient::kDefaultLowSpeedBytes, 1024u);
    EXPECT_EQ(CDownloadClient::kDefaultLowSpeedWindow, 60000u);
    FakeClock clock;
    std::string const header = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n";
    std::atomic<int> released { 0 };
    // Sends `piece` bytes each time the test releases one more step.
    auto const paced = [&](ScriptedServer*& server, size_t piece) {
        return [&server, &released, &header, piece](ScriptedConnection& connection) {
            server->Record(connection.ReadRequest());
            connection.Send(header);
            for (size_t sent = 0, step = 0; sent < 400; sent += piece, ++step) {
                for (int waited = 0; released <= int(step) && waited < 5000; ++waited)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!connection.Send(std::string(std::min<size_t>(piece, 400 - sent), 'b')))
                    return;
            }
            connection.WaitForClose(5000);
        };
    };
    // Steps of 250 ms: 40 bytes a step is 160 bytes a second, 10 is 40.
    auto const run = [&](CHTTPClient& client, size_t piece) {
        for (int step = 1; step <= 10 && client.GetState() != CHTTPClient::StateReconnect; ++step) {
            clock.Advance(250);
            released = step;
            uint32_t const wanted = static_cast<uint32_t>(std::min<size_t>(piece * size_t(step), 400));
            Tick const start(true);
            while (client.GetDownloadBytesTransfered() < wanted && !client.IsDownloadedNote()
                && client.GetState() != CHTTPClient::StateReconnect && start.Elapsed() < 5000) {
                ASSERT_TRUE(client.Update()) << "step " << step;
                SocketTicker(2);
            }
        }
    };

    ScriptedServer* server = nullptr;
    ScriptedServer steady({ paced(server, 40) });
    server = &steady;
    auto client = Client(steady.Port());
    client->SetLowSpeedLimit(100, 1000);
    ASSERT_EQ(client->RetrieveFile(Local("steady.bin"), "/steady"), 0);
    run(*client, 40);
    EXPECT_TRUE(Drive(*client).note);
    EXPECT_EQ(ScratchFolder::Read(Local("steady.bin")), std::string(400, 'b'));
    EXPECT_FALSE(m_sink.Contains("Fewer than"));

    released = 0;
    ScriptedServer trickle({ paced(server, 10) });
    server = &trickle;
    auto slow = Client(trickle.Port());
    slow->SetLowSpeedLimit(100, 1000);
    ASSERT_EQ(slow->RetrieveFile(Local("trickle.bin"), "/trickle"), 0);
    run(*slow, 10);
    EXPECT_EQ(slow->GetState(), CHTTPClient::StateReconnect);
    EXPECT_FALSE(slow->IsDownloadedNote());
    EXPECT_TRUE(m_sink.Contains("Fewer than 100 bytes received in 1000 ms"));
    released = 100;
}
