#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A file-download client driven by polling: the owner connects it, queues
// files with RetrieveFile, calls Update repeatedly and collects a note for
// each finished file. Results are the HTTP error codes (httperrorresolver.h)
// unless said otherwise.
class CDownloadClient {
public:
    enum EConnectionType { HTTP = 0 };

    using AppLogCallback = void (*)(char const* text, void* userData);

    CDownloadClient() = default;
    CDownloadClient(CDownloadClient const&) = delete;
    CDownloadClient& operator=(CDownloadClient const&) = delete;
    virtual ~CDownloadClient() = default;

    // A client for the protocol; null (logged) for an unknown one.
    static std::unique_ptr<CDownloadClient> New(EConnectionType type);
    // A client for the URL's scheme ("http://", any case); null otherwise.
    static std::unique_ptr<CDownloadClient> New(std::string const& url);

    virtual int32_t Startup() = 0;
    virtual int32_t Closedown() = 0;
    virtual bool IsDownloadedNote() = 0;
    // Takes the oldest note: 1 with its values, 0 when none waits.
    virtual int32_t GetDownloadedNote(
        uint32_t& downloadTime, int32_t& flag, uint32_t& endPosition, std::string& localName, std::string& remoteName)
        = 0;
    virtual uint16_t DefaultPort() { return 21; }
    // "[scheme://]host[:port]"; without a port, DefaultPort.
    virtual int32_t Connect(std::string const& url);
    virtual int32_t Connect(char const* host, uint16_t port) = 0;
    virtual int32_t Reconnect() = 0;
    virtual int32_t Disconnect() = 0;
    // One step; 1 when it went well, 0 after an error.
    virtual int32_t Update() = 0;
    virtual bool IsDownloading() = 0;
    virtual bool IsWaitingForUserCommands() = 0;
    virtual bool IsUserCommands() = 0;
    virtual int32_t RetrieveFile(std::string const& localName, std::string const& remotePath) = 0;
    virtual int32_t SetNormalMode() = 0;
    virtual int32_t SetPassiveMode() = 0;
    virtual int32_t SetLoginName(char const* name) = 0;
    virtual int32_t SetLoginPassword(char const* password) = 0;
    virtual int32_t SetAppLogCallback(AppLogCallback callback, void* userData) = 0;
    virtual bool GetDownloadHasFileSize() = 0;
    virtual uint32_t GetDownloadFileSize() = 0;
    virtual uint32_t GetDownloadBytesTransfered() = 0;
    virtual int32_t GetDownloadSpeed() = 0;
    virtual std::string GetDownloadLocalFileName() = 0;
    virtual std::string GetDownloadRemoteFileName() = 0;
    virtual char const* GetStateString() = 0;
    virtual void LogDelete();
    virtual void LogEnable();
    virtual void LogDisable();
    // For the next RetrieveFile: the size the local file has once complete
    // (0: not known). A response that announces more is refused and a body
    // that runs past it fails at its first byte beyond; either way the file
    // gets no note, as a missing one.
    virtual void SetDownloadSize(uint32_t size) = 0;
    virtual int32_t SetDownloadStartPosition(uint32_t position) = 0;
    virtual uint32_t GetDownloadStartPosition() = 0;

    // Test hooks of the protocol's stop points; they do nothing.
    virtual void DebugAlwaysStopSite(int32_t) { }
    virtual void DebugMessupKey(int32_t) { }
    virtual void DebugStopConnect(int32_t) { }
    virtual void DebugStopFileConnect(int32_t) { }
    virtual void DebugStopFileSize(int32_t) { }
    virtual void DebugStopLogin(int32_t) { }
    virtual void DebugStopPassword(int32_t) { }
    virtual void DebugStopPort(int32_t) { }
    virtual void DebugStopRecv(int32_t) { }
    virtual void DebugStopFileDownloadTime(int32_t, uint32_t) { }
    virtual void DebugAlwaysStopFileSize(int32_t) { }
    virtual void DebugAlwaysStopNormal(int32_t) { }
    virtual void DebugAlwaysStopPassive(int32_t) { }

    // Milliseconds; -1 (compared unsigned) is no limit.
    void SetTimeouts(int32_t connectTimeout, int32_t dataTimeout);
    // A response that brings no byte for this long fails as a network
    // time-out whatever the data time-out says, so a server that stops
    // sending cannot hold a download for ever. Milliseconds.
    static constexpr uint32_t kDefaultIdleTimeout = 60000;
    void SetIdleTimeout(uint32_t milliseconds) { m_idleTimeout = milliseconds; }
    // A response that brings fewer than `bytes` (header and body) in any
    // whole window of `milliseconds` from its request on fails as a network
    // time-out too, so that a server dribbling a byte now and then cannot
    // hold a download for ever either. 0 for either turns the check off.
    static constexpr uint32_t kDefaultLowSpeedBytes = 1024;
    static constexpr uint32_t kDefaultLowSpeedWindow = 60000;
    void SetLowSpeedLimit(uint32_t bytes, uint32_t milliseconds)
    {
        m_lowSpeedBytes = bytes;
        m_lowSpeedWindow = milliseconds;
    }
    static void LogString(char const* format, ...) __attribute__((format(printf, 1, 2)));

protected:
    int32_t m_connectTimeout { -1 };
    int32_t m_dataTimeout { -1 };
    uint32_t m_idleTimeout { kDefaultIdleTimeout };
    uint32_t m_lowSpeedBytes { kDefaultLowSpeedBytes };
    uint32_t m_lowSpeedWindow { kDefaultLowSpeedWindow };
};
