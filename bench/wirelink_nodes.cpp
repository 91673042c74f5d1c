// The round trip of a KCBL message of about 200 bytes from a client node to
// a server node that answers it, over loopback, beside a raw TCP ping-pong
// of the same bytes (node-packet headers included) between two threads with
// blocking send and recv.
//
// Both node ends run as a program's frame wait does in wait mode: a socket
// ticker pass that waits on the sockets, then a poll of their node. The
// frame pacer's forced 20 ms sleep after short frames is left out of
// NodeRoundTrip; NodeRoundTripPaced runs each end's passes through a frame
// pacer of its own in wait mode (10 ms frames, the rest handed to the socket
// wait), so that the sleep's cost shows beside it.
// RawTcpPollPingPong is the raw ping-pong with every receive behind a poll on
// a non-blocking socket: the floor of a wait spent in the sockets' poll.
// The CPU column is the process's, both ends together.
// Counters: heap allocations per round trip, both ends together.
//
// Wake-up times move with the cores the two ends land on. With
// CASINO_BENCH_CPUS=a,b every case runs its client end on CPU a and its
// server end on CPU b (the same two for all cases); without it the threads
// go where the scheduler puts them. The goal is for one CPU: run pinned
// (taskset -c <cpu>) without CASINO_BENCH_CPUS, both ends sharing it on our
// side and the peer's; figures on two CPUs are for information, since a
// wake-up across cores costs the two sides differently. Cases run
// interleaved at random (every bench's default), which spreads load that
// changes during the run over all cases alike.
#include "groundwork/core/globals.h"
#include "groundwork/frame/framepacer.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/comm/packetlist.h"
#include "wirelink/node/commnode.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketticker.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<uint64_t> s_allocations { 0 };

} // namespace

