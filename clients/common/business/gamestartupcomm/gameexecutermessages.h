#pragma once

// The bus names of the game executer's family ("GameExecuter.*"): starting a game and
// the news of its loading, failing and ending that the lobby's businesses hear.

namespace common::messages {

constexpr char const* kGameExecuterConfirmExit = "GameExecuter.ConfirmExit";
constexpr char const* kGameExecuterGameExited = "GameExecuter.GameExited";
constexpr char const* kGameExecuterGameLoadFailed = "GameExecuter.GameLoadFailed";
constexpr char const* kGameExecuterGameLoadFailedMsgClosed = "GameExecuter.GameLoadFailedMsgClosed";
constexpr char const* kGameExecuterGameLoading = "GameExecuter.GameLoading";
constexpr char const* kGameExecuterGameStarted = "GameExecuter.GameStarted";
constexpr char const* kGameExecuterGameStartupCommAck = "GameExecuter.GameStartupCommAck";
constexpr char const* kGameExecuterGameStopped = "GameExecuter.GameStopped";
constexpr char const* kGameExecuterJoinGame = "GameExecuter.JoinGame";
constexpr char const* kGameExecuterNewGame = "GameExecuter.NewGame";
constexpr char const* kGameExecuterStartGame = "GameExecuter.StartGame";
constexpr char const* kGameExecuterStartGameFailed = "GameExecuter.StartGameFailed";
constexpr char const* kGameExecuterStartGameSuccess = "GameExecuter.StartGameSuccess";
constexpr char const* kGameExecuterStartInstantGame = "GameExecuter.StartInstantGame";
constexpr char const* kGameExecuterStartReconnectGame = "GameExecuter.StartReconnectGame";
constexpr char const* kGameExecuterZKTTransferId = "GameExecuter.ZKTTransferId";

} // namespace common::messages
