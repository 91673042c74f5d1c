// 10,000 chat messages round trip through the test prosody: our chat client
// (bus message out, XMPP, an echoing cashier, XMPP, bus message back) beside
// two plain gloox clients doing the same (send from the main thread, echo,
// receive on the client's thread). All messages go out at once and the
// iteration ends when the last echo is back. Needs the prosody of
// scripts/services.d/prosody.sh (CHAT_PROSODY_PORT, CHAT_PROSODY_CA,
// CHAT_PROSODY_STAFF_PASSWORD); skips without it. Compare the two times.
#include "common/chat/chatsession.h"
#include "common/chat/playerchat.h"
#include "groundwork/core/tick.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/testing/hostglobals.h"
#include "timer/alarm/timer.h"

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/message.h>
#include <gloox/messagehandler.h>
#include <gloox/tlsdefault.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kMessages = 10000;
constexpr auto kPatience = std::chrono::seconds(120);

struct Server {
    int port { 0 };
    std::string ca;
    std::string staff;
    bool Find()
    {
        char const* p = std::getenv("CHAT_PROSODY_PORT");
        char const* c = std::getenv("CHAT_PROSODY_CA");
        char const* s = std::getenv("CHAT_PROSODY_STAFF_PASSWORD");
        if (!p || !c || !s)
            return false;
        port = std::atoi(p);
        ca = c;
        staff = s;
        return true;
    }
};

std::string Name(char const* stem) { return std::string(stem) + "-" + std::to_string(::getpid()); }

// A plain gloox client logged in with the staff password, receiving on its
// own thread; it echoes what it gets when told to, and counts what arrives.
class PlainClient : public gloox::ConnectionListener, public gloox::MessageHandler {
public:
    PlainClient(Server const& server, std::string const& name, bool echo)
        : m_client(gloox::JID(name + "@localhost/bench"), server.staff, server.port)
        , m_echo(echo)
    {
        m_client.setServer("localhost");
        auto* tls = new gloox::TLSDefault(&m_client, "localhost");
        tls->init();
        tls->setCACerts({ server.ca });
        m_client.setEncryptionImpl(tls);
        m_client.disableRoster();
        m_client.registerConnectionListener(this);
        m_client.registerMessageHandler(this);
        m_thread = std::thread([this] {
            if (m_client.connect(false)) {
                while (!m_stop && m_client.recv(50000) == gloox::ConnNoError) { }
                m_client.disconnect();
            }
            m_ended = true;
            m_changed.notify_all();
        });
    }
    ~PlainClient() override
    {
        m_stop = true;
        m_thread.join();
    }
    bool WaitOnline()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [this] { return m_online || m_ended; }) && m_online;
    }
    bool WaitReceived(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, [&] { return m_received >= count; });
    }
    void Reset() { m_received = 0; }
    void Send(gloox::JID const& to, std::string const& body) { m_client.send(gloox::Message(gloox::Message::Chat, to, body)); }

    void onConnect() override
    {
        m_online = true;
        m_changed.notify_all();
    }
    void onDisconnect(gloox::ConnectionError) override { }
    bool onTLSConnect(gloox::CertInfo const& info) override { return info.status == gloox::CertOk; }
    void handleMessage(gloox::Message const& message, gloox::MessageSession*) override
    {
        if (m_echo) {
            m_client.send(gloox::Message(gloox::Message::Chat, message.from(), message.body()));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_received;
        }
        m_changed.notify_all();
    }

private:
    gloox::Client m_client;
    bool m_echo;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_online { false };
    std::atomic<bool> m_ended { false };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_received { 0 };
};

