#include "common/player/requestkind.h"

#include <array>

namespace common {

namespace {

    using enum AnswerPath;

    // In the order of RequestKind.
    constexpr std::array<RequestKindInfo, kRequestKindCount> kKinds { {
        { "WaitingForCreateRealResponse", AppServer, "Player.CreateReal.Failed", false, true },
        { "WaitingForCreateFunResponse", InfoNodeItem, "Player.CreateFun.Failed", false, true },
        { "WaitingForUsernameCheckResponse", AppServer, "Player.UsernameCheck.Failed", false, true },
        { "WaitingForGetInfoResponse", InfoNodeItem, nullptr, false, true },
        { "WaitingForLoginResponse", InfoNodeItem, "Player.Login.Failed", false, true },
        { "WaitingForLogoutResponse", InfoNodeItem, "Player.Logout.Failed", false, true },
        { "WaitingForPreLogoutResponse", InfoNodeItem, "Player.PreLogout.Failed", false, true },
        { "WaitingForSetInfoResponse", InfoNodeItem, "Player.SetInfo.Failed", false, true },
        { "WaitingForReferAFriendResponse", InfoNodeItem, "Player.ReferAFriend.Failed", false, true },
        { "WaitingForChangePasswordResponse", InfoNodeItem, "Player.ChangePassword.Failed", false, false },
        { "WaitingForChangePasswordCheckResponse", InfoNodeItem, "Player.ChangePasswordCheck.Failed", false, false },
        { "WaitingForLostPasswordResponse", InfoNodeItem, "Player.LostPassword.Failed", false, false },
        { "WaitingForBalanceInfoResponse", InfoNodeItem, "Player.GetBalanceInfo.Failed", false, false },
        { "WaitingForReconnectInfoResponse", InfoNodeItem, "Player.GetReconnectInfo.Failed", false, true },
        { "WaitingForCreateReconnectResponse", InfoNodeItem, "Player.CreateReconnect.Failed", false, true },
        { "WaitingForDeleteReconnectResponse", InfoNodeItem, nullptr, false, true },
        { "WaitingForLicenseUrlResponse", AppServer, "Player.GetLicenseUrl.Failed", false, true },
        { "WaitingForSelfExclusionUrlResponse", AppServer, "Player.GetSelfExclusionUrl.Failed", false, true },
        { "WaitingForInstantReconnectInfoResponse", InfoNodeItem, nullptr, false, true },
        { "WaitingForIntegrationGeneralInfoResponse", XmlItem, "Player.IntegrationGenrealInfo.Failed", true, false },
        { "WaitingForIntegrationBalanceInUserCurrencyResponse", XmlItem, "Player.IntegrationBalance.Failed", true,
            false },
        { "WaitingForIntegrationCreditResponse", XmlItem, "Player.IntegrationCredit.Failed", true, false },
        { "WaitingForIntegrationDebitResponse", XmlItem, "Player.IntegrationDebit.Failed", true, false },
        { "WaitingForIntegrationSaveTransferResponse", XmlItem, "Player.IntegrationSaveTransfer.Failed", true, false },
        { "WaitingForIntegrationSportsBookURLResponse", XmlItem, "SportsbookRequest.Failed", true, false },
        { "WaitingForAcceptTermsAndConditionsResponse", XmlItem, "AcceptTermsAndCond.Failed", false, false },
        { "WaitingForRecentGames", InfoNodeItem, nullptr, false, false },
        { "WaitingForFavoriteGames", InfoNodeItem, nullptr, false, false },
        { "WaitingForAddFavoriteGames", InfoNodeItem, "Player.AddingFavoriteGame.Failed", false, false },
        { "WaitingForRemoveFavoriteGames", InfoNodeItem, "Player.RemoveFavoriteGame.Failed", false, false },
        { "WaitingForTournamentRegistration", InfoNodeItem, "Player.TournamentRegistration.Failed", false, true },
        { "WaitingForTournamentWithdraw", InfoNodeItem, "Player.TournamentWithdraw.Failed", false, true },
        { "WaitingForTournamentRebuy", InfoNodeItem, "Player.TournamentRebuy.Failed", false, true },
        { "WaitingForPLXGetGameBalance", InfoNodeItem, "PLX.GameBalanceFailed", false, false },
        { "WaitingForPLXTransferToGameSession", InfoNodeItem, "PLX.TransferFailed", false, false },
        { "WaitingForPLXTransferFromGameSession", InfoNodeItem, "PLX.TransferFailed", false, false },
        { "WaitingForStartGame", InfoNodeItem, "GameExecuter.StartGameFailed", false, true },
        { "WaitingForStartInstantGame", InfoNodeItem, "GameExecuter.StartGameFailed", false, true },
        { "WaitingForPLXGetSessionURL", InfoNodeItem, "PLX.SessionURLFailed", false, false },
        { "WaitingForPLXGetURL", InfoNodeItem, "PLX.URLFailed", false, false },
        { "WaitingForPLXEndGameSession", InfoNodeItem, nullptr, true, false },
        { "WaitingForPLXGetBalanceInfo", InfoNodeItem, "PLX.BalanceInfoFailed", false, false },
        { "WaitingForPLXGetTransferMaxBuyIn", InfoNodeItem, "PLX.TransferMaxBuyInFailed", false, false },
        { "WaitingForPLXSetTransferMaxBuyIn", InfoNodeItem, "PLX.SetTransferMaxBuyInFailed", false, false },
        { "WaitingForPLXGetRewards", InfoNodeItem, "Player.PLXGetRewards.Failed", false, false },
        { "WaitingForPLXGetAuthenticationToken", InfoNodeItem, "Player.PLXGetAuthenticationToken.Failed", false,
            false },
        { "WaitingForGetCashierChatConfiguration", InfoNodeItem, nullptr, false, false },
        { "WaitingForPLXGetGameClientUID", InfoNodeItem, "Player.PLXGetGameClientUID.Failed", false, false },
        { "WaitingForPPSettings", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPSetNewLimits", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPSetNewSessionLimit", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPSetNewRealityCheck", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPNumSelfExclusions", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPLimitedSelfExclusionAvailable", InfoNodeItem, nullptr, false, false },
        { "WaitingForPPSetSelfExcluded", InfoNodeItem, nullptr, false, false },
    } };

} // namespace

RequestKindInfo const& GetRequestKindInfo(RequestKind kind)
{
    size_t const index = static_cast<size_t>(kind);
    return kKinds[index < kRequestKindCount ? index : 0];
}

} // namespace common
