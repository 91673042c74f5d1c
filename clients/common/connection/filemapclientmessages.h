#pragma once

// The bus names of the file-map client's family ("FilemapClient.*"): the request for the
// server module list and its progress, success and failure.

namespace common::messages {

constexpr char const* kFilemapClientFailed = "FilemapClient.Failed";
constexpr char const* kFilemapClientProgress = "FilemapClient.Progress";
constexpr char const* kFilemapClientRequest = "FilemapClient.Request";
constexpr char const* kFilemapClientSuccess = "FilemapClient.Success";

} // namespace common::messages
