#pragma once

// Helpers of the chat tests: where the test prosody runs, staff accounts as
// plain gloox clients on threads of their own, a loopback relay that stands
// for the server going away and coming back, a scripted player session and
// a main loop on a fake clock.

#include "common/chat/chatsession.h"
#include "common/chat/tokenclient.h"
#include "groundwork/core/tick.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/testing/hostglobals.h"
#include "timer/alarm/timer.h"

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/eventhandler.h>
#include <gloox/loghandler.h>
#include <gloox/message.h>
#include <gloox/messagehandler.h>
#include <gloox/subscription.h>
#include <gloox/subscriptionhandler.h>
#include <gloox/tlsdefault.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace chattest {

// Generous: the tests must not fail on a loaded machine, and a wait that
// succeeds returns at once.
inline constexpr auto kWait = std::chrono::seconds(30);

// The test prosody of scripts/services.d/prosody.sh.
struct Prosody {
    int port { 0 };
    std::string ca;
    std::string staffPassword;

    // False (and the reason in `why`) when the service script did not start it.
    static bool Find(Prosody& out, std::string& why)
    {
        char const* port = std::getenv("CHAT_PROSODY_PORT");
        char const* ca = std::getenv("CHAT_PROSODY_CA");
        char const* staff = std::getenv("CHAT_PROSODY_STAFF_PASSWORD");
        if (!port || !ca || !staff) {
            why = "no test prosody: CHAT_PROSODY_PORT, CHAT_PROSODY_CA and CHAT_PROSODY_STAFF_PASSWORD come from "
                  "scripts/services.d/prosody.sh (run through scripts/test)";
            return false;
        }
        out.port = std::atoi(port);
        out.ca = ca;
        out.staffPassword = staff;
        return true;
    }
};

// `text` `count` times over.
inline std::string Times(std::string const& text, size_t count)
{
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// A name no other test process uses at the same time.
inline std::string Unique(std::string const& stem)
{
    static std::atomic<int> counter { 0 };
    return stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// A staff account (cashier, support, stranger) on the test prosody, logged in
// with the staff password by plain gloox, receiving on a thread of its own.
class StaffClient : public gloox::ConnectionListener,
                    public gloox::MessageHandler,
                    public gloox::SubscriptionHandler,
                    public gloox::EventHandler {
public:
    StaffClient(Prosody const& prosody, std::string const& name, std::string const& domain = "localhost")
        : m_client(gloox::JID(name + "@" + domain + "/desk"), prosody.staffPassword, prosody.port)
    {
        m_client.setServer("localhost");
        // gloox's GnuTLS side ignores ClientBase::setCACerts; the TLS object
        // takes the file itself.
        auto* tls = new gloox::TLSDefault(&m_client, "localhost");
        tls->init();
        tls->setCACerts({ prosody.ca });
        m_client.setEncryptionImpl(tls);
        m_client.setTls(gloox::TLSRequired);
        m_client.disableRoster();
        m_client.registerConnectionListener(this);
        m_client.registerMessageHandler(this);
        m_client.registerSubscriptionHandler(this);
        m_thread = std::thread([this] {
            if (m_client.connect(false)) {
                gloox::ConnectionError error = gloox::ConnNoError;
                while (error == gloox::ConnNoError && !m_stop)
                    error = m_client.recv(50000);
                if (error == gloox::ConnNoError)
                    m_client.disconnect();
            }
            Note([this] { m_ended = true; });
        });
    }
    ~StaffClient() override
    {
        m_stop = true;
        m_thread.join();
    }

    // True once logged in (false when the login ended otherwise).
    bool WaitOnline() { return Wait([this] { return m_online || m_ended; }) && m_online; }
    gloox::JID Jid() { return m_client.jid(); }

    void Say(gloox::JID const& to, std::string const& body, gloox::Message::MessageType type = gloox::Message::Chat)
    {
        m_client.send(gloox::Message(type, to, body));
    }
    void AskSubscription(gloox::JID const& to) { m_client.send(gloox::Subscription(gloox::Subscription::Subscribe, to)); }
    // Pings `to` and waits for its answer: everything `to` sent us before
    // the answer has arrived by then.
    bool PingAndWait(gloox::JID const& to)
    {
        int before = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            before = m_pongs;
        }
        m_client.xmppPing(to, this);
        return Wait([this, before] { return m_pongs > before; });
    }
    // The bodies received so far from `from` (bare address).
    std::vector<std::string> Bodies(gloox::JID const& from)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return BodiesLocked(from);
    }
    std::vector<std::string> Subscriptions()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_subscriptions;
    }

    void onConnect() override { Note([this] { m_online = true; }); }
    void onDisconnect(gloox::ConnectionError) override { Note([this] { m_online = false; }); }
    bool onTLSConnect(gloox::CertInfo const& info) override { return info.status == gloox::CertOk; }
    void handleMessage(gloox::Message const& message, gloox::MessageSession*) override
    {
        Note([&] { m_bodies.emplace_back(message.from().bare(), message.body()); });
    }
    void handleSubscription(gloox::Subscription const& subscription) override
    {
        Note([&] { m_subscriptions.push_back(std::to_string(subscription.subtype()) + " " + subscription.from().bare()); });
    }
    void handleEvent(gloox::Event const& event) override
    {
        if (event.eventType() == gloox::Event::PingPong || event.eventType() == gloox::Event::PingError)
            Note([this] { ++m_pongs; });
    }

