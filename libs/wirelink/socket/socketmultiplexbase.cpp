/*
 * Puts a record back to its unconnected state; a repeated call finds the handle invalid and just
 * clears the flags again.
 */
#include "wirelink/socket/socketmultiplexbase.h"

void SocketMultiplexBase::Close(bool graceful)
{
    if (m_socket != platform::kInvalidSocket) {
        // IsConnected reads the handle and the flags, so it has to be asked before they are reset
        // below.
        if (graceful && IsConnected())
            platform::ShutdownSocket(m_socket);
        platform::CloseSocket(m_socket);
    }
    m_socket = platform::kInvalidSocket;
    m_readWait = m_writeWait = m_connectWait = false;
    m_readEvent = m_writeEvent = m_connectEvent = m_errorEvent = false;
    m_callback = nullptr;
}
