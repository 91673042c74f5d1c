/*
 * Gives each event or request of the player session one named constant, so that poster and
 * listener share a single spelling. A constant's identifier is k followed by its text without the
 * dots, and the last part of the text usually tells the outcome, such as Done, Success, Failed or
 * Updated. Compare the contents and not the addresses: a constexpr pointer at namespace scope has
 * internal linkage, so each source file that includes this gets its own. The kPlayerPP names
 * posted by playerprotection.cpp are not declared here.
 */
#pragma once

// The bus names of the player session's family: what it posts about logins, accounts,
// wallets, games and rewards ("Player.*", and the failures of the terms-and-conditions
// and sportsbook requests), and the requests it hears.

namespace common::messages {

// The text has no "Player." prefix, and neither do the next one and the two SportsbookRequest
// names at the end, so a filter on that prefix would miss these four.
constexpr char const* kAcceptTermsAndCondDone = "AcceptTermsAndCond.Done";
constexpr char const* kAcceptTermsAndCondFailed = "AcceptTermsAndCond.Failed";
constexpr char const* kPlayerAddRecentGameDone = "Player.AddRecentGame.Done";
constexpr char const* kPlayerAddingFavoriteGameDone = "Player.AddingFavoriteGame.Done";
constexpr char const* kPlayerAddingFavoriteGameFailed = "Player.AddingFavoriteGame.Failed";
// The names ending in Updated, here and for the nickname and the player icon, have no Failed
// partner, so a listener cannot wait for one to learn that an update went wrong.
constexpr char const* kPlayerBalanceUpdated = "Player.Balance.Updated";
constexpr char const* kPlayerChangePasswordFailed = "Player.ChangePassword.Failed";
constexpr char const* kPlayerChangePasswordSuccess = "Player.ChangePassword.Success";
// The check has only a Failed name, and the forced change below only a Success name. Both texts
// also start with "Player.ChangePassword", so a prefix match without the closing dot would mix
// three families.
constexpr char const* kPlayerChangePasswordCheckFailed = "Player.ChangePasswordCheck.Failed";
constexpr char const* kPlayerChangePasswordForcedSuccess = "Player.ChangePasswordForced.Success";
constexpr char const* kPlayerCreateFunFailed = "Player.CreateFun.Failed";
constexpr char const* kPlayerCreateFunSuccess = "Player.CreateFun.Success";
constexpr char const* kPlayerCreateRealFailed = "Player.CreateReal.Failed";
constexpr char const* kPlayerCreateRealSuccess = "Player.CreateReal.Success";
constexpr char const* kPlayerCreateReconnectFailed = "Player.CreateReconnect.Failed";
constexpr char const* kPlayerCreateReconnectSuccess = "Player.CreateReconnect.Success";
constexpr char const* kPlayerDeleteReconnectSuccess = "Player.DeleteReconnect.Success";
constexpr char const* kPlayerGetBalanceInfoFailed = "Player.GetBalanceInfo.Failed";
constexpr char const* kPlayerGetBalanceInfoSuccess = "Player.GetBalanceInfo.Success";
// This name has no outcome part. Its full text is also the start of the Success text below, so it
// has to be compared whole. No Failed name goes with this pair.
constexpr char const* kPlayerGetCashierChatConfiguration = "Player.GetCashierChatConfiguration";
constexpr char const* kPlayerGetCashierChatConfigurationSuccess = "Player.GetCashierChatConfiguration.Success";
constexpr char const* kPlayerGetFavoriteGamesDone = "Player.GetFavoriteGames.Done";
constexpr char const* kPlayerGetInfoSuccess = "Player.GetInfo.Success";
constexpr char const* kPlayerGetLicenseUrlFailed = "Player.GetLicenseUrl.Failed";
constexpr char const* kPlayerGetLicenseUrlSuccess = "Player.GetLicenseUrl.Success";
constexpr char const* kPlayerGetRecentPlayedGamesDone = "Player.GetRecentPlayedGames.Done";
constexpr char const* kPlayerGetReconnectInfoFailed = "Player.GetReconnectInfo.Failed";
constexpr char const* kPlayerGetReconnectInfoSuccess = "Player.GetReconnectInfo.Success";
// Posted by WaitingForSelfExclusionUrlResponse when the answer holds no readable Result. It
// carries no reason.
constexpr char const* kPlayerGetSelfExclusionUrlFailed = "Player.GetSelfExclusionUrl.Failed";
// Posted after the address has been stored in the player, and without arguments: a listener takes
// the address from the player, not from the message.
constexpr char const* kPlayerGetSelfExclusionUrlSuccess = "Player.GetSelfExclusionUrl.Success";
constexpr char const* kPlayerInstantReconnectInfoDone = "Player.InstantReconnectInfo.Done";
constexpr char const* kPlayerIntegrationBalanceFailed = "Player.IntegrationBalance.Failed";
constexpr char const* kPlayerIntegrationBalanceSuccess = "Player.IntegrationBalance.Success";
constexpr char const* kPlayerIntegrationCreditFailed = "Player.IntegrationCredit.Failed";
constexpr char const* kPlayerIntegrationCreditSuccess = "Player.IntegrationCredit.Success";
constexpr char const* kPlayerIntegrationDebitFailed = "Player.IntegrationDebit.Failed";
constexpr char const* kPlayerIntegrationDebitSuccess = "Player.IntegrationDebit.Success";
constexpr char const* kPlayerIntegrationGenrealInfoFailed = "Player.IntegrationGenrealInfo.Failed";
constexpr char const* kPlayerIntegrationGenrealInfoSuccess = "Player.IntegrationGenrealInfo.Success";
constexpr char const* kPlayerIntegrationSaveTransferFailed = "Player.IntegrationSaveTransfer.Failed";
constexpr char const* kPlayerIntegrationSaveTransferSuccess = "Player.IntegrationSaveTransfer.Success";
constexpr char const* kPlayerLoginFailed = "Player.Login.Failed";
// The outcome part is RealMoneyFailed, not Failed, so this is a different name from
// kPlayerLoginFailed and a listener that wants both has to handle both.
constexpr char const* kPlayerLoginRealMoneyFailed = "Player.Login.RealMoneyFailed";
constexpr char const* kPlayerLoginSuccess = "Player.Login.Success";
constexpr char const* kPlayerLogoutFailed = "Player.Logout.Failed";
constexpr char const* kPlayerLogoutSuccess = "Player.Logout.Success";
constexpr char const* kPlayerLostPasswordFailed = "Player.LostPassword.Failed";
constexpr char const* kPlayerLostPasswordSuccess = "Player.LostPassword.Success";
constexpr char const* kPlayerNicknameUpdated = "Player.Nickname.Updated";
constexpr char const* kPlayerPLXGetAuthenticationTokenFailed = "Player.PLXGetAuthenticationToken.Failed";
constexpr char const* kPlayerPLXGetAuthenticationTokenSuccess = "Player.PLXGetAuthenticationToken.Success";
constexpr char const* kPlayerPLXGetGameClientUIDFailed = "Player.PLXGetGameClientUID.Failed";
constexpr char const* kPlayerPLXGetGameClientUIDSuccess = "Player.PLXGetGameClientUID.Success";
constexpr char const* kPlayerPLXGetRewardsFailed = "Player.PLXGetRewards.Failed";
constexpr char const* kPlayerPLXGetRewardsSuccess = "Player.PLXGetRewards.Success";
constexpr char const* kPlayerPlayerIconUpdated = "Player.PlayerIcon.Updated";
constexpr char const* kPlayerPreLogoutFailed = "Player.PreLogout.Failed";
constexpr char const* kPlayerPreLogoutSuccess = "Player.PreLogout.Success";
constexpr char const* kPlayerReferAFriendFailed = "Player.ReferAFriend.Failed";
constexpr char const* kPlayerReferAFriendSuccess = "Player.ReferAFriend.Success";
constexpr char const* kPlayerRemoveFavoriteGameDone = "Player.RemoveFavoriteGame.Done";
constexpr char const* kPlayerRemoveFavoriteGameFailed = "Player.RemoveFavoriteGame.Failed";
constexpr char const* kPlayerSetInfoFailed = "Player.SetInfo.Failed";
constexpr char const* kPlayerSetInfoSuccess = "Player.SetInfo.Success";
// The bare text names the action and the three below it add how it ended. Compare the whole text,
// because "Player.TournamentRebuy" is also the start of "Player.TournamentRebuy.Done".
constexpr char const* kPlayerTournamentRebuy = "Player.TournamentRebuy";
constexpr char const* kPlayerTournamentRebuyDone = "Player.TournamentRebuy.Done";
constexpr char const* kPlayerTournamentRebuyFailed = "Player.TournamentRebuy.Failed";
constexpr char const* kPlayerTournamentRebuyLocked = "Player.TournamentRebuy.Locked";
constexpr char const* kPlayerTournamentRegistration = "Player.TournamentRegistration";
constexpr char const* kPlayerTournamentRegistrationDone = "Player.TournamentRegistration.Done";
constexpr char const* kPlayerTournamentRegistrationFailed = "Player.TournamentRegistration.Failed";
constexpr char const* kPlayerTournamentRegistrationLocked = "Player.TournamentRegistration.Locked";
// A fourth outcome that rebuy and withdrawal do not have; code that treats the three tournament
// actions alike needs an extra case here.
constexpr char const* kPlayerTournamentRegistrationTooManyRegistrations
    = "Player.TournamentRegistration.TooManyRegistrations";
// Withdrawal has Done and Failed but no Locked name, unlike the other two tournament actions.
constexpr char const* kPlayerTournamentWithdraw = "Player.TournamentWithdraw";
constexpr char const* kPlayerTournamentWithdrawDone = "Player.TournamentWithdraw.Done";
constexpr char const* kPlayerTournamentWithdrawFailed = "Player.TournamentWithdraw.Failed";
constexpr char const* kPlayerUsernameCheckFailed = "Player.UsernameCheck.Failed";
constexpr char const* kPlayerUsernameCheckSuccess = "Player.UsernameCheck.Success";
constexpr char const* kSportsbookRequestFailed = "SportsbookRequest.Failed";
constexpr char const* kSportsbookRequestSuccess = "SportsbookRequest.Success";

} // namespace common::messages
