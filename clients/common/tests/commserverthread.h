#pragma once

#include "groundwork/testing/hostglobals.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/node/commnode.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/testing/proxystub.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

// A cluster server of the tests (main server, user process or user handler):
// a thread of its own with a listening comm server on loopback that takes
// raw and node packets from every connection it accepts. `onAccept` runs for
// each new connection and `onPass` after every pass, both on that thread;
// whatever they record must be guarded by the test.
class CommServerThread {
public:
    using OnAccept = std::function<void(CCommRemoteClient& client)>;
    using OnPass = std::function<void(std::vector<std::unique_ptr<CCommRemoteClient>>& clients)>;

    explicit CommServerThread(OnAccept onAccept, OnPass onPass = nullptr)
        : m_onAccept(std::move(onAccept))
        , m_onPass(std::move(onPass))
    {
        m_thread = std::thread([this] { Run(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    ~CommServerThread()
    {
        m_stop = true;
        m_thread.join();
    }
    CommServerThread(CommServerThread const&) = delete;
    CommServerThread& operator=(CommServerThread const&) = delete;

    // 0 when the server could not listen.
    [[nodiscard]] uint16_t Port() const { return m_port; }
    [[nodiscard]] int Accepted() const { return m_accepted; }

private:
    static bool Accept(CCommRemoteServerBase* server, void* user, int32_t)
    {
        auto* self = static_cast<CommServerThread*>(user);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetObjName("accepted");
        client->SetPacketTypes(true, true);
        if (!client->Startup() || !client->SetConnectFromServer(server))
            return false;
        ++self->m_accepted;
        if (self->m_onAccept)
            self->m_onAccept(*client);
        self->m_clients.push_back(std::move(client));
        return true;
    }

    void Run()
    {
        ThreadBlockScope block;
        {
            CCommRemoteServer server;
            server.SetPort(0);
            server.SetCallbackFunction(Accept, this, 0);
            if (server.StartListen())
                m_port = static_cast<uint16_t>(server.GetPort());
            {
                std::lock_guard lock(m_mutex);
                m_started = true;
            }
            m_changed.notify_all();
            while (!m_stop) {
                SocketTicker(1);
                server.Handler();
                if (m_onPass)
                    m_onPass(m_clients);
            }
            m_clients.clear();
        }
        xCommClosedown();
    }

    OnAccept m_onAccept;
    OnPass m_onPass;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started { false };
    std::atomic<bool> m_stop { false };
    std::atomic<uint16_t> m_port { 0 };
    std::atomic<int> m_accepted { 0 };
    std::vector<std::unique_ptr<CCommRemoteClient>> m_clients;
};

// The proxy stub on a thread of its own, listening with TLS on every
// loopback address and going on to the targets in plain.
class SecureProxyThread {
public:
    explicit SecureProxyThread(ServerCertificate const& certificate)
        : m_thread([this, &certificate] { Run(certificate); })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    ~SecureProxyThread()
    {
        m_stop = true;
        m_thread.join();
    }
    SecureProxyThread(SecureProxyThread const&) = delete;
    SecureProxyThread& operator=(SecureProxyThread const&) = delete;

    // 0 when the stub could not listen.
    [[nodiscard]] uint16_t Port() const { return m_port; }
    // The targets the clients' location records named, in order.
    std::vector<std::string> Targets() const
    {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }

private:
    void Run(ServerCertificate const& certificate)
    {
        ThreadBlockScope block;
        {
            ProxyStub stub;
            stub.m_plainOnward = true;
            if (stub.Listen(true, false, certificate))
                m_port = stub.Port();
            {
                std::lock_guard lock(m_mutex);
                m_started = true;
            }
            m_changed.notify_all();
            size_t seen = 0;
            while (!m_stop && m_port != 0) {
                SocketTicker(1);
                stub.Pass();
                for (; seen < stub.m_sessions.size() && stub.m_sessions[seen]->outbound; ++seen) {
                    std::lock_guard lock(m_mutex);
                    m_targets.push_back(stub.m_host + ":" + std::to_string(stub.m_port));
                }
            }
        }
        xCommClosedown();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started { false };
    std::atomic<bool> m_stop { false };
    std::atomic<uint16_t> m_port { 0 };
    std::vector<std::string> m_targets;
    // Last: the thread starts in the constructor's initialiser list and uses
    // every member above, so they must exist before it does.
    std::thread m_thread;
};
