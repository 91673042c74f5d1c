#pragma once

// The bus names of the lobby's family ("Lobby.*"), which the lobby program posts and the
// casino business and the chat hear.

namespace common::messages {

constexpr char const* kLobbyInit = "Lobby.Init";

} // namespace common::messages
