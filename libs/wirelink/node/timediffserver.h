#pragma once

#include "groundwork/core/tick.h"
#include "wirelink/node/commnode.h"

#include <cstdint>

// The answering side of a clock-offset measurement over its own node: takes
// the client's "RequestTime", answers "RequestTimeAnswer" with this process's
// latest millisecond tick and waits for "Done". Driven by Handler once per
// pass of the owner's loop; the owner ends the exchange when IsClientDone or
// ReachedTimeout is true or Handler fails.
//
// Failures return false and leave a constant text for GetErrorMsg.
class CTimeDiffServer : public CCommNode {
public:
    static constexpr uint32_t kTimeoutMs = 30000;

    CTimeDiffServer(char const* name, char const* name2, int32_t first, int32_t second, int32_t third, bool serialized);
    ~CTimeDiffServer() override;
    CTimeDiffServer(CTimeDiffServer const&) = delete;
    CTimeDiffServer& operator=(CTimeDiffServer const&) = delete;

    using CCommNode::SetObjName;
    void SetId(int32_t id);
    // Initialises the node as a server node; the exchange waits for a request.
    bool Init();
    // One step of the exchange.
    bool Handler();
    // Clears the flags, so Handler and Init fail from now on, and exits the node.
    void Exit();
    [[nodiscard]] bool IsClientDone() const { return m_clientDone; }
    [[nodiscard]] char const* GetErrorMsg() const { return m_errorText; }
    // More than 30000 ms passed since construction.
    [[nodiscard]] bool ReachedTimeout() const { return m_clock.Timeout(kTimeoutMs); }
    [[nodiscard]] uint32_t GetState() const { return m_state; }

private:
    bool Fail(char const* text);

    bool m_idSet { false };
    bool m_nameSet { true };
    uint32_t m_state { 0 };
    bool m_clientDone { false };
    char const* m_errorText { nullptr };
    Tick m_clock { false };
};
