#pragma once

// Loopback TCP ports for tests that start a server or need one that is not
// there.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace loopbackport_detail {

inline sockaddr_in Address(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace loopbackport_detail

// A loopback port nobody listened on a moment ago: for a server to take, or
// as one that refuses connections.
inline uint16_t UnusedLoopbackPort()
{
    int const fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackport_detail::Address(0);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// True when something accepts connections on the loopback port.
inline bool LoopbackListening(uint16_t port)
{
    int const fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackport_detail::Address(port);
    bool const ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}
