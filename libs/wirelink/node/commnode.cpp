/*
 * A message endpoint that exchanges packets with peers of the same id and name, in this process or
 * across comm objects. Outgoing data passes the send hook, goes to matching local nodes and then
 * either loops back or goes to the connected comm objects. Incoming packets are matched by id,
 * name and session index, pass the receive hook and are copied into m_queue, from which they are
 * taken or snooped. m_sendAllocated and m_recvAllocated allow one open packet in each direction. A
 * node needs a name, an id and InitCommNode before it can send or receive.
 */
#include "wirelink/node/commnode.h"

#include "config/logconfig/logconfiguration.h"
#include "config/logconfig/passwordmask.h"
#include "groundwork/container/smartbuffer.h"
#include "groundwork/log/sinkpresence.h"
#include "wirelink/comm/commbase.h"
#include "wirelink/comm/commremoteclientbase.h"
#include "wirelink/comm/packetlist.h"
#include "wirelink/node/nodeserialorder.h"
#include "wirelink/socket/commcontext.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

ox::log::Log const log("com.commnode");

char const* const kDefaultObjectName = "default commnode object name";

std::string Text(char const* text) { return text ? std::string(text) : std::string(); }

// Zero numbers are left out: 7, 0, 3 give "_7_3".
std::string NumberParts(uint32_t first, uint32_t second, uint32_t third)
{
    // Appended piece by piece: g++ 12 at -O3 sees a false overlap in
    // "_" + std::to_string(number).
    std::string parts;
    for (uint32_t number : { first, second, third }) {
        if (number != 0) {
            parts += '_';
            parts += std::to_string(number);
        }
    }
    return parts;
}

// Unlike the node's name, the channel keeps zero numbers: "chat" with 7, 0, 3 gives
// "log.commnode.chat.7.0.3", while the name becomes "chat_7_3".
std::string Channel(char const* name, char const* name2, bool numbers, uint32_t first, uint32_t second, uint32_t third)
{
    std::string channel("log.commnode.");
    channel += Text(name);
    if (name2) {
        channel += '.';
        channel += name2;
    }
    if (numbers) {
        for (uint32_t number : { first, second, third }) {
            channel += '.';
            channel += std::to_string(number);
        }
    }
    return channel;
}

char const* TypeName(CNODETYPES type, char* buffer, size_t size)
{
    switch (type) {
    case CNODE_ANY:
        return "CNODE_ANY";
    case CNODE_SERVER:
        return "CNODE_SERVER";
    case CNODE_CLIENT:
        return "CNODE_CLIENT";
    }
    std::snprintf(buffer, size, "INVALID: The value is: %" PRId32, static_cast<int32_t>(type));
    return buffer;
}

std::string QueueFullText(NodeReceiveQueue const& queue)
{
    // Two 20-digit numbers make the text 124 characters long, so 160 hold it with the terminator.
    char text[160];
    std::snprintf(text, sizeof(text),
        "CCommNode::InsertNodePacket:Receive queue is full, packet refused (%zu packets, %" PRIu64 " bytes)",
        queue.Count(), queue.Bytes());
    return text;
}

// 0 stands for a node without sessions, so the index after 0xFFFFFFFF must be 1 and not 0.
static_assert(CCommNode::NextSessionIndex(0xFFFFFFFFu) == 1u && CCommNode::NextSessionIndex(7) == 8);

} // namespace

// ---- construction and names ----

CCommNode::CCommNode(bool serialized, char const* name)
    : m_nodeLog(Channel(name, nullptr, false, 0, 0, 0).c_str())
    , m_serialized(serialized)
    , m_queue(serialized)
    , m_objectName(kDefaultObjectName)
    , m_sendHook([](CCommNode*, char*&, uint32_t&, int32_t&) -> int32_t { return 1; })
    , m_recvHook([](CCommNode*, char*&, uint32_t&, int32_t&, void*) -> int32_t { return 1; })
{
    // m_nodeLog got its channel from the constructor's arguments, so a later SetName changes the
    // name but not the channel. The default hooks return 1 and touch nothing, which lets sending
    // and receiving call a hook without a null test.
    SetName(name);
    log.Debug("CCommNode: Created %s", m_name.c_str());
}

CCommNode::CCommNode(bool serialized, char const* name, char const* name2)
    : m_nodeLog(Channel(name, name2, false, 0, 0, 0).c_str())
    , m_serialized(serialized)
    , m_queue(serialized)
    , m_objectName(kDefaultObjectName)
    , m_sendHook([](CCommNode*, char*&, uint32_t&, int32_t&) -> int32_t { return 1; })
    , m_recvHook([](CCommNode*, char*&, uint32_t&, int32_t&, void*) -> int32_t { return 1; })
{
    SetName(name, name2);
    log.Debug("CCommNode: Created %s", m_name.c_str());
}

