#pragma once

#include "wirelink/node/commnode.h"
#include "wirelink/node/lag.h"

#include <cstdint>

// The asking side of a clock-offset measurement over its own node: sends
// "RequestTime", takes the server's "RequestTimeAnswer", works out the Lag and
// sends "Done". Driven by Handler once per pass of the owner's loop; the
// exchange is over when IsClientDone is true or Handler fails. A server that
// does not answer within 15000 ms fails the exchange.
//
// Failures return false and leave a constant text for GetErrorMsg.
class CTimeDiffClient : public CCommNode {
public:
    static constexpr uint32_t kAnswerTimeoutMs = 15000;

    CTimeDiffClient(char const* name, char const* name2, int32_t first, int32_t second, int32_t third, bool serialized);
    ~CTimeDiffClient() override;
    CTimeDiffClient(CTimeDiffClient const&) = delete;
    CTimeDiffClient& operator=(CTimeDiffClient const&) = delete;

    using CCommNode::SetObjName;
    void SetId(int32_t id);
    // Initialises the node as a client node; the request goes with the next
    // Handler.
    bool Init();
    // One step of the exchange.
    bool Handler();
    // Clears the flags, so Handler and Init fail from now on, and exits the node.
    void Exit();
    [[nodiscard]] bool IsClientDone() const { return m_done; }
    [[nodiscard]] char const* GetErrorMsg() const { return m_errorText; }
    [[nodiscard]] Lag const& GetLagObj() const { return m_lag; }
    [[nodiscard]] uint32_t GetState() const { return m_state; }

private:
    bool Fail(char const* text);
    bool SendItem(char const* keyword);

    bool m_idSet { false };
    bool m_nameSet { true };
    uint32_t m_state { 0 };
    bool m_done { false };
    Lag m_lag;
    char const* m_errorText { nullptr };
};
