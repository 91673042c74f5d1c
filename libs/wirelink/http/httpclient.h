#pragma once

#include "wirelink/http/downloadclient.h"
#include "wirelink/http/downloadtarget.h"
#include "wirelink/http/httpbodydecoder.h"

#include "groundwork/core/tick.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CHTTPHeaderReader;
class CHTTPResponse;
class SocketBase;

// One queued file of a CHTTPClient.
struct CHTTPFileRequest {
    CHTTPFileRequest(std::string const& remote, std::string const& local, uint32_t start, uint32_t wantedSize);
    virtual ~CHTTPFileRequest() = default;

    std::string remotePath;
    std::string localName;
    // Bytes of the local file after the download.
    uint32_t endPosition { 0 };
    // Milliseconds from the request to the last byte.
    uint32_t downloadTime { 0 };
    uint32_t startPosition { 0 };
    // The local file's size once complete; 0 when not known.
    uint32_t size { 0 };
};

// An HTTP/1.1 download client over one non-blocking TCP socket. Each queued
// file is requested with GET (from a byte offset with a Range header, with
// Basic credentials when both are set), its body written to the local file,
// and the connection kept between files while the server allows it. A lost
// connection or a time-out reconnects (at most ReconnectBudget times per
// connection) and sends the interrupted request again. The local file is
// never opened through a link (CDownloadTarget), never grows past the size
// given for it, and a response slower than the low-speed limit times out.
//
// Update does a bounded amount of work per call (see DataBudget): it runs
// the steps that can go on at once, several files when they are small, and
// waits on its own socket for what is left of the time budget when a step
// waits for the server. Between calls the owner runs the thread's socket
// ticker as for any other socket.
class CHTTPClient : public CDownloadClient {
public:
    enum State : int32_t {
        StateInvalid = 0,
        StateNotConnected = 1,
        StateConnect = 3,
        StateConnecting = 4,
        StateIdle = 5,
        StateNextFile = 6,
        StateReconnect = 7,
        StateSendRequest = 8,
        StateGetHeader = 9,
        StateGetData = 10,
        StateFileFinished = 11,
        StateUnauthorized = 12,
    };

    static constexpr int32_t ReconnectBudget = 3;
    // What one Update may move through a fast socket before it returns.
    static constexpr uint32_t DataBudgetBytes = 4 * 1024 * 1024;
    static constexpr uint32_t DataBudgetMilliseconds = 2;
    static constexpr uint32_t ReceiveBufferSize = 64 * 1024;
    // Bounds the steps of one Update when the clock does not move.
    static constexpr int32_t MaxStepsPerUpdate = 256;

    CHTTPClient();
    // Over a socket of the caller's choice (an unconnected one).
    explicit CHTTPClient(std::unique_ptr<SocketBase> socket);
    ~CHTTPClient() override;

    int32_t Startup() override;
    int32_t Closedown() override;
    bool IsDownloadedNote() override { return !m_notes.empty(); }
    int32_t GetDownloadedNote(uint32_t& downloadTime, int32_t& flag, uint32_t& endPosition, std::string& localName,
        std::string& remoteName) override;
    uint16_t DefaultPort() override { return 80; }
    using CDownloadClient::Connect;
    // Stores the target; Update connects. 0 for a null host, -3 for a host
    // holding CR, LF or NUL, else 1.
    int32_t Connect(char const* host, uint16_t port) override;
    int32_t Reconnect() override;
    int32_t Disconnect() override;
    int32_t Update() override;
    bool IsDownloading() override;
    bool IsWaitingForUserCommands() override;
    bool IsUserCommands() override;
    // Queues a file with the pending start position and size. -3 for an empty
    // name, a remote path or credentials holding CR, LF or NUL; else 0.
    int32_t RetrieveFile(std::string const& localName, std::string const& remotePath) override;
    int32_t SetNormalMode() override { return 1; }
    int32_t SetPassiveMode() override { return 1; }
    int32_t SetLoginName(char const* name) override;
    int32_t SetLoginPassword(char const* password) override;
    int32_t SetAppLogCallback(AppLogCallback callback, void* userData) override;
    bool GetDownloadHasFileSize() override;
    uint32_t GetDownloadFileSize() override;
    uint32_t GetDownloadBytesTransfered() override { return m_bytesReceived; }
    int32_t GetDownloadSpeed() override { return m_speed; }
    std::string GetDownloadLocalFileName() override;
    std::string GetDownloadRemoteFileName() override;
    char const* GetStateString() override { return nullptr; }
    void SetDownloadSize(uint32_t size) override { m_nextSize = size; }
    int32_t SetDownloadStartPosition(uint32_t position) override;
    uint32_t GetDownloadStartPosition() override { return m_nextStart; }

