// The node tables of a comm object and the routing of node traffic between
// the remote clients of one thread.
#include "wirelink/comm/commbase.h"

#include "groundwork/container/smartbuffer.h"
#include "groundwork/core/globals.h"
#include "wirelink/comm/commnodelink.h"
#include "wirelink/comm/commremoteclientbase.h"
#include "wirelink/comm/othersidenode.h"
#include "wirelink/socket/commcontext.h"

#include <cinttypes>
#include <cstring>
#include <limits>
#include <string_view>

// Keeps two name-keyed tables per comm object, one of local nodes and one of nodes the peer
// announced, and moves node packets by them. Registering or unregistering a local node changes the
// first table and queues a packet for the peer. A registration from the peer changes the second
// table and is copied to other remote clients of the context. Node data goes first to remote
// clients whose peer announced a matching node, then to local nodes with the same name and id.
// Both dispatch functions take over their packet, on success and failure alike.
static ox::log::Log const log("com.commbase");

namespace {

char const* Bytes(SXPacket const* packet) { return reinterpret_cast<char const*>(packet); }

// Whether a node of type `wanted` on this side talks to a node of type `announced` on the other.
bool TypesMatch(CNODETYPES wanted, CNODETYPES announced)
{
    // Clients pair with servers and CNODE_ANY pairs with all three types, so a client packet finds
    // an announced server but not another client.
    switch (wanted) {
    case CNODE_ANY:
        return announced == CNODE_ANY || announced == CNODE_SERVER || announced == CNODE_CLIENT;
    case CNODE_CLIENT:
        return announced == CNODE_ANY || announced == CNODE_SERVER;
    case CNODE_SERVER:
        return announced == CNODE_ANY || announced == CNODE_CLIENT;
    }
    return false;
}

// The fields of a node packet that routing reads; false with one error line
// of `prefix` when one cannot be read.
bool ReadNodeFields(SXPacketCNode* packet, char const* prefix, NodePacketFields& fields)
{
    // Reading stops at the first failure and earlier fields stay set, so the result is usable only
    // after true.
    if (!packet->GetNodeType(fields.nodeType))
        return log.Error("%s: GetNodeType failed.", prefix);
    if (!packet->GetPacketSize(fields.size))
        return log.Error("%s: GetPacketSize failed.", prefix);
    if (!packet->GetNodeNameSize(fields.nameSize))
        return log.Error("%s: GetNodeNameSize failed.", prefix);
    if (!packet->GetNodeId(fields.id))
        return log.Error("%s: GetNodeId failed.", prefix);
    fields.name = packet->GetNodeName();
    if (!fields.name)
        return log.Error("%s: GetNodeName failed.", prefix);
    return true;
}

// What is wrong with node data that cannot be read whole, asked field by
// field in the order the fields are read, so the getters log the reason.
char const* NodeDataFailure(SXPacketCNode* node)
{
    uint32_t id = 0;
    CNODETYPES nodeType = CNODE_ANY;
    uint32_t size = 0;
    uint32_t nameSize = 0;
    if (!node->GetNodeName())
        return "CommBase::RecvPacketFromRemote: Unable to get nodename";
    if (!node->GetNodeId(id))
        return "CommBase::RecvPacketFromRemote: Unable to get nodeid";
    if (!node->GetNodeType(nodeType))
        return "CommBase::RecvPacketFromRemote: Unable to get nodetype";
    if (!node->GetPacketSize(size))
        return "CommBase::RecvPacketFromRemote: Unable to get packetSize";
    if (!node->GetNodeNameSize(nameSize))
        return "CommBase::RecvPacketFromRemote: Unable to get nodenamesize";
    // Reached when each getter succeeds alone although the combined read failed, so the caller
    // still has a text to log.
    return "CommBase::RecvPacketFromRemote: Unable to get nodename";
}

} // namespace

