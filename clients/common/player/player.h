#pragma once

#include "common/player/infonodehead.h"
#include "common/player/requestkind.h"
#include "common/player/requestpoll.h"
#include "common/player/rewards.h"
#include "common/task/statemachine.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/protection/ppsettings.h"
#include "groundwork/value/date.h"
#include "groundwork/value/gamelink.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCommNode;
class CKCBL;
class ParamIO;

namespace msgcoord {
class Message;
template<typename T> class SubscriptionHookup;
}

namespace common {

class Connection;

// The process-wide player session: what the client knows about the
// logged-in player, and the only component that talks to the player's user
// process about the account.
//
// Every request is asynchronous. The call sends and returns at once (false
// when it could not send, after one log line); the kind's poll looks for the
// answer every 100 ms inside the timer library's pass, and the result reaches
// the callers as a coordinator message ("Player.Login.Success", ...). At
// most one request of a kind waits at a time. A kind that hears nothing for
// the wait limit (60 s) gives up and posts its failure message, except the
// waits for what the server pushes; a packet on the info node that nothing
// takes within 30 s is dropped, so that it does not stall the answers behind
// it.
//
// Main thread only.
class Player {
public:
    enum Sex : int32_t { SEX_0 = 0, SEX_1 = 1, SEX_UNKNOWN = 2 };

    struct InstantReconnectInfo {
        uint32_t key { 0 };
        int32_t gameId { 0 };
        xmoney pendingBet;
        int64_t date { 0 };
        std::string sessionId;
        std::string moduleName;
    };

    static constexpr uint32_t kDefaultRequestWaitLimit = 60000;

    // Made on the first call over the process's connection.
    static Player& Instance();
    virtual ~Player();
    // The polls call back this object; a copy would have them call the source.
    Player(Player const&) = delete;
    Player& operator=(Player const&) = delete;

    // Stores the five texts, sets up the login step machine and the machine
    // identifier. Always true.
    bool Init(std::string currencyIso, std::string languageIso, std::string casinoPrefix, std::string registryPath,
        std::string casinoShortname);
    // Runs the current step of the login step machine; true before Init.
    bool Tick();

    // ---- login and logout ----

    // Asks for the login (or the machine description ahead of it); the work
    // is done in the first Tick after the connection has its info node.
    // False when the step machine is not set up (before Init).
    bool Login();
    bool SendMachineInfoAndProductId();
    // Sends "Logout" or "PreLogout"; true without sending while logged out
    // or while one waits.
    bool Logout();
    bool PreLogout();
    [[nodiscard]] bool IsLoggedIn() const { return m_loggedIn; }
    [[nodiscard]] bool IsLoggedOut() const { return !m_loggedIn; }
    [[nodiscard]] std::string GetProductId() const;

    // ---- account data ----