CCommNode::CCommNode(bool serialized, char const* name, uint32_t first, uint32_t second, uint32_t third)
    : m_nodeLog(Channel(name, nullptr, true, first, second, third).c_str())
    , m_serialized(serialized)
    , m_queue(serialized)
    , m_objectName(kDefaultObjectName)
    , m_sendHook([](CCommNode*, char*&, uint32_t&, int32_t&) -> int32_t { return 1; })
    , m_recvHook([](CCommNode*, char*&, uint32_t&, int32_t&, void*) -> int32_t { return 1; })
{
    SetName(name, first, second, third);
    log.Debug("CCommNode: Created %s", m_name.c_str());
}

CCommNode::CCommNode(
    bool serialized, char const* name, char const* name2, uint32_t first, uint32_t second, uint32_t third)
    : m_nodeLog(Channel(name, name2, true, first, second, third).c_str())
    , m_serialized(serialized)
    , m_queue(serialized)
    , m_objectName(kDefaultObjectName)
    , m_sendHook([](CCommNode*, char*&, uint32_t&, int32_t&) -> int32_t { return 1; })
    , m_recvHook([](CCommNode*, char*&, uint32_t&, int32_t&, void*) -> int32_t { return 1; })
{
    SetName(name, name2, first, second, third);
    log.Debug("CCommNode: Created %s", m_name.c_str());
}

// The local node list holds a plain pointer to this node, so the node must leave it before its
// memory goes.
CCommNode::~CCommNode() { ExitCommNode(); }

// The other overloads end here. A null name is stored as an empty one and still counts as set for
// InitCommNode.
void CCommNode::SetName(char const* name)
{
    m_name = Text(name);
    m_hasName = true;
    m_nameSet = true;
}

void CCommNode::SetName(char const* name, char const* name2) { SetName((Text(name) + Text(name2)).c_str()); }

void CCommNode::SetName(char const* name, uint32_t first, uint32_t second, uint32_t third)
{
    SetName((Text(name) + NumberParts(first, second, third)).c_str());
}

void CCommNode::SetName(char const* name, char const* name2, uint32_t first, uint32_t second, uint32_t third)
{
    SetName((Text(name) + Text(name2) + NumberParts(first, second, third)).c_str());
}

void CCommNode::SetObjName(char const* name) { m_objectName = name ? name : kDefaultObjectName; }

void CCommNode::SetObjName(char const* first, char const* second) { m_objectName = Text(first) + Text(second); }

void CCommNode::SetObjName(char const* text, uint32_t number) { m_objectName = Text(text) + std::to_string(number); }

void CCommNode::SetObjName(char const* first, char const* second, uint32_t number)
{
    m_objectName = Text(first) + Text(second) + std::to_string(number);
}

// The separate flag lets 0 be a valid id: InitCommNode asks whether an id was set, not which.
void CCommNode::SetId(uint32_t id)
{
    m_id = id;
    m_idSet = true;
}

void CCommNode::SetPacketCallbackSend(NodeSendHook hook)
{
    if (hook)
        m_sendHook = hook;
}

// Null keeps the present hook, but `user` is replaced in either case.
void CCommNode::SetPacketCallbackRecv(NodeRecvHook hook, void* user)
{
    if (hook)
        m_recvHook = hook;
    m_recvHookUser = user;
}

bool CCommNode::Fail(char const* text) const
{
    return log.Error("%s (id:%" PRIu32 " name:%s type:%u objectname:%s", text, m_id, m_name.c_str(),
        static_cast<unsigned>(m_type), m_objectName.c_str());
}

bool CCommNode::FailSerial(char const* text, uint32_t packetIndex) const
{
    return log.Error("%s (id:%" PRIu32 " name:%s type:%u objectname:%s packetindex:%" PRIu32 ", readindex:%" PRIu32,
        text, m_id, m_name.c_str(), static_cast<unsigned>(m_type), m_objectName.c_str(), packetIndex,
        NodeSerialOrder::Instance().First());
}

// ---- life and registration ----

bool CCommNode::InitCommNode(CNODETYPES type)
{
    // Both setters must have run. ExitCommNode takes back the name but not the id, so starting a
    // node again needs just a new SetName.
    if (!m_nameSet || !m_idSet) {
        m_commNodeInit = false;
        return Fail("CommNode::InitCommNode:SetName not called before this function");
    }
    m_type = type;
    AddLocalCommNode(this);
    // Set before the remote clients learn of the node, because AddCommObject and
    // RecvIncomingFromComm refuse a node without the flag; both can thus be called while
    // registration is still running.
    m_commNodeInit = true;
    if (!AddCommNodeToComm(this)) {
        m_commNodeInit = false;
        return Fail("CCommNode::InitCommNode:AddCommNodeToComm:Function failed");
    }
    log.Debug("InitCommNode: %s", m_objectName.c_str());
    return true;
}

