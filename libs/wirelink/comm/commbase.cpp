/*
 * Carries packets between an owner and the lists that a remote client reads and writes. Outgoing
 * packets are checked, shown to the hooks and queued, and SendHandler passes them on to the
 * outgoing list; RecvHandler takes incoming ones one by one and RecvPacketFromRemote sorts them by
 * type into the receive queue, the node code or the message receivers. A failed send leaves the
 * packet with the caller, while a received packet is consumed on success and failure alike. The
 * bounds count both lists of a side together, so moving packets from one list to the other makes
 * no extra room.
 */
#include "wirelink/comm/commbase.h"

#include "config/logconfig/passwordmask.h"
#include "groundwork/core/tick.h"
#include "wirelink/comm/commnodelink.h"
#include "wirelink/comm/messagereceiverremoteclient.h"
#include "wirelink/comm/othersidenode.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>

static ox::log::Log const log("com.commbase");

namespace {

constexpr char const* kDefaultObjName = "default comm object";
constexpr char const* kStars = "********************************************\n";

// Views the packet as its plain block, header included, so the log records made from it show the
// header as well as the body.
char const* Bytes(SXPacket const* packet) { return reinterpret_cast<char const*>(packet); }

} // namespace

CCommBase::CCommBase()
    : m_objName(kDefaultObjName)
{
    SetLogFileName(nullptr);
}

// The derived part is already gone here, so code added to this path must not reach Fail, LogData
// or anything else that calls the pure virtual functions. The nodes are told before Cleanup, which
// would empty the table that lists them.
CCommBase::~CCommBase()
{
    for (MessageReceiverRemoteClient* receiver : m_messageReceivers)
        receiver->RemoveSupplier(this);
    m_messageReceivers.clear();
    m_acceptRaw = false;
    m_acceptNode = false;
    m_acceptNodeRoutingFromOtherComm = false;
    ForgetThisSideNodes();
    Cleanup();
}

void CCommBase::ForgetThisSideNodes()
{
    // A node that still lists this object would send through it after it is
    // gone; tell each one, even when the owner forgot to unregister it.
    std::vector<CCommNodeLink*> nodes;
    // The pointers are copied out and the table emptied before the first call, so a node that
    // reacts by unregistering itself cannot disturb the loop.
    nodes.reserve(m_thisSideNodes.size());
    for (auto const& entry : m_thisSideNodes)
        nodes.push_back(entry.second);
    m_thisSideNodes.clear();
    for (CCommNodeLink* node : nodes)
        node->DeleteCommObject(this);
}

void CCommBase::SetPacketTypes(bool acceptRaw, bool acceptNode)
{
    m_acceptRaw = acceptRaw;
    m_acceptNode = acceptNode;
}

void CCommBase::SetObjName(char const* name) { m_objName = name ? name : kDefaultObjName; }

void CCommBase::SetObjName(char const* first, char const* second)
{
    m_objName = std::string(first ? first : "") + (second ? second : "");
}

// A null text counts as empty; "client" and 7 give "client7".
void CCommBase::SetObjName(char const* first, uint32_t number)
{
    m_objName = std::string(first ? first : "") + std::to_string(number);
}

void CCommBase::SetObjName(char const* first, char const* second, uint32_t number)
{
    m_objName = std::string(first ? first : "") + (second ? second : "") + std::to_string(number);
}

void CCommBase::SetLogFileName(char const* name)
{
    m_logFileName = std::string("logs/") + (name ? name : "comm.log");
    // Makes WriteLog apply the name at the next record, so the log file can also be changed after
    // records have been written.
    m_logFileNamed = false;
}

// The hook must not be null, as RunHooks calls the entries unchecked. The same goes for the three
// functions below.
void CCommBase::AddPacketCallbackSend(CommPacketHook hook) { m_sendHooks.push_back(hook); }

void CCommBase::AddPacketCallbackSend(CommPacketHookUser hook, void* user) { m_sendHooksUser.emplace_back(hook, user); }

void CCommBase::AddPacketCallbackRecv(CommPacketHook hook) { m_recvHooks.push_back(hook); }

