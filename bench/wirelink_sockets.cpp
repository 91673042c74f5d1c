// Our sockets beside the raw system calls and OpenSSL they stand on: bytes
// through a plain and a TLS pair, one ticker pass over 1,000 idle sockets,
// and 1 KB messages through a compressed pair beside the codec alone.
#include "groundwork/compress/quicklz.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/socketmultiplexbase.h"
#include "wirelink/socket/socketticker.h"
#include "wirelink/socket/sslsocket.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Most cases come in pairs or groups: one runs our sockets, the others do the same work on bare
// system calls, OpenSSL or the codec, so the gap between them is what our layer costs. Connect
// builds a client and a server end in this process, and the transfer loops drive both from a
// single thread, alternating a send with a receive and waiting only when nothing arrived. Host()
// runs before the first socket is made. Files() and Idle() build their state on first use and keep
// it until exit, so the cases that need it share one copy.
constexpr uint32_t kChunk = 64 * 1024;
// The bytes of one timed iteration, 64 full chunks. A loop may pass this total by up to one chunk
// less a byte, because its last receive asks for a whole sink. Bytes still in flight at the end
// are received by the next iteration, so the count evens out over a run.
constexpr uint32_t kTransfer = 4 * 1024 * 1024;

HostGlobals& Host()
{
    static HostGlobals host;
    return host;
}

// Closes a socket before deleting it, so whatever SocketFactory or Accept hands over can live in a
// SocketPtr and is released on every way out of a case.
struct Close {
    void operator()(SocketBase* socket) const
    {
        socket->Close(true);
        delete socket;
    }
};
using SocketPtr = std::unique_ptr<SocketBase, Close>;

uint16_t PortOf(SocketBase const& socket)
{
    // The address is fetched only because the call returns both. The listeners are opened on port
    // 0, so the real port has to be read back before a client can connect.
    uint32_t address = 0;
    uint16_t port = 0;
    (void)socket.GetAddressPort(address, port, true);
    return port;
}

struct Pair {
    SocketPtr listener;
    SocketPtr client;
    SocketPtr server;
};

// A connected pair of our sockets; `prepare` sets up TLS files on both ends.
template<typename Prepare> Pair Connect(bool ssl, bool compressed, Prepare prepare)
{
    Host();
    Pair pair;
    pair.listener.reset(SocketFactory(ssl, compressed));
    pair.client.reset(SocketFactory(ssl, compressed));
    // Has to come before Listen and Connect, since it supplies the key and certificate files they
    // depend on. The accepted socket does not exist yet and never passes through `prepare`.
    prepare(*pair.listener, *pair.client);
    (void)pair.listener->Listen(0, true, 5);
    (void)pair.client->Connect(ssl ? "localhost" : "127.0.0.1", PortOf(*pair.listener));
    SocketBase* accepted = nullptr;
    // Client and listener share this thread, so the ticker has to run between attempts for the
    // connection to make progress. For TLS, the handshake may still be unfinished when the pair is
    // returned.
    while (!accepted) {
        SocketTicker(1);
        (void)pair.listener->Accept(accepted);
    }
    pair.server.reset(accepted);
    return pair;
}

// Moves `total` bytes from client to server through our sockets.
void Pump(Pair& pair, std::vector<char> const& chunk, std::vector<char>& sink, uint64_t total)
{
    uint64_t received = 0;
    // The offset into the chunk, which Send advances. It outlives a pass, so a send that took
    // 40,000 of 65,536 bytes goes on from there in the next pass, and only a finished chunk sets
    // it back to 0.
    uint32_t sent = 0;
    while (received < total) {
        if (!pair.client->Send(chunk.data(), sent, static_cast<uint32_t>(chunk.size())))
            std::abort();
        if (sent == chunk.size())
            sent = 0;
        uint32_t got = 0;
        if (!pair.server->Recv(sink.data(), got, static_cast<uint32_t>(sink.size())))
            std::abort();
        received += got;
        // Waits only after an empty receive. While data flows, the next pass must come at once,
        // because a full send buffer drains only through the Recv in this same loop.
        if (got == 0)
            SocketTicker(1);
    }
}

// --- plain: ours beside a raw non-blocking TCP pair ---

