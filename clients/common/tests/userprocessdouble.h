#pragma once

#include "groundwork/kcbl/kcbl.h"
#include "wirelink/node/commnode.h"
#include "wirelink/testing/loopbackcommserver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The player's user process of the tests: a comm server on a thread of its
// own whose server node "InfoNode" (its id is the port, as the main server
// names it) records every KCBL packet that arrives, as text, and answers it
// with the packets the test's table gives (KCBL texts, sent in order).
class UserProcessDouble {
public:
    using Answer = std::function<std::vector<std::string>(std::string const& request)>;

    explicit UserProcessDouble(Answer answer)
        : m_answer(std::move(answer))
    {
    }
    UserProcessDouble(UserProcessDouble const&) = delete;
    UserProcessDouble& operator=(UserProcessDouble const&) = delete;

    // 0 when it could not listen.
    [[nodiscard]] uint16_t Port() const { return m_server.Port(); }
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Sends a packet of the double's own in its next pass.
    void Push(std::string const& packet)
    {
        std::lock_guard lock(m_mutex);
        m_pushes.push_back(packet);
    }
    // Drops every connection (the user process goes away).
    void DropClients() { m_drop = true; }

private:
    void Serve(CCommNode& node)
    {
        std::vector<std::string> out;
        {
            std::lock_guard lock(m_mutex);
            out.swap(m_pushes);
        }
        while (node.IsDataAvailable(true)) {
            if (!node.RecvKCBLPacket()) {
                node.RecvKCBLFree();
                continue;
            }
            std::string const request = node.recvKCBL.ExportString();
            node.RecvKCBLFree();
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            for (auto& answer : m_answer(request))
                out.push_back(std::move(answer));
        }
        for (auto const& packet : out) {
            CKCBL document;
            if (document.Import(packet.c_str(), -1) && node.SendInit())
                node.SendKCBLPacket(&document, false);
        }
    }

    void Start(uint16_t port)
    {
        m_node = std::make_unique<CCommNode>(false, "InfoNode");
        m_node->SetId(port);
        m_node->SetObjName("UserProcessInfoNode");
        m_ready = m_node->InitCommNode(CNODE_SERVER);
    }

    void Pass(LoopbackCommServer::Clients& clients)
    {
        if (m_drop.exchange(false))
            clients.clear();
        if (m_ready)
            Serve(*m_node);
    }

    Answer m_answer;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_drop { false };
    std::vector<std::string> m_requests;
    std::vector<std::string> m_pushes;
    std::unique_ptr<CCommNode> m_node;
    bool m_ready { false };
    LoopbackCommServer m_server { { true, [this](uint16_t port) { Start(port); }, nullptr,
        [this](LoopbackCommServer::Clients& clients) { Pass(clients); },
        [this](LoopbackCommServer::Clients& clients) {
            // The connections close before the node goes, as the process ends.
            clients.clear();
            m_node.reset();
        } } };
};