void CCommBase::AddPacketCallbackRecv(CommPacketHookUser hook, void* user) { m_recvHooksUser.emplace_back(hook, user); }

// Null and repeated receivers are ignored; one listed twice would get each message twice.
void CCommBase::AddMessageReceiver(MessageReceiverRemoteClient* receiver)
{
    if (receiver
        && std::find(m_messageReceivers.begin(), m_messageReceivers.end(), receiver) == m_messageReceivers.end())
        m_messageReceivers.push_back(receiver);
}

// Removing a receiver that is not listed does nothing.
void CCommBase::RemoveMessageReceiver(MessageReceiverRemoteClient* receiver)
{
    auto const found = std::find(m_messageReceivers.begin(), m_messageReceivers.end(), receiver);
    if (found != m_messageReceivers.end())
        m_messageReceivers.erase(found);
}

void CCommBase::Cleanup()
{
    m_thisSideNodes.clear();
    m_otherSideNodes.clear();
    m_sendQueue.Clear();
    m_outgoing.Clear();
    m_recvQueue.Clear();
    m_incoming.Clear();
}

// Hands back the logger's false, so that callers can log and leave in one return statement.
bool CCommBase::Fail(ox::log::Log const& channel, char const* text) const
{
    return channel.Error("%s (classname: %s objectname: %s)", text, GetClassNameA(), GetObjName());
}

// Asked before the packet is added, hence the strict comparison for the count. With a bound of
// 1000 bytes and 900 waiting, a packet of 100 still fits and one of 101 does not.
bool CCommBase::SendRoomFor(uint32_t size) const
{
    return QueuedSendPackets() < m_limits.maxQueuePackets && QueuedSendBytes() + size <= m_limits.maxQueueBytes;
}

// Asked after the packet is in, so standing exactly at a bound is still allowed.
bool CCommBase::RecvOverBound() const
{
    return QueuedRecvPackets() > m_limits.maxQueuePackets || QueuedRecvBytes() > m_limits.maxQueueBytes;
}

// A hook that returns false ends the run at once, but one that clears its flag does not: the rest
// still run, each starting from true, and none can bring the packet back. Hooks must not add
// further hooks of the same direction, since that could invalidate the list being walked.
bool CCommBase::RunHooks(bool send, SXPacket* packet, bool& pass)
{
    auto* node = static_cast<SXPacketCNode*>(packet);
    auto const& withUser = send ? m_sendHooksUser : m_recvHooksUser;
    auto const& plain = send ? m_sendHooks : m_recvHooks;
    pass = true;
    for (auto const& [hook, user] : withUser) {
        bool keep = true;
        if (!hook(packet, node, keep, user))
            return false;
        pass = pass && keep;
    }
    for (CommPacketHook hook : plain) {
        bool keep = true;
        if (!hook(packet, node, keep))
            return false;
        pass = pass && keep;
    }
    return true;
}

// After true the caller must not touch the packet again: it is queued or, when a hook dropped it,
// already deleted.
bool CCommBase::SendPacket(SXPacket* packet)
{
    if (!IsConnected())
        return Fail(log, "CCommBase::SendPacket: connected is false, this object is not connected");
    uint32_t size = 0;
    if (!packet || !packet->GetPacketSize(size))
        return Fail(log, "CommBase::SendPacket: GetPacketSize failed");
    // Comes before the hooks, so they don't see a packet that is then refused for lack of room.
    // The size used is the one from before any rewriting.
    if (!SendRoomFor(size))
        return log.Error("CCommBase::SendPacket: Send queue is full (%zu packets, %" PRIu64
                         " bytes waiting) (classname: %s objectname: %s)",
            QueuedSendPackets(), QueuedSendBytes(), GetClassNameA(), GetObjName());
    bool pass = true;
    if (!RunHooks(true, packet, pass))
        return Fail(log, "CommBase::SendPacket: Callback returned false");
    // A drop counts as success, so the caller lets go of the packet and it has to be released
    // here.
    if (!pass) {
        DeletePacket(packet);
        return true;
    }
    // A hook may have rewritten the packet; only a sound one is queued.
    if (!packet->GetPacketSize(size))
        return Fail(log, "CommBase::SendPacket: GetPacketSize failed");
    // The log record follows the hooks and shows the packet as it will go out. The pointer stays
    // valid because the queue keeps the packet.
    m_sendQueue.PushBack(packet);
    if (m_log)
        LogData(">Sending packet<", Bytes(packet), size);
    return true;
}

