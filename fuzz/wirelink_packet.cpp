/*
 * Runs one packet block through header validation, the node getters, extraction and copying. The
 * block's size field is first overwritten to match the input. The same bytes then go through each
 * stage, whether or not an earlier one accepted them.
 */
#include "wirelink/packet/sxpacket.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// A received packet is cut from the stream by its stated size, so every
// input is a block of exactly the size its header states.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < SXPacket::kHeaderSize || size > 0xFFFFFFFFu)
        return 0;
    std::vector<uint8_t> block(data, data + size);
    uint32_t const stated = static_cast<uint32_t>(size);
    // Stores the size most significant byte first: 300 gives 0, 0, 1, 44 in bytes 8 to 11.
    for (int i = 0; i < 4; ++i)
        block[8 + i] = static_cast<uint8_t>(stated >> (24 - 8 * i));
    auto* node = reinterpret_cast<SXPacketCNode*>(block.data());

    uint32_t value = 0;
    CNODETYPES nodeType = CNODE_ANY;
    void* pointer = nullptr;
    if (node->ValidateHeader() && node->ValidateNodeHeader() && node->type != PACKET_TYPE_RAW) {
        (void)node->GetNodeId(value);
        (void)node->GetNodeSessionIndex(value);
        (void)node->GetNodeType(nodeType);
        (void)node->GetNodeNameSize(value);
        (void)node->GetFullNodeHeaderSize(value);
        (void)node->GetNodeDataPtr(pointer);
        if (char const* name = node->GetNodeName())
            (void)std::strlen(name);
    } else {
        (void)node->GetNodeId(value);
        (void)node->GetNodeNameSize(value);
    }

    uint8_t type = 0;
    char* nodeName = nullptr;
    uint32_t session = 0;
    char* payload = nullptr;
    uint32_t payloadLength = 0;
    if (ExtractPacket(node, type, value, nodeName, nodeType, session, payload, payloadLength)) {
        // A zero length would wrap the index to 4294967295, hence the check.
        if (payloadLength > 0)
            (void)payload[payloadLength - 1];
        if (nodeName)
            (void)std::strlen(nodeName);
        // After a successful extraction the payload is the caller's to free, unlike nodeName.
        delete[] payload;
    }
    SXPacket* copy = nullptr;
    if (node->MakeNewPacket(copy))
        DeletePacket(copy);
    return 0;
}
