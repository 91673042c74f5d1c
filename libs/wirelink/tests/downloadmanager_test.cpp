#include "nginxserver.h"
#include "scriptedserver.h"

#include "wirelink/http/downloadmanager.h"
#include "wirelink/http/httpclient.h"
#include "wirelink/http/httperrorresolver.h"
#include "wirelink/socket/socketticker.h"

#include "groundwork/checksum/crc32.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/loopbackport.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <string>
#include <vector>

using DownloadManager::CDownloadManager;

namespace {

std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

uint32_t Crc(std::string const& bytes)
{
    uint32_t crc = 0;
    xCalcCRC(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<uint32_t>(bytes.size()), crc, 1);
    return crc;
}

struct Note {
    std::string local;
    std::string remote;
    uint32_t end { 0 };
};

class DownloadTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        if (!m_nginx.Ready())
            GTEST_SKIP() << m_nginx.Why();
        m_files = { { "a.bin", Pattern(100000, 1) }, { "sub/b.bin", Pattern(300001, 2) }, { "c.txt", "small\n" },
            { "auth/secret.bin", Pattern(5000, 3) } };
        for (auto const& [name, bytes] : m_files)
            m_nginx.Serve(name, bytes);
        HTTPErrorResolver::LogEnable();
    }
    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "download log:\n" << DownloadLog() << "access log:\n" << m_nginx.AccessLog();
        HTTPErrorResolver::LogDisable();
        TempFolder::TearDown();
    }

    std::string Url(std::string const& host, uint16_t port) const
    {
        return "http://" + host + ":" + std::to_string(port);
    }

    // Runs the manager, confirming every note, until it is done.
    std::vector<Note> Run(CDownloadManager& manager, bool confirm = true, uint32_t limitMs = 20000)
    {
        std::vector<Note> notes;
        Tick const start(true);
        while (!manager.IsDone() && start.Elapsed() < limitMs) {
            manager.Update();
            while (manager.IsDownloadedNote()) {
                Note note;
                uint32_t time = 0;
                int32_t flag = 0;
                EXPECT_EQ(manager.GetDownloadedNote(time, flag, note.end, note.local, note.remote), 1);
                EXPECT_EQ(flag, 1);
                notes.push_back(note);
                if (confirm)
                    manager.RemoveFinishedFile(note.local);
            }
            if (!confirm && notes.size() >= m_expectedNotes)
                break;
            SocketTicker(2);
        }
        return notes;
    }

    std::string DownloadLog() const { return Get(Relocated("logs/download.log")); }

    HostGlobals m_host;
    NginxServer m_nginx;
    std::map<std::string, std::string> m_files;
    size_t m_expectedNotes { 0 };
};

TEST_F(DownloadTest, FileListSkipsADeadMirrorAndArrivesByteIdentical)
{
    CDownloadManager manager;
    manager.AddSite(Url("localhost", UnusedLoopbackPort()), "/", 2000, 2000);
    manager.AddSite(Url("127.0.0.1", m_nginx.Port()), "/", 2000, 2000);
    for (char const* name : { "a.bin", "sub/b.bin", "c.txt" })
        manager.AddFile(At(std::string("out/") + name), name, 0, 0);
    std::vector<Note> const notes = Run(manager);
    EXPECT_TRUE(manager.IsDone());
    EXPECT_EQ(manager.GetCurrentSite(), "http://127.0.0.1");
    ASSERT_EQ(notes.size(), 3u);
    for (auto const& note : notes) {
        std::string const& name = note.remote;
        EXPECT_EQ(Crc(Get(note.local)), Crc(m_files[name])) << name;
        EXPECT_EQ(note.end, m_files[name].size());
    }
    // The keep-alive server carried all three on one connection.
    std::string const log = m_nginx.AccessLog();
    EXPECT_NE(log.find("\"GET /sub/b.bin HTTP/1.1\" [-] [Keep-Alive] 200"), std::string::npos) << log;
    EXPECT_EQ(DownloadLog().find("Authorization"), std::string::npos);
}

