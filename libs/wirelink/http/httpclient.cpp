/*
 * Downloads queued files one after another over one HTTP connection at a time, as a state machine
 * that the owner drives through Update. Connect and RetrieveFile record what is wanted; the steps
 * then connect, send a GET, read the header, write the body to disk and go on to the next file.
 * m_queue owns the waiting requests and the one in work, m_current points into it, and m_processed
 * takes over a request that has ended, which keeps the pointers in m_notes valid. Lost connections
 * and time-outs lead to a limited number of reconnects that request the current file again.
 */
#include "wirelink/http/httpclient.h"

#include "wirelink/http/httperrorresolver.h"
#include "wirelink/http/httpheaderreader.h"
#include "wirelink/http/httprequeststring.h"
#include "wirelink/http/httpresponse.h"
#include "wirelink/socket/socket.h"
#include "wirelink/socket/socketticker.h"

#include "groundwork/value/base64.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// These codes send Step back to StateReconnect. HTTP_ERROR_MAX_RECONNECTS is not among them, so
// running out of attempts reaches the owner as a failure instead of starting another round.
bool IsReconnectError(int32_t code)
{
    return code == HTTP_ERROR_CONNECT || code == HTTP_ERROR_DISCONNECTED || code == HTTP_ERROR_CONNECT_TIMEOUT
        || code == HTTP_ERROR_NETWORK_TIMEOUT;
}

} // namespace

CHTTPFileRequest::CHTTPFileRequest(
    std::string const& remote, std::string const& local, uint32_t start, uint32_t wantedSize)
    : remotePath(remote)
    , localName(local)
    , startPosition(start)
    , size(wantedSize)
{
}

CHTTPClient::CHTTPClient()
    : CHTTPClient(std::make_unique<Socket>())
{
}

// Takes ownership of the socket, which must not be null: even the destructor calls Close on it.
CHTTPClient::CHTTPClient(std::unique_ptr<SocketBase> socket)
    : m_socket(std::move(socket))
    , m_buffer(ReceiveBufferSize)
{
}

CHTTPClient::~CHTTPClient() { m_socket->Close(true); }

int32_t CHTTPClient::Startup()
{
    m_state = StateNotConnected;
    return 1;
}

int32_t CHTTPClient::Closedown()
{
    m_socket->Close(true);
    m_state = StateNotConnected;
    return 1;
}

// Hands out the oldest finished file and returns 1, or returns 0 when no note waits. Taking a note
// removes just the pointer from the list; the request itself stays in m_processed.
int32_t CHTTPClient::GetDownloadedNote(
    uint32_t& downloadTime, int32_t& flag, uint32_t& endPosition, std::string& localName, std::string& remoteName)
{
    if (m_notes.empty())
        return HTTP_ERROR(0, "No downloaded notes exists", "CHTTPClient::GetDownloadedNote");
    CHTTPFileRequest const* const note = m_notes.front();
    m_notes.pop_front();
    downloadTime = note->downloadTime;
    flag = 1;
    endPosition = note->endPosition;
    localName = note->localName;
    remoteName = note->remotePath;
    return 1;
}

// Stores the address and sets the state; a later Update opens the socket. A null host returns 0
// and changes nothing. Line breaks are refused because the host is copied into the Host header,
// where a break would begin a new header line.
int32_t CHTTPClient::Connect(char const* host, uint16_t port)
{
    if (!host)
        return 0;
    if (HasLineBreak(host))
        return HTTP_ERROR(HTTP_ERROR_BAD_PARAMETERS, "Line break in host name", "CHTTPClient::Connect");
    m_host = host;
    m_port = port;
    m_state = StateConnect;
    return 1;
}

// Tries to connect at once but returns 1 whatever comes of it. The attempt uses the same budget as
// the automatic ones. After a failed connect the state is StateReconnect, so the next Update tries
// again or reports that the budget is spent.
int32_t CHTTPClient::Reconnect()
{
    m_state = StateReconnect;
    int32_t const result = StepConnect();
    if (IsReconnectError(result))
        m_state = StateReconnect;
    return 1;
}

