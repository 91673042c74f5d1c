#pragma once

#include "groundwork/core/tick.h"
#include "wirelink/appserver/appservercomm.h"
#include "wirelink/appserver/appservercommdata.h"
#include "wirelink/appserver/appservercommdataqueue.h"
#include "wirelink/appserver/appserverconnectinfo.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

class ParamIO;

// The client of the application servers' stateless services. A request is
// one XML document whose root element names the service; the answer's root
// names the same service. Everything runs inside the calls: `Ask` hands over
// a request (and, given an answer object, waits for its answer), `AskTicker`
// advances connect, send and receive by one step and reports the answer for
// the asked service. Answers for services nobody asks for at the time wait in
// a queue until asked for or too old. One object belongs to one thread.
class AppServerRequest : public AppServerComm {
public:
    enum E_ASK_RESULT : uint32_t {
        ASK_RESULT_WORKING = 0,
        ASK_RESULT_ANSWER = 1,
        ASK_RESULT_FAILED = 2,
    };

    enum E_ASK_STATE : uint32_t {
        ASK_STATE_CONNECT = 0,
        ASK_STATE_SEND_QUEUE = 1,
        ASK_STATE_RECEIVE_QUEUE_FIND = 2,
        ASK_STATE_SEND_TICK = 3,
        ASK_STATE_RECEIVE_PREPARE = 4,
        ASK_STATE_RECEIVE_TICK = 5,
        ASK_RECEIVE_QUEUE = 6,
        ASK_STATE_CONNECT_HANDLER = 7,
        ASK_ERROR = 8,
    };

    static char const* const kHeaderTemplate;

    AppServerRequest();
    // A copy takes the settings (picking its own host), counters, clocks,
    // state and flags, and starts with empty queues and an empty connection.
    AppServerRequest(AppServerRequest const& other);
    AppServerRequest& operator=(AppServerRequest const& other);
    ~AppServerRequest() override;

    bool Init(AppServerConnectInfo const& settings);
    bool Init(char const* host, uint32_t port, bool runtimeInfo);
    bool Exit();

    // Hands a request over: straight into the send buffer when nothing is
    // being sent, else a copy joins the queue. Without a service and answer
    // it makes one step and returns; with them it runs steps until the
    // answer for `service` is in `answer` (true) or the request failed, was
    // aborted or the user asked to quit (false).
    bool Ask(AppServerCommData const& request, char const* service, AppServerCommData* answer, bool block);
    // The tree form: the service is the request's root tag, and the answer's
    // XML is parsed into `answer`.
    bool Ask(ParamIO const& request, ParamIO* answer, bool block);

    // One step. With result 1 an answer taken straight from the receive
    // buffer refers into it until the next step; one taken from the answer
    // queue is owned by `answer`.
    E_ASK_RESULT AskTicker(char const* service, AppServerCommData* answer, bool block);
    E_ASK_RESULT AskTicker(char const* service, ParamIO* answer, bool block);

    // Time-based progress: total is the sum of the three time-outs, done the
    // time-outs of the phases passed plus the time in the current one.
    void GetProgress(uint32_t& total, uint32_t& done) const;
    bool Asking() const { return m_bAsking; }
    // Ends a running blocking Ask at its next step; may be called from
    // another thread.
    void Abort() { m_bAsking = false; }

    E_ASK_STATE GetState() const { return static_cast<E_ASK_STATE>(m_eState); }
    AppServerConnectInfo const& GetConnectInfo() const { return m_connectInfo; }

    void StateDump() const;

private:
    void Reset(bool sendDone);
    // Nothing is being sent, waits to be sent or is awaited.
    bool NothingInFlight() const;
    void Restart();
    E_ASK_RESULT AskTickerError();
    std::unique_ptr<AppServerCommDataQueue> ExtractFromResponseQueue(char const* service);
    void CollectGarbage();
    uint32_t FrameTime() const;

    AppServerConnectInfo m_connectInfo;
    uint32_t m_ulErrorCount { 0 };
    uint32_t m_ulConnectCount { 0 };
    uint32_t m_ulUnansweredCount { 0 };
    Tick m_ulPrevSendTickTime { true };
    Tick m_ulPrevReceiveTickTime { true };
    Tick m_prevGarbageCollectTime { true };
    Tick m_connectStartTime { true };
    Tick m_sendStartTime { true };
    Tick m_receiveStartTime { true };
    uint32_t m_eState { ASK_STATE_CONNECT };
    std::list<std::unique_ptr<AppServerCommData>> m_listQueueRequest;
    std::list<std::unique_ptr<AppServerCommDataQueue>> m_listQueueResponse;
    bool m_bSendDone { true };
    bool m_bReceiveDone { true };
    std::atomic<bool> m_bAsking { false };
};
