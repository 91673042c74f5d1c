/*
 * Checks how the client asks a row of servers for connection data and a signed file list, using
 * scripted servers on local ports. The fixture lays out a program folder with the trusted public
 * key, a product id and a server file; Init reads them, and Request then tries the servers in
 * order. An answer is taken only if its fields are complete and its unpacked list passes the
 * signature check, and only then is the list file replaced. Unusable answers lead to the next
 * server, while a server's error message or a cancel ends the request.
 */
#include "common/clientupdate/filemapclient.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/core/memory.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/testing/tempfolder.h"
#include "listsigner.h"
#include "platform/file/programfolder.h"
#include "platform/window/windowinput.h"
#include "wirelink/testing/appservertestserver.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using Reply = ScriptedAppServer::Reply;
using Answer = ScriptedAppServer::Answer;
using Request = ScriptedAppServer::Request;

std::string Compress(std::string const& plain)
{
    LZSS lzss;
    uint32_t length = static_cast<uint32_t>(plain.size());
    // Changes length from the plain size to the packed size, which the copy below depends on.
    uint8_t* packed = lzss.CompressBuffer(reinterpret_cast<uint8_t const*>(plain.data()), length);
    std::string bytes(reinterpret_cast<char const*>(packed), length);
    xFreeMem(packed);
    return bytes;
}

// The digest is 64 characters long, the length of a SHA-256 value in hexadecimal. Tests sign this
// text before sending it, so the client sees it with a signature added.
std::string const kList = "{ = module, Main\n Description = d\n Classname = c\n Mode = Normal\n MustDownload = TRUE\n"
                          " File = TRUE, main.exe, TRUE, 1, TRUE, 2, FALSE, , FALSE, 0, FALSE, 0\n}\n"
                          "{ = Digests\n SHA256 = main.exe, "
    + std::string(64, 'a') + "\n}\n";

// A full answer; `extra` is added inside the root, `raw` behind the XML.
std::string GetInfo(std::string const& extra = "", std::string const& raw = "", bool withUZ = true)
{
    // Without U-Z the client has to fall back on the default passed to Request; the other fields
    // are present in each answer built here.
    std::string xml = "<DEDEVOFilemap.GetInfo><AH>app.example</AH><AP>443</AP><AC>1</AC><A->0</A-><A-H></A-H>"
                      "<A-P>0</A-P><MH>main.example</MH><MP>7000</MP><M->1</M-><M-C>0</M-C><M-H>proxy.example</M-H>"
                      "<M-P>8080</M-P><U->0</U-><U-C>0</U-C><U-H></U-H><U-P>0</U-P><A-Z>0</A-Z><M-Z>1</M-Z>"
        + std::string(withUZ ? "<U-Z>0</U-Z>" : "") + extra + "</DEDEVOFilemap.GetInfo>";
    // One newline parts the XML from the raw bytes. Without raw bytes it is left out too, so that
    // nothing at all follows the root element.
    return raw.empty() ? xml : xml + '\n' + raw;
}

Reply Say(std::string const& answer) { return Reply { { Answer { answer } } }; }

class FilemapClientTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        // The program folder is a process-wide setting, so TearDown must reset it or later tests
        // would look in a folder that is gone.
        platform::SetProgramFolderForTesting(At("program"));
        // Only lists signed by m_trusted match this key; another ListSigner produces a well-formed
        // list that fails the check.
        Put(At("program/update-keys.pem"), m_trusted.PublicPem());
        // Server lines are matched against this product id, which is why those for "Other" are
        // passed over.
        Put(At("install/id.xrs"), "PRODUCT_ID = Casino\n");
    }
    void TearDown() override
    {
        platform::SetProgramFolderForTesting("");
        TempFolder::TearDown();
    }

    // filemap.xrs naming the servers' ports for the product, and one line
    // for another product that must be ignored.
    void Servers(std::vector<uint16_t> const& ports)
    {
        std::string text = "{ = ErrorMessages\n ErrorCommunication = \"No connection\"\n}\n{ = Servers\n"
                           " Server = Other, 127.0.0.1, 1, FALSE, FALSE, \"\", 0, FALSE\n";
        // The order of the ports becomes the order in which the client tries the servers.
        for (uint16_t port : ports)
            text += " Server = Casino, 127.0.0.1, " + std::to_string(port) + ", FALSE, FALSE, \"\", 0, FALSE\n";
        Put(At("install/xrs/filemap.xrs"), text + "}\n");
    }

    // Tells apart a server that was not asked, "(none)", from one whose request had no CRC field,
    // an empty text. The 5 is the length of "<CRC>".
    static std::string SentCRC(ScriptedAppServer const& server)
    {
        auto const requests = server.Requests();
        if (requests.empty())
            return "(none)";
        std::string const& body = requests[0].body;
        size_t const start = body.find("<CRC>");
        return start == std::string::npos ? "" : body.substr(start + 5, body.find('<', start + 5) - start - 5);
    }

    HostGlobals m_globals;
    ListSigner m_trusted;
};

} // namespace

