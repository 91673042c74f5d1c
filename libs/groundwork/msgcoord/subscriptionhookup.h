#pragma once

#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace msgcoord {

namespace detail {
inline ox::log::Log const& HookupLog()
{
    static ox::log::Log const log("messagesystem.subcriptionhookup");
    return log;
}
} // namespace detail

// Routes coordinator messages to member functions of its owner T, usually as a
// member of T built with `this`:
//
//     msgcoord::SubscriptionHookup<Lobby> m_hookup { this };
//     m_hookup.Subscribe("Player.Login.Success", &Lobby::OnLogin);
//
// For a message of a subscribed name it calls the argument handlers of that
// name, then its message handlers, then every sniff handler, each group in
// registration order. Handlers may destroy the owner (and so the hookup):
// delivery then stops at once.
template<typename T>
class SubscriptionHookup : public RoutedSubscriber {
public:
    using ArgumentHandler = void (T::*)(std::list<std::string> const&);
    using MessageHandler = void (T::*)(Message const&);

    // `owner` must outlive the hookup; it normally holds it.
    explicit SubscriptionHookup(T* owner)
        : m_owner(owner)
    {
    }
    ~SubscriptionHookup() override
    {
        for (DeliveryGuard* guard = m_delivery; guard; guard = guard->m_outer)
            guard->m_alive = false;
    }
    // The handler tables are bound to one owner.
    SubscriptionHookup(SubscriptionHookup const&) = delete;
    SubscriptionHookup& operator=(SubscriptionHookup const&) = delete;

    // Each registration adds a call: the same handler twice is called twice.
    void Subscribe(std::string const& name, ArgumentHandler handler)
    {
        if (!handler) {
            detail::HookupLog().Error("SubscriptionHookup::Subscribe: function != NULL: %s", name.c_str());
            return;
        }
        Entry& entry = EntryFor(name);
        entry.argumentHandlers.push_back(handler);
        m_lastRoute = 0;
        Coordinator::Instance().AddSubscriber(this, name);
        // The only handler of its name, with nothing sniffing: the coordinator
        // calls it through the entry, without passing through the tables.
        if (entry.argumentHandlers.size() == 1 && entry.messageHandlers.empty() && m_sniffHandlers.empty())
            Coordinator::Instance().SetDirectCall(this, name, DirectCall { &CallSole, &entry });
    }

    // A handler registered again under the same name is kept once.
    void SubscribeMessage(std::string const& name, MessageHandler handler)
    {
        if (!handler) {
            detail::HookupLog().Error("SubscriptionHookup::SubscribeMessage: function != NULL: %s", name.c_str());
            return;
        }
        auto& handlers = EntryFor(name).messageHandlers;
        for (auto const existing : handlers)
            if (existing == handler)
                return;
        handlers.push_back(handler);
        m_lastRoute = 0;
        Coordinator::Instance().AddSubscriber(this, name);
    }

    // The same registrations with the handler known when compiling:
    //
    //     m_hookup.Subscribe<&Lobby::OnLogin>("Player.Login.Success");
    //
    // While it is the only handler of its name and nothing sniffs, the
    // coordinator calls it straight, one call per message instead of passing
    // through the hookup's tables.
    template<auto Handler>
    void Subscribe(std::string const& name)
    {
        static_assert(TakesArguments<Handler> || std::is_convertible_v<decltype(Handler), MessageHandler>,
            "a member function of the owner taking the arguments or the message");
        if constexpr (TakesArguments<Handler>)
            Subscribe(name, static_cast<ArgumentHandler>(Handler));
        else
            SubscribeMessage(name, static_cast<MessageHandler>(Handler));
        Entry const* const entry = Find(name);
        if (!entry || !m_sniffHandlers.empty())
            return;
        bool sole = false;
        if constexpr (TakesArguments<Handler>)
            sole = entry->argumentHandlers.size() == 1 && entry->messageHandlers.empty();
        else
            sole = entry->messageHandlers.size() == 1 && entry->argumentHandlers.empty();
        if (sole)
            Coordinator::Instance().SetDirectCall(this, name, DirectCall { &CallDirect<Handler>, m_owner });
    }

    void Sniff(MessageHandler handler)
    {
        if (!handler) {
            detail::HookupLog().Error("SubscriptionHookup::Sniff: function != NULL");
            return;
        }
        m_sniffHandlers.push_back(handler);
        m_lastRoute = 0;
        Coordinator::Instance().AddSniffer(this);
    }

    void HandleMessage(Message const& message) override { Dispatch(message, Find(message.Name())); }

protected:
    // The coordinator names the route of the message's name; after the first
    // message of a name its handlers are found without comparing texts.
    void HandleRouted(Message const& message, RouteId route) override
    {
        // Nothing of this object is touched after the call, which may destroy
        // it. The rest lives out of line, so that this path saves no registers.
        if (route != 0 && route == m_lastRoute && m_lastSole)
            (m_owner->*m_lastSole)(message.Arguments());
        else
            HandleRoutedSlowly(message, route);
    }

private:
    struct Entry {
        explicit Entry(T* owner)
            : owner(owner)
        {
        }
        T* owner;
        std::vector<ArgumentHandler> argumentHandlers;
        std::vector<MessageHandler> messageHandlers;
    };
    template<auto Handler>
    static constexpr bool TakesArguments = std::is_convertible_v<decltype(Handler), ArgumentHandler>;