bool CCommBase::RegisterCommNode(CCommNodeLink* node)
{
    if (!m_acceptNode || !node)
        return Fail(log, "CCommRemoteClient:: RegisterCommNode: Unable to register commnode");
    CCommBase const* only = node->GetOnlyRegisterWith();
    // A node tied to another comm object is skipped with success, which lets
    // AddRemoteCommToCommNode carry on with the nodes after it.
    if (only && only != this)
        return true;
    char const* name = node->GetName();
    SXPacket* packet = BuildPacket(PACKET_TYPE_CNODEREG, node->GetId(), name, node->GetType(), 0, nullptr, 0, false);
    if (!packet)
        return Fail(log, "CCommRemoteClient:: RegisterCommNode: Unable to register commnode");
    auto const range = m_thisSideNodes.equal_range(std::string_view(name));
    for (auto entry = range.first; entry != range.second; ++entry) {
        // Only the same pointer is a duplicate; different nodes may share a name. Announcing a
        // node twice would raise the peer's count to 2, and the single unregister packet would
        // then leave it listed there.
        if (entry->second == node) {
            DeletePacket(packet);
            return true;
        }
    }
    uint32_t const size = packet->RawSize();
    // Room is checked before anything is stored, so a full queue leaves both the table and the
    // queue unchanged.
    if (!SendRoomFor(size)) {
        DeletePacket(packet);
        return log.Error("CCommRemoteClient:: RegisterCommNode: Send queue is full (%zu packets, %" PRIu64
                         " bytes waiting) (classname: %s objectname: %s)",
            QueuedSendPackets(), QueuedSendBytes(), GetClassNameA(), GetObjName());
    }
    // The queue owns the packet from here; the pointer is kept only to find it again if the node
    // refuses.
    m_sendQueue.PushBack(packet);
    LogData(">Add commnode to comm (thissidenode)<", name, static_cast<uint32_t>(std::strlen(name)));
    // The position is kept so that a rollback erases exactly this entry and not another node of
    // the same name.
    auto const added = m_thisSideNodes.emplace(name, node);
    LogData(">Sending packet (register comm node)<", Bytes(packet), size);
    if (node->AddCommObject(this))
        return true;
    // The node does not know this object, so it would never unregister:
    // the entry goes with the packet.
    m_thisSideNodes.erase(added);
    // Searched from the back because the packet was pushed last. If the queue does not hold it,
    // nothing is deleted here.
    for (size_t i = m_sendQueue.Size(); i-- > 0;) {
        if (m_sendQueue.At(i) == packet) {
            DeletePacket(m_sendQueue.Take(i));
            break;
        }
    }
    return Fail(log, "CCommRemoteClient:: RegisterCommNode: Unable to register commnode");
}

bool CCommBase::UnregisterCommNode(CCommNodeLink* node)
{
    if (!m_acceptNode || !node)
        return false;
    CCommBase const* only = node->GetOnlyRegisterWith();
    if (only && only != this)
        return true;
    char const* name = node->GetName();
    auto entry = m_thisSideNodes.end();
    // The lookup uses the node's current name, so a node must keep the name it registered with
    // until it has unregistered.
    auto const range = m_thisSideNodes.equal_range(std::string_view(name));
    for (auto at = range.first; at != range.second; ++at)
        if (at->second == node)
            entry = at;
    if (entry == m_thisSideNodes.end())
        return false;
    // The entry goes whatever happens to the packet: the node is leaving.
    m_thisSideNodes.erase(entry);
    SXPacket* packet = BuildPacket(PACKET_TYPE_CNODEUNREG, node->GetId(), name, node->GetType(), 0, nullptr, 0, false);
    // Called before the packet is checked, so the node drops its link to this object even when no
    // packet could be built.
    node->DeleteCommObject(this);
    if (!packet)
        return false;
    // Queued without asking SendRoomFor, so a full queue does not turn the notice away as it does
    // a registration.
    m_sendQueue.PushBack(packet);
    LogData(">Sending packet (unregister comm node)<", Bytes(packet), packet->RawSize());
    LogData(">Remove commNode fromcomm (thissidenode)<", name, static_cast<uint32_t>(std::strlen(name)));
    return true;
}

CCommNodeLink* CCommBase::ThisSideNodes_Get(char const* name) const
{
    // An empty name finds nothing here, although a nameless node can be in the table under "".
    // When several nodes share a name, one of them is returned and the id is not considered.
    if (!name || !*name)
        return nullptr;
    auto const found = m_thisSideNodes.find(std::string_view(name));
    return found == m_thisSideNodes.end() ? nullptr : found->second;
}

