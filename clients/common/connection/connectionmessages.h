#pragma once

// The bus names of the connection's family ("Connection.*"): the requests to connect and
// the news of the connections made or failed.

namespace common::messages {

constexpr char const* kConnectionConnectLocal = "Connection.ConnectLocal";
constexpr char const* kConnectionConnectRemote = "Connection.ConnectRemote";
constexpr char const* kConnectionConnectedToAppServer = "Connection.ConnectedToAppServer";
constexpr char const* kConnectionConnectedToUserProcess = "Connection.ConnectedToUserProcess";
constexpr char const* kConnectionDone = "Connection.Done";
constexpr char const* kConnectionFailed = "Connection.Failed";

} // namespace common::messages