    // The direct call of an entry with one argument handler. Everything is
    // read before the handler runs, which may destroy the owner.
    static void CallSole(void* entry, Message const& message)
    {
        Entry const& sole = *static_cast<Entry const*>(entry);
        T* const owner = sole.owner;
        ArgumentHandler const handler = sole.argumentHandlers.front();
        (owner->*handler)(message.Arguments());
    }

    template<auto Handler>
    static void CallDirect(void* owner, Message const& message)
    {
        if constexpr (TakesArguments<Handler>)
            std::invoke(Handler, *static_cast<T*>(owner), message.Arguments());
        else
            std::invoke(Handler, *static_cast<T*>(owner), message);
    }

    // One per HandleMessage in progress, so that the destructor can tell every
    // running delivery to stop touching this object.
    class DeliveryGuard {
    public:
        explicit DeliveryGuard(SubscriptionHookup& hookup)
            : m_hookup(hookup)
            , m_outer(hookup.m_delivery)
        {
            hookup.m_delivery = this;
        }
        ~DeliveryGuard()
        {
            if (m_alive)
                m_hookup.m_delivery = m_outer;
        }
        DeliveryGuard(DeliveryGuard const&) = delete;
        DeliveryGuard& operator=(DeliveryGuard const&) = delete;

        SubscriptionHookup& m_hookup;
        DeliveryGuard* m_outer;
        bool m_alive { true };
    };

    [[gnu::noinline]] void HandleRoutedSlowly(Message const& message, RouteId route)
    {
        if (route == 0 || route != m_lastRoute)
            Dispatch(message, Resolve(message, route));
        else
            Dispatch(message, m_lastEntry);
    }

    // Out of line: the common case above stays small.
    [[gnu::noinline]] Entry const* Resolve(Message const& message, RouteId route)
    {
        if (route == 0)
            return Find(message.Name());
        Entry const* entry = nullptr;
        auto const seen = std::find_if(
            m_routes.begin(), m_routes.end(), [route](auto const& pair) { return pair.first == route; });
        if (seen != m_routes.end()) {
            entry = seen->second;
        } else {
            entry = Find(message.Name());
            if (!entry)
                return nullptr;
            m_routes.emplace_back(route, entry);
        }
        m_lastRoute = route;
        m_lastEntry = entry;
        bool const sole = entry->argumentHandlers.size() == 1 && entry->messageHandlers.empty() && m_sniffHandlers.empty();
        m_lastSole = sole ? entry->argumentHandlers.front() : nullptr;
        return entry;
    }

    Entry const* Find(std::string const& name) const
    {
        auto const entry = m_entries.find(name);
        return entry == m_entries.end() ? nullptr : &entry->second;
    }

    void Dispatch(Message const& message, Entry const* entry)
    {
        DeliveryGuard guard(*this);
        // Handlers registered meanwhile take part from the next message on.
        // Indexes, not iterators: registering may move the vectors.
        if (entry) {
            size_t const arguments = entry->argumentHandlers.size();
            size_t const messages = entry->messageHandlers.size();
            for (size_t i = 0; i < arguments; ++i) {
                (m_owner->*entry->argumentHandlers[i])(message.Arguments());
                if (!guard.m_alive)
                    return;
            }
            for (size_t i = 0; i < messages; ++i) {
                (m_owner->*entry->messageHandlers[i])(message);
                if (!guard.m_alive)
                    return;
            }
        }
        size_t const sniffers = m_sniffHandlers.size();
        for (size_t i = 0; i < sniffers; ++i) {
            (m_owner->*m_sniffHandlers[i])(message);
            if (!guard.m_alive)
                return;
        }
    }

    Entry& EntryFor(std::string const& name)
    {
        auto entry = m_entries.find(name);
        if (entry == m_entries.end())
            entry = m_entries.emplace(name, Entry(m_owner)).first;
        return entry->second;
    }

    // What every delivery reads comes first, to share a cache line or two.
    T* m_owner;
    DeliveryGuard* m_delivery { nullptr };
    // The route last resolved (0: none; registering clears it) with its entry
    // and, when that entry is one argument handler and nothing sniffs, the
    // handler itself: the common shape, called without walking the tables.
    RouteId m_lastRoute { 0 };
    Entry const* m_lastEntry { nullptr };
    ArgumentHandler m_lastSole { nullptr };
    std::vector<MessageHandler> m_sniffHandlers;
    // Map nodes never move and are never erased, so entry pointers stay valid.
    std::map<std::string, Entry, std::less<>> m_entries;
    // Routes already seen, with their entries; only names that have handlers.
    std::vector<std::pair<RouteId, Entry const*>> m_routes;
};

} // namespace msgcoord
