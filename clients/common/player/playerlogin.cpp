// Login and logout of the player session.
#include "common/player/player.h"

#include "common/config/configmainxrs.h"
#include "common/config/singlevaluexrs.h"
#include "common/connection/connection.h"
#include "common/player/answerreading.h"
#include "common/player/c2dbmachineinfo.h"
#include "common/player/keycode.h"
#include "common/player/machineinfo.h"
#include "common/player/playermessages.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/process/systeminfo.h"
#include "groundwork/strings/stringlistmanager.h"
#include "wirelink/node/commnode.h"

#include <string>

// Takes the player from connecting through login to logout. Login and SendMachineInfoAndProductId
// only set a flag and a step; WaitingForConnection does the sending once the info node exists. The
// answers come back through polls: ReadLoginAnswer fills the session state block by block and
// posts the outcome, and ReadLogoutAnswer ends the session. m_loggedIn links the two halves, as it
// is set by an accepted login and decides whether a logout is sent at all.
static ox::log::Log const log("common.player");

namespace common {

namespace {

    using answer::Find;
    using answer::Text;

} // namespace

// ---- the step machine ----

bool Player::Login()
{
    if (!m_machine.SetStep(&Player::WaitingForConnection))
        return false;
    m_loginPending = true;
    return true;
}

bool Player::SendMachineInfoAndProductId()
{
    if (!m_machine.SetStep(&Player::WaitingForConnection))
        return false;
    m_machineInfoPending = true;
    return true;
}

bool Player::Idle() { return true; }

// Without an info node the step stays as it is and true is returned, so waiting doesn't count as
// an error. If both flags are up, machine address and product id go out before the login.
bool Player::WaitingForConnection()
{
    if (!m_connection.GetInfoNode())
        return true;
    if (m_machineInfoPending) {
        // Lowered before the send, so a failed attempt isn't repeated on its own; the caller has
        // to ask again. The login flag below follows the same rule.
        m_machineInfoPending = false;
        if (!SendMachineIP())
            return log.Error("WaitingForConnection() Login unable to send machine ip");
        if (!SendProductId())
            return log.Error("WaitingForConnection() Login unable to send product id");
    }
    if (m_loginPending) {
        m_loginPending = false;
        if (!SendLogin())
            return log.Error("WaitingForConnection() Login unable to send login");
    }
    m_machine.SetStep(&Player::Idle);
    return true;
}

std::string Player::GetProductId() const { return ProductIdXrs::Instance().GetProductId(); }

namespace {