int32_t CHTTPClient::Disconnect()
{
    m_socket->Close(true);
    m_state = StateNotConnected;
    return 0;
}

int32_t CHTTPClient::Update()
{
    // Steps that can go on at once run in the same call, and a step that waits
    // for the socket waits on it for what is left of the budget: one step per
    // call paced a download by its owner's calls (a main loop calls a few
    // times a frame), five calls or more per file however small the file.
    Tick const started(true);
    // A changed state runs its step at once; an unchanged one means the step is waiting. After a
    // request is sent, for instance, StepGetHeader may find no bytes and stay in its state, and
    // SocketTicker then waits for the rest of the budget. The step limit bounds a call in which
    // states keep changing.
    for (int32_t steps = 0; steps < MaxStepsPerUpdate; ++steps) {
        int32_t const before = m_state;
        bool recovered = false;
        int32_t const result = Step(recovered);
        // A reconnect waits for the next call, as a failure does.
        if (result != 1 || recovered)
            return result;
        uint32_t const elapsed = started.Elapsed();
        if (elapsed >= DataBudgetMilliseconds)
            return 1;
        if (m_state != before)
            continue;
        bool const waitsForSocket = m_state == StateConnecting || m_state == StateSendRequest
            || m_state == StateGetHeader || m_state == StateGetData;
        if (!waitsForSocket)
            return 1;
        SocketTicker(DataBudgetMilliseconds - elapsed, *m_socket);
    }
    return 1;
}

// Runs one state and turns its result into 1 or 0. A connection error also gives 1, with recovered
// set, because the reconnect is already arranged.
int32_t CHTTPClient::Step(bool& recovered)
{
    recovered = false;
    int32_t result = HTTP_OK;
    switch (m_state) {
    case StateNotConnected:
        // Disconnect, Startup and Closedown keep m_host, so an address from an earlier Connect is
        // enough to begin connecting again.
        if (!m_host.empty())
            m_state = StateConnect;
        break;
    case StateConnect:
    case StateReconnect:
        result = StepConnect();
        break;
    case StateConnecting:
        result = StepConnecting();
        break;
    case StateIdle:
    case StateUnauthorized:
        break;
    case StateNextFile:
        result = StepNextFile();
        break;
    case StateSendRequest:
        result = StepSendRequest();
        break;
    case StateGetHeader:
        result = StepGetHeader();
        break;
    case StateGetData:
        result = StepGetData();
        break;
    case StateFileFinished:
        result = StepFileFinished();
        break;
    default:
        result = HTTP_ERROR(HTTP_ERROR_UNKNOWN, "Invalid state", "CHTTPClient::Update");
        break;
    }
    if (result == HTTP_OK)
        return 1;
    if (IsReconnectError(result)) {
        // InitGetData opens the file anew for the repeated request, so the handle of the broken
        // transfer is closed first.
        m_file.Close();
        m_state = StateReconnect;
        recovered = true;
        return 1;
    }
    return 0;
}

// The current request stays in m_queue until it is dropped, so this is true from RetrieveFile
// until the last file ends, even while still connecting.
bool CHTTPClient::IsDownloading()
{
    return m_state == StateSendRequest || m_state == StateGetHeader || m_state == StateGetData || !m_queue.empty();
}

bool CHTTPClient::IsWaitingForUserCommands() { return m_state == StateIdle && m_queue.empty(); }

// The exact opposite of IsWaitingForUserCommands, so it is also true with an empty queue while the
// client is not connected.
bool CHTTPClient::IsUserCommands() { return m_state != StateIdle || !m_queue.empty(); }