    void SetUsername(std::string const& value) { UpdateUserAttribute(m_username, value); }
    [[nodiscard]] std::string const& GetUsername() const { return m_username; }
    void SetPassword(std::string const& value) { UpdateUserAttribute(m_password, value); }
    [[nodiscard]] std::string const& GetPassword() const { return m_password; }
    void SetToken(std::string const& value) { UpdateUserAttribute(m_token, value); }
    [[nodiscard]] std::string const& GetToken() const { return m_token; }
    void SetFirstName(std::string const& value) { UpdateUserAttribute(m_firstName, value); }
    [[nodiscard]] std::string const& GetFirstName() const { return m_firstName; }
    void SetMiddleName(std::string const& value) { UpdateUserAttribute(m_middleName, value); }
    [[nodiscard]] std::string const& GetMiddleName() const { return m_middleName; }
    void SetLastName(std::string const& value) { UpdateUserAttribute(m_lastName, value); }
    [[nodiscard]] std::string const& GetLastName() const { return m_lastName; }
    void SetBirthDate(TDate const& value) { UpdateUserAttribute(m_birthDate, value); }
    [[nodiscard]] TDate const& GetBirthDate() const { return m_birthDate; }
    void SetSex(Sex value) { UpdateUserAttribute(m_sex, value); }
    [[nodiscard]] Sex GetSex() const { return m_sex; }
    void SetAddress1(std::string const& value) { UpdateUserAttribute(m_address1, value); }
    [[nodiscard]] std::string const& GetAddress1() const { return m_address1; }
    void SetAddress2(std::string const& value) { UpdateUserAttribute(m_address2, value); }
    [[nodiscard]] std::string const& GetAddress2() const { return m_address2; }
    void SetAddress3(std::string const& value) { UpdateUserAttribute(m_address3, value); }
    [[nodiscard]] std::string const& GetAddress3() const { return m_address3; }
    void SetTown(std::string const& value) { UpdateUserAttribute(m_town, value); }
    [[nodiscard]] std::string const& GetTown() const { return m_town; }
    void SetZip(std::string const& value) { UpdateUserAttribute(m_zip, value); }
    [[nodiscard]] std::string const& GetZip() const { return m_zip; }
    void SetState(std::string const& value) { UpdateUserAttribute(m_state, value); }
    [[nodiscard]] std::string const& GetState() const { return m_state; }
    void SetRegion(std::string const& value) { UpdateUserAttribute(m_region, value); }
    [[nodiscard]] std::string const& GetRegion() const { return m_region; }
    void SetCountryIsoCode(std::string const& value) { UpdateUserAttribute(m_countryIso, value); }
    [[nodiscard]] std::string const& GetCountryIsoCode() const { return m_countryIso; }
    void SetPhone(std::string const& value) { UpdateUserAttribute(m_phone, value); }
    [[nodiscard]] std::string const& GetPhone() const { return m_phone; }
    void SetEmail(std::string const& value) { UpdateUserAttribute(m_email, value); }
    [[nodiscard]] std::string const& GetEmail() const { return m_email; }
    void SetSendInfoByEmail(bool value) { UpdateUserAttribute(m_sendInfoByEmail, value); }
    [[nodiscard]] bool GetSendInfoByEmail() const { return m_sendInfoByEmail; }
    void SetNickname(std::string const& value) { UpdateUserAttribute(m_nickname, value); }
    [[nodiscard]] std::string const& GetNickname() const { return m_nickname; }
    void SetAge(int value) { UpdateUserAttribute(m_age, value); }
    [[nodiscard]] int GetAge() const { return m_age; }
    void SetPictureIndex(int value) { UpdateUserAttribute(m_pictureIndex, value); }
    [[nodiscard]] int GetPictureIndex() const { return m_pictureIndex; }
    void SetAbout(std::string const& value) { UpdateUserAttribute(m_about, value); }
    [[nodiscard]] std::string const& GetAbout() const { return m_about; }
    void SetLanguage(std::string const& value) { UpdateUserAttribute(m_languageIso, value); }
    [[nodiscard]] std::string const& GetPin() const { return m_pin; }
    void SetCampaign(std::string const& value) { m_campaign = value; }
    [[nodiscard]] int32_t GetId() const { return m_id; }
    [[nodiscard]] uint32_t GetCIN() const { return m_cin; }
    [[nodiscard]] bool IsSupervisor() const { return m_supervisor; }
    [[nodiscard]] bool IsInfoChanged() const { return m_infoChanged; }
    void SetChangePasswordCheck(bool value) { UpdateUserAttribute(m_changePasswordCheck, value); }
    [[nodiscard]] bool GetChangePasswordCheck() const { return m_changePasswordCheck; }
    void SetForcedPasswordChange(bool value) { UpdateUserAttribute(m_forcedPasswordChange, value); }
    [[nodiscard]] bool GetForcedPasswordChange() const { return m_forcedPasswordChange; }
    bool SetAppendCasinoShortnameToPin(bool value)
    {
        m_appendCasinoShortnameToPin = value;
        return true;
    }
    bool SetInitialForFunMoney(xmoney const& value)
    {
        m_initialForFunMoney = value;
        return true;
    }

    // ---- balances, reconnect and game state ----

    [[nodiscard]] xmoney const& GetTotalBalance() const { return m_totalBalance; }
    [[nodiscard]] xmoney const& GetAccountBalance() const { return m_accountBalance; }
    [[nodiscard]] xmoney const& GetBonusBalance() const { return m_bonusBalance; }
    [[nodiscard]] bool HasReconnect() const { return m_hasReconnect; }
    [[nodiscard]] bool InReconnectReplaying() const { return m_hasReconnect && m_reconnectReplaying; }
    [[nodiscard]] bool HasInstantReconnect() const { return m_hasInstantReconnect; }
    [[nodiscard]] std::map<uint32_t, InstantReconnectInfo>& GetInstantReconnectInfo() { return m_instantReconnects; }
    // The player left playing: a reconnect being replayed is over.
    void SetPlaying(bool playing);
    [[nodiscard]] bool IsPlaying() const { return m_playing; }
    // Leaving an instant game forgets its funds.
    void SetPlayingInstantGame(bool playing);
    [[nodiscard]] bool IsPlayingInstantGame() const { return m_playingInstantGame; }
    [[nodiscard]] xmoney const& GetInstantGameFunds() const { return m_instantGameFunds; }
    void SetIsInGameRound(bool value) { m_inGameRound = value; }
    [[nodiscard]] bool IsInGameRound() const { return m_inGameRound; }
    void SetReconnecting(bool value) { m_reconnecting = value; }
    [[nodiscard]] bool IsReconnecting() const { return m_reconnecting; }
    void ReconnectLimitExceededDone() { m_reconnectLimitExceededDone = true; }
    [[nodiscard]] bool IsReconnectLimitExceededDone() const { return m_reconnectLimitExceededDone; }
    [[nodiscard]] std::vector<int32_t>& GetRecentGames() { return m_recentGames; }
    [[nodiscard]] std::vector<int32_t>& GetFavoriteGames() { return m_favoriteGames; }

