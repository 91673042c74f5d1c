#pragma once

#include "groundwork/core/globals.h"
#include "platform/net/socketwaiter.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CCommNodeLink;
class CCommRemoteClientBase;
class SocketMultiplexBase;
class SocketMultiplexCallback;

// The communication library's state of one thread: its socket registry with
// the pool of state records, and the lists the comm objects and nodes of the
// thread keep. It hangs in the thread's foundation block.
//
// State records are shared between the context and the socket object that
// uses one, so a socket object that outlives its thread's context keeps a
// valid record, and nothing is left behind when both are gone.
class xCommCtx final : public ThreadLocalData::ValueBase {
public:
    using Record = std::shared_ptr<SocketMultiplexBase>;

    xCommCtx();
    ~xCommCtx() override;
    xCommCtx(xCommCtx const&) = delete;
    xCommCtx& operator=(xCommCtx const&) = delete;

    // A record for a new socket object: a pooled one, else a new one, with
    // m_inUse set and a random id that is unique in the registry.
    Record TakeRecord();

    uint32_t m_threadId { 0 };
    // Not owned: every initialised communication node of the thread.
    std::list<CCommNodeLink*> m_localNodes;
    // Not owned: the comm objects that carry node packets, in address order.
    std::set<CCommRemoteClientBase*> m_remoteClients;
    std::map<uint32_t, Record> m_registry;
    std::deque<Record> m_freeRecords;

    // Reused by every ticker pass of the thread.
    platform::SocketWaiter m_waiter;
    std::vector<SocketMultiplexBase*> m_passRecords;
    std::set<SocketMultiplexCallback*> m_passCallbacks;

private:
    void Sweep();
};

// The calling thread's context, made on first use; null (and logged) when the
// thread has no foundation block.
xCommCtx* xGetContext();
// Deletes the calling thread's context, if any; 1 in any case. Socket objects
// that outlive it keep their records.
int32_t xCommClosedown();
