/*
 * Sends XML requests over one HTTP connection and pairs each answer with a request by service name
 * alone. `Ask` puts a request into the send buffer or the request queue, then `AskTicker` drives a
 * state machine through connecting, sending and receiving. The steps share `m_eState`, the two
 * done flags and `m_ulUnansweredCount`, which together tell what is still under way. Failed steps
 * go through `AskTickerError`, which either sets up a repeat on a new connection or gives the
 * request up. An object left in `ASK_ERROR` has to pass through `Restart` before it can work
 * again, which `Ask` and `AskTicker` both see to.
 */
#include "wirelink/appserver/appserverrequest.h"

#include "groundwork/core/globals.h"
#include "groundwork/frame/framepacer.h"
#include "groundwork/log/log.h"
#include "groundwork/process/quitrequest.h"
#include "wirelink/appserver/appserverlogmask.h"
#include "xml/paramio/paramio.h"

#include <cstring>
#include <string>

namespace {

// Functions here write `return log.Error(...)` and `ok = log.Error(...)`, so they rely on `Error`
// returning false.
ox::log::Log const log("com.appserverrequest");

// A connection found lost this soon after the previous receive step was most
// likely closed by the server while idle: the request is worth repeating.
constexpr uint32_t kMaxReceiveDelayForRetry = 50;

// A null pointer and an empty string both count as no text, so callers may pass either to say that
// no service is asked for.
bool HasContent(char const* text) { return text && *text; }

// Keeps null pointers away from the `%s` places in log lines. An empty string is passed on as it
// is.
char const* Text(char const* text) { return text ? text : "N/A"; }

} // namespace

// The places are filled in the order charset, body length, connection mode, SOAP action; whatever
// formats this must pass its arguments in that order, with an unsigned long for `%lu`. The closing
// blank line ends the HTTP header and is the same mark that `Init` hands to the base class.
char const* const AppServerRequest::kHeaderTemplate
    = "POST /dummy.xml HTTP/1.1\r\nContent-Type: text/xml; charset=%s\r\nContent-Length: %lu\r\nConnection: "
      "%s\r\nSOAPAction: \"%s\"\r\nAccept: */*\r\n\r\n";

AppServerRequest::AppServerRequest() { Reset(true); }

AppServerRequest::AppServerRequest(AppServerRequest const& other)
    : AppServerComm(other)
{
    *this = other;
}

// Written by hand because lists of `unique_ptr` and an atomic flag can't be copied by default. A
// new member has to be added here too, or copies will silently miss it.
AppServerRequest& AppServerRequest::operator=(AppServerRequest const& other)
{
    // Without this check, assigning an object to itself would clear its own queues below.
    if (this == &other)
        return *this;
    m_connectInfo = other.m_connectInfo;
    m_ulErrorCount = other.m_ulErrorCount;
    m_ulConnectCount = other.m_ulConnectCount;
    m_ulUnansweredCount = other.m_ulUnansweredCount;
    m_ulPrevSendTickTime = other.m_ulPrevSendTickTime;
    m_ulPrevReceiveTickTime = other.m_ulPrevReceiveTickTime;
    m_prevGarbageCollectTime = other.m_prevGarbageCollectTime;
    m_connectStartTime = other.m_connectStartTime;
    m_sendStartTime = other.m_sendStartTime;
    m_receiveStartTime = other.m_receiveStartTime;
    m_eState = other.m_eState;
    m_bSendDone = other.m_bSendDone;
    m_bReceiveDone = other.m_bReceiveDone;
    m_bAsking = other.m_bAsking.load();
    // Requests and answers waiting in the target are dropped, and those of `other` stay with
    // `other`.
    m_listQueueRequest.clear();
    m_listQueueResponse.clear();
    return *this;
}

// `Exit` is called with its class name so that the call stays with this class's version. A
// destructor can't report failure, so a failed `Exit` is only logged.
AppServerRequest::~AppServerRequest()
{
    if (!AppServerRequest::Exit())
        log.Error("AppServerRequest::~AppServerRequest: Exit call failed.");
}

// Gives the pause between steps in `Ask` and the shortest gap between two non-blocking send or
// receive steps. A frame time of zero or below becomes 0, because a negative value cast to
// unsigned would turn into a huge wait.
uint32_t AppServerRequest::FrameTime() const
{
    if (!glb)
        return 20;
    return glb->minimumFrameTime > 0 ? static_cast<uint32_t>(glb->minimumFrameTime) : 0;
}