    // ---- from the login answer ----

    [[nodiscard]] bool IsNewPLXAccount() const { return m_newPLXAccount; }
    [[nodiscard]] std::string PLXGetPartnerId() const { return m_plxPartnerId; }
    [[nodiscard]] bool IsProtectionEnabled() const { return m_protectionEnabled; }
    [[nodiscard]] bool AreLimitsRequired() const { return m_limitsRequired; }
    [[nodiscard]] bool ShowLimitsDialogOnLogin() const { return m_limitsDialogOnLogin; }
    [[nodiscard]] std::string const& GetSportsBookCurrency() const { return m_sportsBookCurrency; }
    [[nodiscard]] std::string const& GetCasinoCurrency() const { return m_casinoCurrency; }
    [[nodiscard]] double GetExchangeRate() const { return m_exchangeRate; }
    [[nodiscard]] xmoney const& GetCasinoAmmount() const { return m_casinoAmount; }
    // Milliseconds.
    [[nodiscard]] uint32_t GetOnlineTimeLimit() const { return m_onlineTimeLimit * 60000u; }
    [[nodiscard]] uint32_t GetOnlineTimeLimitWarning() const
    {
        // A warning lead longer than the limit warns at once rather than in 71 weeks.
        return m_onlineTimeLimitWarning < m_onlineTimeLimit ? (m_onlineTimeLimit - m_onlineTimeLimitWarning) * 60000u
                                                            : 0u;
    }

    // ---- registration, account data and stored login ----

    // Registers the account: online through the application server
    // ("Player.CreateReal."), offline with the local user process
    // ("Player.CreateFun."). False when nothing could be sent.
    bool Create();
    // Asks the application server whether user name and password are right
    // ("Player.UsernameCheck.").
    bool CheckUsernamePassword();
    // Reads the account data; answered at once while the local copy is
    // current ("Player.GetInfo.Success").
    bool RequestInfo();
    // Writes the account data when something changed ("Player.SetInfo.").
    bool UpdateInfo();
    bool ChangePassword(std::string const& newPassword);
    bool ChangePasswordCheck();
    bool LostPassword(std::string const& first, std::string const& second);
    bool ReferAFriend(std::string const& first, std::string const& second);
    // False without sending while logged out.
    bool SendAcceptTermsAndConditions();
    bool RequestLicenseUrl();
    [[nodiscard]] std::string const& GetLicenseUrl() const { return m_licenseUrl; }
    [[nodiscard]] std::string const& GetExtraInfo() const { return m_extraInfo; }
    [[nodiscard]] std::string const& GetPendingPassword() const { return m_pendingPassword; }

    // The last user name and password of the login form, kept for the
    // current user of the machine under the registry path given to Init.
    // Getters give an empty text when nothing (or a damaged password) is
    // stored; an empty text deletes the value. Nothing here is logged.
    [[nodiscard]] std::string GetStoredUsername() const;
    bool SetStoredUsername(std::string const& name);
    [[nodiscard]] std::string GetStoredPassword() const;
    bool SetStoredPassword(std::string const& password);
    // The stored password's cipher key (1 to 56 bytes; the built-in key by
    // default). False, keeping the key, for an unusable one.
    bool SetStoredPasswordKey(std::string const& key);

    // ---- game lists, tournaments, reconnect and game start ----

    // Empty the list and ask for it; false while one waits or when nothing
    // could be sent. "Player.GetRecentPlayedGames.Done" and
    // "Player.GetFavoriteGames.Done" follow.
    bool RequestRecentGames();
    bool RequestFavoriteGames();
    // False without sending for a game already listed, a full list or while
    // one waits. The list changes when the user process accepts.
    bool AddFavoriteGame(int gameId);
    // False without sending for a game not listed or while one waits. The
    // game leaves the list at once and stays out whatever the answer.
    bool RemoveFavoriteGame(int gameId);
    [[nodiscard]] bool IsGameFavorite(int gameId) const;
    // Moves the game to the front, keeping the configured maximum (a negative
    // one counts as 0); posts "Player.AddRecentGame.Done".
    void AddRecentGame(int gameId);
    // For the lobby's tournament business; false while logged out, true
    // without sending while one of the kind waits.
    bool TournamentRegistration(int32_t tournamentId, bool flag);
    bool TournamentWithdraw(int32_t tournamentId);
    bool TournamentRebuy(int32_t tournamentId, bool flag);

