// Player protection: the limits, session limit, reality check and
// self-exclusion that the player's user process keeps.
#include "common/player/player.h"

#include "common/player/playermessages.h"
#include "common/table/playerprotectionmessages.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "xml/paramio/paramio.h"

static ox::log::Log const log("common.player");

namespace common {

namespace {

    // Value 0 of the answer item cut to 31 characters; false (and a log
    // line naming the poll) when it has none.
    bool AnswerStatus(CKCBL& answer, char const* item, char const* poll, std::string& status)
    {
        answer.MainChunk();
        answer.FirstItem();
        char const* value = answer.FindItem(item) ? answer.GetString(0) : nullptr;
        // A missing item and an item without a value end the same way. The callers here ignore the
        // false result and rely on "unknown" failing their test for "OK".
        if (!value) {
            status = "unknown";
            return log.Error("Player::%s: Bad %s message", poll, item);
        }
        status = value;
        if (status.size() > 31)
            status.resize(31);
        return true;
    }

    // Keeps the amount format in one place, so that both results in kPlayerPPUpdateBetLimits are
    // written alike.
    std::string Text(xmoney const& amount) { return amount.ToString(-1, 2, xmoney::ROUND_TRUNCATE); }

    // A null value becomes an empty string, and a 40-character value keeps its first 31.
    std::string Cut(char const* value)
    {
        std::string text(value ? value : "");
        if (text.size() > 31)
            text.resize(31);
        return text;
    }

