#pragma once

#include "wirelink/packet/sxpacket.h"

#include <cstdint>

class CCommBase;

// What a comm object needs of a communication node registered with it. The
// communication node implements it; comm objects keep these pointers without
// owning them, and a node unregisters itself before it goes.
class CCommNodeLink {
public:
    [[nodiscard]] virtual uint32_t GetId() const = 0;
    // The node name; never null ("" when none).
    [[nodiscard]] virtual char const* GetName() const = 0;
    [[nodiscard]] virtual CNODETYPES GetType() const = 0;
    // The one comm object the node registers with; null: every comm object.
    [[nodiscard]] virtual CCommBase const* GetOnlyRegisterWith() const = 0;
    // Called back by RegisterCommNode and UnregisterCommNode.
    virtual bool AddCommObject(CCommBase* comm) = 0;
    virtual void DeleteCommObject(CCommBase* comm) = 0;
    // Delivers a received node packet; the node copies what it keeps and the
    // packet stays the caller's.
    virtual bool RecvIncomingFromComm(SXPacket* packet) = 0;

protected:
    CCommNodeLink() = default;
    CCommNodeLink(CCommNodeLink const&) = default;
    CCommNodeLink& operator=(CCommNodeLink const&) = default;
    ~CCommNodeLink() = default;
};
