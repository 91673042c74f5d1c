/*
 * Holds message names as compile-time strings, so that senders and listeners share one spelling: a
 * mistyped constant fails to compile, where a mistyped literal would not. Each constant is its
 * text with the dots taken out and a k in front. The list is sorted by text, and the part before
 * the first dot groups the names by component. Nothing here tells which arguments a message
 * carries.
 */
#pragma once

// The bus names the tournament business trades with the casino's views and clock:
// the tournament information box ("TournamentInfo.*"), the tournament view
// ("TournamentView.*"), the casino menu ("CasinoMenu.*"), the lobby's game interface
// ("LobbyGameInterface.*") and the server clock ("ServerClock.*").

namespace common::messages {

// These pointers are constexpr and so have internal linkage: a source file that includes this
// header gets its own copies and needs no definition elsewhere. Two source files may see different
// addresses for the same name, so compare the text, not the pointers.
constexpr char const* kCasinoMenuDisableExitGame = "CasinoMenu.DisableExitGame";
constexpr char const* kCasinoMenuDisableMenuPopup = "CasinoMenu.DisableMenuPopup";
constexpr char const* kCasinoMenuEnableExitGame = "CasinoMenu.EnableExitGame";
constexpr char const* kCasinoMenuEnableGameSelection = "CasinoMenu.EnableGameSelection";
constexpr char const* kCasinoMenuEnableMenuPopup = "CasinoMenu.EnableMenuPopup";
constexpr char const* kCasinoMenuExitCasino = "CasinoMenu.ExitCasino";
constexpr char const* kCasinoMenuExitLobby = "CasinoMenu.ExitLobby";
constexpr char const* kCasinoMenuHideExit = "CasinoMenu.HideExit";
constexpr char const* kCasinoMenuSetPracticeBalance = "CasinoMenu.SetPracticeBalance";
constexpr char const* kCasinoMenuShowExit = "CasinoMenu.ShowExit";
constexpr char const* kLobbyGameInterfaceUpdateLobbyBalance = "LobbyGameInterface.UpdateLobbyBalance";
constexpr char const* kServerClockRequest = "ServerClock.Request";
constexpr char const* kServerClockServerTime = "ServerClock.ServerTime";
// Names with the Ctrl part are distinct from those without it: TournamentInfo.Ctrl.Show and
// TournamentInfo.Show are two messages, and so are TournamentInfo.Ctrl.Size and
// TournamentInfo.SetSize.
constexpr char const* kTournamentInfoCtrlDisable = "TournamentInfo.Ctrl.Disable";
constexpr char const* kTournamentInfoCtrlEnable = "TournamentInfo.Ctrl.Enable";
constexpr char const* kTournamentInfoCtrlHide = "TournamentInfo.Ctrl.Hide";
constexpr char const* kTournamentInfoCtrlMove = "TournamentInfo.Ctrl.Move";
constexpr char const* kTournamentInfoCtrlSetText = "TournamentInfo.Ctrl.SetText";
constexpr char const* kTournamentInfoCtrlSetTextColor = "TournamentInfo.Ctrl.SetTextColor";
constexpr char const* kTournamentInfoCtrlShow = "TournamentInfo.Ctrl.Show";
constexpr char const* kTournamentInfoCtrlSize = "TournamentInfo.Ctrl.Size";
constexpr char const* kTournamentInfoMaximize = "TournamentInfo.Maximize";
constexpr char const* kTournamentInfoMinimize = "TournamentInfo.Minimize";
constexpr char const* kTournamentInfoSetSize = "TournamentInfo.SetSize";
constexpr char const* kTournamentInfoShow = "TournamentInfo.Show";
// Showing this dialog and its closing have a name each. The rebuy dialog further down ends with
// Cancelled instead of Closed.
constexpr char const* kTournamentViewCancelledDialogClosed = "TournamentView.CancelledDialog.Closed";
constexpr char const* kTournamentViewCancelledDialogShow = "TournamentView.CancelledDialog.Show";
constexpr char const* kTournamentViewClose = "TournamentView.Close";
constexpr char const* kTournamentViewEndDialogClosed = "TournamentView.EndDialog.Closed";
constexpr char const* kTournamentViewEndDialogShow = "TournamentView.EndDialog.Show";
constexpr char const* kTournamentViewRebuyDialogCancelled = "TournamentView.RebuyDialog.Cancelled";
constexpr char const* kTournamentViewRebuyDialogShow = "TournamentView.RebuyDialog.Show";
constexpr char const* kTournamentViewRequestFailedDialogClosed = "TournamentView.RequestFailedDialog.Closed";
constexpr char const* kTournamentViewServerDownDialogClosed = "TournamentView.ServerDownDialog.Closed";
constexpr char const* kTournamentViewShow = "TournamentView.Show";

} // namespace common::messages
