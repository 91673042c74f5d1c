// 10,000 chat messages round trip through the test prosody: our chat client
// (bus message out, XMPP, an echoing cashier, XMPP, bus message back) beside
// a plain gloox client doing the same (send from the main thread, receive on
// the client's thread) with the same echoing cashier. All messages go out at
// once and the iteration ends when the last echo is back.
//
// The time is the client's own CPU time: this process's, less the cashier
// thread's. The server's time, and the wall time it makes the client wait,
// are not the client's cost (counter wall_ms shows it). The client of each
// side comes back with every body it sent, in order: checked on a first
// round of 100 messages before timing, and on every timed round.
//
// Needs the prosody of scripts/services.d/prosody.sh (CHAT_PROSODY_PORT,
// CHAT_PROSODY_CA, CHAT_PROSODY_STAFF_PASSWORD); skips without it.
#include "common/chat/chatsession.h"
#include "common/chat/playerchat.h"
#include "groundwork/core/tick.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/testing/hostglobals.h"
#include "support/outputcheck.h"
#include "support/ratio.h"
#include "timer/alarm/timer.h"

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/message.h>
#include <gloox/messagehandler.h>
#include <gloox/tlsdefault.h>

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMessages = 10000;
constexpr int kCheckMessages = 100;
// Long enough for a run under callgrind, some fifty times slower.
constexpr auto kPatience = std::chrono::seconds(600);

double CpuSeconds(clockid_t clock)
{
    timespec now {};
    bench::Require(::clock_gettime(clock, &now) == 0, "cannot read a CPU clock");
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string Body(int i) { return "message " + std::to_string(i); }

// The bodies must come back as they went, in order.
void CheckBodies(std::vector<std::string> const& bodies, int count, char const* side)
{
    bench::Require(static_cast<int>(bodies.size()) == count,
        std::string(side) + ": " + std::to_string(bodies.size()) + " echoes for " + std::to_string(count) + " messages");
    for (int i = 0; i < count; ++i)
        if (bodies[static_cast<size_t>(i)] != Body(i))
            bench::Require(false,
                std::string(side) + ": echo " + std::to_string(i) + " reads '" + bodies[static_cast<size_t>(i)] + "'");
}

// The client's CPU time from the moment it is made: the process's, less
// the cashier's thread, which stands in for the other party.
class ClientCpu {
public:
    explicit ClientCpu(std::thread& cashier)
    {
        bench::Require(::pthread_getcpuclockid(cashier.native_handle(), &m_cashier) == 0,
            "cannot read the cashier thread's CPU clock");
        m_start = Now();
    }
    [[nodiscard]] double Seconds() const { return Now() - m_start; }

private:
    [[nodiscard]] double Now() const { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - CpuSeconds(m_cashier); }
    clockid_t m_cashier {};
    double m_start { 0 };
};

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
// own thread; it echoes what it gets when told to, and keeps the bodies of
// what arrives.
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
        return m_changed.wait_for(lock, kPatience, [&] { return static_cast<int>(m_bodies.size()) >= count; });
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bodies.clear();
        m_bodies.reserve(kMessages);
    }
    std::vector<std::string> Bodies()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bodies;
    }
    std::thread& Thread() { return m_thread; }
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
            m_bodies.push_back(message.body());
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
    std::vector<std::string> m_bodies;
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

// Keeps the bodies of the chat's incoming lines on the bus from the
// expected sender.
class Lines {
public:
    explicit Lines(std::string sender)
        : m_sender(std::move(sender))
    {
        m_hookup.Subscribe("PlayerChat.IncomingMsg", &Lines::Keep);
    }
    void Reset()
    {
        bodies.clear();
        bodies.reserve(kMessages);
    }
    std::vector<std::string> bodies;

private:
    void Keep(std::list<std::string> const& arguments)
    {
        if (arguments.size() != 2 || arguments.front() != m_sender)
            bench::Require(false, "a chat line came from someone else than the cashier");
        bodies.push_back(arguments.back());
    }
    std::string m_sender;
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
    bench::Require(cashier.WaitOnline(), "the cashier could not log in");
    Session session(server, Name("benchplayer"));
    Logins logins;
    common::ChatSettings settings;
    settings.partners = { cashierName };
    settings.caFile = server.ca;
    settings.prepareClient = [&logins](common::TokenClient& client) { client.registerConnectionListener(&logins); };
    Lines lines(cashierName);
    {
        common::PlayerChat chat(session, settings);
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Lobby.Init"));
        bench::Require(Pump([&] { return logins.logins > 0; }), "the chat could not log in");
        auto const round = [&](int count) {
            lines.Reset();
            for (int i = 0; i < count; ++i) {
                msgcoord::Message message("PlayerChat.OutgoingMsg");
                message.AddArgument(Body(i));
                msgcoord::Coordinator::Instance().SendAsync(std::move(message));
            }
            bench::Require(Pump([&] { return static_cast<int>(lines.bodies.size()) >= count; }),
                "our chat client: echoes went missing");
        };
        round(kCheckMessages);
        CheckBodies(lines.bodies, kCheckMessages, "our chat client");
        double wall = 0;
        for (auto _ : state) {
            ClientCpu const cpu(cashier.Thread());
            auto const start = std::chrono::steady_clock::now();
            round(kMessages);
            state.SetIterationTime(cpu.Seconds());
            wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            CheckBodies(lines.bodies, kMessages, "our chat client");
        }
        state.counters["wall_ms"] = wall / double(state.iterations());
        chat.Exit();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_PlainGlooxClient(benchmark::State& state)
{
    Server server;
    if (!server.Find()) {
        state.SkipWithError("no test prosody (scripts/services.d/prosody.sh)");
        return;
    }
    std::string const cashierName = Name("benchpeercashier");
    PlainClient cashier(server, cashierName, true);
    PlainClient player(server, Name("benchpeerplayer"), false);
    bench::Require(cashier.WaitOnline() && player.WaitOnline(), "the plain clients could not log in");
    gloox::JID const to(cashierName + "@localhost");
    auto const round = [&](int count) {
        player.Reset();
        for (int i = 0; i < count; ++i)
            player.Send(to, Body(i));
        bench::Require(player.WaitReceived(count), "plain gloox client: echoes went missing");
    };
    round(kCheckMessages);
    CheckBodies(player.Bodies(), kCheckMessages, "plain gloox client");
    double wall = 0;
    for (auto _ : state) {
        ClientCpu const cpu(cashier.Thread());
        auto const start = std::chrono::steady_clock::now();
        round(kMessages);
        state.SetIterationTime(cpu.Seconds());
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        CheckBodies(player.Bodies(), kMessages, "plain gloox client");
    }
    state.counters["wall_ms"] = wall / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kMessages);
}

} // namespace

BENCHMARK(BM_OurChatClient)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PlainGlooxClient)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCH_RATIO(BM_OurChatClient, BM_PlainGlooxClient);
BENCH_COUNTER_RATIO(BM_OurChatClient, BM_PlainGlooxClient, "wall_ms");
