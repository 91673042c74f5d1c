#pragma once

#include <cstdint>
#include <string>

namespace shortcuts {

// The properties of one launcher file (".desktop"), kept so that reading a
// launcher and writing it anew gives the same launcher: the target program and
// its arguments (Exec), the description (Comment), the icon (Icon), the working
// folder (Path), and the hot key, show command and icon index in keys of their
// own.
struct ShortcutInfo {
    std::string arguments;
    std::string description;
    uint16_t hotKey { 0 };
    std::string iconLocation;
    int iconIndex { 0 };
    std::string path;
    int showCommand { 0 };
    std::string workingDirectory;

    bool operator==(ShortcutInfo const&) const = default;
};

// Whether `path` is a launcher file that loads.
[[nodiscard]] bool CheckShortcut(std::string const& path);
// Fills `info` from the launcher at `path`; a key that is missing keeps the
// value `info` had. False when the launcher does not load.
[[nodiscard]] bool ReadShortcut(std::string const& path, ShortcutInfo& info);
// Writes a new launcher at `path` whose shown name is the file's name without
// ".desktop", as the desktop shows it.
[[nodiscard]] bool WriteShortcut(std::string const& path, ShortcutInfo const& info);

// The Exec value of a program and its arguments (blank-separated words, where
// a double-quoted stretch is one word), quoted as launchers want it, and the
// way back.
[[nodiscard]] std::string FormatExec(std::string const& program, std::string const& arguments);
[[nodiscard]] bool ParseExec(std::string const& exec, std::string& program, std::string& arguments);

} // namespace shortcuts