    // "MachineIP" and "ProductId" have their own line forms.
    bool SendOneText(Connection& connection, char const* operation, char const* item, std::string const& text)
    {
        CCommNode* node = connection.GetInfoNode();
        if (!node)
            return log.Error("%s() infoNode for connection is not created.", operation);
        if (!node->SendInit())
            return log.Error("%s() Unable to init send on infoNode.", operation);
        if (!node->sendKCBL.NewItem(item, KSTRING, text, KEND)) {
            // Starts the send over after a failed item, so that nothing half written is left for
            // the next packet.
            node->SendInit();
            return log.Error("%s() Unable to add the item.", operation);
        }
        if (!node->SendKCBLPacket(false))
            return log.Error("%s() Unable to send KCBL packet on infoNode.", operation);
        return true;
    }

} // namespace

bool Player::SendMachineIP()
{
    std::string const address = xGetMachineIP();
    if (!SendOneText(m_connection, "SendMachineIP", "MachineIP", address))
        return false;
    log.Info("Player::SendMachineIP We are using MachineIP=%s\n", address.c_str());
    return true;
}

bool Player::SendProductId()
{
    std::string const productId = GetProductId();
    if (!SendOneText(m_connection, "SendProductId", "ProductId", productId))
        return false;
    log.Info("Player::SendProductId We are using ProductId=%s\n", productId.c_str());
    return true;
}

// A login already waiting for its answer is not sent twice; the call returns true. Everything the
// packet needs is gathered before SendRequest, and the lambda only writes it.
bool Player::SendLogin()
{
    RequestPoll& poll = Poll(RequestKind::Login);
    if (poll.IsActive())
        return true;
    // The braces zero the structure, so a field that FillInfo leaves alone goes out as empty and
    // not as random memory.
    c2dbMachineInfo machine {};
    MachineInfo::Instance().FillInfo(machine);
    std::string campaign;
    bool const hasCampaign = KeyCode::Instance().GetKeyCode(campaign);
    auto const write = [&](CKCBL& items) {
        // A token takes the place of user name and password whenever there is one. Both forms go
        // on with the same fields in the same order, so a change to one has to be made in the
        // other.
        bool const credentials = m_token.empty() ? items.NewItem("Login", KSTRING, m_username, KSTRING, m_password,
                                     KULONG, m_cin, KSTRING, m_currencyIso, KSTRING, m_languageIso, KULONG, 2u, KEND)
                                                 : items.NewItem("LoginWithToken", KSTRING, m_token, KULONG, m_cin,
                                                     KSTRING, m_currencyIso, KSTRING, m_languageIso, KULONG, 2u, KEND);
        // The chain stops at the first item that fails. Machine info always follows the
        // credentials, while the campaign is added only if a key code was found.
        return credentials
            && items.NewItem("MachineInfo", KSTRING, machine.operatingSystem, KSTRING, machine.directX, KSTRING,
                machine.processor, KSTRING, machine.processorFeatures, KSTRING, machine.screen, KULONG,
                machine.totalMemory, KULONG, machine.availableMemory, KLONG, machine.bias, KSTRING,
                machine.standardName, KLONG, machine.standardBias, KSTRING, machine.daylightName, KLONG,
                machine.daylightBias, KSTRING, machine.timeZoneState, KEND)
            && (!hasCampaign || items.NewItem("CampaignInfo", KSTRING, campaign, KEND));
    };
    return SendRequest(
        RequestKind::Login, "SendLogin", write, "Login::SendLogin(): Unable to send KCBL packet on node.");
}

// Without a session there is nothing to end: the result is true, but no packet goes out and so no
// success or failure message follows.
bool Player::SendLogoutItem(RequestKind kind, char const* item, char const* operation)
{
    if (!m_loggedIn)
        return true;
    // Kept in a named string because SendRequest gets only a pointer to the text, which has to
    // stay valid during the call.
    std::string const failure = std::string(operation) + "(): Unable to send KCBL packet on node";
    return SendRequest(
        kind, operation,
        [&](CKCBL& items) { return items.NewItem(item, KSTRING, m_username, KSTRING, m_password, KEND); },
        failure.c_str());
}

bool Player::Logout() { return SendLogoutItem(RequestKind::Logout, "Logout", "SendLogout"); }

bool Player::PreLogout() { return SendLogoutItem(RequestKind::PreLogout, "PreLogout", "SendPreLogout"); }

// ---- answers ----

void Player::WaitingForLoginResponse()
{
    PollInfoNode(RequestKind::Login, "Login", [this](CKCBL& answer) { ReadLoginAnswer(answer); });
}

// Works through the answer in blocks: acceptance, refusal, protection settings, optional items,
// transferred funds. Members are written as each block is read, so a failure in a late block
// leaves the earlier ones stored. Each way out posts a message, so the caller isn't left waiting.
void Player::ReadLoginAnswer(CKCBL& answer)
{
    // An acceptance the user process sent incompletely: the callers still
    // hear that the login did not come through.
    auto const failedWithoutReason = [] { Post(messages::kPlayerLoginFailed, { "-1", "" }); };

    int32_t id = 0;
    xmoney total;
    std::string nickname;
    std::string country;
    int32_t sex = 0;
    int32_t picture = 0;
    int32_t reconnect = 0;
    int32_t instantReconnect = 0;
    // All eight values must be there for an acceptance. They are read into locals first, so an
    // incomplete one changes no member.
    bool const accepted = Find(answer, "Success") && answer.GetLong(0, &id) && answer.GetMoney(1, &total)
        && Text(answer, 2, nickname) && Text(answer, 3, country) && answer.GetLong(4, &sex)
        && answer.GetLong(5, &picture) && answer.GetLong(6, &reconnect) && answer.GetLong(7, &instantReconnect);

    if (!accepted) {
        // An action without an acceptance is reported as success, with the action as argument, but
        // the session isn't opened: m_loggedIn and the player data stay as they were.
        if (Find(answer, "Action")) {
            std::string action;
            if (!Text(answer, 0, action)) {
                log.Error("WaitingForLoginResponse(): Action is NULL");
                failedWithoutReason();
                return;
            }
            Post(messages::kPlayerLoginSuccess, { action });
            return;
        }
        std::string message;
        if (Find(answer, "Message"))
            Text(answer, 0, message);
        // An answer without a code or message still gives a failure with "0" and an empty text, so
        // the first two arguments are present in any case.
        int32_t errorCode = 0;
        if (Find(answer, "ErrorCode"))
            answer.GetLong(0, &errorCode);
        std::vector<std::string> arguments { std::to_string(errorCode), message };
        std::string third;
        // The optional third argument has one of two sources, and "SelfExcluded" wins: if that
        // item exists, "ErrorURL" isn't looked at, even when the text can't be read.
        if (Find(answer, "SelfExcluded")) {
            if (Text(answer, 0, third))
                arguments.push_back(third);
        } else if (Find(answer, "ErrorURL") && Text(answer, 0, third)) {
            arguments.push_back(third);
        }
        Post(messages::kPlayerLoginFailed, arguments);
        return;
    }

    m_id = id;
    m_totalBalance = total;
    m_sex = sex != 0 ? SEX_1 : SEX_0;
    m_pictureIndex = picture;
    m_hasReconnect = m_reconnectReplaying = reconnect != 0;
    m_hasInstantReconnect = instantReconnect != 0;
    // An absent item leaves m_supervisor unchanged, while one that can't be read sets it to false.
    if (Find(answer, "SP")) {
        int supervisor = 0;
        if (!answer.GetBool(0, &supervisor)) {
            log.Info("WaitingForLoginResponse(): Unable to get SP\n");
            supervisor = 0;
        }
        m_supervisor = supervisor != 0;
    }
    m_nickname = nickname;
    m_countryIso = country;
    // From here on a logout is really sent. The failing exits below don't take this back.
    m_loggedIn = true;

    ConfigMainXrs& config = ConfigMainXrs::Instance();
    // An open round can't be resumed while real money games are switched off, so the login ends
    // with a message of its own and the remaining items go unread.
    if (m_hasReconnect && config.DisableRealMoneyGames()) {
        Post(messages::kPlayerLoginRealMoneyFailed);
        log.Info("WaitingForLoginResponse(): Reconnect round not allowed when real money games disabled\n");
        return;
    }

    int enabled = 0;
    int required = 0;
    int dialog = 0;
    int32_t delayDays = 0;
    // Unlike the optional items further down, this one is required with all four values; without
    // it the protection state would be unknown.
    if (!Find(answer, "PP") || !answer.GetBool(0, &enabled) || !answer.GetBool(1, &required)
        || !answer.GetBool(2, &dialog) || !answer.GetLong(3, &delayDays)) {
        log.Error("WaitingForLoginResponse(): Failed to GetItem (%s)\n", "PP");
        failedWithoutReason();
        return;
    }
    m_protectionEnabled = enabled != 0;
    ResourceStrings::StringListManager::GetSharedInstance().SetString(
        "STR_RESPONSIBLEGAMING_NEW_LIMIT_DELAY_DAYS", std::to_string(delayDays), "");
    if (m_protectionEnabled) {
        // The two limit flags count only while protection is enabled. In the other branch they are
        // set to false whatever the answer says.
        m_limitsRequired = required != 0;
        m_limitsDialogOnLogin = dialog != 0;
        log.Debug("WaitingForLoginResponse(): Responsible gaming enabled in database:\n\tLimits required: "
                  "%s\n\tDisplay limits dialog on login: %s\n",
            m_limitsRequired ? "YES" : "NO", m_limitsDialogOnLogin ? "YES" : "NO");
    } else {
        m_limitsRequired = false;
        m_limitsDialogOnLogin = false;
        if (!config.ShowRgMenuEvenIfDisabledInDb())
            Post("MenuPopupView.RemoveCtrl", { "IDB_RESPONSIBLEGAMING" });
        log.Debug("WaitingForLoginResponse(): Responsible gaming disabled in database");
    }

    if (Find(answer, "OnlineTimeLimit")) {
        uint32_t limit = 0;
        uint32_t warning = 0;
        // Limit and warning are taken together or not at all, so a new limit is never paired with
        // an old warning.
        if (answer.GetULong(0, &limit) && answer.GetULong(1, &warning)) {
            m_onlineTimeLimit = limit;
            m_onlineTimeLimitWarning = warning;
        }
    }

    // The terms entry stays in the menu if just one of the three settings calls for it.
    if (!config.IsPLXClient() && !config.IntegrationCustomer() && !config.ShowAndCheckLicense())
        Post("MenuPopupView.RemoveCtrl", { "IDB_TERMSANDCONDITIONS" });

    int32_t newAccount = 0;
    // Only the value 1 marks a new account. Without the item the member keeps its value.
    if (Find(answer, "NewAccount") && answer.GetLong(0, &newAccount))
        m_newPLXAccount = newAccount == 1;
    std::string partner;
    if (Find(answer, "PLXPartnerUID") && Text(answer, 0, 51, partner))
        m_plxPartnerId = partner;

    // The transfer data sits in a chunk of its own, so the position goes back to the main chunk
    // before entering it. No such chunk means no transfer, and the total from "Success" stands.
    answer.MainChunk();
    answer.FirstItem();
    if (answer.EnterChunk("FundsTransfered", false)) {
        xmoney toAmount;
        xmoney bonus;
        xmoney withdrawable;
        double rate = 0;
        std::string toCurrency;
        std::string fromCurrency;
        struct Field {
            char const* name;
            std::function<bool()> read;
        };
        // Name and reader of each required field side by side, so that one loop can check them all
        // and log the name of the missing one.
        Field const fields[] = {
            { "ToAmount", [&] { return answer.GetMoney(0, &toAmount) != 0; } },
            { "Bonus", [&] { return answer.GetMoney(0, &bonus) != 0; } },
            { "Withdrawable", [&] { return answer.GetMoney(0, &withdrawable) != 0; } },
            { "Exchange_rate", [&] { return answer.GetDouble(0, &rate) != 0; } },
            { "ToCurrency", [&] { return Text(answer, 0, toCurrency); } },
            { "FromCurrency", [&] { return Text(answer, 0, fromCurrency); } },
        };
        for (Field const& field : fields) {
            // Each search begins at the first item of the chunk, which makes the order of the
            // fields in the answer irrelevant.
            answer.FirstItem();
            if (!answer.FindItem(field.name) || !field.read()) {
                log.Error("WaitingForLoginResponse(): Failed to GetItem (%s)\n", field.name);
                // Leaves the chunk before giving up, so that the answer isn't left positioned
                // inside it.
                answer.MainChunk();
                failedWithoutReason();
                return;
            }
        }
        // Reached only with all six fields read, so the balances and currencies change together.
        // ToAmount replaces the total set earlier: with 100 in "Success" and 250 here, the balance
        // message below reports 250.
        m_sportsBookCurrency = fromCurrency;
        m_casinoCurrency = toCurrency;
        m_exchangeRate = rate;
        m_casinoAmount = toAmount;
        m_totalBalance = toAmount;
        m_bonusBalance = bonus;
        m_accountBalance = withdrawable;
        if (!answer.ExitChunk())
            log.Error("WaitingForLoginResponse(): Failed to Exit Chunk (%s)\n", "FundsTransfered");
    }

    std::vector<std::string> success;
    if (Find(answer, "Action")) {
        std::string action;
        if (!Text(answer, 0, action)) {
            log.Error("WaitingForLoginResponse(): Action is NULL");
            failedWithoutReason();
            return;
        }
        success.push_back(action);
    }
    // Success goes out first and the nickname and balance follow, so receivers learn of the
    // session before its details. The action is passed only if there was one.
    Post(messages::kPlayerLoginSuccess, success);
    Post(messages::kPlayerNicknameUpdated);
    Post(messages::kPlayerBalanceUpdated, { m_totalBalance.ToString(-1, 2, xmoney::ROUND_TRUNCATE) });
}

// The same reading serves both logouts, with the message names and the flag passed in. The flag
// falls only on "Success"; a refusal leaves the session open. The failure message carries the
// server's text if it can be read and no argument otherwise.
void Player::ReadLogoutAnswer(CKCBL& answer, char const* poll, char const* success, char const* failure, bool& loggedIn)
{
    if (Find(answer, "Success")) {
        loggedIn = false;
        Post(success);
        return;
    }
    if (Find(answer, "Message")) {
        std::string message;
        if (Text(answer, 0, message)) {
            Post(failure, { message });
            return;
        }
        log.Error("%s(): Message is NULL", poll);
    }
    Post(failure);
}

void Player::WaitingForLogoutResponse()
{
    PollInfoNode(RequestKind::Logout, "Logout", [this](CKCBL& answer) {
        ReadLogoutAnswer(answer, "WaitingForLogoutResponse", messages::kPlayerLogoutSuccess,
            messages::kPlayerLogoutFailed, m_loggedIn);
    });
}

void Player::WaitingForPreLogoutResponse()
{
    PollInfoNode(RequestKind::PreLogout, "PreLogout", [this](CKCBL& answer) {
        ReadLogoutAnswer(answer, "WaitingForPreLogoutResponse", messages::kPlayerPreLogoutSuccess,
            messages::kPlayerPreLogoutFailed, m_loggedIn);
    });
}

} // namespace common