private:
    template<typename F> void Note(F change)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    template<typename F> bool Wait(F done)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, done);
    }
    std::vector<std::string> BodiesLocked(gloox::JID const& from) const
    {
        std::vector<std::string> bodies;
        for (auto const& [sender, body] : m_bodies) {
            if (sender == from.bare())
                bodies.push_back(body);
        }
        return bodies;
    }

    gloox::Client m_client;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_online { false };
    bool m_ended { false };
    int m_pongs { 0 };
    std::vector<std::pair<std::string, std::string>> m_bodies;
    std::vector<std::string> m_subscriptions;
};

// A TCP relay on 127.0.0.1 in front of a port: Stop closes the listener and
// every relayed connection (the server is gone), Start listens again on the
// same port (it is back).
class LoopbackRelay {
public:
    explicit LoopbackRelay(int target)
        : m_target(target)
    {
    }
    ~LoopbackRelay() { Stop(); }
    LoopbackRelay(LoopbackRelay const&) = delete;
    LoopbackRelay& operator=(LoopbackRelay const&) = delete;

    bool Start()
    {
        Stop();
        int const listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int const yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address = Loopback(m_port);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0) {
            ::close(listener);
            return false;
        }
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_stop = false;
        m_thread = std::thread([this, listener] { Run(listener); });
        return true;
    }
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_thread.join();
    }
    [[nodiscard]] int Port() const { return m_port; }

