#pragma once

#include <cstdint>

// The words both halves of a game table exchange on the table's nodes: node
// name suffixes, chunk and item keywords, deallocation reasons and client
// states. Each message is one KCBL document; the message's own sender and
// reader build and read it, with these names.
namespace tableprotocol {

// ---- node names: table name + suffix + "_" + table id ----

inline constexpr char const kPlayerNodeSuffix[] = ":playerNode";
inline constexpr char const kSlotStatusNodeSuffix[] = ":slotStatusNode";
inline constexpr char const kSlotAllocNodeSuffix[] = ":slotAllocNode";
inline constexpr char const kJackpotUpdateNodeSuffix[] = ":jackpotUpdateNode";
inline constexpr char const kPlayerHistoryRequestNodeSuffix[] = ":playerhistoryRequestNode";

// ---- per-player chunks: "{ = <keyword>, <name>, <user id>, <number>" ----

inline constexpr char const kPlayerData[] = "PlayerData"; // for everybody at the table
inline constexpr char const kPrivatePlayerData[] = "PrivatePlayerData"; // for one player
inline constexpr char const kPlNode[] = "PlNode"; // the server's per-player status block

// ---- slot allocation node ----

// Client to server: private chunks holding "Slot".
inline constexpr char const kAllocateSlot[] = "AllocateSlot";
inline constexpr char const kReserveSlot[] = "ReserveSlot";
inline constexpr char const kDeAllocateSlot[] = "DeAllocateSlot";
inline constexpr char const kSlot[] = "Slot";
inline constexpr int32_t kAnySlot = -1; // "AllocateSlot": any free seat
inline constexpr int32_t kLeaveTable = -1; // "DeAllocateSlot": every seat of the sender
inline constexpr char const kRequestReconnect[] = "RequestReconnect";
inline constexpr char const kRequestTimeDiff[] = "RequestTimeDiff";
inline constexpr char const kRequestAnswer[] = "RequestAnswer";
inline constexpr char const kId[] = "Id";

// Server to client.
inline constexpr char const kAllocateSlotAnswer[] = "AllocateSlotAnswer";
inline constexpr char const kReserveSlotAnswer[] = "ReserveSlotAnswer";
inline constexpr char const kDeallocateSlot[] = "DeallocateSlot";
inline constexpr char const kRequestReconnectAnswer[] = "RequestReconnectAnswer";
inline constexpr char const kRequestTimeDiffAnswer[] = "RequestTimeDiffAnswer";
inline constexpr char const kExit[] = "Exit";
inline constexpr char const kTableId[] = "TableId";
inline constexpr char const kAnswer[] = "Answer";
inline constexpr char const kTableType[] = "TableType";
inline constexpr char const kReason[] = "Reason";

// Accepted by the client on this node, though the server sends it on the player node.
inline constexpr char const kJoinRequest[] = "JoinRequest";
inline constexpr char const kRequestId[] = "RequestId";
inline constexpr char const kName[] = "Name";
inline constexpr char const kTableOwner[] = "TableOwner";
inline constexpr int32_t kJoinNameLength = 100;
inline constexpr int32_t kJoinReasonLength = 1000;

// "Reason" of "DeallocateSlot".
enum EDeallocReason : int32_t {
    DEALLOC_REASON_LEFT = 0, // left, reservation expired, timed out, or a secondary seat without a bet
    DEALLOC_REASON_CONNECTION_LOST = 1,
    DEALLOC_REASON_TOURNAMENT_ENDED = 3, // ended or not running
    DEALLOC_REASON_NO_ROUNDS_LEFT = 4, // or the tournament result could not be saved
    DEALLOC_REASON_NO_MONEY_LEFT = 5,
    DEALLOC_REASON_TOURNAMENT_CANCELLED = 6,
    DEALLOC_REASON_SYNCHRONIZED = 7,
};

// ---- slot status node: "SlotAllocStatus", then one "SlotStatus" per slot ----

inline constexpr char const kSlotAllocStatus[] = "SlotAllocStatus";
inline constexpr char const kSlotStatus[] = "SlotStatus";

// ---- table node ----

inline constexpr char const kChangeClientState[] = "ChangeClientState";
inline constexpr char const kChangeGameState[] = "ChangeGameState";
inline constexpr char const kCommand[] = "Command";
inline constexpr char const kNewRound[] = "NewRound"; // the value of "Command"
inline constexpr char const kTimeOut[] = "TimeOut";
inline constexpr char const kServerTime[] = "ServerTime";
inline constexpr char const kRoundId[] = "RoundID";
inline constexpr char const kHello[] = "Hello";
inline constexpr char const kQuit[] = "Quit";
inline constexpr char const kEnableButton[] = "EnableButton";
inline constexpr char const kAccountSum[] = "AccountSum";
inline constexpr char const kPresentationDone[] = "PresentationDone";
inline constexpr char const kUserId[] = "UserID";
inline constexpr char const kReconnectEnd[] = "ReconnectEnd";

// "ChangeClientState" values.
enum EClientTableState : int32_t {
    CLIENTTABLEWAITNEWROUND = 1,
    CLIENTTABLECHECKBETS = 2,
    CLIENTTABLERECVTABLEINFO = 3,
};

// ---- reconnect node: "PlayerSeats", one "S" per slot, stored packets, "ReconnectEnd" ----

inline constexpr char const kPlayerSeats[] = "PlayerSeats";
inline constexpr char const kSeat[] = "S";

// ---- player node, server to client ----

// Per-slot lists: a header item, then one "D" per slot in slot order.
inline constexpr char const kListItem[] = "D";
inline constexpr char const kMoneyList[] = "M";
inline constexpr char const kMoneyJoin[] = "MJ";
inline constexpr char const kThinkList[] = "T";
inline constexpr char const kPlayerIdList[] = "PI";
inline constexpr char const kIcon[] = "IC";
inline constexpr int32_t kIconNameLength = 30;
inline constexpr char const kBetLimitUpdate[] = "BetLimitUpdate";
inline constexpr char const kBalance[] = "Balance";
inline constexpr char const kRemainingLossLimit[] = "RemainingLossLimit";
inline constexpr char const kRemainingWagerLimit[] = "RemainingWagerLimit";
inline constexpr char const kLocked[] = "Locked";
inline constexpr int32_t kLockedTextLength = 32;
inline constexpr char const kRealityCheck[] = "RealityCheck";
inline constexpr char const kSessionLimitExceeded[] = "SessionLimitExceeded";
inline constexpr char const kGameDisabled[] = "GameDisabled";
inline constexpr char const kGameTimer[] = "GameTimer";
inline constexpr char const kGameSpec[] = "GameSpec";
inline constexpr char const kMaxIdle[] = "maxIdle";
inline constexpr char const kMoney[] = "Money";
inline constexpr char const kGetNickname[] = "GetNickname";
inline constexpr char const kNick[] = "Nick";
inline constexpr int32_t kNickLength = 30;
inline constexpr char const kGetPlayerIcon[] = "GetPlayerIcon";
inline constexpr char const kAvatar[] = "Avatar";
inline constexpr char const kPracticeMoney[] = "PracticeMoney";
inline constexpr char const kTournamentMoney[] = "TournamentMoney";
inline constexpr char const kTournamentInfo[] = "TournamentInfo";
inline constexpr char const kPlayerInfo[] = "PlayerInfo";
inline constexpr char const kServerMsg[] = "ServerMsg";
inline constexpr int32_t kServerMsgLength = 1000;

// ---- player node, client to server: private chunks for the sender ----

inline constexpr char const kSetNickname[] = "SetNickname";
inline constexpr char const kNickName[] = "NickName";
inline constexpr int32_t kNickNameLength = 80;
inline constexpr char const kSetPlayerIcon[] = "SetPlayerIcon";
inline constexpr char const kPlayerIcon[] = "PlayerIcon";
inline constexpr char const kSetSessionLimit[] = "SetSessionLimit";
inline constexpr char const kSetRealityCheck[] = "SetRealityCheck";
inline constexpr char const kNewLimit[] = "NewLimit";
inline constexpr char const kGetForTournamentMoney[] = "GetForTournamentMoney";
inline constexpr char const kGetForPracticeMoney[] = "GetForPracticeMoney";
inline constexpr char const kSetForPracticeMoney[] = "SetForPracticeMoney";

// ---- items game modules place on a node of their choice ----

inline constexpr char const kWinHistoryArray[] = "WinHistoryArray";
inline constexpr char const kNumCoinValues[] = "NUM_COIN_VALUES";
inline constexpr char const kCoinValues[] = "COIN_VALUES";
inline constexpr char const kCoinValueIndex[] = "COIN_VALUE_INDEX";
inline constexpr char const kNumJackpotIndexes[] = "NUM_JACKPOT_INDEXES";
inline constexpr char const kJackpotIndexes[] = "JACKPOT_INDEXES";

// ---- player history request node ----

inline constexpr char const kPlayerHistory[] = "PlayerHistory";
inline constexpr char const kGetSessions[] = "GetSessions";
inline constexpr char const kGetPlrSessionGames[] = "GetPlrSessionGames";
inline constexpr char const kGetPlrSessionData[] = "GetPlrSessionData";
inline constexpr char const kGetInstantGameReplay[] = "GetInstantGameReplay";
inline constexpr char const kPhSessionList[] = "PhSessionList";
inline constexpr char const kPhGamesList[] = "PhGamesList";
inline constexpr char const kPhSessionData[] = "PhSessionData";
inline constexpr char const kGame[] = "Game";
inline constexpr char const kData[] = "Data";

// ---- raw messages between a listening server table and user processes ----

inline constexpr char const kClientId[] = "ClientID";
inline constexpr char const kRequestInvite[] = "RequestInvite";
inline constexpr char const kInviteResponse[] = "InviteResponse";
// Sent with its terminating zero byte (5 bytes) every 10 seconds; an incoming
// raw packet that begins with it is dropped.
inline constexpr char const kPing[] = "Ping";
inline constexpr uint32_t kPingLength = sizeof kPing;
inline constexpr uint32_t kPingIntervalMs = 10000;

} // namespace tableprotocol
