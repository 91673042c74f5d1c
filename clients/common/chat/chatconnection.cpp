/*
 * Writes a whole buffer to the chat socket under the send mutex, looping until the last byte is
 * out, so data from two threads cannot interleave. newInstance makes a separate connection object
 * with the same handler, log, server and port.
 */
#include "common/chat/chatconnection.h"

#include "platform/net/socket.h"

#include <gloox/mutexguard.h>

#include <cstdint>
#include <limits>

namespace common {

ChatConnection::ChatConnection(
    gloox::ConnectionDataHandler* handler, gloox::LogSink const& logInstance, std::string const& server, int port)
    : gloox::ConnectionTCPClient(handler, logInstance, server, port)
{
}

bool ChatConnection::send(std::string const& data)
{
    gloox::util::MutexGuard const lock(m_sendMutex);
    if (data.empty() || m_socket < 0)
        return false;
    size_t sent = 0;
    while (sent < data.size()) {
        size_t const left = data.size() - sent;
        // The count sent comes back in an int32_t, so one chunk must not exceed what that can
        // hold.
        uint32_t const chunk = left > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                          : static_cast<uint32_t>(left);
        int32_t const now = platform::SendSocket(m_socket, data.data() + sent, chunk);
        if (now < 0 && platform::LastSocketError() == platform::kSocketInterrupted)
            continue;
        // Zero counts as failure too, since going on would loop without progress.
        if (now <= 0)
            return false;
        sent += static_cast<size_t>(now);
        m_totalBytesOut += now;
    }
    return true;
}

gloox::ConnectionBase* ChatConnection::newInstance() const
{
    return new ChatConnection(m_handler, m_logInstance, m_server, m_port);
}

} // namespace common
