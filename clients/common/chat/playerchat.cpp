/*
 * Runs one XMPP connection at a time on a chat thread and steers it from bus messages and timers
 * on the main thread. Each session reply triggers the next request until a token arrives, and
 * Connect then builds a fresh client and starts the thread. Received lines and lost connections
 * travel back as bus messages, so the partner address and the back-off change on the main thread
 * alone. Connect must stop the old thread before it rewrites the domain and partner list which
 * that thread reads.
 */
#include "common/chat/playerchat.h"

#include "common/business/lobbymessages.h"
#include "common/chat/incomingchat.h"
#include "common/player/playermessages.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"

#include <gloox/message.h>
#include <gloox/rostermanager.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace common {

namespace {

ox::log::Log const log("common.playerchat");

// How long the chat thread waits for data before it looks at its stop flag.
constexpr int kReceiveSliceMicroseconds = 100000;

// The chat thread's report of a connection that ended without our asking.
char const* const kDisconnected = "PlayerChat.Disconnected";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

PlayerChat& PlayerChat::Instance()
{
    // The session is built first and therefore destroyed last, so it outlives the chat that holds
    // a reference to it.
    static PlayerChatSession session;
    static PlayerChat chat(session);
    return chat;
}

PlayerChat::PlayerChat(ChatSession& session, ChatSettings settings)
    : Task("PlayerChat")
    , m_session(session)
    , m_bus(msgcoord::Coordinator::Instance())
{
    SetSettings(std::move(settings));
    m_pingTimer.SetNotify(this, &PlayerChat::Ping, "PlayerChat::Ping");
    m_reconnectAlarm.SetNotify(this, &PlayerChat::OnReconnectDue, "PlayerChat::Reconnect");
    m_subscriptions = std::make_unique<msgcoord::SubscriptionHookup<PlayerChat>>(this);
    auto& hookup = *m_subscriptions;
    hookup.Subscribe(
        messages::kPlayerPLXGetAuthenticationTokenSuccess, &PlayerChat::OnPLXGetAuthenticationTokenSuccess);
    hookup.Subscribe(messages::kPlayerPLXGetAuthenticationTokenFailed, &PlayerChat::OnPLXGetAuthenticationTokenFailed);
    hookup.Subscribe(
        messages::kPlayerGetCashierChatConfigurationSuccess, &PlayerChat::OnCashierChatConfigurationSuccess);
    hookup.Subscribe(messages::kPlayerPLXGetGameClientUIDSuccess, &PlayerChat::OnGetPLXGameClientUIDSuccess);
    hookup.Subscribe(messages::kLobbyInit, &PlayerChat::OnLobbyInit);
    hookup.SubscribeMessage("PlayerChat.IncomingMsg", &PlayerChat::OnIncomingMsg);
    hookup.Subscribe("PlayerChat.OutgoingMsg", &PlayerChat::OnOutgoingMsg);
    hookup.Subscribe("PlayerChat.SetStatusAvailable", &PlayerChat::OnSetStatusAvailable);
    hookup.Subscribe("PlayerChat.SetStatusDND", &PlayerChat::OnSetStatusDND);
    hookup.SubscribeMessage(kDisconnected, &PlayerChat::OnDisconnected);
}

PlayerChat::~PlayerChat()
{
    // The thread is stopped and the handlers are unsubscribed before the client goes, because both
    // use it.
    Exit();
    m_subscriptions.reset();
    m_client.reset();
}

void PlayerChat::SetSettings(ChatSettings settings)
{
    // gloox folds the local part of an address to lower case and the partner searches compare
    // exactly, so a partner configured as "Support" would never match without this.
    for (std::string& partner : settings.partners)
        partner = Lower(partner);
    m_settings = std::move(settings);
}

void PlayerChat::Exit()
{
    m_connected = false;
    // A disconnect report may already be queued on the bus; OnDisconnected sees this flag and
    // starts no new alarm.
    m_exited = true;
    // The chat thread ends its connection itself when it sees the stop.
    Stop();
    m_pingTimer.Stop();
    m_reconnectAlarm.Stop();
}

void PlayerChat::DropClient()
{
    m_connected = false;
    Stop();
    m_client.reset();
}

void PlayerChat::Connect(std::string const& server, int port, std::string const& username, std::string const& token)
{
    TokenJid jid;
    jid.setServer(server);
    jid.setUsername(username);
    jid.setResource(kResource);
    jid.setSystedID(m_session.GetPLXGameClientUID());
    jid.setToken(token);

    // This comes before the writes to m_domain and m_partners below, since the previous chat
    // thread reads both and holds a plain pointer to the old client.
    DropClient();
    m_exited = false;
    // The token is the login; where gloox wants a password it gets the
    // session's token too, never a text of ours.
    m_client = std::make_unique<TokenClient>(jid, token, port);
    m_client->setTls(gloox::TLSRequired);
    m_client->setAuthorityFile(m_settings.caFile);
    if (m_settings.prepareClient)
        m_settings.prepareClient(*m_client);
    // Read back from the client's address rather than copied from `server`, so that it has gloox's
    // normalised form and compares equal to the domain of incoming senders.
    m_domain = m_client->jid().server();
    // The chat thread reads its own copy: settings may change meanwhile.
    m_partners = m_settings.partners;
    m_client->registerMessageHandler(this);
    m_client->registerConnectionListener(this);
    // Asynchronous subscription handling: gloox answers nothing itself.
    m_client->rosterManager()->registerRosterListener(this, false);
    // Set before the thread starts: a connection that fails at once clears the flag on the chat
    // thread, and setting it afterwards would overwrite that and keep OnReconnectDue from asking
    // for a token. It therefore means that an attempt is under way, not that the login succeeded.
    m_connected = true;
    if (!Start(0)) {
        m_connected = false;
        log.Error("PlayerChat::Connect: Unable to start the chat thread for %s", server.c_str());
        return;
    }
    m_pingTimer.Start(kPingInterval, -1);
    // A new client does not know the status chosen during an earlier connection, so do-not-disturb
    // has to be set on it again.
    if (m_doNotDisturb)
        m_client->setPresence(gloox::Presence::DND, 0);
}

bool PlayerChat::ThreadCallback()
{
    TokenClient* client = m_client.get();
    if (!client)
        return false;
    m_endReported = false;
    if (client->connectChecked(false)) {
        gloox::ConnectionError error = gloox::ConnNoError;
        // A slice without data also gives ConnNoError, so the loop ends either on a real error or
        // on a stop request, and the value left in `error` tells the two apart.
        while (error == gloox::ConnNoError && Running())
            error = client->recv(kReceiveSliceMicroseconds);
        // Asked to stop: ours is the user's disconnect.
        if (error == gloox::ConnNoError)
            client->disconnect();
    }
    // A connection that failed before gloox had a stream may end unreported.
    if (!m_endReported)
        onDisconnect(gloox::ConnConnectionRefused);
    return false;
}

void PlayerChat::OnLobbyInit(std::list<std::string> const&) { m_session.GetCashierChatConfiguration(); }

void PlayerChat::OnCashierChatConfigurationSuccess(std::list<std::string> const&) { m_session.PLXGetGameClientUID(); }

void PlayerChat::OnGetPLXGameClientUIDSuccess(std::list<std::string> const&) { m_session.PLXGetAuthenticationToken(); }

void PlayerChat::OnPLXGetAuthenticationTokenSuccess(std::list<std::string> const&)
{
    // A connection or an attempt is already under way, so a further token must not tear it down.
    if (m_connected)
        return;
    m_token = m_session.GetPLXAuthenticationToken();
    log.Info("PlayerChat::OnPLXGetAuthenticationTokenSuccess(): Received PLX Authentication Token .");
    Connect(m_session.GetGPMessageServer(), m_session.GetGPMessageServerPort(), m_session.GetUsername(), m_token);
}

void PlayerChat::OnPLXGetAuthenticationTokenFailed(std::list<std::string> const&)
{
    log.Error("PlayerChat::OnPLXGetAuthenticationTokenFailure(): Failed to get PLX Authentication Token.");
}

void PlayerChat::OnIncomingMsg(msgcoord::Message const& message)
{
    // Ours, posted by the chat thread: the sender becomes the partner.
    if (message.IsFromOutside() || m_domain.empty())
        return;
    std::string sender;
    if (!message.GetArgument(sender, 0))
        return;
    // Checked again although handleMessage filtered the line: the message was queued, and Connect
    // may have replaced the partner list since.
    if (std::find(m_partners.begin(), m_partners.end(), sender) == m_partners.end())
        return;
    // Most lines come from the partner of the line before; an address made
    // anew runs the string preparation of each of its parts, the main
    // thread's largest cost per line.
    if (m_partner.username() == sender && m_partner.server() == m_domain)
        return;
    m_partner = gloox::JID(sender + "@" + m_domain);
}

void PlayerChat::OnOutgoingMsg(std::list<std::string> const& arguments)
{
    if (!m_client)
        return;
    log.Info("PlayerChat::OnOutgoingMsg(): Sending message...");
    std::string text;
    msgcoord::Message::GetArgument(text, arguments, 0);
    // A copy, so that the fallback below serves this message only and m_partner stays empty until
    // a partner really writes.
    gloox::JID to = m_partner;
    // Before any partner wrote, the first one gets it rather than nobody.
    if (!to && !m_partners.empty() && !m_domain.empty())
        to = gloox::JID(m_partners.front() + "@" + m_domain);
    gloox::Message const message(gloox::Message::Chat, to, CapChatText(std::move(text)));
    m_client->send(message);
}

void PlayerChat::SetPresence(bool doNotDisturb)
{
    // Kept even when there is no client, so that the next Connect can apply it.
    m_doNotDisturb = doNotDisturb;
    if (m_client)
        m_client->setPresence(doNotDisturb ? gloox::Presence::DND : gloox::Presence::Available, 0);
}

void PlayerChat::OnSetStatusAvailable(std::list<std::string> const&) { SetPresence(false); }

void PlayerChat::OnSetStatusDND(std::list<std::string> const&) { SetPresence(true); }

void PlayerChat::Ping()
{
    // The timer keeps running after a lost connection until Exit stops it, so a tick may find
    // nothing to ping.
    if (m_connected && m_client)
        m_client->whitespacePing();
}

void PlayerChat::handleMessage(gloox::Message const& message, gloox::MessageSession*)
{
    log.Info("PlayerChat::handleMessage(): Message received.");
    std::optional<IncomingChat> line = AcceptIncoming(message, m_domain, m_partners);
    // Refused stanzas end here without a bus message. For accepted ones m_partner is left to
    // OnIncomingMsg, because it belongs to the main thread.
    if (!line)
        return;
    msgcoord::Message posted("PlayerChat.IncomingMsg");
    posted.AddArgument(line->sender);
    posted.AddArgument(line->body);
    m_bus.SendAsync(std::move(posted));
}

void PlayerChat::onConnect()
{
    // Only the flag is set here; m_nextDelay is main-thread state, and OnDisconnected resets it
    // when it finds the flag.
    m_loggedIn = true;
    log.Info("PlayerChat::onConnect(): Client connected to messaging server.");
}

void PlayerChat::onDisconnect(gloox::ConnectionError error)
{
    m_endReported = true;
    m_connected = false;
    // This is the result of the disconnect call in ThreadCallback after a stop request, so no
    // reconnect is wanted.
    if (error == gloox::ConnUserDisconnected)
        return;
    log.Info("PlayerChat::onDisconnect(): Client disconnected. Reconnecting...");
    m_bus.SendAsync(msgcoord::Message(kDisconnected));
}

bool PlayerChat::onTLSConnect(gloox::CertInfo const& info)
{
    // The status is a set of problem flags, so a single one, such as an unknown signer or a wrong
    // peer, is enough to refuse the connection.
    if (info.status == gloox::CertOk)
        return true;
    return log.Error("PlayerChat::onTLSConnect: Refused the certificate of %s: status %d", info.server.c_str(),
        info.status);
}

// The listener is registered as asynchronous, so gloox ignores this result and sends no reply on
// its account.
bool PlayerChat::handleSubscriptionRequest(gloox::JID const&, std::string const&) { return false; }

bool PlayerChat::handleUnsubscriptionRequest(gloox::JID const&, std::string const&) { return false; }

void PlayerChat::OnDisconnected(msgcoord::Message const& message)
{
    if (message.IsFromOutside() || m_exited)
        return;
    // Reads and clears the flag in one step, so one login resets the back-off once and later
    // failed attempts keep doubling it.
    if (m_loggedIn.exchange(false))
        m_nextDelay = kFirstReconnectDelay;
    // Without a login in between, the waits are 1000, 2000, 4000, 8000, 16000, 32000 and then
    // 60000, as 64000 is capped. Doubling the cap gives 120000, which still fits the type.
    uint32_t const delay = m_nextDelay;
    m_nextDelay = std::min(delay * 2, kLongestReconnectDelay);
    m_reconnectAlarm.Start(delay);
}

void PlayerChat::OnReconnectDue()
{
    // Another token reply may have started a connection while the alarm ran. A reconnect asks for
    // the token alone and does not repeat the configuration and UID requests.
    if (!m_exited && !m_connected)
        m_session.PLXGetAuthenticationToken();
}

} // namespace common
