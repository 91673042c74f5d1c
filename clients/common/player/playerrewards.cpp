// Bonus rewards and the cashier chat's configuration, authentication token
// and game-client UID.
#include "common/player/player.h"

#include "common/player/playermessages.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/msgcoord/subscriptionhookup.h"

// Fetches the bonus rewards and the values the cashier chat needs. Requests go through
// WalletRequest, and the bound handlers read the answers into members and post success or failure.
// The chat start is a chain driven by messages: the configuration message starts the first
// request, and its success message starts the request for the authentication token. The
// game-client UID is outside that chain and has to be requested separately.
static ox::log::Log const log("common.player");

namespace common {

namespace {

    // The status leading the answer item (40 characters), "unknown" without
    // one; the cursor stays on the item.
    std::string Status(CKCBL& answer, char const* item)
    {
        answer.MainChunk();
        answer.FirstItem();
        if (!answer.FindItem(item))
            return "unknown";
        char const* value = answer.GetString(0);
        std::string status(value ? value : "unknown");
        if (status.size() > 40)
            status.resize(40);
        return status;
    }

    // Returns value n at full length, with an empty text for an absent value, because a
    // std::string must not be built from a null pointer.
    std::string Whole(CKCBL const& item, int32_t n)
    {
        char const* value = item.GetString(n);
        return value ? value : "";
    }

} // namespace

// Besides binding the handlers, this subscribes the two steps of the chat chain, so m_hookup must
// exist before the call.
void Player::BindRewardPolls()
{
    using K = RequestKind;
    Poll(K::PLXGetRewards).Bind(this, &Player::WaitingForPLXGetRewards, K::PLXGetRewards);
    Poll(K::GetCashierChatConfiguration)
        .Bind(this, &Player::WaitingForGetCashierChatConfiguration, K::GetCashierChatConfiguration);
    Poll(K::PLXGetAuthenticationToken)
        .Bind(this, &Player::WaitingForPLXGetAuthenticationToken, K::PLXGetAuthenticationToken);
    Poll(K::PLXGetGameClientUID).Bind(this, &Player::WaitingForPLXGetGameClientUID, K::PLXGetGameClientUID);
    m_hookup->SubscribeMessage(messages::kPlayerGetCashierChatConfiguration, &Player::OnGetCashierChatConfiguration);
    m_hookup->SubscribeMessage(
        messages::kPlayerGetCashierChatConfigurationSuccess, &Player::OnGetCashierChatConfigurationSuccess);
}

// ---- rewards ----

bool Player::PLXRequestRewards()
{
    m_rewards.Clear();
    return WalletRequest(RequestKind::PLXGetRewards, "PLXRequestRewards",
        [](CKCBL& items) { return items.NewItem("PLXGetRewards", KEND); });
}

void Player::WaitingForPLXGetRewards()
{
    PollInfoNode(
        RequestKind::PLXGetRewards, "PLXGetRewards",
        [this](CKCBL& answer) {
            // Status leaves the cursor on the item, which lets the two counts be read straight
            // from values 1 and 2.
            std::string const status = Status(answer, "PLXGetRewards");
            uint32_t bags = 0;
            uint32_t pending = 0;
            bool const counted = answer.GetULong(1, &bags) && answer.GetULong(2, &pending);
            // The counts tell ReadFromKcbl how much to expect. Missing counts or unreadable
            // rewards also end in the failure message, whose argument can then be "OK"; receivers
            // should go by the message, not by the status text.
            if (status == "OK" && counted && m_rewards.ReadFromKcbl(answer, bags, pending)) {
                Post(messages::kPlayerPLXGetRewardsSuccess);
                return;
            }
            Post(messages::kPlayerPLXGetRewardsFailed, { status });
        },
        [] { Post(messages::kPlayerPLXGetRewardsFailed, { "unknown" }); });
}

// ---- cashier chat ----

void Player::OnGetCashierChatConfiguration(msgcoord::Message const& message)
{
    // Only the client itself asks for the chat's credentials.
    if (!message.IsFromOutside())
        GetCashierChatConfiguration(message.Arguments());
}

// Second link of the chain: the configuration is stored by now, so the token can be requested. A
// message from outside does not start it.
void Player::OnGetCashierChatConfigurationSuccess(msgcoord::Message const& message)
{
    if (!message.IsFromOutside())
        PLXGetAuthenticationToken(message.Arguments());
}

void Player::GetCashierChatConfiguration(std::list<std::string> const&)
{
    WalletRequest(RequestKind::GetCashierChatConfiguration, "GetCashierChatConfiguration",
        [](CKCBL& items) { return items.NewItem("GetCashierChatConfiguration", KEND); });
}

void Player::PLXGetAuthenticationToken(std::list<std::string> const&)
{
    WalletRequest(RequestKind::PLXGetAuthenticationToken, "PLXGetAuthenticationToken",
        [](CKCBL& items) { return items.NewItem("PLXGetAuthenticationToken", KEND); });
}

void Player::PLXGetGameClientUID(std::list<std::string> const&)
{
    WalletRequest(RequestKind::PLXGetGameClientUID, "PLXGetGameClientUID",
        [](CKCBL& items) { return items.NewItem("PLXGetGameClientUID", KEND); });
}

// This item has no leading status; its values are server, port and system UID. Without the item
// the handler returns silently, so no success message is posted and the chain stops there.
void Player::WaitingForGetCashierChatConfiguration()
{
    PollInfoNode(RequestKind::GetCashierChatConfiguration, "GetCashierChatConfiguration", [this](CKCBL& answer) {
        answer.MainChunk();
        answer.FirstItem();
        if (!answer.FindItem("GetCashierChatConfiguration"))
            return;
        // A missing port is stored as -1 cast to unsigned, that is 4294967295, which keeps it
        // apart from a real port number.
        int32_t port = -1;
        if (!answer.GetLong(1, &port))
            port = -1;
        m_gpMessageServer = Whole(answer, 0);
        m_gpMessageServerPort = static_cast<uint32_t>(port);
        m_plxGameSystemUID = Whole(answer, 2);
        log.Info("WaitingForGetCashierChatConfiguration(): Successfully received cashier chat configuration.");
        // Posted after the members are set, since this message triggers the token request and
        // tells listeners that the values can be read.
        Post(messages::kPlayerGetCashierChatConfigurationSuccess);
    });
}

// On failure the status goes to the log, not into the message, and a token from an earlier answer
// stays in place.
void Player::WaitingForPLXGetAuthenticationToken()
{
    PollInfoNode(RequestKind::PLXGetAuthenticationToken, "PLXGetAuthenticationToken", [this](CKCBL& answer) {
        std::string const status = Status(answer, "PLXGetAuthenticationToken");
        if (status != "OK") {
            log.Error(
                "WaitingForPLXGetAuthenticationToken(): Failed to retrieve authentication token: %s", status.c_str());
            Post(messages::kPlayerPLXGetAuthenticationTokenFailed);
            return;
        }
        m_plxAuthenticationToken = Whole(answer, 1);
        Post(messages::kPlayerPLXGetAuthenticationTokenSuccess);
    });
}

void Player::WaitingForPLXGetGameClientUID()
{
    PollInfoNode(RequestKind::PLXGetGameClientUID, "PLXGetGameClientUID", [this](CKCBL& answer) {
        std::string const status = Status(answer, "PLXGetGameClientUID");
        // Success is spelled "TRUE" in this answer, where the token and the rewards use "OK"; the
        // two checks cannot be merged as they stand.
        if (status != "TRUE") {
            log.Error("WaitingForPLXGetGameClientUID(): Failed to retrieve game client UID: %s", status.c_str());
            Post(messages::kPlayerPLXGetGameClientUIDFailed);
            return;
        }
        m_plxGameClientUID = Whole(answer, 1);
        Post(messages::kPlayerPLXGetGameClientUIDSuccess);
    });
}

} // namespace common