// `m_bReceiveDone` is left out on purpose: `ASK_STATE_RECEIVE_PREPARE` clears it even when no
// answer is awaited, so it can be false on an idle object.
bool AppServerRequest::NothingInFlight() const
{
    return m_bSendDone && m_listQueueRequest.empty() && m_ulUnansweredCount == 0;
}

// Puts the machine back to connecting with no answers awaited. Pass false when the send buffer
// still holds a request that has to go out again. The error count is left alone because
// `AskTickerError` calls this between retries and would otherwise never reach the limit; both
// queues are kept as well.
void AppServerRequest::Reset(bool sendDone)
{
    m_ulUnansweredCount = 0;
    m_connectStartTime.Update();
    m_sendStartTime.Update();
    m_receiveStartTime.Update();
    m_eState = ASK_STATE_CONNECT;
    m_bSendDone = sendDone;
    m_bReceiveDone = true;
}

// A failing part doesn't stop the clean-up: the base class and the connect info both get their
// `Exit` call, and one failure is enough to return false.
bool AppServerRequest::Exit()
{
    m_listQueueRequest.clear();
    m_listQueueResponse.clear();
    bool ok = true;
    if (!AppServerComm::Exit())
        ok = log.Error("AppServerRequest::Exit: Exit call of base class failed.");
    if (!m_connectInfo.Exit())
        ok = log.Error("AppServerRequest::Exit: Exit call of connect info object failed.");
    return ok;
}

// Starts by undoing any earlier setup, so it can be called again on a used object; requests and
// answers still queued are lost then. `Reset` comes last, so the machine is only made ready once
// the base class has accepted the header template.
bool AppServerRequest::Init(AppServerConnectInfo const& settings)
{
    if (!Exit())
        return log.Error("AppServerRequest::Init: Exit call failed.");
    m_connectInfo = settings;
    if (!AppServerComm::Init(kHeaderTemplate, "HTTP", "\r\n\r\n", settings.GetRuntimeInfo()))
        return log.Error("AppServerRequest::Init: Failed to init base class.");
    Reset(true);
    return true;
}

// Fills in host, port and the logging switch only; the time-outs, retries and other settings keep
// the defaults of `AppServerConnectInfo`.
bool AppServerRequest::Init(char const* host, uint32_t port, bool runtimeInfo)
{
    AppServerConnectInfo settings;
    if (!settings.SetHost(host))
        return log.Error("AppServerRequest::Init: Failed to set host.");
    settings.SetPort(port);
    settings.SetRuntimeInfo(runtimeInfo);
    if (!Init(settings))
        return log.Error("AppServerRequest::Init call failed.");
    return true;
}

// Leaves the error state. The request in the send buffer is given up, but requests still in the
// queue survive and go out after the next connect. Clearing the error count gives them the full
// number of retries.
void AppServerRequest::Restart()
{
    log.Error("AppServerRequest::AskTicker (ASK_ERROR): Error state reached. Restarting.");
    Disconnect();
    PrepareBuffers(true);
    m_ulErrorCount = 0;
    m_bAsking = false;
    Reset(true);
}

