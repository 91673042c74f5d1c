#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Non-blocking IPv4 stream sockets as a handful of whole jobs. Every call that
// fails records a socket error number for the calling thread (LastSocketError),
// in the numbering of the Windows socket interface the communication layer
// reports with: 10035 would block (also a connect in progress), 10004
// interrupted, 10054 reset, 11001 host not found, and so on.
using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// Socket error numbers the communication layer treats specially.
inline constexpr int kSocketWouldBlock = 10035;
inline constexpr int kSocketInterrupted = 10004;
inline constexpr int kSocketInProgress = 10036;
inline constexpr int kSocketConnectionReset = 10054;

// The last socket error of this thread (0 when none was recorded).
[[nodiscard]] int LastSocketError();
void SetLastSocketError(int error);
// The socket error number for a system error number (errno); 0 stays 0.
[[nodiscard]] int SocketErrorFromErrno(int error);
// The socket error number for a name look-up failure (getaddrinfo's EAI_*).
[[nodiscard]] int SocketErrorFromLookup(int error);

// A new non-blocking, close-on-exec IPv4 stream socket; kInvalidSocket on failure.
[[nodiscard]] SocketHandle OpenStreamSocket();
[[nodiscard]] bool SetSocketNonBlocking(SocketHandle socket);
// Starts a connect to `address` (host order). True when it completed at once;
// false with 10035 recorded when it is in progress, or another error.
[[nodiscard]] bool ConnectSocket(SocketHandle socket, uint32_t address, uint16_t port);
// The outcome of a connect that was in progress: 0 connected, else its error.
[[nodiscard]] int SocketConnectResult(SocketHandle socket);
[[nodiscard]] bool SetSocketReuseAddress(SocketHandle socket);
[[nodiscard]] bool SetSocketKeepAlive(SocketHandle socket);
// Binds to `port` on all interfaces (0: any free port).
[[nodiscard]] bool BindSocketAnyAddress(SocketHandle socket, uint16_t port);
// Binds to `port` on one local IPv4 address (host order; 0 is every interface).
[[nodiscard]] bool BindSocket(SocketHandle socket, uint32_t address, uint16_t port);
[[nodiscard]] bool ListenSocket(SocketHandle socket, int backlog);
// One pending connection as a new non-blocking socket; kInvalidSocket with
// 10035 recorded when none is pending.
[[nodiscard]] SocketHandle AcceptSocket(SocketHandle socket);
// Bytes sent or received, or -1 with the error recorded. Sending never raises
// SIGPIPE; receiving 0 means the peer closed its side.
[[nodiscard]] int32_t SendSocket(SocketHandle socket, void const* data, uint32_t size);
[[nodiscard]] int32_t RecvSocket(SocketHandle socket, void* data, uint32_t size);
// Shuts both directions down.
bool ShutdownSocket(SocketHandle socket);
bool CloseSocket(SocketHandle socket);
// The local or the peer's address and port, in host order.
[[nodiscard]] bool SocketAddress(SocketHandle socket, bool local, uint32_t& address, uint16_t& port);

// The first IPv4 address of `host` (a dotted number or a name), in host
// order. A name look-up blocks the calling thread.
[[nodiscard]] bool ResolveIPv4(std::string const& host, uint32_t& address);

} // namespace platform