void CCommNode::ExitCommNode()
{
    log.Debug("ExitCommNode: %s", m_objectName.c_str());
    // The drop logs the node's name, and the clients are given the node while its name is intact,
    // so the name is cleared after both.
    DropQueue("ExitCommNode");
    RemoveCommNodeFromComm(this);
    RemoveLocalCommNode(this);
    m_commNodeInit = false;
    m_objectName.clear();
    m_name.clear();
    m_hasName = false;
    // Without the name a later InitCommNode must fail rather than run nameless.
    m_nameSet = false;
}

void CCommNode::DropQueue(char const* operation)
{
    // Clear runs once, before the first log line, so the next index shown is the one after the
    // whole drop.
    for (uint32_t serial : m_queue.Clear())
        log.Debug("%s:Removed serialized packet %" PRIu32 " for node %s, next packet index is %" PRIu32 ".", operation,
            serial, m_name.c_str(), NodeSerialOrder::Instance().First());
}

bool CCommNode::AddCommObject(CCommBase* comm)
{
    if (!m_commNodeInit)
        return Fail("CCommNode::AddCommObject:commNodeInit is not true");
    // A comm object listed twice would get each packet twice from SendPacket. The node does not
    // own the pointers: a comm object has to be taken out through DeleteCommObject before it is
    // destroyed.
    if (std::find(m_commObjects.begin(), m_commObjects.end(), comm) == m_commObjects.end())
        m_commObjects.push_back(comm);
    return true;
}

void CCommNode::DeleteCommObject(CCommBase* comm)
{
    m_commObjects.erase(std::remove(m_commObjects.begin(), m_commObjects.end(), comm), m_commObjects.end());
}

void CCommNode::AddLocalCommNode(CCommNode* node)
{
    xCommCtx* const context = GetContext();
    if (!context)
        return;
    auto& nodes = context->m_localNodes;
    // One entry per node: a second one, say after a repeated InitCommNode, would deliver local
    // packets twice.
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end())
        nodes.push_back(node);
}

void CCommNode::RemoveLocalCommNode(CCommNode* node)
{
    if (xCommCtx* const context = GetContext())
        context->m_localNodes.remove(node);
}

bool CCommNode::AddCommNodeToComm(CCommNode* node)
{
    xCommCtx* const context = GetContext();
    // Without a context this fails, and InitCommNode with it, whereas AddLocalCommNode just
    // returns.
    if (!context)
        return log.Error("AddCommNodeToComm: glb is NULL");
    // Clients that take no nodes are passed over; with no client at all the node still counts as
    // registered. The first refusal ends the loop.
    for (CCommRemoteClientBase* comm : context->m_remoteClients) {
        if (comm->AcceptNodes() && !comm->RegisterCommNode(node))
            return log.Error("AddCommNodeToComm: comm->RegisterCommNode function failed");
    }
    return true;
}

void CCommNode::RemoveCommNodeFromComm(CCommNode* node)
{
    xCommCtx* const context = GetContext();
    if (!context) {
        log.Error("RemoveCommNodeFromComm: glb is NULL");
        return;
    }
    for (CCommRemoteClientBase* comm : context->m_remoteClients)
        if (comm->AcceptNodes())
            (void)comm->UnregisterCommNode(node);
}

// ---- node log ----

void CCommNode::LogFileWrite(char const* data, uint32_t length) const
{
    if (!ox::log::HasSink())
        return;
    // The bytes need not end in a zero, so the copy goes by length; masking changes this copy and
    // not the packet. Printed with %s, the text ends at its first zero byte.
    std::string text(data, length);
    if (ox2::config::LogMessage())
        text = ox2::config::MaskPasswordInLogLine(std::move(text));
    m_nodeLog.Info("SEND:\n%s", text.c_str());
}

void CCommNode::LogFileRead(char const* data, uint32_t length) const
{
    if (!ox::log::HasSink())
        return;
    std::string text(data, length);
    if (ox2::config::LogMessage())
        text = ox2::config::MaskPasswordInLogLine(std::move(text));
    m_nodeLog.Info("RECV:\n%s", text.c_str());
}

// ---- sending ----

int32_t CCommNode::SendInit()
{
    if (!m_commNodeInit)
        return Fail("CCommNode::SendInit:commNodeInit is false, the object is not initialized");
    if (m_sendAllocated)
        return Fail("CCommNode::SendInit:sendAllocated is true, there is a initialized packet that has not been sent");
    m_sendAllocated = true;
    return 1;
}

int32_t CCommNode::SendKCBLPacket(bool noLog) { return SendKCBLPacket(&sendKCBL, noLog); }