    // The pending reconnect: ask for it, restore it, delete it; true without
    // sending while one of the kind waits.
    bool RequestReconnectInfo();
    bool CreateReconnect();
    bool DeleteReconnect();
    bool RequestInstantReconnectInfo();
    [[nodiscard]] xmoney const& GetReconnectAmount() const { return m_reconnectAmount; }
    [[nodiscard]] int32_t GetReconnectGameId() const { return m_reconnectGameId; }
    [[nodiscard]] int32_t GetReconnectTableId() const { return m_reconnectTableId; }
    [[nodiscard]] ETableType GetReconnectTableType() const { return m_reconnectTableType; }
    [[nodiscard]] std::string const& GetReconnectGameName() const { return m_reconnectGameName; }
    // -1 for a tournament reconnect whose tournament is not known yet.
    [[nodiscard]] int32_t GetReconnectTournamentId() const { return m_reconnectTournamentId; }

    // Asks the user process to start the game (tournament id 0: outside a
    // tournament); false while logged out or when nothing could be sent,
    // true without sending while a start of the kind waits. The outcome
    // reaches the game executer as "GameExecuter." messages: every answer
    // ends in a success or a failure message.
    bool StartGame(int32_t gameId, int32_t tournamentId, xmoney const& buyIn, bool flag);
    bool StartInstantGame(int32_t gameId, xmoney const& buyIn, bool flag, std::string& reconnectSessionId);
    // Tells the user process that the game ended; no answer.
    bool GameFinished();
    bool EndInstantGame();
    [[nodiscard]] bool CheckZeroHoldingsWhenGameStarts() const;

    // ---- the request mechanism's limits ----

    // How long a kind waits for its answer before it gives up (not the
    // waits for server pushes).
    void SetRequestWaitLimit(uint32_t ms) { m_requestWaitLimit = ms; }
    [[nodiscard]] uint32_t GetRequestWaitLimit() const { return m_requestWaitLimit; }
    // How long a packet may stand unclaimed at the head of the info node.
    void SetUnclaimedPacketLimit(uint32_t ms) { m_head.SetUnclaimedLimit(ms); }
    [[nodiscard]] bool IsWaiting(RequestKind kind) const { return Poll(kind).IsActive(); }

protected:
    // The session over `connection`, which must outlive it.
    explicit Player(Connection& connection);

    // ---- the request mechanism, shared by every kind ----

    // Adds a request's items to the info node's send document.
    using ItemWriter = std::function<bool(CKCBL& items)>;
    // Reads an answer; the document's restart mode is 1 and its cursor on
    // the first item.
    using ItemReader = std::function<void(CKCBL& answer)>;
    using TreeReader = std::function<void(ParamIO& answer)>;

    // Sends one packet on the info node and starts the kind's poll. While a
    // request of the kind waits, nothing is sent and the kind's listed result
    // is given. Failures log "<operation>(): <reason>"; `sendFailure`, when
    // given, is the whole line of a failed send; `linePrefix`, when given,
    // begins every failure line in place of "<operation>(): " (a few
    // requests keep older forms), and each of them ends with a point.
    bool SendRequest(RequestKind kind, char const* operation, ItemWriter const& write,
        char const* sendFailure = nullptr, char const* linePrefix = nullptr);
    // Sends one packet on the info node without a poll.
    bool SendItems(char const* operation, ItemWriter const& write, char const* sendFailure = nullptr,
        char const* linePrefix = nullptr);
    // Sends an application-server request and starts the kind's poll.
    bool AskAppServer(RequestKind kind, ParamIO const& tree);
    // Sends the tree in an "XML" item and starts the kind's poll.
    bool SendXmlRequest(RequestKind kind, char const* operation, ParamIO const& tree);

    // The answer polls' work: when the kind's answer is at the head of the
    // info node (the item `answerItem`, or an "XML" item whose tree has the
    // root tag `answerRoot`), stops the poll, takes the packet and reads it.
    // `untaken`, when given, runs when the answer could not be taken off the node.
    void PollInfoNode(RequestKind kind, char const* answerItem, ItemReader const& read,
        std::function<void()> const& untaken = nullptr);
    void PollXml(RequestKind kind, char const* answerRoot, TreeReader const& read);
    // Takes the head packet off the node and gives the head's reading of it;
    // null when it could not be taken or read.
    std::unique_ptr<CKCBL> TakeHead(CCommNode& node);
    // Reads a complete application-server answer under `rootTag`.
    void PollAppServer(RequestKind kind, char const* rootTag, TreeReader const& read);

    [[nodiscard]] RequestPoll& Poll(RequestKind kind) { return m_polls[static_cast<size_t>(kind)]; }
    [[nodiscard]] RequestPoll const& Poll(RequestKind kind) const { return m_polls[static_cast<size_t>(kind)]; }
    [[nodiscard]] Connection& GetConnection() const { return m_connection; }

    // Posts a coordinator message with text arguments.
    static void Post(char const* name, std::vector<std::string> const& arguments = {});

private:
    // ---- login step machine ----
    bool Idle();
    bool WaitingForConnection();
    bool SendLogin();
    bool SendMachineIP();
    bool SendProductId();
    bool SendLogoutItem(RequestKind kind, char const* item, char const* operation);

