#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

// The packets a communication node accepted and its owner has not taken yet,
// oldest first, with the cursor that peeks and snooping walk. A serialized
// queue takes a serial number of the process-wide NodeSerialOrder for every
// packet and hands out an entry only while its number is first there.
//
// The queue is bounded in entries and payload bytes, so that a peer sending
// faster than the owner polls cannot grow the process without limit.
//
// One thread at a time, like its node; only the serial order is shared.
class NodeReceiveQueue {
public:
    static constexpr uint32_t kDefaultMaxBytes = 32u * 1024u * 1024u;
    static constexpr uint32_t kDefaultMaxEntries = 10000;

    enum class Result {
        Ok,
        // No entry at the position asked for.
        Empty,
        // Serialized: another node's packet arrived first and is still queued.
        NotInTurn,
        // Snooping is on and the head was not looked at yet.
        NotRead,
    };

    explicit NodeReceiveQueue(bool serialized);
    // Frees every entry and takes its serial number out of the order.
    ~NodeReceiveQueue();
    NodeReceiveQueue(NodeReceiveQueue const&) = delete;
    NodeReceiveQueue& operator=(NodeReceiveQueue const&) = delete;

    void SetLimits(uint32_t maxBytes, uint32_t maxEntries);
    [[nodiscard]] uint32_t GetMaxBytes() const { return m_maxBytes; }
    [[nodiscard]] uint32_t GetMaxEntries() const { return m_maxEntries; }

    // Appends an entry owning `payload` (a new[] block of `length` bytes);
    // `serial` receives its serial number (0 unless serialized). False, and
    // the payload dropped, when the entry would pass a limit.
    // `capacity` is the size of the block when it is larger than `length`
    // (a block from NewPayload).
    bool Insert(std::unique_ptr<char[]> payload, uint32_t length, uint32_t& serial, uint32_t capacity = 0);
    [[nodiscard]] bool HasRoomFor(uint32_t length) const;

    // Moves the cursor to the head and tells whether the owner may take it.
    Result Availability(bool ignoreSnooping);
    // Switches snooping on for good.
    void StartSnooping() { m_snooping = true; }
    // Switches snooping on, moves the cursor to the head and tells whether it
    // may be handed out.
    Result SnoopAvailability();
    // Moves the cursor one entry on; true when it then stands on an entry.
    bool SnoopNext();

    // Hands out the entry at the head (at the cursor with atCursor), still
    // owned by the queue, and marks it read. `serial` receives the entry's
    // serial number for the caller's lines.
    Result Peek(bool atCursor, char*& data, uint32_t& length, uint32_t& serial);
    // Removes the entry at the head (at the cursor with atCursor) and hands
    // its payload to `payload` (null when not wanted); the cursor moves to the
    // following entry, or to the head without atCursor.
    // `capacity` (when given) receives the size of the handed-out block.
    Result Remove(bool atCursor, std::unique_ptr<char[]>* payload, uint32_t& serial, uint32_t* capacity = nullptr);

    // A new[] block of at least `length` bytes for a payload (its size in
    // `capacity`): one handed back through Recycle when one is large enough,
    // else a new one. Null when memory is out.
    std::unique_ptr<char[]> NewPayload(uint32_t length, uint32_t& capacity);
    // Takes back a payload block of `capacity` bytes for a later NewPayload;
    // a few are kept, the rest freed.
    void Recycle(std::unique_ptr<char[]> block, uint32_t capacity);

    // Frees every entry; the serial numbers that left the order, for the
    // caller's lines.
    std::vector<uint32_t> Clear();

    [[nodiscard]] bool IsSerialized() const { return m_serialized; }
    [[nodiscard]] bool IsSnooping() const { return m_snooping; }
    [[nodiscard]] size_t Count() const { return m_entries.size(); }
    [[nodiscard]] uint64_t Bytes() const { return m_bytes; }
    [[nodiscard]] bool CursorAtEnd() const { return m_cursor == m_entries.end(); }

private:
    struct Entry {
        std::unique_ptr<char[]> payload;
        uint32_t length { 0 };
        uint32_t capacity { 0 };
        bool read { false };
        uint32_t serial { 0 };
    };

    [[nodiscard]] bool InTurn(Entry const& entry) const;

    bool m_serialized;
    bool m_snooping { false };
    uint32_t m_maxBytes { kDefaultMaxBytes };
    uint32_t m_maxEntries { kDefaultMaxEntries };
    uint64_t m_bytes { 0 };
    std::list<Entry> m_entries;
    std::list<Entry>::iterator m_cursor;
    // Emptied entries kept for the next packets: a node that takes what it
    // receives allocates no list entry per packet.
    std::list<Entry> m_spare;
    // Payload blocks taken back, so that a node that takes what it receives
    // does not allocate a block per packet either.
    struct SpareBlock {
        std::unique_ptr<char[]> block;
        uint32_t capacity { 0 };
    };
    std::vector<SpareBlock> m_spareBlocks;
};
