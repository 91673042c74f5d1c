/*
 * Exercises the in-process loopback between two AppServerComm objects, and the plain socket
 * transport when its peer stops reading. In the first test a request object and Emulator are
 * registered with each other: Ask queues the question, Emulator's callback reads it, records it
 * and queues an answer, and Ask parses that answer. The next tests talk to the transports directly
 * to pin down queueing, copying, failure and socket ownership. A loopback pair works in both
 * directions only after both sides have called RegisterLoopBack.
 */
#include "wirelink/appserver/appservercomm.h"
#include "wirelink/appserver/appserverrequest.h"

#include "wirelink/testing/appservertestserver.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketfactory.h"
#include "xml/paramio/paramio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The conversions are filled in order with character set, content length and connection mode.
// There is no SOAPAction line, since this is an answer.
char const kAnswerTemplate[]
    = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=%s\r\nContent-Length: %lu\r\nConnection: %s\r\n\r\n";

// The in-process application server of play for fun: it serves each request
// that reached it when its peer is about to read.
class Emulator : public AppServerComm {
public:
    bool Start(AppServerComm* peer)
    {
        return Init(kAnswerTemplate, "POST", "\r\n\r\n", false) && RegisterLoopBack(peer);
    }

    // Returning true with nothing answered means the request has not fully arrived yet; false
    // reports a failure. An answer is built only from a complete request.
    bool LoopBackCallBack() override
    {
        bool complete = false;
        if (!ReceiveData(0, complete, false))
            return false;
        if (!complete)
            return true;
        AppServerCommData request;
        if (!GetReceiveData(request))
            return false;
        // The service name comes from the request's root element. Reusing it as the answer's root
        // is what lets the test read "DEDEVOUser.AllowLogin:Result" afterwards.
        std::string const service = GetService();
        m_served.push_back(std::string(request.GetXML(), request.GetXMLSize()));
        std::string const xml = "<" + service + "><Result>served</Result></" + service + ">";
        AppServerCommData answer;
        answer.SetXML(xml.c_str(), false);
        bool done = false;
        // The order matters: both buffers are prepared before the answer is framed, and framing
        // comes before sending. The final `done` turns a partly sent answer into a failure,
        // because nothing here would send the rest.
        return PrepareReceiveBuffer() && PrepareSendBuffer(true) && SetSendData(answer, true, true, false)
            && SendData(done, false) && done;
    }

    std::vector<std::string> m_served;
};

TEST(AppServerLoopBackTest, ARequestIsAnsweredInProcess)
{
    HostGlobals globals;
    AppServerRequest request;
    ASSERT_TRUE(request.Init("loopback", 1, false));
    Emulator emulator;
    ASSERT_TRUE(emulator.Start(&request));
    ASSERT_TRUE(request.RegisterLoopBack(&emulator));
    ASSERT_EQ(request.GetTransport()->GetType(), APP_TRANSPORT_TYPE_LOOPBACK);

    // The same pair of objects serves both rounds, so the second one also shows that the first
    // left no stale bytes in either queue.
    for (bool block : { false, true }) {
        ParamIO question;
        question.write("DEDEVOUser.AllowLogin:Name", std::string("player"));
        ParamIO answer;
        ASSERT_TRUE(request.Ask(question, &answer, block));
        std::string result;
        EXPECT_TRUE(answer.read("DEDEVOUser.AllowLogin:Result", result));
        EXPECT_EQ(result, "served");
    }
    // One entry per Ask: a request that was served twice or lost would change the count.
    ASSERT_EQ(emulator.m_served.size(), 2u);
    EXPECT_NE(emulator.m_served[0].find("<Name>player</Name>"), std::string::npos);

    // Back on the own socket transport.
    ASSERT_TRUE(request.RegisterLoopBack(nullptr));
    EXPECT_EQ(request.GetTransport()->GetType(), APP_TRANSPORT_TYPE_SOCKET);
}

