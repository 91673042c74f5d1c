// Integration requests: XML trees in the info node's "XML" item, answered by
// trees whose root tag names the answer; and the page requests of a shell.
#include "common/player/player.h"

#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/player/playermessages.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"
#include "xml/paramio/paramio.h"

#include <locale>
#include <sstream>

// Exchanges XML trees with the info node for account data, credit, debit, saved transfer settings
// and the sports book address. Each request method fills a tree and passes it to SendIntegration,
// which sends it and starts the poll of its kind. PollIntegration later compares the root tag of
// the waiting packet with the one in kIntegrationKinds, checks the generic part and lets
// ReadIntegrationAnswer store the values and post the result. The page requests at the end take no
// part in this: they only post a local message.
static ox::log::Log const log("common.player");

namespace common {

namespace {

    // Reads are order-free: every read starts again at the top of the tree.
    bool ReadText(ParamIO& tree, std::string const& path, std::string& out)
    {
        tree.Restart();
        return tree.read(path.c_str(), out);
    }

    // The text read first tells whether the field exists at all; if not, out stays untouched and
    // the result is false. Setting out to 0 before the second read keeps an old value from
    // surviving when the text gives no number.
    bool ReadLong(ParamIO& tree, std::string const& path, int32_t& out)
    {
        std::string text;
        if (!ReadText(tree, path, text))
            return false;
        out = 0;
        tree.Restart();
        tree.read(path.c_str(), out);
        return true;
    }

    // An amount written as text; a text that is no amount counts as 0.
    void ReadAmount(ParamIO& tree, std::string const& path, xmoney& out)
    {
        std::string text;
        if (!ReadText(tree, path, text))
            return;
        xmoney const parsed(text);
        out = parsed.IsValid() ? parsed : xmoney();
    }

    std::string Flag(bool value) { return value ? "1" : "0"; }

    // The classic locale is set on the stream so that a global locale set elsewhere can't change
    // separators in an amount that goes over the wire.
    std::string AmountText(xmoney const& amount)
    {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream << amount;
        return stream.str();
    }

    // Ties a request kind to the root tag its answer must carry and to the two messages that
    // report the outcome.
    struct IntegrationKind {
        RequestKind kind;
        char const* root;
        char const* success;
        char const* failure;
    };

    // PollIntegration and ReadIntegrationAnswer both go by this table, so a new kind needs a row
    // here as well as a binding. The root is that of the answer, which may differ from the
    // request: a "creditrequest" is answered by a "creditresponse".
    constexpr IntegrationKind kIntegrationKinds[] = {
        { RequestKind::IntegrationGeneralInfo, "generalinfo", messages::kPlayerIntegrationGenrealInfoSuccess,
            messages::kPlayerIntegrationGenrealInfoFailed },
        { RequestKind::IntegrationBalanceInUserCurrency, "balanceresp", messages::kPlayerIntegrationBalanceSuccess,
            messages::kPlayerIntegrationBalanceFailed },
        { RequestKind::IntegrationCredit, "creditresponse", messages::kPlayerIntegrationCreditSuccess,
            messages::kPlayerIntegrationCreditFailed },
        { RequestKind::IntegrationDebit, "debitresponse", messages::kPlayerIntegrationDebitSuccess,
            messages::kPlayerIntegrationDebitFailed },
        { RequestKind::IntegrationSaveTransfer, "savetransfer", messages::kPlayerIntegrationSaveTransferSuccess,
            messages::kPlayerIntegrationSaveTransferFailed },
        { RequestKind::IntegrationSportsBookURL, "sportsbook", messages::kSportsbookRequestSuccess,
            messages::kSportsbookRequestFailed },
    };

