/*
 * Keeps the tournament records in step with the app server's tournament services and tells the
 * rest of the client about it by posted messages. A request method sends one document and starts a
 * repeating alarm; the alarm's callback polls until an answer or a failure comes, then stops it.
 * The parsed answer goes to the service's Take method, which reads the fields with a forward
 * cursor, in the order the service lists them, and updates the state. Answers handed in from
 * outside reach the same Take methods through Dispatch. The methods share the record map, the
 * server-down state and the quiet flag of the last list request.
 */
#include "common/business/tournament/tournamentbusiness.h"

#include "common/bridge/extmessages.h"
#include "common/business/appserverservices.h"
#include "common/business/gamelist/gamelist.h"
#include "common/business/gamestartupcomm/gameexecutermessages.h"
#include "common/business/tournament/answercursor.h"
#include "common/business/tournament/steadyseconds.h"
#include "common/business/tournament/tournamentviewmessages.h"
#include "common/business/tournament/tournamentwire.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/player/player.h"
#include "common/player/playermessages.h"
#include "common/tournament/tournamentbusinessmessages.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "wirelink/appserver/appservercommdata.h"
#include "wirelink/appserver/appserverrequest.h"
#include "xml/paramio/paramio.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <utility>

namespace common {

namespace {

    ox::log::Log const log("common.tournament");

