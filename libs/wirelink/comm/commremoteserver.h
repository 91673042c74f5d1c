#pragma once

#include "wirelink/comm/commremoteserverbase.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class SocketBase;

// Listens on a TCP port of all interfaces (or of one address) (optionally with TLS) and hands
// each accepted connection to the accept callback, which normally gives it
// to a new CCommRemoteClient with SetConnectFromServer. A connection the
// callback leaves here is closed.
//
// Calling order: SetObjName, SetPort, SetCallbackFunction, optionally
// SetEncryption, SetReuseAddress, SetClientLocationFromProxy; StartListen;
// Handler once per pass; Close or destruction.
class CCommRemoteServer : public CCommRemoteServerBase {
public:
    CCommRemoteServer();
    ~CCommRemoteServer() override;

    [[nodiscard]] char const* GetClassNameA() const override { return "CCommRemoteServer"; }
    // Listens with a backlog of 50; port 0 takes a free port (GetPort tells which).
    bool StartListen() override;
    void Close() override;
    [[nodiscard]] bool RemoteServerRunning() const override;
    // Accepts up to 20 pending connections.
    bool Handler() override;
    // The key and certificate are PEM files for the TLS listening socket.
    void SetEncryption(bool encrypt, std::string const& privateKeyFile, std::string const& certificateFile) override;
    [[nodiscard]] bool GetEncryptionFlag() const override { return m_encryption; }
    [[nodiscard]] std::string GetPrivateKey() const { return m_privateKeyFile; }
    [[nodiscard]] std::string GetCertificate() const { return m_certificateFile; }
    void SetReuseAddress(bool reuse) { m_reuseAddress = reuse; }
    // The local address to listen on, a dotted IPv4 text; empty (the
    // default) listens on every interface.
    void SetBindAddress(std::string address) { m_bindAddress = std::move(address); }
    [[nodiscard]] std::string const& GetBindAddress() const { return m_bindAddress; }
    // With encryption: a PEM file of the authorities whose client
    // certificates are accepted; a peer without one is refused.
    void SetCAVerifyFile(std::string file) { m_CAVerifyFile = std::move(file); }
    // Accepted connections first send a proxy location record naming the
    // client. Only the proxies listed (dotted IPv4 texts) may; the short
    // form keeps the list, which starts empty (no peer trusted).
    void SetClientLocationFromProxy(bool fromProxy) { m_clientLocationFromProxy = fromProxy; }
    void SetClientLocationFromProxy(bool fromProxy, std::vector<std::string> trustedProxies);
    [[nodiscard]] bool GetClientLocationFromProxy() const { return m_clientLocationFromProxy; }
    [[nodiscard]] std::vector<std::string> const& GetTrustedProxies() const { return m_trustedProxies; }
    // The connection just accepted, during the callback only; the callback
    // takes it by clearing the field.
    SocketBase*& GetConnectedSocket() { return m_accepted; }

private:
    struct SocketCloser {
        void operator()(SocketBase* socket) const;
    };

    std::unique_ptr<SocketBase, SocketCloser> m_listener;
    SocketBase* m_accepted { nullptr };
    bool m_encryption { false };
    std::string m_privateKeyFile;
    std::string m_certificateFile;
    bool m_clientLocationFromProxy { false };
    std::vector<std::string> m_trustedProxies;
    bool m_reuseAddress { false };
    std::string m_bindAddress;
    std::string m_CAVerifyFile;
};
