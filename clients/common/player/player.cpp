/*
 * Sends the player's requests over the info node or the application server and collects the
 * answers, with one RequestPoll for each kind of request. A successful send starts the poll;
 * PollInfoNode, PollXml or PollAppServer stops it when the answer comes or the wait ends, and
 * hands the answer to a reader. The info-node polls share m_head, which reads a waiting packet
 * once for all of them and gives it to the kind that claims it. Failures go out as posted
 * messages, and changes to account data are noted in m_infoChanged. Init must run before Tick does
 * any work.
 */
#include "common/player/player.h"

#include "common/connection/connection.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/machine/deviceid.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/node/commnode.h"
#include "xml/paramio/paramio.h"

#include <utility>

static ox::log::Log const log("common.player");

namespace common {

Player& Player::Instance()
{
    static Player instance(Connection::Instance());
    return instance;
}

Player::Player(Connection& connection)
    : m_connection(connection)
    , m_hookup(std::make_unique<msgcoord::SubscriptionHookup<Player>>(this))
{
    BindPolls();
}

// The hookup was given a pointer to this player, so it is released while all other members still
// exist.
Player::~Player() { m_hookup.reset(); }

void Player::BindPolls()
{
    // Each kind first gets a binding without a method, so no slot is left unbound. The calls below
    // then replace it for the kinds that have a waiting method.
    for (size_t i = 0; i < kRequestKindCount; ++i)
        m_polls[i].Bind<Player>(this, nullptr, static_cast<RequestKind>(i));
    Poll(RequestKind::Login).Bind(this, &Player::WaitingForLoginResponse, RequestKind::Login);
    Poll(RequestKind::Logout).Bind(this, &Player::WaitingForLogoutResponse, RequestKind::Logout);
    Poll(RequestKind::PreLogout).Bind(this, &Player::WaitingForPreLogoutResponse, RequestKind::PreLogout);
    BindGamePolls();
    BindWalletPolls();
    BindAccountPolls();
}

bool Player::Init(std::string currencyIso, std::string languageIso, std::string casinoPrefix, std::string registryPath,
    std::string casinoShortname)
{
    m_currencyIso = std::move(currencyIso);
    m_languageIso = std::move(languageIso);
    m_casinoPrefix = std::move(casinoPrefix);
    m_registryPath = std::move(registryPath);
    m_casinoShortname = std::move(casinoShortname);
    // Init may be called again: the texts are replaced and the machine returns to Idle, but the
    // steps are added only once.
    if (!m_initialised) {
        m_machine.SetOwner(this);
        m_machine.AddStep(&Player::Idle);
        m_machine.AddStep(&Player::WaitingForConnection);
        m_initialised = true;
    }
    m_machine.SetStep(&Player::Idle);
    m_cin = DeviceId().GetDeviceId();
    return true;
}

bool Player::Tick()
{
    // Before Init the machine has neither owner nor steps, so it must not be ticked.
    if (!m_initialised)
        return true;
    // Also when no kind waits, so that nothing stands at the head for ever.
    m_head.Refresh(m_connection.GetInfoNode());
    return m_machine.Tick();
}

void Player::Post(char const* name, std::vector<std::string> const& arguments)
{
    msgcoord::Message message(name);
    for (auto const& argument : arguments)
        message.AddArgument(argument);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

// ---- sending ----

bool Player::SendItems(char const* operation, ItemWriter const& write, char const* sendFailure, char const* linePrefix)
{
    // Without a linePrefix the log lines begin with the operation, as in "Login(): " for "Login".
    // A given prefix is used as it stands.
    std::string const prefix = linePrefix ? linePrefix : std::string(operation) + "(): ";
    CCommNode* node = m_connection.GetInfoNode();
    if (!node)
        return log.Error("%sinfoNode for connection is not created%s", prefix.c_str(), linePrefix ? "." : "");
    if (!node->SendInit())
        return log.Error("%sUnable to init send on infoNode.", prefix.c_str());
    if (!write(node->sendKCBL)) {
        node->SendInit(); // nothing half-written goes out with the next request
        return log.Error("%sUnable to add the request's items.", prefix.c_str());
    }
    if (!node->SendKCBLPacket(false)) {
        // This text replaces the whole log line, so the prefix is not put before it.
        if (sendFailure)
            return log.Error("%s", sendFailure);
        return log.Error("%sUnable to send KCBL packet on infoNode.", prefix.c_str());
    }
    return true;
}

bool Player::SendRequest(
    RequestKind kind, char const* operation, ItemWriter const& write, char const* sendFailure, char const* linePrefix)
{
    RequestPoll& poll = Poll(kind);
    // Only one request of a kind may wait at a time. While it does, nothing is sent, and the
    // kind's table entry decides whether the caller is told true or false.
    if (poll.IsActive())
        return GetRequestKindInfo(kind).resultWhileWaiting;
    if (!SendItems(operation, write, sendFailure, linePrefix))
        return false;
    // Started only after the send succeeded; otherwise the poll would wait for an answer to a
    // request that never left.
    poll.Start();
    return true;
}

bool Player::AskAppServer(RequestKind kind, ParamIO const& tree)
{
    RequestPoll& poll = Poll(kind);
    if (poll.IsActive())
        return GetRequestKindInfo(kind).resultWhileWaiting;
    AppServerRequest* request = m_connection.GetAppServerRequest();
    if (!request || !request->Ask(tree, nullptr, false))
        return false;
    // As in SendRequest, a request that could not be placed leaves the poll stopped, so the caller
    // may try again at once.
    poll.Start();
    return true;
}

bool Player::SendXmlRequest(RequestKind kind, char const* operation, ParamIO const& tree)
{
    std::string text;
    tree.writeString(text);
    // The writer runs before SendRequest returns, so it may refer to the local text.
    return SendRequest(kind, operation, [&text](CKCBL& items) { return items.NewItem("XML", KSTRING, text, KEND); });
}

// ---- answers ----

bool Player::StillWaiting(RequestKind kind)
{
    RequestPoll& poll = Poll(kind);
    RequestKindInfo const& info = GetRequestKindInfo(kind);
    // Kinds the server pushes have no time limit. For the others a wait of exactly
    // m_requestWaitLimit still goes on; only a longer one is given up.
    if (info.serverPush || poll.Waited() <= m_requestWaitLimit)
        return true;
    // Stopped before the failure is posted, so that whoever reacts to the message can send this
    // kind again.
    poll.Stop();
    log.Warning("%s: No answer within %u ms; the request is given up", poll.Label().c_str(),
        static_cast<unsigned>(m_requestWaitLimit));
    if (info.failure) {
        // The login's failure message carries two arguments here; the other kinds post theirs
        // without any.
        if (kind == RequestKind::Login)
            Post(info.failure, { "-1", "" });
        else
            Post(info.failure);
    }
    return false;
}

void Player::PollInfoNode(
    RequestKind kind, char const* answerItem, ItemReader const& read, std::function<void()> const& untaken)
{
    // Checked before the connection, so the time limit also runs out while there is no connection
    // or node.
    if (!StillWaiting(kind))
        return;
    CCommNode* node = m_connection.GetInfoNode();
    // Refresh must come before Holds, which answers only for the packet that m_head last saw. A
    // packet without the wanted item stays on the node for the polls of other kinds.
    if (!m_connection.IsConnectedToUserprocess() || !node || !m_head.Refresh(node) || !m_head.Holds(answerItem))
        return;
    // Stopped before the reader runs: the reader may send the next request of this kind, and a
    // Stop after it would end that new wait.
    Poll(kind).Stop();
    std::unique_ptr<CKCBL> const answer = TakeHead(*node);
    // The wait is over even when no document could be had; `untaken` is then the caller's one
    // chance to react.
    if (answer)
        read(*answer);
    else if (untaken)
        untaken();
}

void Player::PollXml(RequestKind kind, char const* answerRoot, TreeReader const& read)
{
    if (!StillWaiting(kind))
        return;
    CCommNode* node = m_connection.GetInfoNode();
    // The root tag must match exactly, including case, unlike the item names in Holds. The test
    // for empty keeps a packet without an XML tree from matching an empty answerRoot.
    if (!m_connection.IsConnectedToUserprocess() || !node || !m_head.Refresh(node) || m_head.XmlRoot().empty()
        || m_head.XmlRoot() != answerRoot)
        return;
    Poll(kind).Stop();
    std::unique_ptr<CKCBL> const answer = TakeHead(*node);
    if (answer && answer->FindItem("XML")) {
        ParamIO tree(":");
        if (char const* text = answer->GetString(0))
            tree.readString(text);
        read(tree);
    }
}

// The head already read the packet: it is taken off the node unread and the
// head's document handed on, at its first item and searching round.
std::unique_ptr<CKCBL> Player::TakeHead(CCommNode& node)
{
    // Take also makes m_head forget the packet, so the next Refresh reads whatever stands behind
    // it as new.
    std::unique_ptr<CKCBL> answer = m_head.Take();
    char* data = nullptr;
    uint32_t length = 0;
    bool const taken = node.RecvPacket(data, length) != 0;
    // Deleting null does nothing, so a failed RecvPacket needs no test here.
    delete[] data;
    node.RecvFree();
    if (!taken || !answer)
        return nullptr;
    answer->RestartMode(1);
    answer->MainChunk();
    answer->FirstItem();
    return answer;
}

void Player::PollAppServer(RequestKind kind, char const* rootTag, TreeReader const& read)
{
    // The time limit is checked first here too, so a lost connection cannot keep a request waiting
    // for ever.
    if (!StillWaiting(kind) || !m_connection.IsConnectedToAppServer())
        return;
    AppServerRequest* request = m_connection.GetAppServerRequest();
    if (!request)
        return;
    RequestPoll& poll = Poll(kind);
    AppServerCommData answer;
    switch (request->AskTicker(rootTag, &answer, false)) {
    case AppServerRequest::ASK_RESULT_WORKING:
        // The poll stays active, and the next call asks again.
        return;
    case AppServerRequest::ASK_RESULT_ANSWER:
        break;
    default: {
        // The failed request has reset itself and will never answer.
        poll.Stop();
        Post("Disconnected");
        // The kind's own message follows only when its table entry names one.
        if (char const* failure = GetRequestKindInfo(kind).failure)
            Post(failure);
        return;
    }
    }
    poll.Stop();
    // A text that begins with NUL is empty, whatever size the framing counted.
    if (!answer.HasXML()) {
        log.Error("%s(): No XML in answer.", GetRequestKindInfo(kind).label);
        return;
    }
    ParamIO tree(":");
    // Built from the counted size, so the text does not depend on a terminator.
    tree.readString(std::string(answer.GetXML(), answer.GetXMLSize()));
    read(tree);
}

// ---- account data and game state ----

void Player::UpdateUserAttribute(std::string& field, std::string const& value)
{
    // An equal value returns early, so m_infoChanged is raised only by a real change. None of
    // these overloads lowers it, so a run of updates leaves it raised if even one value differed.
    if (field == value)
        return;
    field = value;
    m_infoChanged = true;
}

void Player::UpdateUserAttribute(int& field, int value)
{
    if (field == value)
        return;
    field = value;
    m_infoChanged = true;
}

void Player::UpdateUserAttribute(Sex& field, Sex value)
{
    if (field == value)
        return;
    field = value;
    m_infoChanged = true;
}

void Player::UpdateUserAttribute(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    m_infoChanged = true;
}

void Player::UpdateUserAttribute(TDate& field, TDate const& value)
{
    // Only day, month and year decide whether the date changed.
    if (field.day == value.day && field.month == value.month && field.year == value.year)
        return;
    field = value;
    m_infoChanged = true;
}

void Player::SetPlaying(bool playing)
{
    // A replay after a reconnect ends when play goes from on to off. Being told false while not
    // yet playing leaves it running, which is why the old m_playing is compared before it is
    // overwritten.
    if (m_reconnectReplaying && !playing && playing != m_playing)
        m_reconnectReplaying = false;
    m_playing = playing;
}

void Player::SetPlayingInstantGame(bool playing)
{
    m_playingInstantGame = playing;
    // The funds belong to one instant game, so they are reset when it ends and do not carry over
    // into the next.
    if (!playing)
        m_instantGameFunds = xmoney();
}

} // namespace common
