#pragma once

#include "wirelink/appserver/appservercommtransportbase.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class AppServerComm;

// An in-process pipe to another AppServerComm on the same thread (the
// application-server emulation of play for fun). A send appends a copy of the
// bytes to the peer's loop-back transport; a receive first lets the peer
// serve (its LoopBackCallBack), then reads from this transport's own queue.
class AppServerCommTransportLoopBack : public AppServerCommTransportBase {
public:
    // One sent block and how much of it was read.
    class ReceiveQueueItem {
    public:
        ReceiveQueueItem(uint8_t const* data, uint32_t size);
        virtual ~ReceiveQueueItem() = default;
        ReceiveQueueItem(ReceiveQueueItem const&) = delete;
        ReceiveQueueItem& operator=(ReceiveQueueItem const&) = delete;

        // Copies as much as fits into buffer + position and advances both.
        bool Receive(uint8_t* buffer, uint32_t& position, uint32_t size);
        bool Done() const { return m_ulPos >= m_pubData.size(); }
        void StateDump() const;

    private:
        std::vector<uint8_t> m_pubData;
        uint32_t m_ulPos { 0 };
    };

    AppServerCommTransportLoopBack();
    // The peer is not owned and must outlive the transport.
    explicit AppServerCommTransportLoopBack(AppServerComm* peer);
    // A copy has the same peer and connection, and an empty queue.
    AppServerCommTransportLoopBack(AppServerCommTransportLoopBack const& other);
    AppServerCommTransportLoopBack& operator=(AppServerCommTransportLoopBack const& other);
    ~AppServerCommTransportLoopBack() override;

    // Forgets the peer and drops every queued block.
    bool Exit() override;
    bool Connect(AppServerConnectInfo& settings, bool block) override;
    APP_CONNECT_HANDLER_RESULT_TYPE ConnectHandler(AppServerConnectInfo& settings) override;
    // A socket has no use here: it is closed and freed, and the caller's
    // pointer cleared.
    bool Attach(SocketBase*& socket) override;
    bool IsConnected() override;
    bool Disconnect() override;
    // Reads from one queued block at most.
    bool Receive(uint8_t* buffer, uint32_t& position, uint32_t size) override;
    // Always complete in one call.
    bool Send(uint8_t const* buffer, uint32_t& position, uint32_t size, bool block) override;
    void WaitForEvent(uint32_t ms) override;
    void WaitForReadEvent(uint32_t ms) override;
    void StateDump() const override;

    // Appends a copy of buffer[position, size) to this transport's queue.
    bool SendQueue(uint8_t const* buffer, uint32_t& position, uint32_t size);

private:
    AppServerComm* m_pLoopBack { nullptr };
    bool m_connected { false };
    std::list<std::unique_ptr<ReceiveQueueItem>> m_listReceiveQueue;
};