// Queues a file and returns 0 on success, unlike the setters, which return 1. The pending start
// position and size go to this one file and are then cleared, so they must be set before each call
// that needs them.
int32_t CHTTPClient::RetrieveFile(std::string const& localName, std::string const& remotePath)
{
    char const* const context = "CHTTPClient::RetrieveFile";
    if (localName.empty() || remotePath.empty())
        return HTTP_ERROR(HTTP_ERROR_BAD_PARAMETERS, "Local name and remote path are required", context);
    if (HasLineBreak(remotePath) || HasLineBreak(m_loginName) || HasLineBreak(m_password))
        return HTTP_ERROR(HTTP_ERROR_BAD_PARAMETERS, "Line break in remote path or credentials", context);
    m_queue.push_back(std::make_unique<CHTTPFileRequest>(remotePath, localName, m_nextStart, m_nextSize));
    m_nextStart = 0;
    m_nextSize = 0;
    // A transfer under way takes the new file when it is done.
    if (m_state == StateIdle)
        m_state = StateNextFile;
    return 0;
}

int32_t CHTTPClient::SetLoginName(char const* name)
{
    m_loginName = name ? name : "";
    return 1;
}

int32_t CHTTPClient::SetLoginPassword(char const* password)
{
    m_password = password ? password : "";
    return 1;
}

int32_t CHTTPClient::SetAppLogCallback(AppLogCallback callback, void* userData)
{
    m_appLog = callback;
    m_appLogData = userData;
    return 1;
}

bool CHTTPClient::GetDownloadHasFileSize() { return m_response && m_response->HasContentLength(); }

// For a 206 this is the length of the part, not of the file: resuming a file of 1000 bytes at 400
// gives 600. The value outlasts the transfer until the next response begins.
uint32_t CHTTPClient::GetDownloadFileSize() { return m_response ? m_response->ContentLength() : 0; }

std::string CHTTPClient::GetDownloadLocalFileName() { return m_current ? m_current->localName : std::string(); }

std::string CHTTPClient::GetDownloadRemoteFileName() { return m_current ? m_current->remotePath : std::string(); }

int32_t CHTTPClient::SetDownloadStartPosition(uint32_t position)
{
    m_nextStart = position;
    return 1;
}