bool AppServerRequest::Ask(AppServerCommData const& request, char const* service, AppServerCommData* answer, bool block)
{
    // The restart after a failure empties the send buffer: run it before the
    // new request goes there, or the request would be dropped unseen.
    if (m_eState >= ASK_ERROR)
        Restart();
    // The buffer is used directly only if no request is waiting; otherwise the new one would
    // overtake older requests in the queue.
    if (m_bSendDone && m_listQueueRequest.empty()) {
        if (!PrepareSendBuffer(true))
            return log.Error("AppServerRequest::Ask: Failed to prepare out buffer.");
        SetHTTPHost(m_connectInfo.GetCurrentHost(), m_connectInfo.GetPort());
        if (!SetSendData(request, m_connectInfo.GetSendHTTP(), m_connectInfo.GetHTTPKeepAlive(),
                m_connectInfo.GetCompress()))
            return log.Error("AppServerRequest::Ask: Failed to assign out buffer.");
        // The send time-out runs from here, so time spent connecting afterwards counts towards it.
        m_sendStartTime.Update();
        m_bSendDone = false;
    } else {
        m_listQueueRequest.push_back(std::make_unique<AppServerCommData>(request));
    }

    // The cast picks the `AppServerCommData` overload, since a bare `nullptr` would fit the
    // `ParamIO` one equally well. An answer to a request sent this way ends up in the answer
    // queue, as nobody is waiting for it.
    if (!HasContent(service) || !answer) {
        if (AskTicker(service, static_cast<AppServerCommData*>(nullptr), block) == ASK_RESULT_FAILED)
            return log.Error("AppServerRequest::Ask: AskTicker returned error.");
        return true;
    }

    // `AskTicker` searches the answer queue before it sends anything. An older answer left there
    // under the same service name would be returned as the answer to this new request, so it is
    // removed first.
    for (auto it = m_listQueueResponse.begin(); it != m_listQueueResponse.end();) {
        char const* const queued = *it ? (*it)->GetService() : nullptr;
        if (queued && std::strcmp(queued, service) == 0) {
            if (m_connectInfo.GetRuntimeInfo())
                log.Info("Deleting duplicate response queued packet with service '%s'.", service);
            it = m_listQueueResponse.erase(it);
        } else {
            ++it;
        }
    }

    Tick const started(true);
    m_bAsking = true;
    E_ASK_RESULT result = ASK_RESULT_WORKING;
    for (;;) {
        uint32_t const state = m_eState;
        result = AskTicker(service, answer, block);
        if (result != ASK_RESULT_WORKING)
            break;
        // A blocking step that changed the state is followed by the next one without a pause. If
        // the connection is lost while sending, for example, the state falls back to
        // `ASK_STATE_CONNECT` and the reconnect starts at once. An unchanged state goes on to the
        // checks and the sleep below.
        if (block && state != m_eState)
            continue;
        if (NothingInFlight()) {
            // The answer can no longer come: every request went out and was
            // answered, under another root than the asked service (those
            // answers wait in the answer queue). Only Abort or quitting
            // would end the loop otherwise.
            log.Error("AppServerRequest::Ask: No answer for service '%s' is awaited any more.", service);
            result = ASK_RESULT_FAILED;
            break;
        }
        if (AppServerCommTransportBase* const transport = GetTransport())
            transport->WaitForEvent(0);
        xSleep(FrameTime());
        // An abort is noticed only here, after the current step and the sleep. The request isn't
        // taken back: it stays in the buffer, in the queue or awaited, and later steps carry on
        // with it, so its answer may still turn up in the answer queue.
        if (!m_bAsking || xDoUserWantToQuit()) {
            log.Error("AppServerRequest::Ask: User want to quit.");
            result = ASK_RESULT_FAILED;
            break;
        }
    }
    m_bAsking = false;
    if (result == ASK_RESULT_ANSWER) {
        if (m_connectInfo.GetRuntimeInfo())
            log.Info("Ask finished for service '%s' in %u ms.", service, started.Elapsed());
        return true;
    }
    return log.Error("AppServerRequest::Ask: AskTicker failed.");
}

// Turns the tree into text, runs the other `Ask` and parses the reply. The root tag is needed only
// if an answer is wanted. `answer` is left untouched on every failure found before the parse.
bool AppServerRequest::Ask(ParamIO const& request, ParamIO* answer, bool block)
{
    std::string text;
    request.writeString(text);
    if (text.empty())
        return log.Error("AppServerRequest::Ask: Nothing to send.");
    AppServerCommData message;
    message.SetXML(text.c_str(), static_cast<uint32_t>(text.size()), false);
    if (!answer) {
        if (!Ask(message, nullptr, nullptr, block))
            return log.Error("AppServerRequest::Ask: Ask failed (2).");
        return true;
    }
    std::string const service = request.GetRootTag();
    if (service.empty())
        return log.Error("AppServerRequest::Ask: No service.");
    AppServerCommData reply;
    if (!Ask(message, service.c_str(), &reply, block))
        return log.Error("AppServerRequest::Ask: Ask failed (1).");
    if (reply.HasRaw())
        return log.Error("AppServerRequest::Ask: Answer contains binary data. Can't return that in a XML object..");
    if (!reply.HasXML())
        return log.Error("AppServerRequest::Ask: No XML in response.");
    // The text is copied by its stated size. The copy is made before another step runs, because
    // the reply may still point into the receive buffer.
    answer->readString(std::string(reply.GetXML(), reply.GetXMLSize()));
    return true;
}

