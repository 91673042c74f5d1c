/*
 * Links two AppServerComm objects without a socket: a block written by one side lands in the queue
 * of the other side's transport and waits there until that side reads it. Two pieces of state
 * decide whether traffic is possible, the peer pointer and the connected flag, and Send and
 * Receive check both. Connect, ConnectHandler and Attach raise the flag when a peer is set;
 * Disconnect lowers it but keeps the peer, while Exit drops the peer and the queue. Since nobody
 * works in the background, the peer gets to run only when this side calls its callback while
 * receiving or waiting to read.
 */
#include "wirelink/appserver/appservercommtransportloopback.h"

#include "groundwork/frame/framepacer.h"
#include "groundwork/log/log.h"
#include "wirelink/appserver/appservercomm.h"
#include "wirelink/socket/socketbase.h"

#include <algorithm>
#include <cstring>

namespace {

ox::log::Log const log("com.appservercomtransportloopback");

} // namespace

AppServerCommTransportLoopBack::ReceiveQueueItem::ReceiveQueueItem(uint8_t const* data, uint32_t size)
    : m_pubData(data, data + size)
{
}

bool AppServerCommTransportLoopBack::ReceiveQueueItem::Receive(uint8_t* buffer, uint32_t& position, uint32_t size)
{
    if (!buffer || size == 0)
        return log.Error(
            "AppServerCommTransportLoopBack::CReceiveQueItem::Receive: No buffer (pubDest: %p, ulSize: %u).",
            static_cast<void*>(buffer), size);
    // A full buffer counts as a caller's error, not as an empty read. The check also keeps the
    // unsigned size - position below from wrapping.
    if (position >= size)
        return log.Error("AppServerCommTransportLoopBack::CReceiveQueItem::Receive: Position is larger or equal to "
                         "size (ulPos: %u, ulSize: %u).",
            position, size);
    // The smaller of the free room and the unread rest. With 10 bytes in the block, position 2 and
    // size 6, the first call takes 4 and leaves m_ulPos at 4; a later call with enough room takes
    // the other 6, and Done becomes true.
    uint32_t const take
        = std::min<uint32_t>(size - position, static_cast<uint32_t>(m_pubData.size()) - m_ulPos);
    std::memcpy(buffer + position, m_pubData.data() + m_ulPos, take);
    position += take;
    m_ulPos += take;
    return true;
}

void AppServerCommTransportLoopBack::ReceiveQueueItem::StateDump() const
{
    log.Info("CReceiveQueItem::m_pubData: %p", static_cast<void const*>(m_pubData.data()));
    log.Info("CReceiveQueItem::m_ulPos: %u", m_ulPos);
    log.Info("CReceiveQueItem::m_ulSize: %zu", m_pubData.size());
}

AppServerCommTransportLoopBack::AppServerCommTransportLoopBack()
    : AppServerCommTransportBase(APP_TRANSPORT_TYPE_LOOPBACK)
{
}

// With a peer the transport counts as connected from the start, without a Connect. A null peer
// gives the same state as the default constructor.
AppServerCommTransportLoopBack::AppServerCommTransportLoopBack(AppServerComm* peer)
    : AppServerCommTransportBase(APP_TRANSPORT_TYPE_LOOPBACK)
    , m_pLoopBack(peer)
    , m_connected(peer != nullptr)
{
}

// The queued blocks are held by unique_ptr and cannot be copied; they also stay with the transport
// they were sent to.
AppServerCommTransportLoopBack::AppServerCommTransportLoopBack(AppServerCommTransportLoopBack const& other)
    : AppServerCommTransportBase(other)
    , m_pLoopBack(other.m_pLoopBack)
    , m_connected(other.m_connected)
{
}

AppServerCommTransportLoopBack& AppServerCommTransportLoopBack::operator=(AppServerCommTransportLoopBack const& other)
{
    if (this == &other)
        return *this;
    AppServerCommTransportBase::operator=(other);
    m_pLoopBack = other.m_pLoopBack;
    m_connected = other.m_connected;
    // Without this, unread blocks of the former connection would be read as if the new peer had
    // sent them.
    m_listReceiveQueue.clear();
    return *this;
}

