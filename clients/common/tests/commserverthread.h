#pragma once

#include "groundwork/testing/hostglobals.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/testing/loopbackcommserver.h"
#include "wirelink/testing/proxystub.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A cluster server of the tests (main server, user process or user handler):
// a LoopbackCommServer that takes raw and node packets from every connection
// it accepts. `onAccept` runs for each new connection and `onPass` after
// every pass, both on the server's thread; whatever they record must be
// guarded by the test.
class CommServerThread {
public:
    using OnAccept = std::function<void(CCommRemoteClient& client)>;
    using OnPass = std::function<void(LoopbackCommServer::Clients& clients)>;

    explicit CommServerThread(OnAccept onAccept, OnPass onPass = nullptr)
        : m_server({ true, nullptr, std::move(onAccept), std::move(onPass), nullptr })
    {
    }

    // 0 when the server could not listen.
    [[nodiscard]] uint16_t Port() const { return m_server.Port(); }
    [[nodiscard]] int Accepted() const { return m_server.Accepted(); }

private:
    LoopbackCommServer m_server;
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
