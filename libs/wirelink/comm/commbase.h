#pragma once

#include "groundwork/log/log.h"
#include "groundwork/log/logfile.h"
#include "wirelink/comm/commctxholder.h"
#include "wirelink/comm/commlimits.h"
#include "wirelink/comm/packetlist.h"
#include "wirelink/packet/packetblockspare.h"
#include "wirelink/packet/sxpacket.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CCommNodeLink;
class CCommRemoteClientBase;
class MessageReceiverRemoteClient;
struct SOtherSideNode;

// Packet hooks: both packet arguments are the same packet. `pass` is true on
// entry; a hook that clears it drops the packet without an error, a hook that
// returns false fails the operation. Hooks must not destroy the comm object.
using CommPacketHook = bool (*)(SXPacket* packet, SXPacketCNode* nodePacket, bool& pass);
using CommPacketHookUser = bool (*)(SXPacket* packet, SXPacketCNode* nodePacket, bool& pass, void* user);

// A comm object: one end of a node-packet connection. It owns the packets
// waiting to be written (send queue, then outgoing list) and those read
// (incoming list, then receive queue for the owner), decides which received
// packets it takes, runs the owner's hooks, keeps the tables of the nodes on
// both sides and routes node traffic between the remote clients of its
// thread. It does no input or output itself: the remote client moves the
// packets between the lists and its socket.
//
// Belongs to the thread that constructed it; nothing is locked. Every list
// is bounded (CommLimits): a send beyond the bound fails and leaves the
// packet with the caller; a peer that fills the receive side fails the
// dispatch, which closes its connection. Failures return false after one
// error line ending in "(classname: %s objectname: %s)".
class CCommBase : public CCommCtxHolder {
public:
    CCommBase();
    virtual ~CCommBase();
    CCommBase(CCommBase const&) = delete;
    CCommBase& operator=(CCommBase const&) = delete;

    [[nodiscard]] virtual bool IsPrivate() const = 0;
    // One pass of input and output.
    virtual bool Handler() = 0;
    [[nodiscard]] virtual char const* GetClassNameA() const = 0;
    // The connection is up or being set up.
    [[nodiscard]] virtual bool IsConnected() const = 0;

    // Settings.
    void SetPacketTypes(bool acceptRaw, bool acceptNode);
    [[nodiscard]] bool GetAcceptRaw() const { return m_acceptRaw; }
    [[nodiscard]] bool AcceptNodes() const { return m_acceptNode; }
    [[nodiscard]] bool GetAcceptNode() const { return m_acceptNode; }
    void SetAcceptNodeRoutingFromOtherComm(bool accept) { m_acceptNodeRoutingFromOtherComm = accept; }
    [[nodiscard]] bool AcceptNodeRoutingFromOtherComm() const { return m_acceptNodeRoutingFromOtherComm; }
    // With the incoming mode, one raw or node-data packet is taken and the
    // next refused until AckInData; with the outgoing mode, a send needs an
    // AckOutData after the previous one (and before the first).
    void SetInAckMode(bool on) { m_inAckFlag = on; }
    void SetOutAckMode(bool on) { m_outAckFlag = on; }
    void AckInData() { m_inDataAcked = true; }
    void AckOutData() { m_outDataAcked = true; }
    void SetNeverRouteNode_To_Client(bool never) { m_neverRouteNodeToClient = never; }
    void SetNeverRouteNode_To_Server(bool never) { m_neverRouteNodeToServer = never; }
    void SetNeverRouteNode_From_Client(bool never) { m_neverRouteNodeFromClient = never; }
    void SetNeverRouteNode_From_Server(bool never) { m_neverRouteNodeFromServer = never; }
    [[nodiscard]] bool GetNeverRouteNode_To_Client() const { return m_neverRouteNodeToClient; }
    [[nodiscard]] bool GetNeverRouteNode_To_Server() const { return m_neverRouteNodeToServer; }
    [[nodiscard]] bool GetNeverRouteNode_From_Client() const { return m_neverRouteNodeFromClient; }
    [[nodiscard]] bool GetNeverRouteNode_From_Server() const { return m_neverRouteNodeFromServer; }
    // A null name gives "default comm object".
    void SetObjName(char const* name);
    void SetObjName(char const* first, char const* second);
    void SetObjName(char const* first, uint32_t number);
    void SetObjName(char const* first, char const* second, uint32_t number);
    [[nodiscard]] char const* GetObjName() const { return m_objName.c_str(); }
    void SetLog(bool on) { m_log = on; }
    // The packet log becomes "logs/" + name ("logs/comm.log" for null),
    // written to hourly files.
    void SetLogFileName(char const* name);
    void SetLimits(CommLimits const& limits) { m_limits = limits; }
    [[nodiscard]] CommLimits const& GetLimits() const { return m_limits; }