AppServerCommTransportLoopBack::~AppServerCommTransportLoopBack()
{
    if (!Exit())
        log.Error("AppServerCommTransportLoopBack::~AppServerCommTransportLoopBack: Exit call failed.");
}

// The connected flag is not touched. If it was set, the next IsConnected finds no peer, lowers the
// flag and answers false.
bool AppServerCommTransportLoopBack::Exit()
{
    m_pLoopBack = nullptr;
    m_listReceiveQueue.clear();
    return true;
}

// Neither the settings nor the block switch matters, because there is nothing to wait for: the
// call either succeeds at once or fails for want of a peer.
bool AppServerCommTransportLoopBack::Connect(AppServerConnectInfo&, bool)
{
    if (!Disconnect())
        return log.Error("AppServerCommTransportLoopBack::Connect: Disconnect failed.");
    if (!m_pLoopBack)
        return log.Error("AppServerCommTransportLoopBack::Connect: No loop back.");
    m_connected = true;
    return true;
}

// Never answers "connecting". With a peer it raises the flag itself, so it also connects a
// transport on which Connect was not called before.
APP_CONNECT_HANDLER_RESULT_TYPE AppServerCommTransportLoopBack::ConnectHandler(AppServerConnectInfo&)
{
    if (!m_pLoopBack) {
        log.Error("AppServerCommTransportLoopBack::ConnectHandler: No loop back.");
        return APP_CONNECT_HANDLER_RESULT_FAILED;
    }
    m_connected = true;
    return APP_CONNECT_HANDLER_RESULT_CONNECTED;
}

bool AppServerCommTransportLoopBack::Attach(SocketBase*& socket)
{
    if (!Disconnect())
        return log.Error("AppServerCommTransportLoopBack::Attach: Disconnect failed.");
    if (!socket)
        return log.Error("AppServerCommTransportLoopBack::Attach: Socket not given.");
    // The socket is closed before the peer is checked, so the caller has given it up even when
    // Attach then fails for want of a peer.
    SocketBase::Close(socket, true);
    if (!m_pLoopBack)
        return log.Error("AppServerCommTransportLoopBack::Attach: No loop back.");
    m_connected = true;
    if (!IsConnected())
        return log.Error("AppServerCommTransportLoopBack::Attach: Socket is not connected.");
    return true;
}

// Not a pure query: a raised flag without a peer is lowered here, so the error is logged once and
// later calls just answer false.
bool AppServerCommTransportLoopBack::IsConnected()
{
    if (!m_connected)
        return false;
    if (!m_pLoopBack) {
        m_connected = false;
        return log.Error("AppServerCommTransportLoopBack::IsConnected: No loop back.");
    }
    return true;
}

// Only the flag changes. The peer is kept, which lets Connect succeed again later, and so are the
// blocks already queued.
bool AppServerCommTransportLoopBack::Disconnect()
{
    m_connected = false;
    return true;
}

bool AppServerCommTransportLoopBack::Send(uint8_t const* buffer, uint32_t& position, uint32_t size, bool)
{
    if (!m_connected)
        return log.Error("AppServerCommTransportLoopBack::Send: Not connected.");
    if (!m_pLoopBack)
        return log.Error("AppServerCommTransportLoopBack::Send: No loop back.");
    // The peer's transport is asked for on every send and not remembered, so a transport exchanged
    // on the peer's side is picked up by the next call.
    AppServerCommTransportBase* const transport = m_pLoopBack->GetTransport();
    if (!transport)
        return log.Error("AppServerCommTransportLoopBack::Send: Failed to get transport.");
    // The cast below is valid only for a loop-back transport, and the type value is what proves
    // it.
    if (transport->GetType() != APP_TRANSPORT_TYPE_LOOPBACK)
        return log.Error("AppServerCommTransportLoopBack::Send: Loopback transport object of wrong type.");
    if (!static_cast<AppServerCommTransportLoopBack*>(transport)->SendQueue(buffer, position, size))
        return log.Error("AppServerCommTransportLoopBack::Send: Transport Send failed.");
    return true;
}

