#pragma once

#include "groundwork/core/tick.h"
#include "wirelink/appserver/appservercomm.h"
#include "wirelink/appserver/appserverconnectinfo.h"

#include <memory>

class CDBConn;
class ParamIO;

namespace common {

// The application server of play for fun: the peer of the connection's
// request over a loop-back transport, answering from the practice database.
// It serves "DEDEVOGameServer.GetPlayerInfo"; every other request gets an
// answer with the error node "<root>:Error" = "Unknown module error.", so the
// asking side always hears back. One cycle per request (prepare, receive,
// serve, send), receiving and sending paced by the frame time of the process
// globals. Main thread only, inside the connection's pass.
class AppServerEmulator : public AppServerComm {
public:
    AppServerEmulator();
    ~AppServerEmulator() override;
    AppServerEmulator(AppServerEmulator const&) = delete;
    AppServerEmulator& operator=(AppServerEmulator const&) = delete;

    // Opens the practice database and pairs with `peer` (which must outlive
    // this object or Exit first).
    bool Init(AppServerComm* peer);
    // One pass; false on a failure that leaves the emulator unusable.
    bool Tick();
    // True only when every part let go cleanly.
    bool Exit();

private:
    enum State { PrepareState = 0, ReceiveState = 1, ServeState = 2, SendState = 3 };

    bool ServiceCallback(char const* service, ParamIO& request, ParamIO& answer);
    static bool GetPlayerInfo(CDBConn& database, ParamIO& request, ParamIO& answer);
    bool Serve();

    int m_state { PrepareState };
    std::unique_ptr<CDBConn> m_database;
    AppServerConnectInfo m_connectInfo;
    ::Tick m_receiveClock;
    ::Tick m_sendClock;
};

} // namespace common
