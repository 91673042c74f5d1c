// Raw packets between a client and a server-side remote client on loopback,
// with handlers and ticker passes in a tight loop, beside a raw TCP pair that
// moves the same headers and payloads: 200-byte packets (packets/s) and 1 MB
// packets (MB/s). Heap allocations per packet are counted for both.
#include "groundwork/testing/hostglobals.h"
#include "support/allocationcount.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/socket/socket.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketticker.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// One context for the whole process, built on first use and kept until exit.
HostGlobals& Host()
{
    static HostGlobals host;
    return host;
}

// A client and the remote client that took its connection, on this thread.
struct CommPair {
    // Sets up both ends on one thread: listen, start the client's connection, tick until both
    // sides have it, then hand the accepted socket to `server`. Any failure aborts, as no
    // benchmark could run without the pair.
    CommPair()
    {
        Socket listener;
        // No fixed port is asked for; the one the client needs is read back from the listener
        // below.
        if (!listener.Listen(0, true, 5))
            std::abort();
        uint32_t address = 0;
        uint16_t port = 0;
        (void)listener.GetAddressPort(address, port, true);
        client.SetPacketTypes(true, false);
        client.SetRemoteLocation("127.0.0.1", port);
        if (!client.Startup() || !client.Connect())
            std::abort();
        SocketBase* accepted = nullptr;
        bool connected = false;
        // Neither end may block, since the other runs on the same thread. Each pass ticks the
        // sockets and then polls whichever side is still unfinished.
        while (!accepted || !connected) {
            SocketTicker(1);
            if (!accepted)
                (void)listener.Accept(accepted);
            if (!connected && !client.ConnectHandler(connected))
                std::abort();
        }
        server.SetPacketTypes(true, false);
        if (!server.SetConnectFromSocket(accepted, false))
            std::abort();
        // Needed only until the one connection has been accepted.
        listener.Close(true);
    }

    // First: the comm objects bind to this thread's context when constructed.
    HostGlobals& host { Host() };
    CCommRemoteClient client;
    CCommRemoteClient server;
};

CommPair& Comm()
{
    // Both benchmarks of our side share this pair, so the connection is made once. Host() finishes
    // construction inside the pair's constructor, so at exit the pair is destroyed first and the
    // context after it.
    static CommPair pair;
    return pair;
}

// Compared before a packet is queued, not after: a 1 MB packet still goes in when little is
// waiting, so the queue can exceed this by a packet.
constexpr uint64_t kWindow = 256 * 1024;

// Moves `count` raw packets of `size` bytes from the client to the server side.
void MoveOurs(CommPair& pair, std::string const& payload, uint32_t count)
{
    uint32_t sent = 0;
    uint32_t got = 0;
    auto const size = static_cast<uint32_t>(payload.size());
    // Counts arrivals rather than sends, so nothing is left in flight for the next iteration. A
    // refused send is not counted and is tried again on a later pass.
    while (got < count) {
        // As an owner would: more only while little waits to be written.
        while (sent < count && pair.client.QueuedSendBytes() < kWindow
            && pair.client.SendRawData(payload.data(), size, true, true))
            ++sent;
        SocketTicker(0);
        char* data = nullptr;
        uint32_t length = 0;
        // Takes every packet that is ready before the next tick. Each arrives in an array the
        // caller owns, hence delete[].
        while (pair.server.RecvRawData(data, length)) {
            delete[] data;
            ++got;
        }
        // With a broken link `got` would never reach `count` and the loop would not end.
        if (!pair.client.IsConnected() || !pair.server.IsConnected())
            std::abort();
    }
}

// Two connected non-blocking TCP sockets.
struct RawPair {
    RawPair()
    {
        int const listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address starts zeroed, so bind gets port 0 and the system picks a free one;
        // getsockname writes it back into `address` for the connect below.
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0
            || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        sender = socket(AF_INET, SOCK_STREAM, 0);
        // Returns before accept is called, because the kernel completes the handshake for a
        // listening socket by itself. That lets one thread do both.
        if (connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            std::abort();
        receiver = accept(listener, nullptr, nullptr);
        close(listener);
        int const one = 1;
        // Made non-blocking only now, so that connect and accept above could simply wait.
        for (int fd : { sender, receiver }) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        }
    }
    ~RawPair()
    {
        close(sender);
        close(receiver);
    }
    // A copy would close the same two descriptors a second time.
    RawPair(RawPair const&) = delete;
    RawPair& operator=(RawPair const&) = delete;

    int sender { -1 };
    int receiver { -1 };
};