    // ---- answer polls ----
    void WaitingForLoginResponse();
    void WaitingForLogoutResponse();
    void WaitingForPreLogoutResponse();
    void ReadLoginAnswer(CKCBL& answer);
    void ReadLogoutAnswer(CKCBL& answer, char const* poll, char const* success, char const* failure, bool& loggedIn);

    // ---- game lists, tournaments, reconnect and game start ----
    void BindGamePolls();
    void WaitingForRecentGames();
    void WaitingForFavoriteGames();
    void WaitingForAddFavoriteGame();
    void WaitingForRemoveFavoriteGame();
    void WaitingForTournamentRegistration();
    void WaitingForTournamentWithdraw();
    void WaitingForTournamentRebuy();
    bool SendTournamentRequest(RequestKind kind, char const* item, int32_t tournamentId, bool const* flag);
    void ReadTournamentAnswer(CKCBL& answer, char const* item, char const* prefix, bool locked, bool tooMany);
    void BindReconnectPolls();
    void WaitingForReconnectInfoResponse();
    void WaitingForCreateReconnectResponse();
    void WaitingForDeleteReconnectResponse();
    void WaitingForInstantReconnectInfoResponse();
    void ReadReconnectInfo(CKCBL& answer);
    void ReadCreatedReconnect(CKCBL& answer);
    void ReadInstantReconnects(CKCBL& answer);
    void BindGameStartPolls();
    void WaitingForStartGame();
    void WaitingForStartInstantGame();
    void ReadStartGameAnswer(CKCBL& answer);
    void ReadStartInstantGameAnswer(CKCBL& answer);

    // False, after giving up, when the kind waited beyond the limit.
    bool StillWaiting(RequestKind kind);
    void BindPolls();

    void UpdateUserAttribute(std::string& field, std::string const& value);
    void UpdateUserAttribute(int& field, int value);
    void UpdateUserAttribute(Sex& field, Sex value);
    void UpdateUserAttribute(bool& field, bool value);
    void UpdateUserAttribute(TDate& field, TDate const& value);

    Connection& m_connection;

    std::string m_username;
    std::string m_password;
    std::string m_token;
    std::string m_firstName;
    std::string m_middleName;
    std::string m_lastName;
    TDate m_birthDate;
    Sex m_sex { SEX_UNKNOWN };
    std::string m_address1;
    std::string m_address2;
    std::string m_address3;
    std::string m_town;
    std::string m_zip;
    std::string m_state;
    std::string m_region;
    std::string m_countryIso;
    std::string m_phone;
    std::string m_email;
    bool m_sendInfoByEmail { false };
    std::string m_nickname;
    int m_age { 0 };
    int m_pictureIndex { -1 };
    std::string m_about;
    std::string m_pin;
    std::string m_extraInfo;
    std::string m_campaign;
    int32_t m_id { -1 };
    xmoney m_totalBalance;
    xmoney m_accountBalance;
    xmoney m_bonusBalance;
    xmoney m_reconnectAmount;
    int32_t m_reconnectGameId { 0 };
    int32_t m_reconnectTableId { -1 };
    ETableType m_reconnectTableType {};
    std::string m_reconnectGameName;
    int32_t m_reconnectTournamentId { 0 };
    std::string m_licenseUrl;
    std::string m_selfExclusionUrl;
    bool m_changePasswordCheck { false };
    bool m_forcedPasswordChange { false };
    bool m_supervisor { false };
    bool m_loggedIn { false };
    uint32_t m_cin { 0 };
    std::string m_casinoShortname;
    bool m_appendCasinoShortnameToPin { false };
    std::string m_currencyIso;
    std::string m_languageIso;
    std::string m_casinoPrefix;
    std::string m_registryPath;
    xmoney m_initialForFunMoney;
    bool m_hasReconnect { false };
    bool m_reconnectReplaying { false };
    bool m_hasInstantReconnect { false };
    bool m_machineInfoPending { false };
    bool m_loginPending { false };
    std::vector<int32_t> m_recentGames;
    std::vector<int32_t> m_favoriteGames;
    bool m_protectionEnabled { false };
    bool m_limitsRequired { false };
    bool m_limitsDialogOnLogin { false };
    bool m_newPLXAccount { false };
    std::string m_plxPartnerId;
    std::string m_pendingPassword;
    std::string m_sportsBookCurrency;
    std::string m_casinoCurrency;
    double m_exchangeRate { 0 };
    xmoney m_casinoAmount;
    bool m_infoChanged { true };
    bool m_playing { false };
    bool m_playingInstantGame { false };
    bool m_inGameRound { false };
    bool m_reconnecting { false };
    bool m_reconnectLimitExceededDone { false };
    std::map<uint32_t, InstantReconnectInfo> m_instantReconnects;
    xmoney m_instantGameFunds;
    uint32_t m_onlineTimeLimit { 0 };
    uint32_t m_onlineTimeLimitWarning { 0 };

