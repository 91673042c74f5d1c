#pragma once

#include "common/tournament/tournamentinfo.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "timer/alarm/repeatabletimer.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ox::xml {
class XmlNode;
}

namespace common {

class AnswerCursor;
struct ServiceAnswer;
class ServiceRequest;
class Connection;
class GameList;
class Player;

// The lobby's tournament service: the tournaments the player may see, their
// details, results and player names from the "DEDEVOTournament" services,
// the player's registrations, withdrawals and rebuys, and the tournament
// game with its info panel and dialogs. No window and no thread: requests
// advance in alarm callbacks of the main loop's timer tick, everything else
// is exchanged as coordinator messages. Answers are outside input: counts
// are checked against the records present before anything is sized by
// them, and amounts go through the checked money parser.
class TournamentBusiness {
public:
    using Tournaments = std::map<int32_t, TournamentInfo>;
    // Local seconds since 1970, never going back: what the server clock is
    // moved on by, and what the server-down grace is counted in.
    using Clock = std::function<int64_t()>;

    // The process's service over the process's connection, session and game
    // list, created on first use.
    static TournamentBusiness& Instance();

    // Without a clock the service counts with a SteadySeconds made here; tests
    // give one they move by hand, so that no countdown they check depends on
    // when the machine's clock turns its second.
    TournamentBusiness(Connection& connection, Player& player, GameList& games, Clock clock = {});
    virtual ~TournamentBusiness();
    TournamentBusiness(TournamentBusiness const&) = delete;
    TournamentBusiness& operator=(TournamentBusiness const&) = delete;

    // Asks the main program for the server clock; always true.
    bool Init();
    void Tick() { }
    void Exit() { }

    [[nodiscard]] Tournaments const& GetTournaments() const { return m_tournaments; }
    bool GetTournament(int32_t tournamentId, TournamentInfo& info) const;
    [[nodiscard]] bool IsTournamentChanged(int32_t tournamentId) const;
    // The server clock's seconds since 1970, moved on by the local clock.
    int64_t GetServerTime();

    bool RequestAvailableTournaments(bool quiet);
    bool RequestTournamentInfo(int32_t tournamentId);
    bool RequestTimeoutServerDown();
    bool RequestTournamentResults(int32_t tournamentId);
    bool RequestPlayerNames(int32_t tournamentId, std::vector<int32_t> playerIds);

    bool RequestTournamentRegistration(int32_t tournamentId, bool flag);
    bool RequestTournamentWithdraw(int32_t tournamentId);
    bool RequestTournamentRebuy(int32_t tournamentId, bool flag);
    bool TryCancelRequest();

    // Posts the server-down message when the server counts as down.
    bool CheckTournamentServerDown();

    // Handles `xml` as the answer of the named tournament service (for
    // example "DEDEVOTournament.GetTournamentInfo"), as if its poll had just
    // received it; an empty text is an answer without XML. For tools and the
    // fuzz targets; unknown services are ignored.
    void TakeAnswer(std::string const& service, std::string const& xml);
    // The same with the answer's document already parsed (`root` may be null:
    // an answer whose text did not parse).
    void TakeAnswerTree(std::string const& service, ox::xml::XmlNode const* root);

    // State for the views and the tests.
    [[nodiscard]] bool IsServerDown() const { return m_serverDown; }
    [[nodiscard]] int32_t GetServerDownGrace() const { return m_serverDownGrace; }
    [[nodiscard]] bool IsInTournamentGame() const { return m_inTournamentGame; }
    [[nodiscard]] int32_t GetCurrentTournament() const { return m_currentTournament; }
    [[nodiscard]] std::vector<std::string> const& GetAvailableGames() const { return m_availableGames; }
    // Whether a request is out whose answer (or failure) has not been taken
    // yet; an answer that posts nothing is seen taken only here.
    [[nodiscard]] bool IsWaitingForAnswer() const;

    // Answers bigger than this many records are refused.
    static constexpr int64_t kMaxRecords = 10000;

private:
    using Arguments = std::list<std::string>;

    struct PendingTransaction {
        int32_t tournamentId { 0 };
        std::string ticketId;
        int32_t requestType { 0 };
    };

    // Local seconds since 1970, from the clock.
    int64_t Now() { return m_clock(); }

