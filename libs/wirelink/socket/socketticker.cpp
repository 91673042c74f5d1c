#include "wirelink/socket/socketticker.h"

#include "groundwork/frame/framepacer.h"
#include "groundwork/log/log.h"
#include "platform/net/socketwaiter.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketmultiplexbase.h"
#include "wirelink/socket/wsaerrortext.h"

static ox::log::Log const log("com.winsocket");

namespace {

// Windows' select took at most 64 handles, so the registry used to be served
// in batches of 64. One poll now covers every socket; what a caller could see
// of the batches stays: the sleep before a full first batch.
constexpr size_t kBatch = 64;

void AddRecord(platform::SocketWaiter& waiter, SocketMultiplexBase const& record)
{
    waiter.Add(record.m_socket, record.m_readWait, record.m_writeWait, record.IsConnecting());
}

bool Waits(SocketMultiplexBase const& record)
{
    return record.m_readWait || record.m_writeWait || record.IsConnecting();
}

// Sets the record's flags from the events of one wait; true when any was set.
bool Apply(SocketMultiplexBase& record, uint8_t events)
{
    if (events == 0)
        return false;
    if (events & platform::SocketWaiter::Readable)
        record.m_readEvent = true;
    if (events & platform::SocketWaiter::Writable) {
        record.SetWriteWait(false);
        record.m_writeEvent = true;
        if (record.m_connectWait) {
            record.m_connectWait = false;
            record.m_connectEvent = true;
        }
    }
    if (events & platform::SocketWaiter::Failed) {
        record.SetErrorEvent();
        log.Error("SocketTicker: Error in socket %u.", static_cast<unsigned>(record.m_socket));
    }
    return true;
}

void ReportWaitFailure()
{
    int const error = platform::LastSocketError();
    if (error == platform::kSocketInterrupted || error == platform::kSocketInProgress)
        return;
    log.Error("SocketTicker: select failed (%d, '%s').", error, WSAErrorText(error).c_str());
}

} // namespace

void SocketSelectPass(uint32_t ms, xCommCtx& context)
{
    auto& waiter = context.m_waiter;
    auto& records = context.m_passRecords;
    waiter.Clear();
    records.clear();

    size_t selectable = 0;
    size_t firstWaiting = SIZE_MAX;
    for (auto const& [id, record] : context.m_registry) {
        if (!record->IsSelectable())
            continue;
        if (Waits(*record)) {
            if (firstWaiting == SIZE_MAX)
                firstWaiting = selectable;
            AddRecord(waiter, *record);
            records.push_back(record.get());
        }
        ++selectable;
    }

    if (!records.empty()) {
        // The batch that would have waited is the first one with a waiting
        // socket; when it is full the pass only sleeps a little and looks.
        size_t const batchStart = firstWaiting / kBatch * kBatch;
        if (ms != 0 && selectable - batchStart >= kBatch) {
            xSleep(ms >> 4);
            ms = 0;
        }
        int const hits = waiter.Wait(ms);
        ms = 0;
        if (hits < 0) {
            ReportWaitFailure();
        } else if (hits > 0) {
            auto& callbacks = context.m_passCallbacks;
            callbacks.clear();
            for (uint32_t i = 0; i < records.size(); ++i) {
                SocketMultiplexBase& record = *records[i];
                if (Apply(record, waiter.Events(i)) && record.m_callback)
                    callbacks.insert(record.m_callback);
            }
            // Copied first: a callback may close sockets or tick again.
            std::vector<SocketMultiplexCallback*> const toTell(callbacks.begin(), callbacks.end());
            callbacks.clear();
            for (SocketMultiplexCallback* callback : toTell)
                callback->OnSocketEvent();
        }
    }
    if (ms != 0)
        xSleep(ms);
}

void SocketSelectOne(uint32_t ms, SocketMultiplexBase& record)
{
    if (!record.IsSelectable() || !Waits(record))
        return;
    platform::SocketWaiter waiter;
    AddRecord(waiter, record);
    int const hits = waiter.Wait(ms);
    if (hits < 0) {
        ReportWaitFailure();
        return;
    }
    if (Apply(record, waiter.Events(0)) && record.m_callback)
        record.m_callback->OnSocketEvent();
}

void SocketTicker(uint32_t ms)
{
    xCommCtx* context = xGetContext();
    if (!context) {
        xSleep(ms);
        return;
    }
    TickRemoteClients(*context, ms);
    SocketSelectPass(ms, *context);
    TickRemoteClients(*context, ms);
}

void SocketTicker(uint32_t ms, SocketBase& socket)
{
    if (SocketMultiplexBase* record = socket.GetMux())
        SocketSelectOne(ms, *record);
}

void SocketTicker(uint32_t ms, xCommCtx& context, std::vector<SocketBase*>& sockets)
{
    context.m_registry.clear();
    for (SocketBase* socket : sockets) {
        if (!socket)
            continue;
        SocketMultiplexBase* record = socket->GetMux();
        if (!record)
            continue;
        context.m_registry[record->m_id] = socket->SharedMux();
    }
    SocketSelectPass(ms, context);
}

bool EfficientSocketMultiplex() { return false; }

void InactivateEfficientSocketMultiplex() { }