TEST(AppServerLoopBackTest, AReceiveIntoASmallerBufferTakesTheFirstPart)
{
    AppServerComm left;
    AppServerComm right;
    ASSERT_TRUE(left.RegisterLoopBack(&right));
    ASSERT_TRUE(right.RegisterLoopBack(&left));
    uint8_t const block[] = "0123456789abcdefghij";
    // `position` is both the start offset and the progress. Starting at 5 of 20 queues the 15
    // bytes "56789abcdefghij", which the reads below take as 8, then 7, then 0. An empty queue is
    // still a successful receive.
    uint32_t position = 5;
    ASSERT_TRUE(left.GetTransport()->Send(block, position, 20, false));
    EXPECT_EQ(position, 20u);

    uint8_t small[8] {};
    uint32_t got = 0;
    ASSERT_TRUE(right.GetTransport()->Receive(small, got, 8));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), got), "56789abc");
    got = 0;
    ASSERT_TRUE(right.GetTransport()->Receive(small, got, 8));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), got), "defghij");
    got = 0;
    ASSERT_TRUE(right.GetTransport()->Receive(small, got, 8));
    EXPECT_EQ(got, 0u);

    // A copy starts with an empty queue.
    position = 0;
    ASSERT_TRUE(left.GetTransport()->Send(block, position, 4, false));
    // The downcast holds because RegisterLoopBack gave `right` a loopback transport. The four
    // bytes just sent wait in that transport while it is copied, so an empty copy proves the queue
    // was left out.
    auto const* transport = static_cast<AppServerCommTransportLoopBack const*>(right.GetTransport());
    AppServerCommTransportLoopBack copy(*transport);
    got = 0;
    ASSERT_TRUE(copy.Receive(small, got, 8));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(copy.IsConnected());
}

TEST(AppServerLoopBackTest, SendingToAPeerOnItsSocketTransportFails)
{
    ox::log::CaptureSink sink;
    AppServerComm left;
    AppServerComm right;
    ASSERT_TRUE(left.RegisterLoopBack(&right));
    uint8_t const block[] = "data";
    uint32_t position = 0;
    // `right` was not registered, so its transport is still the socket one. The send fails and
    // leaves `position` at 0, so no bytes count as sent.
    EXPECT_FALSE(left.GetTransport()->Send(block, position, 4, false));
    EXPECT_TRUE(sink.Contains("AppServerCommTransportLoopBack::Send: Loopback transport object of wrong type."));
    EXPECT_EQ(position, 0u);
}

TEST(AppServerLoopBackTest, AttachFreesTheSocketItIsHanded)
{
    HostGlobals globals;
    AppServerComm left;
    AppServerComm right;
    ASSERT_TRUE(left.RegisterLoopBack(&right));
    SocketBase* socket = SocketFactory(false, false);
    ASSERT_NE(socket, nullptr);
    // Attach takes the pointer by reference and sets it to null, so the caller has nothing left to
    // close. The loopback stays connected without a socket.
    EXPECT_TRUE(left.Attach(socket));
    EXPECT_EQ(socket, nullptr);
    EXPECT_TRUE(left.IsConnected());
}

TEST(AppServerSocketTransportTest, ABlockingSendToAServerThatStopsReadingEndsAtTheSendTimeout)
{
    HostGlobals globals;
    ScriptedAppServer server([](ScriptedAppServer::Request const&) { return ScriptedAppServer::Reply {}; },
        [](int) { return ScriptedAppServer::Mode::NeverRead; }, 0, false, 4096);
    AppServerComm comm;
    ASSERT_TRUE(comm.Init(AppServerRequest::kHeaderTemplate, "HTTP", "\r\n\r\n", false));
    AppServerConnectInfo settings;
    ASSERT_TRUE(settings.Init("127.0.0.1", server.Port()));
    settings.SetSendTimeout(300);
    ASSERT_TRUE(comm.Connect(settings, true));

    // 32 MiB is meant to be far more than the connection can buffer while the server reads
    // nothing, so the blocking send has to stall.
    std::string const xml = "<Big>" + std::string(32 * 1024 * 1024, 'x') + "</Big>";
    AppServerCommData message;
    message.SetXML(xml.c_str(), false);
    ASSERT_TRUE(comm.SetSendData(message, true, true, false));
    ox::log::CaptureSink sink;
    Tick const started(true);
    // Starts as true so that the check below proves SendData cleared it.
    bool done = true;
    EXPECT_FALSE(comm.SendData(done, true));
    EXPECT_FALSE(done);
    // Only the lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(started.Elapsed(), 300u);
    EXPECT_TRUE(sink.Contains("AppServerCommTransportSocket::Send: Repeated Send failed."));
    EXPECT_FALSE(comm.IsConnected());
}

} // namespace
