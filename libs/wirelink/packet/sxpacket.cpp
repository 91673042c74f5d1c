/*
 * Builds, checks and takes apart packets that live in a single char block, with the structs laid
 * over its start as views. BuildPacket sizes the block, clears the header part and fills it
 * through the setters; the getters run the header checks again on each call before they read.
 * ReadNodePacketFields does those checks once and hands out all fields together, while
 * ExtractPacket copies the payload out. Sizes and node fields are stored big-endian and go through
 * ReadWord and WriteWord, so neither host byte order nor alignment matters.
 */
#include "wirelink/packet/sxpacket.h"

#include "groundwork/log/log.h"
#include "wirelink/packet/packetblockspare.h"

#include <cinttypes>
#include <cstring>
#include <new>

static ox::log::Log const log("com.commnode");

namespace {

uint32_t ReadWord(uint8_t const* at)
{
    // Each byte is widened to 32 unsigned bits first; a plain uint8_t would be promoted to int,
    // and a high byte shifted by 24 would reach its sign bit.
    return (uint32_t { at[0] } << 24) | (uint32_t { at[1] } << 16) | (uint32_t { at[2] } << 8) | uint32_t { at[3] };
}

void WriteWord(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// Works as a range test because the three node types are the consecutive values 1 to 3.
bool IsNodeType(uint32_t type) { return type >= CNODE_ANY && type <= CNODE_CLIENT; }

bool IsNodePacketType(uint8_t type)
{
    return type == PACKET_TYPE_CNODE || type == PACKET_TYPE_CNODEREG || type == PACKET_TYPE_CNODEUNREG;
}

// A block of `size` bytes whose first `cleared` bytes are zero; the rest is
// the caller's to fill (a payload copied over it would make clearing a waste).
SXPacket* AllocatePacket(uint32_t size, uint32_t cleared, PacketBlockSpare* spare = nullptr)
{
    // A spare block still holds the bytes of its former packet and a fresh one is uninitialised,
    // so beyond the cleared part the content is undefined until the caller writes it. The spare
    // block may also be larger than asked for; the packet's header states only the requested size.
    char* block = spare ? spare->Take(size) : nullptr;
    if (!block)
        block = new (std::nothrow) char[size];
    if (!block)
        return nullptr;
    std::memset(block, 0, cleared < size ? cleared : size);
    return reinterpret_cast<SXPacket*>(block);
}

// The word at `offset` of the packet when the stated size holds it.
bool WordInside(SXPacket const& packet, uint32_t offset, uint32_t& value)
{
    // A word at offset 24, for example, needs a stated size of at least 28.
    if (packet.RawSize() < offset + 4)
        return false;
    value = ReadWord(reinterpret_cast<uint8_t const*>(&packet) + offset);
    return true;
}

} // namespace

// Leaves a bare header: magic, type, flags and reserved bytes are zero and the size is that of the
// header alone. It does not pass ValidateHeader until MakePacket has written the magic and type.
void SXPacket::SXPacket_Init()
{
    std::memset(this, 0, 8);
    WriteWord(size, kHeaderSize);
}

// Resets the flags as well, so SetDontLogFlag has to be called after this, not before.
void SXPacket::MakePacket(uint8_t packetType, uint32_t packetSize)
{
    std::memcpy(magic, "PCKT", 4);
    type = packetType;
    flags = 0;
    reserved[0] = reserved[1] = 0;
    WriteWord(size, packetSize);
}

uint32_t SXPacket::RawSize() const { return ReadWord(size); }

// Checks the 12 header bytes only and has no way to know how large the block really is; the caller
// must have made sure that it holds the stated size. Type 6 passes here, but the node check and
// ExtractPacket refuse it.
bool SXPacket::ValidateHeader() const
{
    if (RawSize() < kHeaderSize)
        return log.Error(
            "SXPacket::ValidateHeader: Packetsize is invalid (smaller than the packetheader which is impossible)");
    if (type != PACKET_TYPE_RAW && !IsNodePacketType(type) && type != 6)
        return log.Error("SXPacket::ValidateHeader: Invalid header, not supported type (PACKET_TYPE_RAW, "
                         "PACKET_TYPE_CNODE, PACKET_TYPE_CNODEREG or PACKET_TYPE_CNODEUNREG.");
    if (std::memcmp(magic, "PCKT", 4) != 0)
        return log.Error("SXPacket::ValidateHeader: Invalid header, headerstring is not PCKT.");
    return true;
}

bool SXPacket::MakeNewPacket(SXPacket*& copy) const
{
    // Set before the check, so the caller finds null after any failure.
    copy = nullptr;
    if (!ValidateHeader())
        return false;
    // Nothing is cleared because the copy below overwrites the whole block.
    copy = AllocatePacket(RawSize(), 0);
    if (!copy)
        return log.Error("SXPacket::MakeNewPacket: Out of memory for %u bytes.", RawSize());
    std::memcpy(static_cast<void*>(copy), this, RawSize());
    return true;
}

bool SXPacket::GetPacketType(uint8_t& packetType) const
{
    if (!ValidateHeader())
        return log.Error("SXPacket::GetPacketType: ValidateHeader returned error.");
    packetType = type;
    return true;
}

bool SXPacket::GetPacketSize(uint32_t& packetSize) const
{
    if (!ValidateHeader())
        return log.Error("SXPacket::GetPacketSize: ValidateHeader returned error.");
    packetSize = RawSize();
    return true;
}

bool SXPacket::GetDataPtr(void*& data)
{
    if (!ValidateHeader())
        return log.Error("SXPacket::GetDataPtr: ValidateHeader returned error.");
    // In a packet without payload (size 12) this points just past its end and must not be read.
    data = reinterpret_cast<uint8_t*>(this) + kHeaderSize;
    return true;
}

bool SXPacket::GetFullHeaderSize(uint32_t& headerSize) const
{
    if (!ValidateHeader())
        return log.Error("SXPacket::GetFullHeaderSize: ValidateHeader returned error.");
    headerSize = kHeaderSize;
    return true;
}

void SXPacket::SetDontLogFlag(bool dontLog)
{
    // Only the lowest bit is touched; the other flag bits keep their values.
    if (dontLog)
        flags |= 1u;
    else
        flags &= static_cast<uint8_t>(~1u);
}

bool SXPacket::GetDontLogFlag() const { return (flags & 1u) != 0; }

// Clears four words and one name byte, 4 * 4 + 1 = 17 bytes from offset 12, which ends at 29.
// Clearing the whole view instead would write 32 bytes and run 3 past the smallest node packet.
void SXPacketCNode::SXPacketCNode_Init()
{
    SXPacket_Init();
    // The node fields and the first name byte: the smallest node packet (29
    // bytes) ends there.
    std::memset(nodeId, 0, 17);
}

// Passing means different things by type. For a node packet the header, name and terminator
// position lie inside the stated size and the node type is known; for a raw packet only the
// 12-byte header has been checked, so getters that read node fields test the size themselves.
bool SXPacketCNode::ValidateNodeHeader() const
{
    if (!ValidateHeader())
        return log.Error("SXPacketCNode::ValidateNodeHeader: ValidateHeader returned error.");
    if (type == 6)
        return log.Error("SXPacketCNode::ValidateNodeHeader: Invalid header, not a node packet");
    if (type == PACKET_TYPE_RAW)
        return true;
    uint32_t const packetSize = RawSize();
    // The sum is done in 64 bits: a name length of 0xFFFFFFFF plus 29 would wrap to 28 in 32 bits
    // and let the packet through.
    if (packetSize < kNodeHeaderSize || uint64_t { packetSize } < uint64_t { kNodeHeaderSize } + ReadWord(nameLength))
        return log.Error("SXPacketCNode::ValidateNodeHeader: Invalid header, packet header is smaller than the size "
                         "of a nodepacket header");
    if (!IsNodeType(ReadWord(nodeType)))
        return log.Error("SXPacketCNode::ValidateNodeHeader: Invalid header, nodetype is invalid.");
    return true;
}

void SXPacketCNode::SetNodeId(uint32_t id) { WriteWord(nodeId, id); }

void SXPacketCNode::SetNodeSessionIndex(uint32_t index) { WriteWord(sessionIndex, index); }

void SXPacketCNode::SetNodeType(CNODETYPES value) { WriteWord(nodeType, value); }

void SXPacketCNode::SetNodeNameSize(uint32_t value) { WriteWord(nameLength, value); }

// SetNodeNameSize must have stored the length first, as the name is written only when both agree.
// On a mismatch the packet is left as it was and the caller learns of it only through the log.
// Null counts as the empty name.
void SXPacketCNode::SetNodeName(char const* text)
{
    size_t const length = text ? std::strlen(text) : 0;
    if (length != ReadWord(nameLength)) {
        log.Error("SXPacketCNode::SetNodeName: Node name don't fit (nodename size specified in packet is smaller "
                  "than actual name).");
        return;
    }
    // The name runs on past the view into the packet's block.
    char* target = reinterpret_cast<char*>(this) + 28;
    if (length > 0)
        std::memcpy(target, text, length);
    // The terminator is the last of the 29 header bytes when the name is empty. With "abc" the
    // name fills offsets 28 to 30, the zero goes to 31 and the payload starts at 32.
    target[length] = 0;
}

bool SXPacketCNode::GetNodeId(uint32_t& id) const
{
    if (!ValidateNodeHeader())
        return log.Error("SXPacketCNode::GetNodeId: ValidateNodeHeader returned error.");
    // A raw packet passes the node check; its word is payload, and a short one has none.
    if (!WordInside(*this, 12, id))
        return log.Error("SXPacketCNode::GetNodeId: Packet size is to small to hold a node id.");
    return true;
}

bool SXPacketCNode::GetNodeSessionIndex(uint32_t& index) const
{
    if (!ValidateNodeHeader())
        return log.Error("SXPacketCNode::GetNodeSessionIndex: ValidateNodeHeader returned error.");
    // Only a raw packet can fail here, since the node check has already required this size of the
    // other types.
    if (RawSize() < kNodeHeaderSize)
        return log.Error("SXPacketCNode::GetNodeSessionIndex: Packet size is to small to be a node packet.");
    index = ReadWord(sessionIndex);
    return true;
}

bool SXPacketCNode::GetNodeType(CNODETYPES& value) const
{
    if (!ValidateNodeHeader())
        return log.Error("SXPacketCNode::GetNodeType: ValidateNodeHeader returned error.");
    if (RawSize() < kNodeHeaderSize)
        return log.Error("SXPacketCNode::GetNodeType: Packet size is to small to be a node packet.");
    uint32_t const stored = ReadWord(nodeType);
    value = static_cast<CNODETYPES>(stored);
    // Reached with a bad value only by raw packets, whose payload is read as if it were a node
    // header. The output has been written by then, so it may hold a value outside the enum when
    // this returns false.
    if (!IsNodeType(stored))
        return log.Error(
            "SXPacketCNode::GetNodeType: nodetype is invalid (not CNODE_ANY, CNODE_SERVER or CNODE_CLIENT).");
    return true;
}

bool SXPacketCNode::GetNodeNameSize(uint32_t& value) const
{
    if (!ValidateNodeHeader())
        return log.Error("SXPacketCNode::GetNodeNameSize: ValidateNodeHeader returned error.");
    if (!WordInside(*this, 24, value))
        return log.Error("SXPacketCNode::GetNodeNameSize: Packet size is to small to hold a name length.");
    return true;
}

bool SXPacketCNode::GetFullNodeHeaderSize(uint32_t& value) const
{
    if (!ValidateNodeHeader())
        return log.Error("SXPacketCNode::GetFullNodeHeaderSize: ValidateNodeHeader returned error.");
    if (RawSize() < kNodeHeaderSize)
        return log.Error("SXPacketCNode::GetFullNodeHeaderSize: Packet size is to small to be a node packet.");
    // The constant 29 already counts the name's zero byte, so "abc" gives 29 + 3 = 32.
    value = kNodeHeaderSize + ReadWord(nameLength);
    return true;
}

bool SXPacketCNode::GetNodeDataPtr(void*& data)
{
    uint32_t headerSize = 0;
    if (!ValidateNodeHeader())
        return log.Error("SXPacketCNode::GetNodeDataPtr: ValidateNodeHeader returned error.");
    if (!GetFullNodeHeaderSize(headerSize))
        return false;
    data = reinterpret_cast<uint8_t*>(this) + headerSize;
    return true;
}

// Returns a pointer into the packet's own block, so it becomes invalid when the packet is deleted,
// and writing through it changes the packet.
char* SXPacketCNode::GetNodeName()
{
    if (!ValidateNodeHeader()) {
        log.Error("SXPacketCNode::GetNodeName: ValidateNodeHeader returned error.");
        return nullptr;
    }
    uint32_t const packetSize = RawSize();
    if (packetSize < kNodeHeaderSize) {
        log.Error("SXPacketCNode::GetNodeName: Packet size is to small to be a node packet.");
        return nullptr;
    }
    uint32_t const length = ReadWord(nameLength);
    // Repeats the bound from the node check because raw packets skip it there; without it the
    // terminator read below could leave the packet.
    if (uint64_t { packetSize } < uint64_t { kNodeHeaderSize } + length) {
        log.Error("SXPacketCNode::GetNodeName: Packet size is to small to be able to inlude the whole nodename.");
        return nullptr;
    }
    char* text = reinterpret_cast<char*>(this) + 28;
    // The index is at most 28 + length, and the check above puts that below the stated size.
    if (text[length] != 0) {
        log.Error("SXPacketCNode::GetNodeName: Node name is not correctly NULL terminated.");
        return nullptr;
    }
    return text;
}

// Accepts the node types only; raw packets are refused, unlike in ValidateNodeHeader. The fields
// are filled after the last check, so on false they keep their earlier values.
bool ReadNodePacketFields(SXPacket* packet, NodePacketFields& fields)
{
    // Checked in the order that keeps every read inside the stated size.
    if (!packet)
        return false;
    // This read already needs 12 bytes in the block, whatever size they state.
    uint32_t const size = packet->RawSize();
    if (size < SXPacketCNode::kNodeHeaderSize || !IsNodePacketType(packet->type)
        || std::memcmp(packet->magic, "PCKT", 4) != 0)
        return false;
    auto* node = static_cast<SXPacketCNode*>(packet);
    uint32_t const nameSize = ReadWord(node->nameLength);
    uint32_t const nodeType = ReadWord(node->nodeType);
    // Must come before the terminator test, which uses the name length as an index. It also keeps
    // DataLength from going below zero.
    if (uint64_t { size } < uint64_t { SXPacketCNode::kNodeHeaderSize } + nameSize || !IsNodeType(nodeType))
        return false;
    char* name = reinterpret_cast<char*>(packet) + 28;
    if (name[nameSize] != 0)
        return false;
    fields.type = packet->type;
    fields.size = size;
    fields.id = ReadWord(node->nodeId);
    fields.sessionIndex = ReadWord(node->sessionIndex);
    fields.nodeType = static_cast<CNODETYPES>(nodeType);
    fields.nameSize = nameSize;
    fields.name = name;
    return true;
}

SXPacket* BuildPacket(uint8_t type, uint32_t nodeId, char const* nodeName, CNODETYPES nodeType, uint32_t sessionIndex,
    char const* data, uint32_t dataLength, bool dontLog)
{
    // The ninth argument selects the overload with a spare; null there means a fresh heap block.
    return BuildPacket(type, nodeId, nodeName, nodeType, sessionIndex, data, dataLength, dontLog, nullptr);
}

SXPacket* BuildPacket(uint8_t type, uint32_t nodeId, char const* nodeName, CNODETYPES nodeType, uint32_t sessionIndex,
    char const* data, uint32_t dataLength, bool dontLog, PacketBlockSpare* spare)
{
    if (type == PACKET_TYPE_RAW) {
        // Keeps the sum below from wrapping to a small size, which the payload copy would then
        // overrun.
        if (dataLength > 0xFFFFFFFFu - SXPacket::kHeaderSize) {
            log.Error("BuildPacket: Payload of %u bytes is too large.", dataLength);
            return nullptr;
        }
        uint32_t const size = dataLength + SXPacket::kHeaderSize;
        // Without data the whole block is cleared, so the packet carries dataLength zero bytes as
        // its payload.
        SXPacket* packet = AllocatePacket(size, data ? SXPacket::kHeaderSize : size, spare);
        if (!packet) {
            log.Error("BuildPacket: Out of memory for %u bytes.", size);
            return nullptr;
        }
        packet->SXPacket_Init();
        packet->MakePacket(type, size);
        packet->SetDontLogFlag(dontLog);
        if (data && dataLength)
            std::memcpy(reinterpret_cast<uint8_t*>(packet) + SXPacket::kHeaderSize, data, dataLength);
        return packet;
    }
    if (!IsNodePacketType(type)) {
        log.Error("BuildPacket: Not a valid packet type.");
        return nullptr;
    }
    // Refused before anything is allocated, since ValidateNodeHeader would reject such a packet
    // later on.
    if (!IsNodeType(nodeType)) {
        log.Error("BuildPacket: nodetype is invalid (not CNODE_ANY, CNODE_SERVER or CNODE_CLIENT)");
        return nullptr;
    }
    char const* name = nodeName ? nodeName : "";
    size_t const nameLength = std::strlen(name);
    // Added in 64 bits so that the limit test sees the true sum. A name of 3 characters and 10
    // bytes of data give 10 + 3 + 29 = 42, with a header part of 32.
    uint64_t const total = uint64_t { dataLength } + nameLength + SXPacketCNode::kNodeHeaderSize;
    if (total > 0xFFFFFFFFu) {
        log.Error("BuildPacket: Packet of %" PRIu64 " bytes is too large.", total);
        return nullptr;
    }
    uint32_t const size = static_cast<uint32_t>(total);
    uint32_t const header = static_cast<uint32_t>(SXPacketCNode::kNodeHeaderSize + nameLength);
    auto* packet = static_cast<SXPacketCNode*>(AllocatePacket(size, data ? header : size, spare));
    if (!packet) {
        log.Error("BuildPacket: Out of memory for %u bytes.", size);
        return nullptr;
    }
    // The order matters: Init and MakePacket both reset the flags, so the log flag follows them,
    // and the name size has to be stored before SetNodeName compares against it.
    packet->SXPacketCNode_Init();
    packet->MakePacket(type, size);
    packet->SetDontLogFlag(dontLog);
    packet->SetNodeNameSize(static_cast<uint32_t>(nameLength));
    packet->SetNodeName(name);
    packet->SetNodeId(nodeId);
    packet->SetNodeSessionIndex(sessionIndex);
    packet->SetNodeType(nodeType);
    if (data && dataLength)
        std::memcpy(reinterpret_cast<uint8_t*>(packet) + SXPacketCNode::kNodeHeaderSize + nameLength, data, dataLength);
    return packet;
}

// On success the caller owns the data block; on failure there is none to release. The name shares
// the packet's lifetime, while the data copy outlives it.
bool ExtractPacket(SXPacket* packet, uint8_t& type, uint32_t& nodeId, char*& nodeName, CNODETYPES& nodeType,
    uint32_t& sessionIndex, char*& data, uint32_t& dataLength)
{
    nodeId = 0;
    nodeName = nullptr;
    if (!packet || !packet->ValidateHeader())
        return false;
    type = packet->type;
    uint32_t const size = packet->RawSize();
    auto* bytes = reinterpret_cast<uint8_t*>(packet);
    if (type == PACKET_TYPE_RAW) {
        dataLength = size - SXPacket::kHeaderSize;
        // At least one byte is requested, though dataLength stays 0 for an empty payload.
        data = new (std::nothrow) char[dataLength ? dataLength : 1];
        if (!data)
            return log.Error("ExtractPacket: Out of memory for %u bytes.", dataLength);
        std::memcpy(data, bytes + SXPacket::kHeaderSize, dataLength);
        return true;
    }
    if (!IsNodePacketType(type))
        return log.Error("ExtractPacket: Invalid header, not a valid type of packet");
    if (size < SXPacketCNode::kNodeHeaderSize)
        return log.Error(
            "ExtractPacket: Packetsize is invalid (smaller than the size of a nodepacket header (nodepacket)");
    auto* node = static_cast<SXPacketCNode*>(packet);
    // More than a read: GetNodeId runs ValidateNodeHeader, which proves that header and name fit
    // in the size. The subtraction for dataLength below relies on this and would otherwise wrap.
    if (!node->GetNodeId(nodeId))
        return log.Error("ExtractPacket: GetNodeId failed.");
    nodeType = static_cast<CNODETYPES>(ReadWord(node->nodeType));
    uint32_t const nameLength = ReadWord(node->nameLength);
    dataLength = size - SXPacketCNode::kNodeHeaderSize - nameLength;
    data = new (std::nothrow) char[dataLength ? dataLength : 1];
    if (!data)
        return log.Error("ExtractPacket: Out of memory for %u bytes.", dataLength);
    std::memcpy(data, bytes + SXPacketCNode::kNodeHeaderSize + nameLength, dataLength);
    // A null name does not fail the extraction, so a caller has to test the pointer even when the
    // result is true.
    nodeName = node->GetNodeName();
    sessionIndex = ReadWord(node->sessionIndex);
    return true;
}

// The block was allocated as a char array, so it must be released as one; deleting it through the
// struct type would be undefined behaviour.
void DeletePacket(SXPacket* packet) { delete[] reinterpret_cast<char*>(packet); }