    // ---- request cycle ----
    using Take = void (TournamentBusiness::*)(ServiceAnswer const&);
    using TransportFailure = void (TournamentBusiness::*)();
    bool Send(ServiceRequest const& request, timer::RepeatableTimer& alarm, char const* refusal);
    // The poll step every service shares: nothing while the request works,
    // `failed` when it failed in transport, `take` with the answer.
    void Poll(char const* service, timer::RepeatableTimer& alarm, Take take,
        TransportFailure failed = &TournamentBusiness::TransportFailed);
    void TransportFailed();
    void ListTransportFailed();
    void GraceTransportFailed();
    void QueueTransportFailed();
    bool CheckTournamentServerDown(ServiceAnswer const& answer, char const* service);
    void PostServerDown();
    enum class AnswerUse { NoXml, ServerDown, Fields };
    // An answer without XML logs "<step>(): No XML in answer." and posts
    // `failure`; a serverdown answer is dropped (the check runs here).
    AnswerUse Examine(ServiceAnswer const& answer, char const* service, char const* step, char const* failure);
    // The answer's tournament_id; when missing, logs "<step>(): Failed to
    // retrieve tournament id." and posts `failure` without arguments.
    bool ReadTournamentId(AnswerCursor& cursor, char const* step, char const* failure, int32_t& id);
    // What an answer's handling names: the service root, the step of its log
    // lines, the failure message.
    struct AnswerSteps {
        char const* service;
        char const* step;
        char const* failure;
    };
    // Examine, then ReadTournamentId: false when the answer gives no fields
    // or no tournament_id (each reported as those say).
    bool ReadTournamentAnswer(ServiceAnswer const& answer, AnswerSteps const& steps, AnswerCursor& cursor, int32_t& id);
    // The stored tournament; when there is none, logs "<step>(): Tournament
    // not found." and posts `failure` with the id, and gives null.
    TournamentInfo* StoredOrFail(int32_t id, char const* step, char const* failure);
    // Hands the answer to the named service's handling; others are ignored.
    void Dispatch(std::string const& service, ServiceAnswer const& answer);
    // The handling of each service's answer once its poll received it.
    void TakeAvailableTournaments(ServiceAnswer const& answer);
    void TakeTournamentInfo(ServiceAnswer const& answer);
    void TakeTimeoutServerDown(ServiceAnswer const& answer);
    void TakeQueuePos(ServiceAnswer const& answer);
    void TakeRegistrationDone(ServiceAnswer const& answer);
    void TakeWithdrawDone(ServiceAnswer const& answer);
    void TakeRebuyDone(ServiceAnswer const& answer);
    void TakeRollback(ServiceAnswer const& answer);
    void TakeTournamentResults(ServiceAnswer const& answer);
    void TakePlayerNames(ServiceAnswer const& answer);

    // ---- list and details ----
    void WaitingForAvailableTournaments();
    void WaitingForTournamentInfo();
    void WaitingForTimeoutServerDown();
    bool ReadListAnswer(ServiceAnswer const& answer);
    bool ReadPrizes(AnswerCursor& cursor, TournamentInfo& info);
    // Player limits, prices, rebuy terms and settings: a run of fields both
    // the list and the details give in this order.
    static void ReadEntryTerms(AnswerCursor& cursor, TournamentInfo& info);
    [[nodiscard]] bool IsGameAvailable(std::string const& gameShortName) const;
    void OnAvailableTournaments(Arguments const& arguments);
    void OnGameConfigStatusUpdated(Arguments const& arguments);
    void OnServerClockServerTime(Arguments const& arguments);
    void UpdateTournamentDetails();

    // ---- results and names ----
    void WaitingForTournamentResults();
    void WaitingForPlayerNames();
    void UpdateRankings();

    // ---- registration, withdrawal, rebuy ----
    void StartTransaction(Arguments const& arguments, int32_t requestType);
    void OnTournamentRegistrationDone(Arguments const& arguments);
    void OnTournamentRegistrationFailed(Arguments const& arguments);
    void OnTournamentRegistrationLocked(Arguments const& arguments);
    void OnTournamentRegistrationTooMany(Arguments const& arguments);
    void OnTournamentWithdrawDone(Arguments const& arguments);
    void OnTournamentWithdrawFailed(Arguments const& arguments);
    void OnTournamentRebuyDone(Arguments const& arguments);
    void OnTournamentRebuyFailed(Arguments const& arguments);
    void OnTournamentRebuyLocked(Arguments const& arguments);
    void OnGameLoadFailed(Arguments const& arguments);
    void OnTournamentInfoSuccess(Arguments const& arguments);
    void ShowLockMessage(Arguments const& arguments, bool forRebuy);
    void GetQueuePos();
    void WaitingForQueuePos();
    void RequestRollback();
    void WaitingForRollback();
    void HandleRegistrationTransaction(int32_t tournamentId);
    void HandleWithdrawTransaction(int32_t tournamentId);
    void HandleRebuyTransaction(int32_t tournamentId);
    void SendComplete(char const* service, timer::RepeatableTimer& alarm, int32_t tournamentId, char const* refusal,
        char const* failure);
    using Finish = void (TournamentBusiness::*)(int32_t tournamentId, int32_t playerStatus);
    // A withdrawal's or rebuy's Complete answer: tournament_id and
    // player_status go to `finish`.
    void TakeCompletion(ServiceAnswer const& answer, AnswerSteps const& steps, Finish finish);
    void WaitingForRegistrationDone();
    void WaitingForWithdrawDone();
    void WaitingForRebuyDone();
    // True the first time a ticket's bookkeeping runs; later answers for the
    // same ticket book nothing.
    bool SettleTicket();
    void FinishTournamentRegistration(int32_t tournamentId, int32_t playerStatus, int32_t playerId);
    void FinishTournamentWithdraw(int32_t tournamentId, int32_t playerStatus);
    void FinishTournamentRebuy(int32_t tournamentId, int32_t playerStatus);

