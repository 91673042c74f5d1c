#pragma once

#include <cstdint>
#include <vector>

class CCommRemoteClient;
class SocketBase;
class SocketMultiplexBase;
class xCommCtx;

// The calling thread's ticker, registered as the foundation's frame-wait
// callback: the remote clients' tick, one pass over every socket of the
// thread that waits up to `ms` (and always spends about that long), then the
// remote clients' tick again.
void SocketTicker(uint32_t ms);
// One wait of up to `ms` on this socket alone; returns at once when the
// socket waits for nothing.
void SocketTicker(uint32_t ms, SocketBase& socket);
// The client's handler when it has work, one wait on its socket alone, and
// its handler again.
void SocketTicker(uint32_t ms, CCommRemoteClient& client);
// Replaces the context's registry by the records of `sockets` (those that
// have one) and runs one pass over that context.
void SocketTicker(uint32_t ms, xCommCtx& context, std::vector<SocketBase*>& sockets);

// One pass over the context's sockets in id order: sets the event flags of
// each socket the system reports, then tells each attached callback once, in
// address order. Only one wait per pass: with 64 or more sockets in the first
// batch that waits for anything, it sleeps a sixteenth of the wait and then
// only looks; when nothing could wait it sleeps the whole time.
void SocketSelectPass(uint32_t ms, xCommCtx& context);
// One wait on a single record; never sleeps, returns at once when the record
// waits for nothing, calls the record's callback directly on an event.
void SocketSelectOne(uint32_t ms, SocketMultiplexBase& record);

// Runs the handlers of the context's remote clients that have work; the wait
// time drops to 0 when one of them asks for another round at once.
void TickRemoteClients(xCommCtx& context, uint32_t& waitTime);

// Kept for hosts of the older interface: there is no other multiplex.
bool EfficientSocketMultiplex();
void InactivateEfficientSocketMultiplex();
