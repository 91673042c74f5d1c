#pragma once

#include "wirelink/comm/commbaseserver.h"

#include <cstdint>
#include <string>

class CCommRemoteServerBase;

// Called for each accepted connection with the server, the user pointer and
// the user number given with it; true when the connection was taken.
using CommAcceptCallback = bool (*)(CCommRemoteServerBase* server, void* user, int32_t number);

// A listening comm object that hands every accepted connection to its
// owner's callback.
class CCommRemoteServerBase : public CCommBaseServer {
public:
    CCommRemoteServerBase() = default;

    virtual bool StartListen() = 0;
    virtual void Close() = 0;
    [[nodiscard]] virtual bool RemoteServerRunning() const = 0;
    // Accepts pending connections.
    virtual bool Handler() = 0;
    virtual void SetEncryption(bool encrypt, std::string const& privateKeyFile, std::string const& certificateFile) = 0;
    [[nodiscard]] virtual bool GetEncryptionFlag() const = 0;

    void SetPort(int32_t port) { m_port = port; }
    // After StartListen, the port actually bound.
    [[nodiscard]] int32_t GetPort() const { return m_port; }
    void SetCallbackFunction(CommAcceptCallback callback, void* user, int32_t number);
    // The callback's result while listening; false otherwise.
    bool ExecuteCallback();

protected:
    int32_t m_port { 0 };

private:
    static bool RefuseConnection(CCommRemoteServerBase*, void*, int32_t) { return false; }

    CommAcceptCallback m_callback { RefuseConnection };
    void* m_user { nullptr };
    int32_t m_number { 0 };
};