// Makes the same connection, size and room checks as SendPacket, but the packet reaches neither
// the send hooks nor the packet log.
bool CCommBase::SendQueAdd(SXPacket* packet)
{
    if (!IsConnected())
        return Fail(log, "CCommBase::SendQueAdd: connected is false, this object is not connected");
    uint32_t size = 0;
    if (!packet || !packet->GetPacketSize(size))
        return Fail(log, "CCommBase::SendQueAdd: GetPacketSize failed");
    if (!SendRoomFor(size))
        return log.Error("CCommBase::SendQueAdd: Send queue is full (%zu packets, %" PRIu64
                         " bytes waiting) (classname: %s objectname: %s)",
            QueuedSendPackets(), QueuedSendBytes(), GetClassNameA(), GetObjName());
    m_sendQueue.PushBack(packet);
    return true;
}

// Wraps the bytes in a raw packet and sends it through SendPacket, hooks included. Turning
// reportErrors off silences just two failures, raw data not being accepted and the packet not
// being built; the others are logged regardless.
bool CCommBase::SendRawData(char const* data, uint32_t length, bool dontLog, bool reportErrors)
{
    if (!IsConnected())
        return Fail(log, "CCommBase::SendRawData: connected is false, this object is not connected");
    if (m_outAckFlag && !m_outDataAcked)
        return Fail(log, "CCommBase::SendRawData: outAckFlag is true but outDataAcked is false");
    if (!m_acceptRaw)
        return reportErrors ? Fail(log, "CommBase::SendRawData: This object doesn't accept raw data") : false;
    SXPacket* packet = BuildPacket(PACKET_TYPE_RAW, 0, nullptr, static_cast<CNODETYPES>(0), 0, data, length, dontLog);
    if (!packet)
        return reportErrors ? Fail(log, "CommBase::SendRawData: BuildPacket function failed") : false;
    // A failed send leaves the packet here, so it is deleted to avoid a leak.
    if (!SendPacket(packet)) {
        DeletePacket(packet);
        return false;
    }
    // Uses up the acknowledgement even if a hook dropped the packet, because SendPacket reports
    // that as success.
    m_outDataAcked = false;
    return true;
}

// Searches from the front and leaves packets of other types in place. On false, `data` and
// `length` are unchanged.
bool CCommBase::RecvRawData(char*& data, uint32_t& length)
{
    for (size_t i = 0; i < m_recvQueue.Size(); ++i) {
        SXPacket* packet = m_recvQueue.At(i);
        uint8_t type = 0;
        if (!packet->GetPacketType(type))
            return Fail(log, "CCommBase::RecvRawData: Unable to get packet type");
        if (type != PACKET_TYPE_RAW)
            continue;
        uint32_t size = 0;
        if (!packet->GetPacketSize(size))
            return false;
        // The packet's own block carries the body out: moved to its front, it
        // spares a second block and a copy of a large body.
        uint32_t const bodySize = size - SXPacket::kHeaderSize;
        // Take removes the packet from the queue, and from here the block belongs to the caller.
        // The two ranges can overlap, which is why the body is moved with memmove; the block stays
        // larger than `length` by the header size.
        char* block = reinterpret_cast<char*>(m_recvQueue.Take(i));
        std::memmove(block, block + SXPacket::kHeaderSize, bodySize);
        data = block;
        length = bodySize;
        return true;
    }
    return false;
}

bool CCommBase::SendHandler()
{
    m_outgoing.Append(m_sendQueue);
    return true;
}

