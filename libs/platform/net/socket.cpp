/*
 * Wraps the system's IPv4 socket calls and translates their failures into Windows socket error
 * numbers. Most functions make one system call and, when it fails, pass through a helper that
 * converts errno and stores the number for the calling thread. Addresses and ports cross this
 * interface in host order and are swapped only next to the system call. Sockets opened or accepted
 * here are non-blocking, so a connect usually finishes later, and its outcome is asked for
 * separately.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

    // One value per thread, so a failure in one thread cannot replace the number another is about
    // to read. Successful calls do not reset it; it means something only after a failure.
    thread_local int t_lastSocketError = 0;

    // Reads errno, so it must run directly after the failed call, before anything else can change
    // it. It returns false so that callers can record and return in one statement.
    bool Fail()
    {
        t_lastSocketError = SocketErrorFromErrno(errno);
        return false;
    }

} // namespace

int LastSocketError() { return t_lastSocketError; }

void SetLastSocketError(int error) { t_lastSocketError = error; }

// Searches the table from the top for the first match. Several system errors may share one number:
// EPIPE and ECONNRESET both give 10054, so writing to a closed connection looks like a reset.
int SocketErrorFromErrno(int error)
{
    struct Pair {
        int system;
        int socket;
    };
    static constexpr Pair pairs[] = {
        { EINTR, 10004 },
        { EBADF, 10009 },
        { EACCES, 10013 },
        { EPERM, 10013 },
        { EFAULT, 10014 },
        { EINVAL, 10022 },
        { EMFILE, 10024 },
        { ENFILE, 10024 },
        { EAGAIN, 10035 },
        { EINPROGRESS, 10036 },
        { EALREADY, 10037 },
        { ENOTSOCK, 10038 },
        { EDESTADDRREQ, 10039 },
        { EMSGSIZE, 10040 },
        { EPROTOTYPE, 10041 },
        { ENOPROTOOPT, 10042 },
        { EPROTONOSUPPORT, 10043 },
        { ESOCKTNOSUPPORT, 10044 },
        { EOPNOTSUPP, 10045 },
        { EPFNOSUPPORT, 10046 },
        { EAFNOSUPPORT, 10047 },
        { EADDRINUSE, 10048 },
        { EADDRNOTAVAIL, 10049 },
        { ENETDOWN, 10050 },
        { ENETUNREACH, 10051 },
        { ENETRESET, 10052 },
        { ECONNABORTED, 10053 },
        { ECONNRESET, 10054 },
        { EPIPE, 10054 },
        { ENOBUFS, 10055 },
        { ENOMEM, 10055 },
        { EISCONN, 10056 },
        { ENOTCONN, 10057 },
        { ESHUTDOWN, 10058 },
        { ETOOMANYREFS, 10059 },
        { ETIMEDOUT, 10060 },
        { ECONNREFUSED, 10061 },
        { ELOOP, 10062 },
        { ENAMETOOLONG, 10063 },
        { EHOSTDOWN, 10064 },
        { EHOSTUNREACH, 10065 },
        { ENOTEMPTY, 10066 },
        { EUSERS, 10068 },
        { EDQUOT, 10069 },
        { ESTALE, 10070 },
        { EREMOTE, 10071 },
    };
    if (error == 0)
        return 0;
    // Equal to EAGAIN on Linux, where the table would find it too; the separate test also covers
    // systems on which the two differ.
    if (error == EWOULDBLOCK)
        return 10035;
    for (auto const& pair : pairs)
        if (pair.system == error)
            return pair.socket;
    // WSASYSCALLFAILURE: the closest for a system error without a socket number.
    return 10107;
}

int SocketErrorFromLookup(int error)
{
    switch (error) {
    case 0:
        return 0;
    case EAI_NONAME:
        return 11001;
    case EAI_AGAIN:
        return 11002;
    case EAI_FAIL:
        return 11003;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return 11004;
    case EAI_MEMORY:
        return 10055;
    // The real cause is in errno here, so the conversion has to follow the failed look-up at once.
    case EAI_SYSTEM:
        return SocketErrorFromErrno(errno);
    default:
        return 11003;
    }
}

SocketHandle OpenStreamSocket()
{
    int const handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        Fail();
        return kInvalidSocket;
    }
    return handle;
}

bool SetSocketNonBlocking(SocketHandle socket)
{
    // The current flags are read first and written back with the new one, because F_SETFL replaces
    // the whole set.
    int const flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
        return Fail();
    return true;
}

bool ConnectSocket(SocketHandle socket, uint32_t address, uint16_t port)
{
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(address);
    if (::connect(socket, reinterpret_cast<sockaddr const*>(&target), sizeof target) == 0)
        return true;
    // A non-blocking connect that goes on in the background counts as "would block".
    if (errno == EINPROGRESS) {
        t_lastSocketError = kSocketWouldBlock;
        return false;
    }
    return Fail();
}

// Returns the error instead of recording it for LastSocketError. Reading SO_ERROR also clears it,
// so a second call can report 0 after a failure. A connect still in progress gives 0 as well, so
// ask only once the socket has become ready.
int SocketConnectResult(SocketHandle socket)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
        error = errno;
    return SocketErrorFromErrno(error);
}

namespace {

    bool SetFlag(SocketHandle socket, int option)
    {
        int const on = 1;
        if (::setsockopt(socket, SOL_SOCKET, option, &on, sizeof on) < 0)
            return Fail();
        return true;
    }

} // namespace

bool SetSocketReuseAddress(SocketHandle socket) { return SetFlag(socket, SO_REUSEADDR); }

bool SetSocketKeepAlive(SocketHandle socket) { return SetFlag(socket, SO_KEEPALIVE); }

bool BindSocketAnyAddress(SocketHandle socket, uint16_t port) { return BindSocket(socket, INADDR_ANY, port); }

bool BindSocket(SocketHandle socket, uint32_t address, uint16_t port)
{
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
    if (::bind(socket, reinterpret_cast<sockaddr const*>(&local), sizeof local) < 0)
        return Fail();
    return true;
}

bool ListenSocket(SocketHandle socket, int backlog)
{
    if (::listen(socket, backlog) < 0)
        return Fail();
    return true;
}

SocketHandle AcceptSocket(SocketHandle socket)
{
    // On Linux an accepted socket does not inherit these flags from the listening one, so they are
    // requested again.
    int const handle = ::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (handle < 0) {
        Fail();
        return kInvalidSocket;
    }
    return handle;
}

int32_t SendSocket(SocketHandle socket, void const* data, uint32_t size)
{
    // The count is capped so that the result fits the signed 32-bit return value. A non-blocking
    // send may also take fewer bytes than offered; the caller has to send the rest.
    size_t const count = size > INT32_MAX ? static_cast<size_t>(INT32_MAX) : size;
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a signal
    // that would end the process by default.
    ssize_t const sent = ::send(socket, data, count, MSG_NOSIGNAL);
    if (sent < 0) {
        Fail();
        return -1;
    }
    return static_cast<int32_t>(sent);
}

int32_t RecvSocket(SocketHandle socket, void* data, uint32_t size)
{
    size_t const count = size > INT32_MAX ? static_cast<size_t>(INT32_MAX) : size;
    ssize_t const received = ::recv(socket, data, count, 0);
    if (received < 0) {
        Fail();
        return -1;
    }
    // A request for 0 bytes also returns 0, so callers that read 0 as the peer's close must ask
    // for at least one byte.
    return static_cast<int32_t>(received);
}

bool ShutdownSocket(SocketHandle socket)
{
    // Ends the traffic but keeps the descriptor, which still has to go through CloseSocket.
    if (::shutdown(socket, SHUT_RDWR) < 0)
        return Fail();
    return true;
}

bool CloseSocket(SocketHandle socket)
{
    // Linux releases the descriptor even when close reports an error, so it
    // is never retried.
    if (::close(socket) < 0)
        return Fail();
    return true;
}

bool SocketAddress(SocketHandle socket, bool local, uint32_t& address, uint16_t& port)
{
    sockaddr_in name {};
    socklen_t size = sizeof name;
    int const result = local ? ::getsockname(socket, reinterpret_cast<sockaddr*>(&name), &size)
                             : ::getpeername(socket, reinterpret_cast<sockaddr*>(&name), &size);
    if (result < 0)
        return Fail();
    // A socket of another family would have its address bytes misread as IPv4, so it is refused
    // with the number EAFNOSUPPORT maps to.
    if (name.sin_family != AF_INET) {
        t_lastSocketError = 10047;
        return false;
    }
    address = ntohl(name.sin_addr.s_addr);
    port = ntohs(name.sin_port);
    return true;
}

bool ResolveIPv4(std::string const& host, uint32_t& address)
{
    in_addr numeric {};
    // Numeric text is handled without a look-up and so does not block. inet_aton also accepts
    // short forms: "127.1" means 127.0.0.1.
    if (::inet_aton(host.c_str(), &numeric) != 0) {
        address = ntohl(numeric.s_addr);
        return true;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int const result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0) {
        t_lastSocketError = SocketErrorFromLookup(result);
        return false;
    }
    bool ok = false;
    for (addrinfo const* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            address = ntohl(reinterpret_cast<sockaddr_in const*>(entry->ai_addr)->sin_addr.s_addr);
            ok = true;
            break;
        }
    }
    ::freeaddrinfo(found);
    // The look-up succeeded but held no IPv4 entry; this is the number also used for a name
    // without address data.
    if (!ok)
        t_lastSocketError = 11004;
    return ok;
}

} // namespace platform
