#pragma once

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "wirelink/comm/commctxholder.h"
#include "wirelink/comm/commnodelink.h"
#include "wirelink/node/nodereceivequeue.h"
#include "wirelink/packet/sxpacket.h"

#include <cstdint>
#include <string>
#include <vector>

class CCommBase;
class CCommNode;

// Send hook: may replace the data and length (the replacement must stay valid
// until the send returns) and clear `send` to stop the packet quietly; a
// result of 0 fails the send.
using NodeSendHook = int32_t (*)(CCommNode* node, char*& data, uint32_t& length, int32_t& send);
// Receive hook: may replace the data and length (the node copies what it
// keeps, so the replacement must stay valid until the hook's next call) and
// clear `insert` to drop the packet quietly; a result of 0 refuses it.
using NodeRecvHook = int32_t (*)(CCommNode* node, char*& data, uint32_t& length, int32_t& insert, void* user);

// A named message endpoint. Both sides of a conversation create a node of the
// same name and id; one side fills `sendKCBL` and sends it, the other side's
// node queues what arrives and hands it out one message at a time into
// `recvKCBL`. A node owns no connection: once initialised it registers with
// every comm object of its thread that carries nodes, and reaches the nodes
// of its own thread directly.
//
// Calling order: construct; SetId; optionally SetObjName, SetPrivate,
// SetUseSessionIndex, hooks; InitCommNode(type); then SendInit, items into
// sendKCBL, SendKCBLPacket; and IsDataAvailable, RecvKCBLPacket, items from
// recvKCBL, RecvKCBLFree; at the end ExitCommNode or destruction.
//
// A node belongs to the thread that constructed it and must go before that
// thread's xCommClosedown. Results are 1 (true) for success and 0 (false) for
// failure, after one error line on "com.commnode" ending in
// "(id:%lu name:%s type:%u objectname:%s".
class CCommNode : public CCommCtxHolder, public CCommNodeLink {
public:
    // The node name is name (+ name2) followed by "_<n>" for each number that
    // is not 0; the node log's channel is "log.commnode." + name (+ "." +
    // name2) and, with numbers, "." and all three numbers.
    CCommNode(bool serialized, char const* name);
    CCommNode(bool serialized, char const* name, char const* name2);
    CCommNode(bool serialized, char const* name, uint32_t first, uint32_t second, uint32_t third);
    CCommNode(bool serialized, char const* name, char const* name2, uint32_t first, uint32_t second, uint32_t third);
    virtual ~CCommNode();
    // A node is registered by address in its thread and its comm objects.
    CCommNode(CCommNode const&) = delete;
    CCommNode& operator=(CCommNode const&) = delete;

    // ---- names and settings ----

    void SetObjName(char const* name);
    void SetObjName(char const* first, char const* second);
    void SetObjName(char const* text, uint32_t number);
    void SetObjName(char const* first, char const* second, uint32_t number);
    [[nodiscard]] char const* GetObjName() const { return m_objectName.c_str(); }
    [[nodiscard]] char const* GetName() const override { return m_name.c_str(); }
    void SetId(uint32_t id);
    [[nodiscard]] uint32_t GetId() const override { return m_id; }
    [[nodiscard]] CNODETYPES GetType() const override { return m_type; }
    void SetPrivate(bool isPrivate) { m_private = isPrivate; }
    [[nodiscard]] bool IsPrivate() const { return m_private; }
    void SetLoopBackMode(bool on) { m_loopBack = on; }
    void SetOnlyRegisterWith(CCommBase const* comm) { m_onlyRegisterWith = comm; }
    [[nodiscard]] CCommBase const* GetOnlyRegisterWith() const override { return m_onlyRegisterWith; }
    void EnableLogging(std::string const& name) { m_loggingName = name; }
    void SetUseSessionIndex(int32_t use) { m_sessionIndex = use != 0 ? 1 : 0; }
    [[nodiscard]] uint32_t GetSessionIndex() const { return m_sessionIndex; }
    void SetDebugSessionIndex(bool on) { m_debugSessionIndex = on; }
    // Starts a new session on a server node with sessions: the index goes on
    // (0xFFFFFFFF to 1) and every queued packet is dropped.
    void NewSessionIndex();
    // The index after `index`: 0 means "no sessions", so the last value goes on to 1.
    static constexpr uint32_t NextSessionIndex(uint32_t index) { return index == 0xFFFFFFFFu ? 1u : index + 1; }
    void SetPacketCallbackSend(NodeSendHook hook);
    void SetPacketCallbackRecv(NodeRecvHook hook, void* user);
    // Bounds of the receive queue; a packet beyond them is refused.
    void SetReceiveQueueLimits(uint32_t maxBytes, uint32_t maxEntries) { m_queue.SetLimits(maxBytes, maxEntries); }
    [[nodiscard]] bool IsSerialized() const { return m_serialized; }
    [[nodiscard]] bool IsInitialized() const { return m_commNodeInit; }

    // ---- life and registration ----

