#pragma once

#include <cstddef>
#include <cstdint>

namespace common {

// Every request the player session can have waiting for an answer. At most
// one request of a kind waits at a time; kinds are independent. The order is
// the order of the session's poll blocks.
enum class RequestKind : uint8_t {
    CreateReal,
    CreateFun,
    UsernameCheck,
    GetInfo,
    Login,
    Logout,
    PreLogout,
    SetInfo,
    ReferAFriend,
    ChangePassword,
    ChangePasswordCheck,
    LostPassword,
    BalanceInfo,
    ReconnectInfo,
    CreateReconnect,
    DeleteReconnect,
    LicenseUrl,
    SelfExclusionUrl,
    InstantReconnectInfo,
    IntegrationGeneralInfo,
    IntegrationBalanceInUserCurrency,
    IntegrationCredit,
    IntegrationDebit,
    IntegrationSaveTransfer,
    IntegrationSportsBookURL,
    AcceptTermsAndConditions,
    RecentGames,
    FavoriteGames,
    AddFavoriteGames,
    RemoveFavoriteGames,
    TournamentRegistration,
    TournamentWithdraw,
    TournamentRebuy,
    PLXGetGameBalance,
    PLXTransferToGameSession,
    PLXTransferFromGameSession,
    StartGame,
    StartInstantGame,
    PLXGetSessionURL,
    PLXGetURL,
    PLXEndGameSession,
    PLXGetBalanceInfo,
    PLXGetTransferMaxBuyIn,
    PLXSetTransferMaxBuyIn,
    PLXGetRewards,
    PLXGetAuthenticationToken,
    GetCashierChatConfiguration,
    PLXGetGameClientUID,
    PPSettings,
    PPSetNewLimits,
    PPSetNewSessionLimit,
    PPSetNewRealityCheck,
    PPNumSelfExclusions,
    PPLimitedSelfExclusionAvailable,
    PPSetSelfExcluded,
    Count
};

inline constexpr size_t kRequestKindCount = static_cast<size_t>(RequestKind::Count);

// How a kind's answer comes back.
enum class AnswerPath : uint8_t {
    InfoNodeItem, // a KCBL item on the info node, named by the answer
    AppServer, // the answer of an application-server request
    XmlItem, // the tree in an "XML" item on the info node, named by its root tag
};

struct RequestKindInfo {
    // The poll's label without "Player::" ("WaitingForLoginResponse").
    char const* label;
    AnswerPath path;
    // Posted without arguments when the kind gives up waiting; null when the
    // kind has no failure message.
    char const* failure;
    // The answer is pushed by the server whenever it likes (the end of a game
    // session, the integration answers), so the wait has no limit.
    bool serverPush;
    // What a request of the kind reports when one already waits.
    bool resultWhileWaiting;
};

[[nodiscard]] RequestKindInfo const& GetRequestKindInfo(RequestKind kind);

} // namespace common
