#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/commnode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// Node packets as a peer could send them, handed to a node the way a comm
// object does, then taken as KCBL messages. The first byte picks this node's
// type, whether it is serialized or snoops, and whether the rest is a whole
// packet block (its size field set to the input's length) or a packet built
// for this node's name and id from a peer type, a session index and the
// payload.
namespace {

struct PacketDeleter {
    void operator()(SXPacket* packet) const { DeletePacket(packet); }
};

HostGlobals& Host()
{
    static HostGlobals host;
    return host;
}

CNODETYPES TypeOf(uint8_t bits) { return static_cast<CNODETYPES>(bits % 4); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Host();
    if (size < 6)
        return 0;
    uint8_t const mode = data[0];
    CCommNode node((mode & 0x10) != 0, "Fuzz", 1, 0, 0);
    node.SetId(7);
    if (mode & 0x40)
        node.SetUseSessionIndex(1);
    if (!node.InitCommNode(TypeOf(mode)))
        return 0;
    node.SetReceiveQueueLimits(64 * 1024, 8);

    std::unique_ptr<SXPacket, PacketDeleter> built;
    std::vector<uint8_t> block;
    SXPacket* packet = nullptr;
    if (mode & 0x20) {
        block.assign(data + 1, data + size);
        if (block.size() < SXPacket::kHeaderSize)
            return 0;
        auto const length = static_cast<uint32_t>(block.size());
        block[8] = static_cast<uint8_t>(length >> 24);
        block[9] = static_cast<uint8_t>(length >> 16);
        block[10] = static_cast<uint8_t>(length >> 8);
        block[11] = static_cast<uint8_t>(length);
        packet = reinterpret_cast<SXPacket*>(block.data());
    } else {
        uint32_t sessionIndex = 0;
        std::memcpy(&sessionIndex, data + 2, 4);
        built.reset(BuildPacket(PACKET_TYPE_CNODE, 7, node.GetName(), TypeOf(data[1]), sessionIndex,
            reinterpret_cast<char const*>(data + 6), static_cast<uint32_t>(size - 6), false));
        packet = built.get();
    }
    if (!packet)
        return 0;
    // Twice, so that the queue, the session index and the serial order see
    // a packet after one was taken.
    for (int round = 0; round < 2; ++round) {
        (void)node.RecvIncomingFromComm(packet);
        if (mode & 0x80) {
            (void)node.SnoopIsDataAvailable();
            if (node.SnoopRecvKCBLPacket())
                node.SnoopFreeKCBL();
        }
        if (node.IsDataAvailable(true) && node.RecvKCBLPacket()) {
            (void)node.recvKCBL.ExportString();
            node.RecvKCBLFree();
        }
    }
    return 0;
}