// Runs one step of the other overload and parses the XML when an answer arrives. Working and
// failed results pass straight through with `answer` untouched. A reply without XML also gives a
// failed result, although the connection and the state machine are not in error.
AppServerRequest::E_ASK_RESULT AppServerRequest::AskTicker(char const* service, ParamIO* answer, bool block)
{
    AppServerCommData reply;
    E_ASK_RESULT const result = AskTicker(service, &reply, block);
    if (result != ASK_RESULT_ANSWER)
        return result;
    if (!reply.HasXML()) {
        log.Error("AppServerRequest::AskTicker: No XML in response.");
        return ASK_RESULT_FAILED;
    }
    if (!answer) {
        log.Error("AppServerRequest::AskTicker: No XML response pointer.");
        return ASK_RESULT_FAILED;
    }
    answer->readString(std::string(reply.GetXML(), reply.GetXMLSize()));
    return result;
}

// Returns the oldest answer for `service`, as new ones are added at the back, or null if there is
// none. Entries it meets without an object or a service name are removed on the way. `service`
// must not be null, which the caller checks through `wanted`.
std::unique_ptr<AppServerCommDataQueue> AppServerRequest::ExtractFromResponseQueue(char const* service)
{
    for (auto it = m_listQueueResponse.begin(); it != m_listQueueResponse.end();) {
        if (!*it) {
            log.Error("AppServerRequest::ExtractFromResponseQueue: Found a NULL pointer in the response queue.");
            it = m_listQueueResponse.erase(it);
            continue;
        }
        char const* const queued = (*it)->GetService();
        if (!queued) {
            log.Error("AppServerRequest::ExtractFromResponseQueue: Found a item without service name in the "
                      "response queue.");
            it = m_listQueueResponse.erase(it);
            continue;
        }
        if (std::strcmp(queued, service) == 0) {
            // Ownership is taken before the erase, which would otherwise destroy the answer.
            std::unique_ptr<AppServerCommDataQueue> found = std::move(*it);
            m_listQueueResponse.erase(it);
            return found;
        }
        ++it;
    }
    return nullptr;
}

// Runs at most once per third of the maximum age. With a maximum of 3000 ms it looks every 1000 ms
// at the soonest, so an answer aged 2999 ms at one run stays until the next and can be about 4000
// ms old when it goes.
void AppServerRequest::CollectGarbage()
{
    uint32_t const maxAge = m_connectInfo.GetReceiveQueueMaxAge();
    if (!m_prevGarbageCollectTime.Timeout(maxAge / 3))
        return;
    m_prevGarbageCollectTime.Update();
    while (!m_listQueueResponse.empty()) {
        auto& front = m_listQueueResponse.front();
        if (!front) {
            log.Error("AppServerRequest::AskTicker(ASK_STATE_RECEIVE_QUEUE_FIND): Found an empty pointer");
            m_listQueueResponse.pop_front();
            continue;
        }
        // The front entry is the oldest, so the first one that is young enough ends the search.
        // This holds only as long as answers are appended in order of arrival.
        if (front->Age() < maxAge)
            break;
        if (m_connectInfo.GetRuntimeInfo())
            log.Info("Garbage collecting response queued packet with service '%s'.", Text(front->GetService()));
        m_listQueueResponse.pop_front();
    }
}

