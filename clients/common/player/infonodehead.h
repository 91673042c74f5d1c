#pragma once

#include "groundwork/core/tick.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CCommNode;

namespace common {

// The packet waiting at the head of the info node, as the answer polls see
// it. Every poll of a pass asks about the same packet, so it is read once
// when it comes to the head and the names of its items (and the root tag of
// its "XML" item) are kept until it leaves. A packet that stands at the head
// longer than the limit is taken off and dropped: nothing claimed it, and it
// would stall every answer behind it. Main thread only.
class InfoNodeHead {
public:
    static constexpr uint32_t kDefaultUnclaimedLimit = 30000;

    InfoNodeHead() = default;
    InfoNodeHead(InfoNodeHead const&) = delete;
    InfoNodeHead& operator=(InfoNodeHead const&) = delete;

    // Looks at the node's head, dropping packets that stood there beyond the
    // limit; true when a packet waits. `node` may be null.
    bool Refresh(CCommNode* node);
    // Whether the head packet holds a top-level item of that name (ignoring
    // case, as KCBL names are compared).
    [[nodiscard]] bool Holds(char const* item) const;
    // The root tag of the tree in the head packet's first "XML" item; empty
    // when there is none.
    [[nodiscard]] std::string const& XmlRoot() const { return m_xmlRoot; }
    // Called by whoever takes the head packet off the node.
    void Forget() { m_known = false; }

    void SetUnclaimedLimit(uint32_t ms) { m_limit = ms; }
    [[nodiscard]] uint32_t GetUnclaimedLimit() const { return m_limit; }
    // How many packets were dropped unclaimed.
    [[nodiscard]] uint32_t Dropped() const { return m_dropped; }

private:
    static constexpr size_t kEdge = 32;

    [[nodiscard]] bool IsKnown(CCommNode const* node, char const* data, uint32_t length) const;
    void Read(CCommNode const* node, char const* data, uint32_t length);
    void Drop(CCommNode& node);

    bool m_known { false };
    CCommNode const* m_node { nullptr };
    char const* m_data { nullptr };
    uint32_t m_length { 0 };
    // The packet's first and last bytes, so that a new packet the queue
    // happens to place at the old address is still seen as new.
    std::array<char, 2 * kEdge> m_edges {};
    ::Tick m_since;
    std::vector<std::string> m_items; // upper case
    std::string m_firstItem;
    std::string m_xmlRoot;
    uint32_t m_limit { kDefaultUnclaimedLimit };
    uint32_t m_dropped { 0 };
};

} // namespace common
