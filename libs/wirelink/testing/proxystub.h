#pragma once

// A throwaway certificate authority with one server certificate, and a proxy
// of the client's socket kind, for the tests of every library that dials
// through a proxy.

#include "groundwork/testing/scratchfolder.h"
#include "wirelink/packet/proxylocation.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/sslsocket.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// A throwaway authority ("ca.pem") and a server certificate ("server.key",
// "server.pem") for the names of `subjectAltName`, made with the openssl tool.
class ServerCertificate {
public:
    explicit ServerCertificate(std::string const& subjectAltName = "DNS:localhost,IP:127.0.0.1")
    {
        if (std::system("command -v openssl > /dev/null 2>&1") != 0)
            return;
        std::string const key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        auto run = [&](std::string const& command) {
            return std::system(("cd '" + m_folder.Path() + "' && " + command + " > /dev/null 2>&1").c_str()) == 0;
        };
        // Closed before openssl reads it.
        {
            std::ofstream(m_folder / "server.ext") << "subjectAltName=" << subjectAltName << "\n";
        }
        m_ready
            = run("openssl req -x509 " + key + " -keyout ca.key -out ca.pem -days 2 -subj '/CN=comm test authority'")
            && run("openssl req " + key + " -keyout server.key -out server.csr -subj '/CN=localhost'")
            && run("openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 1 -days 2 -extfile "
                   "server.ext -out server.pem");
    }
    ServerCertificate(ServerCertificate const&) = delete;
    ServerCertificate& operator=(ServerCertificate const&) = delete;

    bool Ready() const { return m_ready; }
    std::string operator()(std::string const& file) const { return m_folder / file; }

private:
    ScratchFolder m_folder;
    bool m_ready { false };
};

// A proxy of the client's socket kind: it takes every connection, reads the
// 48-byte record that names the real target, dials it (TLS when the client
// spoke TLS, unless `m_plainOnward`; never compressed) and relays both ways.
// One thread runs Pass between socket waits.
struct ProxyStub {
    struct Closer {
        void operator()(SocketBase* socket) const { SocketBase::Close(socket, true); }
    };
    using Owned = std::unique_ptr<SocketBase, Closer>;

    struct Pipe {
        std::string buffer = std::string(64 * 1024, '\0');
        uint32_t have { 0 };
        uint32_t sent { 0 };
    };

    struct Session {
        Owned inbound;
        Owned outbound;
        ProxyLocation record;
        uint32_t recordBytes { 0 };
        Pipe up;
        Pipe down;
    };

    bool Listen(bool tls, bool compressed, ServerCertificate const& certificate)
    {
        m_tls = tls;
        m_listener.reset(SocketFactory(tls, compressed));
        if (auto* secure = dynamic_cast<SSLSocket*>(m_listener.get())) {
            secure->SetKeyFile(certificate("server.key"));
            secure->SetCertificateFile(certificate("server.pem"));
        }
        return m_listener->Listen(0, true, 5);
    }

    uint16_t Port() const
    {
        uint32_t address = 0;
        uint16_t port = 0;
        return m_listener->GetAddressPort(address, port, true) ? port : 0;
    }

    void Pass()
    {
        SocketBase* accepted = nullptr;
        if (m_listener->Accept(accepted) && accepted) {
            m_sessions.push_back(std::make_unique<Session>());
            m_sessions.back()->inbound.reset(accepted);
        }
        for (auto& session : m_sessions)
            Serve(*session);
    }

    // Moves what `from` has to `to`, one buffer at a time.
    static void Relay(SocketBase& from, SocketBase& to, Pipe& pipe)
    {
        if (pipe.sent == pipe.have) {
            pipe.have = 0;
            pipe.sent = 0;
            from.Recv(pipe.buffer.data(), pipe.have, static_cast<uint32_t>(pipe.buffer.size()));
        }
        if (pipe.sent < pipe.have)
            to.Send(pipe.buffer.data(), pipe.sent, pipe.have);
    }

    bool m_tls { false };
    bool m_plainOnward { false };
    void (*m_trust)(SocketBase*) { nullptr };
    Owned m_listener;
    std::vector<std::unique_ptr<Session>> m_sessions;
    // The target that the latest record named.
    std::string m_host;
    uint16_t m_port { 0 };

private:
    void Serve(Session& session)
    {
        auto const gone = [](SocketBase const& socket) { return !socket.Connected() && !socket.Connecting(); };
        if (gone(*session.inbound))
            return;
        if (session.recordBytes < ProxyLocation::kSize) {
            session.inbound->Recv(session.record.Data(), session.recordBytes, ProxyLocation::kSize);
            if (session.recordBytes == ProxyLocation::kSize && session.record.GetLocation(m_host, m_port)) {
                session.outbound.reset(SocketFactory(m_tls && !m_plainOnward, false));
                if (m_trust)
                    m_trust(session.outbound.get());
                session.outbound->Connect(m_host, m_port);
            }
            return;
        }
        if (!session.outbound || gone(*session.outbound))
            return;
        Relay(*session.inbound, *session.outbound, session.up);
        Relay(*session.outbound, *session.inbound, session.down);
    }
};