    // Queries.
    [[nodiscard]] uint32_t NumSendQuePackets() const { return static_cast<uint32_t>(m_sendQueue.Size()); }
    [[nodiscard]] uint32_t NumRecvQuePackets() const { return static_cast<uint32_t>(m_recvQueue.Size()); }
    [[nodiscard]] bool IsPacketAvailable() const { return !m_recvQueue.Empty(); }
    // Bytes and packets held for the send side (send queue and outgoing list).
    [[nodiscard]] uint64_t QueuedSendBytes() const { return m_sendQueue.Bytes() + m_outgoing.Bytes(); }
    [[nodiscard]] size_t QueuedSendPackets() const { return m_sendQueue.Size() + m_outgoing.Size(); }
    // Bytes and packets held for the receive side (incoming list and receive queue).
    [[nodiscard]] uint64_t QueuedRecvBytes() const { return m_incoming.Bytes() + m_recvQueue.Bytes(); }
    [[nodiscard]] size_t QueuedRecvPackets() const { return m_incoming.Size() + m_recvQueue.Size(); }
    void LogCurrentStatus() { }

    // Hooks run in the order added, those with a user pointer first; a hook
    // added twice runs twice. The Set forms append as well.
    void AddPacketCallbackSend(CommPacketHook hook);
    void AddPacketCallbackSend(CommPacketHookUser hook, void* user);
    void AddPacketCallbackRecv(CommPacketHook hook);
    void AddPacketCallbackRecv(CommPacketHookUser hook, void* user);
    void SetPacketCallbackSend(CommPacketHook hook) { AddPacketCallbackSend(hook); }
    void SetPacketCallbackSend(CommPacketHookUser hook, void* user) { AddPacketCallbackSend(hook, user); }
    void SetPacketCallbackRecv(CommPacketHook hook) { AddPacketCallbackRecv(hook); }
    void SetPacketCallbackRecv(CommPacketHookUser hook, void* user) { AddPacketCallbackRecv(hook, user); }

    // Not owned; each receiver is listed once.
    void AddMessageReceiver(MessageReceiverRemoteClient* receiver);
    void RemoveMessageReceiver(MessageReceiverRemoteClient* receiver);

    // Empties both node tables (the local nodes are not told) and releases
    // every queued packet; settings, hooks and receivers stay.
    void Cleanup();

    // Runs the send hooks and queues the packet, which the object then owns.
    // On false the packet stays with the caller.
    bool SendPacket(SXPacket* packet);
    // Queues the packet without hooks; on false it stays with the caller.
    bool SendQueAdd(SXPacket* packet);
    bool SendRawData(char const* data, uint32_t length, bool dontLog, bool reportErrors);
    // Takes the oldest raw packet of the receive queue: `data` becomes a new
    // block (delete[]) with its body. False when there is none.
    bool RecvRawData(char*& data, uint32_t& length);
    // Moves the send queue to the outgoing list.
    bool SendHandler();
    // Dispatches the incoming list.
    bool RecvHandler();
    // Dispatches one received packet; always takes it.
    bool RecvPacketFromRemote(SXPacket* packet);

    // Packet log records, written only while the log flag is set; every
    // payload is masked for credentials first.
    void LogData(char const* title, char const* data, uint32_t length);
    void LogRoute(CCommBase* from, char const* title, char const* data, uint32_t length);