// Exports the document to text and passes it to SendPacket. SendInit must have run: without it the
// method returns before Finish exists, so the document keeps its contents.
int32_t CCommNode::SendKCBLPacket(CKCBL* kcbl, bool noLog)
{
    if (!m_sendAllocated)
        return log.Error("CCommNode::SendKCBLPacket: sendAllocated is false.\n");
    // Whatever happens from here, the message is used up.
    struct Finish {
        CCommNode& node;
        CKCBL* document;
        // Runs at each return below. The document can be null here, because Finish is built before
        // the null test.
        ~Finish()
        {
            if (document)
                document->Free();
            node.m_sendAllocated = false;
        }
    } const finish { *this, kcbl };

    if (!m_commNodeInit)
        return Fail("CCommNode::SendKCBLPacket:commNodeInit is not true, the object is not intialized");
    if (!kcbl)
        return Fail("CCommNode::SendKCBLPacket:ExportSize function failed");
    int32_t size = 0;
    // INT32_MAX is refused because size + 1 below would overflow.
    if (!kcbl->ExportSize(&size) || size < 0 || size == INT32_MAX)
        return Fail("CCommNode::SendKCBLPacket:ExportSize function failed");
    SmartBuffer<char, 512> buffer;
    char* const text = buffer.Reserve(size + 1);
    if (!text)
        return Fail("CCommNode::SendKCBLPacket:Unable to allocate memory for packet");
    int32_t used = 0;
    if (!kcbl->Export(text, size + 1, &used, 0)) {
        // Export leaves the cause of a failure in `used`; it starts at 0, so an untouched value
        // takes the first message. The three cases differ only in the log.
        if (used == 0)
            return Fail("CCommNode::SendKCBLPacket:kcbl->Export returned fatal error (sizeUsed is NULL)");
        if (used == -1)
            return Fail("CCommNode::SendKCBLPacket:kcbl->Export returned fatal error (sizeUsed is -1)");
        return Fail("CCommNode::SendKCBLPacket:kcbl->Export returned fatal error (sizeUsed is undefined)");
    }
    // `used` becomes the length sent, so it must lie within the buffer: for an ExportSize of 100,
    // 1 to 101 pass.
    if (used <= 0 || used > size + 1)
        return Fail("CCommNode::SendKCBLPacket:kcbl->Export returned fatal error (sizeUsed is undefined)");
    if (!SendPacket(text, static_cast<uint32_t>(used), noLog))
        return Fail("CCommNode::SendKCBLPacket:SendPacket failed");
    return 1;
}

// Order matters: the hook comes first since it may replace the data, the length or the wish to
// send, then the log and local delivery see the result, and last the packet loops back or goes to
// the comm objects. A return of 1 does not mean that a peer got it, as unsuitable or unconnected
// comm objects are skipped.
int32_t CCommNode::SendPacket(char* data, uint32_t length, bool noLog)
{
    if (!m_commNodeInit)
        return Fail("CCommNode::SendPacket:Init has not called, the object is not initialized");
    if (!m_sendAllocated)
        return Fail("CCommNode::SendPacket:SendInit not called, the packet is not initialized");
    int32_t send = 1;
    if (!m_sendHook(this, data, length, send))
        return Fail("CCommNode::SendPacket:sendPacketCallback failed");
    // A hook that clears `send` stops the packet: that is a success, and the packet is closed
    // without being logged or delivered.
    if (!send) {
        m_sendAllocated = false;
        return 1;
    }
    LogFileWrite(data, length);
    SendLocalCommNodeData(this, data, length);

    // Local nodes were served above, and that step leaves out the sender, so the node gets its own
    // packet once. Its own type comes back as the peer type, so CheckSessionIndex lets it pass
    // whatever the index.
    if (m_loopBack) {
        log.Debug("CCommNode::SendPacket sending");
        log.Debug("CCommNode::SendPacket loopback mode sending %s", m_name.c_str());
        PacketPtr packet(
            BuildPacket(PACKET_TYPE_CNODE, m_id, m_name.c_str(), m_type, m_sessionIndex, data, length, false));
        if (packet)
            (void)RecvIncomingFromComm(packet.get());
        m_sendAllocated = false;
        return 1;
    }

    for (CCommBase* comm : m_commObjects) {
        if ((m_private && !comm->IsPrivate()) || !m_hasName || !comm->IsConnected())
            continue;
        if (!comm->SendCommNodeData(m_name.c_str(), m_id, m_type, m_sessionIndex, data, length, noLog))
            return Fail("CCommNode::SendPacket:Unable to send data to comm object");
        if (m_debugSessionIndex)
            log.Debug("SessionIndexDebug: Sending packet. sessionindex: %" PRIu32 " (nodeName %s nodeId %" PRIu32
                      " objectname %s)\n",
                m_sessionIndex, m_name.c_str(), m_id, m_objectName.c_str());
    }
    m_sendAllocated = false;
    return 1;
}

