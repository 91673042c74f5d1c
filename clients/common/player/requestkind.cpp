/*
 * Holds one constant row of facts for each kind of request and hands out the row by the kind's
 * number. The enum value is the index, so the table and RequestKind must change together: a row
 * put in the wrong place still compiles, yet gives its kind another kind's label, answer path and
 * failure message. RequestPoll::Bind takes the label from here to name its timer, and the other
 * columns describe the answer's arrival and the wait. Nothing here changes at run time, so lookups
 * need no set-up and no order.
 */
#include "common/player/requestkind.h"

#include "common/business/gamestartupcomm/gameexecutermessages.h"
#include "common/player/playermessages.h"
#include "common/player/plxmessages.h"

#include <array>

namespace common {

namespace {

    using enum AnswerPath;

    // In the order of RequestKind.
    constexpr std::array<RequestKindInfo, kRequestKindCount> kKinds { {
        { "WaitingForCreateRealResponse", AppServer, messages::kPlayerCreateRealFailed, false, true },
        { "WaitingForCreateFunResponse", InfoNodeItem, messages::kPlayerCreateFunFailed, false, true },
        { "WaitingForUsernameCheckResponse", AppServer, messages::kPlayerUsernameCheckFailed, false, true },
        { "WaitingForGetInfoResponse", InfoNodeItem, nullptr, false, true },
        { "WaitingForLoginResponse", InfoNodeItem, messages::kPlayerLoginFailed, false, true },
        { "WaitingForLogoutResponse", InfoNodeItem, messages::kPlayerLogoutFailed, false, true },
        { "WaitingForPreLogoutResponse", InfoNodeItem, messages::kPlayerPreLogoutFailed, false, true },
        { "WaitingForSetInfoResponse", InfoNodeItem, messages::kPlayerSetInfoFailed, false, true },
        { "WaitingForReferAFriendResponse", InfoNodeItem, messages::kPlayerReferAFriendFailed, false, true },
        { "WaitingForChangePasswordResponse", InfoNodeItem, messages::kPlayerChangePasswordFailed, false, false },
        { "WaitingForChangePasswordCheckResponse", InfoNodeItem, messages::kPlayerChangePasswordCheckFailed, false,
            false },
        { "WaitingForLostPasswordResponse", InfoNodeItem, messages::kPlayerLostPasswordFailed, false, false },
        { "WaitingForBalanceInfoResponse", InfoNodeItem, messages::kPlayerGetBalanceInfoFailed, false, false },
        { "WaitingForReconnectInfoResponse", InfoNodeItem, messages::kPlayerGetReconnectInfoFailed, false, true },
        { "WaitingForCreateReconnectResponse", InfoNodeItem, messages::kPlayerCreateReconnectFailed, false, true },
        { "WaitingForDeleteReconnectResponse", InfoNodeItem, nullptr, false, true },
        { "WaitingForLicenseUrlResponse", AppServer, messages::kPlayerGetLicenseUrlFailed, false, true },
        { "WaitingForSelfExclusionUrlResponse", AppServer, messages::kPlayerGetSelfExclusionUrlFailed, false, true },
        { "WaitingForInstantReconnectInfoResponse", InfoNodeItem, nullptr, false, true },
        { "WaitingForIntegrationGeneralInfoResponse", XmlItem, messages::kPlayerIntegrationGenrealInfoFailed, true,
            false },
        { "WaitingForIntegrationBalanceInUserCurrencyResponse", XmlItem, messages::kPlayerIntegrationBalanceFailed,
            true, false },
        { "WaitingForIntegrationCreditResponse", XmlItem, messages::kPlayerIntegrationCreditFailed, true, false },
        { "WaitingForIntegrationDebitResponse", XmlItem, messages::kPlayerIntegrationDebitFailed, true, false },
        { "WaitingForIntegrationSaveTransferResponse", XmlItem, messages::kPlayerIntegrationSaveTransferFailed, true,
            false },
        { "WaitingForIntegrationSportsBookURLResponse", XmlItem, messages::kSportsbookRequestFailed, true, false },
        { "WaitingForAcceptTermsAndConditionsResponse", XmlItem, messages::kAcceptTermsAndCondFailed, false, false },
        { "WaitingForRecentGames", InfoNodeItem, nullptr, false, false },
        { "WaitingForFavoriteGames", InfoNodeItem, nullptr, false, false },
        { "WaitingForAddFavoriteGames", InfoNodeItem, messages::kPlayerAddingFavoriteGameFailed, false, false },
        { "WaitingForRemoveFavoriteGames", InfoNodeItem, messages::kPlayerRemoveFavoriteGameFailed, false, false },
        { "WaitingForTournamentRegistration", InfoNodeItem, messages::kPlayerTournamentRegistrationFailed, false,
            true },
        { "WaitingForTournamentWithdraw", InfoNodeItem, messages::kPlayerTournamentWithdrawFailed, false, true },
        { "WaitingForTournamentRebuy", InfoNodeItem, messages::kPlayerTournamentRebuyFailed, false, true },
        { "WaitingForPLXGetGameBalance", InfoNodeItem, messages::kPLXGameBalanceFailed, false, false },
        { "WaitingForPLXTransferToGameSession", InfoNodeItem, messages::kPLXTransferFailed, false, false },
        { "WaitingForPLXTransferFromGameSession", InfoNodeItem, messages::kPLXTransferFailed, false, false },
        { "WaitingForStartGame", InfoNodeItem, messages::kGameExecuterStartGameFailed, false, true },
        { "WaitingForStartInstantGame", InfoNodeItem, messages::kGameExecuterStartGameFailed, false, true },
        { "WaitingForPLXGetSessionURL", InfoNodeItem, messages::kPLXSessionURLFailed, false, false },
        { "WaitingForPLXGetURL", InfoNodeItem, messages::kPLXURLFailed, false, false },
        { "WaitingForPLXEndGameSession", InfoNodeItem, nullptr, true, false },
        { "WaitingForPLXGetBalanceInfo", InfoNodeItem, messages::kPLXBalanceInfoFailed, false, false },
        { "WaitingForPLXGetTransferMaxBuyIn", InfoNodeItem, messages::kPLXTransferMaxBuyInFailed, false, false },
        { "WaitingForPLXSetTransferMaxBuyIn", InfoNodeItem, messages::kPLXSetTransferMaxBuyInFailed, false, false },
        { "WaitingForPLXGetRewards", InfoNodeItem, messages::kPlayerPLXGetRewardsFailed, false, false },
        { "WaitingForPLXGetAuthenticationToken", InfoNodeItem, messages::kPlayerPLXGetAuthenticationTokenFailed, false,
            false },
        { "WaitingForGetCashierChatConfiguration", InfoNodeItem, nullptr, false, false },
        { "WaitingForPLXGetGameClientUID", InfoNodeItem, messages::kPlayerPLXGetGameClientUIDFailed, false, false },
        { "WaitingForPPSettings", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPSetNewLimits", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPSetNewSessionLimit", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPSetNewRealityCheck", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPNumSelfExclusions", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPLimitedSelfExclusionAvailable", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPSetSelfExcluded", InfoNodeItem, nullptr, false, false },
    } };

} // namespace

// The reference points into a constant table that lives as long as the program, so a caller may
// keep it. Check failure for null before posting it: GetInfo, RecentGames and PPSettings are among
// the kinds without a message. Do not derive one column from another: PLXEndGameSession is a
// server push though its path is InfoNodeItem, while AcceptTermsAndConditions comes as an XmlItem
// and is not marked as a push.
RequestKindInfo const& GetRequestKindInfo(RequestKind kind)
{
    // The cast gives the row number: Login is the fifth enumerator, value 4, and so reads the
    // fifth row, WaitingForLoginResponse. A kind added before Count enlarges the array by itself;
    // if its row is forgotten the table still compiles, and the last entry is zero-filled, with a
    // null label that Bind cannot turn into a string.
    size_t const index = static_cast<size_t>(kind);
    // With 55 kinds the valid indexes are 0 to 54, and Count itself, 55, falls back to row 0. The
    // enum's underlying type is unsigned, so this one comparison covers every value outside the
    // table. The fallback only keeps the read inside the array: the caller gets CreateReal's label
    // and failure message and no sign that the kind was out of range, so a new caller should check
    // the kind first if that matters.
    return kKinds[index < kRequestKindCount ? index : 0];
}

} // namespace common
