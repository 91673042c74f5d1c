#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

// The one arrival order of the process that every serialized node shares: a
// serialized node may hand out its oldest packet only while that packet's
// serial number is the first of the order. Nodes of several threads may be
// serialized, so every operation takes the order's lock.
class NodeSerialOrder {
public:
    static NodeSerialOrder& Instance();

    NodeSerialOrder() = default;
    NodeSerialOrder(NodeSerialOrder const&) = delete;
    NodeSerialOrder& operator=(NodeSerialOrder const&) = delete;

    // The next serial number, appended to the order.
    uint32_t Append();
    [[nodiscard]] bool IsFirst(uint32_t serial) const;
    // Removes `serial` when it is first; false (and nothing removed) when not.
    bool TakeIfFirst(uint32_t serial);
    // Removes `serial` wherever it stands (a packet dropped unread).
    void Remove(uint32_t serial);
    // The first serial number of the order, or the next one to be given when
    // the order is empty; for the debug lines.
    [[nodiscard]] uint32_t First() const;
    [[nodiscard]] bool Contains(uint32_t serial) const;

private:
    mutable std::mutex m_mutex;
    uint32_t m_counter { 0 };
    std::deque<uint32_t> m_order;
};