    // ---- registration, account data and stored login ----
    void BindAccountPolls();
    bool CreateReal();
    void WaitingForCreateRealResponse();
    void WaitingForCreateFunResponse();
    void WaitingForUsernameCheckResponse();
    void WaitingForGetInfoResponse();
    void ReadUserInfo(CKCBL& answer);
    void WaitingForSetInfoResponse();
    void WaitingForChangePasswordResponse();
    void WaitingForChangePasswordCheckResponse();
    void WaitingForLostPasswordResponse();
    void WaitingForReferAFriendResponse();
    void WaitingForAcceptTermsAndConditionsResponse();
    void WaitingForLicenseUrlResponse();
    [[nodiscard]] std::string const& StoredPasswordKey() const;
    // Empty for the built-in key.
    std::string m_storedPasswordKey;

    bool m_initialised { false };
    ox2::common::StateMachine<Player> m_machine;
    std::array<RequestPoll, kRequestKindCount> m_polls;
    InfoNodeHead m_head;
    uint32_t m_requestWaitLimit { kDefaultRequestWaitLimit };
    std::unique_ptr<msgcoord::SubscriptionHookup<Player>> m_hookup;

    // ==== wallet (PLX balances, transfers, reserved amount) ====
public:
    // Lobby balances come from the plain or the PLX balance answer; the
    // back-office figures are in the back office's currency and are turned
    // into the casino's by the exchange rate of the last full answer.
    bool RequestBalanceInfo(bool force, bool plain);
    bool PLXGetBalanceInfo(int32_t gameId, bool force);
    bool PLXGetGameBalance(int32_t gameId);
    bool PLXTransferToGameSession(xmoney const& amount);
    bool PLXTransferFromGameSession(xmoney const& amount);
    bool PLXWaitForEndGameSession(bool alreadyEnded);
    bool PLXGetTransferMaxBuyIn();
    bool PLXSetTransferMaxBuyIn(bool value);
    bool PLXGetSessionURL(std::string const& page);
    bool PLXGetURL(std::string const& page);
    // Posts "Player.Balance.Updated" without argument when logged in.
    bool RefreshBalance();

    // Shared readers of the balance answers (also of the game start). The
    // readers fail on a missing item and leave the PLX balance incomplete;
    // an exchange rate of 0 or less counts as missing.
    bool PLXReadBalanceResponse(CKCBL& answer, bool readAccount);
    bool PLXReadBalanceInfoResponse(CKCBL& answer, bool readAccount, bool readInfo);
    // False, changing nothing, while the PLX balance is incomplete.
    bool PLXUpdateLobbyBalance(bool backOffice);
    // Posts "GameExecuter.ZKTTransferId" when the game history shows PLX sessions.
    void UpdateZktTransferId(std::string const& transferId, std::string const& extra);

    [[nodiscard]] bool IsPLXBalanceComplete() const { return m_plxBalanceComplete; }
    // False while unknown.
    bool GetTransferMaxAtBuyIn(bool& value) const;
    [[nodiscard]] int32_t GetPlxCurrentGameId() const { return m_plxCurrentGameId; }
    [[nodiscard]] bool HasMaxGameBalance() const { return m_maxGameBalance >= 0; }
    [[nodiscard]] xmoney const& GetMaxGameBalance() const { return m_maxGameBalance; }
    [[nodiscard]] xmoney const& GetMinimumBuyIn() const { return m_minimumBuyIn; }
    [[nodiscard]] int32_t GetRequestedGameId() const { return m_requestedGameId; }
    [[nodiscard]] int32_t GetHeldGameId() const { return m_heldGameId; }
    // The held game's bonus while a game is held, else the general one.
    [[nodiscard]] xmoney const& GetBackOfficeBonus() const { return m_heldGameId != 0 ? m_heldGameBonus : m_boBonus; }
    [[nodiscard]] xmoney const& GetBackOfficeCashBalance() const { return m_boCashBalance; }
    [[nodiscard]] xmoney const& GetBackOfficeExchangeRate() const { return m_boExchangeRate; }
    [[nodiscard]] xmoney const& GetBackOfficeAccountBalance() const { return m_boAccountBalance; }
    [[nodiscard]] std::string const& GetBackOfficeCurrency() const { return m_boCurrency; }
    [[nodiscard]] std::string const& GetGameServerCurrency() const { return m_gsCurrency; }
    [[nodiscard]] xmoney const& GetChips() const { return m_chips; }
    [[nodiscard]] xmoney const& GetMaxWithdrawal() const { return m_maxWithdrawal; }
    [[nodiscard]] xmoney const& GetBonus() const { return m_bonus; }
    [[nodiscard]] xmoney const& GetTurnRequirements() const { return m_turnRequirements; }

    void AddFundsToInstantGame(xmoney const& amount) { m_instantGameFunds += amount; }
    [[nodiscard]] xmoney GetMaxTransferToGame() const;
    [[nodiscard]] xmoney GetMiniCashierMinBuyChipsAmount() const;

