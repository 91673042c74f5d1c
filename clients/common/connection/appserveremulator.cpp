/*
 * Plays the server end of a loop-back request inside the client. Init opens the database, starts
 * the inherited transport and pairs it with the peer; after that Tick drives a four-state cycle
 * that repeats for each request. A received request is parsed into a ParamIO tree, passed to
 * ServiceCallback, and the tree it fills goes back as XML. A service that fails still yields a
 * reply, while a transport failure makes Tick return false.
 */
#include "common/connection/appserveremulator.h"

#include "db/conn/dbconn.h"
#include "db/record/c2dbuser.h"
#include "groundwork/core/globals.h"
#include "groundwork/log/log.h"
#include "wirelink/appserver/appservercommdata.h"
#include "xml/paramio/paramio.h"

#include <string>

static ox::log::Log const log("common.appserveremulator");

namespace common {

namespace {

    // Only fills in the connect info; the bytes travel over the loop-back that Init registers.
    char const* const kPlaceholderHost = "localhost";
    // The four placeholders stand for charset, body length, connection mode and SOAP action. They
    // are filled by position, so their order and the %lu type must stay as they are.
    char const* const kHeaderTemplate = "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=%s\r\n"
                                        "Content-Length: %lu\r\nConnection: %s\r\nSOAPAction: \"%s\"\r\n"
                                        "Accept: */*\r\n\r\n";
    // Serves both as the service name that ServiceCallback compares and as the root tag of the
    // answer's nodes.
    char const* const kPlayerInfo = "DEDEVOGameServer.GetPlayerInfo";