TEST_F(DownloadTest, ResumesFromAnOffset)
{
    std::string const& whole = m_files["a.bin"];
    Put(At("resume.bin"), whole.substr(0, 1000));
    CDownloadManager manager;
    manager.AddSite(Url("127.0.0.1", m_nginx.Port()), "/", 2000, 2000);
    manager.AddFile(At("resume.bin"), "a.bin", 1000, 0);
    std::vector<Note> const notes = Run(manager);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].end, 1000u + (whole.size() - 1000u));
    EXPECT_EQ(Crc(Get(At("resume.bin"))), Crc(whole));
    EXPECT_NE(m_nginx.AccessLog().find("\"GET /a.bin HTTP/1.1\" [bytes=1000-] [Keep-Alive] 206"), std::string::npos)
        << m_nginx.AccessLog();
}

TEST_F(DownloadTest, MissingFilesGetNoNoteAndUnauthorisedStops)
{
    CDownloadManager manager;
    manager.AddSite(Url("127.0.0.1", m_nginx.Port()), "/", 2000, 2000);
    manager.AddFile(At("missing.bin"), "missing.bin", 0, 0);
    manager.AddFile(At("c.txt"), "c.txt", 0, 0);
    std::vector<Note> const notes = Run(manager);
    EXPECT_TRUE(manager.IsDone());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].local, At("c.txt"));
    EXPECT_EQ(Get(At("c.txt")), "small\n");
    EXPECT_FALSE(std::filesystem::exists(At("missing.bin")));

    // Without credentials the Basic-auth folder answers 401 and the client stops.
    CHTTPClient client;
    client.Startup();
    client.SetTimeouts(2000, 2000);
    ASSERT_EQ(client.Connect("127.0.0.1", m_nginx.Port()), 1);
    ASSERT_EQ(client.RetrieveFile(At("secret.bin"), "/auth/secret.bin"), 0);
    Tick const start(true);
    bool failed = false;
    while (!failed && start.Elapsed() < 10000) {
        failed = !client.Update();
        SocketTicker(2);
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(client.GetState(), CHTTPClient::StateUnauthorized);
    EXPECT_FALSE(client.IsDownloadedNote());

    // With them it arrives.
    CDownloadManager authorised;
    authorised.AddSite(Url("127.0.0.1", m_nginx.Port()), "reader", "letmein", "/auth/", 2000, 2000);
    authorised.AddFile(At("secret.bin"), "secret.bin", 0, 0);
    ASSERT_EQ(Run(authorised).size(), 1u);
    EXPECT_EQ(Crc(Get(At("secret.bin"))), Crc(m_files["auth/secret.bin"]));
    EXPECT_EQ(DownloadLog().find("letmein"), std::string::npos);
}

TEST_F(DownloadTest, AClosingServerGetsOneConnectionPerFile)
{
    CDownloadManager manager;
    manager.AddSite(Url("127.0.0.1", m_nginx.ClosePort()), "/", 2000, 2000);
    manager.AddFile(At("a.bin"), "a.bin", 0, 0);
    manager.AddFile(At("c.txt"), "c.txt", 0, 0);
    ASSERT_EQ(Run(manager).size(), 2u);
    EXPECT_EQ(Crc(Get(At("a.bin"))), Crc(m_files["a.bin"]));
    std::string const log = m_nginx.AccessLog();
    // The second request says Close too, on a connection of its own.
    EXPECT_NE(log.find("\"GET /a.bin HTTP/1.1\" [-] [Keep-Alive] 200"), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /c.txt HTTP/1.1\" [-] [Close] 200"), std::string::npos) << log;
    std::string const connecting = "[CHTTPClient::StateConnect] --- Connecting to: 127.0.0.1";
    std::string const text = DownloadLog();
    size_t const first = text.find(connecting);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find(connecting, first + 1), std::string::npos);
}