    // The reserved amount: what a game start may take; -1 reserves all.
    [[nodiscard]] bool UsingPlxReservedAmount() const;
    [[nodiscard]] bool ShowPlxReservedAmountInLobby() const;
    [[nodiscard]] bool HasPlxReservedAmount() const;
    [[nodiscard]] xmoney GetPlxReservedAmount() const;
    void SetPlxReservedAmount(xmoney const& amount);
    void SetPlxReserveAll();
    void UpdatePlxReservedAmount(xmoney const& amount);
    void ReducePlxReservedAmount(xmoney const& amount);
    [[nodiscard]] xmoney GetPlxEffectiveReservedAmount(bool atGameStart) const;
    [[nodiscard]] xmoney GetPlxEffectiveReservedAmountAtGameStart() const;

    // ---- bonus rewards and the cashier chat ----
    // Empties the lists and asks for them again.
    bool PLXRequestRewards();
    [[nodiscard]] Rewards* PLXGetRewards() { return &m_rewards; }
    // Message handlers ("Player.GetCashierChatConfiguration" and its
    // ".Success" lead here); the arguments are not used.
    void GetCashierChatConfiguration(std::list<std::string> const& arguments);
    void PLXGetAuthenticationToken(std::list<std::string> const& arguments);
    void PLXGetGameClientUID(std::list<std::string> const& arguments);
    [[nodiscard]] std::string const& GetGPMessageServer() const { return m_gpMessageServer; }
    [[nodiscard]] uint32_t GetGPMessageServerPort() const { return m_gpMessageServerPort; }
    [[nodiscard]] std::string GetPLXGameSystemUID() const { return m_plxGameSystemUID; }
    [[nodiscard]] std::string GetPLXAuthenticationToken() const { return m_plxAuthenticationToken; }
    [[nodiscard]] std::string GetPLXGameClientUID() const { return m_plxGameClientUID; }

    // ---- integration requests ----
    // XML trees in the "XML" item; no guard against a waiting one, and each
    // kind keeps watching for answers once started.
    bool IntegrationRequestGeneralInfo();
    bool IntegrationRequestBalanceInUserCurrency();
    bool IntegrationRequestCredit(xmoney const& amount, bool transferMaxAtNextLogin);
    bool IntegrationRequestDebit(xmoney const& amount);
    bool IntegrationRequestSaveTransfer(bool transferMaxAtNextLogin);
    bool RequestSportsBookURL(std::string const& page);
    [[nodiscard]] std::string const& GetIntegrationCustomerId() const { return m_integrationCustomerId; }
    [[nodiscard]] bool GetTransferMaxAtNextLogin() const { return m_transferMaxAtNextLogin; }
    // The message of the last integration answer.
    [[nodiscard]] std::string const& GetIntegrationErrorMessage() const { return m_integrationErrorMessage; }
    [[nodiscard]] xmoney const& GetPaidBonus() const { return m_paidBonus; }

    struct GenericResponse {
        int32_t userId { -1 };
        int32_t ok { 0 };
        std::string message;
        int32_t messageId { -1 };
    };
    // The generic part of an integration answer; false when "userid" or "ok"
    // is missing, or for the root "userquit", which is not ours.
    static bool IntegrationGenericResponse(ParamIO& tree, GenericResponse& response);

    // Page requests of a shell: "SPORTSBOOK" with "GIZMO" (the embedded
    // window) or "URL", the page and the argument. Receivers open only
    // http and https addresses.
    void SendSportsBookURLRequest(bool useEmbeddedWindow, std::string const& argument, std::string const& page);
    void IntegrationRequestDepositURL(std::string const& argument);
    void IntegrationRequestWithdrawURL(std::string const& argument);
    void IntegrationRequestAccountURL(std::string const& argument);
    void IntegrationRequestHelpURL(std::string const& argument);
    void IntegrationRequestSupportURL(std::string const& argument);
    void IntegrationRequestCustHomepageURL(bool useEmbeddedWindow, std::string const& argument);
    void IntegrationRequestTermsURL(bool useEmbeddedWindow, std::string const& argument);