// Stops at the first failure and leaves the later packets in the incoming list.
bool CCommBase::RecvHandler()
{
    while (!m_incoming.Empty()) {
        uint8_t type = 0;
        // Read while the packet is still in the list, so one with an unreadable type stays owned
        // by it. After PopFront the dispatch owns the packet, even when it fails.
        if (!m_incoming.Front()->GetPacketType(type))
            return Fail(log, "CCommBase::RecvHandler: GetPacketType failed");
        if (!RecvPacketFromRemote(m_incoming.PopFront()))
            return Fail(log, "CCommBase::RecvHandler: RecvPacketFromRemote failed");
    }
    return true;
}

// Each way out queues the packet, hands it on to a dispatch function or deletes it, so the caller
// must not use it afterwards. New cases have to keep to this.
bool CCommBase::RecvPacketFromRemote(SXPacket* packet)
{
    if (!packet)
        return false;
    // Comes before the hooks, so they are given a packet whose header has been checked.
    if (!packet->ValidateHeader()) {
        DeletePacket(packet);
        return Fail(log, "CommBase::RecvPacketFromRemote: Invalid data header");
    }
    bool pass = true;
    if (!RunHooks(false, packet, pass)) {
        DeletePacket(packet);
        return Fail(log, "CommBase::RecvPacketFromRemote: receive callback returned false");
    }
    // A dropped packet is no error; returning true lets RecvHandler go on with the next one.
    if (!pass) {
        DeletePacket(packet);
        return true;
    }
    // Checked again only when a hook may have rewritten it.
    uint8_t type = packet->type;
    bool const hooked = !m_recvHooksUser.empty() || !m_recvHooks.empty();
    if (hooked && !packet->GetPacketType(type)) {
        DeletePacket(packet);
        return false;
    }
    switch (type) {
    case PACKET_TYPE_CNODEREG:
    case PACKET_TYPE_CNODEUNREG:
        // Registrations depend on acceptNode alone and do not wait for an acknowledgement, unlike
        // the node data and raw packets below.
        if (!m_acceptNode) {
            DeletePacket(packet);
            return Fail(log, "CommBase::RecvPacketFromRemote: Nodedata not accepted (acceptNode == false)");
        }
        return DispatchNodeRegistration(packet, type);
    case PACKET_TYPE_CNODE:
        if (m_inAckFlag && !m_inDataAcked) {
            DeletePacket(packet);
            return Fail(log, "CommBase::RecvPacketFromRemote: Old data not acknoledged");
        }
        if (!m_acceptNode) {
            DeletePacket(packet);
            return Fail(log, "CommBase::RecvPacketFromRemote: Nodedata not accepted (acceptNode == false)");
        }
        return DispatchNodeData(packet);
    case PACKET_TYPE_RAW: {
        if (m_inAckFlag && !m_inDataAcked) {
            DeletePacket(packet);
            return Fail(log, "CommBase::RecvPacketFromRemote: Old data not acknoledged");
        }
        if (!m_acceptRaw) {
            DeletePacket(packet);
            return Fail(log, "CommBase::RecvPacketFromRemote: Rawdata not accepted (acceptRaw is false)");
        }
        // Added first and tested afterwards, so the bound covers this packet too. If it is too
        // much, the same packet is taken off the back again, and the counts in the error line no
        // longer include it.
        m_recvQueue.PushBack(packet);
        if (RecvOverBound()) {
            DeletePacket(m_recvQueue.PopBack());
            return log.Error("CommBase::RecvPacketFromRemote: Receive queue is full (%zu packets, %" PRIu64
                             " bytes waiting) (classname: %s objectname: %s)",
                QueuedRecvPackets(), QueuedRecvBytes(), GetClassNameA(), GetObjName());
        }
        // Cleared once the packet is really queued, so a refused one does not use up the
        // acknowledgement.
        m_inDataAcked = false;
        if (m_log)
            LogData(">RECV:RawData<", Bytes(packet), packet->RawSize());
        return true;
    }
    case 6:
        return DispatchMessage(packet);
    default:
        DeletePacket(packet);
        return Fail(log, "CommBase::RecvPacketFromRemote: Not a valid type of packed");
    }
}