    // A kind without a row falls back to the first entry and would then be handled under the
    // general info root and messages.
    IntegrationKind const& Describe(RequestKind kind)
    {
        for (auto const& entry : kIntegrationKinds)
            if (entry.kind == kind)
                return entry;
        return kIntegrationKinds[0];
    }

} // namespace

void Player::BindIntegrationPolls()
{
    using K = RequestKind;
    Poll(K::IntegrationGeneralInfo)
        .Bind(this, &Player::WaitingForIntegrationGeneralInfoResponse, K::IntegrationGeneralInfo);
    Poll(K::IntegrationBalanceInUserCurrency)
        .Bind(this, &Player::WaitingForIntegrationBalanceInUserCurrencyResponse, K::IntegrationBalanceInUserCurrency);
    Poll(K::IntegrationCredit).Bind(this, &Player::WaitingForIntegrationCreditResponse, K::IntegrationCredit);
    Poll(K::IntegrationDebit).Bind(this, &Player::WaitingForIntegrationDebitResponse, K::IntegrationDebit);
    Poll(K::IntegrationSaveTransfer)
        .Bind(this, &Player::WaitingForIntegrationSaveTransferResponse, K::IntegrationSaveTransfer);
    Poll(K::IntegrationSportsBookURL)
        .Bind(this, &Player::WaitingForIntegrationSportsBookURLResponse, K::IntegrationSportsBookURL);
}

// ---- requests ----

bool Player::SendIntegration(RequestKind kind, char const* operation, ParamIO const& tree)
{
    std::string text;
    tree.writeString(text);
    // Every call is a request of its caller: no guard against one that waits.
    if (!SendItems(operation, [&text](CKCBL& items) { return items.NewItem("XML", KSTRING, text, KEND); }))
        return false;
    Poll(kind).Start();
    return true;
}

bool Player::IntegrationRequestGeneralInfo()
{
    ParamIO tree(":");
    tree.write("integration:generalinforequest", std::string("1"));
    return SendIntegration(RequestKind::IntegrationGeneralInfo, "IntegrationRequestGeneralInfo", tree);
}

bool Player::IntegrationRequestBalanceInUserCurrency()
{
    ParamIO tree(":");
    tree.write("integration:balancerequest", 1);
    return SendIntegration(
        RequestKind::IntegrationBalanceInUserCurrency, "IntegrationRequestBalanceInUserCurrency", tree);
}

// The transfer choice is stored locally before the send. A later general info answer that carries
// the field overwrites it.
bool Player::IntegrationRequestCredit(xmoney const& amount, bool transferMaxAtNextLogin)
{
    m_transferMaxAtNextLogin = transferMaxAtNextLogin;
    ParamIO tree(":");
    tree.write("integration:creditrequest:transfermaxatnextlogin", Flag(transferMaxAtNextLogin));
    tree.write("integration:creditrequest:amount", AmountText(amount));
    return SendIntegration(RequestKind::IntegrationCredit, "IntegrationRequestCredit", tree);
}

bool Player::IntegrationRequestDebit(xmoney const& amount)
{
    ParamIO tree(":");
    tree.write("integration:debitrequest:amount", AmountText(amount));
    return SendIntegration(RequestKind::IntegrationDebit, "IntegrationRequestDebit", tree);
}

// Changes the transfer choice without moving money; the same member is set as in a credit request.
bool Player::IntegrationRequestSaveTransfer(bool transferMaxAtNextLogin)
{
    m_transferMaxAtNextLogin = transferMaxAtNextLogin;
    ParamIO tree(":");
    tree.write("integration:savetransfer:transfermaxatnextlogin", Flag(transferMaxAtNextLogin));
    return SendIntegration(RequestKind::IntegrationSaveTransfer, "IntegrationRequestSaveTransfer", tree);
}

// Asks the server for the address of a page, which comes back as the argument of the success
// message. The language is added for PLX clients only.
bool Player::RequestSportsBookURL(std::string const& page)
{
    ParamIO tree(":");
    tree.write("integration:sportsbook:urlrequest", page);
    if (ConfigMainXrs::Instance().IsPLXClient())
        tree.write("integration:sportsbook:urllanguage", m_languageIso);
    return SendIntegration(RequestKind::IntegrationSportsBookURL, "RequestSportsBookURL", tree);
}

// ---- answers ----

bool Player::IntegrationGenericResponse(ParamIO& tree, GenericResponse& response)
{
    std::string const root = tree.GetRootTag();
    std::string const path = root + ":generic_response:";
    response = GenericResponse {};
    bool const userId = ReadLong(tree, path + "userid", response.userId);
    bool const ok = ReadLong(tree, path + "ok", response.ok);
    ReadText(tree, path + "message", response.message);
    ReadLong(tree, path + "messageid", response.messageId);
    // Fixed values for missing fields: -1 for no user and 0 for not ok, so that response is
    // defined even when the result is false.
    if (!userId)
        response.userId = -1;
    if (!ok)
        response.ok = 0;
    // A quitting user process is the business of others.
    return userId && ok && root != "userquit";
}

// Looks at the waiting packet without removing it, and takes it off the node only if it belongs to
// this kind. Several kinds may wait at once, so a packet with another root is left for the poll it
// is meant for.
void Player::PollIntegration(RequestKind kind)
{
    IntegrationKind const& own = Describe(kind);
    CCommNode* node = m_connection.GetInfoNode();
    if (!m_connection.IsConnectedToUserprocess() || !node || !m_head.Refresh(node) || m_head.XmlRoot() != own.root)
        return;
    // The head's reading of the packet; the tree is read whole before any
    // answer is acted on, which may move the head on.
    bool taken = false;
    if (CKCBL* packet = m_head.Document()) {
        // The head has already read from this same packet, so the position is put back to the
        // first item of the main chunk before "XML" is searched.
        packet->RestartMode(1);
        packet->MainChunk();
        packet->FirstItem();
        char const* text = packet->FindItem("XML") ? packet->GetString(0) : nullptr;
        if (text) {
            ParamIO tree(":");
            tree.readString(text);
            GenericResponse response;
            if (tree.GetRootTag() == own.root && IntegrationGenericResponse(tree, response)) {
                taken = true;
                ReadIntegrationAnswer(kind, tree, response);
            }
        }
    }
    if (!taken)
        return;
    // Only a packet that has been dealt with is removed. The buffer filled by RecvPacket belongs
    // to this method and is freed with delete[]; the head then forgets the packet, because its
    // reading would refer to one that is gone.
    char* data = nullptr;
    uint32_t length = 0;
    if (node->RecvPacket(data, length))
        delete[] data;
    node->RecvFree();
    m_head.Forget();
    // Each kind keeps watching for further answers.
    Poll(kind).Start();
}

// Stores the values first and posts afterwards, so a receiver of the message finds the new figures
// in the player. Debit and saved transfer carry nothing to store and go straight to the message.
void Player::ReadIntegrationAnswer(RequestKind kind, ParamIO& tree, GenericResponse const& response)
{
    IntegrationKind const& own = Describe(kind);
    std::string const root = own.root;
    bool ok = response.ok != 0;
    std::vector<std::string> arguments;
    switch (kind) {
    case RequestKind::IntegrationGeneralInfo: {
        // The placeholder goes in first and marks an answer that came without a customer id.
        m_integrationCustomerId = "Err";
        ReadText(tree, root + ":externaluserid", m_integrationCustomerId);
        int32_t transferMax = 0;
        // An answer without this field leaves the current choice alone.
        if (ReadLong(tree, root + ":transfermaxatnextlogin", transferMax))
            m_transferMaxAtNextLogin = transferMax != 0;
        break;
    }
    case RequestKind::IntegrationBalanceInUserCurrency: {
        // All figures are cleared first because ReadAmount skips missing fields. Without this, an
        // amount absent from the answer would keep its value from the previous one and mix two
        // balances.
        m_boCashBalance = m_boAccountBalance = m_boBonus = m_turnRequirements = xmoney();
        m_maxWithdrawal = m_bonus = m_chips = xmoney();
        m_boCurrency.clear();
        m_gsCurrency.clear();
        m_boExchangeRate = xmoney();
        ReadAmount(tree, root + ":backoffice_amount", m_boCashBalance);
        ReadAmount(tree, root + ":backoffice_withdrawable", m_boAccountBalance);
        ReadAmount(tree, root + ":backoffice_bonus", m_boBonus);
        m_boCurrency = "Error";
        ReadText(tree, root + ":backoffice_iso_currency", m_boCurrency);
        ReadAmount(tree, root + ":exchange_ratio", m_boExchangeRate);
        m_gsCurrency = "Error";
        ReadText(tree, root + ":gameserver_iso_currency", m_gsCurrency);
        ReadAmount(tree, root + ":gameserver_amount", m_chips);
        ReadAmount(tree, root + ":gameserver_bonus", m_bonus);
        ReadAmount(tree, root + ":gameserver_withdrawable", m_maxWithdrawal);
        ReadAmount(tree, root + ":turnrequirements", m_turnRequirements);
        // Every back-office figure is divided by the rate.
        if (!(m_boExchangeRate > 0)) {
            log.Error("WaitingForIntegrationBalanceInUserCurrencyResponse(): exchange rate %s is not above 0",
                m_boExchangeRate.ToString(-1, 4, xmoney::ROUND_TRUNCATE).c_str());
            m_plxBalanceComplete = false;
            ok = false;
        }
        break;
    }
    case RequestKind::IntegrationCredit:
        // Cleared first, so that an answer without the field reports no bonus instead of the last
        // one paid.
        m_paidBonus = xmoney();
        ReadAmount(tree, root + ":paid_bonus", m_paidBonus);
        break;
    case RequestKind::IntegrationSportsBookURL:
        // The success message has one argument, the address, while the failure message has none.
        if (ok) {
            std::string url;
            ReadText(tree, root + ":dynamic_url", url);
            arguments.push_back(url);
        }
        break;
    default:
        break;
    }
    Post(ok ? own.success : own.failure, arguments);
    m_integrationErrorMessage = response.message;
}

void Player::WaitingForIntegrationGeneralInfoResponse() { PollIntegration(RequestKind::IntegrationGeneralInfo); }
void Player::WaitingForIntegrationBalanceInUserCurrencyResponse()
{
    PollIntegration(RequestKind::IntegrationBalanceInUserCurrency);
}
void Player::WaitingForIntegrationCreditResponse() { PollIntegration(RequestKind::IntegrationCredit); }
void Player::WaitingForIntegrationDebitResponse() { PollIntegration(RequestKind::IntegrationDebit); }
void Player::WaitingForIntegrationSaveTransferResponse() { PollIntegration(RequestKind::IntegrationSaveTransfer); }
void Player::WaitingForIntegrationSportsBookURLResponse() { PollIntegration(RequestKind::IntegrationSportsBookURL); }

// ---- page requests ----

void Player::SendSportsBookURLRequest(bool useEmbeddedWindow, std::string const& argument, std::string const& page)
{
    Post("SPORTSBOOK", { useEmbeddedWindow ? "GIZMO" : "URL", page, argument });
}

namespace {
    // Chooses the window for the deposit, withdrawal, account, help and support pages. The
    // homepage and the terms take the choice from their caller instead.
    bool Embedded() { return ConfigMainXrs::Instance().UseGizmoForDepositAndWithdraw(); }
}

void Player::IntegrationRequestDepositURL(std::string const& argument)
{
    SendSportsBookURLRequest(Embedded(), argument, "DEPOSIT");
}
void Player::IntegrationRequestWithdrawURL(std::string const& argument)
{
    SendSportsBookURLRequest(Embedded(), argument, "WITHDRAWAL");
}
void Player::IntegrationRequestAccountURL(std::string const& argument)
{
    SendSportsBookURLRequest(Embedded(), argument, "ACCOUNT");
}
void Player::IntegrationRequestHelpURL(std::string const& argument)
{
    SendSportsBookURLRequest(Embedded(), argument, "HELP");
}
// Support has no page of its own and opens the same "HELP" page as the help request.
void Player::IntegrationRequestSupportURL(std::string const& argument)
{
    SendSportsBookURLRequest(Embedded(), argument, "HELP");
}
void Player::IntegrationRequestCustHomepageURL(bool useEmbeddedWindow, std::string const& argument)
{
    SendSportsBookURLRequest(useEmbeddedWindow, argument, "CUST_HOMEPAGE");
}
void Player::IntegrationRequestTermsURL(bool useEmbeddedWindow, std::string const& argument)
{
    SendSportsBookURLRequest(useEmbeddedWindow, argument, "TERMS");
}

} // namespace common