    // ==== player protection ====
    [[nodiscard]] bool PPEnabled() const { return m_protectionEnabled; }
    [[nodiscard]] bool PPOpenOnLogin() const { return m_protectionEnabled && m_limitsDialogOnLogin; }
    [[nodiscard]] bool PPForceValues() const { return m_protectionEnabled && m_limitsRequired; }
    [[nodiscard]] PPSettings const& GetPPSettings() const { return m_ppSettings; }
    // A part changed here is read again from the user process before it
    // may be changed once more.
    bool RequestPPSettings(bool refresh);
    bool PPSetNewLimits(std::list<PPNewLimit> const& limits);
    bool PPSetNewSessionLimit(uint32_t minutes);
    bool PPSetNewRealityCheck(bool on);
    bool PPGetNumSelfExclusions();
    bool PPLimitedSelfExclusionAvailable();
    bool PPSetSelfExcluded(uint32_t choice);
    bool PPConfirmLoginNoSettings();
    bool RequestSelfExclusionUrl();
    [[nodiscard]] std::string const& GetSelfExclusionUrl() const { return m_selfExclusionUrl; }

private:
    void BindWalletPolls();
    void BindRewardPolls();
    void WaitingForPLXGetRewards();
    void WaitingForGetCashierChatConfiguration();
    void WaitingForPLXGetAuthenticationToken();
    void WaitingForPLXGetGameClientUID();
    void OnGetCashierChatConfiguration(msgcoord::Message const& message);
    void OnGetCashierChatConfigurationSuccess(msgcoord::Message const& message);

    void BindIntegrationPolls();
    bool SendIntegration(RequestKind kind, char const* operation, ParamIO const& tree);
    // Takes the head packet when its "XML" answer is the kind's own.
    void PollIntegration(RequestKind kind);
    void ReadIntegrationAnswer(RequestKind kind, ParamIO& tree, GenericResponse const& response);
    void WaitingForIntegrationGeneralInfoResponse();
    void WaitingForIntegrationBalanceInUserCurrencyResponse();
    void WaitingForIntegrationCreditResponse();
    void WaitingForIntegrationDebitResponse();
    void WaitingForIntegrationSaveTransferResponse();
    void WaitingForIntegrationSportsBookURLResponse();

    void BindProtectionPolls();
    void WaitingForPPSettings();
    void WaitingForPPSetNewLimits();
    void WaitingForPPSetNewSessionLimit();
    void WaitingForPPSetNewRealityCheck();
    void WaitingForPPNumSelfExclusions();
    void WaitingForPPLimitedSelfExclusionAvailable();
    void WaitingForPPSetSelfExcluded();
    void WaitingForSelfExclusionUrlResponse();
    bool WalletRequest(RequestKind kind, char const* operation, ItemWriter const& write);
    bool LoggedIn(char const* operation) const;
    void WaitingForBalanceInfoResponse();
    void WaitingForPLXGetBalanceInfo();
    void WaitingForPLXGetGameBalance();
    void WaitingForPLXTransferToGameSession();
    void WaitingForPLXTransferFromGameSession();
    void WaitingForPLXEndGameSession();
    void WaitingForPLXGetTransferMaxBuyIn();
    void WaitingForPLXSetTransferMaxBuyIn();
    void WaitingForPLXGetSessionURL();
    void WaitingForPLXGetURL();
    void ReadTransferMaxBuyIn(CKCBL& answer, char const* item);
    void ReadPageUrl(CKCBL& answer, char const* item, char const* success, char const* failure);
    // Divides by the back-office exchange rate; false when the rate is 0 or less.
    bool FromBackOffice(xmoney const& amount, xmoney& out) const;

protected:
    // What the game start sets.
    int32_t m_plxCurrentGameId { 0 };
    int32_t m_lastStartTournamentId { 0 };
    xmoney m_effectiveReservedAtGameStart { -1 };

private:
    bool m_balanceRequestPlx { false };
    std::deque<bool> m_fullBalanceFlags;
    bool m_fullBalance { false };
    bool m_plxBalanceComplete { false };
    bool m_transferMaxAtBuyInKnown { false };
    bool m_transferMaxAtBuyIn { false };
    xmoney m_maxGameBalance { -1 };
    xmoney m_minimumBuyIn { -1 };
    xmoney m_heldGameBonus;
    int32_t m_heldGameId { 0 };
    int32_t m_requestedGameId { 0 };
    xmoney m_reservedAmount { -1 };
    xmoney m_boCashBalance;
    xmoney m_boExchangeRate;
    xmoney m_boAccountBalance;
    xmoney m_boBonus;
    std::string m_boCurrency;
    std::string m_gsCurrency;
    xmoney m_chips;
    xmoney m_maxWithdrawal;
    xmoney m_bonus;
    xmoney m_turnRequirements;
    xmoney m_paidBonus;
    std::string m_integrationCustomerId;
    bool m_transferMaxAtNextLogin { false };
    std::string m_integrationErrorMessage;
    std::string m_gpMessageServer;
    uint32_t m_gpMessageServerPort { 0 };
    std::string m_plxGameSystemUID;
    std::string m_plxAuthenticationToken;
    std::string m_plxGameClientUID;
    Rewards m_rewards;
    bool m_ppSettingsLoaded { false };
    bool m_ppStaleLimits { false };
    bool m_ppStaleSessionLimit { false };
    bool m_ppStaleRealityCheck { false };
    PPSettings m_ppSettings;
    bool m_selfExclusionCountsKnown { false };
    uint32_t m_selfExclusionCounts[2] { 0, 0 };
};

} // namespace common
