#pragma once

// The bus names of the installer's own family ("Installer.*") and of its language choice
// ("Language.*").

namespace installer::messages {

constexpr char const* kInstallerErrorMessageClosed = "Installer.ErrorMessageClosed";
constexpr char const* kInstallerShutdown = "Installer.Shutdown";
constexpr char const* kLanguageChanged = "Language.Changed";

} // namespace installer::messages