    constexpr uint32_t kPollInterval = 100;

} // namespace

// The arguments keep the order of the vector, which is the index a receiver reads them by.
void PostTournamentMessage(char const* name, std::vector<std::string> const& arguments)
{
    msgcoord::Message message { std::string(name) };
    for (auto const& argument : arguments)
        message.AddArgument(argument);
    msgcoord::Coordinator::Instance().SendAsync(message);
}

void PostTournamentMessage(char const* name) { PostTournamentMessage(name, std::vector<std::string>()); }

// The number travels as decimal text: id 42 becomes the argument "42".
void PostTournamentMessage(char const* name, int64_t value) { PostTournamentMessage(name, { std::to_string(value) }); }

// Service "a" and field "b" give "a:b".
std::string ServiceKey(char const* service, char const* field) { return std::string(service) + ":" + field; }

TournamentBusiness& TournamentBusiness::Instance()
{
    // Built on the first call, after the connection, the player and the game list it refers to
    // have been obtained.
    static TournamentBusiness instance(Connection::Instance(), Player::Instance(), GameList::Instance());
    return instance;
}

// An empty clock is replaced by SteadySeconds. The connection, the player and the game list are
// kept by reference and must outlive this object. The alarms get their callbacks here but are not
// started.
TournamentBusiness::TournamentBusiness(Connection& connection, Player& player, GameList& games, Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(SteadySeconds()))
    , m_connection(connection)
    , m_player(player)
    , m_games(games)
{
    using T = TournamentBusiness;
    m_waitingForAvailableTournaments.SetNotify(
        this, &T::WaitingForAvailableTournaments, "Tournament::WaitingForAvailableTournaments");
    m_waitingForTournamentInfo.SetNotify(this, &T::WaitingForTournamentInfo, "Tournament::WaitingForTournamentInfo");
    m_waitingForPlayerNames.SetNotify(this, &T::WaitingForPlayerNames, "Tournament::WaitingForPlayerNames");
    m_waitingForTournamentResults.SetNotify(
        this, &T::WaitingForTournamentResults, "Tournament::WaitingForTournamentResults");
    m_waitingForRegistrationDone.SetNotify(
        this, &T::WaitingForRegistrationDone, "Tournament::WaitingForRegistrationDone");
    m_waitingForWithdrawDone.SetNotify(this, &T::WaitingForWithdrawDone, "Tournament::WaitingForWithdrawDone");
    m_waitingForRebuyDone.SetNotify(this, &T::WaitingForRebuyDone, "Tournament::WaitingForRebuyDone");
    m_waitingForTimeoutServerDown.SetNotify(
        this, &T::WaitingForTimeoutServerDown, "Tournament::WaitingForTimeoutServerDown");
    m_updateTournamentInfo.SetNotify(this, &T::UpdateTournamentInfo, "Tournament::UpdateTournamentInfo");
    m_updateRankings.SetNotify(this, &T::UpdateRankings, "Tournament::UpdateRankings");
    m_changeDisplay.SetNotify(this, &T::ChangeDisplay, "Tournament::ChangeDisplay");
    m_updateTournamentDetails.SetNotify(this, &T::UpdateTournamentDetails, "Tournament::UpdateTournamentDetails");
    m_waitingForQueuePos.SetNotify(this, &T::WaitingForQueuePos, "TournamentBusiness::WaitingForQueuePos");
    m_getQueuePos.SetNotify(this, &T::GetQueuePos, "TournamentBusiness::GetQueuePos");
    m_waitingForRollback.SetNotify(this, &T::WaitingForRollback, "TournamentBusiness::WaitingForRollback");

    // Local time stands in for the server's until a server time arrives. Both members get the same
    // value, so GetServerTime then simply follows the local clock.
    m_serverTime = Now();
    m_serverTimeTakenAt = m_serverTime;

    // Subscribing comes after the alarms and the server time are set up, so that a handler finds
    // both ready.
    m_subscription = std::make_unique<msgcoord::SubscriptionHookup<TournamentBusiness>>(this);
    auto& s = *m_subscription;
    s.Subscribe<&T::OnTournamentRegistrationDone>(messages::kPlayerTournamentRegistrationDone);
    s.Subscribe<&T::OnTournamentRegistrationFailed>(messages::kPlayerTournamentRegistrationFailed);
    s.Subscribe<&T::OnTournamentRegistrationLocked>(messages::kPlayerTournamentRegistrationLocked);
    s.Subscribe<&T::OnTournamentRegistrationTooMany>(messages::kPlayerTournamentRegistrationTooManyRegistrations);
    s.Subscribe<&T::OnTournamentWithdrawDone>(messages::kPlayerTournamentWithdrawDone);
    s.Subscribe<&T::OnTournamentWithdrawFailed>(messages::kPlayerTournamentWithdrawFailed);
    s.Subscribe<&T::OnTournamentRebuyDone>(messages::kPlayerTournamentRebuyDone);
    s.Subscribe<&T::OnTournamentRebuyFailed>(messages::kPlayerTournamentRebuyFailed);
    s.Subscribe<&T::OnTournamentRebuyLocked>(messages::kPlayerTournamentRebuyLocked);
    s.Subscribe<&T::OnTournamentGameStart>(messages::kGameExecuterNewGame);
    s.Subscribe<&T::OnTournamentGameStarted>(messages::kGameExecuterGameStarted);
    s.Subscribe<&T::OnTournamentGameExit>(messages::kGameExecuterGameExited);
    s.Subscribe<&T::OnTournamentGameExit>(messages::kGameExecuterJoinGame);
    s.Subscribe<&T::OnTournamentReconnectGameStart>(messages::kGameExecuterStartReconnectGame);
    s.Subscribe<&T::OnTournamentGameStartFailed>(messages::kGameExecuterGameLoadFailed);
    s.Subscribe<&T::OnTournamentGameStopped>(messages::kGameExecuterGameStopped);
    s.Subscribe<&T::OnTournamentConfirmExit>(messages::kGameExecuterConfirmExit);
    s.Subscribe<&T::OnGameLoadFailed>(messages::kGameExecuterGameLoadFailedMsgClosed);
    s.Subscribe<&T::OnTournamentInfoMinimize>(messages::kTournamentInfoMinimize);
    s.Subscribe<&T::OnTournamentInfoMaximize>(messages::kTournamentInfoMaximize);
    s.Subscribe<&T::OnTournamentUpdatePlayer>(messages::kTournamentBusinessUpdatePlayer);
    s.Subscribe<&T::OnTournamentInfoSuccess>(messages::kTournamentBusinessTournamentInfoSuccess);
    s.Subscribe<&T::OnTournamentEnded>(messages::kTournamentBusinessTournamentEnded);
    s.Subscribe<&T::OnTournamentRebuyDialog>(messages::kTournamentBusinessTournamentNoRoundsLeft);
    s.Subscribe<&T::OnTournamentRebuyDialog>(messages::kTournamentBusinessTournamentOutOfMoney);
    s.Subscribe<&T::OnTournamentCancelledDialog>(messages::kTournamentBusinessTournamentCancelled);
    s.Subscribe<&T::OnTournamentRequestFailedDialogClose>(messages::kTournamentViewRequestFailedDialogClosed);
    s.Subscribe<&T::OnTournamentEndDialogClose>(messages::kTournamentViewEndDialogClosed);
    s.Subscribe<&T::OnTournamentRebuyCancelled>(messages::kTournamentViewRebuyDialogCancelled);
    s.Subscribe<&T::OnTournamentCancelledDialogClose>(messages::kTournamentViewCancelledDialogClosed);
    s.Subscribe<&T::OnTournamentServerDownDialogClosed>(messages::kTournamentViewServerDownDialogClosed);
    s.Subscribe<&T::OnTournamentLobbyShow>("TournamentLobby.Show");
    s.Subscribe<&T::OnServerClockServerTime>(messages::kServerClockServerTime);
    s.Subscribe<&T::OnDisableMenuPopup>(messages::kCasinoMenuDisableMenuPopup);
    s.Subscribe<&T::OnEnableMenuPopup>(messages::kCasinoMenuEnableMenuPopup);
    // The business hears its own success message: this is how a details request that waits for the
    // list gets sent, in OnAvailableTournaments.
    s.Subscribe<&T::OnAvailableTournaments>(messages::kTournamentBusinessAvailableTournamentsSuccess);
    s.Subscribe<&T::OnGameConfigStatusUpdated>("GameConfig.StatusUpdated");

    // The bridge to other processes never forwards the panel's messages.
    PostTournamentMessage(messages::kExtMessagesAddIgnore,
        { messages::kTournamentInfoCtrlSetText, messages::kTournamentInfoCtrlSetTextColor,
            messages::kTournamentInfoCtrlHide, messages::kTournamentInfoCtrlShow, messages::kTournamentInfoCtrlSize,
            messages::kTournamentInfoCtrlMove, messages::kTournamentInfoSetSize });
}

// The subscriptions go first, while the other members still exist, so that no handler runs on a
// partly destroyed object.
TournamentBusiness::~TournamentBusiness() { m_subscription.reset(); }

bool TournamentBusiness::Init()
{
    // OnServerClockServerTime takes the server time when it is posted; nothing here waits for it.
    PostTournamentMessage(messages::kServerClockRequest);
    return true;
}

// Hands out a copy, which stays usable when a later list answer erases the record. For an unknown
// id `info` is left untouched.
bool TournamentBusiness::GetTournament(int32_t tournamentId, TournamentInfo& info) const
{
    auto const found = m_tournaments.find(tournamentId);
    if (found == m_tournaments.end())
        return false;
    info = found->second;
    return true;
}

// ReadListAnswer marks a stored tournament when a list brings another status for it;
// TakeTournamentInfo removes the mark when details for it arrive.
bool TournamentBusiness::IsTournamentChanged(int32_t tournamentId) const
{
    return m_changedTournaments.count(tournamentId) != 0;
}

int64_t TournamentBusiness::GetServerTime()
{
    int64_t const now = Now();
    // A server time of zero or less is not counted from; the count restarts from the local clock.
    if (m_serverTime <= 0) {
        log.Info("TournamentBusiness::GetServerTime : time value is less or equals zero!");
        m_serverTime = now;
        m_serverTimeTakenAt = now;
    }
    // The server time moves on with the local clock: 1000 taken at local 400 reads as 1030 at
    // local 430.
    return m_serverTime + (now - m_serverTimeTakenAt);
}

void TournamentBusiness::OnServerClockServerTime(Arguments const& arguments)
{
    // Without an argument both values stay, and the time runs on from the last one taken.
    if (arguments.empty())
        return;
    int64_t value = m_serverTime;
    if (msgcoord::Message::GetArgument(value, arguments, 0))
        m_serverTime = value;
    m_serverTimeTakenAt = Now();
}

// ---- request cycle ----

bool TournamentBusiness::Send(ServiceRequest const& request, timer::RepeatableTimer& alarm, char const* refusal)
{
    AppServerRequest* const connection = m_connection.GetAppServerRequest();
    // A missing request object and a refused document end alike: the text is logged and the alarm
    // stays off, so nothing polls for a request that was not sent.
    if (!connection || !connection->Ask(request.Document(), nullptr, false)) {
        log.Info("%s", refusal);
        return false;
    }
    // The running alarm is also the mark of a request under way: the request methods check it
    // before sending again, and IsWaitingForAnswer looks at it too.
    alarm.Start(kPollInterval, -1);
    return true;
}

// Runs on each tick of a request's alarm and ends in one of three ways: the alarm is left running,
// `failed` is called, or `take` gets the answer.
void TournamentBusiness::Poll(char const* service, timer::RepeatableTimer& alarm, Take take, TransportFailure failed)
{
    // While the app server is not connected the alarm keeps running and no failure is reported;
    // polling goes on once the connection is back.
    if (!m_connection.IsConnectedToAppServer())
        return;
    AppServerRequest* const connection = m_connection.GetAppServerRequest();
    AppServerCommData data;
    AppServerRequest::E_ASK_RESULT const result
        = connection ? connection->AskTicker(service, &data, false) : AppServerRequest::ASK_RESULT_FAILED;
    if (result == AppServerRequest::ASK_RESULT_WORKING)
        return;
    // Stopped before a handler runs, so that the handler can send the same request again; with the
    // alarm still active the request method would return without sending.
    alarm.Stop();
    // Whatever is neither "working" nor an answer counts as a transport failure, a missing request
    // object included.
    if (result != AppServerRequest::ASK_RESULT_ANSWER) {
        (this->*failed)();
        return;
    }
    // No text gives size 0 and so an answer without XML. Text that does not parse still counts as
    // XML but has a null root, so its fields are missing.
    size_t const size = data.GetXML() ? data.GetXMLSize() : 0;
    // The document is destroyed when this method returns; a Take method must copy what it wants to
    // keep.
    std::unique_ptr<ox::xml::XmlNode> const document = ParseAnswer(data.GetXML(), size);
    (this->*take)(ServiceAnswer { size != 0, document.get() });
}

// Covers the alarms that wait for an answer, not those that trigger updates, such as
// m_updateRankings or m_getQueuePos. A new request alarm must be added to this list to be counted.
bool TournamentBusiness::IsWaitingForAnswer() const
{
    for (timer::RepeatableTimer const* alarm :
        { &m_waitingForAvailableTournaments, &m_waitingForTournamentInfo, &m_waitingForPlayerNames,
            &m_waitingForTournamentResults, &m_waitingForRegistrationDone, &m_waitingForWithdrawDone,
            &m_waitingForRebuyDone, &m_waitingForTimeoutServerDown, &m_waitingForQueuePos, &m_waitingForRollback })
        if (alarm->IsActive())
            return true;
    return false;
}

// Reports the failure at once and also keeps it in m_serverDown, so that
// CheckTournamentServerDown() can report it again later.
void TournamentBusiness::TransportFailed()
{
    m_serverDown = true;
    PostServerDown();
}

// After a quiet refresh m_serverDown stays as it was too, so a later CheckTournamentServerDown()
// does not bring the failure up.
void TournamentBusiness::ListTransportFailed()
{
    // A quiet refresh fails silently.
    if (!m_quietListRefresh)
        TransportFailed();
}

// Sets the flag without a message; the next CheckTournamentServerDown() posts it.
void TournamentBusiness::GraceTransportFailed() { m_serverDown = true; }

void TournamentBusiness::QueueTransportFailed()
{
    TransportFailed();
    // The repeating queue query ends with the failure, or it would go on asking a server that does
    // not answer.
    m_getQueuePos.Stop();
}

void TournamentBusiness::PostServerDown() { PostTournamentMessage(messages::kTournamentBusinessTournamentServerDown); }

// True when the answer carries the server-down element; the caller must then leave the fields
// alone, whether or not a message was posted.
bool TournamentBusiness::CheckTournamentServerDown(ServiceAnswer const& answer, char const* service)
{
    // The element may stand anywhere among the fields.
    if (!AnswerCursor(answer.root, service).Has(appserver::kTournamentServerDownElement)) {
        // An answer without the element ends the grace period: the next server-down answer starts
        // counting afresh.
        m_firstServerDownTime = 0;
        m_serverDown = false;
        return false;
    }
    // Outside a tournament game the state is reported at once. During a game, or while the last
    // list request was a quiet one, the grace period below applies and nothing is posted from
    // here.
    if (!m_inTournamentGame && !m_quietListRefresh) {
        PostServerDown();
        return true;
    }
    int64_t const now = Now();
    if (m_firstServerDownTime == 0)
        m_firstServerDownTime = now;
    // With a grace of 60 and the first such answer at 1000, an answer at 1060 still leaves the
    // flag alone; one at 1061 sets it. Answers within the grace period do not move the starting
    // point.
    if (now > m_firstServerDownTime + m_serverDownGrace)
        m_serverDown = true;
    return true;
}

// Reports a state found earlier, without looking at an answer. The flag is not cleared here, so
// further calls post again until an answer without the server-down element resets it.
bool TournamentBusiness::CheckTournamentServerDown()
{
    if (!m_serverDown)
        return false;
    PostServerDown();
    return true;
}

// Sorts an answer before its fields are read. With NoXml the failure has been posted; with
// ServerDown the server-down check has already done its part, which may be silence during the
// grace period. In both cases the caller just returns. An answer without XML does not touch the
// server-down state.
TournamentBusiness::AnswerUse TournamentBusiness::Examine(
    ServiceAnswer const& answer, char const* service, char const* step, char const* failure)
{
    if (!answer.hasXml) {
        log.Error("%s(): No XML in answer.", step);
        PostTournamentMessage(failure);
        return AnswerUse::NoXml;
    }
    return CheckTournamentServerDown(answer, service) ? AnswerUse::ServerDown : AnswerUse::Fields;
}

// The failure goes out without an id, as none is known. A field that is present but holds no
// number counts as read and leaves `id` at the caller's value.
bool TournamentBusiness::ReadTournamentId(AnswerCursor& cursor, char const* step, char const* failure, int32_t& id)
{
    if (cursor.Read("tournament_id", id))
        return true;
    log.Error("%s(): Failed to retrieve tournament id.", step);
    PostTournamentMessage(failure);
    return false;
}

// The id is read only after Examine has found fields to read. On false any message has already
// been posted, so the caller returns without reporting again. On true the cursor stands on the id,
// ready for the fields after it.
bool TournamentBusiness::ReadTournamentAnswer(
    ServiceAnswer const& answer, AnswerSteps const& steps, AnswerCursor& cursor, int32_t& id)
{
    return Examine(answer, steps.service, steps.step, steps.failure) == AnswerUse::Fields
        && ReadTournamentId(cursor, steps.step, steps.failure, id);
}

// The pointer leads into m_tournaments and holds until the record is erased, as a list answer
// without that tournament does. When there is none, the failure carries the id, unlike that of
// ReadTournamentId.
TournamentInfo* TournamentBusiness::StoredOrFail(int32_t id, char const* step, char const* failure)
{
    auto const stored = m_tournaments.find(id);
    if (stored != m_tournaments.end())
        return &stored->second;
    log.Error("%s(): Tournament not found.", step);
    PostTournamentMessage(failure, id);
    return nullptr;
}

// Takes an answer as text, bypassing the poll, and builds the same pair of values as Poll does: an
// empty text counts as an answer without XML.
void TournamentBusiness::TakeAnswer(std::string const& service, std::string const& xml)
{
    std::unique_ptr<ox::xml::XmlNode> const document = ParseAnswer(xml.data(), xml.size());
    Dispatch(service, ServiceAnswer { !xml.empty(), document.get() });
}

// The tree stays the caller's. It counts as XML even when `root` is null, so a null root fails at
// the first required field and not with "No XML in answer".
void TournamentBusiness::TakeAnswerTree(std::string const& service, ox::xml::XmlNode const* root)
{
    Dispatch(service, ServiceAnswer { true, root });
}

// Finds the Take method by the exact service name; an answer of a service not in the table is
// dropped silently. A new service needs a row here as well as its own alarm.
void TournamentBusiness::Dispatch(std::string const& service, ServiceAnswer const& answer)
{
    static std::pair<char const*, Take> const kServices[] = {
        { appserver::kTournamentGetAvailableTournaments, &TournamentBusiness::TakeAvailableTournaments },
        { appserver::kTournamentGetTournamentInfo, &TournamentBusiness::TakeTournamentInfo },
        { appserver::kTournamentServerDownTimeout, &TournamentBusiness::TakeTimeoutServerDown },
        { appserver::kTournamentGetQueuePos, &TournamentBusiness::TakeQueuePos },
        { appserver::kTournamentCompleteRegistration, &TournamentBusiness::TakeRegistrationDone },
        { appserver::kTournamentCompleteWithdraw, &TournamentBusiness::TakeWithdrawDone },
        { appserver::kTournamentCompleteRebuy, &TournamentBusiness::TakeRebuyDone },
        { appserver::kTournamentRollback, &TournamentBusiness::TakeRollback },
        { appserver::kTournamentGetTournamentResult, &TournamentBusiness::TakeTournamentResults },
        { appserver::kTournamentGetPlayerNames, &TournamentBusiness::TakePlayerNames },
    };
    for (auto const& [name, take] : kServices) {
        if (service == name) {
            (this->*take)(answer);
            return;
        }
    }
}

// ---- list ----

bool TournamentBusiness::RequestAvailableTournaments(bool quiet)
{
    // A request under way counts as success. The `quiet` of this call is then dropped, and the
    // setting of the request already sent stays in force.
    if (m_waitingForAvailableTournaments.IsActive())
        return true;
    // Set before sending, because it is read when the answer or the failure arrives, by
    // CheckTournamentServerDown and ListTransportFailed.
    m_quietListRefresh = quiet;
    ServiceRequest request(appserver::kTournamentGetAvailableTournaments);
    request.Add("cust_id", m_player.GetId()).Add("product_id", m_player.GetProductId());
    if (!Send(request, m_waitingForAvailableTournaments, "Requesting available tournaments"))
        return false;
    // Asks for the game configuration along with the list until OnGameConfigStatusUpdated has
    // taken one.
    if (!m_gameConfigurationKnown)
        PostTournamentMessage("GameConfig.RefreshStatus");
    return true;
}

void TournamentBusiness::WaitingForAvailableTournaments()
{
    Poll(appserver::kTournamentGetAvailableTournaments, m_waitingForAvailableTournaments,
        &TournamentBusiness::TakeAvailableTournaments, &TournamentBusiness::ListTransportFailed);
}

void TournamentBusiness::TakeAvailableTournaments(ServiceAnswer const& answer)
{
    if (Examine(answer, appserver::kTournamentGetAvailableTournaments, "WaitingForAvailableTournaments",
            messages::kTournamentBusinessAvailableTournamentsFailed)
        != AnswerUse::Fields)
        return;
    // Only a warning: the list is still read, and IsGameAvailable lets any game pass as long as
    // the configuration is unknown.
    if (!m_gameConfigurationKnown)
        log.Warning("Could not receive the list of available games");
    // On false nothing has been stored, so the earlier list remains in place behind the failure
    // message.
    if (!ReadListAnswer(answer)) {
        PostTournamentMessage(messages::kTournamentBusinessAvailableTournamentsFailed);
        return;
    }
    PostTournamentMessage(messages::kTournamentBusinessAvailableTournamentsSuccess);
}

// Replaces the prizes of `info`. On false they may be half filled, so callers pass a record that
// is not yet stored. An unreadable amount does not stop the loop; the cursor remembers it, and the
// caller asks HadBadMoney afterwards.
bool TournamentBusiness::ReadPrizes(AnswerCursor& cursor, TournamentInfo& info)
{
    int64_t prizeCount = 0;
    cursor.Read("prizecount", prizeCount);
    // Without "prizecount" the count stays 0, which leaves an empty prize list and is no failure.
    if (prizeCount < 0 || prizeCount > kMaxRecords)
        return false;
    info.m_prizes.clear();
    for (int64_t i = 0; i < prizeCount; ++i) {
        TournamentInfo::Prize prize;
        // The start position is the one field a prize must have: a count of 3 with two start
        // positions fails on the third round.
        if (!cursor.Read("startpos", prize.m_startPosition))
            return false;
        cursor.Read("endpos", prize.m_endPosition);
        cursor.ReadMoney("prize_local", prize.m_prizeLocal);
        cursor.ReadMoney("prize_euro", prize.m_prizeEuro);
        cursor.ReadMoney("prize_share", prize.m_prizeShare);
        info.m_prizes.push_back(prize);
    }
    return true;
}

// Keep the reads in this order: the cursor only moves forward, so a field read too early carries
// it past those in between, which then count as missing. "registeredplayers" is left to the
// callers, because the list has it before this block and the details have it after.
void TournamentBusiness::ReadEntryTerms(AnswerCursor& cursor, TournamentInfo& info)
{
    cursor.Read("minplayers", info.m_minimumPlayers);
    cursor.Read("maxplayers", info.m_maximumPlayers);
    cursor.ReadMoney("buyin_local", info.m_buyInLocal);
    cursor.ReadMoney("fee_local", info.m_feeLocal);
    cursor.ReadMoney("buyin_euro", info.m_buyInEuro);
    cursor.ReadMoney("fee_euro", info.m_feeEuro);
    cursor.Read("maxrebuy", info.m_maximumRebuys);
    cursor.ReadMoney("rebuy_buyin_local", info.m_rebuyBuyInLocal);
    cursor.ReadMoney("rebuy_fee_local", info.m_rebuyFeeLocal);
    cursor.ReadMoney("rebuy_buyin_euro", info.m_rebuyBuyInEuro);
    cursor.ReadMoney("rebuy_fee_euro", info.m_rebuyFeeEuro);
    cursor.Read("rebuy_rounds", info.m_rebuyRounds);
    cursor.ReadMoney("rebuy_chips", info.m_rebuyChips);
    cursor.Read("settings", info.m_settings);
}

// Works in two passes. The first reads the records into a local vector and may fail; the second
// cannot fail and merges them into m_tournaments, updating known tournaments, adding new ones and
// erasing those the answer no longer lists.
bool TournamentBusiness::ReadListAnswer(ServiceAnswer const& answer)
{
    // Records are read one by one and the vector grows only with records
    // actually present: a count beyond them fails at the first missing record.
    AnswerCursor cursor(answer.root, appserver::kTournamentGetAvailableTournaments);
    int64_t count = 0;
    cursor.Read("count", count);
    // The bound is checked before the loop, so a negative or huge count is refused without reading
    // a record.
    if (count < 0 || count > kMaxRecords) {
        log.Error("WaitingForAvailableTournaments(): count %lld refused.", static_cast<long long>(count));
        return false;
    }

    // Every record is read before anything is stored: a broken record leaves
    // the list as it was.
    std::vector<TournamentInfo> records;
    for (int64_t i = 0; i < count; ++i) {
        TournamentInfo info;
        int32_t id = 0;
        if (!cursor.Read("tournament_id", id)) {
            log.Error("WaitingForAvailableTournaments(): %lld of %lld tournaments present.", static_cast<long long>(i),
                static_cast<long long>(count));
            return false;
        }
        // The map is keyed by the signed id; the cast back in the second pass restores it, as -1
        // becomes 4294967295 and then -1 again.
        info.m_tournamentId = static_cast<uint32_t>(id);
        cursor.Read("tournament_name", info.m_name);
        cursor.Read("game_short_name", info.m_gameShortName);
        cursor.Read("reg_start", info.m_registrationStart);
        cursor.Read("reg_end", info.m_registrationEnd);
        cursor.Read("tournament_start", info.m_start);
        cursor.Read("tournament_end", info.m_end);
        // The cursor has no overload for the state type, so the value goes through an int32_t.
        // Starting from the record's own value keeps that value when the field is missing.
        int32_t status = info.m_status;
        cursor.Read("tournament_status", status);
        info.m_status = static_cast<TournamentState>(status);
        cursor.Read("visible_only_for_qualified", info.m_visibleOnlyForQualified);
        cursor.Read("has_qualifying_tournament", info.m_hasQualifyingTournament);
        // The PINs are looked for only when the flag announces them. The cursor does not stop at
        // the end of a record, so searching for an absent field could carry it into a later
        // tournament.
        if (info.m_hasQualifyingTournament) {
            std::string pins;
            cursor.Read("players_PINs", pins);
            info.m_qualifiedPlayerNumbers = ParsePlayerPins(pins);
        }
        cursor.Read("is_qualifying_for", info.m_isQualifyingFor);
        cursor.Read("feature_flag", info.m_featureFlag);
        cursor.Read("player_status", info.m_playerStatus);
        cursor.Read("player_id", info.m_playerId);
        cursor.ReadMoney("startchips", info.m_startChips);
        cursor.Read("minrounds", info.m_minimumRounds);
        cursor.Read("maxrounds", info.m_maximumRounds);
        cursor.Read("registeredplayers", info.m_registeredPlayers);
        ReadEntryTerms(cursor, info);
        cursor.ReadMoney("totalprizes_euro", info.m_totalPrizesEuro);
        cursor.ReadMoney("totalprizes_local", info.m_totalPrizesLocal);
        cursor.Read("prizetype", info.m_prizeType);
        if (!ReadPrizes(cursor, info))
            return false;
        int32_t cancelled = info.m_cancelledInfo;
        cursor.Read("cancelled_info", cancelled);
        info.SetUpdatedAfterCancel(cancelled);
        // One check covers the amounts of the entry terms and the prizes too, because the flag
        // stays set once an amount was unreadable. A missing amount does not set it and leaves the
        // default.
        if (cursor.HadBadMoney()) {
            log.Error("WaitingForAvailableTournaments(): unreadable amount in tournament %d.", id);
            return false;
        }
        records.push_back(std::move(info));
    }

    // Starts with the stored ids and loses each one the answer names; what remains is erased. With
    // 1, 2 and 3 stored and 2, 3 and 4 received, 1 goes, and 4 is added if its game is available.
    std::set<int32_t> oldIds;
    for (auto const& [id, info] : m_tournaments)
        oldIds.insert(id);
    bool const backOffice = ConfigMainXrs::Instance().IsPLXClient();
    for (auto& record : records) {
        auto const id = static_cast<int32_t>(record.m_tournamentId);
        auto const stored = m_tournaments.find(id);
        if (stored != m_tournaments.end()) {
            TournamentInfo& info = stored->second;
            // Taken before UpdateTournament runs, since both comparisons below need the status as
            // it was before this list.
            TournamentState const before = info.m_status;
            if (before != record.m_status)
                m_changedTournaments.insert(id);
            info.UpdateTournament(record);
            // For this kind of client the player status is copied when the tournament enters
            // status 3 or 4: a change from 2 to 3 or from 3 to 4 copies it, while a list that
            // repeats 3 does not.
            if (backOffice && ((record.m_status == 3 && before != 3) || (record.m_status == 4 && before != 4)))
                info.m_playerStatus = record.m_playerStatus;
        } else if (IsGameAvailable(record.m_gameShortName)) {
            // Availability is asked for new tournaments only; one already stored is updated above
            // without the question. `id` was read before the record is moved from.
            m_tournaments.emplace(id, std::move(record));
        }
        oldIds.erase(id);
    }
    for (int32_t id : oldIds)
        m_tournaments.erase(id);
    return true;
}

// Until the configuration is known every game passes, so the list is not held up by it. Afterwards
// the comparison is exact against upper-case names, so the short name must be upper case to match.
bool TournamentBusiness::IsGameAvailable(std::string const& gameShortName) const
{
    if (!m_gameConfigurationKnown)
        return true;
    return std::find(m_availableGames.begin(), m_availableGames.end(), gameShortName) != m_availableGames.end();
}

void TournamentBusiness::OnAvailableTournaments(Arguments const& /*arguments*/)
{
    if (!m_detailsAfterList)
        return;
    RequestTournamentInfo(m_currentTournament);
    // The waiting request goes out once: the flag is cleared whatever the request returned, and
    // later list refreshes do not send it again.
    m_detailsAfterList = false;
}

// The message holds a count followed by three values per game, of which the first is the id and
// the second the flag; the third is not read. Once one such message has been taken, later ones are
// ignored.
void TournamentBusiness::OnGameConfigStatusUpdated(Arguments const& arguments)
{
    if (arguments.empty() || m_gameConfigurationKnown)
        return;
    std::vector<std::string> const values(arguments.begin(), arguments.end());
    int32_t games = 0;
    // A count that is unreadable or not positive leaves the configuration unknown, so a later
    // message can still supply it.
    if (!msgcoord::Message::GetArgument(games, arguments, 0) || games <= 0)
        return;
    std::set<int32_t> disabled;
    for (size_t i = 0; i < static_cast<size_t>(games); ++i) {
        // For the second game, i = 1, the id stands at 4 and the flag at 5.
        size_t const idAt = 1 + 3 * i;
        size_t const flagAt = 2 + 3 * i;
        // A count larger than the arguments present ends the loop at the first missing flag; the
        // games read so far still count.
        if (flagAt >= values.size())
            break;
        // Only the exact text "0" disables a game.
        if (values[flagAt] == "0") {
            int32_t id = 0;
            if (msgcoord::Message::GetArgument(id, arguments, static_cast<int>(idAt)))
                disabled.insert(id);
        }
    }
    // Games are ruled out, not in: a module the message does not mention stays available.
    for (GamestxtCFVModule const* module : m_games.GetGamesList()) {
        if (!module || disabled.count(module->GetGameid()) != 0)
            continue;
        std::string name = module->GetModName();
        // Upper case is what IsGameAvailable compares with. The lambda takes an unsigned char
        // because toupper is undefined for negative values, which a plain char may hold.
        std::transform(
            name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        m_availableGames.push_back(name);
    }
    // Set last, when the list of games is complete, because from here on IsGameAvailable filters
    // by it.
    m_gameConfigurationKnown = true;
}

// ---- details ----

bool TournamentBusiness::RequestTournamentInfo(int32_t tournamentId)
{
    // A request under way counts as success even when it asks for another tournament; this id is
    // then not sent.
    if (m_waitingForTournamentInfo.IsActive())
        return true;
    ServiceRequest request(appserver::kTournamentGetTournamentInfo);
    request.Add("tournament_id", tournamentId).Add("cust_id", m_player.GetId());
    return Send(request, m_waitingForTournamentInfo, "Requesting tournament information");
}

// Asks for whichever tournament is current when the alarm fires, not when it was started.
void TournamentBusiness::UpdateTournamentDetails() { RequestTournamentInfo(m_currentTournament); }

void TournamentBusiness::WaitingForTournamentInfo()
{
    Poll(appserver::kTournamentGetTournamentInfo, m_waitingForTournamentInfo, &TournamentBusiness::TakeTournamentInfo);
}

void TournamentBusiness::TakeTournamentInfo(ServiceAnswer const& answer)
{
    AnswerSteps const steps { appserver::kTournamentGetTournamentInfo, "WaitingForTournamentInfo",
        messages::kTournamentBusinessTournamentInfoFailed };
    // May be built before the answer is examined: a null root just gives a cursor without fields.
    AnswerCursor cursor(answer.root, steps.service);
    int32_t id = 0;
    if (!ReadTournamentAnswer(answer, steps, cursor, id))
        return;
    // The details settle the mark left by a list with a changed status. It goes even if the
    // tournament is not stored or its details are refused below.
    m_changedTournaments.erase(id);
    TournamentInfo* const stored = StoredOrFail(id, steps.step, steps.failure);
    if (!stored)
        return;
    // Read into a copy: an unreadable amount leaves the stored record as it was.
    TournamentInfo info = *stored;
    int32_t status = 0;
    cursor.Read("tournament_status", status);
    cursor.Read("visible_only_for_qualified", info.m_visibleOnlyForQualified);
    cursor.Read("has_qualifying_tournament", info.m_hasQualifyingTournament);
    if (info.m_hasQualifyingTournament) {
        std::string pins;
        // The stored PINs are replaced only when the field is present; otherwise the copy keeps
        // them.
        if (cursor.Read("players_PINs", pins))
            info.m_qualifiedPlayerNumbers = ParsePlayerPins(pins);
    }
    cursor.Read("is_qualifying_for", info.m_isQualifyingFor);
    cursor.Read("feature_flag", info.m_featureFlag);
    // Kept from before this answer, because the rule for the rounds played below depends on the
    // earlier status.
    TournamentState const storedStatus = info.m_status;
    info.m_status = static_cast<TournamentState>(status);
    // Cleared first, so that an answer without a description does not leave the old text standing.
    info.m_keptText.clear();
    cursor.Read("description", info.m_keptText);
    cursor.Read("player_status", info.m_playerStatus);
    cursor.Read("player_id", info.m_playerId);
    cursor.Read("rebuycount", info.m_keptValue);
    cursor.ReadMoney("chip_stack", info.m_ownChips);
    int32_t roundsPlayed = 0;
    // The count normally only grows: with 5 stored, 7 is taken and 4 is ignored, unless the stored
    // status was 4, which accepts any number. During a game round it is left alone, but the field
    // is still read.
    if (cursor.Read("roundsplayed", roundsPlayed) && !m_player.IsInGameRound()
        && (roundsPlayed > info.m_ownRoundsPlayed || storedStatus == 4))
        info.m_ownRoundsPlayed = roundsPlayed;
    int32_t roundsLeft = 0;
    // The rounds left only go down here: with 10 stored an answer of 8 is taken, and a following 9
    // leaves 8.
    if (cursor.Read("roundsleft", roundsLeft) && roundsLeft < info.m_keptValue2)
        info.m_keptValue2 = roundsLeft;
    cursor.ReadMoney("startchips", info.m_startChips);
    cursor.Read("minrounds", info.m_minimumRounds);
    cursor.Read("maxrounds", info.m_maximumRounds);
    ReadEntryTerms(cursor, info);
    cursor.Read("registeredplayers", info.m_registeredPlayers);
    cursor.Read("prizetype", info.m_prizeType);
    cursor.ReadMoney("totalprizes_euro", info.m_totalPrizesEuro);
    cursor.ReadMoney("totalprizes_local", info.m_totalPrizesLocal);
    // Held until the end, so that a broken prize list and an unreadable amount share one failure
    // message.
    bool const prizesRead = ReadPrizes(cursor, info);
    int32_t cancelled = 0;
    cursor.Read("cancelled_info", cancelled);
    info.SetUpdatedAfterCancel(cancelled);
    if (!prizesRead || cursor.HadBadMoney()) {
        log.Error("WaitingForTournamentInfo(): unreadable details of tournament %d.", id);
        // The id is known by now and goes with the failure.
        PostTournamentMessage(steps.failure, id);
        return;
    }
    *stored = std::move(info);
    // Posted after the record is stored, so that a receiver calling GetTournament gets the new
    // details.
    PostTournamentMessage(messages::kTournamentBusinessTournamentInfoSuccess, id);
}

// ---- server-down grace ----

bool TournamentBusiness::RequestTimeoutServerDown()
{
    // Unlike the list and details requests, this one returns false while an earlier request is
    // still waiting.
    if (m_waitingForTimeoutServerDown.IsActive())
        return false;
    ServiceRequest request(appserver::kTournamentServerDownTimeout);
    request.Add("timeout", 0);
    return Send(request, m_waitingForTimeoutServerDown, "Requesting timeout server down");
}

void TournamentBusiness::WaitingForTimeoutServerDown()
{
    // This service has no serverdown check and posts nothing on failure.
    Poll(appserver::kTournamentServerDownTimeout, m_waitingForTimeoutServerDown,
        &TournamentBusiness::TakeTimeoutServerDown, &TournamentBusiness::GraceTransportFailed);
}

void TournamentBusiness::TakeTimeoutServerDown(ServiceAnswer const& answer)
{
    // Checks for XML itself and does not go through Examine, which would post a failure and run
    // the server-down check.
    if (!answer.hasXml) {
        log.Error("WaitingForTimeoutServerDown(): No XML in answer.");
        return;
    }
    AnswerCursor cursor(answer.root, appserver::kTournamentServerDownTimeout);
    // Starting from the current grace keeps it when the field is present but holds no number.
    int32_t timeout = m_serverDownGrace;
    if (!cursor.Read("timeout", timeout)) {
        log.Error("WaitingForTimeoutServerDown(): Failed to retrieve timeout.");
        return;
    }
    // CheckTournamentServerDown adds this to a clock reading, so it counts in the clock's unit,
    // which is seconds for SteadySeconds.
    m_serverDownGrace = timeout;
}

} // namespace common