// In this loop `continue` enters the next state within the same call, while `return` ends the
// step. After connecting, the round is find, send queue, send, prepare, receive, store, then find
// again; the enum numbers don't follow this order. The store state returns on every path, so one
// call can't go round endlessly.
AppServerRequest::E_ASK_RESULT AppServerRequest::AskTicker(char const* service, AppServerCommData* answer, bool block)
{
    if (!glb) {
        log.Error("AppServerRequest::AskTicker: No global pointer.");
        return ASK_RESULT_FAILED;
    }
    // An idle object opens no connection. A caller waiting for an answer gets the working result
    // here, and `Ask` then ends its wait through `NothingInFlight`.
    if (m_bSendDone && m_bReceiveDone && m_listQueueRequest.empty() && m_listQueueResponse.empty()
        && m_ulUnansweredCount == 0)
        return ASK_RESULT_WORKING;

    bool const wanted = HasContent(service) && answer;
    for (;;) {
        switch (m_eState) {
        case ASK_STATE_CONNECT: {
            if (m_connectInfo.GetRuntimeInfo()) {
                ++m_ulConnectCount;
                log.Info("AppServerRequest::AskTicker(ASK_STATE_CONNECT): Connecting (host: %s, port: %u, proxy "
                         "host: %s, proxy port: %u, SSL: %u, permanent connection: %u, connect timeout: %u, send "
                         "timeout: %u, retries: %u).",
                    Text(m_connectInfo.GetHost()), m_connectInfo.GetPort(), Text(m_connectInfo.GetProxyHost()),
                    m_connectInfo.GetProxyPort(), unsigned(m_connectInfo.GetSSL()),
                    unsigned(m_connectInfo.GetPermConn()), m_connectInfo.GetConnectTimeout(),
                    m_connectInfo.GetSendTimeout(), m_connectInfo.GetRetries());
            }
            if (!Connect(m_connectInfo, block)) {
                log.Error("AppServerRequest::AskTicker(ASK_STATE_CONNECT): Failed to connect.");
                return AskTickerError();
            }
            // A successful blocking connect is already complete, so the handler state that polls a
            // connect in progress is skipped.
            if (block) {
                m_eState = ASK_STATE_RECEIVE_QUEUE_FIND;
                continue;
            }
            m_connectStartTime.Update();
            m_eState = ASK_STATE_CONNECT_HANDLER;
            return ASK_RESULT_WORKING;
        }
        case ASK_STATE_CONNECT_HANDLER:
            switch (ConnectHandler(m_connectInfo)) {
            case APP_CONNECT_HANDLER_RESULT_CONNECTING:
                if (!m_connectStartTime.Timeout(m_connectInfo.GetConnectTimeout()))
                    return ASK_RESULT_WORKING;
                log.Error("AppServerRequest::AskTicker (ASK_STATE_CONNECT_HANDLER): Timeout of %u ms reached.",
                    m_connectInfo.GetConnectTimeout());
                return AskTickerError();
            case APP_CONNECT_HANDLER_RESULT_CONNECTED:
                m_eState = ASK_STATE_RECEIVE_QUEUE_FIND;
                return ASK_RESULT_WORKING;
            case APP_CONNECT_HANDLER_RESULT_FAILED:
                log.Error("AppServerRequest::AskTicker (ASK_STATE_CONNECT_HANDLER): Unable to connect.");
                return AskTickerError();
            default:
                log.Error("AppServerRequest::AskTicker (ASK_STATE_CONNECT_HANDLER): Default state reached.");
                return AskTickerError();
            }
        // The answer queue comes before any sending, so an answer that is already here is returned
        // without touching the network. The state stays the same then, and waiting requests move
        // on with the next call.
        case ASK_STATE_RECEIVE_QUEUE_FIND:
            CollectGarbage();
            if (wanted) {
                if (std::unique_ptr<AppServerCommDataQueue> queued = ExtractFromResponseQueue(service)) {
                    if (m_connectInfo.GetRuntimeInfo())
                        log.Info("Returning queued response with service '%s'.", service);
                    // `queued` is destroyed when this block ends, so its content has to be moved
                    // into `answer` rather than referred to.
                    answer->Move(*queued);
                    return ASK_RESULT_ANSWER;
                }
            }
            m_eState = ASK_STATE_SEND_QUEUE;
            continue;
        case ASK_STATE_SEND_QUEUE:
            // Only the send buffer has to be free, not the previous answer received. Several
            // requests can therefore be on their way over one connection, which is why unanswered
            // ones are counted instead of flagged.
            if (m_bSendDone && !m_listQueueRequest.empty()) {
                if (!PrepareSendBuffer(true)) {
                    log.Error("AppServerRequest::AskTicker(ASK_STATE_SEND_QUEUE): Failed to prepare receive buffer.");
                    return AskTickerError();
                }
                // From here the request is out of the queue, so a failure below drops it. A
                // failure to prepare the buffer above leaves it queued.
                std::unique_ptr<AppServerCommData> request = std::move(m_listQueueRequest.front());
                m_listQueueRequest.pop_front();
                if (!request) {
                    log.Error("AppServerRequest::AskTicker(ASK_STATE_SEND_QUEUE): Found a NULL pointer.");
                    return AskTickerError();
                }
                SetHTTPHost(m_connectInfo.GetCurrentHost(), m_connectInfo.GetPort());
                if (!SetSendData(*request, m_connectInfo.GetSendHTTP(), m_connectInfo.GetHTTPKeepAlive(),
                        m_connectInfo.GetCompress())) {
                    log.Error("AppServerRequest::AskTicker(ASK_STATE_SEND_QUEUE): Failed to set send data.");
                    return AskTickerError();
                }
                m_sendStartTime.Update();
                m_bSendDone = false;
            }
            m_eState = ASK_STATE_SEND_TICK;
            continue;
        case ASK_STATE_SEND_TICK:
            // Without `block` the send is tried at most once per frame time. A skipped try isn't
            // an error: the step goes on to receiving, so answers to earlier requests can still
            // come in.
            if (!m_bSendDone && (block || m_ulPrevSendTickTime.Timeout(FrameTime()))) {
                m_ulPrevSendTickTime.Update();
                if (!SendData(m_bSendDone, block)) {
                    log.Error("AppServerRequest::AskTicker(ASK_STATE_SEND_TICK): SendData failed.");
                    return AskTickerError();
                }
                if (m_bSendDone) {
                    // The answer is awaited only once the whole request is out. The receive
                    // time-out starts here too, and a later request that finishes sending restarts
                    // it for all answers still awaited.
                    ++m_ulUnansweredCount;
                    m_receiveStartTime.Update();
                } else if (m_sendStartTime.Timeout(m_connectInfo.GetSendTimeout())) {
                    log.Error("AppServerRequest::AskTicker(ASK_STATE_SEND_TICK): Timeout of %u ms reached.",
                        m_connectInfo.GetSendTimeout());
                    return AskTickerError();
                }
            }
            m_eState = ASK_STATE_RECEIVE_PREPARE;
            continue;
        case ASK_STATE_RECEIVE_PREPARE:
            // A true flag means that the last answer has been dealt with. Clearing it keeps
            // `ASK_RECEIVE_QUEUE` from handling that answer a second time. While it is false, a
            // partly received answer stays in the buffer and is continued.
            if (m_bReceiveDone) {
                if (!PrepareReceiveBuffer()) {
                    log.Error(
                        "AppServerRequest::AskTicker(ASK_STATE_RECEIVE_PREPARE): Failed to prepare receive buffer.");
                    return AskTickerError();
                }
                m_bReceiveDone = false;
            }
            m_eState = ASK_STATE_RECEIVE_TICK;
            continue;
        case ASK_STATE_RECEIVE_TICK:
            if (m_ulUnansweredCount > 0 && !m_bReceiveDone
                && (block || m_ulPrevReceiveTickTime.Timeout(FrameTime()))) {
                m_ulPrevReceiveTickTime.Update();
                if (!ReceiveData(m_connectInfo.GetReceiveTimeout(), m_bReceiveDone, block)) {
                    log.Error("AppServerRequest::AskTicker(ASK_STATE_RECEIVE_TICK): ReceiveData failed.");
                    return AskTickerError();
                }
                if (m_bReceiveDone) {
                    if (m_ulUnansweredCount == 0)
                        log.Error("AppServerRequest::AskTicker(ASK_STATE_RECEIVE_TICK): Received a packet though the "
                                  "unanswered count is zero.");
                    else
                        --m_ulUnansweredCount;
                    // A complete answer clears the count, so retries are used up only by failures
                    // with no answer in between.
                    m_ulErrorCount = 0;
                } else if (m_receiveStartTime.Timeout(m_connectInfo.GetReceiveTimeout())) {
                    log.Error("AppServerRequest::AskTicker(ASK_STATE_RECEIVE_TICK): Receive timeout of %u ms reached.",
                        m_connectInfo.GetReceiveTimeout());
                    return AskTickerError();
                }
            }
            m_eState = ASK_RECEIVE_QUEUE;
            continue;
        case ASK_RECEIVE_QUEUE: {
            // This is the state for the usual ways out. The failure paths below set
            // `ASK_RECEIVE_QUEUE` again, so that `AskTickerError` sees and logs the step that
            // really failed.
            m_eState = ASK_STATE_RECEIVE_QUEUE_FIND;
            if (!m_bReceiveDone)
                return ASK_RESULT_WORKING;
            char const* const received = GetService();
            if (wanted && std::strcmp(received, service) == 0) {
                if (!GetReceiveData(*answer)) {
                    m_eState = ASK_RECEIVE_QUEUE;
                    log.Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): Failed to get received data.");
                    return AskTickerError();
                }
                // A connection that isn't permanent is closed only when nothing more is to be sent
                // or awaited, because closing it earlier would lose the other answers. If closing
                // fails, the caller still gets the answer and the state stays past connecting.
                if (!m_connectInfo.GetPermConn() && m_bSendDone && m_listQueueRequest.empty()
                    && m_ulUnansweredCount == 0) {
                    if (Disconnect())
                        m_eState = ASK_STATE_CONNECT;
                    else
                        log.Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): Failed to disconnect.");
                }
                return ASK_RESULT_ANSWER;
            }
            m_eState = ASK_RECEIVE_QUEUE;
            if (!HasContent(received)) {
                log.Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): No service.");
                return AskTickerError();
            }
            auto queued = std::make_unique<AppServerCommDataQueue>();
            if (!queued->SetService(received)) {
                log.Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): Failed to set service.");
                return AskTickerError();
            }
            AppServerCommData reply;
            if (!GetReceiveData(reply)) {
                log.Error("AppServerRequest::AskTicker(ASK_RECEIVE_QUEUE): Failed to get received data.");
                return AskTickerError();
            }
            // The queue keeps its own copy: the receive buffer is reused.
            static_cast<AppServerCommData&>(*queued) = reply;
            if (m_connectInfo.GetRuntimeInfo())
                log.Info("Inserting packet with service '%s' in response queue.", received);
            // Adding at the back keeps the queue in order of age, which `CollectGarbage` depends
            // on.
            m_listQueueResponse.push_back(std::move(queued));
            m_eState = ASK_STATE_RECEIVE_QUEUE_FIND;
            return ASK_RESULT_WORKING;
        }
        case ASK_ERROR:
        default:
            Restart();
            return ASK_RESULT_WORKING;
        }
    }
}

