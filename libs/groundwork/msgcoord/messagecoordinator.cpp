/*
 * Delivers named messages to subscribers, either at once through SendSync or later, when
 * ProcessQueue sends what SendAsync has queued. Each subscribed name has an entry with a route
 * number and a receiver list; sniffers are called after that list, whatever the name. Handlers may
 * subscribe, unsubscribe or send during a delivery: removed receivers are blanked in place and
 * swept out once the outermost delivery ends. The queue lock covers only the queue and its spare
 * buffer, so subscribing and delivering on one coordinator must stay on one thread.
 */
#include "groundwork/msgcoord/messagecoordinator.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <utility>

namespace msgcoord {

namespace {

ox::log::Log const log("messagesystem.messagecoordinator");

// Never destroyed: subscribers that live in other statics leave it during
// process exit, in whatever order those are torn down.
std::atomic<Coordinator*> s_processCoordinator { nullptr };

// Never reused, so a receiver's cache cannot mistake a later coordinator's
// entry for an earlier one's.
std::atomic<RouteId> s_nextRoute { 1 };

// The calling thread's coordinator in multi-thread mode; deleted at thread end.
struct ThreadCoordinator {
    Coordinator* coordinator { nullptr };
    ~ThreadCoordinator() { Coordinator::Clear(); }
};
thread_local ThreadCoordinator t_thread;

void CallHandleMessage(void* subscriber, Message const& message)
{
    // The pointer must have been made from a Subscriber*, as OwnHandling does, since a cast from
    // void* cannot adjust for another base.
    static_cast<Subscriber*>(subscriber)->HandleMessage(message);
}

// The call of a receiver removed during a delivery.
void Skip(void*, Message const&) { }

// Matches on the pointer alone. With null it finds the blanked receivers, which is how Sweep picks
// them out.
auto IsReceiver(Subscriber const* subscriber)
{
    return [subscriber](auto const& receiver) { return receiver.subscriber == subscriber; };
}

// Counts the deliveries in progress, nested ones included. While the count is above zero, Unlink
// must not erase; the destructor lowers it even when a handler throws.
class DeliveryScope {
public:
    explicit DeliveryScope(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~DeliveryScope() { --m_depth; }
    DeliveryScope(DeliveryScope const&) = delete;
    DeliveryScope& operator=(DeliveryScope const&) = delete;

private:
    int& m_depth;
};

} // namespace

std::atomic<bool> Coordinator::m_useMultiThread { false };

Subscriber::~Subscriber()
{
    // Existing() creates nothing, so a subscriber that dies when there is no coordinator does not
    // bring one into being.
    if (Coordinator* coordinator = Coordinator::Existing())
        coordinator->RemoveSubscriber(this);
}

void Subscriber::AddSubscription(std::string const& name)
{
    Coordinator::Instance().AddSubscriber(this, name);
}

void Subscriber::RemoveSubscription(std::string const& name)
{
    Coordinator::Instance().RemoveSubscriber(this, name);
}

void Subscriber::AddSniffer()
{
    Coordinator::Instance().AddSniffer(this);
}

Coordinator& Coordinator::Instance()
{
    if (m_useMultiThread.load(std::memory_order_acquire)) {
        if (!t_thread.coordinator)
            t_thread.coordinator = new Coordinator;
        return *t_thread.coordinator;
    }
    static Coordinator* const process = [] {
        auto* coordinator = new Coordinator;
        // The release store pairs with the acquire load in Existing(), so a thread that sees the
        // pointer also sees the finished coordinator.
        s_processCoordinator.store(coordinator, std::memory_order_release);
        return coordinator;
    }();
    return *process;
}

Coordinator* Coordinator::Existing()
{
    if (m_useMultiThread.load(std::memory_order_acquire))
        return t_thread.coordinator;
    return s_processCoordinator.load(std::memory_order_acquire);
}

void Coordinator::EnableMultiThread(bool enable)
{
    // Subscriptions do not move between coordinators. The mode needs to be settled before the
    // first one is made, because a subscriber leaves only the coordinator that Existing() picks at
    // that time.
    m_useMultiThread.store(enable, std::memory_order_release);
}

void Coordinator::Clear()
{
    // The pointer is nulled before the delete runs, so calling this again is harmless and
    // Existing() finds no half-destroyed coordinator in multi-thread mode.
    delete std::exchange(t_thread.coordinator, nullptr);
}

Coordinator::~Coordinator()
{
    FlushMessageQueue();
}

void Coordinator::Enable(bool enable)
{
    // While disabled, both kinds of send drop their message. Messages queued earlier stay queued,
    // but are lost if ProcessQueue runs before sending is enabled again.
    m_enabled.store(enable, std::memory_order_relaxed);
}

void Coordinator::AddSubscriber(Subscriber* subscriber, std::string const& name)
{
    if (!subscriber) {
        log.Error("Coordinator::AddSubscriber: subscriber != NULL: %s", name.c_str());
        return;
    }
    auto entry = m_subscriptions.find(name);
    if (entry == m_subscriptions.end()) {
        // Atomic because coordinators on several threads draw from the same counter; relaxed order
        // is enough, as only uniqueness matters. Numbering starts at 1, which leaves 0 for names
        // without an entry.
        RouteId const route = s_nextRoute.fetch_add(1, std::memory_order_relaxed);
        entry = m_subscriptions.emplace(name, NameEntry { route, {} }).first;
        // Map nodes never move and entries are never erased: the index may
        // keep views of the keys and pointers to the entries.
        m_index.Insert(entry->first, &entry->second);
    }
    if (CheckDuplicateSubscriber(subscriber, name)) {
        // The cast is done once here and its result stored, so that deliveries need no type check.
        auto* const routed = dynamic_cast<RoutedSubscriber*>(subscriber);
        entry->second.subscribers.push_back(Receiver { OwnHandling(subscriber, routed), subscriber, routed });
        Refresh(entry->second);
    } else {
        // What it does for the name may have changed.
        SetDirectCall(subscriber, name, {});
    }
}

// Changes the call of a receiver already in the name's list and otherwise does nothing, so it has
// to follow AddSubscriber. An empty call restores the receiver's own handling.
void Coordinator::SetDirectCall(Subscriber const* subscriber, std::string const& name, DirectCall direct)
{
    auto const entry = m_subscriptions.find(name);
    if (entry == m_subscriptions.end())
        return;
    auto& list = entry->second.subscribers;
    auto const receiver = std::find_if(list.begin(), list.end(), IsReceiver(subscriber));
    if (receiver != list.end()) {
        receiver->direct = direct.call ? direct : OwnHandling(receiver->subscriber, receiver->routed);
        Refresh(entry->second);
    }
}

DirectCall Coordinator::OwnHandling(Subscriber* subscriber, RoutedSubscriber* routed)
{
    // A direct call carries no route number. Leaving it empty sends routed receivers through
    // DeliverToSubscriber, which passes the route on.
    if (routed)
        return {};
    return DirectCall { &CallHandleMessage, subscriber };
}

// Must follow each change to an entry's receivers. One routed receiver without a direct call turns
// allDirect off for the whole list, and the raised count tells a running Deliver to look at the
// list again.
void Coordinator::Refresh(NameEntry& entry)
{
    entry.allDirect = std::all_of(entry.subscribers.begin(), entry.subscribers.end(),
        [](Receiver const& receiver) { return receiver.direct.call != nullptr; });
    ++m_listChanges;
}

void Coordinator::AddSniffer(Subscriber* subscriber)
{
    if (!subscriber) {
        log.Error("Coordinator::AddSniffer: subscriber != NULL");
        return;
    }
    if (std::none_of(m_sniffers.begin(), m_sniffers.end(), IsReceiver(subscriber))) {
        auto* const routed = dynamic_cast<RoutedSubscriber*>(subscriber);
        m_sniffers.push_back(Receiver { OwnHandling(subscriber, routed), subscriber, routed });
        ++m_listChanges;
    }
    // A sniffing receiver handles every message itself.
    for (auto& [name, entry] : m_subscriptions) {
        for (auto& receiver : entry.subscribers) {
            if (receiver.subscriber == subscriber) {
                receiver.direct = OwnHandling(receiver.subscriber, receiver.routed);
                Refresh(entry);
            }
        }
    }
}

// Once this returns, no list holds the subscriber, even in the middle of a delivery, so a handler
// may remove and destroy its own subscriber.
void Coordinator::RemoveSubscriber(Subscriber* subscriber)
{
    if (!subscriber) {
        log.Error("Coordinator::RemoveSubscriber: subscriber != NULL");
        return;
    }
    for (auto& [name, entry] : m_subscriptions) {
        Unlink(entry.subscribers, subscriber);
        Refresh(entry);
    }
    Unlink(m_sniffers, subscriber);
}

void Coordinator::RemoveSubscriber(Subscriber* subscriber, std::string const& name)
{
    if (!subscriber) {
        log.Error("Coordinator::RemoveSubscriber: subscriber != NULL: %s", name.c_str());
        return;
    }
    auto const entry = m_subscriptions.find(name);
    if (entry != m_subscriptions.end()) {
        Unlink(entry->second.subscribers, subscriber);
        Refresh(entry->second);
    }
    // Leaving a single name also ends sniffing, whether or not the name was known.
    Unlink(m_sniffers, subscriber);
}

void Coordinator::SendAsync(Message const& message)
{
    if (!m_enabled.load(std::memory_order_relaxed))
        return;
    Message copy(message); // allocate outside the lock
    std::lock_guard const lock(m_queueLock);
    m_queue.push_back(std::move(copy));
}

void Coordinator::SendAsync(Message&& message)
{
    if (!m_enabled.load(std::memory_order_relaxed))
        return;
    std::lock_guard const lock(m_queueLock);
    m_queue.push_back(std::move(message));
}

void Coordinator::ProcessQueue()
{
    std::vector<Message> batch;
    {
        std::lock_guard const lock(m_queueLock);
        if (m_queue.empty())
            return;
        // The whole queue is taken in one step and delivered unlocked, so handlers can call
        // SendAsync without deadlock; what they add waits for the next ProcessQueue. The queue
        // goes on with the spare buffer, which is always empty here.
        batch.swap(m_queue);
        m_queue.swap(m_spare);
    }
    for (auto const& message : batch)
        SendSync(message);
    // Destroys the messages outside the lock but keeps the buffer, which becomes the spare if it
    // is the larger one.
    batch.clear();
    std::lock_guard const lock(m_queueLock);
    if (batch.capacity() > m_spare.capacity())
        m_spare.swap(batch);
}

void Coordinator::SendSync(Message const& message)
{
    if (!m_enabled.load(std::memory_order_relaxed))
        return;
    {
        DeliveryScope const scope(m_deliveryDepth);
        // Stays 0 for a name that was never subscribed to; sniffers still get such a message.
        RouteId route = 0;
        if (NameEntry const* const entry = m_index.Find(message.Name())) {
            route = entry->route;
            Deliver(entry->subscribers, entry->allDirect, message, route);
        }
        if (!m_sniffers.empty())
            Deliver(m_sniffers, kSniffersMixed, message, route);
    }
    // Only the outermost send sweeps. A send made inside a handler still sees a depth of 1 here,
    // and erasing then would shift the list its caller is walking.
    if (m_deliveryDepth == 0 && m_sweepPending)
        Sweep();
}

// The flag comes by reference so that each new round sees the value Refresh wrote while a handler
// ran.
void Coordinator::Deliver(SubscriberList const& list, bool const& allDirect, Message const& message, RouteId route)
{
    // A subscriber appended by a handler receives this message too, so the
    // walk picks the list up again whenever one was added (the list may have
    // moved) or a call changed; otherwise it runs on through the pointers it
    // holds. Removed receivers stay in place, calling nothing, until the sweep.
    size_t done = 0;
    for (;;) {
        Receiver const* const begin = list.data();
        Receiver const* receiver = begin + done;
        Receiver const* const end = begin + list.size();
        // Fixed for the inner walk, which keeps it in a register of its own.
        uint64_t const changes = m_listChanges;
        if (allDirect) {
            while (receiver != end) {
                // Everything the call needs is read before it runs.
                DirectCall const direct = receiver->direct;
                direct.call(direct.object, message);
                ++receiver;
                if (m_listChanges != changes) [[unlikely]]
                    break;
            }
        } else {
            while (receiver != end) {
                DirectCall const direct = receiver->direct;
                if (direct.call)
                    direct.call(direct.object, message);
                else
                    DeliverToSubscriber(*receiver, message, route);
                ++receiver;
                if (m_listChanges != changes) [[unlikely]]
                    break;
            }
        }
        if (m_listChanges == changes)
            return;
        // The count stays valid because receivers are only appended or blanked during a delivery.
        // If the first of three adds a fourth, done is 1 and the next round covers indexes 1 to 3.
        done = static_cast<size_t>(receiver - begin);
    }
}

void Coordinator::DeliverToSubscriber(Receiver const& receiver, Message const& message, RouteId route)
{
    if (RoutedSubscriber* const routed = receiver.routed)
        routed->HandleRouted(message, route);
    else if (Subscriber* const subscriber = receiver.subscriber)
        subscriber->HandleMessage(message);
}

// True means the subscriber is not yet in the name's list and may be added; an unknown name gives
// true as well.
bool Coordinator::CheckDuplicateSubscriber(Subscriber const* subscriber, std::string const& name) const
{
    auto const entry = m_subscriptions.find(name);
    if (entry == m_subscriptions.end())
        return true;
    auto const& list = entry->second.subscribers;
    return std::none_of(list.begin(), list.end(), IsReceiver(subscriber));
}

// Erasing during a delivery would make it miss a receiver: if A in A, B, C removed itself, the
// walk would resume at index 1 and find C. Callers refresh the entry afterwards, since allDirect
// is not updated here.
void Coordinator::Unlink(SubscriberList& list, Subscriber* subscriber)
{
    if (m_deliveryDepth == 0) {
        std::erase_if(list, IsReceiver(subscriber));
        ++m_listChanges;
        return;
    }
    for (auto& receiver : list) {
        if (receiver.subscriber == subscriber) {
            // Skip is a real call, so a blanked receiver does not turn allDirect off.
            receiver = Receiver { DirectCall { &Skip, nullptr }, nullptr, nullptr };
            m_sweepPending = true;
        }
    }
}

void Coordinator::Sweep()
{
    m_sweepPending = false;
    for (auto& [name, entry] : m_subscriptions) {
        std::erase_if(entry.subscribers, IsReceiver(nullptr));
        Refresh(entry);
    }
    std::erase_if(m_sniffers, IsReceiver(nullptr));
    ++m_listChanges;
}

void Coordinator::FlushMessageQueue()
{
    std::lock_guard const lock(m_queueLock);
    // Drops what is waiting without delivering it; a batch that ProcessQueue has already taken is
    // not affected.
    m_queue.clear();
}

} // namespace msgcoord