TEST_F(FilemapClientTest, FetchesASignedListAndTakesTheServers)
{
    std::string const list = m_trusted.Sign(kList);
    ScriptedAppServer server([&](Request const&) { return Say(GetInfo("<CRC>1</CRC>", Compress(list), false)); });
    // The port is known only once the server exists, and Init reads the file, so this must stand
    // between the two.
    Servers({ server.Port() });
    CFilemapClient client;
    ASSERT_EQ(client.Init(), 1);
    EXPECT_EQ(client.GetNumServers(), 1);
    EXPECT_STREQ(client.GetProductId(), "Casino");
    EXPECT_STREQ(client.GetCommunicationError(), "No connection");
    ox::log::CaptureSink sink;
    // The second argument is the default for a missing U-Z, not for the other fields.
    ASSERT_EQ(client.Request(nullptr, 1), 1) << ::testing::PrintToString(sink.Lines());
    EXPECT_EQ(SentCRC(server), "0");
    // The file holds the unpacked list with its signature, so that it can be checked again on the
    // next Init.
    EXPECT_EQ(Get(Relocated("srvmap.lst")), list);
    EXPECT_STREQ(client.GetMainHost(), "main.example");
    EXPECT_EQ(client.GetMainPort(), 7000u);
    EXPECT_STREQ(client.GetAppserverConnectInfo().GetHost(), "app.example");
    EXPECT_TRUE(client.GetAppserverConnectInfo().GetSSL());
    // A missing U-Z takes the default given to Request.
    EXPECT_TRUE(sink.Contains("Failed to read 'U-Z', using default value '1'."));
    // Each group ends in its Z field. ServerProxy takes 1, 0, proxy.example, 8080 and 1 from the M
    // fields; the last 1 of UpProxy is the default for the missing U-Z, and the 1 in ASProxy comes
    // from AC.
    EXPECT_STREQ(client.GetProxyConfig(), "ServerProxy=1,0,proxy.example,8080,1;UpProxy=0,0,,0,1;ASProxy=0,1,,0,0;");

    // The list written is now the one checked and its CRC goes out next time.
    ASSERT_EQ(client.Init(), 1);
    EXPECT_NE(client.GetServerMapCRC(), 0u);
}

TEST_F(FilemapClientTest, BadAnswersMoveOnAndAnErrorStops)
{
    ListSigner untrusted;
    Put(Relocated("srvmap.lst"), "old list, not signed\n");
    ScriptedAppServer noRaw([](Request const&) { return Say(GetInfo("<CRC>1</CRC>")); });
    // Packed correctly and complete, but signed with a key that is not in update-keys.pem, so only
    // the signature check can refuse it.
    ScriptedAppServer forged(
        [&](Request const&) { return Say(GetInfo("<CRC>1</CRC>", Compress(untrusted.Sign(kList)))); });
    // Has AH but no AP, so reading stops at the first field that is missing.
    ScriptedAppServer missing(
        [](Request const&) { return Say("<DEDEVOFilemap.GetInfo><AH>x</AH></DEDEVOFilemap.GetInfo>"); });
    ScriptedAppServer error(
        [](Request const&) { return Say("<DEDEVOFilemap.GetInfo><Error>closed</Error></DEDEVOFilemap.GetInfo>"); });
    ScriptedAppServer never([](Request const&) { return Say(GetInfo()); });
    // The order carries the test: three unusable answers must each lead on to the next server, the
    // fourth reports an error, and the fifth must then not be asked.
    Servers({ noRaw.Port(), forged.Port(), missing.Port(), error.Port(), never.Port() });
    CFilemapClient client;
    ASSERT_EQ(client.Init(), 1);
    // The local list fails the check, so it is reported as no list.
    EXPECT_EQ(client.GetServerMapCRC(), 0u);
    ox::log::CaptureSink sink;
    EXPECT_EQ(client.Request(nullptr, 0), 0);
    EXPECT_TRUE(sink.Contains("CFilemapClient::Request: No raw data."));
    EXPECT_TRUE(sink.Contains("failed the check; not written"));
    EXPECT_TRUE(sink.Contains("CFilemapClient::Request: Failed to read 'AP'."));
    EXPECT_TRUE(sink.Contains("Got error 'closed' when requesting game server info 'Casino' from host '127.0.0.1"));
    EXPECT_STREQ(client.GetErrorMessage(), "closed");
    EXPECT_TRUE(never.Requests().empty());
    // A refused list must not touch the file on disk, even when that file fails the check itself.
    EXPECT_EQ(Get(Relocated("srvmap.lst")), "old list, not signed\n");
    EXPECT_EQ(SentCRC(noRaw), "0");
}

TEST_F(FilemapClientTest, AServerLineForAnotherProductIsIgnored)
{
    // With no ports given, the file still holds the line for "Other", so the count of 0 comes from
    // the product filter and not from an empty file.
    Servers({});
    CFilemapClient client;
    ASSERT_EQ(client.Init(), 1);
    EXPECT_EQ(client.GetNumServers(), 0);
    EXPECT_EQ(client.Request(nullptr, 0), 0);
}

TEST_F(FilemapClientTest, F11CancelsAPendingRequest)
{
    ScratchFolder runtime;
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    // The two variables must be set before this call: SDL's dummy driver opens the window without
    // a display, and the runtime folder is a private one.
    ASSERT_TRUE(InitClientGUI(320, 200));
    // A reply without answers keeps the request pending, which gives the client time to see the
    // key.
    ScriptedAppServer silent([](Request const&) { return Reply {}; });
    ScriptedAppServer second([](Request const&) { return Say(GetInfo()); });
    Servers({ silent.Port(), second.Port() });
    CFilemapClient client;
    ASSERT_EQ(client.Init(), 1);
    // VK_F1 + 10 is F11. The key is queued beforehand because Request returns only when it is
    // finished.
    ASSERT_TRUE(platform::windowinput::PushKey(
        static_cast<platform::WindowHandle>(sglb->mainWindow), platform::windowinput::VK_F1 + 10, true));
    EXPECT_EQ(client.Request(nullptr, 0), 0);
    EXPECT_EQ(client.Canceled(), 1);
    // A cancel ends the whole request instead of moving on to the next server.
    EXPECT_TRUE(second.Requests().empty());
    xExit();
}
