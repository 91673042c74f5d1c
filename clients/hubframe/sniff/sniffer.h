#pragma once

#include "groundwork/msgcoord/messagecoordinator.h"

namespace hubframe {

// Hands every message of the coordinator to one member function of its owner,
// and nothing else: kept apart from the owner's subscriptions, so that a
// subscribed message reaches the owner once through its subscription and
// once through here, never twice through either. The handler is named when
// compiling, so each message costs one direct call past the coordinator's.
template<typename T, void (T::*Handler)(msgcoord::Message const&)> class Sniffer final : public msgcoord::Subscriber {
public:
    // `owner` must outlive the sniffer; it normally holds it.
    explicit Sniffer(T* owner)
        : m_owner(owner)
    {
        AddSniffer();
    }
    Sniffer(Sniffer const&) = delete;
    Sniffer& operator=(Sniffer const&) = delete;

    void HandleMessage(msgcoord::Message const& message) override { (m_owner->*Handler)(message); }

private:
    T* m_owner;
};

} // namespace hubframe
