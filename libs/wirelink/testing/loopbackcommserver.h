#pragma once

#include "groundwork/testing/hostglobals.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketticker.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The server end of tests over real connections: a thread of its own with a
// comm server listening on a loopback port and a remote client for every
// connection it accepts, looping on the socket ticker until it is destroyed.
// The hooks run on that thread; what they share with the test must be guarded
// by their owner. An owner that the hooks reach declares this member last, so
// that the thread starts after the rest of the owner exists and ends before
// any of it goes.
class LoopbackCommServer {
public:
    using Clients = std::vector<std::unique_ptr<CCommRemoteClient>>;

    struct Hooks {
        // Whether accepted connections take raw packets besides node packets.
        bool rawPackets { true };
        // Once the server listens (port 0 when it could not), before the
        // constructor returns.
        std::function<void(uint16_t port)> start;
        // For each accepted connection, before it joins the clients.
        std::function<void(CCommRemoteClient& client)> accept;
        // After every ticker pass.
        std::function<void(Clients& clients)> pass;
        // When the loop ends, before the remaining clients close.
        std::function<void(Clients& clients)> stop;
    };

    explicit LoopbackCommServer(Hooks hooks)
        : m_hooks(std::move(hooks))
        , m_thread([this] { Run(); })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    ~LoopbackCommServer()
    {
        m_stop = true;
        m_thread.join();
    }
    LoopbackCommServer(LoopbackCommServer const&) = delete;
    LoopbackCommServer& operator=(LoopbackCommServer const&) = delete;

    // 0 when the server could not listen.
    [[nodiscard]] uint16_t Port() const { return m_port; }
    [[nodiscard]] int Accepted() const { return m_accepted; }

private:
    static bool Accept(CCommRemoteServerBase* server, void* user, int32_t)
    {
        auto* self = static_cast<LoopbackCommServer*>(user);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetObjName("accepted");
        client->SetPacketTypes(self->m_hooks.rawPackets, true);
        if (!client->Startup() || !client->SetConnectFromServer(server))
            return false;
        ++self->m_accepted;
        if (self->m_hooks.accept)
            self->m_hooks.accept(*client);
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
            if (m_hooks.start)
                m_hooks.start(m_port);
            {
                std::lock_guard lock(m_mutex);
                m_started = true;
            }
            m_changed.notify_all();
            while (!m_stop) {
                SocketTicker(1);
                server.Handler();
                if (m_hooks.pass)
                    m_hooks.pass(m_clients);
            }
            if (m_hooks.stop)
                m_hooks.stop(m_clients);
            m_clients.clear();
        }
        xCommClosedown();
    }

    Hooks m_hooks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started { false };
    std::atomic<bool> m_stop { false };
    std::atomic<uint16_t> m_port { 0 };
    std::atomic<int> m_accepted { 0 };
    Clients m_clients;
    // Last: the thread starts in the initialiser list and uses every member
    // above.
    std::thread m_thread;
};
