#pragma once

#include "wirelink/comm/commbase.h"

#include <cstdint>
#include <string>

class CCommRemoteServerBase;

// A comm object that carries node packets over a connection: while
// connected it sits in its thread's remote-client set, where routing and
// the socket ticker find it.
class CCommRemoteClientBase : public CCommBase {
public:
    CCommRemoteClientBase() = default;
    // Leaves the remote-client set and unregisters the thread's nodes.
    ~CCommRemoteClientBase() override;

    [[nodiscard]] bool IsPrivate() const override { return true; }
    [[nodiscard]] char const* GetClassNameA() const override { return "CCommRemoteClientBase"; }
    virtual bool Startup() = 0;
    virtual bool Closedown() = 0;
    virtual bool Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool ConnectHandler(bool& connected) = 0;
    virtual bool SetConnectFromServer(CCommRemoteServerBase* server) = 0;
    [[nodiscard]] virtual bool IsFlushed() const = 0;
    virtual void SetEncryption(bool encrypt) = 0;

    // Joins the thread's remote-client set, registers the thread's nodes
    // with this object and announces the nodes the other remote clients know.
    bool RegisterRemoteClient();
    void UnRegisterRemoteClient();
    bool RemoteClientList_Add(CCommRemoteClientBase* client);
    void RemoteClientList_Remove(CCommRemoteClientBase* client);
    // Has every other remote client of the thread announce its peer's nodes
    // through `target`.
    bool SendOtherSideNodesToComm(CCommBase* target);

    // The server to dial; a null host clears it.
    void SetRemoteLocation(char const* host, int32_t port);
    [[nodiscard]] char const* GetRemoteLocation() const { return m_remoteLocation.c_str(); }
    [[nodiscard]] int32_t GetRemotePortSetting() const { return m_remotePort; }

protected:
    std::string m_remoteLocation;
    int32_t m_remotePort { 0 };
};
