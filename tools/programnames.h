#pragma once

// The file names of the installation's programs and libraries, in one place for
// the installer, the updater and the launchers. Every one of them is started
// or loaded from the installation folder by absolute path, never through PATH
// or the current folder.
namespace tools {

inline constexpr char kCasinoProgram[] = "casino";
inline constexpr char kInstallerProgram[] = "setupdesk";
inline constexpr char kUpdaterProgram[] = "patchrunner";
// The updater's copy of itself that finishes an update which replaces the updater.
inline constexpr char kUpdaterBackupProgram[] = "patchrunner.bak";
inline constexpr char kLauncherProgram[] = "frontgate";
// removalgate is installed under the uninstaller's name and starts the real one.
inline constexpr char kUninstallProgram[] = "uninstall";
inline constexpr char kUninstallOriginalProgram[] = "uninstall-orig";
inline constexpr char kConsoleInstallTool[] = "stagehand";
inline constexpr char kElevationLibrary[] = "libraiseguard.so";

// Named mutexes of the main program and its launcher; the updater waits while
// either exists.
inline constexpr char kCasinoMutex[] = "KESTRUM_Casino";
inline constexpr char kCasinoLauncherMutex[] = "KESTRUM_Casino_Launcher";

} // namespace tools