private:
    static sockaddr_in Loopback(int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    void Run(int listener)
    {
        std::vector<std::pair<int, int>> pairs;
        while (!m_stop) {
            std::vector<pollfd> polls { { listener, POLLIN, 0 } };
            for (auto const& [a, b] : pairs) {
                polls.push_back({ a, POLLIN, 0 });
                polls.push_back({ b, POLLIN, 0 });
            }
            if (::poll(polls.data(), polls.size(), 20) <= 0)
                continue;
            // Only the pairs polled this round have events to look at.
            size_t const polled = pairs.size();
            if (polls[0].revents & POLLIN) {
                int const client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                int const server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in address = Loopback(m_target);
                if (client >= 0 && server >= 0
                    && ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                    pairs.emplace_back(client, server);
                } else {
                    if (client >= 0)
                        ::close(client);
                    if (server >= 0)
                        ::close(server);
                }
            }
            std::vector<std::pair<int, int>> open;
            for (size_t i = 0; i < pairs.size(); ++i) {
                auto [a, b] = pairs[i];
                bool alive = i >= polled || (Pump(polls[1 + 2 * i], a, b) && Pump(polls[2 + 2 * i], b, a));
                if (alive) {
                    open.emplace_back(a, b);
                } else {
                    ::close(a);
                    ::close(b);
                }
            }
            pairs = std::move(open);
        }
        for (auto const& [a, b] : pairs) {
            ::close(a);
            ::close(b);
        }
        ::close(listener);
    }
    static bool Pump(pollfd const& poll, int from, int to)
    {
        if (!(poll.revents & (POLLIN | POLLHUP | POLLERR)))
            return true;
        char buffer[16384];
        ssize_t const got = ::recv(from, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        for (ssize_t sent = 0; sent < got;) {
            ssize_t const now = ::send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
            if (now <= 0)
                return false;
            sent += now;
        }
        return true;
    }

    int m_target;
    int m_port { 0 };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// The player session as the chat sees it: each request answers ".Success"
// on the bus at once (or ".Failed" for the token when told to).
class ScriptedSession : public common::ChatSession {
public:
    std::string server { "localhost" };
    int port { 0 };
    std::string username;
    std::string uid;
    std::string token;
    bool tokenFails { false };
    int configurationRequests { 0 };
    int uidRequests { 0 };
    int tokenRequests { 0 };

    void GetCashierChatConfiguration() override
    {
        ++configurationRequests;
        Post("Player.GetCashierChatConfiguration.Success");
    }
    void PLXGetGameClientUID() override
    {
        ++uidRequests;
        Post("Player.PLXGetGameClientUID.Success");
    }
    void PLXGetAuthenticationToken() override
    {
        ++tokenRequests;
        Post(tokenFails ? "Player.PLXGetAuthenticationToken.Failed" : "Player.PLXGetAuthenticationToken.Success");
    }
    std::string GetGPMessageServer() const override { return server; }
    int GetGPMessageServerPort() const override { return port; }
    std::string GetUsername() const override { return username; }
    std::string GetPLXGameClientUID() const override { return uid; }
    std::string GetPLXAuthenticationToken() const override { return token; }

private:
    static void Post(char const* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }
};

// The host's globals (the chat thread needs its foundation block) and the
// main loop on a clock the test moves: each pass delivers the queued
// messages and runs the timers at the fake time.
class FakeLoop {
public:
    FakeLoop()
        : m_now(Tick(true))
    {
        timer::Timer::Instance().Tick(m_now);
    }

    void Pass()
    {
        msgcoord::Coordinator::Instance().ProcessQueue();
        timer::Timer::Instance().Tick(m_now);
        msgcoord::Coordinator::Instance().ProcessQueue();
    }
    void Advance(uint32_t ms)
    {
        m_now += ms;
        Pass();
    }
    // Runs passes (without moving the clock) until `done`, for at most kWait of real time.
    bool RunUntil(std::function<bool()> const& done)
    {
        auto const end = std::chrono::steady_clock::now() + kWait;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    HostGlobals m_globals;
    Tick m_now;
};

// What the test sees of each client the chat builds: logins, ends and what
// went out on the wire.
class ClientWatch : public gloox::ConnectionListener, public gloox::LogHandler {
public:
    void Attach(common::TokenClient& client)
    {
        ++attempts;
        client.registerConnectionListener(this);
        client.logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaXmlOutgoing, this);
    }

    void onConnect() override { ++logins; }
    void onDisconnect(gloox::ConnectionError error) override
    {
        lastError = error;
        ++ends;
    }
    // The chat's own listener decides; this one never vetoes.
    bool onTLSConnect(gloox::CertInfo const&) override { return true; }
    void handleLog(gloox::LogLevel, gloox::LogArea, std::string const& message) override
    {
        if (message == " ")
            ++pings;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent += message;
    }
    bool Sent(std::string const& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent.find(text) != std::string::npos;
    }

    std::atomic<int> attempts { 0 };
    std::atomic<int> logins { 0 };
    std::atomic<int> ends { 0 };
    std::atomic<int> pings { 0 };
    std::atomic<gloox::ConnectionError> lastError { gloox::ConnNoError };

private:
    std::mutex m_mutex;
    std::string m_sent;
};

// Every "PlayerChat.IncomingMsg" delivered while it lives, as its arguments.
class IncomingRecorder {
public:
    IncomingRecorder() { m_hookup.SubscribeMessage("PlayerChat.IncomingMsg", &IncomingRecorder::Record); }
    std::vector<std::list<std::string>> const& Lines() const { return m_lines; }

private:
    void Record(msgcoord::Message const& message) { m_lines.push_back(message.Arguments()); }

    std::vector<std::list<std::string>> m_lines;
    msgcoord::SubscriptionHookup<IncomingRecorder> m_hookup { this };
};

} // namespace chattest