TEST_F(DownloadTest, NextSiteFetchesEveryUnconfirmedFileAgain)
{
    CDownloadManager manager;
    manager.AddSite(Url("127.0.0.1", m_nginx.Port()), "/", 2000, 2000);
    manager.AddSite(Url("localhost", m_nginx.ClosePort()), "/", 2000, 2000);
    manager.AddFile(At("a.bin"), "a.bin", 0, 0);
    manager.AddFile(At("c.txt"), "c.txt", 0, 0);
    m_expectedNotes = 2;
    std::vector<Note> const first = Run(manager, false);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(manager.GetCurrentSite(), "http://127.0.0.1");
    // Say a.bin was bad: both files come again from the next site.
    ASSERT_TRUE(manager.GotoNextSite());
    std::vector<Note> const second = Run(manager, true);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(manager.GetCurrentSite(), "http://localhost");
    EXPECT_TRUE(manager.IsDone());
    EXPECT_EQ(Crc(Get(At("a.bin"))), Crc(m_files["a.bin"]));

    // With no site left the manager ends with false, and says that the
    // files failed their check rather than that a host did not answer.
    manager.AddFile(At("c.txt"), "c.txt", 0, 0);
    ASSERT_TRUE(manager.GotoNextSite());
    ox::log::CaptureSink capture;
    EXPECT_FALSE(manager.Update());
    EXPECT_TRUE(manager.IsDone());
    EXPECT_TRUE(capture.Contains("No site left for the files that failed their check"));
    EXPECT_FALSE(capture.Contains("Could not connect to host"));

    // Files that failed their check at one site, and a next site that does
    // not answer: the sites ran out because no host answered.
    CDownloadManager unreachable;
    unreachable.AddSite(Url("127.0.0.1", m_nginx.Port()), "/", 2000, 2000);
    unreachable.AddSite(Url("localhost", UnusedLoopbackPort()), "/", 2000, 2000);
    unreachable.AddFile(At("c.txt"), "c.txt", 0, 0);
    m_expectedNotes = 1;
    ASSERT_EQ(Run(unreachable, false).size(), 1u);
    ASSERT_TRUE(unreachable.GotoNextSite());
    ox::log::CaptureSink lost;
    EXPECT_TRUE(Run(unreachable).empty());
    EXPECT_TRUE(unreachable.IsDone());
    EXPECT_TRUE(lost.Contains("Could not connect to host"));
    EXPECT_FALSE(lost.Contains("failed their check"));
}

TEST_F(DownloadTest, ServerListReplacesItsEntryInPlace)
{
    uint16_t const dead = UnusedLoopbackPort();
    m_nginx.Serve(
        "lists/servers.lst", Url("localhost", dead) + "\r\n\n" + Url("127.0.0.1", m_nginx.Port()) + "\nnot a url:x\n");
    CDownloadManager manager;
    manager.AddSite("httplist://127.0.0.1:" + std::to_string(m_nginx.Port()) + "/lists/servers.lst", "/", 2000, 2000);
    manager.AddSite(Url("localhost", m_nginx.ClosePort()), "/", 2000, 2000);
    manager.AddFile(At("c.txt"), "c.txt", 0, 0);
    ASSERT_EQ(Run(manager).size(), 1u);
    EXPECT_EQ(manager.GetCurrentSite(), "http://127.0.0.1");
    std::string const text = DownloadLog();
    size_t const list = text.find("Site list:");
    ASSERT_NE(list, std::string::npos) << text;
    size_t const one = text.find("SSite: http://localhost:" + std::to_string(dead) + " [/]", list);
    size_t const two = text.find("SSite: http://127.0.0.1:" + std::to_string(m_nginx.Port()) + " [/]", list);
    size_t const three = text.find("SSite: http://localhost:" + std::to_string(m_nginx.ClosePort()) + " [/]", list);
    size_t const end = text.find("----------", list);
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    EXPECT_LT(three, end);
    EXPECT_EQ(text.find("not a url", list), std::string::npos);
}

} // namespace