    // Node registration and routing.
    bool RegisterCommNode(CCommNodeLink* node);
    bool UnregisterCommNode(CCommNodeLink* node);
    // The first node of that name; null for a null or empty name or none.
    [[nodiscard]] CCommNodeLink* ThisSideNodes_Get(char const* name) const;
    [[nodiscard]] SOtherSideNode* OtherSideNodes_Get(char const* name) const;
    // The peer has a node that talks to a node of this name, id and type.
    [[nodiscard]] bool HasOtherSideNode(char const* name, uint32_t id, CNODETYPES type) const;
    [[nodiscard]] size_t NumOtherSideNodes() const { return m_otherSideNodes.size(); }
    bool SendCommNodeData(char const* name, uint32_t id, CNODETYPES type, uint32_t sessionIndex, char const* data,
        uint32_t length, bool dontLog);
    bool SendCommNodeToAllComm(CCommBase* from, SXPacketCNode* packet);
    bool SendCommNodeRegToAllComm(CCommBase* from, SXPacketCNode* packet);
    bool SendCommNodeUnRegToAllComm(CCommBase* from, SXPacketCNode* packet);
    // Announces this object's other-side nodes through `target`.
    bool SendOtherSideNodes(CCommBase* target);
    // Registers every local node of the thread with `remote` (when it takes
    // nodes); false at the first refusal.
    static bool AddRemoteCommToCommNode(CCommRemoteClientBase* remote);
    // Unregisters every local node of the thread from `remote`.
    static void RemoveRemoteCommFromCommNode(CCommRemoteClientBase* remote);

protected:
    // Logs "<text> (classname: %s objectname: %s)" as an error on `log`; false.
    bool Fail(ox::log::Log const& log, char const* text) const;
    // The send side has room for one more packet of `size` bytes.
    [[nodiscard]] bool SendRoomFor(uint32_t size) const;
    // The receive side holds more than its bound.
    [[nodiscard]] bool RecvOverBound() const;

    PacketList m_sendQueue;
    PacketList m_outgoing;
    PacketList m_recvQueue;
    PacketList m_incoming;
    // Blocks of packets sent or dispatched, for the next packet built or read.
    PacketBlockSpare m_packetSpare;

private:
    struct RouteStyle;
    // Copies `packet` to every other remote client of the thread that takes
    // routed nodes of its type; false when none took it.
    bool RouteToOtherComms(
        CCommBase* from, SXPacketCNode* packet, CNODETYPES type, uint32_t size, RouteStyle const& style);
    bool DispatchNodeRegistration(SXPacket* packet, uint8_t type);
    bool DispatchNodeData(SXPacket* packet);
    // SendCommNodeToAllComm with the fields already read.
    bool RouteNodeData(CCommBase* from, SXPacketCNode* packet, NodePacketFields const& fields);
    bool DispatchMessage(SXPacket* packet);
    bool RunHooks(bool send, SXPacket* packet, bool& pass);
    void WriteLog(std::string const& record);
    // Tells every this-side node that this object is gone.
    void ForgetThisSideNodes();

    LogFile m_logFile;
    // Named at the first record, so an object that never logs touches no folder.
    std::string m_logFileName;
    bool m_logFileNamed { false };
    bool m_acceptRaw { false };
    bool m_acceptNode { false };
    bool m_acceptNodeRoutingFromOtherComm { true };
    // Compared transparently: a received packet's name is looked up without a copy.
    std::multimap<std::string, CCommNodeLink*, std::less<>> m_thisSideNodes;
    std::multimap<std::string, std::unique_ptr<SOtherSideNode>, std::less<>> m_otherSideNodes;
    bool m_inDataAcked { false };
    bool m_outDataAcked { false };
    bool m_inAckFlag { false };
    bool m_outAckFlag { false };
    std::string m_objName;
    bool m_log { false };
    bool m_neverRouteNodeToClient { false };
    bool m_neverRouteNodeToServer { false };
    bool m_neverRouteNodeFromClient { false };
    bool m_neverRouteNodeFromServer { false };
    std::vector<std::pair<CommPacketHookUser, void*>> m_sendHooksUser;
    std::vector<CommPacketHook> m_sendHooks;
    std::vector<std::pair<CommPacketHookUser, void*>> m_recvHooksUser;
    std::vector<CommPacketHook> m_recvHooks;
    std::vector<MessageReceiverRemoteClient*> m_messageReceivers;
    CommLimits m_limits;
};
