/*
 * Both flags together are tested first, so each later test has one flag left to decide, and
 * nothrow new makes a failed allocation of the object a null result.
 */
#include "wirelink/socket/socketfactory.h"

#include "wirelink/socket/compressedsocket.h"

#include <new>

SocketBase* SocketFactory(bool ssl, bool compressed)
{
    if (ssl && compressed)
        return new (std::nothrow) CompressedSocket<SSLSocket>(false);
    if (ssl)
        return new (std::nothrow) SSLSocket;
    if (compressed)
        return new (std::nothrow) CompressedSocket<Socket>(false);
    return new (std::nothrow) Socket;
}