// Hands the data straight to other nodes of the same id and name in this process. A client reaches
// nodes that are not clients, a server those that are not servers; any other sender of non-zero
// type reaches targets of non-zero type, and if it is private only private ones. The receive hook
// of a target runs inside this loop, so it must not take that target off the list being walked.
int32_t CCommNode::SendLocalCommNodeData(CCommNode* sender, char* data, uint32_t length)
{
    xCommCtx* const context = GetContext();
    if (!context || !sender)
        return 1;
    for (auto* entry : context->m_localNodes) {
        // Other kinds of local endpoints take no direct delivery.
        auto* const target = dynamic_cast<CCommNode*>(entry);
        if (!target || target == sender || target->m_id != sender->m_id || target->m_name != sender->m_name)
            continue;
        bool deliver = false;
        if (sender->m_type == CNODE_CLIENT)
            deliver = target->m_type != CNODE_CLIENT;
        else if (sender->m_type == CNODE_SERVER)
            deliver = target->m_type != CNODE_SERVER;
        else
            deliver = sender->m_type != 0 && target->m_type != 0 && !(sender->m_private && !target->m_private);
        if (!deliver)
            continue;
        PacketPtr packet(BuildPacket(PACKET_TYPE_CNODE, sender->m_id, sender->m_name.c_str(), sender->m_type,
            sender->m_sessionIndex, data, length, false));
        if (packet)
            (void)target->RecvIncomingFromComm(packet.get());
    }
    return 1;
}

// ---- receiving ----

bool CCommNode::RecvIncomingFromComm(SXPacket* packet)
{
    if (!m_commNodeInit)
        return Fail("CCommNode::RecvIncomingFromComm:commNodeInit is not true");
    NodePacketFields fields;
    if (!ReadNodePacketFields(packet, fields))
        return RefuseUnreadable(packet);
    if (fields.type != PACKET_TYPE_CNODE)
        return true;
    // A wrong id is reported as an error, while a name that differs is passed over with true.
    if (fields.id != m_id)
        return log.Error("CCommNode::RecvIncomingFromComm:idOut != nodeId");
    if (!m_hasName)
        return Fail("CCommNode::RecvIncomingFromComm:nodename is NULL");
    if (m_name != fields.name)
        return true;
    return AcceptPacket(packet, fields);
}

bool CCommNode::RefuseUnreadable(SXPacket* packet)
{
    // Asked field by field in the order they are read, so that the getters
    // log what is wrong; only node data is refused.
    uint8_t packetType = 0;
    if (!packet || !packet->GetPacketType(packetType))
        return Fail("CCommNode::RecvIncomingFromComm:GetPacketType failed");
    if (packetType != PACKET_TYPE_CNODE)
        return true;
    auto* const nodePacket = static_cast<SXPacketCNode*>(packet);
    uint32_t idOut = 0;
    if (!nodePacket->GetNodeId(idOut))
        return Fail("CCommNode::RecvIncomingFromComm:GetNodeId failed");
    if (idOut != m_id)
        return log.Error("CCommNode::RecvIncomingFromComm:idOut != nodeId");
    if (!nodePacket->GetNodeName())
        return Fail("CCommNode::RecvIncomingFromComm:packet->GetNodeName function returned NULL");
    return Fail("CCommNode::RecvIncomingFromComm:Unable to extract data");
}

// Checks the session, copies the data, runs the receive hook, logs and queues. Errors come back
// false; a packet dropped by session or hook comes back true, since it was handled.
bool CCommNode::AcceptPacket(SXPacket const* packet, NodePacketFields const& fields)
{
    char const* const view = reinterpret_cast<char const*>(packet) + fields.DataOffset();
    uint32_t length = fields.DataLength();
    bool result = true;
    // False stops here, with `result` as the answer to the caller.
    if (!CheckSessionIndex(fields.sessionIndex, fields.nodeType, result))
        return result;

    // The copy the queue keeps, in a block the queue hands back once taken.
    uint32_t capacity = 0;
    // The block may be larger than `length`; `capacity` goes along with it so that Recycle and
    // Insert know its real size.
    std::unique_ptr<char[]> payload = m_queue.NewPayload(length, capacity);
    if (!payload)
        return Fail("CCommNode::RecvIncomingFromComm:Unable to extract data");
    if (length)
        std::memcpy(payload.get(), view, length);
    char* data = payload.get();
    int32_t insert = 1;
    // The hook can edit the bytes in place, change the length, point `data` at bytes of its own or
    // clear `insert`. On failure or refusal the block goes back to the queue for reuse.
    if (!m_recvHook(this, data, length, insert, m_recvHookUser)) {
        m_queue.Recycle(std::move(payload), capacity);
        return Fail("CCommNode::RecvIncomingFromComm:recvPacketCallback function failed (the callback returned error)");
    }
    if (!insert) {
        m_queue.Recycle(std::move(payload), capacity);
        return true;
    }
    if (data != payload.get()) {
        // The hook handed over bytes of its own; the queue keeps a copy.
        payload = std::make_unique<char[]>(length);
        capacity = length;
        if (length)
            std::memcpy(payload.get(), data, length);
    }

    // Logged before Insert, which takes the block away.
    LogFileRead(payload.get(), length);
    uint32_t serial = 0;
    if (!m_queue.Insert(std::move(payload), length, serial, capacity)) {
        Fail(QueueFullText(m_queue).c_str());
        return Fail("CCommNode::RecvIncomingFromComm:InsertNodePacket function failed");
    }
    if (m_serialized)
        log.Debug("InsertNodePacket:Inserted serialized packet %" PRIu32 " for node %s, next packet index is %" PRIu32
                  ".",
            serial, m_name.c_str(), NodeSerialOrder::Instance().First());
    return true;
}