// Delivers to all receivers or to none: room is checked for the whole list before the first copy
// is made, so a full receiver cannot leave a message half delivered.
bool CCommBase::DispatchMessage(SXPacket* packet)
{
    // Nothing ever takes message packets out of the receive queue, so they
    // are only taken for receivers, each of which holds its own copies.
    if (m_messageReceivers.empty()) {
        log.Debug("CommBase::RecvPacketFromRemote: Message dropped, no message receiver (classname: %s objectname: %s)",
            GetClassNameA(), GetObjName());
        DeletePacket(packet);
        return true;
    }
    uint32_t const size = packet->RawSize();
    // This object's own limits are applied to each receiver separately. One more packet is about
    // to be added, so a receiver already at the packet bound refuses it.
    for (MessageReceiverRemoteClient const* receiver : m_messageReceivers) {
        if (receiver->NumPackets() >= m_limits.maxQueuePackets
            || receiver->NumBytes() + size > m_limits.maxQueueBytes) {
            DeletePacket(packet);
            return Fail(log, "CommBase::RecvPacketFromRemote: Message receiver is full");
        }
    }
    if (m_log)
        LogData(">RECV:Message<", Bytes(packet), size);
    // Copied first: a receiver may leave the list while it takes the packet.
    std::vector<MessageReceiverRemoteClient*> const receivers(m_messageReceivers);
    // The copied list still names a receiver that was removed during the loop, so none of them may
    // be destroyed until it ends.
    for (MessageReceiverRemoteClient* receiver : receivers)
        receiver->AddPacket(packet);
    // The receivers hold copies, so the original is released here.
    DeletePacket(packet);
    return true;
}

void CCommBase::WriteLog(std::string const& record)
{
    if (!m_logFileNamed) {
        m_logFile.SetName(m_logFileName.c_str(), true);
        m_logFileNamed = true;
    }
    m_logFile.Write(record.data(), static_cast<int>(record.size()));
}

// Builds the whole record in memory and writes it with one call. Null `data` gives a record with
// the heading lines alone.
void CCommBase::LogData(char const* title, char const* data, uint32_t length)
{
    if (!m_log)
        return;
    std::string record;
    record.reserve(256 + (data ? length : 0));
    record += kStars;
    record += kStars;
    record += title ? title : "";
    record += " | Object name: ";
    record += m_objName.empty() ? "No object name" : m_objName;
    record += " | Class name: ";
    record += GetClassNameA();
    record += "\nTimestamp: ";
    record += std::to_string(Tick::GetLatestTick());
    record += "  |  Address: ";
    // The object's address in decimal tells apart objects that share a name and a class.
    record += std::to_string(reinterpret_cast<uintptr_t>(this));
    record += "\n";
    if (data) {
        record += "*********\n";
        // The payload need not end in a zero byte: exactly `length` bytes are copied, and the
        // masking works on that copy, leaving the packet unchanged.
        record += ox2::config::MaskPasswordInLogLine(std::string(data, length));
        record += "\n*********\n";
    }
    record += kStars;
    record += kStars;
    record += "\n";
    WriteLog(record);
}

// The record goes to the log of the receiving object, and that object's flag decides whether it is
// written; the flag of `from` plays no part. A null `from` leaves its name and class empty.
void CCommBase::LogRoute(CCommBase* from, char const* title, char const* data, uint32_t length)
{
    if (!m_log)
        return;
    std::string record;
    record.reserve(256 + (data ? length : 0));
    record += kStars;
    record += kStars;
    record += title ? title : "";
    record += "From object: ";
    record += from ? from->GetObjName() : "";
    record += "From class: ";
    record += from ? from->GetClassNameA() : "";
    record += "To object(this): ";
    record += m_objName.empty() ? "No object name" : m_objName;
    record += "To class(this): ";
    record += GetClassNameA();
    if (data) {
        record += "*********\n";
        record += ox2::config::MaskPasswordInLogLine(std::string(data, length));
        record += "*********\n";
    }
    record += kStars;
    record += kStars;
    WriteLog(record);
}