// Decides what a failed step leads to. Working means that the request will be sent again on a new
// connection. Failed means that it is given up, with the object either ready to connect again or
// left in `ASK_ERROR`.
AppServerRequest::E_ASK_RESULT AppServerRequest::AskTickerError()
{
    if (m_eState == ASK_ERROR)
        return ASK_RESULT_FAILED;
    // The value before the increment is compared, so the setting counts repeats and not attempts.
    // With 2 retries, the failures seeing 0 and 1 go on and the third, seeing 2, ends in
    // `ASK_ERROR`. With 0 the first failure is final.
    uint32_t const before = m_ulErrorCount++;
    if (before >= m_connectInfo.GetRetries()) {
        log.Error("AppServerRequest::AskTickerError: Max retries reached.");
        m_eState = ASK_ERROR;
        return ASK_RESULT_FAILED;
    }
    log.Info("AppServerRequest::AskTickerError: Retry %u of %u at state %u.", m_ulErrorCount,
        m_connectInfo.GetRetries(), m_eState);

    if (IsConnected()) {
        // A time-out or a failed step on a live connection: the request is
        // dropped and the object made ready for the next one.
        if (!Disconnect()) {
            log.Error("AppServerRequest::AskTickerDisconnectError: Failed to disconnect.");
            m_eState = ASK_ERROR;
            return ASK_RESULT_FAILED;
        }
        if (!PrepareBuffers(true)) {
            log.Error("AppServerRequest::AskTickerTimeoutError: Error preparing buffers.");
            m_eState = ASK_ERROR;
            return ASK_RESULT_FAILED;
        }
        // The error count isn't cleared, so such failures add up over several requests until an
        // answer arrives. Answers to other requests already sent on the closed connection are no
        // longer awaited; requests in the queue are still sent later.
        Reset(true);
        return ASK_RESULT_FAILED;
    }

    // The connection was lost: worth repeating only while connecting, while
    // sending, or right after a receive step (the server closed an idle
    // connection under the request).
    bool repeat = m_eState == ASK_STATE_CONNECT || m_eState == ASK_STATE_CONNECT_HANDLER
        || (m_eState == ASK_STATE_SEND_TICK && !m_bSendDone);
    if (m_eState == ASK_STATE_RECEIVE_TICK && m_bSendDone) {
        // This clock was restarted just before the `ReceiveData` call, so the delay covers the
        // time spent in the failed receive step. A loss reported after 10 ms is repeated, while
        // one after 50 ms or more is not.
        uint32_t const delay = m_ulPrevReceiveTickTime.Elapsed();
        log.Info("AppServerRequest::AskTickerDisconnectError: Receive delay is %u ms and max allowed is %u.", delay,
            kMaxReceiveDelayForRetry);
        repeat = delay < kMaxReceiveDelayForRetry;
    }
    if (!repeat) {
        m_eState = ASK_ERROR;
        return ASK_RESULT_FAILED;
    }
    // A new connection starts a new compression state.
    if (!ReCompressSendBuffer()) {
        log.Error("AppServerRequest::AskTickerDisconnectError: Failed to recompress send buffer.");
        m_eState = ASK_ERROR;
        return ASK_RESULT_FAILED;
    }
    // False keeps the request in the send buffer, unlike the call in `Restart`, as it has to go
    // out once more.
    if (!PrepareBuffers(false)) {
        log.Error("AppServerRequest::AskTickerDisconnectError: Error preparing buffers.");
        m_eState = ASK_ERROR;
        return ASK_RESULT_FAILED;
    }
    // Marks the kept request as unsent and no answer as awaited. The next step connects, sends it
    // from the start and counts it as unanswered again; keeping the old count would make the
    // object wait for an answer that the lost connection can't deliver.
    Reset(false);
    return ASK_RESULT_WORKING;
}

