// The account answers: arbitrary packets on the info node while every
// account kind waits, and arbitrary application-server answers to the
// creation, the password check and the licence address. Nothing crashes, and
// each kind ends waiting or answered.
#include "common/connection/connection.h"
#include "common/player/player.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/system/clock.h"
#include "support/infonodesession.h"
#include "timer/alarm/timer.h"
#include "wirelink/appserver/appservercomm.h"
#include "wirelink/appserver/appservercommdata.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/node/commnode.h"
#include "wirelink/packet/sxpacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using common::RequestKind;

// The application server: answers each whole request with the fuzz text,
// wrapped in the request's root element unless asked to send it bare.
class FuzzServer : public AppServerComm {
public:
    bool LoopBackCallBack() override
    {
        bool complete = false;
        if (!ReceiveData(0, complete, false))
            return false;
        if (!complete)
            return true;
        std::string const service = GetService() ? GetService() : "";
        std::string const xml = m_bare ? m_text : "<" + service + ">" + m_text + "</" + service + ">";
        AppServerCommData answer;
        answer.SetXML(xml.c_str(), false);
        bool done = false;
        return PrepareReceiveBuffer() && PrepareSendBuffer(true) && SetSendData(answer, true, true, false)
            && SendData(done, false);
    }

    std::string m_text;
    bool m_bare { false };
};

// The info node of the shared fuzz session, and an application-server
// request looped back to `server`.
class FuzzConnection : public InfoNodeConnection {
public:
    explicit FuzzConnection(FuzzServer& server)
    {
        auto request = std::make_unique<AppServerRequest>();
        if (!request->Init("localhost", 1, false)
            || !server.Init(AppServerRequest::kHeaderTemplate, "HTTP", "\r\n\r\n", false)
            || !server.RegisterLoopBack(request.get()) || !request->RegisterLoopBack(&server))
            std::abort();
        UseAppServerRequest(std::move(request));
        GetInfoNode()->recvKCBL.RestartMode(1);
    }
};

class FuzzPlayer : public common::Player {
public:
    explicit FuzzPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
    void Arm()
    {
        for (RequestKind kind : { RequestKind::CreateFun, RequestKind::GetInfo, RequestKind::SetInfo,
                 RequestKind::ChangePassword, RequestKind::ChangePasswordCheck, RequestKind::LostPassword,
                 RequestKind::ReferAFriend, RequestKind::AcceptTermsAndConditions }) {
            if (!Poll(kind).IsActive())
                Poll(kind).Start();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static HostGlobals const globals;
    static uint32_t offset = 0;
    if (size == 0)
        return 0;
    FuzzServer server;
    {
        FuzzConnection connection(server);
        FuzzPlayer player(connection);
        player.Init("EUR", "en", "DIDIRU", "Software\\Didiru", "dd");
        player.SetAppendCasinoShortnameToPin((data[0] & 2) != 0);
        server.m_bare = (data[0] & 1) != 0;

        // The answer of the application server runs to the first zero byte.
        size_t end = 1;
        while (end < size && data[end] != 0)
            ++end;
        server.m_text.assign(reinterpret_cast<char const*>(data + 1), end - 1);
        player.Create();
        player.CheckUsernamePassword();
        player.RequestLicenseUrl();

        CCommNode& node = *connection.GetInfoNode();
        size_t start = end + 1;
        for (int pass = 0; pass < 8 || start < size; ++pass) {
            if (start < size) {
                end = start;
                while (end < size && data[end] != 0)
                    ++end;
                SXPacket* packet = BuildPacket(PACKET_TYPE_CNODE, 1, "InfoNode", CNODE_SERVER, 0,
                    reinterpret_cast<char const*>(data + start), static_cast<uint32_t>(end - start), true);
                if (packet)
                    node.RecvIncomingFromComm(packet);
                DeletePacket(packet);
                start = end + 1;
            }
            player.Arm();
            offset += 100;
            platform::SetClockOffsetForTesting(offset);
            timer::Timer::Instance().Tick(::Tick(true));
            player.Tick();
        }
        connection.Exit();
    }
    return 0;
}