SOtherSideNode* CCommBase::OtherSideNodes_Get(char const* name) const
{
    if (!name || !*name)
        return nullptr;
    auto const found = m_otherSideNodes.find(std::string_view(name));
    // The table owns the node: the pointer dies when the last registration of that node is taken
    // back.
    return found == m_otherSideNodes.end() ? nullptr : found->second.get();
}

// The type passed in is that of the sending node, so the announced type must be its counterpart.
// Data from a client with id 7 matches an announced server with id 7, but not a client with id 7.
bool CCommBase::HasOtherSideNode(char const* name, uint32_t id, CNODETYPES type) const
{
    if (!m_acceptNode || !name)
        return false;
    auto const range = m_otherSideNodes.equal_range(std::string_view(name));
    for (auto entry = range.first; entry != range.second; ++entry)
        if (entry->second->id == id && TypesMatch(type, entry->second->type))
            return true;
    return false;
}

bool CCommBase::SendCommNodeData(char const* name, uint32_t id, CNODETYPES type, uint32_t sessionIndex,
    char const* data, uint32_t length, bool dontLog)
{
    if (!IsConnected())
        return Fail(log, "CCommBase::SendCommNodeData: connected is false, this object is not connected");
    // With acknowledgement on, one data packet may be outstanding. The refusal is not logged,
    // since the caller can try again once the flag is set.
    if (m_outAckFlag && !m_outDataAcked)
        return false;
    // With nodes turned off the data is dropped and the call still reports success.
    if (!m_acceptNode)
        return true;
    bool exists = false;
    if (name) {
        auto const range = m_thisSideNodes.equal_range(std::string_view(name));
        // Name and id must both belong to one registered node; the type is not compared. A null
        // name fails the check below.
        for (auto entry = range.first; entry != range.second && !exists; ++entry)
            exists = entry->second->GetId() == id;
    }
    if (!exists)
        return Fail(log, "CommBase::SendCommNodeData: Sending node does not exists");
    // The spare handed over here is where DispatchNodeData puts packets it has finished with.
    SXPacket* packet
        = BuildPacket(PACKET_TYPE_CNODE, id, name, type, sessionIndex, data, length, dontLog, &m_packetSpare);
    if (!packet)
        return Fail(log, "CommBase::SendCommNodeData: BuildPacket function failed");
    // A refused packet still belongs to this function; an accepted one must not be touched again.
    if (!SendPacket(packet)) {
        DeletePacket(packet);
        return Fail(log, "CommBase::SendCommNodeData: SendPacket function failed");
    }
    // Cleared only after a successful send, so a failed one does not block the next attempt.
    m_outDataAcked = false;
    return true;
}