void CHTTPClient::LogApp(char const* format, ...)
{
    if (!m_appLog)
        return;
    va_list arguments;
    va_start(arguments, format);
    // The first pass measures the text and uses up its argument list, so it works on a copy.
    // "Requesting a.txt" measures 16 and needs 17 characters with its terminator.
    va_list copy;
    va_copy(copy, arguments);
    int const length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(length > 0 ? static_cast<size_t>(length) + 1 : 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    m_appLog(text.data(), m_appLogData);
}

int32_t CHTTPClient::StepConnect()
{
    char const* const context = "CHTTPClient::StateConnect";
    if (m_host.empty())
        return HTTP_ERROR(HTTP_ERROR_BAD_PARAMETERS, "No host", context);
    // Clearing the request makes StepSendRequest build it anew, so a connection lost halfway
    // through a request does not continue with its second half.
    m_socket->Close(true);
    m_request.clear();
    m_sent = 0;
    // A fresh connect refills the budget and a reconnect takes one from it. A successful reconnect
    // does not refill it, so a server that keeps dropping the connection cannot hold the client on
    // one file for ever.
    if (m_state == StateConnect) {
        m_reconnectCount = ReconnectBudget;
        m_reconnecting = false;
        LogString("[CHTTPClient::StateConnect] --- Connecting to: %s:%d", m_host.c_str(), m_port);
    } else {
        if (m_reconnectCount == 0)
            return HTTP_ERROR(HTTP_ERROR_MAX_RECONNECTS, nullptr, context);
        --m_reconnectCount;
        m_reconnecting = true;
        LogString("[CHTTPClient::StateConnect] --- Reconnecting to: %s:%d", m_host.c_str(), m_port);
    }
    if (!m_socket->Connect(m_host, m_port))
        return HTTP_ERROR(HTTP_ERROR_CONNECT, nullptr, context);
    m_state = StateConnecting;
    m_dataClock.Update();
    return HTTP_OK;
}

int32_t CHTTPClient::StepConnecting()
{
    if (m_socket->Connected()) {
        LogString("[CHTTPClient::StateConnecting] --- Connected to: %s:%d", m_host.c_str(), m_port);
        // After a reconnect the interrupted file is requested again from its own startPosition,
        // not from where the transfer broke off.
        if (m_reconnecting && m_current)
            m_state = StateSendRequest;
        else
            m_state = m_queue.empty() ? StateIdle : StateNextFile;
        m_reconnecting = false;
        return HTTP_OK;
    }
    if (m_socket->Connecting()) {
        // StepConnect started this clock, so the limit covers the whole attempt. Running over it
        // counts as a network time-out and leads to a reconnect.
        if (m_dataClock.Elapsed() <= ConnectTimeout())
            return HTTP_OK;
        return HTTP_ERROR(HTTP_ERROR_NETWORK_TIMEOUT, nullptr, "CHTTPClient::StateConnecting");
    }
    return HTTP_ERROR(HTTP_ERROR_CONNECT, nullptr, "CHTTPClient::StateConnecting");
}

int32_t CHTTPClient::StepNextFile()
{
    // The queue is checked before the socket, so a closed connection is not opened again until
    // there is a file to fetch.
    if (m_queue.empty()) {
        m_state = StateIdle;
        return HTTP_OK;
    }
    if (!m_socket->Connected()) {
        m_state = StateConnect;
        return HTTP_OK;
    }
    m_current = m_queue.front().get();
    m_request.clear();
    m_sent = 0;
    m_state = StateSendRequest;
    return HTTP_OK;
}

// Needs m_current, which StepSendRequest checks. The Connection header follows the last response,
// whose answer StepGetHeader keeps in m_keepAlive: once a server has said it will close, the next
// request asks for Close too.
void CHTTPClient::BuildRequest()
{
    std::string& text = m_request;
    text = "GET " + m_current->remotePath + " HTTP/1.1\r\n";
    text += "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .NET CLR 1.1.4322; .NET CLR 2.0.50727)\r\n";
    text += "Host: " + m_host + ":" + std::to_string(m_port) + "\r\n";
    text += "Accept: */*\r\n";
    text += std::string("Connection: ") + (m_keepAlive ? "Keep-Alive" : "Close") + "\r\n";
    // Both parts must be set: a login name with an empty password sends no Authorization header.
    if (!m_loginName.empty() && !m_password.empty()) {
        std::string const credentials = m_loginName + ":" + m_password;
        std::string encoded;
        Base64::Encode(reinterpret_cast<unsigned char const*>(credentials.data()),
            static_cast<unsigned int>(credentials.size()), encoded);
        // The encoder breaks its lines; a header value must stay on one.
        encoded.erase(std::remove(encoded.begin(), encoded.end(), '\n'), encoded.end());
        text += "Authorization: Basic " + encoded + "\r\n";
    }
    // The range has no end: a start of 400 gives "bytes=400-", everything from offset 400 on.
    if (m_current->startPosition != 0)
        text += "Range: bytes=" + std::to_string(m_current->startPosition) + "-\r\n";
    text += "\r\n";
}

int32_t CHTTPClient::StepSendRequest()
{
    char const* const context = "CHTTPClient::StateSendRequest";
    if (!m_current) {
        m_state = StateNextFile;
        return HTTP_OK;
    }
    if (m_request.empty()) {
        BuildRequest();
        m_sent = 0;
        m_requestClock.Update();
        LogString("[CHTTPClient::StateSendRequest] --- Sending request for: %s", m_current->remotePath.c_str());
        LogApp("Requesting %s", m_current->remotePath.c_str());
    }
    uint32_t const before = m_sent;
    if (!m_socket->Send(m_request.data(), m_sent, static_cast<uint32_t>(m_request.size())))
        return HTTP_ERROR(HTTP_ERROR_DISCONNECTED, nullptr, context);
    if (m_sent < m_request.size()) {
        // A step that moved bytes does not time out, but progress does not restart the clock
        // either: it counts from when the request was built.
        if (m_sent == before && m_requestClock.Elapsed() > DataTimeout()) {
            LogString("[CHTTPClient::StateSendRequest] --- Timeout");
            return HTTP_ERROR(HTTP_ERROR_NETWORK_TIMEOUT, nullptr, context);
        }
        return HTTP_OK;
    }
    m_request.clear();
    m_sent = 0;
    InitGetHeader();
    m_state = StateGetHeader;
    return HTTP_OK;
}

// Gives each response a new parser and an empty buffer, and restarts the clocks that the time-outs
// of StepGetHeader are measured against.
void CHTTPClient::InitGetHeader()
{
    m_bufferPos = 0;
    m_bufferFill = 0;
    m_response = std::make_unique<CHTTPResponse>();
    m_headerReader = std::make_unique<CHTTPHeaderReader>(*m_response);
    m_decoder.reset();
    LogString("[CHTTPClient::InitGetHeader] --- Getting response from server");
    m_dataClock.Update();
    m_receiveClock.Update();
    m_windowClock.Update();
    m_windowBytes = 0;
}

// Checks the received bytes once per window; a limit or window of 0 turns the check off. With 1000
// bytes per 5000 ms, 900 bytes at 5200 ms are too slow, while 1200 start a new window from 0
// without carrying the surplus over.
bool CHTTPClient::TooSlow()
{
    if (m_lowSpeedBytes == 0 || m_lowSpeedWindow == 0 || m_windowClock.Elapsed() < m_lowSpeedWindow)
        return false;
    if (m_windowBytes < m_lowSpeedBytes)
        return true;
    m_windowBytes = 0;
    m_windowClock.Update();
    return false;
}

int32_t CHTTPClient::TooSlowError(char const* context)
{
    m_file.Close();
    std::string const text = "Fewer than " + std::to_string(m_lowSpeedBytes) + " bytes received in "
        + std::to_string(m_lowSpeedWindow) + " ms";
    return HTTP_ERROR(HTTP_ERROR_NETWORK_TIMEOUT, text.c_str(), context);
}

// Gives up the current file but not the queue: the request goes to m_processed without a note, and
// HTTP_OK lets the next file follow. The rest of the body is still on its way, so m_bodyUnread
// makes StepFileFinished close the socket.
int32_t CHTTPClient::FailFile(char const* reason, char const* context)
{
    HTTP_ERROR(HTTP_ERROR_PARSE, reason, context);
    m_file.Close();
    DropCurrent();
    m_bytesReceived = 0;
    m_bodyUnread = true;
    m_state = StateFileFinished;
    return HTTP_OK;
}

// Receives only when the buffer is used up, so unread bytes are never overwritten. An empty buffer
// with HTTP_OK means no data yet, or the end of the connection if closed is set.
int32_t CHTTPClient::Fill(bool& closed)
{
    closed = false;
    if (m_bufferPos < m_bufferFill)
        return HTTP_OK;
    m_bufferPos = 0;
    m_bufferFill = 0;
    if (!m_socket->Recv(m_buffer.data(), m_bufferFill, static_cast<uint32_t>(m_buffer.size())))
        return HTTP_ERROR(HTTP_ERROR_DISCONNECTED, nullptr, "CHTTPClient::Recv");
    if (m_bufferFill == 0) {
        closed = !m_socket->Connected();
        return HTTP_OK;
    }
    m_receiveClock.Update();
    m_windowBytes += m_bufferFill;
    return HTTP_OK;
}

int32_t CHTTPClient::StepGetHeader()
{
    char const* const context = "CHTTPClient::StateGetHeader";
    while (!m_headerReader->IsDone()) {
        bool closed = false;
        if (int32_t const result = Fill(closed); result != HTTP_OK)
            return result;
        if (closed)
            return HTTP_ERROR(HTTP_ERROR_DISCONNECTED, "Connection closed inside the response header", context);
        if (m_bufferPos == m_bufferFill) {
            // Arriving bytes do not restart m_dataClock here, so this limit applies to the header
            // as a whole; ReceiveIdle and TooSlow look at the flow of bytes.
            if (m_dataClock.Elapsed() > DataTimeout())
                return HTTP_ERROR(HTTP_ERROR_NETWORK_TIMEOUT, nullptr, context);
            if (ReceiveIdle())
                return HTTP_ERROR(HTTP_ERROR_NETWORK_TIMEOUT, "No byte received within the idle time-out", context);
            if (TooSlow())
                return TooSlowError(context);
            return HTTP_OK;
        }
        size_t consumed = 0;
        int32_t const result
            = m_headerReader->Feed(m_buffer.data() + m_bufferPos, m_bufferFill - m_bufferPos, consumed);
        // Bytes behind the header stay in the buffer, and StepGetData decodes them first as the
        // start of the body.
        m_bufferPos += static_cast<uint32_t>(consumed);
        if (result != HTTP_OK) {
            m_response.reset();
            m_headerReader.reset();
            return HTTP_ERROR_PARSE;
        }
    }
    m_keepAlive = m_response->KeepAlive();
    LogString("[CHTTPClient::StateGetHeader] --- Received response: %d %s", static_cast<int>(m_response->StatusCode()),
        m_response->ReasonPhrase().c_str());
    int32_t const status = m_response->StatusCode();
    if (status == 200 || status == 206)
        return InitGetData();
    if (status == 401) {
        m_state = StateUnauthorized;
        return HTTP_ERROR(HTTP_ERROR_UNAUTHORIZED, nullptr, context);
    }
    // A 404 and any other status left here end the file without a note, and the queue goes on; a
    // 404 is just not logged as an error.
    if (status != 404)
        HTTP_ERROR(HTTP_ERROR_UNKNOWN, "Unknown response received", context);
    DropCurrent();
    m_bodyUnread = true;
    m_state = StateFileFinished;
    return HTTP_OK;
}

int32_t CHTTPClient::InitGetData()
{
    char const* const context = "CHTTPClient::InitGetData";
    CHTTPResponse const& response = *m_response;
    m_rangeStart = 0;
    m_file.Close();
    m_partialLength = 0;
    m_partialWritten = 0;
    m_room = UINT64_MAX;
    m_written = 0;
    m_pastSize = false;
    bool const partial = response.StatusCode() == 206;
    if (partial) {
        // A part that starts elsewhere would land at the wrong offset. Both ends of a range are
        // inclusive, so 400-999 makes 999 - 400 + 1 = 600 bytes.
        if (!response.HasRange() || response.RangeFirst() != m_current->startPosition)
            return HTTP_ERROR(HTTP_ERROR_PARSE, "Content-Range does not start at the requested position", context);
        // The body is the range and no more: more would run past the bytes
        // the range names in the local file.
        m_partialLength = uint64_t(response.RangeLast()) - response.RangeFirst() + 1;
        if (response.HasContentLength() && response.ContentLength() != m_partialLength)
            return HTTP_ERROR(HTTP_ERROR_PARSE, "206 body longer than its Content-Range", context);
        LogString("[CHTTPClient::InitGetData] --- Getting partial data: %u-%u/%u", response.RangeFirst(),
            response.RangeLast(), response.TotalLength());
    } else if (response.HasContentLength()) {
        LogString("[CHTTPClient::InitGetData] --- Getting data. Length: %u", response.ContentLength());
    } else {
        LogString("[CHTTPClient::InitGetData] --- Getting data. Unknown length");
    }
    // A mirror must not fill the disk with more than the file it was asked for.
    if (uint64_t const size = m_current->size; size != 0) {
        // For a 206 the end position in the file counts: 400-1199 announces 1200 and fails for a
        // file of 1000. An unknown length gives 0 and passes here; m_room then limits it during
        // the transfer.
        uint64_t const announced = partial ? uint64_t(response.RangeLast()) + 1
            : response.HasContentLength()  ? response.ContentLength()
                                           : 0;
        if (announced > size) {
            std::string const text = "Response of " + std::to_string(announced) + " bytes for a file of "
                + std::to_string(size) + " bytes";
            return FailFile(text.c_str(), context);
        }
    }
    std::string const& name = m_current->localName;
    // A 200 in answer to a range request carries the whole file, so it takes the other branch,
    // starts afresh and leaves m_rangeStart at 0.
    if (partial && response.RangeFirst() != 0) {
        // Appending needs the bytes before the range in place.
        if (!m_file.OpenExisting(name))
            return HTTP_ERROR(HTTP_ERROR_FILE_WRITE, nullptr, context);
        // A range past the local end would leave a hole of zeros in the file.
        uint64_t localSize = 0;
        if (!m_file.GetSize(localSize) || localSize < response.RangeFirst()) {
            m_file.Close();
            return HTTP_ERROR(HTTP_ERROR_PARSE, "Content-Range starts past the end of the local file", context);
        }
        if (!m_file.SeekTo(response.RangeFirst())) {
            m_file.Close();
            return HTTP_ERROR(HTTP_ERROR_FILE_WRITE, nullptr, context);
        }
        m_rangeStart = response.RangeFirst();
    } else if (!m_file.OpenFresh(name)) {
        return HTTP_ERROR(HTTP_ERROR_FILE_WRITE, nullptr, context);
    }
    // The room is what the file may still grow by: size 1000 resumed at 400 leaves 600. The
    // minimum keeps a start beyond the size from wrapping, giving 0 instead.
    if (m_current->size != 0)
        m_room = m_current->size - std::min<uint64_t>(m_current->size, m_rangeStart);
    m_decoder.emplace(CHTTPBodyDecoder::ForResponse(response));
    m_bytesReceived = 0;
    m_speed = 0;
    m_requestClock.Update();
    m_dataClock.Update();
    m_state = StateGetData;
    return HTTP_OK;
}

int32_t CHTTPClient::StepGetData()
{
    char const* const context = "CHTTPClient::StateGetData";
    // Cuts each piece to the range and to the room left. With room for 600, 500 written and 200
    // arriving, 100 are written and false stops the decoder; m_pastSize then tells this case from
    // a failed disk write.
    auto const write = [this](char const* data, size_t size) {
        // Nothing past a 206's range reaches the file, however long the body.
        if (m_partialLength != 0) {
            size = size_t(std::min<uint64_t>(size, m_partialLength - std::min(m_partialLength, m_partialWritten)));
            m_partialWritten += size;
        }
        bool const past = size > m_room - m_written;
        if (past)
            size = size_t(m_room - m_written);
        m_written += size;
        if (size != 0 && !m_file.Write(data, size))
            return false;
        m_pastSize = past;
        return !past;
    };
    Tick const started(true);
    uint32_t moved = 0;
    bool progressed = false;
    // Runs until the body ends, the socket has nothing more, or the byte or time budget is used
    // up, so a fast server cannot keep Update from returning.
    while (!m_decoder->IsDone()) {
        bool closed = false;
        if (int32_t const result = Fill(closed); result != HTTP_OK)
            return result;
        if (closed) {
            // Finish accepts a close only for a complete body or one that runs until the close.
            // Anything else counts as a lost connection, and the file is requested again.
            if (m_decoder->Finish() != HTTP_OK)
                return HTTP_ERROR_DISCONNECTED;
            break;
        }
        if (m_bufferPos == m_bufferFill)
            break;
        size_t consumed = 0;
        int32_t const result
            = m_decoder->Feed(m_buffer.data() + m_bufferPos, m_bufferFill - m_bufferPos, consumed, write);
        m_bufferPos += static_cast<uint32_t>(consumed);
        moved += static_cast<uint32_t>(consumed);
        progressed = true;
        if (result != HTTP_OK) {
            m_file.Close();
            if (m_pastSize) {
                std::string const text
                    = "Body runs past the file's size of " + std::to_string(m_rangeStart + m_room) + " bytes";
                return FailFile(text.c_str(), context);
            }
            return result == HTTP_ERROR_FILE_WRITE ? HTTP_ERROR(result, nullptr, context) : result;
        }
        // The writer drops bytes beyond the range, but the decoder still counts them, so an
        // overlong body without a Content-Length shows up here.
        if (m_partialLength != 0 && m_decoder->BodyBytes() > m_partialLength) {
            m_file.Close();
            return HTTP_ERROR(HTTP_ERROR_PARSE, "206 body longer than its Content-Range", context);
        }
        if (moved >= DataBudgetBytes || started.Elapsed() >= DataBudgetMilliseconds)
            break;
    }
    m_bytesReceived = static_cast<uint32_t>(m_decoder->BodyBytes());
    // Bytes per second since the body began: 5000 bytes in 250 ms give 20000. At 0 ms the old
    // value stays, which avoids a division by zero.
    if (uint32_t const elapsed = m_requestClock.Elapsed(); elapsed > 0)
        m_speed = static_cast<int32_t>(std::min<uint64_t>(uint64_t(m_bytesReceived) * 1000 / elapsed, INT32_MAX));
    // Completion is tested before the time-outs, so a file whose last bytes came late still counts
    // as finished.
    if (m_decoder->IsDone()) {
        FinishFile();
        return HTTP_OK;
    }
    // Any progress restarts m_dataClock, so a mere trickle would never time out there; the window
    // check catches it.
    if (TooSlow())
        return TooSlowError(context);
    if (progressed) {
        m_dataClock.Update();
    } else if (m_dataClock.Elapsed() > DataTimeout()) {
        m_file.Close();
        return HTTP_ERROR(HTTP_ERROR_NETWORK_TIMEOUT, nullptr, context);
    } else if (ReceiveIdle()) {
        m_file.Close();
        return HTTP_ERROR(HTTP_ERROR_NETWORK_TIMEOUT, "No byte received within the idle time-out", context);
    }
    return HTTP_OK;
}

void CHTTPClient::FinishFile()
{
    m_file.Close();
    uint32_t const elapsed = m_requestClock.Elapsed();
    // Bytes per millisecond scaled to units of 1024 bytes per second: 2048 bytes in 500 ms give
    // 4.00.
    double const rate = elapsed ? double(m_bytesReceived) / elapsed / 1024.0 * 1000.0 : 0.0;
    LogString("[CHTTPClient::StateGetData] --- File download complete: %.2fKb/s", rate);
    m_current->downloadTime = elapsed;
    m_current->endPosition = m_rangeStart + m_bytesReceived;
    // DropCurrent clears m_current, so the pointer is kept for the note. It stays valid because
    // the request changes its owner, not its address.
    CHTTPFileRequest* const finished = m_current;
    DropCurrent();
    m_notes.push_back(finished);
    m_bytesReceived = 0;
    // Bytes behind the body would be read as the next response.
    m_bodyUnread = m_bufferPos < m_bufferFill;
    m_state = StateFileFinished;
}

// Moves the current request from m_queue to m_processed, which ends its turn; without this
// StepNextFile would pick the same file again. Does nothing when there is no current request.
void CHTTPClient::DropCurrent()
{
    if (!m_current)
        return;
    auto const found = std::find_if(
        m_queue.begin(), m_queue.end(), [this](auto const& request) { return request.get() == m_current; });
    if (found != m_queue.end()) {
        m_processed.push_back(std::move(*found));
        m_queue.erase(found);
    }
    m_current = nullptr;
}

// Keeps the connection for the next file only if the server allows it and the body was read to its
// exact end. After a close, StepNextFile finds the socket unconnected and goes through
// StateConnect.
int32_t CHTTPClient::StepFileFinished()
{
    if (!m_keepAlive || m_bodyUnread)
        m_socket->Close(true);
    m_bodyUnread = false;
    m_bufferPos = 0;
    m_bufferFill = 0;
    m_state = StateNextFile;
    return HTTP_OK;
}