// Runs on the receiver's object, called by the sender's Send. It does not look at the receiver's
// connected flag, so blocks can gather before the receiver connects.
bool AppServerCommTransportLoopBack::SendQueue(uint8_t const* buffer, uint32_t& position, uint32_t size)
{
    if (!buffer || size == 0) {
        log.Error("AppServerCommTransportLoopBack::CReceiveQueItem::Send: No buffer (pubSource: %p, ulSize: %u).",
            static_cast<void const*>(buffer), size);
        return log.Error("AppServerCommTransportLoopBack::SendQueue: Send on queue item failed.");
    }
    if (position >= size) {
        log.Error("AppServerCommTransportLoopBack::CReceiveQueItem::Send: Position is larger or equal to size (ulPos: "
                  "%u, ulSize: %u).",
            position, size);
        return log.Error("AppServerCommTransportLoopBack::SendQueue: Send on queue item failed.");
    }
    m_listReceiveQueue.push_back(std::make_unique<ReceiveQueueItem>(buffer + position, size - position));
    // The whole rest was taken, so the sender sees a complete send: position 3 and size 10 queue 7
    // bytes and leave position at 10.
    position = size;
    return true;
}

bool AppServerCommTransportLoopBack::Receive(uint8_t* buffer, uint32_t& position, uint32_t size)
{
    if (!m_connected)
        return log.Error("AppServerCommTransportLoopBack::Receive: Not connected.");
    if (!m_pLoopBack)
        return log.Error("AppServerCommTransportLoopBack::Receive: No loop back.");
    // The peer must run before the queue is looked at: its answer to a request sent just before
    // can then be read in this same call.
    if (!m_pLoopBack->LoopBackCallBack())
        return log.Error("AppServerCommTransportLoopBack::Receive: Loop back callback failed.");
    // No data is a success with the position unchanged, so callers have to compare positions to
    // learn whether something arrived.
    if (m_listReceiveQueue.empty())
        return true;
    auto& item = m_listReceiveQueue.front();
    if (item && !item->Receive(buffer, position, size))
        return log.Error("AppServerCommTransportLoopBack::Receive: Receive on queue item failed.");
    // A block that did not fit stays in front with its read offset, so the next call continues
    // there and the byte order is kept. The item reference must not be used after the pop.
    if (!item || item->Done())
        m_listReceiveQueue.pop_front();
    return true;
}

// Sleeps the full time when the queue is empty, as nothing here cuts the sleep short; with a block
// waiting it returns at once.
void AppServerCommTransportLoopBack::WaitForEvent(uint32_t ms)
{
    if (m_listReceiveQueue.empty())
        xSleep(ms);
}

void AppServerCommTransportLoopBack::WaitForReadEvent(uint32_t ms)
{
    // The peer answers only from its callback, which otherwise runs after
    // this wait: a blocking read would sleep its whole time-out for an answer
    // that is ready the moment the peer is asked. A failing callback is left
    // for the Receive that follows to report.
    if (m_listReceiveQueue.empty() && m_connected && m_pLoopBack)
        m_pLoopBack->LoopBackCallBack();
    // The queue is tested again in here, so an answer the callback has just queued skips the
    // sleep.
    WaitForEvent(ms);
}

void AppServerCommTransportLoopBack::StateDump() const
{
    AppServerCommTransportBase::StateDump();
    log.Info("AppServerCommTransportLoopBack::m_pLoopBack: %p", static_cast<void const*>(m_pLoopBack));
    for (auto const& item : m_listReceiveQueue) {
        log.Info("AppServerCommTransportLoopBack::m_listReceiveQueue::pItem: %p", static_cast<void const*>(item.get()));
        if (item)
            item->StateDump();
    }
}