    // Searching and reading move the position in the answer, so the handlers call this before each
    // new pass over it.
    void ToTop(CKCBL& answer)
    {
        answer.MainChunk();
        answer.FirstItem();
    }

} // namespace

// Ties each request kind used below to the method that handles its answer. The kind appears twice
// in a line, once to pick the poll and once as Bind's last argument, and the two must agree.
// PPConfirmLoginNoSettings has no entry because it waits for no answer.
void Player::BindProtectionPolls()
{
    using K = RequestKind;
    Poll(K::PPSettings).Bind(this, &Player::WaitingForPPSettings, K::PPSettings);
    Poll(K::PPSetNewLimits).Bind(this, &Player::WaitingForPPSetNewLimits, K::PPSetNewLimits);
    Poll(K::PPSetNewSessionLimit).Bind(this, &Player::WaitingForPPSetNewSessionLimit, K::PPSetNewSessionLimit);
    Poll(K::PPSetNewRealityCheck).Bind(this, &Player::WaitingForPPSetNewRealityCheck, K::PPSetNewRealityCheck);
    Poll(K::PPNumSelfExclusions).Bind(this, &Player::WaitingForPPNumSelfExclusions, K::PPNumSelfExclusions);
    Poll(K::PPLimitedSelfExclusionAvailable)
        .Bind(this, &Player::WaitingForPPLimitedSelfExclusionAvailable, K::PPLimitedSelfExclusionAvailable);
    Poll(K::PPSetSelfExcluded).Bind(this, &Player::WaitingForPPSetSelfExcluded, K::PPSetSelfExcluded);
    Poll(K::SelfExclusionUrl).Bind(this, &Player::WaitingForSelfExclusionUrlResponse, K::SelfExclusionUrl);
}

// ---- settings ----

bool Player::RequestPPSettings(bool refresh)
{
    // Marking all three parts stale makes the cache test below fail. The marks stay until an
    // answer has been read, so a failed refresh does not bring the old values back as current.
    if (refresh)
        m_ppStaleLimits = m_ppStaleSessionLimit = m_ppStaleRealityCheck = true;
    // One stale part is enough to fetch everything again. When all are current, the stored
    // settings are announced without a login check or a wallet request.
    if (m_ppSettingsLoaded && !m_ppStaleLimits && !m_ppStaleSessionLimit && !m_ppStaleRealityCheck) {
        Post(messages::kPlayerPPSettingsRetrieved);
        return true;
    }
    if (!LoggedIn("RequestPPSettings"))
        return false;
    return WalletRequest(RequestKind::PPSettings, "RequestPPSettings",
        [](CKCBL& items) { return items.NewItem("PPGetSettings", KEND); });
}

void Player::WaitingForPPSettings()
{
    PollInfoNode(
        RequestKind::PPSettings, "PPGetSettings",
        [this](CKCBL& answer) {
            // Cleared before the read, so that the setters, which test this flag, refuse to work
            // on settings that could not be read.
            m_ppSettingsLoaded = false;
            ToTop(answer);
            // The four flags choose the parts to read. As the other handlers show, the first is
            // the limits, the second the session limit and the third the reality check; only this
            // full read sets the fourth.
            m_ppSettingsLoaded = m_ppSettings.ReadFromKcbl(answer, true, true, true, true);
            if (!m_ppSettingsLoaded) {
                Post(messages::kPlayerPPRequestFailed);
                return;
            }
            // A full read renews all three parts, so their marks are cleared together, before
            // listeners are told.
            m_ppStaleLimits = m_ppStaleSessionLimit = m_ppStaleRealityCheck = false;
            Post(messages::kPlayerPPSettingsRetrieved);
        },
        [] { Post(messages::kPlayerPPRequestFailed); });
}

// ---- limits ----

bool Player::PPSetNewLimits(std::list<PPNewLimit> const& limits)
{
    if (!LoggedIn("PPSetNewLimits"))
        return false;
    // While an earlier change is under way the new list is not sent, though the result is true;
    // the message that follows belongs to the earlier list.
    if (Poll(RequestKind::PPSetNewLimits).IsActive())
        return true;
    // New limits can only be compared with current ones, so the settings must have been loaded
    // first. The refusal is reported by message, without a status argument, and the call still
    // returns true.
    if (!m_ppSettingsLoaded || m_ppStaleLimits) {
        Post(messages::kPlayerPPSetNewLimitsFailed);
        return true;
    }
    // Only limits that differ from the stored ones are sent: of three passed in, with one changed,
    // one is written.
    std::list<PPNewLimit> changed;
    for (auto const& limit : limits)
        if (!m_ppSettings.IsLimitValueSame(limit))
            changed.push_back(limit);
    // Nothing to change counts as success and posts the same message as an accepted update.
    if (changed.empty()) {
        Post(messages::kPlayerPPSettingsUpdated);
        return true;
    }
    // The list is captured by reference, so the writer has to run before this method returns.
    if (!WalletRequest(RequestKind::PPSetNewLimits, "PPSetNewLimits", [&changed](CKCBL& items) {
            if (items.NewItem("PPSetNewLimits", KEND) && PPNewLimit::WriteToKcbl(changed, items))
                return true;
            return log.Error("PPSetNewLimits(): Unable to write new limits to infoNode.");
        }))
        return false;
    // Set only once the request has gone out. From here the stored limits may no longer match the
    // server's, and further changes are refused until a read succeeds. If the poll fails the mark
    // stays, and RequestPPSettings is the way to clear it.
    m_ppStaleLimits = true;
    return true;
}

void Player::WaitingForPPSetNewLimits()
{
    PollInfoNode(
        RequestKind::PPSetNewLimits, "PPSetNewLimits",
        [this](CKCBL& answer) {
            // Set again because a settings answer that arrived in the meantime may have cleared
            // it. From here only a successful read of the limits clears it.
            m_ppStaleLimits = true;
            std::string status;
            AnswerStatus(answer, "PPSetNewLimits", "WaitingForPPSetNewLimits", status);
            bool daily = false;
            bool exceeded = false;
            xmoney results[2];
            std::string exceededValues[3];
            if (status == "OK") {
                ToTop(answer);
                daily = answer.GetItem("PPDailyResultsUpdated", KMONEY, &results[0], KMONEY, &results[1], KEND) != 0;
                ToTop(answer);
                // All three values must be present, or the item is ignored. They are copied into
                // strings before the answer is rewound and read again.
                if (answer.FindItem("PPLimitsExceeded") && answer.GetString(0) && answer.GetString(1)
                    && answer.GetString(2)) {
                    exceeded = true;
                    for (int32_t n = 0; n < 3; ++n)
                        exceededValues[n] = Cut(answer.GetString(n));
                }
                ToTop(answer);
                // Reads the limits alone, leaving the other parts and their marks as they are. If
                // this fails, "OK" is replaced by "FailedGetLimits", so the failure message does
                // not carry a status of success.
                if (m_ppSettings.ReadFromKcbl(answer, true, false, false, false))
                    m_ppStaleLimits = false;
                else
                    status = "FailedGetLimits";
            }
            // The daily results are posted even when the limits could not be read. Exceeded limits
            // are reported only together with them, and the last two values change places: A, B, C
            // in the answer are posted as A, C, B.
            if (daily) {
                Post(messages::kPlayerPPUpdateBetLimits, { Text(results[0]), Text(results[1]) });
                if (exceeded)
                    Post(messages::kPlayerPPLimitExceeded, { exceededValues[0], exceededValues[2], exceededValues[1] });
            }
            // The stale mark decides the outcome, not the status text, so success is announced
            // only when the stored limits are the new ones.
            if (!m_ppStaleLimits)
                Post(messages::kPlayerPPSettingsUpdated);
            else
                Post(messages::kPlayerPPSetNewLimitsFailed, { status });
        },
        [] { Post(messages::kPlayerPPSetNewLimitsFailed, { "unknown" }); });
}

// ---- session limit and reality check ----

bool Player::PPSetNewSessionLimit(uint32_t minutes)
{
    if (!LoggedIn("PPSetNewSessionLimit"))
        return false;
    if (Poll(RequestKind::PPSetNewSessionLimit).IsActive())
        return true;
    if (!m_ppSettingsLoaded || m_ppStaleSessionLimit) {
        Post(messages::kPlayerPPSetNewSessionLimitFailed);
        return true;
    }
    // Equal minutes alone do not mean there is nothing to do. With 60 in force and another value
    // pending, asking for 60 is still sent; it is skipped only when no pending date is set.
    if (minutes == m_ppSettings.GetSessionLimitMinutes() && m_ppSettings.GetPendingSessionLimEffectiveFrom().empty()) {
        // Posted without the minutes, whereas the answer handler adds them, so listeners must
        // accept both forms.
        Post(messages::kPlayerPPSessionLimitUpdated);
        return true;
    }
    if (!WalletRequest(RequestKind::PPSetNewSessionLimit, "PPSetNewSessionLimit", [minutes](CKCBL& items) {
            if (items.NewItem("PPSetNewSessionLimit", KEND) && PPSettings::WriteNewSessionLimitToKcbl(minutes, items))
                return true;
            return log.Error("PPSetNewSessionLimit(): Unable to write new session limit to infoNode.");
        }))
        return false;
    // Blocks another change of the session limit until its answer, or a full settings read, has
    // renewed the stored value. Limits and reality check have marks of their own and are not held
    // up.
    m_ppStaleSessionLimit = true;
    return true;
}

void Player::WaitingForPPSetNewSessionLimit()
{
    PollInfoNode(
        RequestKind::PPSetNewSessionLimit, "PPSetNewSessionLimit",
        [this](CKCBL& answer) {
            m_ppStaleSessionLimit = true;
            std::string status;
            AnswerStatus(answer, "PPSetNewSessionLimit", "WaitingForPPSetNewSessionLimit", status);
            if (status == "OK") {
                ToTop(answer);
                // Only the second flag is set, so this read renews the session limit alone.
                if (m_ppSettings.ReadFromKcbl(answer, false, true, false, false))
                    m_ppStaleSessionLimit = false;
                else
                    status = "FailedGetSessionLimit";
            }
            // The minutes come from the settings just read, not from the value that was asked for.
            if (!m_ppStaleSessionLimit)
                Post(messages::kPlayerPPSessionLimitUpdated, { std::to_string(m_ppSettings.GetSessionLimitMinutes()) });
            else
                Post(messages::kPlayerPPSetNewSessionLimitFailed, { status });
        },
        [] { Post(messages::kPlayerPPSetNewSessionLimitFailed, { "unknown" }); });
}

bool Player::PPSetNewRealityCheck(bool on)
{
    if (!LoggedIn("PPSetNewRealityCheck"))
        return false;
    if (Poll(RequestKind::PPSetNewRealityCheck).IsActive())
        return true;
    if (!m_ppSettingsLoaded || m_ppStaleRealityCheck) {
        Post(messages::kPlayerPPSetNewRealityCheckFailed);
        return true;
    }
    // Only on or off is compared and sent; the caller has no say in the interval.
    if (on == m_ppSettings.UserHasRealityCheck()) {
        Post(messages::kPlayerPPRealityCheckUpdated);
        return true;
    }
    if (!WalletRequest(RequestKind::PPSetNewRealityCheck, "PPSetNewRealityCheck", [on](CKCBL& items) {
            if (items.NewItem("PPSetNewRealityCheck", KEND) && PPSettings::WriteNewRealityCheckToKcbl(on, items))
                return true;
            return log.Error("PPSetNewRealityCheck(): Unable to write new reality check interval to infoNode.");
        }))
        return false;
    // As with the limits, the mark outlives a failed poll, and the next change is then refused
    // until the settings are read again.
    m_ppStaleRealityCheck = true;
    return true;
}

void Player::WaitingForPPSetNewRealityCheck()
{
    PollInfoNode(
        RequestKind::PPSetNewRealityCheck, "PPSetNewRealityCheck",
        [this](CKCBL& answer) {
            m_ppStaleRealityCheck = true;
            std::string status;
            AnswerStatus(answer, "PPSetNewRealityCheck", "WaitingForPPSetNewRealityCheck", status);
            if (status == "OK") {
                ToTop(answer);
                if (m_ppSettings.ReadFromKcbl(answer, false, false, true, false))
                    m_ppStaleRealityCheck = false;
                else
                    status = "FailedGetRealityCheckInterval";
            }
            if (!m_ppStaleRealityCheck) {
                // Zero stands for switched off: a check every 30 minutes is posted as "30", a
                // disabled one as "0" whatever interval is stored.
                uint32_t const minutes
                    = m_ppSettings.UserHasRealityCheck() ? m_ppSettings.GetRealityCheckMinutes() : 0u;
                Post(messages::kPlayerPPRealityCheckUpdated, { std::to_string(minutes) });
            } else
                Post(messages::kPlayerPPSetNewRealityCheckFailed, { status });
        },
        [] { Post(messages::kPlayerPPSetNewRealityCheckFailed, { "unknown" }); });
}

// ---- self-exclusion ----

bool Player::PPGetNumSelfExclusions()
{
    // Known counts are answered from memory, before the login check and without a request.
    if (m_selfExclusionCountsKnown) {
        Post(messages::kPlayerPPNumSelfExclusions,
            { std::to_string(m_selfExclusionCounts[0]), std::to_string(m_selfExclusionCounts[1]) });
        return true;
    }
    if (!LoggedIn("PPGetNumSelfExclusions"))
        return false;
    return WalletRequest(RequestKind::PPNumSelfExclusions, "PPGetNumSelfExclusions",
        [](CKCBL& items) { return items.NewItem("PPGetNumSelfExclusions", KEND); });
}

void Player::WaitingForPPNumSelfExclusions()
{
    PollInfoNode(
        RequestKind::PPNumSelfExclusions, "PPGetNumSelfExclusions",
        [this](CKCBL& answer) {
            // Cleared first, so that a failed read makes the next call ask the wallet again. The
            // counts are read into locals and copied only when both were found, which keeps the
            // stored pair from being half updated.
            m_selfExclusionCountsKnown = false;
            uint32_t counts[2] = { 0, 0 };
            if (answer.GetItem("PPGetNumSelfExclusions", KULONG, &counts[0], KULONG, &counts[1], KEND)) {
                m_selfExclusionCounts[0] = counts[0];
                m_selfExclusionCounts[1] = counts[1];
                m_selfExclusionCountsKnown = true;
                Post(messages::kPlayerPPNumSelfExclusions, { std::to_string(counts[0]), std::to_string(counts[1]) });
                return;
            }
            Post(messages::kPlayerPPRequestFailed);
        },
        [] { Post(messages::kPlayerPPRequestFailed); });
}

bool Player::PPLimitedSelfExclusionAvailable()
{
    // The answer is not kept, so each call needs a login and a new request.
    if (!LoggedIn("PPLimitedSelfExclusionAvailable"))
        return false;
    return WalletRequest(RequestKind::PPLimitedSelfExclusionAvailable, "PPLimitedSelfExclusionAvailable",
        [](CKCBL& items) { return items.NewItem("PPLimitedSelfExclusionAvailable", KEND); });
}

void Player::WaitingForPPLimitedSelfExclusionAvailable()
{
    PollInfoNode(
        RequestKind::PPLimitedSelfExclusionAvailable, "PPLimitedSelfExclusionAvailable",
        [](CKCBL& answer) {
            // An int rather than a bool receives the KBOOL item; it reaches listeners as the text
            // "1" or "0".
            int available = 0;
            if (answer.GetItem("PPLimitedSelfExclusionAvailable", KBOOL, &available, KEND))
                Post(messages::kPlayerPPLimitedSelfExclusionAvailable, { available ? "1" : "0" });
            else
                Post(messages::kPlayerPPRequestFailed);
        },
        [] { Post(messages::kPlayerPPRequestFailed); });
}

bool Player::PPSetSelfExcluded(uint32_t choice)
{
    if (!LoggedIn("PPSetSelfExcluded"))
        return false;
    // The choice is passed on as it is, with no range check on this side.
    return WalletRequest(RequestKind::PPSetSelfExcluded, "PPSetSelfExcluded",
        [choice](CKCBL& items) { return items.NewItem("PPSetSelfExcluded", KULONG, choice, KEND); });
}

void Player::WaitingForPPSetSelfExcluded()
{
    // Unlike the other wallet polls here, this one passes no failure handler of its own.
    PollInfoNode(RequestKind::PPSetSelfExcluded, "PPSetSelfExcluded", [](CKCBL& answer) {
        answer.MainChunk();
        answer.FirstItem();
        char const* text = answer.FindItem("PPSetSelfExcluded") ? answer.GetString(0) : nullptr;
        // The text is optional: when it is missing or empty the same message goes out without
        // arguments, so listeners must not count on one.
        if (text && *text)
            Post(messages::kPlayerPPSelfExcluded, { text });
        else
            Post(messages::kPlayerPPSelfExcluded);
    });
}

bool Player::PPConfirmLoginNoSettings()
{
    if (!LoggedIn("PPConfirmLoginNoSettings"))
        return false;
    // Sent without a request kind, so no poll is started and no handler here hears of an answer.
    return SendItems(
        "PPConfirmLoginNoSettings", [](CKCBL& items) { return items.NewItem("PPConfirmLoginNoSettings", KEND); },
        "PPConfirmLoginNoSettings(): Unable to send KCBL packet on node");
}

// ---- the self-exclusion page ----

bool Player::RequestSelfExclusionUrl()
{
    // The colon is the path separator, so the dot in "DEDEVOUser.GetSelfExclusionUrl" is part of
    // one node's name. The handler reads Result under that same name.
    ParamIO tree(":");
    tree.write("DEDEVOUser.GetSelfExclusionUrl:ProductID", GetProductId());
    // Goes to the application server rather than the wallet, and without the login check the other
    // requests make.
    return AskAppServer(RequestKind::SelfExclusionUrl, tree);
}

void Player::WaitingForSelfExclusionUrlResponse()
{
    PollAppServer(RequestKind::SelfExclusionUrl, "DEDEVOUser.GetSelfExclusionUrl", [this](ParamIO& answer) {
        std::string url;
        // Read into a local, so a failed answer leaves an address stored earlier untouched.
        if (!answer.read("DEDEVOUser.GetSelfExclusionUrl:Result", url)) {
            Post(messages::kPlayerGetSelfExclusionUrlFailed);
            return;
        }
        // Stored before the message is posted, because the message carries no address and
        // listeners have to find it in the player.
        m_selfExclusionUrl = url;
        Post(messages::kPlayerGetSelfExclusionUrlSuccess);
    });
}

} // namespace common