bool CCommBase::DispatchNodeRegistration(SXPacket* packet, uint8_t type)
{
    auto* node = static_cast<SXPacketCNode*>(packet);
    uint32_t id = 0;
    CNODETYPES nodeType = CNODE_ANY;
    uint32_t size = 0;
    uint32_t nameSize = 0;
    char const* failure = nullptr;
    char const* name = nullptr;
    // The chain stops at the first getter that fails; a null failure text afterwards means that
    // all five values, the name included, are set.
    if (!node->GetNodeId(id))
        failure = "CommBase::RecvPacketFromRemote: Unable to get nodeid";
    else if (!node->GetNodeType(nodeType))
        failure = "CommBase::RecvPacketFromRemote: Unable to get nodetype";
    else if (!node->GetPacketSize(size))
        failure = "CommBase::RecvPacketFromRemote: Unable to get packetSize";
    else if (!node->GetNodeNameSize(nameSize))
        failure = "CommBase::RecvPacketFromRemote: Unable to get nodenamesize";
    else if (!(name = node->GetNodeName()))
        failure = "CommBase::RecvPacketFromRemote: Unable to get nodename";
    if (failure) {
        DeletePacket(packet);
        return Fail(log, failure);
    }

    SOtherSideNode* known = nullptr;
    auto const range = m_otherSideNodes.equal_range(std::string_view(name));
    // The type must be equal here, not merely compatible: one name and id announced both as client
    // and as server makes two entries with separate counts.
    for (auto entry = range.first; entry != range.second && !known; ++entry)
        if (entry->second->id == id && entry->second->type == nodeType)
            known = entry->second.get();

    if (type == PACKET_TYPE_CNODEUNREG) {
        // Each unregistration takes back one registration, so a count of 2 drops to 1 and the node
        // stays. An unknown node is ignored and still counts as success.
        if (known && --known->count == 0) {
            for (auto entry = range.first; entry != range.second; ++entry) {
                if (entry->second.get() == known) {
                    m_otherSideNodes.erase(entry);
                    // The erased iterator is no longer valid, so the loop must end here.
                    break;
                }
            }
        }
        DeletePacket(packet);
        return true;
    }

    if (known) {
        // One more would wrap the count to 0, and the next unregistration would take it to the
        // maximum instead of removing the node.
        if (known->count == std::numeric_limits<uint32_t>::max()) {
            DeletePacket(packet);
            return Fail(log, "CommBase::RecvPacketFromRemote: Too many registrations of one node");
        }
        ++known->count;
    } else {
        // The limit counts distinct nodes. With the default of 10000, the 10001st is refused and
        // not routed, while repeats of known nodes still pass.
        if (m_otherSideNodes.size() >= m_limits.maxOtherSideNodes) {
            DeletePacket(packet);
            return log.Error("CommBase::RecvPacketFromRemote: Too many nodes announced (%zu) (classname: %s "
                             "objectname: %s)",
                m_otherSideNodes.size(), GetClassNameA(), GetObjName());
        }
        auto entry = std::make_unique<SOtherSideNode>();
        entry->id = id;
        entry->type = nodeType;
        entry->name.assign(name, nameSize);
        // The key is copied from the heap object, which stays in place when its pointer moves, so
        // using entry twice in one call is sound.
        m_otherSideNodes.emplace(entry->name, std::move(entry));
        LogData(">Add commnode to comm (othersidenode)<", name, nameSize);
        LogData(">RECV:Comm node register<", Bytes(packet), size);
    }
    // Repeated registrations are passed on too. The result is ignored because the node stays
    // registered here even if no other client takes the copy, and the packet must live until the
    // copies are made.
    SendCommNodeRegToAllComm(this, node);
    DeletePacket(packet);
    return true;
}

bool CCommBase::DispatchNodeData(SXPacket* packet)
{
    auto* node = static_cast<SXPacketCNode*>(packet);
    NodePacketFields fields;
    if (!ReadNodePacketFields(packet, fields)) {
        char const* failure = NodeDataFailure(node);
        DeletePacket(packet);
        return Fail(log, failure);
    }
    // Looked up as text up to its first zero byte, as the name reads.
    std::string_view const name(fields.name);
    uint32_t const id = fields.id;
    uint32_t const size = fields.size;

    bool known = false;
    auto const range = m_otherSideNodes.equal_range(name);
    // Only name and id are compared here; the type matters when the other clients are chosen.
    for (auto entry = range.first; entry != range.second && !known; ++entry)
        known = entry->second->id == id;

    LogData(">RECV:Node data<", Bytes(packet), size);
    bool const routed = RouteNodeData(this, node, fields);
    // A sender this peer never announced is accepted if routing reports success; otherwise the
    // packet is dropped before local nodes see it.
    if (!known && !routed) {
        log.Error("CommBase::RecvPacketFromRemote: Remote node not found (classname: %s objectname: %s) "
                  "Node(Name:%s Id:%" PRIu32 ")",
            GetClassNameA(), GetObjName(), fields.name, id);
        DeletePacket(packet);
        return false;
    }

    // A node may unregister (or register others) while it takes the packet:
    // the matching nodes are collected first and each is looked up again.
    // Held inline for the usual one or two nodes of a name: no allocation per packet.
    SmartBuffer<CCommNodeLink*, 8> targets;
    int32_t count = 0;
    auto const local = m_thisSideNodes.equal_range(name);
    for (auto entry = local.first; entry != local.second; ++entry) {
        // With the 8 inline slots full, a ninth node makes count 8 and asks for 16. The pointer is
        // fetched on every pass, so none from before a Reserve is used.
        CCommNodeLink** slots
            = count < targets.GetCapacity() ? targets.Data() : targets.Reserve(targets.GetCapacity() * 2);
        if (!slots) {
            DeletePacket(packet);
            return Fail(log, "CommBase::RecvPacketFromRemote: Unable to allocate memory for the node list");
        }
        slots[count++] = entry->second;
    }
    bool delivered = false;
    for (int32_t index = 0; index < count; ++index) {
        CCommNodeLink* const target = targets.Data()[index];
        bool stillThere = false;
        auto const now = m_thisSideNodes.equal_range(name);
        // The pointer is compared but not followed until it is found again, because a node that
        // left during an earlier delivery may no longer exist.
        for (auto entry = now.first; entry != now.second && !stillThere; ++entry)
            stillThere = entry->second == target;
        if (!stillThere)
            continue;
        char const* targetName = target->GetName();
        uint32_t const targetNameSize = static_cast<uint32_t>(std::strlen(targetName));
        // The table matched only the name. A node with another id is logged as denied without
        // being offered the packet.
        if (target->GetId() == id && target->RecvIncomingFromComm(packet)) {
            delivered = true;
            LogData(">RECV:Node data\t- ACCEPT -<", targetName, targetNameSize);
        } else {
            LogData(">RECV:Node data\t- DENY -<", targetName, targetNameSize);
        }
    }
    // Having no local taker is logged but is not a failure: the packet may have been meant for
    // another remote client.
    if (!delivered)
        LogData(">RECV:Node data\t- NOT SENT TO ANY NODE -<", Bytes(packet), size);
    // Every node copied what it keeps.
    m_packetSpare.Keep(packet);
    m_inDataAcked = false;
    return true;
}

