#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/timediffclient.h"
#include "wirelink/node/timediffserver.h"

#include <gtest/gtest.h>

#include <string>

// Client and server of one thread reach each other by local delivery.
namespace {

class TimeDiff : public ::testing::Test {
protected:
    HostGlobals m_host;
};

TEST_F(TimeDiff, FailsBeforeSetIdAndAfterExit)
{
    ox::log::CaptureSink sink;
    CTimeDiffServer server("Table", ":timeDiff", 3, 0, 0, false);
    CTimeDiffClient client("Table", ":timeDiff", 3, 0, 0, false);
    EXPECT_FALSE(server.Handler());
    EXPECT_STREQ(server.GetErrorMsg(), "CTimeDiffServer::Handler:The timediffserver is not initialized");
    EXPECT_FALSE(client.Handler());
    EXPECT_STREQ(client.GetErrorMsg(), "CTimeDiffClient::Handler:The timediffserver is not initialized");
    EXPECT_FALSE(server.Init());
    EXPECT_STREQ(server.GetErrorMsg(), "CTimeDiffServer::Init: id has not been initialized");
    EXPECT_FALSE(client.Init());
    EXPECT_STREQ(client.GetErrorMsg(), "CTimeDiffClient::Init: id has not been initialized");
    EXPECT_TRUE(sink.Contains("CTimeDiffClient::Init: id has not been initialized"));

    client.SetId(1);
    ASSERT_TRUE(client.Init());
    client.Exit();
    EXPECT_FALSE(client.Handler());
    EXPECT_FALSE(client.Init());
    EXPECT_STREQ(client.GetErrorMsg(), "CTimeDiffClient::Init:name has not been initialized");
}

TEST_F(TimeDiff, MeasuresTheOffsetAndEndsWithDone)
{
    FakeClock clock;
    CTimeDiffServer server("Table", ":timeDiff", 3, 0, 0, false);
    CTimeDiffClient client("Table", ":timeDiff", 3, 0, 0, false);
    server.SetId(3);
    client.SetId(3);
    server.SetObjName("table", 3u);
    ASSERT_TRUE(server.Init());
    ASSERT_TRUE(client.Init());
    EXPECT_STREQ(client.GetName(), "Table:timeDiff_3");

    EXPECT_TRUE(server.Handler()) << "nothing waiting yet";
    EXPECT_EQ(server.GetState(), 1u);
    ASSERT_TRUE(client.Handler());
    EXPECT_EQ(client.GetState(), 2u);
    EXPECT_TRUE(client.Handler()) << "no answer yet";
    clock.Advance(40);
    Tick const frame(true); // the server's frame loop reads the clock
    ASSERT_TRUE(server.Handler());
    EXPECT_EQ(server.GetState(), 2u);
    clock.Advance(60);
    ASSERT_TRUE(client.Handler());
    EXPECT_EQ(client.GetState(), 3u);
    // Both clocks are this process's: the server read its clock 40 ms after
    // the request, where the estimate puts it half way through the 100 ms
    // round trip, so the local clock seems about 10 ms ahead (the exact
    // arithmetic is the Lag tests'; real time moves the fake clock here).
    Lag const& lag = client.GetLagObj();
    EXPECT_NE(lag.GetServerTime(), 0u);
    EXPECT_LE(lag.GetOffset(), 60u);

    EXPECT_FALSE(client.IsClientDone());
    ASSERT_TRUE(client.Handler());
    EXPECT_TRUE(client.IsClientDone());
    EXPECT_EQ(client.GetState(), 4u);
    EXPECT_FALSE(server.IsClientDone());
    ASSERT_TRUE(server.Handler());
    EXPECT_TRUE(server.IsClientDone());
    EXPECT_TRUE(server.Handler());
    EXPECT_TRUE(client.Handler());
    EXPECT_EQ(server.GetErrorMsg(), nullptr);
}

TEST_F(TimeDiff, ClientGivesUpAfter15000Ms)
{
    FakeClock clock;
    CTimeDiffClient client("Lonely", "", 0, 0, 0, false);
    client.SetId(1);
    ASSERT_TRUE(client.Init());
    ASSERT_TRUE(client.Handler());
    // The fake clock moves with real time too, and the client reads it live:
    // some slack keeps a loaded machine from failing the first check.
    clock.Advance(14990);
    EXPECT_TRUE(client.Handler());
    ox::log::CaptureSink sink;
    clock.Advance(11);
    EXPECT_FALSE(client.Handler());
    EXPECT_STREQ(client.GetErrorMsg(), "CTimeDiffClient::Handler:TDC_WAITREQANSWER:Timed out!");
    EXPECT_TRUE(sink.Contains("CTimeDiffClient::Handler:TDC_WAITREQANSWER:Timed out!"));
}

TEST_F(TimeDiff, ServerTimesOutAfter30000Ms)
{
    FakeClock clock;
    Tick live(true);
    CTimeDiffServer server("Lonely", "", 0, 0, 0, false);
    // The server's clock is not live: it moves only when a live tick reads
    // the clock, as the frame loop does, so each reading below is exact.
    uint32_t const start = Tick::GetLatestTick();
    clock.Advance(29990);
    for (uint32_t elapsed = 0; elapsed <= 30000;) {
        live.Update();
        elapsed = Tick::GetLatestTick() - start;
        EXPECT_EQ(server.ReachedTimeout(), elapsed > 30000) << elapsed;
        clock.Advance(1);
    }
}

TEST_F(TimeDiff, ServerRefusesAMessageWithoutARequest)
{
    CTimeDiffServer server("T", "", 0, 0, 0, false);
    server.SetId(1);
    ASSERT_TRUE(server.Init());
    CCommNode stranger(false, "T");
    stranger.SetId(1);
    ASSERT_TRUE(stranger.InitCommNode(CNODE_CLIENT));
    ASSERT_TRUE(stranger.SendInit());
    stranger.sendKCBL.NewItem("Hello", KEND);
    ASSERT_TRUE(stranger.SendKCBLPacket(false));

    EXPECT_FALSE(server.Handler());
    EXPECT_STREQ(server.GetErrorMsg(), "CTimeDiffServer::Handler:FindItem (RequestTime):Function failed");
    EXPECT_EQ(server.GetState(), 1u);
    EXPECT_TRUE(server.Handler()) << "the message stays taken, so nothing more arrives";
}

TEST_F(TimeDiff, ServerWantsDoneAfterItsAnswer)
{
    CTimeDiffServer server("T", "", 0, 0, 0, false);
    server.SetId(1);
    ASSERT_TRUE(server.Init());
    CCommNode client(false, "T");
    client.SetId(1);
    ASSERT_TRUE(client.InitCommNode(CNODE_CLIENT));
    for (char const* item : { "RequestTime", "Bye" }) {
        ASSERT_TRUE(client.SendInit());
        client.sendKCBL.NewItem(item, KEND);
        ASSERT_TRUE(client.SendKCBLPacket(false));
    }
    ASSERT_TRUE(server.Handler());
    ASSERT_EQ(client.RecvKCBLPacket(), 1);
    uint32_t answer = 0;
    ASSERT_EQ(client.recvKCBL.FindItem("RequestTimeAnswer"), 1);
    EXPECT_TRUE(client.recvKCBL.GetULong(0, &answer));
    EXPECT_EQ(answer, Tick::GetLatestTick());
    client.RecvKCBLFree();

    EXPECT_FALSE(server.Handler());
    EXPECT_STREQ(server.GetErrorMsg(), "CTimeDiffServer::Handler:FindItem (Done):Function failed");
    EXPECT_FALSE(server.IsClientDone());
}

} // namespace
