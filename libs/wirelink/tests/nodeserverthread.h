#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/node/commnode.h"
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

// The server end of node tests over real connections: a thread with a
// listening comm server on a loopback port, a remote client for every
// connection it accepts, and whatever nodes the test makes there. Nodes and
// comm objects belong to their thread, so the test reaches the server side
// only through Call, which runs a function on the server thread between two
// ticker passes and waits for it.
class NodeServerThread {
public:
    NodeServerThread()
    {
        m_thread = std::thread([this] { Run(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    ~NodeServerThread()
    {
        m_stop = true;
        m_thread.join();
    }
    NodeServerThread(NodeServerThread const&) = delete;
    NodeServerThread& operator=(NodeServerThread const&) = delete;

    // 0 when the server could not listen.
    [[nodiscard]] uint16_t Port() const { return m_port; }

    // Runs `function` on the server thread and returns its result.
    template<typename F> auto Call(F function) -> decltype(function())
    {
        using Result = decltype(function());
        if constexpr (std::is_void_v<Result>) {
            Post([&] { function(); });
        } else {
            Result result {};
            Post([&] { result = function(); });
            return result;
        }
    }

    // A node of the server thread, kept until the thread ends (or Destroy).
    CCommNode* MakeNode(char const* name, uint32_t id, CNODETYPES type, bool serialized = false)
    {
        return Call([&] {
            auto node = std::make_unique<CCommNode>(serialized, name);
            node->SetId(id);
            CCommNode* const made = node->InitCommNode(type) ? node.get() : nullptr;
            m_nodes.push_back(std::move(node));
            return made;
        });
    }

    // Called on the server thread after every ticker pass.
    void SetOnPass(std::function<void()> onPass)
    {
        Call([&] { m_onPass = std::move(onPass); });
    }

    // The accepted remote client `index`, or null; for use inside Call.
    CCommRemoteClient* Client(size_t index) { return index < m_clients.size() ? m_clients[index].get() : nullptr; }

private:
    static bool Accept(CCommRemoteServerBase* server, void* user, int32_t)
    {
        auto* self = static_cast<NodeServerThread*>(user);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetObjName("accepted");
        client->SetPacketTypes(false, true);
        if (!client->Startup() || !client->SetConnectFromServer(server))
            return false;
        self->m_clients.push_back(std::move(client));
        return true;
    }

    void Post(std::function<void()> const& task)
    {
        std::unique_lock lock(m_mutex);
        m_task = &task;
        m_changed.wait(lock, [this] { return m_task == nullptr; });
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
                    m_onPass();
                std::lock_guard lock(m_mutex);
                if (m_task) {
                    (*m_task)();
                    m_task = nullptr;
                    m_changed.notify_all();
                }
            }
            m_onPass = nullptr;
            m_nodes.clear();
            m_clients.clear();
        }
        xCommClosedown();
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started { false };
    std::function<void()> const* m_task { nullptr };
    std::atomic<bool> m_stop { false };
    std::atomic<uint16_t> m_port { 0 };
    std::function<void()> m_onPass;
    std::vector<std::unique_ptr<CCommNode>> m_nodes;
    std::vector<std::unique_ptr<CCommRemoteClient>> m_clients;
};

// Runs this thread's ticker until `done` holds or `ms` pass.
inline bool PumpNodesUntil(std::function<bool()> const& done, uint32_t ms = 10000)
{
    Tick const start(true);
    while (!done()) {
        if (start.Elapsed() > ms)
            return false;
        SocketTicker(1);
    }
    return true;
}