    bool InitCommNode(CNODETYPES type);
    void ExitCommNode();
    bool AddCommObject(CCommBase* comm) override;
    void DeleteCommObject(CCommBase* comm) override;
    void AddLocalCommNode(CCommNode* node);
    void RemoveLocalCommNode(CCommNode* node);
    bool AddCommNodeToComm(CCommNode* node);
    void RemoveCommNodeFromComm(CCommNode* node);

    // ---- sending ----

    int32_t SendInit();
    // Sends sendKCBL (or `kcbl`) as one node packet and empties it.
    int32_t SendKCBLPacket(bool noLog);
    int32_t SendKCBLPacket(CKCBL* kcbl, bool noLog);
    int32_t SendPacket(char* data, uint32_t length, bool noLog);
    // Hands a packet to the matching nodes of this thread; always 1.
    int32_t SendLocalCommNodeData(CCommNode* sender, char* data, uint32_t length);

    // ---- receiving ----

    // Accepts a node packet for this node; the packet stays the caller's.
    bool RecvIncomingFromComm(SXPacket* packet) override;
    bool InsertNodePacket(char const* data, uint32_t length);
    int32_t IsDataAvailable(bool ignoreSnooping);
    int32_t RecvKCBLPacket();
    void RecvKCBLFree();
    // Takes the oldest packet: `data` becomes a new[] block that the caller
    // releases with delete[].
    int32_t RecvPacket(char*& data, uint32_t& length);
    void RecvFree();
    // `capacity` (when given) receives the size of a taken block.
    int32_t RecvPacketInternal(char*& data, uint32_t& length, bool take, uint32_t* capacity = nullptr);
    bool GetNextPacket(char*& data, uint32_t& length, bool atCursor);
    void DeleteNextPacket(bool atCursor);
    // The caller receives the payload as a new[] block and owns it.
    bool ExtractNodePacket(char*& data, uint32_t& length, bool atCursor, uint32_t* capacity = nullptr);

    // ---- snooping: a second reader looks at every packet first ----

    int32_t SnoopIsDataAvailable();
    int32_t SnoopRecvKCBLPacket();
    void SnoopFreeKCBL() { RecvKCBLFree(); }
    // `data` stays owned by the queue until the entry is taken or dropped.
    int32_t SnoopRecvPacket(char*& data, uint32_t& length);
    void SnoopFree() { RecvFree(); }
    int32_t SnoopNextPacket();
    void SnoopDeletePacket();
    // Snooping starts with SnoopIsDataAvailable; this changes nothing.
    void SnoopSetSnooping(int32_t) { }

    [[nodiscard]] size_t QueuedPackets() const { return m_queue.Count(); }

    CKCBL sendKCBL;
    CKCBL recvKCBL;

protected:
    void SetName(char const* name);
    void SetName(char const* name, char const* name2);
    void SetName(char const* name, uint32_t first, uint32_t second, uint32_t third);
    void SetName(char const* name, char const* name2, uint32_t first, uint32_t second, uint32_t third);

private:
    [[nodiscard]] bool IsLoggingEnabled() const { return !m_loggingName.empty(); }
    void LogFileRead(char const* data, uint32_t length) const;
    void LogFileWrite(char const* data, uint32_t length) const;
    // Logs "<text> (id:%lu name:%s type:%u objectname:%s" as an error; false.
    bool Fail(char const* text) const;
    bool FailSerial(char const* text, uint32_t packetIndex) const;
    // Passes the session-index rules for a packet of `peerType` carrying
    // `index`; false when the packet is to be dropped (`result` then tells
    // the caller's answer).
    bool CheckSessionIndex(uint32_t index, CNODETYPES peerType, bool& result);
    void DropQueue(char const* operation);
    // RecvIncomingFromComm's answer for a packet that cannot be read whole.
    bool RefuseUnreadable(SXPacket* packet);
    // Takes node data for this node, its fields read and checked.
    bool AcceptPacket(SXPacket const* packet, NodePacketFields const& fields);
    bool ImportReceived(char const* data, uint32_t length);

    ox::log::Log m_nodeLog;
    bool m_serialized;
    bool m_loopBack { false };
    bool m_commNodeInit { false };
    bool m_nameSet { false };
    bool m_idSet { false };
    bool m_private { true };
    NodeReceiveQueue m_queue;
    // Not owned: the comm objects this node is registered with.
    std::vector<CCommBase*> m_commObjects;
    std::string m_objectName;
    uint32_t m_id { 0 };
    std::string m_name;
    bool m_hasName { false };
    uint32_t m_sessionIndex { 0 };
    bool m_debugSessionIndex { false };
    CNODETYPES m_type { static_cast<CNODETYPES>(0) };
    bool m_recvAllocated { false };
    bool m_sendAllocated { false };
    void* m_recvHookUser { nullptr };
    NodeSendHook m_sendHook;
    NodeRecvHook m_recvHook;
    std::string m_loggingName;
    CCommBase const* m_onlyRegisterWith { nullptr };
};