    // Gives 0 without globals or without a positive frame time, and 0 turns the pacing in Tick
    // off. The check comes before the cast because -1 would otherwise become a wait of 4294967295.
    uint32_t FrameTime()
    {
        return glb && glb->minimumFrameTime > 0 ? static_cast<uint32_t>(glb->minimumFrameTime) : 0u;
    }

} // namespace

AppServerEmulator::AppServerEmulator()
    : m_database(std::make_unique<CDBConn>())
    , m_receiveClock(true)
    , m_sendClock(true)
{
}

// Exit runs here even after an explicit call or an Init that stopped halfway, so its steps have to
// bear repetition.
AppServerEmulator::~AppServerEmulator()
{
    if (!Exit())
        log.Error("~AppServerEmulator: Exit call failed.");
}

// Stops at the first failure without undoing the earlier steps; Exit releases whatever was opened.
bool AppServerEmulator::Init(AppServerComm* peer)
{
    if (!m_database->Init())
        return log.Error("Init: Failed to init DB.");
    if (!m_database->Connect(nullptr, nullptr, nullptr, nullptr))
        return log.Error("Init: Failed to connect database.");
    m_connectInfo.SetHost(kPlaceholderHost);
    if (!AppServerComm::Init(kHeaderTemplate, "HTTP", "\r\n\r\n", true))
        return log.Error("Init: Failed to init base class.");
    if (!RegisterLoopBack(peer))
        return log.Error("Init: Failed to setup loop back.");
    m_state = PrepareState;
    return true;
}

bool AppServerEmulator::Exit()
{
    bool ok = true;
    if (!AppServerComm::Exit())
        ok = log.Error("Exit: Exit call of base class failed.");
    if (!m_connectInfo.Exit())
        ok = log.Error("Exit: Exit call of connect info object failed.");
    if (!m_database->Disconnect())
        ok = log.Error("Exit: Error disconnecting database.");
    if (!m_database->Exit())
        ok = log.Error("Exit: Exit call on database object returned error.");
    return ok;
}

// The checks are separate ifs rather than a switch, so a state set in one block is handled by the
// next block of the same pass.
bool AppServerEmulator::Tick()
{
    if (!glb)
        return log.Error("Ticker: No globals.");
    // A request that arrives whole is received, served and answered in one pass.
    if (m_state == PrepareState) {
        if (!PrepareBuffers(true))
            return log.Error("Ticker: Failed to prepare buffers.");
        m_state = ReceiveState;
    }
    if (m_state == ReceiveState) {
        // Too early is not an error: with a frame time of 20 and 5 elapsed, the pass ends with
        // true and the state stays as it is.
        if (m_receiveClock.Elapsed() < FrameTime())
            return true;
        // The leading :: is needed, because inside this class plain Tick names the method and not
        // the clock type.
        m_receiveClock = ::Tick(true);
        bool complete = false;
        if (!ReceiveData(m_connectInfo.GetReceiveTimeout(), complete, false))
            return log.Error("Ticker: Receive failed.");
        // A partly received request keeps ReceiveState, and the next pass that is due carries on
        // reading.
        if (!complete)
            return true;
        m_state = ServeState;
    }
    if (m_state == ServeState) {
        // Serve has already logged the reason, so the failure is passed on without another
        // message.
        if (!Serve())
            return false;
        m_state = SendState;
    }
    if (m_state == SendState) {
        if (m_sendClock.Elapsed() < FrameTime())
            return true;
        m_sendClock = ::Tick(true);
        bool done = false;
        if (!SendData(done, false))
            return log.Error("Ticker: SendData failed.");
        // Until everything is sent the state stays SendState. Going back to PrepareState gives the
        // next request fresh buffers.
        if (done)
            m_state = PrepareState;
        return true;
    }
    // Reached only when m_state holds none of the four State values.
    return log.Error("Ticker: Error state reached.");
}

// Turns the received request into a queued reply. It returns false only when the transport gives
// no service or data or refuses the reply, not when the service itself fails.
bool AppServerEmulator::Serve()
{
    char const* service = GetService();
    if (!service || !*service)
        return log.Error("Ticker: No service.");
    // Copied because the name is still used after further calls on the same transport.
    std::string const serviceName = service;
    AppServerCommData received;
    if (!GetReceiveData(received))
        return log.Error("Ticker: Failed to get received data.");
    ParamIO request(":");
    // A request without XML leaves the tree empty and is still served, so the asking side gets its
    // error answer.
    if (received.GetXML())
        request.readString(std::string(received.GetXML(), received.GetXMLSize()));
    ParamIO answer(":");
    if (!ServiceCallback(serviceName.c_str(), request, answer))
        log.Error("Ticker: Service '%s' failed.", serviceName.c_str());
    // An empty root tag means the service wrote nothing. The error node then goes under the
    // request's root, or under the service name when the request had no root either.
    if (answer.GetRootTag().empty()) {
        std::string root = request.GetRootTag();
        if (root.empty())
            root = serviceName;
        answer.write((root + ":Error").c_str(), std::string("Unknown module error."));
    }
    std::string xml;
    answer.writeString(xml);
    AppServerCommData reply;
    // `xml` is declared before `reply` and outlives it, so the pointer stays valid through
    // SetSendData.
    reply.SetXML(xml.c_str(), false);
    if (!SetSendData(reply, false, false, false))
        return log.Error("Ticker: Failed to set send data for service '%s'.", serviceName.c_str());
    return true;
}

// An unknown service returns true with `answer` untouched; Serve recognises the empty tree and
// fills in the error node.
bool AppServerEmulator::ServiceCallback(char const* service, ParamIO& request, ParamIO& answer)
{
    if (!service || !*service)
        return log.Error("ServiceCallback: No Service");
    if (std::string(service) == kPlayerInfo)
        return GetPlayerInfo(*m_database, request, answer);
    log.Error("ServiceCallback: Not supported service ('%s').", service);
    return true;
}

// All lookups come before the first write, so a failure leaves `answer` empty and Serve replies
// with the error node instead of half a record.
bool AppServerEmulator::GetPlayerInfo(CDBConn& database, ParamIO& request, ParamIO& answer)
{
    std::string nick;
    if (!request.read("DEDEVOGameServer.GetPlayerInfo:NickName", nick))
        return log.Error("GetPlayerInfo: No nick name.");
    uint32_t id = 0;
    int32_t found = 0;
    // The call's success and `found` are separate results: a query can succeed without matching a
    // user.
    if (!database.GetUserIdNick(nick.c_str(), id, found) || !found)
        return log.Error("GetPlayerInfo: Failed to get user ID for '%s'.", nick.c_str());
    c2dbUser user;
    // Reset so that the hit from the nick lookup cannot pass for a hit here.
    found = 0;
    if (!database.GetUserInfo(id, &user, found, nullptr) || !found)
        return log.Error("GetPlayerInfo: Failed to get user info for user ID %u.", static_cast<unsigned>(id));
    std::string const prefix = std::string(kPlayerInfo) + ":";
    answer.write((prefix + "NickName").c_str(), std::string(user.m_nickName));
    answer.write((prefix + "Country").c_str(), std::string(user.m_country));
    answer.write((prefix + "Sex").c_str(), std::to_string(user.m_sex));
    answer.write((prefix + "Age").c_str(), std::to_string(user.m_age));
    answer.write((prefix + "Picture").c_str(), std::to_string(user.m_picture));
    answer.write((prefix + "About").c_str(), std::string(user.m_about));
    return true;
}

} // namespace common
