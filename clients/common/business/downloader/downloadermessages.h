/*
 * String constants that let the sender and the receiver of a downloader message refer to the same
 * text. The planning code sends kDownloaderStatusChanged with a module name, and
 * kDownloaderDownloadProgress with a module name followed by a progress value.
 */
#pragma once

// The bus names of the downloader's family ("Downloader.*"): the progress of a game
// package's download and installation that the views show.

namespace common::messages {

constexpr char const* kDownloaderDownloadError = "Downloader.DownloadError";
constexpr char const* kDownloaderDownloadErrorInsufficientDiskSpace = "Downloader.DownloadErrorInsufficientDiskSpace";
constexpr char const* kDownloaderDownloadFinished = "Downloader.DownloadFinished";
constexpr char const* kDownloaderDownloadProgress = "Downloader.DownloadProgress";
constexpr char const* kDownloaderDownloadStarted = "Downloader.DownloadStarted";
constexpr char const* kDownloaderServerDownForUpgrade = "Downloader.ServerDownForUpgrade";
constexpr char const* kDownloaderStartDownload = "Downloader.StartDownload";
constexpr char const* kDownloaderStatusChanged = "Downloader.StatusChanged";
constexpr char const* kDownloaderValidatingCompleted = "Downloader.ValidatingCompleted";
// The End and Ended names, like Start and Started below, are different strings and so different
// messages: a receiver registered for one does not get the other.
constexpr char const* kDownloaderValidatingEnd = "Downloader.ValidatingEnd";
constexpr char const* kDownloaderValidatingEnded = "Downloader.ValidatingEnded";
constexpr char const* kDownloaderValidatingStart = "Downloader.ValidatingStart";
constexpr char const* kDownloaderValidatingStarted = "Downloader.ValidatingStarted";
constexpr char const* kDownloaderValidationProgress = "Downloader.ValidationProgress";

} // namespace common::messages
