#pragma once

#include <cstdint>

class PacketBlockSpare;

// The node-packet format "PCKT": a 12-byte header (magic, type, flags,
// reserved, total size big-endian), for node packets followed by a node
// header (node id, session index, node type, name length, all big-endian,
// then the name and a zero byte) and the payload.
//
// A packet is one block (a char array) of exactly its size in bytes, made by
// BuildPacket or MakeNewPacket and released with DeletePacket. SXPacket and SXPacketCNode
// are views laid over the start of such a block; a view's checks never read
// past the size the header states, so the block must hold that many bytes.

enum : uint8_t {
    PACKET_TYPE_RAW = 1,
    PACKET_TYPE_CNODE = 2,
    PACKET_TYPE_CNODEREG = 3,
    PACKET_TYPE_CNODEUNREG = 4,
};

enum CNODETYPES : uint32_t {
    CNODE_ANY = 1,
    CNODE_SERVER = 2,
    CNODE_CLIENT = 3,
};

struct SXPacket {
    static constexpr uint32_t kHeaderSize = 12;

    void SXPacket_Init();
    void MakePacket(uint8_t type, uint32_t size);
    [[nodiscard]] bool ValidateHeader() const;
    // A new block with a copy of the whole packet, or false when the header
    // is not valid.
    bool MakeNewPacket(SXPacket*& copy) const;

    bool GetPacketType(uint8_t& type) const;
    bool GetPacketSize(uint32_t& size) const;
    bool GetDataPtr(void*& data);
    bool GetFullHeaderSize(uint32_t& size) const;
    void SetDontLogFlag(bool dontLog);
    [[nodiscard]] bool GetDontLogFlag() const;

    // The stored size, unchecked.
    [[nodiscard]] uint32_t RawSize() const;

    char magic[4];
    uint8_t type;
    uint8_t flags;
    uint8_t reserved[2];
    uint8_t size[4];
};

struct SXPacketCNode : SXPacket {
    static constexpr uint32_t kNodeHeaderSize = 29;

    void SXPacketCNode_Init();
    [[nodiscard]] bool ValidateNodeHeader() const;

    void SetNodeId(uint32_t id);
    void SetNodeSessionIndex(uint32_t index);
    void SetNodeType(CNODETYPES type);
    void SetNodeNameSize(uint32_t size);
    // Copies the name with its zero byte when its length is the stored one.
    void SetNodeName(char const* name);

    bool GetNodeId(uint32_t& id) const;
    bool GetNodeSessionIndex(uint32_t& index) const;
    bool GetNodeType(CNODETYPES& type) const;
    bool GetNodeNameSize(uint32_t& size) const;
    bool GetFullNodeHeaderSize(uint32_t& size) const;
    bool GetNodeDataPtr(void*& data);
    // The zero-terminated name inside the packet, or null.
    char* GetNodeName();

    uint8_t nodeId[4];
    uint8_t sessionIndex[4];
    uint8_t nodeType[4];
    uint8_t nameLength[4];
    char name[4];
};

static_assert(sizeof(SXPacket) == 12);
static_assert(sizeof(SXPacketCNode) == 32);

// The fields of a node packet (types 2 to 4), read after one check of what
// the getters each check again: the packet header, the node header and the
// name's zero byte.
struct NodePacketFields {
    uint8_t type { 0 };
    uint32_t size { 0 };
    uint32_t id { 0 };
    uint32_t sessionIndex { 0 };
    CNODETYPES nodeType { CNODE_ANY };
    uint32_t nameSize { 0 };
    // Inside the packet, zero-terminated at nameSize (an earlier zero ends the name early).
    char* name { nullptr };

    [[nodiscard]] uint32_t DataOffset() const { return SXPacketCNode::kNodeHeaderSize + nameSize; }
    [[nodiscard]] uint32_t DataLength() const { return size - DataOffset(); }
};

// False, silently, when the packet is no sound node packet; a caller that
// must say why asks the getters, which log it.
bool ReadNodePacketFields(SXPacket* packet, NodePacketFields& fields);

// A new packet owned by the caller (DeletePacket), or null. Raw packets
// ignore the node arguments; a null name is the empty name.
SXPacket* BuildPacket(uint8_t type, uint32_t nodeId, char const* nodeName, CNODETYPES nodeType, uint32_t sessionIndex,
    char const* data, uint32_t dataLength, bool dontLog);
// As above, the block taken from `spare` (when not null) if it fits there.
SXPacket* BuildPacket(uint8_t type, uint32_t nodeId, char const* nodeName, CNODETYPES nodeType, uint32_t sessionIndex,
    char const* data, uint32_t dataLength, bool dontLog, PacketBlockSpare* spare);
// Reads a packet: `data` becomes a new block (delete[]) with a copy of the
// payload, even an empty one; `nodeName` points into the packet (null when
// the name is not terminated). The packet stays the caller's.
bool ExtractPacket(SXPacket* packet, uint8_t& type, uint32_t& nodeId, char*& nodeName, CNODETYPES& nodeType,
    uint32_t& sessionIndex, char*& data, uint32_t& dataLength);
// Releases a packet made by BuildPacket or MakeNewPacket; null is fine.
void DeletePacket(SXPacket* packet);