// True lets the packet through; false drops it, with `result` as the caller's return value. Index
// 0 means that no session is in use. The server sets the index and a client takes it over from the
// server's packets.
bool CCommNode::CheckSessionIndex(uint32_t index, CNODETYPES peerType, bool& result)
{
    char const* const name = m_name.c_str();
    char const* const objectName = m_objectName.c_str();
    if (peerType == CNODE_SERVER && m_type == CNODE_CLIENT) {
        if (index != 0) {
            // Taken over before the comparison so that the first index is not logged as a new one.
            if (m_sessionIndex == 0)
                m_sessionIndex = index;
            if (m_debugSessionIndex) {
                if (index == m_sessionIndex)
                    log.Debug("SessionIndexDebug: A packet from a server was received with the same sessionindex. "
                              "ServerSessionIndex: %" PRIu32 " ClientSessionIndex: %" PRIu32
                              ". (nodename: %s nodeid: %" PRIu32 " objectname %s).\n",
                        index, m_sessionIndex, name, m_id, objectName);
                else
                    log.Debug("SessionIndexDebug: NEW SESSIONINDEX CLIENT: A packet from a server was received with "
                              "a new sessionIndex. ServerSessionIndex: %" PRIu32 " ClientSessionIndex: %" PRIu32
                              ". (nodename: %s nodeid: %" PRIu32 " objectname %s).\n",
                        index, m_sessionIndex, name, m_id, objectName);
            }
            // With 7 held and 8 received the client moves to 8, and its own packets carry 8 from
            // then on.
            m_sessionIndex = index;
        } else if (m_debugSessionIndex) {
            log.Debug("SessionIndexDebug: SessionIndex not used since the server didn't provide one. (nodeName %s, "
                      "nodeId %" PRIu32 ", objectName %s)\n",
                name, m_id, objectName);
        }
        return true;
    }
    if (peerType == CNODE_CLIENT && m_type == CNODE_SERVER) {
        if (m_sessionIndex == 0) {
            if (m_debugSessionIndex)
                log.Debug("SessionIndexDebug: SessionIndex not used since, the sessionIndex is not set. (nodeName %s, "
                          "nodeId %" PRIu32 ", objectName %s)\n",
                    name, m_id, objectName);
            return true;
        }
        // A server at 8 drops a packet with 7, and one with 0 from a client that has taken no
        // index yet. The drop counts as handled, not as an error.
        if (index != m_sessionIndex) {
            if (m_debugSessionIndex)
                log.Debug("SessionIndexDebug: A packet from a client was received and we dropped it. "
                          "ServerSessionIndex: %" PRIu32 " clientSessionIndex: %" PRIu32
                          ". (nodeName: %s nodeId: %" PRIu32 " objectname: %s).\n",
                    m_sessionIndex, index, name, m_id, objectName);
            result = true;
            return false;
        }
        if (m_debugSessionIndex)
            log.Debug("SessionIndexDebug: A packet from a client was received and we accept it. ServerSessionIndex: "
                      "%" PRId32 " clientSessionIndex: %" PRId32 ". (nodeName: %s nodeId: %" PRIu32
                      " objectname: %s).\n",
                static_cast<int32_t>(m_sessionIndex), static_cast<int32_t>(index), name, m_id, objectName);
        return true;
    }
    if (m_debugSessionIndex) {
        char thisBuffer[48];
        char peerBuffer[48];
        log.Debug("SessionIndexDebug: Not using sessionIndex. This is not a CLIENT/SERVER connection. (nodeName:%s "
                  "nodeId: %" PRIu32 " objectName: %s)\n",
            name, m_id, objectName);
        log.Debug("\t\t--ThisType: %s\n\t\t--peerType: %s\n", TypeName(m_type, thisBuffer, sizeof(thisBuffer)),
            TypeName(peerType, peerBuffer, sizeof(peerBuffer)));
    }
    return true;
}

