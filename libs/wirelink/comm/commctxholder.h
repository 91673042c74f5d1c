#pragma once

class xCommCtx;

// Binds an object to the communication context of the thread that
// constructed it: the remote-client set and the local nodes it works with.
class CCommCtxHolder {
public:
    CCommCtxHolder();
    CCommCtxHolder(CCommCtxHolder const&) = default;
    CCommCtxHolder& operator=(CCommCtxHolder const&) = default;

    // Null only when the constructing thread had no foundation block. Valid
    // until that thread's xCommClosedown; objects must go before it.
    [[nodiscard]] xCommCtx* GetContext() const { return m_context; }

protected:
    ~CCommCtxHolder() = default;

private:
    xCommCtx* m_context;
};