    // ---- tournament game ----
    void OnTournamentGameStart(Arguments const& arguments);
    void OnTournamentGameStarted(Arguments const& arguments);
    void OnTournamentGameExit(Arguments const& arguments);
    void OnTournamentReconnectGameStart(Arguments const& arguments);
    void OnTournamentGameStartFailed(Arguments const& arguments);
    void OnTournamentGameStopped(Arguments const& arguments);
    void OnTournamentConfirmExit(Arguments const& arguments);
    void OnTournamentLobbyShow(Arguments const& arguments);
    void OnTournamentUpdatePlayer(Arguments const& arguments);
    void OnTournamentEnded(Arguments const& arguments);
    void OnTournamentRebuyDialog(Arguments const& arguments);
    void OnTournamentCancelledDialog(Arguments const& arguments);
    void OnTournamentRequestFailedDialogClose(Arguments const& arguments);
    void OnTournamentEndDialogClose(Arguments const& arguments);
    void OnTournamentRebuyCancelled(Arguments const& arguments);
    void OnTournamentCancelledDialogClose(Arguments const& arguments);
    void OnTournamentServerDownDialogClosed(Arguments const& arguments);
    void LeaveTournamentGame();
    void DoShowEndDialog();

    // ---- info panel ----
    void OnTournamentInfoMinimize(Arguments const& arguments);
    void OnTournamentInfoMaximize(Arguments const& arguments);
    void OnDisableMenuPopup(Arguments const& arguments);
    void OnEnableMenuPopup(Arguments const& arguments);
    void UpdateTournamentInfo();
    void ChangeDisplay();
    void UpdateStandings(TournamentInfo& info, uint32_t startIndex);
    void UpdateValue(char const* control, std::string const& text, bool highlight);
    void UpdateValue(char const* control, int64_t value, bool highlight);
    void UpdateValueMoney(char const* control, xmoney const& amount, bool highlight);
    void UpdateValueTime(char const* control, int64_t endTime, bool highlight);
    void UpdateColor(char const* control, bool highlight);

    Clock m_clock;
    Connection& m_connection;
    Player& m_player;
    GameList& m_games;
    std::unique_ptr<msgcoord::SubscriptionHookup<TournamentBusiness>> m_subscription;

    timer::RepeatableTimer m_waitingForAvailableTournaments;
    timer::RepeatableTimer m_waitingForTournamentInfo;
    timer::RepeatableTimer m_waitingForPlayerNames;
    timer::RepeatableTimer m_waitingForTournamentResults;
    timer::RepeatableTimer m_waitingForRegistrationDone;
    timer::RepeatableTimer m_waitingForWithdrawDone;
    timer::RepeatableTimer m_waitingForRebuyDone;
    timer::RepeatableTimer m_waitingForTimeoutServerDown;
    timer::RepeatableTimer m_updateTournamentInfo;
    timer::RepeatableTimer m_updateRankings;
    timer::RepeatableTimer m_changeDisplay;
    timer::RepeatableTimer m_updateTournamentDetails;
    timer::RepeatableTimer m_waitingForQueuePos;
    timer::RepeatableTimer m_getQueuePos;
    timer::RepeatableTimer m_waitingForRollback;

    Tournaments m_tournaments;
    bool m_inTournamentGame { false };
    bool m_infoPanelMaximized { true };
    int32_t m_currentTournament { 0 };
    bool m_topStandingsShown { true };
    bool m_menuPopupDisabled { false };
    bool m_endDialogShown { false };
    bool m_rebuyDialogShown { false };
    bool m_chipUpdatePending { false };
    bool m_showTournamentViewAfterGame { false };
    bool m_detailsAfterRebuyPending { false };
    int32_t m_serverDownGrace { 0 };
    int64_t m_firstServerDownTime { 0 };
    bool m_serverDown { false };
    bool m_reconnectedGame { false };
    bool m_tournamentEnded { false };
    bool m_lockForRebuy { false };
    bool m_lockMessageShown { false };
    std::set<int32_t> m_changedTournaments;
    PendingTransaction m_pending;
    // Request type and ticket of every transaction whose bookkeeping ran.
    std::set<std::string> m_settledTickets;
    bool m_quietListRefresh { false };
    bool m_detailsAfterList { false };
    int64_t m_serverTime { 0 };
    int64_t m_serverTimeTakenAt { 0 };
    bool m_gameConfigurationKnown { false };
    std::vector<std::string> m_availableGames;
};

} // namespace common
