#pragma once

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/node/commnode.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketticker.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
        m_thread = std::thread([this] { Run(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    ~UserProcessDouble()
    {
        m_stop = true;
        m_thread.join();
    }
    UserProcessDouble(UserProcessDouble const&) = delete;
    UserProcessDouble& operator=(UserProcessDouble const&) = delete;

    // 0 when it could not listen.
    [[nodiscard]] uint16_t Port() const { return m_port; }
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
    static bool Accept(CCommRemoteServerBase* server, void* user, int32_t)
    {
        auto* self = static_cast<UserProcessDouble*>(user);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetObjName("accepted");
        client->SetPacketTypes(true, true);
        if (!client->Startup() || !client->SetConnectFromServer(server))
            return false;
        self->m_clients.push_back(std::move(client));
        return true;
    }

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

    void Run()
    {
        ThreadBlockScope block;
        {
            CCommRemoteServer server;
            server.SetPort(0);
            server.SetCallbackFunction(Accept, this, 0);
            if (server.StartListen())
                m_port = static_cast<uint16_t>(server.GetPort());
            CCommNode node(false, "InfoNode");
            node.SetId(m_port);
            node.SetObjName("UserProcessInfoNode");
            bool const ready = node.InitCommNode(CNODE_SERVER);
            {
                std::lock_guard lock(m_mutex);
                m_started = true;
            }
            m_changed.notify_all();
            while (!m_stop) {
                SocketTicker(1);
                server.Handler();
                if (m_drop.exchange(false))
                    m_clients.clear();
                if (ready)
                    Serve(node);
            }
            m_clients.clear();
        }
        xCommClosedown();
    }

    Answer m_answer;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started { false };
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_drop { false };
    std::atomic<uint16_t> m_port { 0 };
    std::vector<std::string> m_requests;
    std::vector<std::string> m_pushes;
    std::vector<std::unique_ptr<CCommRemoteClient>> m_clients;
};