class Session : public common::ChatSession {
public:
    explicit Session(Server const& server, std::string user)
        : m_server(server)
        , m_user(std::move(user))
    {
    }
    void GetCashierChatConfiguration() override { Post("Player.GetCashierChatConfiguration.Success"); }
    void PLXGetGameClientUID() override { Post("Player.PLXGetGameClientUID.Success"); }
    void PLXGetAuthenticationToken() override { Post("Player.PLXGetAuthenticationToken.Success"); }
    std::string GetGPMessageServer() const override { return "localhost"; }
    int GetGPMessageServerPort() const override { return m_server.port; }
    std::string GetUsername() const override { return m_user; }
    std::string GetPLXGameClientUID() const override { return "BENCH"; }
    std::string GetPLXAuthenticationToken() const override { return "kx:" + m_user + ":BENCH"; }

private:
    static void Post(char const* name) { msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(name)); }
    Server const& m_server;
    std::string m_user;
};

// Counts the chat's incoming lines on the bus.
class Lines {
public:
    Lines() { m_hookup.Subscribe("PlayerChat.IncomingMsg", &Lines::Count); }
    int count { 0 };

private:
    void Count(std::list<std::string> const&) { ++count; }
    msgcoord::SubscriptionHookup<Lines> m_hookup { this };
};

class Logins : public gloox::ConnectionListener {
public:
    void onConnect() override { ++logins; }
    void onDisconnect(gloox::ConnectionError) override { }
    bool onTLSConnect(gloox::CertInfo const&) override { return true; }
    std::atomic<int> logins { 0 };
};

// Runs main-loop passes until `done` or the patience runs out.
template<typename F> bool Pump(F done)
{
    auto const end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        msgcoord::Coordinator::Instance().ProcessQueue();
        timer::Timer::Instance().Tick(Tick(true));
        // A host loop waits for its next frame; spinning would take the
        // chat thread's core when the bench is pinned to one.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_OurChatClient(benchmark::State& state)
{
    Server server;
    if (!server.Find()) {
        state.SkipWithError("no test prosody (scripts/services.d/prosody.sh)");
        return;
    }
    HostGlobals globals;
    std::string const cashierName = Name("benchcashier");
    PlainClient cashier(server, cashierName, true);
    if (!cashier.WaitOnline()) {
        state.SkipWithError("the cashier could not log in");
        return;
    }
    Session session(server, Name("benchplayer"));
    Logins logins;
    common::ChatSettings settings;
    settings.partners = { cashierName };
    settings.caFile = server.ca;
    settings.prepareClient = [&logins](common::TokenClient& client) { client.registerConnectionListener(&logins); };
    Lines lines;
    {
        common::PlayerChat chat(session, settings);
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Lobby.Init"));
        if (!Pump([&] { return logins.logins > 0; })) {
            state.SkipWithError("the chat could not log in");
            return;
        }
        for (auto _ : state) {
            lines.count = 0;
            for (int i = 0; i < kMessages; ++i) {
                msgcoord::Message message("PlayerChat.OutgoingMsg");
                message.AddArgument("message " + std::to_string(i));
                msgcoord::Coordinator::Instance().SendAsync(std::move(message));
            }
            if (!Pump([&] { return lines.count >= kMessages; })) {
                state.SkipWithError("echoes went missing");
                return;
            }
        }
        chat.Exit();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_TwoPlainGlooxClients(benchmark::State& state)
{
    Server server;
    if (!server.Find()) {
        state.SkipWithError("no test prosody (scripts/services.d/prosody.sh)");
        return;
    }
    std::string const cashierName = Name("benchpeercashier");
    PlainClient cashier(server, cashierName, true);
    PlainClient player(server, Name("benchpeerplayer"), false);
    if (!cashier.WaitOnline() || !player.WaitOnline()) {
        state.SkipWithError("the plain clients could not log in");
        return;
    }
    gloox::JID const to(cashierName + "@localhost");
    for (auto _ : state) {
        player.Reset();
        for (int i = 0; i < kMessages; ++i)
            player.Send(to, "message " + std::to_string(i));
        if (!player.WaitReceived(kMessages)) {
            state.SkipWithError("echoes went missing");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

} // namespace

BENCHMARK(BM_OurChatClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TwoPlainGlooxClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
