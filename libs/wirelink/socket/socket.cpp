/*
 * Switches the socket's handle to non-blocking mode; the base class calls this for each handle it
 * opens or accepts, and gives up on false.
 */
#include "wirelink/socket/socket.h"

#include "groundwork/log/log.h"
#include "wirelink/socket/socketmultiplexbase.h"
#include "wirelink/socket/wsaerrortext.h"

static ox::log::Log const log("com.winsocket");

bool Socket::SetNonBlocked()
{
    platform::SocketHandle const handle = Handle();
    if (platform::SetSocketNonBlocking(handle))
        return true;
    return log.Error("Socket::SetNonBlocked: Unable to set block mode (%u, '%s').", static_cast<unsigned>(handle),
        LastWSAErrorText().c_str());
}