// How a routed copy travels: data goes only where the peer knows the target
// node; registrations go everywhere.
struct CCommBase::RouteStyle {
    // Null skips the check of the peer's node table. Otherwise it points to the caller's fields,
    // which must outlive the call.
    NodePacketFields const* target;
    // Must leave the packet with the caller when it returns false, because the routing loop then
    // deletes it.
    bool (CCommBase::*send)(SXPacket*);
    char const* sendFailure;
    char const* routeTitle;
};

bool CCommBase::SendCommNodeToAllComm(CCommBase* from, SXPacketCNode* packet)
{
    NodePacketFields fields;
    if (!ReadNodeFields(packet, "SendCommNodeToAllComm", fields))
        return false;
    // DispatchNodeData has already read the fields and calls RouteNodeData directly; this entry
    // point is for callers holding just the packet.
    return RouteNodeData(from, packet, fields);
}

bool CCommBase::RouteNodeData(CCommBase* from, SXPacketCNode* packet, NodePacketFields const& fields)
{
    return RouteToOtherComms(from, packet, fields.nodeType, fields.size,
        { &fields, &CCommBase::SendPacket, "SendCommNodeToAllComm: comm->SendPacket function failed",
            ">Route (to remote)<" });
}

bool CCommBase::SendCommNodeRegToAllComm(CCommBase* from, SXPacketCNode* packet)
{
    CNODETYPES type = CNODE_ANY;
    uint32_t size = 0;
    if (!packet->GetNodeType(type))
        return log.Error("SendCommNodeRegToAllComm: GetNodeType failed.");
    if (!packet->GetPacketSize(size))
        return log.Error("SendCommNodeRegToAllComm: GetPacketSize failed.");
    if (!glb)
        return log.Error("SendCommNodeRegToAllComm: glb is NULL.");
    return RouteToOtherComms(from, packet, type, size,
        { nullptr, &CCommBase::SendPacket, "SendCommNodeRegToAllComm: comm->SendPacket function failed.",
            ">Register Route (to remote)<" });
}

bool CCommBase::SendCommNodeUnRegToAllComm(CCommBase* from, SXPacketCNode* packet)
{
    CNODETYPES type = CNODE_ANY;
    uint32_t size = 0;
    if (!packet->GetNodeType(type))
        return log.Error("SendCommNodeUnRegToAllComm: GetNodeType failed.");
    if (!packet->GetPacketSize(size))
        return log.Error("SendCommNodeUnRegToAllComm: GetPacketSize failed.");
    // Uses SendQueAdd where the other two routes use SendPacket; the null target offers the copy
    // without a node table check.
    return RouteToOtherComms(from, packet, type, size,
        { nullptr, &CCommBase::SendQueAdd, "SendCommNodeUnRegToAllComm: comm->SendQueAdd function failed",
            ">UnRegister Route (to remote)<" });
}

