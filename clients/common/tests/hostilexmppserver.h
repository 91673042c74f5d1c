#pragma once

// A chat server that sends what the test tells it byte for byte, for what
// prosody never sends (a stanza nested sixty thousand levels deep, a body
// that never ends). It listens on 127.0.0.1, speaks the stream in the clear
// up to STARTTLS, then TLS with the test prosody's certificate for
// "localhost" (so the chat's check of the certificate passes), takes any
// PLAIN login, binds the resource and then sends the script's bytes for that
// connection. Connections are served one after another on its own thread.

#include <gnutls/gnutls.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace chattest {

class HostileXmppServer {
public:
    // What one connection gets once the client is bound: `payload`, then,
    // when `endless`, 'x' without end until the client goes away.
    struct Script {
        std::string payload;
        bool endless { false };
    };

    // The test prosody's certificate and key (scripts/services.d/prosody.sh);
    // false and the reason in `why` without them.
    static bool FindCertificate(std::string& certificate, std::string& key, std::string& why)
    {
        char const* const cert = std::getenv("CHAT_PROSODY_CERT");
        char const* const secret = std::getenv("CHAT_PROSODY_KEY");
        if (!cert || !secret) {
            why = "no test certificate: CHAT_PROSODY_CERT and CHAT_PROSODY_KEY come from scripts/services.d/prosody.sh "
                  "(run through scripts/test)";
            return false;
        }
        certificate = cert;
        key = secret;
        return true;
    }

    // `script` is asked with the connection's number, from 1.
    HostileXmppServer(std::string const& certificate, std::string const& key, std::function<Script(int)> script)
        : m_script(std::move(script))
    {
        if (gnutls_certificate_allocate_credentials(&m_credentials) < 0) {
            m_credentials = nullptr;
            return;
        }
        if (gnutls_certificate_set_x509_key_file(m_credentials, certificate.c_str(), key.c_str(), GNUTLS_X509_FMT_PEM)
            < 0)
            return;
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~HostileXmppServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
        if (m_credentials)
            gnutls_certificate_free_credentials(m_credentials);
    }
    HostileXmppServer(HostileXmppServer const&) = delete;
    HostileXmppServer& operator=(HostileXmppServer const&) = delete;

    [[nodiscard]] int Port() const { return m_port; }
    [[nodiscard]] bool Listening() const { return m_thread.joinable(); }
    // Connections that got as far as the script's bytes.
    [[nodiscard]] int Bound() const { return m_bound; }
    // Connections that the client closed after the script's bytes.
    [[nodiscard]] int ClosedByClient() const { return m_closedByClient; }

private:
    // How long one step waits for the client before the connection is dropped.
    static constexpr auto kStepWait = std::chrono::seconds(30);

    struct Connection {
        int fd { -1 };
        gnutls_session_t tls { nullptr };
        std::string input;
    };