// With time-outs of 5000, 5000 and 20000 ms the total is 30000. Sending for 300 ms gives 5000 +
// 300 = 5300, and waiting 2000 ms for the answer gives 5000 + 5000 + 2000 = 12000. A connected
// object with nothing left to do reports the full 30000.
void AppServerRequest::GetProgress(uint32_t& total, uint32_t& done) const
{
    uint32_t const connect = m_connectInfo.GetConnectTimeout();
    uint32_t const send = m_connectInfo.GetSendTimeout();
    uint32_t const receive = m_connectInfo.GetReceiveTimeout();
    total = connect + send + receive;
    done = 0;
    // `IsConnected` can't be called on a const object, hence the cast in this const method.
    bool const connected = const_cast<AppServerRequest*>(this)->IsConnected();
    if (!connected) {
        done += m_connectStartTime.Elapsed();
        return;
    }
    done += connect;
    // Requests still in the queue count as sending, even when earlier ones already await their
    // answers.
    if (!m_bSendDone || !m_listQueueRequest.empty()) {
        done += m_sendStartTime.Elapsed();
        return;
    }
    done += send;
    if (m_ulUnansweredCount > 0 || !m_bReceiveDone)
        done += m_receiveStartTime.Elapsed();
    else
        done += receive;
}

// Logs the counters, clocks, flags and both queues, then the connect info and the base class. Null
// entries are skipped, and entries without XML show as N/A.
void AppServerRequest::StateDump() const
{
    log.Info("AppServerRequest::m_ulErrorCount: %u", m_ulErrorCount);
    log.Info("AppServerRequest::m_ulConnectCount: %u", m_ulConnectCount);
    log.Info("AppServerRequest::m_ulUnansweredCount: %u", m_ulUnansweredCount);
    log.Info("AppServerRequest::m_ulPrevSendTickTime: %u", m_ulPrevSendTickTime.GetValue());
    log.Info("AppServerRequest::m_ulPrevReceiveTickTime: %u", m_ulPrevReceiveTickTime.GetValue());
    log.Info("AppServerRequest::m_prevGarbageCollectTime: %u", m_prevGarbageCollectTime.GetValue());
    log.Info("AppServerRequest::m_connectStartTime: %u", m_connectStartTime.GetValue());
    log.Info("AppServerRequest::m_sendStartTime: %u", m_sendStartTime.GetValue());
    log.Info("AppServerRequest::m_receiveStartTime: %u", m_receiveStartTime.GetValue());
    log.Info("AppServerRequest::m_eState: %u", m_eState);
    for (auto const& request : m_listQueueRequest)
        if (request) {
            // Request text goes through the masking before it reaches the log; a new log line that
            // prints XML needs the same step.
            std::string const shown = MaskSecretElements(
                request->GetXML() ? std::string_view(request->GetXML(), request->GetXMLSize()) : "N/A");
            log.Info("AppServerRequest::m_listQueueRequest: %.*s", int(shown.size()), shown.data());
        }
    // An answer that arrived before the dump is shown like a request: the
    // server may echo a password back.
    for (auto const& answer : m_listQueueResponse)
        if (answer) {
            std::string const shown = MaskSecretElements(
                answer->GetXML() ? std::string_view(answer->GetXML(), answer->GetXMLSize()) : "N/A");
            log.Info("AppServerRequest::m_listQueueResponse: age %u ms: %.*s", answer->Age(), int(shown.size()),
                shown.data());
        }
    log.Info("AppServerRequest::m_bSendDone: %u", unsigned(m_bSendDone));
    log.Info("AppServerRequest::m_bReceiveDone: %u", unsigned(m_bReceiveDone));
    log.Info("AppServerRequest::m_bAsking: %u", unsigned(m_bAsking.load()));
    m_connectInfo.StateDump();
    AppServerComm::StateDump();
}