bool CCommBase::RouteToOtherComms(
    CCommBase* from, SXPacketCNode* packet, CNODETYPES type, uint32_t size, RouteStyle const& style)
{
    // These flags belong to the source and stop the packet before any client is considered. The
    // true result makes DispatchNodeData treat it as routed, so an unknown sender is not reported.
    // CNODE_ANY is held back by neither flag.
    if ((type == CNODE_SERVER && from->m_neverRouteNodeFromServer)
        || (type == CNODE_CLIENT && from->m_neverRouteNodeFromClient))
        return true;
    xCommCtx* context = GetContext();
    if (!context)
        return false;
    bool routed = false;
    for (CCommRemoteClientBase* client : context->m_remoteClients) {
        CCommBase* comm = client;
        // The source is left out so that a packet does not return to the peer it came from. Both
        // flags must be on for the others.
        if (comm == from || !comm->m_acceptNode || !comm->m_acceptNodeRoutingFromOtherComm)
            continue;
        // The receiving client's own flags skip just that client, unlike the source flags above.
        if ((type == CNODE_CLIENT && comm->m_neverRouteNodeToClient)
            || (type == CNODE_SERVER && comm->m_neverRouteNodeToServer))
            continue;
        NodePacketFields const* target = style.target;
        if (target != nullptr && !comm->HasOtherSideNode(target->name, target->id, target->nodeType))
            continue;
        SXPacket* copy = nullptr;
        // Each client needs its own copy because a successful send gives the packet away; the
        // original stays with the caller.
        if (!packet->MakeNewPacket(copy))
            continue;
        if (!(comm->*style.send)(copy)) {
            DeletePacket(copy);
            log.Error("%s", style.sendFailure);
            continue;
        }
        comm->LogRoute(from, style.routeTitle, Bytes(packet), size);
        // One accepted copy is enough: with three clients and two refusals the result is still
        // true.
        routed = true;
    }
    return routed;
}

bool CCommBase::SendOtherSideNodes(CCommBase* target)
{
    if (!IsConnected())
        return true;
    for (auto const& [name, entry] : m_otherSideNodes) {
        // Each node is announced once whatever its count, so one registered three times here still
        // gives one packet.
        SXPacket* packet
            = BuildPacket(PACKET_TYPE_CNODEREG, entry->id, entry->name.c_str(), entry->type, 0, nullptr, 0, false);
        if (!packet)
            return Fail(log, "CCommBase::SendOtherSideNodes: BuildPacket function failed");
        if (!target->SendPacket(packet)) {
            DeletePacket(packet);
            // Stops at the first refusal; nodes announced before it stay announced to the target.
            return Fail(log, "CCommRemoteClient::SendOtherSideNodes: SendPacket function failed");
        }
    }
    return true;
}

bool CCommBase::AddRemoteCommToCommNode(CCommRemoteClientBase* remote)
{
    xCommCtx* context = remote->GetContext();
    if (!context || !remote->AcceptNodes())
        return true;
    // Copied first: registering calls back into the nodes.
    std::vector<CCommNodeLink*> const nodes(context->m_localNodes.begin(), context->m_localNodes.end());
    // A failure leaves the earlier nodes registered. RemoveRemoteCommFromCommNode can undo that,
    // as unregistering a node that never got in merely returns false.
    for (CCommNodeLink* node : nodes)
        if (!remote->RegisterCommNode(node))
            return false;
    return true;
}

void CCommBase::RemoveRemoteCommFromCommNode(CCommRemoteClientBase* remote)
{
    xCommCtx* context = remote->GetContext();
    if (!context || !remote->AcceptNodes())
        return;
    std::vector<CCommNodeLink*> const nodes(context->m_localNodes.begin(), context->m_localNodes.end());
    // Results are ignored so that one node that was not registered does not keep the rest from
    // being removed.
    for (CCommNodeLink* node : nodes)
        remote->UnregisterCommNode(node);
}
