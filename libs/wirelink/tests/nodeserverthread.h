#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/commnode.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/testing/loopbackcommserver.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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

// The server end of node tests over real connections (LoopbackCommServer,
// node packets only) and whatever nodes the test makes there. Nodes and comm
// objects belong to their thread, so the test reaches the server side only
// through Call, which runs a function on the server thread between two ticker
// passes and waits for it.
class NodeServerThread {
public:
    NodeServerThread() = default;
    NodeServerThread(NodeServerThread const&) = delete;
    NodeServerThread& operator=(NodeServerThread const&) = delete;

    // 0 when the server could not listen.
    [[nodiscard]] uint16_t Port() const { return m_server.Port(); }

    // Connects `client`, a comm object of the test's thread, to the server
    // (node packets only) and pumps until the server has accepted it; false
    // when a step fails.
    [[nodiscard]] bool Connect(CCommRemoteClient& client)
    {
        client.SetPacketTypes(false, true);
        client.SetRemoteLocation("127.0.0.1", Port());
        bool connected = false;
        return client.Startup() && client.Connect()
            && PumpNodesUntil([&] { return !client.ConnectHandler(connected) || connected; }) && connected
            && PumpNodesUntil([&] { return Call([&] { return Client(0) != nullptr; }); });
    }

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
    CCommRemoteClient* Client(size_t index)
    {
        return m_clients && index < m_clients->size() ? (*m_clients)[index].get() : nullptr;
    }

private:
    void Post(std::function<void()> const& task)
    {
        std::unique_lock lock(m_mutex);
        m_task = &task;
        m_changed.wait(lock, [this] { return m_task == nullptr; });
    }

    void Pass(LoopbackCommServer::Clients& clients)
    {
        m_clients = &clients;
        if (m_onPass)
            m_onPass();
        std::lock_guard lock(m_mutex);
        if (m_task) {
            (*m_task)();
            m_task = nullptr;
            m_changed.notify_all();
        }
    }

    void Stop()
    {
        m_onPass = nullptr;
        m_nodes.clear();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> const* m_task { nullptr };
    std::function<void()> m_onPass;
    std::vector<std::unique_ptr<CCommNode>> m_nodes;
    LoopbackCommServer::Clients* m_clients { nullptr };
    LoopbackCommServer m_server { { false, nullptr, nullptr,
        [this](LoopbackCommServer::Clients& clients) { Pass(clients); },
        [this](LoopbackCommServer::Clients&) { Stop(); } } };
};
