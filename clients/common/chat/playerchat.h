#pragma once

#include "common/chat/chatsession.h"
#include "common/chat/chatsettings.h"
#include "common/chat/tokenclient.h"
#include "common/task/task.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/thread/thread.h"
#include "timer/alarm/repeatabletimer.h"
#include "timer/alarm/singlealarm.h"

#include <gloox/connectionlistener.h>
#include <gloox/jid.h>
#include <gloox/messagehandler.h>
#include <gloox/rosterlistener.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace msgcoord {
class Coordinator;
}

namespace common {

// The player's text chat with the cashier and support staff over XMPP. It
// opens when the lobby announces itself ("Lobby.Init"): it asks the player
// session for the chat configuration, the game-client UID and a token, then
// logs in with the token on a thread of its own. Incoming chat lines of the
// configured partners go out on the bus as "PlayerChat.IncomingMsg" (sender,
// text); "PlayerChat.OutgoingMsg" (text) goes to the partner who wrote last.
// A connection lost for any reason but our own disconnect asks for a new
// token after a back-off (1 s, doubling up to 60 s, starting again after a
// good login) and connects again.
//
// Threads: the bus handlers, Connect, the ping and the back-off run on the
// main thread; the receive loop and every gloox callback on the chat thread,
// which hands results to the main thread only as bus messages.
class PlayerChat : public gloox::MessageHandler,
                   public gloox::ConnectionListener,
                   public gloox::RosterListener,
                   public CThread,
                   public Task {
public:
    static constexpr uint32_t kPingInterval = 10000;
    static constexpr uint32_t kFirstReconnectDelay = 1000;
    static constexpr uint32_t kLongestReconnectDelay = 60000;
    static constexpr char const* kResource = "Didiru";

    // The process's chat, on the player session; built on the first call.
    static PlayerChat& Instance();

    // Subscribes to the bus of the calling (main) thread. The session must
    // outlive this object.
    explicit PlayerChat(ChatSession& session, ChatSettings settings = {});
    ~PlayerChat() override;
    PlayerChat(PlayerChat const&) = delete;
    PlayerChat& operator=(PlayerChat const&) = delete;

    // Applies from the next Connect on.
    void SetSettings(ChatSettings settings);
    // Ends the connection (as the user's own disconnect: no reconnect) and
    // stops the timers; the next "Lobby.Init" starts again. Safe to call
    // more than once.
    void Exit();

    // Drops a previous connection and logs in to `server` (also the
    // address's domain) as `username` with `token`.
    void Connect(std::string const& server, int port, std::string const& username, std::string const& token);

    [[nodiscard]] bool IsConnected() const { return m_connected.load(); }
    // The wait before the next token request after a lost connection.
    [[nodiscard]] uint32_t NextReconnectDelay() const { return m_nextDelay; }
    // The address the player's messages go to now.
    [[nodiscard]] gloox::JID const& Partner() const { return m_partner; }

    // Bus handlers (main thread).
    void OnPLXGetAuthenticationTokenSuccess(std::list<std::string> const& arguments);
    void OnPLXGetAuthenticationTokenFailed(std::list<std::string> const& arguments);
    void OnCashierChatConfigurationSuccess(std::list<std::string> const& arguments);
    void OnGetPLXGameClientUIDSuccess(std::list<std::string> const& arguments);
    void OnLobbyInit(std::list<std::string> const& arguments);
    void OnIncomingMsg(msgcoord::Message const& message);
    void OnOutgoingMsg(std::list<std::string> const& arguments);
    void OnSetStatusAvailable(std::list<std::string> const& arguments);
    void OnSetStatusDND(std::list<std::string> const& arguments);

    // gloox::MessageHandler (chat thread).
    void handleMessage(gloox::Message const& message, gloox::MessageSession* session = nullptr) override;

    // gloox::ConnectionListener (chat thread).
    void onConnect() override;
    void onDisconnect(gloox::ConnectionError error) override;
    bool onTLSConnect(gloox::CertInfo const& info) override;

    // gloox::RosterListener (chat thread): the roster is neither kept nor
    // shown, and subscription requests get no answer.
    void handleItemAdded(gloox::JID const&) override { }
    void handleItemSubscribed(gloox::JID const&) override { }
    void handleItemRemoved(gloox::JID const&) override { }
    void handleItemUpdated(gloox::JID const&) override { }
    void handleItemUnsubscribed(gloox::JID const&) override { }
    void handleRoster(gloox::Roster const&) override { }
    void handleRosterPresence(gloox::RosterItem const&, std::string const&, gloox::Presence::PresenceType,
        std::string const&) override
    {
    }
    void handleSelfPresence(gloox::RosterItem const&, std::string const&, gloox::Presence::PresenceType,
        std::string const&) override
    {
    }
    bool handleSubscriptionRequest(gloox::JID const& jid, std::string const& message) override;
    bool handleUnsubscriptionRequest(gloox::JID const& jid, std::string const& message) override;
    void handleNonrosterPresence(gloox::Presence const&) override { }
    void handleRosterError(gloox::IQ const&) override { }

    // The chat thread: one connection, then it ends.
    bool ThreadCallback() override;

private:
    void Ping();
    // A connection ended that we did not end ourselves (posted by the chat thread).
    void OnDisconnected(msgcoord::Message const& message);
    void OnReconnectDue();
    void SetPresence(bool doNotDisturb);
    void DropClient();

    ChatSession& m_session;
    ChatSettings m_settings;
    msgcoord::Coordinator& m_bus;
    std::unique_ptr<TokenClient> m_client;
    gloox::JID m_partner;
    // The address's domain and the partners of the current connection;
    // written before the chat thread starts, read by it.
    std::string m_domain;
    std::vector<std::string> m_partners;
    std::string m_token;
    std::atomic<bool> m_connected { false };
    std::atomic<bool> m_doNotDisturb { false };
    // Set by a good login on the chat thread; the back-off starts again.
    std::atomic<bool> m_loggedIn { false };
    // Chat thread only: the current connection's end was reported.
    bool m_endReported { false };
    bool m_exited { false };
    uint32_t m_nextDelay { kFirstReconnectDelay };
    timer::RepeatableTimer m_pingTimer;
    timer::SingleAlarm m_reconnectAlarm;
    std::unique_ptr<msgcoord::SubscriptionHookup<PlayerChat>> m_subscriptions;
};

} // namespace common