// Queues a copy without hook, session check or packet log; the caller keeps `data`.
bool CCommNode::InsertNodePacket(char const* data, uint32_t length)
{
    if (!m_commNodeInit)
        return Fail("CCommNode::InsertNodePacket:commNodeInit is not true, the object has not been initialized");
    // Asked first, so a refusal costs no copy and Insert below is expected to succeed.
    if (!m_queue.HasRoomFor(length))
        return Fail(QueueFullText(m_queue).c_str());
    auto copy = std::make_unique<char[]>(length);
    if (length)
        std::memcpy(copy.get(), data, length);
    uint32_t serial = 0;
    (void)m_queue.Insert(std::move(copy), length, serial);
    if (m_serialized)
        log.Debug("InsertNodePacket:Inserted serialized packet %" PRIu32 " for node %s, next packet index is %" PRIu32
                  ".",
            serial, m_name.c_str(), NodeSerialOrder::Instance().First());
    return true;
}

int32_t CCommNode::IsDataAvailable(bool ignoreSnooping)
{
    // Answers 0 while a received packet is still open, in line with RecvPacketInternal, which
    // would refuse another.
    if (m_recvAllocated)
        return 0;
    switch (m_queue.Availability(ignoreSnooping)) {
    case NodeReceiveQueue::Result::Ok:
        return 1;
    // The node holds a packet, but an earlier serial has to be taken first. Nothing waits; the
    // caller asks again later. Peek serves only to name the serial in the log.
    case NodeReceiveQueue::Result::NotInTurn: {
        char* data = nullptr;
        uint32_t length = 0;
        uint32_t serial = 0;
        (void)m_queue.Peek(true, data, length, serial);
        log.Debug("IsDataAvailable:Asked for packet %" PRIu32 " for node %s, next packet index is %" PRIu32 ".", serial,
            m_name.c_str(), NodeSerialOrder::Instance().First());
        return 0;
    }
    default:
        return 0;
    }
}

// `data` points into the queue's own block, so the caller must not free it, and it is valid until
// the packet is removed.
bool CCommNode::GetNextPacket(char*& data, uint32_t& length, bool atCursor)
{
    uint32_t serial = 0;
    switch (m_queue.Peek(atCursor, data, length, serial)) {
    case NodeReceiveQueue::Result::Ok:
        return true;
    case NodeReceiveQueue::Result::NotInTurn:
        return FailSerial("GetNextPacket:No packets in que, not correct read index", serial);
    default:
        return Fail("CCommNode::GetNextPacket:No packets in que");
    }
}

void CCommNode::DeleteNextPacket(bool atCursor)
{
    uint32_t serial = 0;
    switch (m_queue.Remove(atCursor, nullptr, serial)) {
    case NodeReceiveQueue::Result::Ok:
        if (m_serialized)
            log.Debug("DeleteNextPacket:Removed serialized packet %" PRIu32
                      " for node %s, next packet index is %" PRIu32 ".",
                serial, m_name.c_str(), NodeSerialOrder::Instance().First());
        return;
    case NodeReceiveQueue::Result::NotInTurn:
        FailSerial("DeleteNextPacket:No packets in que, not correct read index", serial);
        return;
    default:
        Fail("CCommNode::DeleteNextPacket:No packets in que");
        return;
    }
}

// Looks first, for the length and the log line of a failure, then removes. The caller owns the
// returned block and frees it with delete[] or gives it back to the queue.
bool CCommNode::ExtractNodePacket(char*& data, uint32_t& length, bool atCursor, uint32_t* capacity)
{
    if (!GetNextPacket(data, length, atCursor))
        return Fail("CCommNode::ExtractNodePacket:GetNextPacket function failed");
    std::unique_ptr<char[]> payload;
    uint32_t serial = 0;
    if (m_queue.Remove(atCursor, &payload, serial, capacity) != NodeReceiveQueue::Result::Ok)
        return Fail("CCommNode::ExtractNodePacket:GetNextPacket function failed");
    if (m_serialized)
        log.Debug("DeleteNextPacket:Removed serialized packet %" PRIu32 " for node %s, next packet index is %" PRIu32
                  ".",
            serial, m_name.c_str(), NodeSerialOrder::Instance().First());
    data = payload.release();
    return true;
}

// Common to taking and snooping: with `take` the front packet leaves the queue and the caller owns
// it, else the packet at the cursor stays there and is only looked at. m_recvAllocated is set on
// success only and must be cleared by RecvFree or RecvKCBLFree before the next receive.
int32_t CCommNode::RecvPacketInternal(char*& data, uint32_t& length, bool take, uint32_t* capacity)
{
    if (!m_commNodeInit)
        return Fail("CCommNode::RecvPacketInternal:comm node not initialized (Init not called)");
    if (m_recvAllocated)
        return Fail("CCommNode::RecvPacketInternal:Trying to receive new packet before the old packet is freed");
    if (take) {
        if (!ExtractNodePacket(data, length, false, capacity))
            return Fail("CCommNode::RecvPacketInternal:ExtractNodePacket function failed");
    } else if (!GetNextPacket(data, length, true)) {
        return Fail("CCommNode::RecvPacketInternal:GetNextPacket function failed");
    }
    m_recvAllocated = true;
    return 1;
}

