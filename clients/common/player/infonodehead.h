#pragma once

#include "common/player/caseblindnameset.h"
#include "groundwork/core/tick.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CCommNode;
class CKCBL;

namespace common {

// The packet waiting at the head of the info node, as the answer polls see
// it. Every poll of a pass asks about the same packet, so it is read once
// when it comes to the head and kept until it leaves; the poll that claims it
// takes the document as read rather than reading the packet again. Most
// answers carry their answer item first, so that is looked at before the
// names of all items (and the root tag of the "XML" item) are gathered, which
// happens at most once per packet. A packet that stands at the head longer
// than the limit is taken off and dropped: nothing claimed it, and it would
// stall every answer behind it. Main thread only.
class InfoNodeHead {
public:
    static constexpr uint32_t kDefaultUnclaimedLimit = 30000;

    InfoNodeHead();
    ~InfoNodeHead();
    InfoNodeHead(InfoNodeHead const&) = delete;
    InfoNodeHead& operator=(InfoNodeHead const&) = delete;

    // Looks at the node's head, dropping packets that stood there beyond the
    // limit; true when a packet waits. `node` may be null.
    bool Refresh(CCommNode* node);
    // Whether the head packet holds a top-level item of that name (ignoring
    // case, as KCBL names are compared).
    [[nodiscard]] bool Holds(char const* item);
    // The root tag of the tree in the head packet's first "XML" item; empty
    // when there is none.
    [[nodiscard]] std::string const& XmlRoot();
    // The head packet as read, or null when it could not be read. Valid
    // until the next Refresh, Forget or Take.
    [[nodiscard]] CKCBL* Document() const { return m_imported ? m_document.get() : nullptr; }
    // Hands the head packet as read to whoever takes the packet off the node
    // (null when it could not be read) and forgets it.
    [[nodiscard]] std::unique_ptr<CKCBL> Take();
    // Called by whoever takes the head packet off the node.
    void Forget();

    void SetUnclaimedLimit(uint32_t ms) { m_limit = ms; }
    [[nodiscard]] uint32_t GetUnclaimedLimit() const { return m_limit; }
    // How many packets were dropped unclaimed.
    [[nodiscard]] uint32_t Dropped() const { return m_dropped; }

private:
    static constexpr size_t kEdge = 32;

    [[nodiscard]] bool IsKnown(CCommNode const* node, char const* data, uint32_t length) const;
    void Read(CCommNode const* node, char const* data, uint32_t length);
    // Gathers the item names and the "XML" root of the head packet, once.
    void Index();
    void Drop(CCommNode& node);
    void ForgetItems();

    bool m_known { false };
    CCommNode const* m_node { nullptr };
    char const* m_data { nullptr };
    uint32_t m_length { 0 };
    // The packet's first and last bytes, so that a new packet the queue
    // happens to place at the old address is still seen as new.
    std::array<char, 2 * kEdge> m_edges {};
    ::Tick m_since;
    // The head packet as read; it holds the names m_items and m_firstKeyword
    // point at.
    std::unique_ptr<CKCBL> m_document;
    bool m_imported { false };
    bool m_indexed { false };
    char const* m_firstKeyword { nullptr };
    // Every poll of a pass finds its item in one look-up however many items
    // the packet holds; the set keeps its table from packet to packet.
    CaseBlindNameSet m_items;
    std::string m_firstItem;
    std::string m_xmlRoot;
    uint32_t m_limit { kDefaultUnclaimedLimit };
    uint32_t m_dropped { 0 };
};

} // namespace common
