#pragma once

class SocketBase;

// A new unconnected socket, owned by the caller: plain, TLS, compressed, or
// compressed over TLS; null when it cannot be made.
SocketBase* SocketFactory(bool ssl, bool compressed);
