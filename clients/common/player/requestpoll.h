#pragma once

#include "common/player/requestkind.h"
#include "groundwork/core/tick.h"
#include "timer/alarm/repeatabletimer.h"

#include <string>

namespace common {

// The answer poll of one request kind: a repeating timer of 100 ms that
// calls the kind's answer reader while a request of the kind waits, and the
// moment the request went out. Main thread only.
class RequestPoll {
public:
    static constexpr uint32_t kInterval = 100;

    RequestPoll() = default;
    // A poll calls back the object it was bound to.
    RequestPoll(RequestPoll const&) = delete;
    RequestPoll& operator=(RequestPoll const&) = delete;

    template<typename T> void Bind(T* owner, void (T::*answer)(), RequestKind kind)
    {
        m_kind = kind;
        m_timer.SetNotify(owner, answer, std::string("Player::") + GetRequestKindInfo(kind).label);
    }

    // Starts waiting (100 ms, without end).
    void Start()
    {
        m_timer.Start(kInterval, -1);
        m_since = ::Tick(true);
    }
    void Stop() { m_timer.Stop(); }
    [[nodiscard]] bool IsActive() const { return m_timer.IsActive(); }
    // Milliseconds since the request went out.
    [[nodiscard]] uint32_t Waited() const { return m_since.Elapsed(); }
    [[nodiscard]] RequestKind Kind() const { return m_kind; }
    [[nodiscard]] std::string const& Label() const { return m_timer.GetName(); }

private:
    timer::RepeatableTimer m_timer;
    ::Tick m_since;
    RequestKind m_kind { RequestKind::Login };
};

} // namespace common
