/*
 * Checks node packets against literal bytes and against each other: what BuildPacket writes is
 * compared byte by byte, then read back through ExtractPacket, the getters and
 * ReadNodePacketFields. Damaged packets are made by changing single bytes of a sound one, and a
 * log sink captures the messages they cause. The offsets used throughout are type at 4, size at 8,
 * node id at 12, session at 16, node type at 20, name length at 24 and name at 28, with numbers
 * stored high byte first. The last test covers reuse of a packet's memory through
 * PacketBlockSpare.
 */
#include "groundwork/log/capturesink.h"
#include "wirelink/packet/packetblockspare.h"
#include "wirelink/packet/sxpacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Lets a unique_ptr free a built packet through DeletePacket, so a failed ASSERT that leaves the
// test early still frees it.
struct PacketDeleter {
    void operator()(SXPacket* packet) const { DeletePacket(packet); }
};
using PacketPtr = std::unique_ptr<SXPacket, PacketDeleter>;

// Copies as many bytes as the packet's own size field states, so that field must be right before
// this is called.
Bytes BytesOf(SXPacket const* packet)
{
    auto const* at = reinterpret_cast<uint8_t const*>(packet);
    return Bytes(at, at + packet->RawSize());
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (auto const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Takes the characters without the terminating zero; a test that wants the zero adds it as its own
// part.
Bytes Text(char const* text) { return Bytes(text, text + std::strlen(text)); }

// Looks at the vector's bytes in place, without a copy. The vector must outlive the view and must
// not grow meanwhile.
SXPacketCNode* View(Bytes& bytes) { return reinterpret_cast<SXPacketCNode*>(bytes.data()); }

TEST(NodePacket, BuildsTheDocumentedLayouts)
{
    // Node id 99 and session 5 are passed but must not appear: a raw packet is the 12 byte header
    // and the data, so its size is 12 + 3 = 15, or 0x0F.
    PacketPtr raw(BuildPacket(PACKET_TYPE_RAW, 99, nullptr, CNODE_ANY, 5, "abc", 3, false));
    ASSERT_TRUE(raw);
    EXPECT_EQ(BytesOf(raw.get()), Concat({ Text("PCKT"), { 1, 0, 0, 0, 0, 0, 0, 0x0F }, Text("abc") }));

    PacketPtr node(BuildPacket(PACKET_TYPE_CNODE, 7, "InfoNode", CNODE_CLIENT, 0, "12345", 5, true));
    ASSERT_TRUE(node);
    // The size is 28 for the fixed fields, 8 for the name, 1 for its zero and 5 for the data: 42,
    // or 0x2A. The 1 right after the type is the effect of the final true argument.
    EXPECT_EQ(BytesOf(node.get()),
        Concat({ Text("PCKT"), { 2, 1, 0, 0, 0, 0, 0, 0x2A, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 8 },
            Text("InfoNode"), { 0 }, Text("12345") }));
    EXPECT_TRUE(node->GetDontLogFlag());

    PacketPtr registration(BuildPacket(PACKET_TYPE_CNODEREG, 1, nullptr, CNODE_SERVER, 2, nullptr, 0, false));
    ASSERT_TRUE(registration);
    Bytes const bytes = BytesOf(registration.get());
    // A null name is still written as an empty one with its terminator, so the packet has 28 + 1
    // bytes.
    ASSERT_EQ(bytes.size(), 29u);
    EXPECT_EQ(bytes[27], 0); // name length 0
    EXPECT_EQ(bytes[28], 0);
}

TEST(NodePacket, RefusesWhatCannotBeBuilt)
{
    ox::log::CaptureSink log;
    EXPECT_EQ(BuildPacket(6, 1, "n", CNODE_ANY, 0, nullptr, 0, false), nullptr);
    EXPECT_EQ(BuildPacket(0, 1, "n", CNODE_ANY, 0, nullptr, 0, false), nullptr);
    EXPECT_TRUE(log.Contains("BuildPacket: Not a valid packet type."));
    EXPECT_EQ(BuildPacket(PACKET_TYPE_CNODE, 1, "n", static_cast<CNODETYPES>(4), 0, nullptr, 0, false), nullptr);
    EXPECT_TRUE(log.Contains("BuildPacket: nodetype is invalid (not CNODE_ANY, CNODE_SERVER or CNODE_CLIENT)"));
}

// The size is checked before the type and the type before the magic. Each case mends the fault
// that the case before it reported and keeps the later ones, so a changed order shows up as a
// different message.
TEST(NodePacket, HeaderCheckReportsTheFirstFaultInOrder)
{
    struct Case {
        char const* name;
        Bytes header;
        char const* message;
    };
    Bytes const good = Concat({ Text("PCKT"), { 1, 0, 0, 0, 0, 0, 0, 12 } });
    Case const cases[] = {
        { "size 11, type 5, bad magic", Concat({ Text("PCKX"), { 5, 0, 0, 0, 0, 0, 0, 11 } }),
            "SXPacket::ValidateHeader: Packetsize is invalid (smaller than the packetheader which is impossible)" },
        { "type 5, bad magic", Concat({ Text("PCKX"), { 5, 0, 0, 0, 0, 0, 0, 12 } }),
            "SXPacket::ValidateHeader: Invalid header, not supported type (PACKET_TYPE_RAW, PACKET_TYPE_CNODE, "
            "PACKET_TYPE_CNODEREG or PACKET_TYPE_CNODEUNREG." },
        { "bad magic", Concat({ Text("PCKX"), { 1, 0, 0, 0, 0, 0, 0, 12 } }),
            "SXPacket::ValidateHeader: Invalid header, headerstring is not PCKT." },
    };
    // Each case is copied because View needs bytes it may write to, and the table is const.
    for (auto c : cases) {
        ox::log::CaptureSink log;
        EXPECT_FALSE(View(c.header)->ValidateHeader()) << c.name;
        // A single line proves that the check stops at the first fault instead of reporting the
        // others too.
        ASSERT_EQ(log.Lines().size(), 1u) << c.name;
        EXPECT_EQ(log.Lines()[0], std::string("com.commnode: ") + c.message) << c.name;
    }
    // The three bytes between type and size hold arbitrary values here, and the header check must
    // accept them.
    Bytes loose = Concat({ Text("PCKT"), { 1, 0xFE, 0x12, 0x34, 0, 0, 0, 12 } });
    EXPECT_TRUE(View(loose)->ValidateHeader());
}

TEST(NodePacket, NodeHeaderCheckBoundsTheName)
{
    ox::log::CaptureSink log;
    // Writes a node packet by hand so that name length and size can contradict each other. The
    // buffer has at least 32 bytes even for a smaller stated size, which keeps the writes up to
    // byte 27 in range.
    auto node = [](uint32_t nameLength, uint32_t size) {
        Bytes bytes(std::max<uint32_t>(size, 32), 0);
        std::memcpy(bytes.data(), "PCKT", 4);
        bytes[4] = PACKET_TYPE_CNODE;
        for (int i = 0; i < 4; ++i) {
            // The shift runs 24, 16, 8, 0, which puts the highest byte first: a size of 32 becomes
            // 0, 0, 0, 32.
            bytes[8 + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
            bytes[24 + i] = static_cast<uint8_t>(nameLength >> (24 - 8 * i));
        }
        bytes[23] = CNODE_ANY;
        return bytes;
    };
    // 28 + 3 + 1 for the terminator is exactly 32, the longest name that fits; a length of 4 would
    // need 33.
    Bytes fits = node(3, 32);
    EXPECT_TRUE(View(fits)->ValidateNodeHeader());
    Bytes overlong = node(4, 32);
    EXPECT_FALSE(View(overlong)->ValidateNodeHeader());
    // Added up in 32 bits, 0xFFFFFFF0 + 28 + 1 wraps round to 13, which would seem to fit into 32
    // bytes. The check must refuse the length all the same.
    Bytes huge = node(0xFFFFFFF0u, 32);
    EXPECT_FALSE(View(huge)->ValidateNodeHeader());
    EXPECT_EQ(View(huge)->GetNodeName(), nullptr);
    Bytes badType = node(3, 32);
    badType[23] = 9;
    EXPECT_FALSE(View(badType)->ValidateNodeHeader());
    EXPECT_TRUE(log.Contains("SXPacketCNode::ValidateNodeHeader: Invalid header, nodetype is invalid."));
}

TEST(NodePacket, ExtractReadsWhatBuildWrote)
{
    PacketPtr node(BuildPacket(PACKET_TYPE_CNODEUNREG, 0xDEADBEEF, "Table7", CNODE_SERVER, 42, "data!", 5, false));
    uint8_t type = 0;
    uint32_t nodeId = 0;
    char* name = nullptr;
    CNODETYPES nodeType = CNODE_ANY;
    uint32_t session = 0;
    char* data = nullptr;
    uint32_t dataLength = 0;
    ASSERT_TRUE(ExtractPacket(node.get(), type, nodeId, name, nodeType, session, data, dataLength));
    // The extracted data is an array that the caller has to free; the name is not freed.
    std::unique_ptr<char[]> owned(data);
    EXPECT_EQ(type, PACKET_TYPE_CNODEUNREG);
    EXPECT_EQ(nodeId, 0xDEADBEEFu);
    EXPECT_STREQ(name, "Table7");
    EXPECT_EQ(nodeType, CNODE_SERVER);
    EXPECT_EQ(session, 42u);
    EXPECT_EQ(std::string(data, dataLength), "data!");

    // A raw packet of just the header is valid: extraction succeeds with a data length of 0 and
    // resets the name left over from the first call to null.
    Bytes empty = Concat({ Text("PCKT"), { 1, 0, 0, 0, 0, 0, 0, 12 } });
    ASSERT_TRUE(ExtractPacket(View(empty), type, nodeId, name, nodeType, session, data, dataLength));
    owned.reset(data);
    EXPECT_EQ(dataLength, 0u);
    EXPECT_EQ(name, nullptr);
}

TEST(NodePacket, ExtractCopesWithUnterminatedNamesAndRefusesType6)
{
    ox::log::CaptureSink log;
    PacketPtr node(BuildPacket(PACKET_TYPE_CNODE, 1, "abc", CNODE_ANY, 0, "xyz", 3, false));
    Bytes bytes = BytesOf(node.get());
    // The name starts at byte 28 and has 3 characters, so its zero is at 31.
    bytes[31] = 'X'; // the name's terminator
    uint8_t type = 0;
    uint32_t nodeId = 0;
    // Starts as a non-null dummy, so that the null expected below can only come from
    // ExtractPacket.
    char* name = reinterpret_cast<char*>(1);
    CNODETYPES nodeType = CNODE_ANY;
    uint32_t session = 0;
    char* data = nullptr;
    uint32_t dataLength = 0;
    ASSERT_TRUE(ExtractPacket(View(bytes), type, nodeId, name, nodeType, session, data, dataLength));
    delete[] data;
    EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(log.Contains("SXPacketCNode::GetNodeName: Node name is not correctly NULL terminated."));

    // Type 6 passes the general header check, so ExtractPacket has to refuse it by itself.
    Bytes six = Concat({ Text("PCKT"), { 6, 0, 0, 0, 0, 0, 0, 40 }, Bytes(28, 0) });
    EXPECT_TRUE(View(six)->ValidateHeader());
    EXPECT_FALSE(ExtractPacket(View(six), type, nodeId, name, nodeType, session, data, dataLength));
    EXPECT_TRUE(log.Contains("ExtractPacket: Invalid header, not a valid type of packet"));
}

TEST(NodePacket, NodeGettersOfShortRawPacketsFail)
{
    ox::log::CaptureSink log;
    // The node id takes bytes 12 to 15 and so needs a packet of 16 bytes; this one ends after 15.
    Bytes raw = Concat({ Text("PCKT"), { 1, 0, 0, 0, 0, 0, 0, 15 }, { 1, 2, 3 } });
    uint32_t value = 0;
    EXPECT_FALSE(View(raw)->GetNodeId(value));
    EXPECT_FALSE(View(raw)->GetNodeNameSize(value));
    // The getters go by size and not by type: 20 bytes are enough to read an id of 9 even from a
    // raw packet, but the name length ends at byte 27 and needs 28.
    Bytes longer = Concat({ Text("PCKT"), { 1, 0, 0, 0, 0, 0, 0, 20 }, { 0, 0, 0, 9, 1, 2, 3, 4 } });
    ASSERT_TRUE(View(longer)->GetNodeId(value));
    EXPECT_EQ(value, 9u);
    EXPECT_FALSE(View(longer)->GetNodeNameSize(value));
}

TEST(NodePacket, FieldsReadAtOnceAgreeWithTheGetters)
{
    PacketPtr built(BuildPacket(PACKET_TYPE_CNODE, 0x01020304, "Table", CNODE_SERVER, 77, "data", 4, false));
    Bytes const good = BytesOf(built.get());
    // Returns a copy of the sound packet with one byte replaced. That packet has 38 bytes: the
    // name at 28 to 32, its zero at 33 and the data from 34.
    auto with = [&good](size_t at, uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        char const* name;
        Bytes bytes;
    };
    // A name length of 9 puts the terminator's place at byte 37, which holds the last letter of
    // the data. Setting byte 24 to 0xFF makes the length 0xFF000005.
    Case cases[] = {
        { "sound", good },
        { "registration", with(4, PACKET_TYPE_CNODEREG) },
        { "unregistration", with(4, PACKET_TYPE_CNODEUNREG) },
        { "raw", with(4, PACKET_TYPE_RAW) },
        { "type 6", with(4, 6) },
        { "bad magic", with(3, 'X') },
        { "node type 0", with(23, 0) },
        { "node type 4", with(23, 4) },
        { "unterminated name", with(33, 'X') },
        { "zero inside the name", with(30, 0) },
        { "name past the end", with(27, 9) },
        { "name length near 2^32", with(24, 0xFF) },
        { "size 28", with(11, 28) },
        { "size 11", with(11, 11) },
        { "size 0", with(11, 0) },
    };
    for (auto& c : cases) {
        SXPacketCNode* view = View(c.bytes);
        NodePacketFields fields;
        bool read = false;
        {
            // Reading all fields at once must fail silently. This sink has its own block so that
            // messages from the getters below are not counted.
            ox::log::CaptureSink log;
            read = ReadNodePacketFields(view, fields);
            EXPECT_TRUE(log.Lines().empty()) << c.name;
        }
        ox::log::CaptureSink quiet;
        uint8_t type = 0;
        bool const nodeType = view->GetPacketType(type) && type >= PACKET_TYPE_CNODE && type <= PACKET_TYPE_CNODEUNREG;
        char* name = view->GetNodeName();
        // The combined read must succeed exactly when the type is one of the three node types and
        // GetNodeName finds a name.
        ASSERT_EQ(read, nodeType && name != nullptr) << c.name;
        if (!read)
            continue;
        uint32_t id = 0;
        uint32_t session = 0;
        uint32_t nameSize = 0;
        uint32_t header = 0;
        CNODETYPES peer = CNODE_ANY;
        ASSERT_TRUE(view->GetNodeId(id) && view->GetNodeSessionIndex(session) && view->GetNodeNameSize(nameSize)
            && view->GetNodeType(peer) && view->GetFullNodeHeaderSize(header))
            << c.name;
        EXPECT_EQ(fields.type, type) << c.name;
        EXPECT_EQ(fields.size, view->RawSize()) << c.name;
        EXPECT_EQ(fields.id, id) << c.name;
        EXPECT_EQ(fields.sessionIndex, session) << c.name;
        EXPECT_EQ(fields.nodeType, peer) << c.name;
        EXPECT_EQ(fields.nameSize, nameSize) << c.name;
        // Compares addresses, not text: both must point to the same place in the packet.
        EXPECT_EQ(fields.name, name) << c.name;
        EXPECT_EQ(fields.DataOffset(), header) << c.name;
    }
    NodePacketFields fields;
    EXPECT_FALSE(ReadNodePacketFields(nullptr, fields));
}

} // namespace

// A spare block serves the next packet that fits, once; a built packet is the
// same whether its block was new or kept.
TEST(NodePacket, ASpareBlockServesTheNextPacketThatFits)
{
    std::string const body(200, 'x');
    auto build = [&](PacketBlockSpare* spare, uint32_t length) {
        return PacketPtr(BuildPacket(PACKET_TYPE_CNODE, 7, "Table", CNODE_CLIENT, 3, body.data(), length, false, spare));
    };
    PacketBlockSpare spare;
    EXPECT_EQ(spare.Take(1), nullptr);
    PacketPtr const plain = build(nullptr, 200);
    ASSERT_TRUE(plain);
    SXPacket* const kept = build(nullptr, 200).release();
    // Old bytes after the packet header must not show through.
    std::memset(reinterpret_cast<char*>(kept) + SXPacket::kHeaderSize, 0xAB, kept->RawSize() - SXPacket::kHeaderSize);
    spare.Keep(kept);
    PacketPtr smaller = build(&spare, 150);
    // The same address proves that the kept block was used: 184 bytes are needed and 234 were
    // kept.
    EXPECT_EQ(static_cast<void*>(smaller.get()), static_cast<void*>(kept));
    EXPECT_EQ(BytesOf(smaller.get()), BytesOf(build(nullptr, 150).get()));
    EXPECT_EQ(spare.Take(1), nullptr);

    // Kept by its stated size: a packet of 150 bytes serves at most 150.
    spare.Keep(smaller.release());
    // The memory was allocated for 234 bytes, but the packet in it now states 184, so a request
    // for 234 gets nothing.
    EXPECT_EQ(spare.Take(plain->RawSize()), nullptr);
    PacketPtr again = build(&spare, 150);
    EXPECT_EQ(BytesOf(again.get()), BytesOf(build(nullptr, 150).get()));

    // The larger of two is kept; a block beyond the bound never is.
    spare.Keep(again.release());
    spare.Keep(build(nullptr, 200).release());
    // Take hands the block over as a plain char array, which the caller must free.
    char* const larger = spare.Take(plain->RawSize());
    EXPECT_NE(larger, nullptr);
    delete[] larger;
    // The body alone reaches the bound, so the packet header takes the block past it.
    std::string const big(PacketBlockSpare::kMaxKept, 'y');
    spare.Keep(BuildPacket(PACKET_TYPE_RAW, 0, nullptr, CNODE_ANY, 0, big.data(), static_cast<uint32_t>(big.size()), false));
    EXPECT_EQ(spare.Take(1), nullptr);
    spare.Keep(nullptr);
}