    int32_t GetState() const { return m_state; }
    // Formats and hands the text to the application log callback, if any.
    void LogApp(char const* format, ...) __attribute__((format(printf, 2, 3)));

private:
    // One step of the state machine; `recovered` tells that a lost
    // connection or a time-out was turned into a reconnect.
    int32_t Step(bool& recovered);
    int32_t StepConnect();
    int32_t StepConnecting();
    int32_t StepNextFile();
    int32_t StepSendRequest();
    int32_t StepGetHeader();
    int32_t StepGetData();
    int32_t StepFileFinished();
    void BuildRequest();
    void InitGetHeader();
    int32_t InitGetData();
    // Drops the current file without a note (as a 404) after logging
    // `reason`, and closes the connection, whose body stays unread.
    int32_t FailFile(char const* reason, char const* context);
    // Whether the response brought fewer bytes than the low-speed limit in
    // the window now ended; else the next window starts.
    bool TooSlow();
    int32_t TooSlowError(char const* context);
    void FinishFile();
    void DropCurrent();
    // Refills the receive buffer when it is empty: 0, or -5 when the read
    // failed or the server closed before `closed` could be told.
    int32_t Fill(bool& closed);
    uint32_t DataTimeout() const { return static_cast<uint32_t>(m_dataTimeout); }
    uint32_t ConnectTimeout() const { return static_cast<uint32_t>(m_connectTimeout); }
    // No byte of the response for longer than the idle time-out.
    bool ReceiveIdle() const { return m_receiveClock.Elapsed() > m_idleTimeout; }

    std::unique_ptr<SocketBase> m_socket;
    std::unique_ptr<CHTTPResponse> m_response;
    std::unique_ptr<CHTTPHeaderReader> m_headerReader;
    std::optional<CHTTPBodyDecoder> m_decoder;
    int32_t m_state { StateInvalid };
    std::string m_host;
    uint16_t m_port { 0 };
    std::string m_loginName;
    std::string m_password;
    // The front of m_queue while it is being fetched; null otherwise.
    CHTTPFileRequest* m_current { nullptr };
    std::string m_request;
    uint32_t m_sent { 0 };
    Tick m_requestClock { true };
    Tick m_dataClock { true };
    // Restarted by every byte received and when a response is awaited.
    Tick m_receiveClock { true };
    uint32_t m_bytesReceived { 0 };
    int32_t m_speed { 0 };
    uint32_t m_rangeStart { 0 };
    // The length a 206's Content-Range names; 0 for a whole body.
    uint64_t m_partialLength { 0 };
    uint64_t m_partialWritten { 0 };
    CDownloadTarget m_file;
    // What the local file may take from m_rangeStart on; 0: no limit.
    uint64_t m_room { 0 };
    uint64_t m_written { 0 };
    // The body ran past the file's size.
    bool m_pastSize { false };
    // The low-speed window: restarted when the request is sent and at the
    // end of every window the response kept up in.
    Tick m_windowClock { true };
    uint64_t m_windowBytes { 0 };
    std::vector<char> m_buffer;
    uint32_t m_bufferPos { 0 };
    uint32_t m_bufferFill { 0 };
    bool m_keepAlive { true };
    // The last response's body was not read, so the connection cannot carry
    // another request.
    bool m_bodyUnread { false };
    bool m_reconnecting { false };
    int32_t m_reconnectCount { 0 };
    std::deque<std::unique_ptr<CHTTPFileRequest>> m_queue;
    // Finished files not yet taken; they point into m_processed.
    std::deque<CHTTPFileRequest*> m_notes;
    std::vector<std::unique_ptr<CHTTPFileRequest>> m_processed;
    uint32_t m_nextStart { 0 };
    uint32_t m_nextSize { 0 };
    AppLogCallback m_appLog { nullptr };
    void* m_appLogData { nullptr };
};
