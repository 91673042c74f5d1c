#pragma once

#include "groundwork/msgcoord/messagecoordinator.h"

namespace hubframe {

// Hands every message of the coordinator to one member function of its owner,
// and nothing else: kept apart from the owner's subscriptions, so that a
// subscribed message reaches the owner once through its subscription and
// once through here, never twice through either.
template<typename T> class Sniffer final : public msgcoord::Subscriber {
public:
    using Handler = void (T::*)(msgcoord::Message const&);

    // `owner` must outlive the sniffer; it normally holds it.
    Sniffer(T* owner, Handler handler)
        : m_owner(owner)
        , m_handler(handler)
    {
        AddSniffer();
    }
    Sniffer(Sniffer const&) = delete;
    Sniffer& operator=(Sniffer const&) = delete;

    void HandleMessage(msgcoord::Message const& message) override { (m_owner->*m_handler)(message); }

private:
    T* m_owner;
    Handler m_handler;
};

} // namespace hubframe
