#pragma once

#include "groundwork/kcbl/kcbl.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/node/commnode.h"
#include "wirelink/socket/sslsocket.h"
#include "wirelink/tests/commthread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A user process as a listening server table meets it: a comm client on a
// thread of its own that sends the raw "ClientID" and "RequestInvite",
// answers nothing to "Ping", and carries the client nodes of one player's
// table (their packets travel over the client's connection).
class UserProcess {
public:
    static constexpr char const* kNodeNames[] = { "Roulette:playerNode_12", "Roulette_12", "Roulette:slotStatusNode_12",
        "Roulette:slotAllocNode_12", "Roulette:jackpotUpdateNode_12", "Roulette:playerhistoryRequestNode_12" };

    // PEM files of a process that speaks TLS: the authority it trusts for
    // the table, and its own key and certificate (none when empty).
    struct Tls {
        std::string caFile;
        std::string keyFile;
        std::string certificateFile;
    };

    // Connects to the table's port; Connected() tells whether it worked.
    explicit UserProcess(uint16_t port, char const* host = "127.0.0.1", Tls const* tls = nullptr)
    {
        m_client = m_thread.Make<CCommRemoteClient>();
        m_connected = m_thread.Call([&] {
            m_client->SetPacketTypes(true, true);
            m_client->SetRemoteLocation(host, port);
            m_client->SetEncryption(tls != nullptr);
            if (!m_client->Startup() || !m_client->Connect())
                return false;
            // The TLS connection is made when the connect completes, so the
            // socket still takes its files here.
            if (auto* socket = dynamic_cast<SSLSocket*>(m_client->GetSocket()); socket && tls) {
                socket->SetCAVerifyFile(tls->caFile);
                socket->SetKeyFile(tls->keyFile);
                socket->SetCertificateFile(tls->certificateFile);
            }
            return true;
        });
        m_connected = m_connected && m_thread.WaitFor([&] {
            bool connected = false;
            return !m_client->ConnectHandler(connected) || connected || !m_client->IsConnected();
        }) && m_thread.Call([&] { return m_client->IsConnected(); });
    }

    [[nodiscard]] bool Connected()
    {
        return m_thread.Call([&] { return m_client->IsConnected(); });
    }

    // Index of the node that takes a reconnect burst (MakeNodes with a user).
    static constexpr int kReconnectNode = 6;

    // Makes the six client nodes; they reach the table over this connection.
    // With `returning`, a seventh table node of his id takes the table's
    // reconnect burst.
    void MakeNodes(uint32_t returning = 0)
    {
        auto make = [&](char const* name, uint32_t id) {
            m_nodes.push_back(m_thread.Call([&] {
                auto* node = new CCommNode(false, name);
                node->SetId(id);
                node->InitCommNode(CNODE_CLIENT);
                m_owned.emplace_back(node);
                return node;
            }));
        };
        for (char const* name : kNodeNames)
            make(name, 0);
        if (returning != 0)
            make(kNodeNames[1], returning);
    }
    // Whether the table's end of every node is known here.
    bool KnowsTableNodes()
    {
        return m_thread.Call([&] {
            for (char const* name : kNodeNames) {
                if (!m_client->OtherSideNodes_Get(name))
                    return false;
            }
            return true;
        });
    }

    // Sends `text` and its zero byte as one raw packet.
    void Raw(std::string const& text)
    {
        m_thread.Call([&] { m_client->SendRawData(text.c_str(), static_cast<uint32_t>(text.size() + 1), true, true); });
    }
    // Sends one item written by `build` as raw KCBL text.
    void RawItem(std::function<void(CKCBL&)> const& build)
    {
        CKCBL message;
        build(message);
        Raw(message.ExportString());
    }
    void Identify(uint32_t user, char const* name, uint32_t timeOut)
    {
        RawItem([&](CKCBL& kcbl) {
            kcbl.NewItem("ClientID", KULONG, user, KSTRING, name, KULONG, 1u, KULONG, 2u, KULONG, timeOut, KEND);
        });
    }
    void RequestInvite(uint32_t user, char const* name, char const* reason)
    {
        RawItem(
            [&](CKCBL& kcbl) { kcbl.NewItem("RequestInvite", KULONG, user, KSTRING, name, KSTRING, reason, KEND); });
    }

    // The raw texts received since the last call.
    std::vector<std::string> RawReceived()
    {
        return m_thread.Call([&] {
            std::vector<std::string> texts;
            char* data = nullptr;
            uint32_t length = 0;
            while (m_client->RecvRawData(data, length)) {
                texts.emplace_back(data, strnlen(data, length));
                delete[] data;
                data = nullptr;
            }
            return texts;
        });
    }

    // Sends on client node `index` what `build` writes.
    void Send(int index, std::function<void(CKCBL&)> const& build)
    {
        m_thread.Call([&] {
            CCommNode& node = *m_nodes[static_cast<size_t>(index)];
            node.SendInit();
            build(node.sendKCBL);
            node.SendKCBLPacket(false);
        });
    }
    // The session of client node `index`: 0 until the node has taken a packet
    // of the table's, which carries it.
    uint32_t SessionIndex(int index)
    {
        return m_thread.Call([&] { return m_nodes[static_cast<size_t>(index)]->GetSessionIndex(); });
    }
    // The messages client node `index` took since the last call, as KCBL text.
    std::vector<std::string> Received(int index)
    {
        return m_thread.Call([&] {
            std::vector<std::string> texts;
            CCommNode& node = *m_nodes[static_cast<size_t>(index)];
            while (node.IsDataAvailable(true) && node.RecvKCBLPacket()) {
                texts.push_back(node.recvKCBL.ExportString());
                node.RecvKCBLFree();
            }
            return texts;
        });
    }

    ~UserProcess()
    {
        m_thread.Call([&] { m_owned.clear(); });
    }
    UserProcess(UserProcess const&) = delete;
    UserProcess& operator=(UserProcess const&) = delete;

    void Disconnect()
    {
        m_thread.Call([&] { m_client->Disconnect(); });
    }

private:
    CommThread m_thread;
    CCommRemoteClient* m_client { nullptr };
    bool m_connected { false };
    std::vector<CCommNode*> m_nodes;
    std::vector<std::unique_ptr<CCommNode>> m_owned;
};