// Import takes a signed length, so more than INT32_MAX bytes are refused; null becomes an empty
// text.
bool CCommNode::ImportReceived(char const* data, uint32_t length)
{
    return length <= static_cast<uint32_t>(INT32_MAX)
        && recvKCBL.Import(data ? data : "", static_cast<int32_t>(length)) != 0;
}

// Takes the front packet and loads it into recvKCBL. After success the packet stays open until
// RecvKCBLFree.
int32_t CCommNode::RecvKCBLPacket()
{
    recvKCBL.Free();
    char* data = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
    if (!RecvPacketInternal(data, length, true, &capacity))
        return Fail("CCommNode::RecvKCBLPacket:RecvPacketInternal function failed");
    std::unique_ptr<char[]> payload(data);
    bool const imported = ImportReceived(data, length);
    // The document holds its own copy: the block serves the next packet.
    m_queue.Recycle(std::move(payload), capacity);
    // The packet has left the queue already, so a failed import loses it; clearing the flag lets
    // the next one be received.
    if (!imported) {
        m_recvAllocated = false;
        return Fail("CCommNode::RecvKCBLPacket:recvKCBL.Import failed");
    }
    recvKCBL.RestartMode(0);
    recvKCBL.FirstItem();
    return 1;
}

void CCommNode::RecvKCBLFree()
{
    m_recvAllocated = false;
    recvKCBL.Free();
}

int32_t CCommNode::RecvPacket(char*& data, uint32_t& length)
{
    if (!RecvPacketInternal(data, length, true))
        return Fail("CCommNode::RecvPacket:RecvPacketInternal function failed");
    return 1;
}

// Frees no memory: after RecvPacket the block is the caller's to delete[], after SnoopRecvPacket
// it is the queue's.
void CCommNode::RecvFree() { m_recvAllocated = false; }

int32_t CCommNode::SnoopIsDataAvailable()
{
    m_queue.StartSnooping();
    if (m_recvAllocated)
        return 0;
    switch (m_queue.SnoopAvailability()) {
    case NodeReceiveQueue::Result::Ok:
        return 1;
    case NodeReceiveQueue::Result::NotInTurn: {
        char* data = nullptr;
        uint32_t length = 0;
        uint32_t serial = 0;
        (void)m_queue.Peek(true, data, length, serial);
        log.Debug("SnoopIsDataAvailable:Asked for unavailable serialized packet %" PRIu32
                  " for node %s, next packet index is %" PRIu32 ".",
            serial, m_name.c_str(), NodeSerialOrder::Instance().First());
        return 0;
    }
    default:
        return 0;
    }
}

int32_t CCommNode::SnoopRecvKCBLPacket()
{
    recvKCBL.Free();
    char* data = nullptr;
    uint32_t length = 0;
    if (!RecvPacketInternal(data, length, false))
        return Fail("CCommNode::SnoopRecvKCBLPacket:RecvPacketInternal function failed");
    if (!ImportReceived(data, length)) {
        m_recvAllocated = false;
        return Fail("CCommNode::SnoopRecvKCBLPacket:recvKCBL.Import failed");
    }
    recvKCBL.RestartMode(0);
    recvKCBL.FirstItem();
    return 1;
}

// `data` is the queue's block: it must not be freed, and SnoopDeletePacket, ExitCommNode or
// NewSessionIndex can end its life.
int32_t CCommNode::SnoopRecvPacket(char*& data, uint32_t& length)
{
    if (!RecvPacketInternal(data, length, false))
        return Fail("CCommNode::SnoopRecvPacket:RecvPacketInternal function failed");
    return 1;
}

int32_t CCommNode::SnoopNextPacket()
{
    if (m_recvAllocated)
        return 0;
    return m_queue.SnoopNext() ? 1 : 0;
}

// Works with a packet still open, so what SnoopRecvPacket returned is gone afterwards. The
// document of SnoopRecvKCBLPacket is a copy and stays.
void CCommNode::SnoopDeletePacket()
{
    char* data = nullptr;
    uint32_t length = 0;
    if (ExtractNodePacket(data, length, true))
        delete[] data;
}

void CCommNode::NewSessionIndex()
{
    // Index 0 means sessions are off, and they are not switched on here.
    if (m_sessionIndex == 0) {
        log.Debug("CCommNode::NewSessionIndex: You try to do a new session on a node that doesn't have sessions "
                  "enabled.\n");
        return;
    }
    // Clients take their index from the server, so only a server may start a session.
    if (m_type != CNODE_SERVER) {
        log.Debug("CCommNode::NewSessionIndex: You try to do a new session on a node that isn't a servernode.\n");
        return;
    }
    // The index moves before the queue is dropped: 7 becomes 8, 0xFFFFFFFF becomes 1. Packets
    // already queued belong to the old session and go; those that still arrive with the old index
    // are dropped by CheckSessionIndex.
    m_sessionIndex = NextSessionIndex(m_sessionIndex);
    DropQueue("NewSessionIndex");
}