    void Run()
    {
        int number = 0;
        while (!m_stop) {
            pollfd poll { m_listener, POLLIN, 0 };
            if (::poll(&poll, 1, 20) <= 0)
                continue;
            Connection connection;
            connection.fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection.fd < 0)
                continue;
            // Short receive waits, so that a step can look at the stop flag.
            timeval slice { 0, 50000 };
            ::setsockopt(connection.fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
            ::setsockopt(connection.fd, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
            Serve(connection, m_script(++number));
            if (connection.tls)
                gnutls_deinit(connection.tls);
            ::close(connection.fd);
        }
    }

    static std::string Header()
    {
        return "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
               "xmlns:stream='http://etherx.jabber.org/streams' id='hostile' from='localhost' version='1.0'>";
    }

    void Serve(Connection& c, Script const& script)
    {
        if (!Await(c, HasStreamHeader)
            || !Send(c,
                Header()
                    + "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
                      "</stream:features>")
            || !Await(c, [](std::string const& in) { return Holds(in, "<starttls", ">"); })
            || !Send(c, "<proceed xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>") || !StartTls(c))
            return;
        std::string id;
        if (!Await(c, HasStreamHeader)
            || !Send(c,
                Header()
                    + "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                      "<mechanism>PLAIN</mechanism></mechanisms></stream:features>")
            || !Await(c, [](std::string const& in) { return Holds(in, "<auth", "</auth>"); })
            || !Send(c, "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>") || !Await(c, HasStreamHeader)
            || !Send(
                c, Header() + "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>")
            || !Await(c, [&id](std::string const& in) { return Holds(in, "<iq", "</iq>") && IqId(in, id); })
            || !Send(c,
                "<iq type='result' id='" + id
                    + "'><bind "
                      "xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>player@localhost/Didiru</jid></bind></iq>"))
            return;
        // gloox logs in once it has the roster; it asks for the delimiter first.
        std::string asked;
        if (!Await(c,
                [&asked](std::string const& in) {
                    asked = in;
                    return Holds(in, "jabber:iq:roster", "</iq>");
                })
            || !Send(c, RosterAnswers(asked)))
            return;
        ++m_bound;
        // A client that closes early makes these sends fail: that is its answer.
        bool open = script.payload.empty() || Send(c, script.payload);
        std::string const block(16384, 'x');
        while (open && script.endless && !m_stop)
            open = Send(c, block);
        if (AwaitEnd(c))
            ++m_closedByClient;
    }

    static bool HasStreamHeader(std::string const& in) { return Holds(in, "<stream:stream", ">"); }

    // Whether `in` holds `first` and behind it `then`.
    static bool Holds(std::string const& in, std::string_view first, std::string_view then)
    {
        size_t const at = in.find(first);
        return at != std::string::npos && in.find(then, at + first.size()) != std::string::npos;
    }

    static bool IqId(std::string const& in, std::string& id)
    {
        size_t const iq = in.find("<iq");
        size_t const at = iq == std::string::npos ? iq : in.find("id=", iq);
        if (at == std::string::npos || at + 4 > in.size())
            return false;
        char const quote = in[at + 3];
        size_t const end = in.find(quote, at + 4);
        if (end == std::string::npos)
            return false;
        id = in.substr(at + 4, end - at - 4);
        return true;
    }

    // An empty roster and delimiter for the roster queries in `in`.
    static std::string RosterAnswers(std::string const& in)
    {
        std::string answers;
        for (size_t at = in.find("<iq"); at != std::string::npos; at = in.find("<iq", at + 3)) {
            size_t const end = in.find("</iq>", at);
            std::string id;
            if (end == std::string::npos || !IqId(in.substr(at, end - at), id))
                break;
            std::string const iq = in.substr(at, end - at);
            if (iq.find("jabber:iq:private") != std::string::npos)
                answers += "<iq type='result' id='" + id
                    + "'><query xmlns='jabber:iq:private'><roster xmlns='roster:delimiter'/></query></iq>";
            else if (iq.find("jabber:iq:roster") != std::string::npos)
                answers += "<iq type='result' id='" + id + "'><query xmlns='jabber:iq:roster'/></iq>";
        }
        return answers;
    }

    bool StartTls(Connection& c)
    {
        // GnuTLS writes to the socket itself; a client that hangs up in the
        // middle of the script must not take the test down with SIGPIPE.
        if (gnutls_init(&c.tls, GNUTLS_SERVER | GNUTLS_NO_SIGNAL) < 0) {
            c.tls = nullptr;
            return false;
        }
        if (gnutls_set_default_priority(c.tls) < 0
            || gnutls_credentials_set(c.tls, GNUTLS_CRD_CERTIFICATE, m_credentials) < 0)
            return false;
        gnutls_transport_set_int(c.tls, c.fd);
        auto const end = std::chrono::steady_clock::now() + kStepWait;
        for (;;) {
            int const result = gnutls_handshake(c.tls);
            if (result >= 0)
                break;
            if (gnutls_error_is_fatal(result) || m_stop || std::chrono::steady_clock::now() > end)
                return false;
        }
        c.input.clear();
        return true;
    }

    // Reads until `done` holds for what came since the last wait; false when
    // the client went away or took too long.
    template<typename Done> bool Await(Connection& c, Done done)
    {
        auto const end = std::chrono::steady_clock::now() + kStepWait;
        while (!done(c.input)) {
            char buffer[16384];
            ssize_t got = 0;
            bool retry = false;
            if (c.tls) {
                got = gnutls_record_recv(c.tls, buffer, sizeof buffer);
                retry = got < 0 && !gnutls_error_is_fatal(static_cast<int>(got));
            } else {
                got = ::recv(c.fd, buffer, sizeof buffer, 0);
                retry = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
            }
            if (got == 0 || (got < 0 && !retry))
                return false;
            if (got > 0)
                c.input.append(buffer, static_cast<size_t>(got));
            if (m_stop || std::chrono::steady_clock::now() > end)
                return false;
        }
        c.input.clear();
        return true;
    }

    // True once the client closed the connection.
    bool AwaitEnd(Connection& c)
    {
        return !Await(c, [](std::string const&) { return false; }) && !m_stop;
    }

    bool Send(Connection& c, std::string const& bytes)
    {
        auto const end = std::chrono::steady_clock::now() + kStepWait;
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t now = 0;
            if (c.tls) {
                now = gnutls_record_send(c.tls, bytes.data() + sent, bytes.size() - sent);
                if (now < 0 && !gnutls_error_is_fatal(static_cast<int>(now)))
                    now = 0;
            } else {
                now = ::send(c.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (now < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                    now = 0;
            }
            if (now < 0 || m_stop || std::chrono::steady_clock::now() > end)
                return false;
            sent += static_cast<size_t>(now);
        }
        return true;
    }

    std::function<Script(int)> m_script;
    gnutls_certificate_credentials_t m_credentials { nullptr };
    int m_listener { -1 };
    int m_port { 0 };
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_bound { 0 };
    std::atomic<int> m_closedByClient { 0 };
    std::thread m_thread;
};

} // namespace chattest
