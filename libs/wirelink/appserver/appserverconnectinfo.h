#pragma once

#include <cstdint>
#include <list>
#include <string>

// Expands a host or proxy text into single entries and appends them to
// `list`. Entries are separated by ":"; an entry whose last address part is
// written "first..last" (10.1.2.5..7) stands for every address of that range.
// Both range numbers must lie within 0-255: an entry outside is refused with a
// log line and left out, so a mistyped range cannot expand into billions of
// entries. A first number above the last gives nothing.
void MakeIpList(char const* text, std::list<std::string>& list);

// The settings of one group of application servers: host and proxy lists,
// ports, time-outs (milliseconds), retries and the switches of the HTTP
// framing. Each connection attempt picks one host and one proxy at random
// from the expanded lists, which spreads the players over a cluster and
// retries another server after a failure.
class AppServerConnectInfo {
public:
    AppServerConnectInfo() = default;
    // A copy picks its own current host and proxy.
    AppServerConnectInfo(AppServerConnectInfo const& other);
    AppServerConnectInfo& operator=(AppServerConnectInfo const& other);
    virtual ~AppServerConnectInfo();

    // Drops every text; true.
    bool Exit();
    // Exit, then host and port.
    bool Init(char const* host, uint32_t port);

    // False for a text without content or without a single entry; the old
    // host is gone either way.
    bool SetHost(char const* host);
    // Picks the current host anew; called before every connection attempt.
    void CreateNewHost();
    // An empty text (or one without entries) switches the proxy off and gives
    // false; `compress` is taken only on success.
    bool SetProxyHost(char const* host, bool compress);
    void CreateNewProxyHost();
    bool SetDBChunkName(char const* name);

    // Null when unset.
    char const* GetHost() const { return Text(m_host); }
    char const* GetCurrentHost() const { return Text(m_currentHost); }
    char const* GetProxyHost() const { return Text(m_proxyHost); }
    char const* GetCurrentProxyHost() const { return Text(m_currentProxyHost); }
    char const* GetDBChunkName() const { return Text(m_dbChunkName); }
    bool GetCompressProxy() const { return m_compressProxy; }

    uint32_t GetPort() const { return m_port; }
    void SetPort(uint32_t port) { m_port = port; }
    uint32_t GetProxyPort() const { return m_proxyPort; }
    void SetProxyPort(uint32_t port) { m_proxyPort = port; }
    uint32_t GetConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(uint32_t ms) { m_connectTimeout = ms; }
    uint32_t GetSendTimeout() const { return m_sendTimeout; }
    void SetSendTimeout(uint32_t ms) { m_sendTimeout = ms; }
    uint32_t GetReceiveTimeout() const { return m_receiveTimeout; }
    void SetReceiveTimeout(uint32_t ms) { m_receiveTimeout = ms; }
    uint32_t GetReceiveQueueMaxAge() const { return m_receiveQueueMaxAge; }
    void SetReceiveQueueMaxAge(uint32_t ms) { m_receiveQueueMaxAge = ms; }
    uint32_t GetRetries() const { return m_retries; }
    void SetRetries(uint32_t retries) { m_retries = retries; }
    bool GetSendHTTP() const { return m_sendHTTP; }
    void SetSendHTTP(bool on) { m_sendHTTP = on; }
    bool GetHTTPKeepAlive() const { return m_httpKeepAlive; }
    void SetHTTPKeepAlive(bool on) { m_httpKeepAlive = on; }
    bool GetSSL() const { return m_ssl; }
    void SetSSL(bool on) { m_ssl = on; }
    bool GetPermConn() const { return m_permConn; }
    void SetPermConn(bool on) { m_permConn = on; }
    bool GetCompress() const { return m_compress; }
    void SetCompress(bool on) { m_compress = on; }
    bool GetRuntimeInfo() const { return m_runtimeInfo; }
    void SetRuntimeInfo(bool on) { m_runtimeInfo = on; }

    void StateDump() const;

private:
    static char const* Text(std::string const& text) { return text.empty() ? nullptr : text.c_str(); }
    // One entry of the expanded text at random; false when it has none.
    static bool PickEntry(std::string const& text, std::string& picked);

    std::string m_host;
    std::string m_currentHost;
    uint32_t m_port { 0 };
    std::string m_proxyHost;
    std::string m_currentProxyHost;
    bool m_compressProxy { false };
    uint32_t m_proxyPort { 0 };
    std::string m_dbChunkName;
    uint32_t m_connectTimeout { 30000 };
    uint32_t m_sendTimeout { 30000 };
    uint32_t m_receiveTimeout { 30000 };
    uint32_t m_receiveQueueMaxAge { 5000 };
    uint32_t m_retries { 3 };
    bool m_sendHTTP { false };
    bool m_httpKeepAlive { true };
    bool m_ssl { false };
    bool m_permConn { true };
    bool m_compress { false };
    bool m_runtimeInfo { false };
};