// The same framing by hand: each packet goes out in one send; the receiver
// reads a 12-byte header, then a body of the size it states into one buffer
// it keeps (the peer at its best: no allocation per packet).
void MoveRaw(RawPair& pair, std::string const& packet, uint32_t count)
{
    // The byte counts remember how far the current packet has got, as a send or receive may stop
    // anywhere in it. They can start at zero on each call because a call returns only after all
    // its packets have arrived.
    uint32_t sent = 0;
    size_t sentBytes = 0;
    uint32_t got = 0;
    uint8_t header[12];
    size_t headerBytes = 0;
    std::vector<char> body;
    size_t bodySize = 0;
    size_t bodyBytes = 0;
    pollfd fds[2] = { { pair.sender, POLLOUT, 0 }, { pair.receiver, POLLIN, 0 } };
    while (got < count) {
        while (sent < count) {
            // A full socket buffer makes this return -1 and ends the sending round; the rest goes
            // out from `sentBytes` on a later pass. MSG_NOSIGNAL turns a closed peer into an error
            // instead of SIGPIPE.
            ssize_t const n = send(pair.sender, packet.data() + sentBytes, packet.size() - sentBytes, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sentBytes += static_cast<size_t>(n);
            if (sentBytes == packet.size()) {
                sentBytes = 0;
                ++sent;
            }
        }
        (void)poll(fds, 2, 0);
        for (;;) {
            // A complete header is skipped here, so a body cut short by an empty socket resumes
            // where it stopped.
            if (headerBytes < sizeof header) {
                ssize_t const n = recv(pair.receiver, header + headerBytes, sizeof header - headerBytes, 0);
                if (n <= 0)
                    break;
                headerBytes += static_cast<size_t>(n);
                if (headerBytes < sizeof header)
                    continue;
                // Bytes 8 to 11 hold the size of the whole packet, highest byte first: 00 00 00 D4
                // is 212, less the 12 of the header leaves 200. Widening to size_t before the
                // shift keeps the top byte out of int's sign bit.
                bodySize = ((size_t { header[8] } << 24) | (size_t { header[9] } << 16) | (size_t { header[10] } << 8)
                               | header[11])
                    - 12;
                // Grows on the first packet of a call and is then reused, so a batch of 32 large
                // packets shows about 1/32 = 0.03 allocations per packet.
                if (body.size() < bodySize)
                    body.resize(bodySize);
                bodyBytes = 0;
            }
            // An empty body must not reach recv: a request for 0 bytes returns 0, which would look
            // like the end of the data.
            if (bodyBytes < bodySize) {
                ssize_t const n = recv(pair.receiver, body.data() + bodyBytes, bodySize - bodyBytes, 0);
                if (n <= 0)
                    break;
                bodyBytes += static_cast<size_t>(n);
            }
            if (bodyBytes == bodySize) {
                // Sends the next turn back to reading a header; the buffer keeps its size.
                headerBytes = 0;
                ++got;
            }
        }
    }
}

std::string Payload(size_t size) { return std::string(size, 'p'); }

std::string Packet(size_t size)
{
    std::string packet(12, '\0');
    std::memcpy(packet.data(), "PCKT", 4);
    packet[4] = 1;
    auto const total = static_cast<uint32_t>(size + 12);
    // Writes the total highest byte first, as MoveRaw reads it: 1 MB plus 12 is 1,048,588, or 00
    // 10 00 0C.
    for (int i = 0; i < 4; ++i)
        packet[8 + i] = static_cast<char>(total >> (24 - 8 * i));
    return packet + Payload(size);
}

void Report(benchmark::State& state, uint64_t packets, uint64_t bytes, uint64_t allocations)
{
    state.SetItemsProcessed(static_cast<int64_t>(packets));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // The divisor falls back to 1 so that a run without packets does not divide by zero.
    state.counters["allocs_per_packet"] = double(allocations) / double(packets ? packets : 1);
}

// One iteration moves a whole batch, 2000 x 212 = 424,000 bytes or 32 packets of 1 MB, so the
// reported time is per batch; the item rate gives packets per second.
constexpr uint32_t kSmallBatch = 2000;
constexpr uint32_t kLargeBatch = 32;

void Raw200_Ours(benchmark::State& state)
{
    CommPair& pair = Comm();
    std::string const payload = Payload(200);
    // Read after the pair and the payload exist, so that connecting and filling the string are not
    // counted.
    uint64_t const before = bench::Allocations();
    for (auto _ : state)
        MoveOurs(pair, payload, kSmallBatch);
    uint64_t const packets = uint64_t { kSmallBatch } * state.iterations();
    // 200 bytes of payload and 12 of header, the same figure as for the raw side, so both byte
    // rates share one basis.
    Report(state, packets, packets * 212, bench::Allocations() - before);
}
BENCHMARK(Raw200_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void Raw200_RawTcp(benchmark::State& state)
{
    // Opened anew for each call of this function, outside the timed loop.
    RawPair pair;
    // Header and payload are joined once beforehand, so the raw side neither frames nor allocates
    // while sending.
    std::string const packet = Packet(200);
    uint64_t const before = bench::Allocations();
    for (auto _ : state)
        MoveRaw(pair, packet, kSmallBatch);
    uint64_t const packets = uint64_t { kSmallBatch } * state.iterations();
    Report(state, packets, packets * 212, bench::Allocations() - before);
}
BENCHMARK(Raw200_RawTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

void Raw1M_Ours(benchmark::State& state)
{
    CommPair& pair = Comm();
    std::string const payload = Payload(1 << 20);
    uint64_t const before = bench::Allocations();
    for (auto _ : state)
        MoveOurs(pair, payload, kLargeBatch);
    uint64_t const packets = uint64_t { kLargeBatch } * state.iterations();
    // `packets` has 64 bits, so the product is computed in 64 bits as well.
    Report(state, packets, packets * ((1 << 20) + 12), bench::Allocations() - before);
}
BENCHMARK(Raw1M_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void Raw1M_RawTcp(benchmark::State& state)
{
    RawPair pair;
    // The same bytes go out for each of the 32 packets in a batch.
    std::string const packet = Packet(1 << 20);
    uint64_t const before = bench::Allocations();
    for (auto _ : state)
        MoveRaw(pair, packet, kLargeBatch);
    uint64_t const packets = uint64_t { kLargeBatch } * state.iterations();
    Report(state, packets, packets * ((1 << 20) + 12), bench::Allocations() - before);
}
BENCHMARK(Raw1M_RawTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
