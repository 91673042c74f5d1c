// The PLX wallet of the player session: balances, transfers into and out of
// a game session, the transfer-max-at-buy-in setting, the page URLs and the
// reserved amount.
#include "common/player/player.h"

#include "common/business/gamestartupcomm/gameexecutermessages.h"
#include "common/config/configmainxrs.h"
#include "common/player/keycode.h"
#include "common/player/playermessages.h"
#include "common/player/plxmessages.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <locale>
#include <sstream>

// Keeps the player's money figures in step with the server and tells the rest of the client about
// changes by messages. A request is sent through WalletRequest, its bound handler reads the
// answer, and balance answers pass through PLXReadBalanceInfoResponse or PLXReadBalanceResponse
// before PLXUpdateLobbyBalance derives the displayed amounts. Back-office figures are held in
// their own currency and divided by the exchange rate for display, while the chips of a running
// game are used as they are. m_plxBalanceComplete guards the derived figures: while it is false,
// the lobby balance is not recalculated.
static ox::log::Log const log("common.player");

namespace common {

namespace {

    // Money in message arguments: every integer digit and two decimals, cut.
    std::string Text(xmoney const& amount) { return amount.ToString(-1, 2, xmoney::ROUND_TRUNCATE); }

    // Takes its argument by value because Truncate changes the object itself. For example, 1.23456
    // becomes 1.2346.
    xmoney RoundedHalfUp4(xmoney amount)
    {
        amount.Truncate(4, xmoney::ROUND_HALF_UP);
        return amount;
    }

    // Value n of the current item cut as a buffer of `size` characters
    // keeps it; `fallback` when absent.
    std::string Value(CKCBL const& item, int32_t n, size_t size, char const* fallback = "")
    {
        char const* value = item.GetString(n);
        std::string text(value ? value : fallback);
        // One character is left out for the terminating zero of such a buffer: size 41 keeps 40
        // characters. Size 0 means no limit.
        if (size > 0 && text.size() >= size)
            text.resize(size - 1);
        return text;
    }

    // The status that leads the answer item (40 characters); "unknown"
    // when the item has none.
    std::string Status(CKCBL& answer, char const* item)
    {
        answer.MainChunk();
        answer.FirstItem();
        if (!answer.FindItem(item))
            return "unknown";
        // The cursor stays on the item, so callers can go on with its values 1 and 2.
        return Value(answer, 0, 41, "unknown");
    }

