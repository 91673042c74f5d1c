/*
 * Gives every bus name of this exchange a single spelling, so that posters and listeners can share
 * a constant, and the request kind table can point its failure column at the names ending in
 * Failed.
 */
#pragma once

// The bus names of the player session's portal exchange ("PLX.*"): the addresses and
// balances it fetches for the portal pages, and their failures.

namespace common::messages {

// The constants are plain pointers with a copy in each source file that includes the header, so
// compare message names by their text and not by address.
constexpr char const* kPLXAccountBalance = "PLX.AccountBalance";
constexpr char const* kPLXBalanceInfo = "PLX.BalanceInfo";
constexpr char const* kPLXBalanceInfoFailed = "PLX.BalanceInfoFailed";
constexpr char const* kPLXBalanceInfoUpdated = "PLX.BalanceInfoUpdated";
constexpr char const* kPLXBuyinAmount = "PLX.BuyinAmount";
constexpr char const* kPLXBuyinLimits = "PLX.BuyinLimits";
constexpr char const* kPLXCasinoBalance = "PLX.CasinoBalance";
constexpr char const* kPLXEndGameSessionReceived = "PLX.EndGameSessionReceived";
constexpr char const* kPLXGameBalance = "PLX.GameBalance";
constexpr char const* kPLXGameBalanceFailed = "PLX.GameBalanceFailed";
constexpr char const* kPLXGetMaxBuyinFlag = "PLX.GetMaxBuyinFlag";
constexpr char const* kPLXMaxBuyIn = "PLX.MaxBuyIn";
constexpr char const* kPLXOpenPortalPage = "PLX.OpenPortalPage";
constexpr char const* kPLXOpenPortalSessionPage = "PLX.OpenPortalSessionPage";
constexpr char const* kPLXSessionURL = "PLX.SessionURL";
constexpr char const* kPLXSessionURLFailed = "PLX.SessionURLFailed";
constexpr char const* kPLXSetTransferMaxBuyInFailed = "PLX.SetTransferMaxBuyInFailed";
constexpr char const* kPLXSetTransferMaxBuyInSuccess = "PLX.SetTransferMaxBuyInSuccess";
constexpr char const* kPLXTransferDone = "PLX.TransferDone";
// Shared by both transfer kinds, to and from the game session, so the name alone does not tell a
// receiver which direction failed.
constexpr char const* kPLXTransferFailed = "PLX.TransferFailed";
constexpr char const* kPLXTransferMaxBuyIn = "PLX.TransferMaxBuyIn";
constexpr char const* kPLXTransferMaxBuyInFailed = "PLX.TransferMaxBuyInFailed";
constexpr char const* kPLXURL = "PLX.URL";
constexpr char const* kPLXURLFailed = "PLX.URLFailed";

} // namespace common::messages