void Plain_Ours(benchmark::State& state)
{
    Pair pair = Connect(false, false, [](SocketBase&, SocketBase&) {});
    std::vector<char> chunk(kChunk, 'p');
    std::vector<char> sink(kChunk);
    for (auto _ : state)
        Pump(pair, chunk, sink, kTransfer);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransfer);
}
BENCHMARK(Plain_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void Plain_RawTcp(benchmark::State& state)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    // Binding with port 0 lets the kernel choose one. This writes the choice back into `address`,
    // which the client then connects to.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int server = -1;
    // The non-blocking connect returns before the connection stands, and accept4 gives -1 until
    // one is queued. The poll spares the loop from spinning in between.
    while (server < 0) {
        pollfd wait { listener, POLLIN, 0 };
        poll(&wait, 1, 10);
        server = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
    }
    std::vector<char> chunk(kChunk, 'p');
    std::vector<char> sink(kChunk);
    for (auto _ : state) {
        uint64_t received = 0;
        size_t sent = 0;
        while (received < kTransfer) {
            ssize_t const out = send(client, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
            if (out > 0)
                sent = (sent + size_t(out)) % chunk.size();
            ssize_t const in = recv(server, sink.data(), sink.size(), 0);
            if (in > 0) {
                received += uint64_t(in);
            } else {
                // Nothing was there to read, so sleep until the client has room to send or the
                // server has data, for 1 ms at most.
                pollfd waits[2] = { { client, POLLOUT, 0 }, { server, POLLIN, 0 } };
                poll(waits, 2, 1);
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransfer);
    close(client);
    close(server);
    close(listener);
}
BENCHMARK(Plain_RawTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- TLS: ours beside a bare OpenSSL pair with the same cipher suite ---

struct TlsFiles {
    // Writes a fresh P-256 key and a certificate signed with that same key. Since subject and
    // issuer are the same, the one certificate file serves as the server's identity and as the
    // client's CA file.
    TlsFiles()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        // Valid for 86,400 seconds, one day from the start of the run, which is enough because the
        // files are made anew for each process.
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<unsigned char const*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        // Connect dials TLS listeners as "localhost", so that name must be among the certificate's
        // alternative names for a host name check to pass.
        X509_EXTENSION* names
            = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        X509_add_ext(certificate, names, -1);
        // X509_add_ext stores a copy, so the extension built here still has to be freed.
        X509_EXTENSION_free(names);
        X509_EXTENSION* basic = X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, "critical,CA:TRUE");
        X509_add_ext(certificate, basic, -1);
        X509_EXTENSION_free(basic);
        X509_sign(certificate, key, EVP_sha256());
        std::FILE* file = std::fopen(Key().c_str(), "w");
        PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(file);
        file = std::fopen(Certificate().c_str(), "w");
        PEM_write_X509(file, certificate);
        std::fclose(file);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    std::string Key() const { return folder / "key.pem"; }
    std::string Certificate() const { return folder / "cert.pem"; }
    // Members are initialised before the constructor body runs, so Key() and Certificate() already
    // give usable paths there.
    ScratchFolder folder;
};

TlsFiles& Files()
{
    static TlsFiles files;
    return files;
}

void Tls_Ours(benchmark::State& state)
{
    Pair pair = Connect(true, false, [](SocketBase& listener, SocketBase& client) {
        // A cast to a reference throws std::bad_cast if the factory returned another kind of
        // socket, so a wrong setup ends here instead of being measured.
        auto& server = dynamic_cast<SSLSocket&>(listener);
        server.SetKeyFile(Files().Key());
        server.SetCertificateFile(Files().Certificate());
        dynamic_cast<SSLSocket&>(client).SetCAVerifyFile(Files().Certificate());
    });
    std::vector<char> chunk(kChunk, 't');
    std::vector<char> sink(kChunk);
    // Returns only once 64 KB have come out decrypted at the server, which proves the handshake is
    // over before timing starts.
    Pump(pair, chunk, sink, kChunk); // handshake
    for (auto _ : state)
        Pump(pair, chunk, sink, kTransfer);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransfer);
}
BENCHMARK(Tls_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void Tls_BareOpenSsl(benchmark::State& state)
{
    // Created blocking so that one thread can connect and then accept: the kernel completes the
    // connection through the listen queue. Both ends turn non-blocking before the first SSL call.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int server = accept(listener, nullptr, nullptr);

    SSL_CTX* serverContext = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_PrivateKey_file(serverContext, Files().Key().c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_certificate_file(serverContext, Files().Certificate().c_str(), SSL_FILETYPE_PEM);
    SSL_CTX* clientContext = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(clientContext, TLS1_2_VERSION);
    SSL* serverSsl = SSL_new(serverContext);
    SSL* clientSsl = SSL_new(clientContext);
    SSL_set_fd(serverSsl, server);
    SSL_set_fd(clientSsl, client);
    SSL_set_accept_state(serverSsl);
    SSL_set_connect_state(clientSsl);
    // Partial writes let SSL_write report the part of a chunk that has gone out, which the `sent`
    // offset builds on. Without the mode it would report success only for the whole remainder.
    SSL_set_mode(clientSsl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    fcntl(client, F_SETFL, O_NONBLOCK);
    fcntl(server, F_SETFL, O_NONBLOCK);
    std::vector<char> chunk(kChunk, 't');
    std::vector<char> sink(kChunk);
    auto pump = [&](uint64_t total) {
        uint64_t received = 0;
        int sent = 0;
        while (received < total) {
            int const out = SSL_write(clientSsl, chunk.data() + sent, int(chunk.size()) - sent);
            if (out > 0)
                sent = (sent + out) % int(chunk.size());
            int const in = SSL_read(serverSsl, sink.data(), int(sink.size()));
            if (in > 0) {
                received += uint64_t(in);
            } else {
                // The client also waits for reading, because during the handshake its SSL_write
                // cannot go on until the server's answer arrives.
                pollfd waits[2] = { { client, POLLIN | POLLOUT, 0 }, { server, POLLIN, 0 } };
                poll(waits, 2, 1);
            }
            // A call that could not finish may leave entries in the thread's OpenSSL error queue,
            // and these would confuse later calls.
            ERR_clear_error();
        }
    };
    pump(kChunk);
    // The cipher is known only after the handshake, so the label has to follow the first pump.
    state.SetLabel(SSL_get_cipher_name(clientSsl));
    for (auto _ : state)
        pump(kTransfer);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTransfer);
    SSL_free(clientSsl);
    SSL_free(serverSsl);
    SSL_CTX_free(clientContext);
    SSL_CTX_free(serverContext);
    close(client);
    close(server);
    close(listener);
}
BENCHMARK(Tls_BareOpenSsl)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- one pass over 1,000 idle sockets ---

struct IdleSockets {
    IdleSockets()
    {
        rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        // Raises the soft limit towards 4,096 but never lowers it or passes the hard limit. A soft
        // limit of 1,024 under a hard limit of 2,048 becomes 2,048. The 1,000 connected sockets
        // alone would nearly use up 1,024.
        limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 4096));
        setrlimit(RLIMIT_NOFILE, &limit);
        // Calling this inside the constructor also makes the host globals finish construction
        // before the static IdleSockets, so at exit they are destroyed after it and outlive its
        // sockets.
        Host();
        listener.reset(SocketFactory(false, false));
        (void)listener->Listen(0, true, 600);
        for (int i = 0; i < 500; ++i) {
            clients.emplace_back(SocketFactory(false, false));
            (void)clients.back()->Connect("127.0.0.1", PortOf(*listener));
            // Each connection is accepted before the next is begun, so clients[i] and servers[i]
            // are the two ends of one connection.
            SocketBase* accepted = nullptr;
            while (!accepted) {
                SocketTicker(0);
                (void)listener->Accept(accepted);
            }
            servers.emplace_back(accepted);
        }
        // Finish every connect, so each client waits for reading like its server.
        for (int round = 0; round < 100; ++round) {
            SocketTicker(1);
            for (auto& client : clients) {
                char byte;
                uint32_t length = 0;
                (void)client->Recv(&byte, length, 1);
            }
        }
        // Leaves just the 500 clients and 500 servers open for the passes.
        listener->Close(true);
        for (auto* group : { &clients, &servers })
            for (auto& socket : *group)
                descriptors.push_back(socket->GetMux()->m_socket);
    }
    SocketPtr listener;
    std::vector<SocketPtr> clients;
    std::vector<SocketPtr> servers;
    // Borrowed from the sockets above, which close them. The raw cases may poll them but must not
    // close them.
    std::vector<int> descriptors;
};

IdleSockets& Idle()
{
    static IdleSockets idle;
    return idle;
}

void IdlePass_Ours(benchmark::State& state)
{
    // Builds the sockets before the timed loop, so their setup is not measured.
    Idle();
    xCommCtx& context = *xGetContext();
    for (auto _ : state)
        SocketSelectPass(0, context);
    state.counters["sockets"] = double(Idle().descriptors.size());
}
BENCHMARK(IdlePass_Ours)->Unit(benchmark::kMicrosecond);

void IdlePass_RawPoll(benchmark::State& state)
{
    std::vector<pollfd> polls;
    for (int fd : Idle().descriptors)
        polls.push_back(pollfd { fd, POLLIN, 0 });
    for (auto _ : state)
        benchmark::DoNotOptimize(poll(polls.data(), polls.size(), 0));
}
BENCHMARK(IdlePass_RawPoll)->Unit(benchmark::kMicrosecond);

void IdlePass_RawEpoll(benchmark::State& state)
{
    // The descriptors are registered once, outside the timing, whereas poll hands the kernel its
    // whole list on every call.
    int const set = epoll_create1(0);
    for (int fd : Idle().descriptors) {
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(set, EPOLL_CTL_ADD, fd, &event);
    }
    epoll_event ready[64];
    for (auto _ : state)
        benchmark::DoNotOptimize(epoll_wait(set, ready, 64, 0));
    close(set);
}
BENCHMARK(IdlePass_RawEpoll)->Unit(benchmark::kMicrosecond);

// --- 1 KB messages through a compressed pair beside the codec alone ---

std::string Message(uint32_t n)
{
    // The same `n` gives the same text. Message(0) begins "seat 0 bets 0; ", which is 15
    // characters, so "seat 15 bets 2; " follows, as 15 % 13 is 2. Another `n` shifts the seat
    // numbers, which keeps the messages similar but not equal.
    std::string text;
    while (text.size() < 1024)
        text += "seat " + std::to_string((n + text.size()) % 97) + " bets " + std::to_string(text.size() % 13) + "; ";
    text.resize(1024);
    return text;
}

void Compressed_Ours(benchmark::State& state)
{
    Pair pair = Connect(false, true, [](SocketBase&, SocketBase&) {});
    std::vector<std::string> messages;
    for (uint32_t i = 0; i < 64; ++i)
        messages.push_back(Message(i));
    char sink[1024];
    uint32_t n = 0;
    for (auto _ : state) {
        // Cycles through the 64 texts. The counter may wrap, since 64 divides its range evenly.
        std::string const& message = messages[n++ % messages.size()];
        uint32_t sent = 0;
        while (sent < message.size())
            (void)pair.client->Send(message.data(), sent, 1024);
        uint32_t got = 0;
        // The whole message must arrive before the next one is sent, so an iteration covers a full
        // trip. `got` keeps its value between passes, and each Recv adds to it.
        while (got < 1024) {
            // A send of zero bytes gives the client end a turn in each pass without adding to the
            // message.
            uint32_t none = 0;
            (void)pair.client->Send(message.data(), none, 0);
            (void)pair.server->Recv(sink, got, 1024);
            if (got < 1024)
                SocketTicker(0);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(Compressed_Ours)->Unit(benchmark::kMicrosecond);

void Compressed_CodecAlone(benchmark::State& state)
{
    std::vector<std::string> messages;
    for (uint32_t i = 0; i < 64; ++i)
        messages.push_back(Message(i));
    // Each direction has its own state, zeroed once and kept from message to message, so
    // compressing and expanding do not overwrite each other's.
    std::vector<char> compressState(quicklz::kScratchSize, 0);
    std::vector<char> expandState(quicklz::kScratchSize, 0);
    // Data that does not compress can come out larger than it went in, hence the reserve on top of
    // the 1,024 bytes.
    std::vector<char> block(1024 + quicklz::kCompressionReserve);
    std::vector<uint8_t> plain(1024);
    uint32_t n = 0;
    for (auto _ : state) {
        std::string const& message = messages[n++ % messages.size()];
        uint32_t const size = qlz_compress(message.data(), block.data(), 1024, compressState.data());
        benchmark::DoNotOptimize(quicklz::Decompress(
            reinterpret_cast<uint8_t const*>(block.data()), size, plain.data(), plain.size(), expandState.data()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(Compressed_CodecAlone)->Unit(benchmark::kMicrosecond);

} // namespace