    bool PlxClient() { return ConfigMainXrs::Instance().IsPLXClient(); }

} // namespace

// Also calls the other three bind methods, so this one call covers rewards, integration and
// protection as well.
void Player::BindWalletPolls()
{
    using K = RequestKind;
    Poll(K::BalanceInfo).Bind(this, &Player::WaitingForBalanceInfoResponse, K::BalanceInfo);
    Poll(K::PLXGetBalanceInfo).Bind(this, &Player::WaitingForPLXGetBalanceInfo, K::PLXGetBalanceInfo);
    Poll(K::PLXGetGameBalance).Bind(this, &Player::WaitingForPLXGetGameBalance, K::PLXGetGameBalance);
    Poll(K::PLXTransferToGameSession)
        .Bind(this, &Player::WaitingForPLXTransferToGameSession, K::PLXTransferToGameSession);
    Poll(K::PLXTransferFromGameSession)
        .Bind(this, &Player::WaitingForPLXTransferFromGameSession, K::PLXTransferFromGameSession);
    Poll(K::PLXEndGameSession).Bind(this, &Player::WaitingForPLXEndGameSession, K::PLXEndGameSession);
    Poll(K::PLXGetTransferMaxBuyIn).Bind(this, &Player::WaitingForPLXGetTransferMaxBuyIn, K::PLXGetTransferMaxBuyIn);
    Poll(K::PLXSetTransferMaxBuyIn).Bind(this, &Player::WaitingForPLXSetTransferMaxBuyIn, K::PLXSetTransferMaxBuyIn);
    Poll(K::PLXGetSessionURL).Bind(this, &Player::WaitingForPLXGetSessionURL, K::PLXGetSessionURL);
    Poll(K::PLXGetURL).Bind(this, &Player::WaitingForPLXGetURL, K::PLXGetURL);
    BindRewardPolls();
    BindIntegrationPolls();
    BindProtectionPolls();
}

bool Player::LoggedIn(char const* operation) const
{
    if (m_loggedIn)
        return true;
    return log.Error("%s(): not logged in", operation);
}

// The wallet kinds answer true while one of theirs waits.
bool Player::WalletRequest(RequestKind kind, char const* operation, ItemWriter const& write)
{
    if (Poll(kind).IsActive())
        return true;
    // A named string keeps the text alive while SendRequest uses its pointer.
    std::string const failure = std::string(operation) + "(): Unable to send KCBL packet on node";
    return SendRequest(kind, operation, write, failure.c_str());
}

// ---- balances ----

bool Player::RequestBalanceInfo(bool force, bool plain)
{
    if (Poll(RequestKind::BalanceInfo).IsActive())
        return true;
    bool sent = false;
    if (plain || !PlxClient()) {
        m_balanceRequestPlx = false;
        sent = SendRequest(
            RequestKind::BalanceInfo, "RequestBalanceInfo",
            [](CKCBL& items) { return items.NewItem("BalanceInfo", KEND); },
            "RequestBalanceInfo(): Unable to send KCBL packet on node");
    } else {
        m_balanceRequestPlx = true;
        // The short form is used when the refresh button is shown, the call is not forced and a
        // complete balance is held. If one of these fails, for example on the first request, the
        // full form is asked for.
        m_fullBalance = !(ConfigMainXrs::Instance().PLXShowRefreshBalanceButton() && !force && m_plxBalanceComplete);
        sent = SendRequest(
            RequestKind::BalanceInfo, "RequestBalanceInfo",
            [this](CKCBL& items) {
                // The second flag asks for the transfer-max setting as long as it is not known.
                return items.NewItem(
                    "PLXGetBalanceInfo", KBOOL, m_fullBalance, KBOOL, !m_transferMaxAtBuyInKnown, KLONG, 0, KEND);
            },
            "RequestBalanceInfo(): Unable to send KCBL packet on node");
    }
    if (sent)
        m_fullBalanceFlags.push_back(m_fullBalance);
    return sent;
}

void Player::WaitingForBalanceInfoResponse()
{
    if (!m_balanceRequestPlx) {
        PollInfoNode(RequestKind::BalanceInfo, "BalanceInfo", [this](CKCBL& answer) {
            xmoney total;
            xmoney bonus;
            xmoney account;
            // Read into locals first, so that an incomplete answer leaves the three balances
            // unchanged.
            if (!answer.GetItem("Success", KMONEY, &total, KMONEY, &bonus, KMONEY, &account, KEND)) {
                Post(messages::kPlayerGetBalanceInfoFailed);
                return;
            }
            m_totalBalance = total;
            m_bonusBalance = bonus;
            m_accountBalance = account;
            Post(messages::kPlayerGetBalanceInfoSuccess);
            Post(messages::kPlayerBalanceUpdated, { Text(m_totalBalance) });
        });
        return;
    }
    PollInfoNode(RequestKind::BalanceInfo, "PLXGetBalanceInfo", [this](CKCBL& answer) {
        if (Status(answer, "PLXGetBalanceInfo") != "OK") {
            Post(messages::kPlayerGetBalanceInfoFailed);
            return;
        }
        bool flag = m_fullBalance;
        if (!m_fullBalanceFlags.empty()) {
            flag = m_fullBalanceFlags.front();
            m_fullBalanceFlags.pop_front();
        }
        // The same flag decides on the account figures and the currency data: a short answer is
        // read for neither.
        if (!PLXReadBalanceInfoResponse(answer, flag, flag)) {
            Post(messages::kPlayerGetBalanceInfoFailed);
            return;
        }
        Post(messages::kPlayerGetBalanceInfoSuccess);
        // Outside a game the lobby shows back-office money, during a game the chips.
        PLXUpdateLobbyBalance(m_plxCurrentGameId == 0);
    });
}

bool Player::PLXGetBalanceInfo(int32_t gameId, bool force)
{
    if (!LoggedIn("PLXGetBalanceInfo"))
        return false;
    // During a running game the request goes out with game id 0, whatever id the caller passed.
    m_requestedGameId = m_plxCurrentGameId != 0 ? 0 : gameId;
    m_fullBalance = true;
    // A short answer will do if the balance is complete and no new game bonus is needed: either no
    // game is asked for or its bonus is already held. With game 7 held, asking for game 9 forces
    // the full form.
    if (ConfigMainXrs::Instance().PLXShowRefreshBalanceButton() && !force && m_plxBalanceComplete
        && !m_playingInstantGame && (m_requestedGameId == 0 || m_requestedGameId == m_heldGameId))
        m_fullBalance = false;
    if (Poll(RequestKind::PLXGetBalanceInfo).IsActive())
        return true;
    // The held bonus belongs to one game. With 7 held and 9 requested it is cleared, so that the
    // bonus of game 7 is not taken for that of game 9.
    if (m_requestedGameId != m_heldGameId) {
        m_heldGameBonus = xmoney();
        m_heldGameId = 0;
    }
    if (!WalletRequest(RequestKind::PLXGetBalanceInfo, "PLXGetBalanceInfo", [this](CKCBL& items) {
            return items.NewItem("PLXGetBalanceInfo", KBOOL, m_fullBalance, KBOOL, !m_transferMaxAtBuyInKnown, KLONG,
                m_requestedGameId, KEND);
        }))
        return false;
    // The poll was found idle above, so true came from SendRequest and not from a request already
    // waiting.
    m_fullBalanceFlags.push_back(m_fullBalance);
    return true;
}

void Player::WaitingForPLXGetBalanceInfo()
{
    PollInfoNode(RequestKind::PLXGetBalanceInfo, "PLXGetBalanceInfo", [this](CKCBL& answer) {
        std::string const status = Status(answer, "PLXGetBalanceInfo");
        if (status != "OK") {
            Post(messages::kPLXBalanceInfoFailed, { status });
            return;
        }
        // Reading the answer overwrites m_boBonus, so the general bonus is saved beforehand.
        xmoney const generalBonus = m_boBonus;
        bool flag = m_fullBalance;
        if (!m_fullBalanceFlags.empty()) {
            flag = m_fullBalanceFlags.front();
            m_fullBalanceFlags.pop_front();
        }
        if (!PLXReadBalanceInfoResponse(answer, flag, flag)) {
            Post(messages::kPLXBalanceInfoFailed, { status });
            return;
        }
        Post(messages::kPLXBalanceInfoUpdated);
        // For a single game, the bonus just read is that game's own. It moves to m_heldGameBonus
        // and the general bonus returns before the lobby balance is worked out from it.
        if (m_fullBalance && m_requestedGameId != 0) {
            m_heldGameBonus = m_boBonus;
            m_heldGameId = m_requestedGameId;
            m_boBonus = generalBonus;
        }
        PLXUpdateLobbyBalance(m_plxCurrentGameId == 0);
    });
}

// Reads the balance items of an answer. The account item is optional by parameter, the casino item
// is required. Both searches begin again at the first item, so their order in the packet does not
// matter here. A missing item marks the balance incomplete; account figures read before a missing
// casino item stay stored.
bool Player::PLXReadBalanceResponse(CKCBL& answer, bool readAccount)
{
    answer.RestartMode(1);
    answer.MainChunk();
    answer.FirstItem();
    if (readAccount) {
        xmoney account;
        xmoney bonus;
        if (!answer.GetItem(messages::kPLXAccountBalance, KMONEY, &account, KMONEY, &bonus, KEND)) {
            m_plxBalanceComplete = false;
            return log.Error("PLXHandleBalanceResponse(): missing PLX.AccountBalance item in response");
        }
        m_boAccountBalance = account;
        m_boBonus = bonus;
        m_boCashBalance = account;
    }
    xmoney maxWithdrawal;
    xmoney bonus;
    if (!answer.GetItem(messages::kPLXCasinoBalance, KMONEY, &maxWithdrawal, KMONEY, &bonus, KEND)) {
        m_plxBalanceComplete = false;
        return log.Error("PLXHandleBalanceResponse(): missing PLX.CasinoBalance item in response");
    }
    m_maxWithdrawal = maxWithdrawal;
    m_bonus = bonus;
    // Chips are the withdrawable part plus the bonus: 30 and 5 give 35.
    m_chips = maxWithdrawal + bonus;
    return true;
}

// Reads the balances, then on request the currencies and exchange rate, then the buy-in limits
// and, if present, the transfer-max setting. Answers that leave out the account or currency part
// rely on the values stored earlier.
bool Player::PLXReadBalanceInfoResponse(CKCBL& answer, bool readAccount, bool readInfo)
{
    // Worked out before the flag is cleared. A full answer completes the balance by itself; a
    // partial one merely keeps it complete. After a transfer, read with true and false, an
    // incomplete balance thus stays incomplete.
    bool const completeAfter = (readAccount && readInfo) || m_plxBalanceComplete;
    // Cleared up front so that each early return below leaves the balance marked incomplete.
    m_plxBalanceComplete = false;
    if (!PLXReadBalanceResponse(answer, readAccount))
        return false;
    if (readInfo) {
        answer.MainChunk();
        answer.FirstItem();
        if (!answer.FindItem(messages::kPLXBalanceInfo))
            return log.Error("PLXHandleBalanceResponse(): missing PLX.BalanceInfo item in response");
        xmoney rate;
        if (!answer.GetMoney(2, &rate))
            return log.Error("PLXHandleBalanceResponse(): missing PLX.BalanceInfo item in response");
        m_turnRequirements = xmoney();
        m_gsCurrency = Value(answer, 0, 20);
        m_boCurrency = Value(answer, 1, 20);
        m_boExchangeRate = rate;
        // Every back-office figure is divided by it.
        if (!(rate > 0))
            return log.Error("PLXHandleBalanceResponse(): exchange rate %s in response is not above 0",
                rate.ToString(-1, 4, xmoney::ROUND_TRUNCATE).c_str());
    }
    xmoney minimumBuyIn;
    xmoney maxGameBalance;
    if (!answer.GetItem(messages::kPLXBuyinLimits, KMONEY, &minimumBuyIn, KMONEY, &maxGameBalance, KEND))
        return log.Error("PLXHandleBalanceResponse(): missing PLX.MaxBuyInAmount item in response");
    m_minimumBuyIn = minimumBuyIn;
    m_maxGameBalance = maxGameBalance;
    int maxBuyIn = 0;
    // This item may be missing; the setting known so far then stays.
    if (answer.GetItem(messages::kPLXMaxBuyIn, KBOOL, &maxBuyIn, KEND)) {
        m_transferMaxAtBuyInKnown = true;
        m_transferMaxAtBuyIn = maxBuyIn != 0;
    }
    m_plxBalanceComplete = completeAfter;
    return true;
}

// Converts a back-office amount by dividing by the exchange rate: 50 at a rate of 2 gives 25. With
// a rate that is not above 0 it returns false and leaves out alone, so callers must check the
// result before using it.
bool Player::FromBackOffice(xmoney const& amount, xmoney& out) const
{
    if (!(m_boExchangeRate > 0))
        return false;
    out = amount.ConvertDoubleThenDivide(m_boExchangeRate.ToDouble());
    return true;
}

// Fills the three lobby balances, either from the back-office figures or from the running game's
// chips. It returns false and changes nothing if the balance is incomplete or cannot be converted.
bool Player::PLXUpdateLobbyBalance(bool backOffice)
{
    if (!m_plxBalanceComplete)
        return false;
    if (backOffice) {
        xmoney bonus;
        xmoney account;
        if (!FromBackOffice(m_boBonus, bonus) || !FromBackOffice(m_boAccountBalance, account))
            return false;
        m_bonusBalance = RoundedHalfUp4(bonus);
        m_accountBalance = RoundedHalfUp4(account);
        // The total is summed from the rounded parts so that it agrees with them: 1.00004 twice
        // gives 1.0000 + 1.0000 = 2.0000, whereas rounding the raw sum 2.00008 would give 2.0001.
        m_totalBalance = RoundedHalfUp4(m_accountBalance + m_bonusBalance);
    } else {
        m_totalBalance = m_chips;
        m_bonusBalance = m_bonus;
        m_accountBalance = m_maxWithdrawal;
    }
    // During an instant game the members are updated but no message goes out.
    if (!m_playingInstantGame)
        Post(messages::kPlayerBalanceUpdated, { Text(m_totalBalance) });
    return true;
}

// Sends no request and passes no amount; it just prompts listeners to look at the balance again.
bool Player::RefreshBalance()
{
    if (!m_loggedIn)
        return false;
    Post(messages::kPlayerBalanceUpdated);
    return true;
}

// ---- game balance and transfers ----

bool Player::PLXGetGameBalance(int32_t gameId)
{
    if (!LoggedIn("PLXGetGameBalance"))
        return false;
    return WalletRequest(RequestKind::PLXGetGameBalance, "PLXGetGameBalance",
        [gameId](CKCBL& items) { return items.NewItem("PLXGetGameBalance", KLONG, gameId, KEND); });
}

void Player::WaitingForPLXGetGameBalance()
{
    PollInfoNode(
        RequestKind::PLXGetGameBalance, "PLXGetGameBalance",
        [](CKCBL& answer) {
            std::string const status = Status(answer, "PLXGetGameBalance");
            if (status == "OK") {
                xmoney first;
                xmoney second;
                double number = 0;
                if (answer.GetItem("Balance", KMONEY, &first, KMONEY, &second, KDOUBLE, &number, KEND)) {
                    std::ostringstream stream;
                    // The classic locale keeps the decimal point a "." whatever the user's
                    // settings. The stream's default of six significant digits applies, so 0.125
                    // becomes "0.125".
                    stream.imbue(std::locale::classic());
                    stream << number;
                    Post(messages::kPLXGameBalance, { Text(first), Text(second), stream.str() });
                    return;
                }
                log.Error("WaitingForPLXGetGameBalance(): missing Balance item in response");
            }
            // Reached for a bad status and for a missing Balance item alike; in the second case
            // the argument is "OK".
            Post(messages::kPLXGameBalanceFailed, { status });
        },
        [] { Post(messages::kPLXGameBalanceFailed, { "unknown" }); });
}

bool Player::PLXTransferToGameSession(xmoney const& amount)
{
    if (!LoggedIn("PLXTransferToGameSession"))
        return false;
    return WalletRequest(RequestKind::PLXTransferToGameSession, "PLXTransferToGameSession",
        [&amount](CKCBL& items) { return items.NewItem("PLXTransferToGameSession", KMONEY, &amount, KEND); });
}

// Handles the answer to a transfer into the game: new balances first, then the done message, then
// the transfer id for the game history.
void Player::WaitingForPLXTransferToGameSession()
{
    PollInfoNode(
        RequestKind::PLXTransferToGameSession, "PLXTransferToGameSession",
        [this](CKCBL& answer) {
            std::string status = "unknown";
            std::string text;
            std::string transferId;
            answer.MainChunk();
            answer.FirstItem();
            if (answer.FindItem("PLXTransferToGameSession")) {
                // Copied out now, because reading the balances moves the cursor off this item. The
                // limits keep 40, 250 and 64 characters.
                status = Value(answer, 0, 41, "unknown");
                text = Value(answer, 1, 251);
                transferId = Value(answer, 2, 65);
            }
            // The answer is read with account figures but without currency data, so the exchange
            // rate from an earlier balance answer stays in use.
            if (status == "OK" && PLXReadBalanceInfoResponse(answer, true, false)) {
                // The money now sits in the game, so the lobby figures come from the chips.
                PLXUpdateLobbyBalance(false);
                Post(messages::kPLXTransferDone);
                UpdateZktTransferId(transferId, "");
                return;
            }
            Post(messages::kPLXTransferFailed, { status, text });
        },
        [] {
            Post(messages::kPLXTransferFailed, { "unknown", "" });
        });
}

bool Player::PLXTransferFromGameSession(xmoney const& amount)
{
    if (!LoggedIn("PLXTransferFromGameSession"))
        return false;
    return WalletRequest(RequestKind::PLXTransferFromGameSession, "PLXTransferFromGameSession",
        [&amount](CKCBL& items) { return items.NewItem("PLXTransferFromGameSession", KMONEY, &amount, KEND); });
}

void Player::WaitingForPLXTransferFromGameSession()
{
    PollInfoNode(
        RequestKind::PLXTransferFromGameSession, "PLXTransferFromGameSession",
        [this](CKCBL& answer) {
            std::string const status = Status(answer, "PLXTransferFromGameSession");
            // Just the plain balances are read here; limits and currency stay, and a successful
            // read does not turn an incomplete balance into a complete one. The done message is
            // posted even if the lobby balance could not be updated.
            if (status == "OK" && PLXReadBalanceResponse(answer, true)) {
                PLXUpdateLobbyBalance(false);
                Post(messages::kPLXTransferDone);
                return;
            }
            Post(messages::kPLXTransferFailed, { status });
        },
        [] { Post(messages::kPLXTransferFailed, { "unknown" }); });
}

// Sends nothing: it starts the poll that waits for the server's end-of-session answer, or skips
// that when the session has already ended. Then the client state is set back to being outside a
// game.
bool Player::PLXWaitForEndGameSession(bool alreadyEnded)
{
    if (!LoggedIn("PLXWaitForEndGameSession"))
        return false;
    if (!alreadyEnded) {
        RequestPoll& poll = Poll(RequestKind::PLXEndGameSession);
        // With a wait already running the method returns before the reset below.
        if (poll.IsActive())
            return true;
        poll.Start();
    }
    m_plxCurrentGameId = 0;
    // -1 means that no amount is held, as elsewhere for the reserved amount.
    m_effectiveReservedAtGameStart = xmoney(-1);
    return true;
}

void Player::WaitingForPLXEndGameSession()
{
    // Shared by both outcomes, so listeners hear of the session's end even if the balances could
    // not be read. The handler's lambda holds it by reference, so that lambda must not outlive
    // this call.
    auto const ended = [this] {
        Post(messages::kPLXEndGameSessionReceived);
        UpdateZktTransferId("", "");
    };
    PollInfoNode(
        RequestKind::PLXEndGameSession, "PLXEndGameSession",
        [this, &ended](CKCBL& answer) {
            if (PLXReadBalanceResponse(answer, true))
                PLXUpdateLobbyBalance(true);
            else
                log.Error("WaitingForPLXEndGameSession(): missing items in the response");
            ended();
        },
        ended);
}

// Passes the transfer id on to the game executer, for PLX clients that show the game session in
// the game history.
void Player::UpdateZktTransferId(std::string const& transferId, std::string const& extra)
{
    ConfigMainXrs& config = ConfigMainXrs::Instance();
    if (!config.IsPLXClient() || !config.PLXShowGameSessionInGameHistory())
        return;
    // An empty id or a single space posts the message without arguments, which is how the end of a
    // session is reported.
    if (transferId.empty() || transferId == " ") {
        Post(messages::kGameExecuterZKTTransferId);
        return;
    }
    // The order is fixed: transfer id, game id, then the extra text if there is one. Id "A1" in
    // game 7 gives "A1", "7".
    std::vector<std::string> arguments { transferId, std::to_string(m_plxCurrentGameId) };
    if (!extra.empty())
        arguments.push_back(extra);
    Post(messages::kGameExecuterZKTTransferId, arguments);
}

// ---- transfer max at buy-in ----

bool Player::GetTransferMaxAtBuyIn(bool& value) const
{
    if (!m_transferMaxAtBuyInKnown)
        return false;
    value = m_transferMaxAtBuyIn;
    return true;
}

bool Player::PLXGetTransferMaxBuyIn()
{
    if (!LoggedIn("PLXGetTransferMaxBuyIn"))
        return false;
    // A known setting is reported at once without asking the server; the caller gets the same
    // message as after an answer.
    if (m_transferMaxAtBuyInKnown) {
        Post(messages::kPLXTransferMaxBuyIn, { m_transferMaxAtBuyIn ? "1" : "0" });
        return true;
    }
    return WalletRequest(RequestKind::PLXGetTransferMaxBuyIn, "PLXGetTransferMaxBuyIn",
        [](CKCBL& items) { return items.NewItem("PLXGetTransferMaxBuyIn", KEND); });
}

bool Player::PLXSetTransferMaxBuyIn(bool value)
{
    if (!LoggedIn("PLXSetTransferMaxBuyIn"))
        return false;
    // Checked before the setting is marked unknown, so a repeated call does not disturb the state
    // while an answer is awaited.
    if (Poll(RequestKind::PLXSetTransferMaxBuyIn).IsActive())
        return true;
    // From here until an answer confirms it, neither the old nor the new value counts as known. If
    // sending fails, the setting stays unknown and the next query goes to the server.
    m_transferMaxAtBuyInKnown = false;
    return WalletRequest(RequestKind::PLXSetTransferMaxBuyIn, "PLXSetTransferMaxBuyIn",
        [value](CKCBL& items) { return items.NewItem("PLXSetTransferMaxBuyIn", KBOOL, value, KEND); });
}

// The item holds a success flag and then the value. Without the item or with the flag at 0, both
// members stay as they are, so handlers clear the known flag beforehand and test it afterwards.
void Player::ReadTransferMaxBuyIn(CKCBL& answer, char const* item)
{
    int ok = 0;
    int value = 0;
    if (answer.GetItem(item, KBOOL, &ok, KBOOL, &value, KEND) && ok) {
        m_transferMaxAtBuyInKnown = true;
        m_transferMaxAtBuyIn = value != 0;
    }
}

void Player::WaitingForPLXGetTransferMaxBuyIn()
{
    // Cleared first, so that after reading, the known flag tells whether this answer delivered the
    // setting.
    m_transferMaxAtBuyInKnown = false;
    auto const report = [this] {
        if (m_transferMaxAtBuyInKnown)
            Post(messages::kPLXTransferMaxBuyIn, { m_transferMaxAtBuyIn ? "1" : "0" });
        else
            Post(messages::kPLXTransferMaxBuyInFailed);
    };
    PollInfoNode(
        RequestKind::PLXGetTransferMaxBuyIn, "PLXGetTransferMaxBuyIn",
        [this, &report](CKCBL& answer) {
            ReadTransferMaxBuyIn(answer, "PLXGetTransferMaxBuyIn");
            report();
        },
        report);
}

void Player::WaitingForPLXSetTransferMaxBuyIn()
{
    auto const report = [this] {
        Post(m_transferMaxAtBuyInKnown ? messages::kPLXSetTransferMaxBuyInSuccess
                                       : messages::kPLXSetTransferMaxBuyInFailed);
    };
    PollInfoNode(
        RequestKind::PLXSetTransferMaxBuyIn, "PLXSetTransferMaxBuyIn",
        [this, &report](CKCBL& answer) {
            // A balance answer may have set the flag in the meantime; clearing it ties the
            // reported result to this answer.
            m_transferMaxAtBuyInKnown = false;
            ReadTransferMaxBuyIn(answer, "PLXSetTransferMaxBuyIn");
            report();
        },
        report);
}

// ---- page URLs ----

bool Player::PLXGetSessionURL(std::string const& page)
{
    if (!LoggedIn("PLXGetSessionURL"))
        return false;
    return WalletRequest(RequestKind::PLXGetSessionURL, "PLXGetSessionURL",
        [&](CKCBL& items) { return items.NewItem("PLXGetSessionURL", KSTRING, page, KSTRING, m_languageIso, KEND); });
}

// Unlike PLXGetSessionURL, this works without a login. Campaign code and visitor id go along as
// empty texts when absent, so the item keeps its four positions.
bool Player::PLXGetURL(std::string const& page)
{
    std::string campaign;
    std::string visitor;
    KeyCode const& keyCode = KeyCode::Instance();
    if (!keyCode.GetCampaignCode(campaign))
        campaign.clear();
    if (!keyCode.GetVisitorId(visitor))
        visitor.clear();
    return WalletRequest(RequestKind::PLXGetURL, "PLXGetURL", [&](CKCBL& items) {
        return items.NewItem(
            "PLXGetURL", KSTRING, page, KSTRING, m_languageIso, KSTRING, campaign, KSTRING, visitor, KEND);
    });
}

// Shared by both URL handlers, which pass in the item name and their two messages. Success needs
// the status "OK" and both texts; the null checks matter because the arguments are built as
// strings from these pointers.
void Player::ReadPageUrl(CKCBL& answer, char const* item, char const* success, char const* failure)
{
    std::string const status = Status(answer, item);
    if (status == "OK" && answer.GetString(1) && answer.GetString(2)) {
        Post(success, { answer.GetString(1), answer.GetString(2) });
        return;
    }
    Post(failure, { status });
}

void Player::WaitingForPLXGetSessionURL()
{
    PollInfoNode(
        RequestKind::PLXGetSessionURL, "PLXGetSessionURL",
        [this](CKCBL& answer) {
            ReadPageUrl(answer, "PLXGetSessionURL", messages::kPLXSessionURL, messages::kPLXSessionURLFailed);
        },
        [] { Post(messages::kPLXSessionURLFailed, { "unknown" }); });
}

void Player::WaitingForPLXGetURL()
{
    PollInfoNode(
        RequestKind::PLXGetURL, "PLXGetURL",
        [this](CKCBL& answer) { ReadPageUrl(answer, "PLXGetURL", messages::kPLXURL, messages::kPLXURLFailed); },
        [] { Post(messages::kPLXURLFailed, { "unknown" }); });
}

// ---- limits of a buy-in and the reserved amount ----

xmoney Player::GetMaxTransferToGame() const
{
    if (!m_plxBalanceComplete)
        return xmoney();
    if (HasMaxGameBalance())
        return m_playingInstantGame ? m_maxGameBalance - m_instantGameFunds : m_maxGameBalance;
    xmoney result;
    // Without a limit the whole back-office money counts: 80 plus a bonus of 20 at a rate of 2
    // gives 50.
    if (!FromBackOffice(m_boAccountBalance + m_boBonus, result))
        return xmoney();
    return RoundedHalfUp4(result);
}

xmoney Player::GetMiniCashierMinBuyChipsAmount() const
{
    // The server's minimum wins once the balance is complete, even when it is 0; a negative one
    // falls back to the configuration.
    if (m_plxBalanceComplete && m_minimumBuyIn >= 0)
        return m_minimumBuyIn;
    return ConfigMainXrs::Instance().GetMiniCashierMinBuyChipsAmount();
}

bool Player::UsingPlxReservedAmount() const
{
    ConfigMainXrs& config = ConfigMainXrs::Instance();
    return config.IsPLXClient() && config.PLXUseReservedAmount();
}

bool Player::ShowPlxReservedAmountInLobby() const
{
    ConfigMainXrs& config = ConfigMainXrs::Instance();
    return config.IsPLXClient() && config.PLXShowReservedAmountInLobby();
}

// A negative m_reservedAmount stands for reserving everything, so just 0 and above count as a
// definite amount.
bool Player::HasPlxReservedAmount() const { return UsingPlxReservedAmount() && m_reservedAmount >= 0; }

// -1 is returned both for reserve-all and when the feature is off; UsingPlxReservedAmount tells
// the two apart.
xmoney Player::GetPlxReservedAmount() const { return UsingPlxReservedAmount() ? m_reservedAmount : xmoney(-1); }

void Player::SetPlxReservedAmount(xmoney const& amount)
{
    if (UsingPlxReservedAmount())
        m_reservedAmount = amount;
}

void Player::SetPlxReserveAll()
{
    if (UsingPlxReservedAmount())
        m_reservedAmount = xmoney(-1);
}

// Takes effect outside tournaments and when transfer-max is known to be off; an unknown setting
// leaves the reserve as it is.
void Player::UpdatePlxReservedAmount(xmoney const& amount)
{
    if (m_lastStartTournamentId == 0 && m_transferMaxAtBuyInKnown && !m_transferMaxAtBuyIn)
        SetPlxReservedAmount(amount);
}

void Player::ReducePlxReservedAmount(xmoney const& amount)
{
    if (!HasPlxReservedAmount())
        return;
    m_reservedAmount = m_reservedAmount - amount;
    // Must stop at zero, because a negative value would turn into reserve-all: 10 reduced by 15
    // gives 0, not -5.
    if (m_reservedAmount < 0)
        m_reservedAmount = xmoney();
}

// Resolves the reserve to a concrete amount where it can. A definite amount is returned as it is;
// reserve-all becomes the chips during a running game, or the converted back-office money at game
// start and outside a game. -1 remains when the feature is off, in an instant game or without a
// usable exchange rate.
xmoney Player::GetPlxEffectiveReservedAmount(bool atGameStart) const
{
    if (!UsingPlxReservedAmount())
        return xmoney(-1);
    if (m_reservedAmount >= 0)
        return m_reservedAmount;
    if (m_plxCurrentGameId != 0 && m_playingInstantGame)
        return xmoney(-1);
    // atGameStart skips this step, since at that moment the account and not the chips shows what
    // can be reserved.
    if (m_plxCurrentGameId != 0 && !atGameStart)
        return m_chips;
    xmoney result;
    if (!m_playingInstantGame && FromBackOffice(GetBackOfficeBonus() + m_boAccountBalance, result))
        return result;
    return xmoney(-1);
}

// Meaningful during a normal PLX game; otherwise -1. PLXWaitForEndGameSession resets the stored
// amount, so a value from one game does not carry over to the next.
xmoney Player::GetPlxEffectiveReservedAmountAtGameStart() const
{
    if (UsingPlxReservedAmount() && m_plxCurrentGameId != 0 && !m_playingInstantGame)
        return m_effectiveReservedAtGameStart;
    return xmoney(-1);
}

} // namespace common