// Counts every malloc of the process (operator new included); left out under
// AddressSanitizer, which owns malloc itself.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size)
{
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
#endif

namespace {

// The ticker's wait when nothing happens: the rest of a frame.
constexpr uint32_t kWaitMs = 10;
constexpr char kNodeName[] = "BenchTable";
constexpr uint32_t kNodeId = 1;

// The CPU of one end from CASINO_BENCH_CPUS ("client,server"), or -1.
int EndCpu(bool server)
{
    char const* text = std::getenv("CASINO_BENCH_CPUS");
    if (!text)
        return -1;
    char* rest = nullptr;
    long const client = std::strtol(text, &rest, 10);
    if (rest == text || *rest != ',')
        return -1;
    char const* second = rest + 1;
    long const other = std::strtol(second, &rest, 10);
    if (rest == second || client < 0 || other < 0 || client >= CPU_SETSIZE || other >= CPU_SETSIZE)
        return -1;
    return static_cast<int>(server ? other : client);
}

// Keeps the calling thread on its end's CPU while it lives, then gives the
// thread its former CPUs back.
class EndPin {
public:
    explicit EndPin(bool server)
    {
        int const cpu = EndCpu(server);
        if (cpu < 0 || pthread_getaffinity_np(pthread_self(), sizeof(m_before), &m_before) != 0)
            return;
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(cpu, &only);
        m_pinned = pthread_setaffinity_np(pthread_self(), sizeof(only), &only) == 0;
    }
    ~EndPin()
    {
        if (m_pinned)
            pthread_setaffinity_np(pthread_self(), sizeof(m_before), &m_before);
    }
    EndPin(EndPin const&) = delete;
    EndPin& operator=(EndPin const&) = delete;

private:
    cpu_set_t m_before {};
    bool m_pinned { false };
};

HostGlobals& Host()
{
    static HostGlobals host;
    return host;
}

// One end's wait: a bare socket ticker pass, or a paced frame whose rest the
// ticker waits in.
class FrameWait {
public:
    explicit FrameWait(bool paced)
        : m_paced(paced)
    {
        m_globals.minimumFrameTime = static_cast<int32_t>(kWaitMs);
        m_globals.frameWaitMode = 1;
        m_globals.waitOrSocketsCallback = [](uint32_t ms) { SocketTicker(ms); };
    }
    void Pass()
    {
        if (m_paced)
            m_pacer.Pace(m_globals);
        else
            SocketTicker(kWaitMs);
    }

private:
    bool m_paced;
    SGlobals m_globals;
    FramePacer m_pacer;
};

// What the client sends: one item with a text that makes the exported
// message 200 bytes.
std::string MessageText() { return std::string(200 - 13, 'x'); }

// The bytes that travel per direction: the node packet of the exported message.
uint32_t WireSize()
{
    CKCBL document;
    document.NewItem("Msg", KSTRING, MessageText(), KEND);
    std::string const text = document.ExportString();
    PacketPtr packet(BuildPacket(PACKET_TYPE_CNODE, kNodeId, kNodeName, CNODE_CLIENT, 0, text.data(),
        static_cast<uint32_t>(text.size()), false));
    return packet ? packet->RawSize() : 0;
}

// The server end: a thread with a listening comm server, the remote client
// of the one connection and a server node that sends every message back.
class EchoServer {
public:
    explicit EchoServer(bool paced)
        : m_paced(paced)
    {
        m_thread = std::thread([this] { Run(); });
        while (!m_started.load())
            std::this_thread::yield();
    }
    ~EchoServer()
    {
        m_stop = true;
        m_thread.join();
    }

    [[nodiscard]] uint16_t Port() const { return m_port; }
    [[nodiscard]] bool Ready() const { return m_ready; }

private:
    static bool Accept(CCommRemoteServerBase* server, void* user, int32_t)
    {
        auto* self = static_cast<EchoServer*>(user);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetPacketTypes(false, true);
        if (!client->Startup() || !client->SetConnectFromServer(server))
            return false;
        self->m_client = std::move(client);
        return true;
    }

    void Run()
    {
        EndPin const pin(true);
        ThreadBlockScope block;
        {
            CCommRemoteServer server;
            server.SetPort(0);
            server.SetCallbackFunction(Accept, this, 0);
            if (server.StartListen())
                m_port = static_cast<uint16_t>(server.GetPort());
            CCommNode node(false, kNodeName);
            node.SetId(kNodeId);
            node.InitCommNode(CNODE_SERVER);
            m_started = true;
            FrameWait wait(m_paced);
            while (!m_stop) {
                wait.Pass();
                server.Handler();
                if (m_client && m_client->OtherSideNodes_Get(kNodeName))
                    m_ready = true;
                while (node.IsDataAvailable(false) && node.RecvKCBLPacket()) {
                    char const* text = node.recvKCBL.GetString(0);
                    if (node.SendInit()) {
                        node.sendKCBL.NewItem("Msg", KSTRING, text ? text : "", KEND);
                        node.SendKCBLPacket(false);
                    }
                    node.RecvKCBLFree();
                }
            }
            node.ExitCommNode();
            m_client.reset();
        }
        xCommClosedown();
    }

    bool const m_paced;
    std::thread m_thread;
    std::atomic<bool> m_started { false };
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_ready { false };
    std::atomic<uint16_t> m_port { 0 };
    std::unique_ptr<CCommRemoteClient> m_client;
};

void RunNodeRoundTrip(benchmark::State& state, bool paced)
{
    EndPin const pin(false);
    Host();
    EchoServer echo(paced);
    auto client = std::make_unique<CCommRemoteClient>();
    client->SetPacketTypes(false, true);
    client->SetRemoteLocation("127.0.0.1", echo.Port());
    bool connected = false;
    if (!client->Startup() || !client->Connect()) {
        state.SkipWithError("connect failed");
        return;
    }
    for (int pass = 0; pass < 1000 && !connected; ++pass) {
        if (!client->ConnectHandler(connected))
            break;
        SocketTicker(kWaitMs);
    }
    CCommNode node(false, kNodeName);
    node.SetId(kNodeId);
    node.InitCommNode(CNODE_CLIENT);
    for (int pass = 0; pass < 1000 && !(client->OtherSideNodes_Get(kNodeName) && echo.Ready()); ++pass)
        SocketTicker(kWaitMs);
    if (!connected || !echo.Ready()) {
        state.SkipWithError("the nodes did not meet");
        return;
    }

    std::string const text = MessageText();
    FrameWait wait(paced);
    auto roundTrip = [&] {
        if (!node.SendInit())
            return false;
        node.sendKCBL.NewItem("Msg", KSTRING, text, KEND);
        if (!node.SendKCBLPacket(false))
            return false;
        for (int pass = 0; pass < 1000; ++pass) {
            wait.Pass();
            if (node.IsDataAvailable(false)) {
                bool const ok = node.RecvKCBLPacket() && node.recvKCBL.GetString(0);
                node.RecvKCBLFree();
                return ok;
            }
        }
        return false;
    };
    for (int warm = 0; warm < 100; ++warm)
        roundTrip();
    uint64_t const before = s_allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        if (!roundTrip()) {
            state.SkipWithError("a round trip failed");
            break;
        }
    }
    double const allocations = static_cast<double>(s_allocations.load(std::memory_order_relaxed) - before);
    state.counters["allocs_per_round_trip"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
    state.counters["wire_bytes"] = WireSize();
    node.ExitCommNode();
    client.reset();
}

void NodeRoundTrip(benchmark::State& state) { RunNodeRoundTrip(state, false); }
void NodeRoundTripPaced(benchmark::State& state) { RunNodeRoundTrip(state, true); }

// ---- the peer: raw TCP, two threads, blocking send and recv ----

struct Fd {
    int fd { -1 };
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

bool SendAll(int fd, char const* data, size_t size)
{
    while (size > 0) {
        ssize_t const sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool RecvAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        ssize_t const got = recv(fd, data, size, 0);
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Waits in poll until the socket is readable, then reads what is there: the
// shape of one socket-wait pass, without anything of ours.
bool PollRecvAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        pollfd entry { fd, POLLIN, 0 };
        if (poll(&entry, 1, static_cast<int>(kWaitMs)) < 0)
            return false;
        if (!(entry.revents & POLLIN))
            continue;
        ssize_t const got = recv(fd, data, size, 0);
        if (got == 0)
            return false;
        if (got > 0) {
            data += got;
            size -= static_cast<size_t>(got);
        }
    }
    return true;
}

// The raw ping-pong, blocking (`polled` false) or with every receive behind
// a poll on a non-blocking socket (`polled` true).
void RunRawTcpPingPong(benchmark::State& state, bool polled)
{
    uint32_t const size = WireSize();
    Fd listener { socket(AF_INET, SOCK_STREAM, 0) };
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener.fd, 1) != 0
        || getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        state.SkipWithError("listen failed");
        return;
    }
    auto prepare = [polled](int fd) {
        int const one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        if (polled)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    };
    auto receive = [polled](int fd, char* data, size_t count) {
        return polled ? PollRecvAll(fd, data, count) : RecvAll(fd, data, count);
    };
    EndPin const pin(false);
    std::thread server([&] {
        EndPin const serverPin(true);
        Fd peer { accept(listener.fd, nullptr, nullptr) };
        prepare(peer.fd);
        std::vector<char> buffer(size);
        while (receive(peer.fd, buffer.data(), size) && SendAll(peer.fd, buffer.data(), size)) { }
    });
    {
        Fd client { socket(AF_INET, SOCK_STREAM, 0) };
        if (connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            state.SkipWithError("connect failed");
        } else {
            prepare(client.fd);
            std::vector<char> message(size, 'x');
            std::vector<char> answer(size);
            for (auto _ : state) {
                if (!SendAll(client.fd, message.data(), size) || !receive(client.fd, answer.data(), size)) {
                    state.SkipWithError("a round trip failed");
                    break;
                }
            }
            state.counters["wire_bytes"] = size;
        }
    }
    server.join();
}

void RawTcpPingPong(benchmark::State& state) { RunRawTcpPingPong(state, false); }
void RawTcpPollPingPong(benchmark::State& state) { RunRawTcpPingPong(state, true); }

} // namespace

BENCHMARK(NodeRoundTrip)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(NodeRoundTripPaced)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);
BENCHMARK(RawTcpPingPong)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(RawTcpPollPingPong)->UseRealTime()->MeasureProcessCPUTime();
