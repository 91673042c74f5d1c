#pragma once

#include "groundwork/msgcoord/message.h"
#include "groundwork/msgcoord/nameindex.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace msgcoord {

class Coordinator;

// Identifies one name entry of one coordinator for the life of the process
// (0: none); receivers with tables of their own use it to skip a name lookup.
using RouteId = uint64_t;

// A receiver of coordinator messages. It leaves the coordinator when it is
// destroyed, so it receives nothing afterwards. A copy starts unsubscribed.
class Subscriber {
public:
    Subscriber() = default;
    Subscriber(Subscriber const&) = default;
    Subscriber& operator=(Subscriber const&) = default;
    virtual ~Subscriber();

    virtual void HandleMessage(Message const& message) = 0;

    void AddSubscription(std::string const& name);
    void RemoveSubscription(std::string const& name);
    void AddSniffer();
};

// A subscriber with handler tables of its own (SubscriptionHookup). The
// coordinator hands it, with each message, the route of the message's name:
// the same number for every message of that name, never reused, 0 when the
// name has no entry. Keyed by it, the tables are searched once per name
// instead of once per message.
class RoutedSubscriber : public Subscriber {
protected:
    friend class Coordinator;
    virtual void HandleRouted(Message const& message, RouteId route) = 0;
};

// What a receiver that does one fixed call for a name may hand the
// coordinator for that name (SetDirectCall): delivery then calls `call` with
// `object` in place of the receiver's own handling, one indirect call per
// receiver. Nothing of the receiver is touched afterwards, so the call may
// destroy it.
struct DirectCall {
    using Function = void (*)(void* object, Message const& message);
    Function call { nullptr };
    void* object { nullptr };
};

// The in-process message bus. Subscribers of a name (exact, case-sensitive)
// receive its messages in the order they subscribed, then every sniffer
// receives every message.
//
// Threads: SendAsync may be called from any thread. Everything else, delivery
// included, belongs to the thread that runs ProcessQueue (the main loop) and
// takes no lock. Handlers run on that thread and may subscribe, unsubscribe,
// destroy subscribers and post; what they post waits for the next ProcessQueue.
class Coordinator {
public:
    // The process coordinator, made on first use and kept for the life of the
    // process; after EnableMultiThread(true), the calling thread's own one,
    // made on that thread's first call and deleted by Clear or when the thread ends.
    static Coordinator& Instance();
    static void EnableMultiThread(bool enable);
    // Deletes the calling thread's coordinator, if it has one.
    static void Clear();

    Coordinator(Coordinator const&) = delete;
    Coordinator& operator=(Coordinator const&) = delete;
    ~Coordinator();

    // A disabled coordinator drops what is posted and delivers nothing, not even
    // what was queued before.
    void Enable(bool enable);

    // Each adds the subscriber once, however often it is called.
    void AddSubscriber(Subscriber* subscriber, std::string const& name);
    void AddSniffer(Subscriber* subscriber);
    // For a subscriber of `name`: deliver its messages of that name through
    // `direct` (an empty one restores the subscriber's own handling). Adding
    // the subscriber to the name again, or as a sniffer, restores it too, for
    // the registration may have changed what it does. Does nothing for a
    // subscriber that is not subscribed to `name`.
    void SetDirectCall(Subscriber const* subscriber, std::string const& name, DirectCall direct);
    // Removes the subscriber from every name and from the sniffers.
    void RemoveSubscriber(Subscriber* subscriber);
    // Removes the subscriber from `name` and from the sniffers.
    void RemoveSubscriber(Subscriber* subscriber, std::string const& name);

    // Queues a copy for the next ProcessQueue; safe from any thread.
    void SendAsync(Message const& message);
    void SendAsync(Message&& message);

    // Delivers everything queued so far, in posting order.
    void ProcessQueue();

private:
    friend class Subscriber;
    // Vectors walked by index: appending while one is walked is safe, and the
    // walk reads the size again after every call.
    struct Receiver {
        // Read first by every delivery.
        // Empty only for a routed subscriber's own handling; other receivers,
        // removed ones included, always have a call.
        DirectCall direct;
        Subscriber* subscriber; // null once removed during a delivery
        RoutedSubscriber* routed; // the same object when it takes routes
    };
    using SubscriberList = std::vector<Receiver>;
    struct NameEntry {
        RouteId route;
        SubscriberList subscribers;
        // No receiver without a call: the walk then calls each one straight.
        bool allDirect { true };
    };

    Coordinator() = default;

    // The coordinator Instance() would give, without making one.
    static Coordinator* Existing();

    void SendSync(Message const& message);
    // `allDirect` is read again whenever the list changed during the walk.
    void Deliver(SubscriberList const& list, bool const& allDirect, Message const& message, RouteId route);
    // What a receiver does when nothing else was set: routed subscribers
    // take their route (an empty call), others are called through HandleMessage.
    static DirectCall OwnHandling(Subscriber* subscriber, RoutedSubscriber* routed);
    // After a receiver's call changed: sets the entry's flag and tells
    // running walks.
    void Refresh(NameEntry& entry);
    // Receivers without a direct call; out of line, so that the walk above
    // keeps few registers to save around its calls.
    [[gnu::noinline]] static void DeliverToSubscriber(Receiver const& receiver, Message const& message, RouteId route);
    bool CheckDuplicateSubscriber(Subscriber const* subscriber, std::string const& name) const;
    void Unlink(SubscriberList& list, Subscriber* subscriber);
    void Sweep();
    void FlushMessageQueue();

    std::map<std::string, NameEntry, std::less<>> m_subscriptions;
    // The same entries by hash, for delivery: one hash and one comparison
    // per message instead of a walk down the tree comparing texts.
    NameIndex<NameEntry> m_index;
    SubscriberList m_sniffers;
    static constexpr bool kSniffersMixed = false;
    // Posted messages; the only member other threads touch, under m_queueLock.
    std::vector<Message> m_queue;
    std::atomic<bool> m_enabled { true };

    std::mutex m_queueLock;
    // The buffer of the previous pass, kept so that steady posting reuses it.
    std::vector<Message> m_spare;
    // While delivering, removed subscribers are nulled in place and swept after
    // the pass, so that walking a list never skips or touches a removed one.
    int m_deliveryDepth { 0 };
    // Counts additions to and removals from the receiver lists, so that a
    // delivery notices when a handler changed the list it walks.
    uint64_t m_listChanges { 0 };
    bool m_sweepPending { false };

    static std::atomic<bool> m_useMultiThread;
};

} // namespace msgcoord
